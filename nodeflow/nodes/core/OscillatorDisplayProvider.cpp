/*
 * Turns the oscillator's parameters into the curve its editor shows. A parameter change posts a
 * message on the buffer's event channel; when a read buffer is prepared, transformReadBuffer has
 * the provider compute the waveform into it, and createPath later turns those samples into a
 * scaled outline. The curve is computed from the display record, not captured from rendered audio,
 * so it appears even while no voice sounds.
 */
#include "nodeflow/nodes/core/OscillatorDisplayProvider.h"

namespace quor
{

namespace
{
const juce::Identifier bufferLengthId ("BufferLength");
const juce::Identifier numChannelsId ("NumChannels");
} // namespace

const juce::StringArray& OscillatorDisplayProvider::getModeNames()
{
    static const juce::StringArray names { "Sine", "Saw", "Triangle", "Square", "Noise" };
    return names;
}

double OscillatorDisplayProvider::getSample (int mode, double x, double uptimeDelta, const nodeflow::core::SineTable& table,
                                             juce::Random& random) noexcept
{
    switch (mode)
    {
        case Sine:     return getSample<Sine> (x, uptimeDelta, table, random);
        case Saw:      return getSample<Saw> (x, uptimeDelta, table, random);
        case Triangle: return getSample<Triangle> (x, uptimeDelta, table, random);
        case Square:   return getSample<Square> (x, uptimeDelta, table, random);
        case Noise:    return getSample<Noise> (x, uptimeDelta, table, random);
        default:       return 0.0;
    }
}

void OscillatorDisplayProvider::fillDisplay (float* samples, int numSamples)
{
    // Working on a copy lets the loop advance uptime without moving the stored record, so each
    // redraw starts at the same position.
    auto v = displayState;
    v.uptimeDelta = 8.0;
    const auto mode = getMode();
    // The ratio sets how many periods are visible: at ratio 2 the step is 16, and 256 samples
    // cover 4096 positions, two periods.
    const auto increment = v.multiplier * v.uptimeDelta;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = nodeflow::core::wrapPhase (v.uptime + v.phase, 2048.0);
        samples[i] = (float) getSample (mode, x, v.uptimeDelta, *sineTable, displayRandom);
        v.uptime = nodeflow::core::wrapPhase (v.uptime + increment, 2048.0);
    }
}

void OscillatorDisplayProvider::postDisplayChange() noexcept
{
    if (auto* channel = getEventChannel())
        channel->sendDisplayIndexMessage (0.0f);
}

SimpleRingBuffer::PropertyObject* OscillatorDisplayProvider::createPropertyObject()
{
    return new OscillatorDisplayObject (this);
}

//==============================================================================
OscillatorDisplayObject::OscillatorDisplayObject (SimpleRingBuffer::WriterBase* w) : PropertyObject (w)
{
    setProperty (bufferLengthId, OscillatorDisplayProvider::numDisplaySamples);
    setProperty (numChannelsId, 1);
}

bool OscillatorDisplayObject::checkIntProperty (const juce::Identifier& id, int& value)
{
    // An unknown id is compared with its own value, so it stays as it is and reports no change.
    const int fixed = id == bufferLengthId ? OscillatorDisplayProvider::numDisplaySamples : (id == numChannelsId ? 1 : value);
    const bool changed = value != fixed;
    value = fixed;
    return changed;
}

void OscillatorDisplayObject::transformReadBuffer (juce::AudioBuffer<float>& b)
{
    // With a writer of another type, or none, the buffer keeps its contents.
    auto* provider = dynamic_cast<OscillatorDisplayProvider*> (writer.get());

    if (provider == nullptr || b.getNumChannels() == 0)
        return;

    b.setNotClear();
    provider->fillDisplay (b.getWritePointer (0), b.getNumSamples());
}

juce::Path OscillatorDisplayObject::createPath (juce::Range<int>, juce::Range<float>, juce::Rectangle<float> bounds, double startValue) const
{
    juce::Path p;
    auto* b = buffer.get();

    if (b == nullptr)
        return p;

    // Held until the path is complete, because samples points straight into the read buffer.
    const juce::ScopedLock sl (b->getReadLock());
    const auto& data = b->getReadBuffer();

    if (data.getNumChannels() == 0)
        return p;

    const int n = juce::jmin (data.getNumSamples(), OscillatorDisplayProvider::numDisplaySamples);
    const auto* samples = data.getReadPointer (0);
    p.startNewSubPath (0.0f, (float) startValue);

    // Negated because y grows downwards on screen.
    for (int i = 0; i < n; ++i)
        p.lineTo ((float) i, -samples[i]);

    p.lineTo ((float) (OscillatorDisplayProvider::numDisplaySamples - 1), 0.0f);

    // A flat curve has no height to scale by, so it is returned unscaled.
    if (const auto area = p.getBounds(); area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        p.applyTransform (p.getTransformToScaleToFit (bounds, false));

    return p;
}

} // namespace quor
