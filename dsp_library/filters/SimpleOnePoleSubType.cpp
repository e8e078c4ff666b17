/*
 * Smooths each channel with a one-pole low-pass and obtains the high-pass by subtracting that
 * result from the input.
 */
#include "dsp_library/filters/SimpleOnePoleSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

double SimpleOnePoleSubType::getDisplayMagnitude (double c0, int mode, double w) noexcept
{
    const double lp = c0 / std::sqrt (c0 * c0 + w * w);
    // With c0 and w equal, the low-pass reads about 0.707 and the high-pass 0.293.
    return mode == HP ? 1.0 - lp : lp;
}

void SimpleOnePoleSubType::resetChannels (int n) noexcept
{
    for (int c = 0; c < numFilterChannels (n); ++c)
        last[c] = 0.0f;
}

void SimpleOnePoleSubType::computeCoefficients (double sampleRate, double frequency, double, double) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    const double c = std::exp (-juce::MathConstants<double>::twoPi * frequency / sampleRate);
    a0 = (float) (1.0 - c);
    b1 = (float) -c;
}

float SimpleOnePoleSubType::processSample (float input, int c) noexcept
{
    const float x = finiteOrSilence (input);
    const float lp = a0 * x - b1 * last[c];
    // Stores the low-pass value in both modes, because the high-pass is derived from it.
    last[c] = lp;
    return mode == HP ? x - lp : lp;
}

} // namespace quor
