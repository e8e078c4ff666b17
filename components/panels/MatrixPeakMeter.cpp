#include "MatrixPeakMeter.h"

#include "components/presets/PresetBrowser.h"
#include "core/main_controller/MainController.h"
#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

namespace quor
{

namespace
{
const char* const meterOptionKeys[] = { "SegmentLedSize", "UseSourceChannels", "ChannelIndexes", "UpDecayTime",
                                        "DownDecayTime", "SkewFactor", "PaddingSize", "ShowMaxPeak" };

/** 0 for values that are no number (a meter shows nothing rather than a NaN bar). */
float finiteOrZero (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}
} // namespace

//==============================================================================
void MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (juce::Graphics& g, const float* peakValues, const float* maxPeaks,
                                                               int numChannels, bool isVertical, float segmentSize,
                                                               float paddingSize, juce::Component* c)
{
    if (c == nullptr || numChannels <= 0)
        return;

    auto area = c->getLocalBounds().toFloat();
    area = area.reduced (juce::jmin (paddingSize, area.getWidth() * 0.5f, area.getHeight() * 0.5f));

    g.fillAll (c->findColour (0));

    const float across = isVertical ? area.getWidth() : area.getHeight();
    const float thickness = (across - (float) (numChannels - 1) * paddingSize) / (float) numChannels;

    if (! (thickness > 0.0f))
        return;

    juce::RectangleList<float> lit, unlit, markers;

    for (int i = 0; i < numChannels; ++i)
    {
        auto strip = isVertical ? area.removeFromLeft (thickness) : area.removeFromTop (thickness);

        if (isVertical)
            area.removeFromLeft (paddingSize);
        else
            area.removeFromTop (paddingSize);

        const float value = juce::jlimit (0.0f, 1.0f, finiteOrZero (peakValues[i]));
        const float maxPeak = maxPeaks != nullptr ? juce::jlimit (0.0f, 1.0f, finiteOrZero (maxPeaks[i])) : 0.0f;
        const float length = isVertical ? strip.getHeight() : strip.getWidth();

        if (segmentSize < 1.0f)
        {
            g.setColour (c->findColour (1));
            g.fillRect (strip);

            g.setColour (c->findColour (2));
            const float bar = juce::jmin (length, value * length);
            g.fillRect (isVertical ? strip.withTop (strip.getBottom() - bar) : strip.withWidth (bar));

            if (maxPeak > 0.0f)
            {
                g.setColour (c->findColour (3));
                const float at = maxPeak * length;

                if (isVertical)
                    g.fillRect (strip.getX(), strip.getBottom() - at, strip.getWidth(), 2.0f);
                else
                    g.fillRect (strip.getX() + juce::jmax (0.0f, at - 2.0f), strip.getY(), juce::jmin (2.0f, at), strip.getHeight());
            }

            continue;
        }

        const int slots = juce::roundToInt (length / (segmentSize + paddingSize));

        if (slots <= 0)
            continue;

        const float slotLength = length / (float) slots;
        const int numLit = juce::roundToInt ((float) slots * value);
        const int markerIndex = maxPeaks != nullptr && maxPeak > 0.0f ? juce::roundToInt ((float) slots * maxPeak) : -1;

        for (int s = 0; s < slots; ++s)
        {
            const float start = (float) s * slotLength;
            const float segment = juce::jmax (0.0f, slotLength - paddingSize);
            const auto r = isVertical ? juce::Rectangle<float> (strip.getX(), strip.getBottom() - start - segment, strip.getWidth(), segment)
                                      : juce::Rectangle<float> (strip.getX() + start, strip.getY(), segment, strip.getHeight());

            if (s + 1 == markerIndex)
                markers.add (r);
            else if (s < numLit)
                lit.add (r);
            else
                unlit.add (r);
        }
    }

    if (lit.isEmpty() && unlit.isEmpty())
        return;

    g.setColour (c->findColour (1));
    g.fillRectList (unlit);
    g.setColour (c->findColour (2));
    g.fillRectList (lit);
    g.setColour (c->findColour (3));
    g.fillRectList (markers);
}

//==============================================================================
MatrixPeakMeter::InternalComp::MatrixSource::MatrixSource (RoutableProcessor& r)
    : matrix (r.getMatrix()), owner (dynamic_cast<Processor*> (&r))
{
}

RoutableProcessor::MatrixData* MatrixPeakMeter::InternalComp::MatrixSource::getMatrix() const
{
    return owner != nullptr ? &matrix : nullptr;
}

int MatrixPeakMeter::InternalComp::MatrixSource::getNumChannels (bool isSource) const
{
    auto* m = getMatrix();
    return m == nullptr ? 0 : (isSource ? m->getNumSourceChannels() : m->getNumDestinationChannels());
}

float MatrixPeakMeter::InternalComp::MatrixSource::getPeak (int channel, bool isSource) const
{
    auto* m = getMatrix();
    return m != nullptr ? m->getGainValue (channel, isSource) : 0.0f;
}

void MatrixPeakMeter::InternalComp::MatrixSource::setMeteredChannels (const juce::Array<int>& channels, bool shouldAdd)
{
    if (auto* m = getMatrix())
        m->setMeteredChannels (channels, shouldAdd);
}

MatrixPeakMeter::InternalComp::InternalComp (MainController* mc, RoutableProcessor& processor)
    : ControlledObject (mc),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      ownSource (std::make_unique<MatrixSource> (processor)),
      source (ownSource.get())
{
}

MatrixPeakMeter::InternalComp::InternalComp (MainController* mc, PeakSource& s)
    : ControlledObject (mc),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      source (&s)
{
}

MatrixPeakMeter::InternalComp::~InternalComp()
{
    stop();
    source->setMeteredChannels (registeredChannels, false);
}

bool MatrixPeakMeter::InternalComp::sourceIsAlive() const
{
    return ownSource == nullptr || ownSource->getMatrix() != nullptr;
}

juce::Array<int> MatrixPeakMeter::InternalComp::getWatchedChannels() const
{
    if (! channelIndexes.isEmpty())
        return channelIndexes;

    // Without a list the meter shows every channel, so it watches them all: the matrix
    // measures only watched channels, and a meter of unwatched ones would stay dark.
    juce::Array<int> all;

    for (int i = 0; i < maxChannels; ++i)
        all.add (i);

    return all;
}

void MatrixPeakMeter::InternalComp::setChannelIndexes (const juce::Array<int>& indexes)
{
    source->setMeteredChannels (registeredChannels, false);
    channelIndexes = indexes;
    registeredChannels = getWatchedChannels();
    source->setMeteredChannels (registeredChannels, true);
}

void MatrixPeakMeter::InternalComp::timerCallback()
{
    if (isShowing())
        readPeaks();
}

void MatrixPeakMeter::InternalComp::readPeaks()
{
    if (! sourceIsAlive())
        return;

    const int n = juce::jlimit (0, maxChannels, source->getNumChannels (useSourceChannels));
    const int shown = (! channelIndexes.isEmpty() && channelIndexes.size() < n) ? channelIndexes.size() : n;
    bool changed = shown != numChannels;
    numChannels = shown;

    for (int i = 0; i < numChannels; ++i)
    {
        const int channel = i < channelIndexes.size() ? juce::jlimit (0, n - 1, channelIndexes[i]) : i;
        const float peak = finiteOrZero (source->getPeak (channel, useSourceChannels));
        const float x = finiteOrZero (std::pow (juce::jmax (0.0f, peak), skewFactor));
        auto& held = holdCounters[(size_t) i];

        if (showMaxPeak)
        {
            if (x > maxPeaks[(size_t) i])
            {
                maxPeaks[(size_t) i] = x;
                held = holdTicks;
                changed = true;
            }
            else if (held > 0 && --held == 0)
            {
                // The counter stops at 0: a long silence never runs it below.
                maxPeaks[(size_t) i] = 0.0f;
                changed = true;
            }
        }

        if (! FloatSanitizers::isSilence (x - currentValues[(size_t) i]))
            changed = true;

        currentValues[(size_t) i] = x;
    }

    if (changed)
        repaint();
}

void MatrixPeakMeter::InternalComp::paint (juce::Graphics& g)
{
    if (! sourceIsAlive() || numChannels == 0)
        return;

    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    methods->drawMatrixPeakMeter (g, currentValues.data(), showMaxPeak ? maxPeaks.data() : nullptr, numChannels,
                                  getWidth() < getHeight(), segmentSize, padding, this);
}

//==============================================================================
MatrixPeakMeter::MatrixPeakMeter (FloatingTile* parent) : PanelWithProcessorConnection (parent)
{
    setDefaultColour (ColourHolder::bgColour, juce::Colour (0xff000000));
    setDefaultColour (ColourHolder::textColour, juce::Colour (0xffffffff));
    setDefaultColour (ColourHolder::itemColour1, juce::Colour (0xff555555));
    setDefaultColour (ColourHolder::itemColour2, juce::Colour (0xff222222));
}

float MatrixPeakMeter::computeDecayCoefficient (double decayTimeMs, double blockRate)
{
    if (! (blockRate > 0.0) || decayTimeMs == 0.0)
        return 1.0f;

    const float c = std::exp ((1000.0f / (float) decayTimeMs) * -2.0f * juce::MathConstants<float>::pi / (float) blockRate);

    if (! std::isnormal (c))
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, c);
}

juce::Identifier MatrixPeakMeter::getDefaultablePropertyId (int index) const
{
    if (index < (int) PanelWithProcessorConnection::numSpecialPanelIds)
        return PanelWithProcessorConnection::getDefaultablePropertyId (index);

    if (index < (int) numSpecialPanelIds)
        return meterOptionKeys[index - PanelWithProcessorConnection::numSpecialPanelIds];

    return {};
}

juce::var MatrixPeakMeter::getDefaultProperty (int index) const
{
    switch (index)
    {
        case SegmentLedSize: return 0.0;
        case UseSourceChannels: return false;
        case ChannelIndexes: return juce::var (juce::Array<juce::var>());
        case UpDecayTime: return 0.0;
        case DownDecayTime: return 0.0;
        case SkewFactor: return 1.0;
        case PaddingSize: return 1.0;
        case ShowMaxPeak: return true;
        default: return PanelWithProcessorConnection::getDefaultProperty (index);
    }
}

juce::var MatrixPeakMeter::toDynamicObject() const
{
    auto o = PanelWithProcessorConnection::toDynamicObject();
    auto write = [&] (int index, const juce::var& value) { setDefaultValue (o, index, value, getDefaultProperty (index)); };

    write (SegmentLedSize, (double) segmentLedSize);
    write (UpDecayTime, (double) upDecayTime);
    write (DownDecayTime, (double) downDecayTime);
    write (UseSourceChannels, useSourceChannels);
    write (SkewFactor, (double) skewFactor);
    write (PaddingSize, (double) paddingSize);
    write (ShowMaxPeak, showMaxPeak != 0.0f ? 1.0 : 0.0);

    juce::Array<juce::var> indexes;

    for (int i : channelIndexes)
        indexes.add (i);

    if (! indexes.isEmpty())
        o.getDynamicObject()->setProperty (getDefaultablePropertyId (ChannelIndexes), indexes);

    return o;
}

int MatrixPeakMeter::fromDynamicObject (const juce::var& object)
{
    auto number = [&] (int index)
    {
        return (float) PresetBrowser::toLayoutDouble (getDefaultValue (object, index), (double) getDefaultProperty (index));
    };

    segmentLedSize = number (SegmentLedSize);
    upDecayTime = number (UpDecayTime);
    downDecayTime = number (DownDecayTime);
    useSourceChannels = (bool) getDefaultValue (object, UseSourceChannels);
    skewFactor = number (SkewFactor);
    paddingSize = juce::jmax (0.0f, number (PaddingSize));
    showMaxPeak = (bool) getDefaultValue (object, ShowMaxPeak) ? 1.0f : 0.0f;

    if (auto* list = getDefaultValue (object, ChannelIndexes).getArray())
    {
        channelIndexes.clear();

        // At most one entry per channel; each as a sane integer (the meter clamps it to its channels).
        for (int i = 0; i < juce::jmin (list->size(), (int) InternalComp::maxChannels); ++i)
            channelIndexes.add (PresetBrowser::toLayoutInt (list->getReference (i), 0));
    }

    return PanelWithProcessorConnection::fromDynamicObject (object);
}

void MatrixPeakMeter::listConnectableProcessors (juce::StringArray& ids)
{
    if (auto* root = getRootProcessor())
    {
        ProcessorTypeIterator<Processor> it (root);

        while (auto* p = it.getNext())
            if (dynamic_cast<RoutableProcessor*> (p) != nullptr)
                ids.add (p->getId());
    }
}

juce::Component* MatrixPeakMeter::createContentFor (int)
{
    auto* routable = dynamic_cast<RoutableProcessor*> (getConnectedProcessor());

    if (routable == nullptr)
        return nullptr;

    auto* p = getConnectedProcessor();
    auto meter = std::make_unique<InternalComp> (getMainController(), *routable);
    meter->useSourceChannels = useSourceChannels;

    const double blockSize = p->getLargestBlockSize();
    const double blockRate = blockSize > 0.0 ? p->getSampleRate() / blockSize : 0.0;
    routable->getMatrix().setDecayFactors (computeDecayCoefficient (upDecayTime, blockRate),
                                           computeDecayCoefficient (downDecayTime, blockRate));

    meter->setColour (0, getColour (ColourHolder::bgColour));
    meter->setColour (2, getColour (ColourHolder::itemColour1));
    meter->setColour (1, getColour (ColourHolder::itemColour2));
    meter->setColour (3, getColour (ColourHolder::textColour));

    if (meter->findColour (0).getAlpha() == 0xff)
        meter->setOpaque (true);

    meter->skewFactor = skewFactor;
    meter->segmentSize = segmentLedSize;
    meter->padding = paddingSize;
    meter->showMaxPeak = showMaxPeak != 0.0f;
    meter->setChannelIndexes (channelIndexes);
    return meter.release();
}

//==============================================================================
ProcessorPeakMeter::ProcessorPeakMeter (Processor* p) : processor (p)
{
    addAndMakeVisible (meter);
    startTimer (50);
}

ProcessorPeakMeter::~ProcessorPeakMeter()
{
    stopTimer();
}

void ProcessorPeakMeter::resized()
{
    meter.setBounds (getLocalBounds());
    meter.setType (getHeight() >= getWidth() ? VuMeter::StereoVertical : VuMeter::StereoHorizontal);
    meter.setPeak (0.0f, 0.0f);
}

void ProcessorPeakMeter::timerCallback()
{
    if (auto* p = processor.get())
    {
        const auto& v = p->getDisplayValues();
        meter.setPeak (v.outL, v.outR);
    }
}

} // namespace quor
