/*
 * Folds a block of raw modulation values into a destination buffer as a gain, pitch or pan change.
 * For each block, referToScratch points internalBuffer at the caller's memory, a derived class
 * fills it, and applyTimeModulation combines it with the destination by mode. While the intensity
 * is ramping, the values are worked out sample by sample; once it has settled, whole-block vector
 * operations do the same arithmetic. Except in gain and pan cases that need no rescaling, the
 * scratch is overwritten on the way, so raw values must be read before the fold.
 */
#include "core/processors/TimeModulation.h"

namespace quor
{

namespace
{
constexpr int maxStackBlock = 4096; // longer blocks read the intensity piece by piece
} // namespace

TimeModulation::TimeModulation (Mode m) : Modulation (m)
{
    // One channel of no samples, held in the buffer's own channel room: nothing is allocated.
    static float noSamples = 0.0f;
    float* channels[1] = { &noSamples };
    internalBuffer.setDataToReferTo (channels, 1, 0);
}

void TimeModulation::prepareToModulate (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The ramp length is in samples: 48000 Hz gives 2400.
    setIntensityRampLength ((int) std::floor (newSampleRate * 0.05));
}

void TimeModulation::referToScratch (float* scratch, int numSamples) noexcept
{
    // A local array is enough because the buffer copies the channel pointer. The samples are not
    // copied, so the scratch must stay valid until the block is folded in.
    float* channels[1] = { scratch };
    internalBuffer.setDataToReferTo (channels, 1, numSamples);
}

void TimeModulation::applyTimeModulation (float* destination, int startSample, int numSamples) noexcept
{
    internalBuffer.setNotClear();
    float* m = internalBuffer.getWritePointer (0, startSample);
    float* d = destination + startSample;
    const auto mode = getMode();

    // This case leaves before the intensity is looked at: the raw values go out unscaled and a
    // running ramp does not advance.
    if (mode == GlobalMode && isBipolar())
    {
        juce::FloatVectorOperations::copy (d, m, numSamples);
        return;
    }

    if (smoothedIntensity.isSmoothing())
    {
        // A block of 10000 samples runs as 4096, 4096 and 1808, so the ramp array on the stack is
        // never overrun.
        for (int offset = 0; offset < numSamples; offset += maxStackBlock)
        {
            const int n = juce::jmin (maxStackBlock, numSamples - offset);
            float ramp[maxStackBlock];

            for (int k = 0; k < n; ++k)
                ramp[k] = smoothedIntensity.getNextValue();

            float* mm = m + offset;
            float* dd = d + offset;

            switch (mode)
            {
                case PitchMode:
                    for (int k = 0; k < n; ++k)
                        mm[k] = (isBipolar() ? 2.0f * mm[k] - 1.0f : mm[k]) * ramp[k];
                    convertOctavesToPitchFactors (mm, n);
                    juce::FloatVectorOperations::multiply (dd, mm, n);
                    break;
                case PanMode:
                    for (int k = 0; k < n; ++k)
                        dd[k] += (isBipolar() ? 2.0f * mm[k] - 1.0f : mm[k]) * ramp[k];
                    break;
                default:
                    // Blends between no change and the raw value: intensity 0.25 with a raw 0.5
                    // gives 0.125 + 1 - 0.25 = 0.875.
                    for (int k = 0; k < n; ++k)
                        dd[k] *= ramp[k] * mm[k] + 1.0f - ramp[k];
                    break;
            }
        }

        return;
    }

    const float i = getIntensity();

    switch (mode)
    {
        case PitchMode:
            if (isBipolar())
            {
                // Maps 0...1 to -1...1 in place, so a raw 0.5 becomes 0 and leaves the pitch
                // unmodulated.
                juce::FloatVectorOperations::multiply (m, 2.0f, numSamples);
                juce::FloatVectorOperations::add (m, -1.0f, numSamples);
            }
            juce::FloatVectorOperations::multiply (m, i, numSamples);
            convertOctavesToPitchFactors (m, numSamples);
            juce::FloatVectorOperations::multiply (d, m, numSamples);
            break;
        case PanMode:
            if (isBipolar())
            {
                juce::FloatVectorOperations::multiply (m, 2.0f, numSamples);
                juce::FloatVectorOperations::add (m, -1.0f, numSamples);
            }
            juce::FloatVectorOperations::addWithMultiply (d, m, i, numSamples);
            break;
        default:
            // At full intensity i x m + 1 - i is m: the two passes would change nothing.
            if (i != 1.0f)
            {
                juce::FloatVectorOperations::multiply (m, i, numSamples);
                juce::FloatVectorOperations::add (m, 1.0f - i, numSamples);
            }

            juce::FloatVectorOperations::multiply (d, m, numSamples);
            break;
    }
}

} // namespace quor
