/*
 * Multiplies the input by a sine oscillator and blends the result with the dry signal. Block and
 * frame paths draw from the same running phase, so the sine continues smoothly from one call to
 * the next.
 */
#include "dsp_library/filters/RingmodFilterSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

void RingmodFilterSubType::resetChannels (int) noexcept
{
    phase = 0.0;
}

void RingmodFilterSubType::computeCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    increment = frequency / sampleRate * juce::MathConstants<double>::twoPi;
    // Q 5.1 gives a mix of about 0.5, half dry and half modulated.
    mix = juce::jlimit (0.0f, 1.0f, ((float) q - 0.3f) / 9.599999f);
}

// Returns the value before advancing, so the first factor after a reset is 0.
float RingmodFilterSubType::nextFactor() noexcept
{
    const float m = (float) std::sin (phase) * mix;
    phase += increment;

    if (phase >= juce::MathConstants<double>::twoPi)
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);

    return m;
}

void RingmodFilterSubType::processBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = numFilterChannels (buffer);
    auto* const* data = buffer.getArrayOfWritePointers();
    const float dry = 1.0f - mix;

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Drawn once per sample position, outside the channel loop; a call per channel would
        // advance the phase too fast and put the channels out of step.
        const float m = nextFactor();

        for (int c = 0; c < numChannels; ++c)
        {
            const float x = finiteOrSilence (data[c][i]);
            data[c][i] = x * m + x * dry;
        }
    }
}

void RingmodFilterSubType::processFrame (float* frame, int n) noexcept
{
    const float m = nextFactor();
    const float dry = 1.0f - mix;

    for (int c = 0; c < numFilterChannels (n); ++c)
    {
        const float x = finiteOrSilence (frame[c]);
        frame[c] = x * m + x * dry;
    }
}

} // namespace quor
