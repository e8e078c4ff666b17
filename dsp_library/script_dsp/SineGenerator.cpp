/*
 * Synthesises a sine from a phase counted in cycles, with one ramp feeding its amplitude and
 * another its frequency. Parameter writes only set targets or offsets; the ramps then move one
 * step per sample inside processBlock. The phase and both ramps carry over between blocks, which
 * keeps the waveform continuous.
 */
#include "dsp_library/script_dsp/SineGenerator.h"

#include <cmath>

namespace quor::ScriptingDsp
{

namespace
{
constexpr float sineAmplitudeRampMs = 20.0f;
}

SineGenerator::SineGenerator() : ModuleWithNamedParameters ({ "ResetPhase", "Frequency", "Phase", "Amplitude", "GlideTime" })
{
    amplitude.setValue (1.0f);
    frequencyRamp.setValue (0.0f);
}

int SineGenerator::millisecondsToSamples (float ms) const noexcept
{
    // Without a sample rate the result is 0 steps, which makes a ramp jump straight to its target.
    return sampleRate > 0.0 ? (int) std::round ((double) ms * 0.001 * sampleRate) : 0;
}

void SineGenerator::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    frequency = juce::jmin (frequency, (float) (0.5 * sampleRate));

    // A new rate starts at the frequency itself: the glide is for changes while playing.
    frequencyRamp.setValue (frequency);
    // A fade still running is spread over 20 ms at the new rate; a finished one stays at its
    // target.
    amplitude.setRampLength (millisecondsToSamples (sineAmplitudeRampMs));
}

void SineGenerator::processBlock (float** data, int numChannels, int numSamples)
{
    if (sampleRate <= 0.0 || numChannels <= 0)
        return;

    const auto cyclesPerHz = 1.0 / sampleRate;
    auto p = phase;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = amplitude.next() * (float) std::sin (juce::MathConstants<double>::twoPi * p + (double) phaseOffset);

        for (int c = 0; c < numChannels; ++c)
            data[c][i] = v;

        p += (double) frequencyRamp.next() * cyclesPerHz;
        // Keeps only the fraction of a cycle: 0.995 + 0.01 = 1.005 becomes 0.005, so precision
        // does not fade as playing goes on.
        p -= std::floor (p);
    }

    phase = p;
}

float SineGenerator::getParameter (int index) const
{
    switch (index)
    {
        case 1: return frequency;
        case 2: return phaseOffset;
        // Reads the target rather than the ramp's current value, so a script gets back what it
        // wrote even during the fade.
        case 3: return amplitude.target;
        case 4: return glideTime;
        default: return 0.0f;
    }
}

void SineGenerator::setParameter (int index, float newValue)
{
    switch (index)
    {
        case 0:
            if (newValue >= 0.5f)
                phase = 0.0;

            break;
        case 1: setFrequency (newValue); break;
        // Whole turns are dropped: 4.0 is stored, and read back, as about -2.283.
        case 2: phaseOffset = (float) std::remainder ((double) newValue, juce::MathConstants<double>::twoPi); break;
        case 3: amplitude.setTarget (newValue, millisecondsToSamples (sineAmplitudeRampMs)); break;
        case 4: glideTime = juce::jmax (0.0f, newValue); break;
        default: break;
    }
}

void SineGenerator::setFrequency (float hz) noexcept
{
    // Before a rate is known there is no upper limit yet; prepareToPlay applies it and starts the
    // ramp at the stored frequency.
    const auto nyquist = sampleRate > 0.0 ? (float) (0.5 * sampleRate) : std::numeric_limits<float>::max();
    frequency = juce::jlimit (0.0f, nyquist, hz);

    if (sampleRate > 0.0)
        frequencyRamp.setTarget (frequency, millisecondsToSamples (glideTime));
}

} // namespace quor::ScriptingDsp
