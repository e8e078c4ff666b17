/*
 * Multiplies all channels by one shared gain curve, computed by either of two paths. The fast path
 * keeps its running gain in fastGain, the other in the smoother, and switching modes copies
 * nothing between them. Both take their pole from the same smoother, so the smoothing time applies
 * to either.
 */
#include "dsp_library/script_dsp/SmoothedGainer.h"

namespace quor::ScriptingDsp
{

SmoothedGainer::SmoothedGainer() : ModuleWithNamedParameters ({ "Gain", "SmoothingTime", "FastMode", "TargetValue" })
{
    smoother.setSmoothingTime (200.0f);
    smoother.resetToValue (1.0f);
}

void SmoothedGainer::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    smoother.prepareToPlay (sampleRate);
    // Sized here so that processSmoothed can work without allocating.
    gainBuffer.assign ((size_t) juce::jmax (0, samplesPerBlock), 0.0f);
}

void SmoothedGainer::processBlock (float** data, int numChannels, int numSamples)
{
    sanitiseChannels (data, numChannels, numSamples);

    if (fastMode)
        processFast (data, numChannels, numSamples);
    else
        processSmoothed (data, numChannels, numSamples);
}

void SmoothedGainer::processFast (float** data, int numChannels, int numSamples) noexcept
{
    // A pole of 0 makes the recursion below yield the target from the first sample on.
    const auto x = smoother.isSmoothingValues() ? smoother.getCoefficient() : 0.0f;
    const auto target = gain;
    auto g = fastGain;

    if (numChannels == 2)
    {
        auto* l = data[0];
        auto* r = data[1];

        for (int i = 0; i < numSamples; ++i)
        {
            // The distance to the target shrinks by x per sample: with target 1, x 0.9 and g
            // starting at 0, the gains are 0.1, 0.19, 0.271.
            g = target + x * (g - target);
            l[i] *= g;
            r[i] *= g;
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            g = target + x * (g - target);

            for (int c = 0; c < numChannels; ++c)
                data[c][i] *= g;
        }
    }

    fastGain = g;
}

void SmoothedGainer::processSmoothed (float** data, int numChannels, int numSamples) noexcept
{
    const int blockSize = (int) gainBuffer.size();

    // Blocks longer than the buffer are split: 1200 samples with a buffer of 512 run as 512, 512
    // and 176. With an empty buffer the loop is skipped and no gain is applied.
    for (int start = 0; start < numSamples && blockSize > 0; start += blockSize)
    {
        const auto n = juce::jmin (blockSize, numSamples - start);
        juce::FloatVectorOperations::fill (gainBuffer.data(), gain, n);
        // Runs once per piece, outside the channel loop, so the smoother advances one step per
        // sample however many channels there are.
        smoother.smoothBuffer (gainBuffer.data(), n);

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (data[c] + start, gainBuffer.data(), n);
    }
}

float SmoothedGainer::getParameter (int index) const
{
    switch (index)
    {
        case 0: return gain;
        case 1: return smoother.getSmoothingTime();
        case 2: return fastMode ? 1.0f : 0.0f;
        // Fast mode does not advance this state, so the value stands still while that mode runs.
        case 3: return smoother.getCurrentValue();
        default: return 0.0f;
    }
}

void SmoothedGainer::setParameter (int index, float newValue)
{
    switch (index)
    {
        case 0: gain = newValue; break;
        case 1: smoother.setSmoothingTime (newValue); break;
        case 2: fastMode = newValue > 0.5f; break;
        case 3: smoother.resetToValue (newValue); break;
        default: break;
    }
}

} // namespace quor::ScriptingDsp
