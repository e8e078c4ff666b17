/*
 * Delays up to two channels by a fraction of a sample with a first-order allpass, y = a (x - y1) +
 * x1. setParameter only moves a channel's target delay; processChannel then picks a path for each
 * block, recomputing the coefficient per sample while the smoothed delay is still travelling and
 * using a fixed one after it has arrived. Both paths continue from the same x1 and y1, so changing
 * between them does not break the signal.
 */
#include "dsp_library/script_dsp/Allpass.h"

#include "tools/helpers/FloatSanitizers.h"

#include <cmath>

namespace quor::ScriptingDsp
{

namespace
{
/** Closer than this, a smoothed delay counts as arrived (and snaps to its target). */
constexpr float delayArrivalTolerance = 1.0e-5f;

// A delay of 0 gives 1, 0.5 gives 1/3, and 1 gives 0, which leaves a plain one-sample delay.
double thiranCoefficient (float delay) noexcept
{
    return (1.0 - (double) delay) / (1.0 + (double) delay);
}
} // namespace

Allpass::Allpass() : ModuleWithNamedParameters ({ "DelayLeft", "DelayRight", "SmoothingTime" })
{
}

void Allpass::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    for (auto& c : channels)
        c.delaySmoother.prepareToPlay (sampleRate);

    delayBuffer.assign ((size_t) juce::jmax (0, samplesPerBlock), 0.0f);
}

void Allpass::processBlock (float** data, int numChannels, int numSamples)
{
    // Channels after the second pass through untouched.
    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
        processChannel (channels[c], data[c], numSamples);
}

void Allpass::processChannel (Channel& c, float* samples, int numSamples) noexcept
{
    const bool moving = c.delaySmoother.isSmoothingValues()
                     && std::abs (c.delaySmoother.getCurrentValue() - c.targetDelay) > delayArrivalTolerance;

    if (moving)
    {
        FloatSanitizers::sanitizeArray (samples, numSamples);

        if (processRamp (c, samples, numSamples))
            c.delaySmoother.resetToValue (c.targetDelay);

        return;
    }

    // Removes the remainder within the tolerance, so the next block starts exactly on the target.
    if (c.delaySmoother.getCurrentValue() != c.targetDelay)
        c.delaySmoother.resetToValue (c.targetDelay);

    processConstant (c, samples, numSamples);
}

// Works in pieces of the prepared block size, so 1200 samples with a buffer of 512 run as 512, 512
// and 176. True means the delay has arrived. An empty buffer skips the loop and also returns true,
// which makes the caller jump to the target.
bool Allpass::processRamp (Channel& c, float* samples, int numSamples) noexcept
{
    const int blockSize = (int) delayBuffer.size();
    auto previousDelay = c.delaySmoother.getCurrentValue();
    auto lastDelay = previousDelay;

    for (int start = 0; start < numSamples && blockSize > 0; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - start);
        auto* d = delayBuffer.data();
        // The smoother works in place: the target goes in and the delay for each sample comes out.
        std::fill (d, d + n, c.targetDelay);
        c.delaySmoother.smoothBuffer (d, n);

        auto x1 = c.x1, y1 = c.y1;

        for (int i = 0; i < n; ++i)
        {
            const auto x = (double) samples[start + i];
            const auto y = thiranCoefficient (d[i]) * (x - y1) + x1;
            x1 = x;
            y1 = y;
            samples[start + i] = (float) y;
        }

        c.x1 = x1;
        c.y1 = y1;
        // A piece of one sample has no neighbour in the buffer, so it is compared with the end of
        // the piece before.
        previousDelay = n > 1 ? d[n - 2] : lastDelay;
        lastDelay = d[n - 1];
    }

    // In float the smoother can settle a few units of rounding away from its target (the
    // closer its pole is to 1, the further): a value that no longer moves has arrived too.
    return lastDelay == previousDelay || std::abs (lastDelay - c.targetDelay) <= delayArrivalTolerance;
}

void Allpass::processConstant (Channel& c, float* samples, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (c.targetDelay == 0.0f)
    {
        // a = 1 puts the pole on the unit circle: the identity is passed exactly instead,
        // with the state a later delay starts from.
        const auto last = samples[numSamples - 1];
        // A non-finite value stored here would keep feeding back through y1 once a delay is set.
        c.x1 = c.y1 = std::isfinite (last) ? (double) last : 0.0;
        return;
    }

    FloatSanitizers::sanitizeArray (samples, numSamples); // before the recursion
    const auto a = thiranCoefficient (c.targetDelay);
    auto x1 = c.x1, y1 = c.y1;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (double) samples[i];
        const auto y = a * (x - y1) + x1;
        x1 = x;
        y1 = y;
        samples[i] = (float) y;
    }

    c.x1 = x1;
    c.y1 = y1;
}

float Allpass::getParameter (int index) const
{
    switch (index)
    {
        case 0: return channels[0].targetDelay;
        case 1: return channels[1].targetDelay;
        case 2: return smoothingTime;
        default: return 0.0f;
    }
}

void Allpass::setParameter (int index, float newValue)
{
    switch (index)
    {
        case 0:
        case 1:
            channels[index].targetDelay = juce::jlimit (0.0f, maxDelay, newValue);
            break;
        case 2:
            smoothingTime = juce::jmax (0.0f, newValue);

            for (auto& c : channels)
                c.delaySmoother.setSmoothingTime (smoothingTime);

            break;
        default:
            break;
    }
}

} // namespace quor::ScriptingDsp
