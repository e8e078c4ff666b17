/*
 * Runs one juce::IIRFilter per channel with coefficients designed for the current mode.
 * resetChannels stores the channel count that computeCoefficients later uses, so it has to come
 * first when more channels are needed. setMode clears the filters' history but leaves their
 * coefficients, so the new mode is heard only after the next computeCoefficients.
 */
#include "dsp_library/filters/StaticBiquadSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

juce::IIRCoefficients StaticBiquadSubType::makeCoefficients (int mode, double sampleRate, double frequency, double q, double gain) noexcept
{
    const float g = (float) gain;

    switch (mode)
    {
        case LowPass:   return juce::IIRCoefficients::makeLowPass (sampleRate, frequency);
        case HighPass:  return juce::IIRCoefficients::makeHighPass (sampleRate, frequency);
        case LowShelf:  return juce::IIRCoefficients::makeLowShelf (sampleRate, frequency, q, g);
        case HighShelf: return juce::IIRCoefficients::makeHighShelf (sampleRate, frequency, q, g);
        case Peak:      return juce::IIRCoefficients::makePeakFilter (sampleRate, frequency, q, g);
        case ResoLow:   return juce::IIRCoefficients::makeLowPass (sampleRate, frequency, q);
        default:        break;
    }

    // computeCoefficients turns such a mode away before it gets here, so only other callers
    // receive these zeros.
    juce::IIRCoefficients none;
    std::fill (std::begin (none.coefficients), std::end (none.coefficients), 0.0f);
    return none;
}

void StaticBiquadSubType::setMode (int m) noexcept
{
    mode = m;
    resetChannels (numChannels);
}

void StaticBiquadSubType::resetChannels (int n) noexcept
{
    numChannels = numFilterChannels (n);

    for (int c = 0; c < numChannels; ++c)
        filters[c].reset();
}

void StaticBiquadSubType::computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept
{
    if (! juce::isPositiveAndBelow (mode, (int) numModes))
        return;

    scratch = makeCoefficients (mode, sampleRate, frequency, q, gain);

    for (int c = 0; c < numChannels; ++c)
        filters[c].setCoefficients (scratch);
}

void StaticBiquadSubType::processBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    for (int c = 0; c < numFilterChannels (buffer); ++c)
    {
        auto* d = buffer.getWritePointer (c, startSample);

        // The filter feeds its past output back, so a NaN would linger in its state. The samples
        // are therefore replaced in place before processSamples reads them.
        for (int i = 0; i < numSamples; ++i)
            d[i] = finiteOrSilence (d[i]);

        filters[c].processSamples (d, numSamples);
    }
}

void StaticBiquadSubType::processFrame (float* frame, int n) noexcept
{
    // processSingleSampleRaw takes no lock, unlike processSamples, so the coefficients must not
    // change on another thread during this call.
    for (int c = 0; c < numFilterChannels (n); ++c)
        frame[c] = filters[c].processSingleSampleRaw (finiteOrSilence (frame[c]));
}

} // namespace quor
