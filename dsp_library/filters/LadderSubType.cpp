/*
 * Derives a stage coefficient and a feedback amount from frequency and Q, then passes each sample
 * through four cascaded smoothing stages whose state is kept per channel between calls.
 */
#include "dsp_library/filters/LadderSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

void LadderSubType::resetChannels (int numChannels) noexcept
{
    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        s0[c] = s1[c] = s2[c] = s3[c] = 0.0f;
}

void LadderSubType::computeCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    const float f = (float) FilterLimits::limitFrequency (frequency);
    // At 44.1 kHz the 0.8 limit is reached near 5.6 kHz, so higher settings leave the cutoff where
    // it is.
    g = juce::jlimit (0.0f, 0.8f, 6.2831855f * f / (float) sampleRate);
    k = juce::jlimit (0.3f, 4.0f, 0.5f * (float) q);
}

float LadderSubType::processSample (float input, int c) noexcept
{
    const float u = finiteOrSilence (input) - k * s3[c];
    s0[c] += g * (u - s0[c]);
    s1[c] += g * (s0[c] - s1[c]);
    s2[c] += g * (s1[c] - s2[c]);
    s3[c] += g * (s2[c] - s3[c]);
    return 2.0f * s3[c];
}

} // namespace quor
