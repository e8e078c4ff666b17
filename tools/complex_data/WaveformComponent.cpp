/*
 * Sends waveform tables from a broadcaster to the components that draw them. Data events only set
 * a flag; the updater's timer picks it up and calls updateData, which fetches each table and hands
 * it to the displays with that table index, and these rebuild their paths. Broadcaster and
 * displays point at each other, so adding, removing and both destructors have to keep the two
 * sides in step. A display keeps the table's pointer and not a copy, so the table memory has to
 * stay valid for as long as the display may rebuild.
 */
#include "tools/complex_data/WaveformComponent.h"

namespace quor
{

namespace waveform_detail
{
const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");
} // namespace waveform_detail

//==============================================================================
WaveformComponent::Broadcaster::Updater::Updater (Broadcaster& owner) : parent (owner)
{
    startTimer (intervalMs);
}

void WaveformComponent::Broadcaster::Updater::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // Display index changes cause no new fetch. However many other events arrive between two
    // ticks, they lead to one update.
    if (type != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        dirty.store (true, std::memory_order_release);
}

void WaveformComponent::Broadcaster::Updater::timerCallback()
{
    // The flag is cleared before the update, so an event that arrives while updateData runs sets
    // it again and is handled on a later tick.
    if (dirty.exchange (false, std::memory_order_acq_rel))
        parent.updateData();
}

//==============================================================================
WaveformComponent::Broadcaster::BroadcasterPropertyObject::BroadcasterPropertyObject (Broadcaster* b)
    : broadcaster (b)
{
}

// Pins the buffer to one channel of numValues samples, whatever was asked for. A request for 2
// channels becomes 1 and returns true; a request for 1 returns false. Other properties keep their
// value and return true.
bool WaveformComponent::Broadcaster::BroadcasterPropertyObject::checkIntProperty (const juce::Identifier& id, int& value)
{
    using namespace waveform_detail;

    if (id != bufferLengthId && id != numChannelsId)
        return true;

    const int forced = id == bufferLengthId ? numValues : 1;
    const bool changed = value != forced;
    value = forced;
    return changed;
}

void WaveformComponent::Broadcaster::BroadcasterPropertyObject::transformReadBuffer (juce::AudioBuffer<float>& b)
{
    auto* source = broadcaster.get();

    if (source == nullptr || b.getNumChannels() < 1 || b.getNumSamples() < numValues)
        return;

    const float* values = nullptr;
    int n = 0;
    float normalise = 1.0f;
    source->getWaveformTable (0, &values, n, normalise);

    // The copy moves exactly numValues floats, so a table of another length is refused and the
    // buffer keeps its content.
    if (values == nullptr || n != numValues)
        return;

    juce::FloatVectorOperations::copy (b.getWritePointer (0), values, numValues);
    b.setNotClear();
}

juce::Path WaveformComponent::Broadcaster::BroadcasterPropertyObject::createPath (juce::Range<int>, juce::Range<float>,
                                                                                    juce::Rectangle<float> targetBounds,
                                                                                    double startValue) const
{
    juce::Path p;
    auto* source = broadcaster.get();

    // The first two points draw nothing but stretch the path's bounds to cover 0 ... 1, so
    // scaleToFit keeps a low table low: values from 0 to 0.5 fill half the height. Values are
    // negated because y grows downwards.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (0.0f, -1.0f);
    p.startNewSubPath (0.0f, (float) -startValue);

    if (source != nullptr)
    {
        const float* values = nullptr;
        int n = 0;
        float normalise = 1.0f;
        source->getWaveformTable (0, &values, n, normalise);

        for (int i = 0; values != nullptr && i < n; ++i)
            p.lineTo ((float) i, -values[i]);
    }

    // Without table points the bounds have no width, and scaling would divide by zero.
    if (! p.getBounds().isEmpty() && ! targetBounds.isEmpty())
        p.scaleToFit (targetBounds.getX(), targetBounds.getY(), targetBounds.getWidth(), targetBounds.getHeight(), false);

    return p;
}

//==============================================================================
WaveformComponent::Broadcaster::Broadcaster() : updater (*this) {}

WaveformComponent::Broadcaster::~Broadcaster()
{
    // Clearing this first makes weak references to the broadcaster read null while the rest is
    // torn down.
    masterReference.clear();

    for (auto& d : displays)
        if (auto* c = d.getComponent())
            c->broadcaster = nullptr;

    displays.clear();
    displayFunction = nullptr;
}

void WaveformComponent::Broadcaster::onSuspendStateChange (bool shouldBeSuspended)
{
    updater.setSuspended (shouldBeSuspended);
}

void WaveformComponent::Broadcaster::updateData()
{
    for (int tableIndex = 0; tableIndex < getNumWaveformTables(); ++tableIndex)
    {
        // Reset for each table, so one that getWaveformTable leaves unset reaches its displays as
        // null and empties their path.
        const float* values = nullptr;
        int n = 0;
        float normalise = 1.0f;
        getWaveformTable (tableIndex, &values, n, normalise);

        for (auto& d : displays)
            if (auto* c = d.getComponent(); c != nullptr && c->getTableIndex() == tableIndex)
                c->setWaveformTable (values, n, normalise);
    }
}

void WaveformComponent::Broadcaster::addWaveformListener (WaveformComponent* display)
{
    if (display == nullptr)
        return;

    display->broadcaster = this;

    for (auto& d : displays)
        if (d.getComponent() == display)
            return;

    displays.add (display);
}

void WaveformComponent::Broadcaster::removeWaveformListener (WaveformComponent* display)
{
    if (display == nullptr)
        return;

    display->broadcaster = nullptr;

    // Counts down so that removing an entry does not shift those still to be visited. Entries of
    // deleted components are dropped as well.
    for (int i = displays.size(); --i >= 0;)
        if (displays.getReference (i).getComponent() == display || displays.getReference (i).getComponent() == nullptr)
            displays.remove (i);
}

int WaveformComponent::Broadcaster::getNumWaveformListeners() const noexcept
{
    int n = 0;

    for (const auto& d : displays)
        if (d.getComponent() != nullptr)
            ++n;

    return n;
}

void WaveformComponent::Broadcaster::connectWaveformUpdaterToComplexUI (ComplexDataUIBase* data, bool enable)
{
    if (data == nullptr)
        return;

    if (! enable)
    {
        data->removeEventListener (&updater);
        return;
    }

    data->addEventListener (&updater);

    if (auto* rb = dynamic_cast<SimpleRingBuffer*> (data))
        rb->setPropertyObject (new BroadcasterPropertyObject (this));
}

void WaveformComponent::Broadcaster::setDisplayFunction (std::function<float (float)> f)
{
    displayFunction = std::move (f);
}

//==============================================================================
WaveformComponent::WaveformComponent (Broadcaster* b, int index) : tableIndex (index)
{
    setColour (bgColour, juce::Colour (0xff1d1d1d));
    setColour (lineColour, juce::Colours::white);
    setColour (fillColour, juce::Colour (0x80ffffff));
    setBufferedToImage (true);

    if (b == nullptr)
        return;

    b->addWaveformListener (this);

    const float* values = nullptr;
    int n = 0;
    float normalise = 1.0f;

    // An index past the last table leaves the values null, which gives an empty path.
    if (index < b->getNumWaveformTables())
        b->getWaveformTable (index, &values, n, normalise);

    setWaveformTable (values, n, normalise);
}

WaveformComponent::~WaveformComponent()
{
    if (auto* b = broadcaster.get())
        b->removeWaveformListener (this);
}

void WaveformComponent::setWaveformTable (const float* values, int count, float normaliseValue)
{
    tableValues = values;
    numValues = values != nullptr ? juce::jmax (0, count) : 0;
    normalisation = normaliseValue;
    rebuildPath();
}

void WaveformComponent::setBypassed (bool shouldBeBypassed)
{
    bypassed = shouldBeBypassed;
    rebuildPath();
}

void WaveformComponent::rebuildPath()
{
    path.clear();

    auto* b = broadcaster.get();

    if (bypassed || b == nullptr || numValues == 0 || tableValues == nullptr)
    {
        repaint();
        return;
    }

    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float mid = h * 0.5f;
    const bool interpolate = b->getTableInterpolation() == 1;

    path.startNewSubPath (0.0f, mid);

    const float step = w > 0.0f ? (float) numValues / w : 0.0f;

    for (int i = 0; i < getWidth(); ++i)
    {
        const float p = (float) i * step;
        const int index = juce::jlimit (0, numValues - 1, (int) p);
        const float alpha = p - (float) index;
        float v = tableValues[index];

        // Blends with the next value and treats the table as one cycle. With 100 values on 200
        // pixels, pixel 3 has p = 1.5 and averages values 1 and 2, while pixel 199 has p = 99.5
        // and averages value 99 with value 0.
        if (interpolate)
            v = (1.0f - alpha) * tableValues[index] + alpha * tableValues[(index + 1) % numValues];

        v = b->applyDisplayFunction (v);
        // Full scale stays 1 pixel inside the edges: with h = 102 and normalisation 1, a value of
        // 1 lands on y = 1 and -1 on y = 101.
        path.lineTo ((float) i, mid - v * normalisation * (h - 2.0f) * 0.5f);
    }

    // Ends on the midline where the path began, so the fill closes along it.
    path.lineTo (w, mid);
    repaint();
}

void WaveformComponent::paint (juce::Graphics& g)
{
    g.fillAll (findColour (bgColour));
    g.setColour (findColour (fillColour));
    g.fillPath (path);
    g.setColour (findColour (lineColour));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

} // namespace quor
