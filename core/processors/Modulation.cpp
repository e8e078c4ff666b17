/*
 * Holds the depth and mode of a modulation, tells listeners when they change, and feeds rendered
 * values to an attached plotter. The intensity exists twice: the plain field is the value that was
 * set, while smoothedIntensity follows it for the renderer. setPlotter and pushPlotterValues work
 * as a pair across two threads through an atomic target pointer and a count of writes under way,
 * so the order of their steps matters.
 */
#include "core/processors/Modulation.h"

#include "core/processors/ModulatorChain.h"

#include <thread>

namespace quor
{

namespace
{
juce::NotificationType toNotification (dispatch::DispatchType t) noexcept
{
    // Both async kinds map to the same JUCE notification; whatever is not listed is sent
    // synchronously.
    switch (t)
    {
        case dispatch::DispatchType::dontDispatch: return juce::dontSendNotification;
        case dispatch::DispatchType::async:
        case dispatch::DispatchType::asyncHiPriority: return juce::sendNotificationAsync;
        default: return juce::sendNotificationSync;
    }
}
} // namespace

Modulation::Modulation (Mode m)
{
    smoothedIntensity.reset (0);
    smoothedIntensity.setCurrentAndTargetValue (0.0f);
    initialiseMode (m);
}

void Modulation::initialiseMode (Mode m)
{
    mode = m;
    intensity = m == PitchMode ? 0.0f : 1.0f;
    bipolar = m == PitchMode || m == PanMode;
    modeBroadcaster.sendMessage (juce::dontSendNotification, (int) m);
    intensityBroadcaster.sendMessage (juce::dontSendNotification, intensity);
}

Modulation::~Modulation()
{
    // Has to run while the members still exist, since the plotter holds a pointer to
    // plotterConnection and the audio thread may still be writing.
    setPlotter (nullptr);
}

void Modulation::setPlotter (Plotter* newPlotter)
{
    if (auto* old = attachedPlotter.getComponent())
        old->removeConnection (&plotterConnection);

    // From here the audio thread finds no target; wait for a write that found the old one.
    plotterTarget.store (nullptr);

    while (numPlotterWrites.load() != 0)
        std::this_thread::yield();

    plotterBuffer = nullptr;
    attachedPlotter = newPlotter;

    // The destructor comes through here with null, and this return keeps it from reaching
    // getProcessor(), which is pure virtual and must not be called at that stage.
    if (newPlotter == nullptr)
        return;

    newPlotter->setMode ((int) mode);

    if (auto* processor = getProcessor())
    {
        juce::WeakReference<Processor> weakProcessor (processor);
        newPlotter->setSourceNameFunction ([weakProcessor] {
            auto* p = weakProcessor.get();
            return p != nullptr ? p->getId() : juce::String();
        });

        // The processor may itself be the chain or a modulator directly inside one; with neither,
        // the plotter gets no value text function from here.
        auto* chain = dynamic_cast<ModulatorChain*> (processor);

        if (chain == nullptr)
            chain = dynamic_cast<ModulatorChain*> (processor->getParentProcessor());

        if (chain != nullptr)
            newPlotter->setValueToTextFunction (chain->getTableValueConverter());
    }

    newPlotter->addConnection (&plotterConnection);
    plotterBuffer = newPlotter->getOwnRingBuffer();
    // Published last: once the target is set the audio thread may write, so plotterBuffer must
    // already hold its reference.
    plotterTarget.store (plotterBuffer.get());
}

void Modulation::pushPlotterValues (const float* values, int startSample, int numSamples) noexcept
{
    // This relaxed read is only a cheap way out; the one that decides is made after the write
    // count is raised.
    if (plotterTarget.load (std::memory_order_relaxed) == nullptr || values == nullptr || numSamples <= 0 || ! isDisplayVoice())
        return;

    // Marked busy before the target is read again: a disconnect that cleared the target
    // either is seen here, or sees this write and waits for it.
    numPlotterWrites.fetch_add (1);

    // The default sequentially consistent order is needed here and in setPlotter. With weaker
    // ordering, this thread could see the old target while setPlotter still sees a count of 0.
    if (auto* rb = plotterTarget.load())
    {
        // With startSample 64 and numSamples 32, this sends values[64] to values[95] as one
        // channel.
        const float* channels[] = { values + startSample };
        rb->write (channels, 1, numSamples);
    }

    // Release order makes the finished write visible to setPlotter before it sees the count drop
    // and lets go of the buffer.
    numPlotterWrites.fetch_sub (1, std::memory_order_release);
}

void Modulation::setMode (Mode newMode, dispatch::DispatchType notify)
{
    mode = newMode;
    modeBroadcaster.sendMessage (toNotification (notify), (int) newMode);
}

void Modulation::setIntensity (float newIntensity)
{
    intensity = newIntensity;

    // Compared with the target, not the current value, so setting the same intensity again during
    // a ramp does not restart it.
    if (newIntensity != smoothedIntensity.getTargetValue())
    {
        if (intensityRampLength > 0)
            smoothedIntensity.setTargetValue (newIntensity);
        else
            smoothedIntensity.setCurrentAndTargetValue (newIntensity);
    }

    intensityBroadcaster.sendMessage (juce::sendNotificationAsync, newIntensity);
}

void Modulation::setIntensityRampLength (int numSamples)
{
    intensityRampLength = juce::jmax (0, numSamples);
    // Saved first because reset() jumps to the target; restoring it lets the new ramp start from
    // the level now in use.
    const float current = smoothedIntensity.getCurrentValue();
    smoothedIntensity.reset (intensityRampLength);
    smoothedIntensity.setCurrentAndTargetValue (current);
    smoothedIntensity.setTargetValue (intensity);
}

float Modulation::getDisplayIntensity() const noexcept
{
    // A pitch intensity of 0.5 octaves shows as 6 semitones, a pan intensity of 0.25 as 25
    // percent.
    switch (mode)
    {
        case PitchMode: return intensity * 12.0f;
        case PanMode: return intensity * 100.0f;
        default: return intensity;
    }
}

void Modulation::setDisplayIntensity (float v)
{
    switch (mode)
    {
        case PitchMode: setIntensity (v / 12.0f); break;
        case PanMode: setIntensity (v / 100.0f); break;
        default: setIntensity (v); break;
    }
}

void Modulation::convertOctavesToPitchFactors (float* values, int n) noexcept
{
    if (n <= 0)
        return;

    if (n == 1)
    {
        values[0] = std::pow (2.0f, values[0]);
        return;
    }

    // Both ends are read before the loop overwrites the array; the octave values between them do
    // not affect the result.
    const float a = std::pow (2.0f, values[0]);
    const float b = std::pow (2.0f, values[n - 1]);

    // Ends of 0 and 0.0004 octaves give factors of 1 and about 1.00028, close enough to fill the
    // block with their mean.
    if (std::abs (b - a) < 0.0003f)
    {
        juce::FloatVectorOperations::fill (values, (a + b) * 0.5f, n);
        return;
    }

    const float step = (b - a) / (float) n;

    for (int k = 0; k < n; ++k)
        values[k] = a + (float) k * step;
}

} // namespace quor
