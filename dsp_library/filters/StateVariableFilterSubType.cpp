/*
 * Filters one sample at a time through one of two forms: a two-pole core whose band and low
 * outputs are mixed per mode, or a separate all-pass. computeCoefficients fills only the current
 * form's coefficients, so it has to run again after a switch to or from Allpass, while a switch
 * among the other four modes changes just the mix. Both forms keep their state in s1 and s2.
 */
#include "dsp_library/filters/StateVariableFilterSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

void StateVariableFilterSubType::resetChannels (int numChannels) noexcept
{
    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        x1[c] = s1[c] = s2[c] = 0.0f;
}

void StateVariableFilterSubType::computeCoefficients (double sampleRate, double frequency, double q, double) noexcept
{
    if (mode == Allpass)
    {
        const float T = 1.0f / (float) sampleRate;
        const float wd = 2.0f * 3.1415927f * (float) frequency;
        const float wa = (2.0f / T) * std::tan (wd * T / 2.0f);
        g = wa * T / 2.0f;
        R = 1.0f / (2.0f * (float) q);
        rho = 2.0f * R + g;
        alpha0 = 1.0f / (1.0f + 2.0f * R * g + g * g);
        return;
    }

    const double r = juce::jlimit (0.0, 9.999, 0.1 * q);
    k = (float) (1.0 - 0.99 * r);
    const float gc = (float) std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    a1 = gc / (1.0f + gc * (gc + k));
    a2 = 2.0f * (k + gc) * a1;
    a3 = gc * a1;
    a4 = 2.0f * a1;
}

float StateVariableFilterSubType::processSample (float input, int c) noexcept
{
    const float x = finiteOrSilence (input);

    if (mode == Allpass)
    {
        const float hp = (x - rho * s1[c] - s2[c]) * alpha0;
        const float v = g * hp;
        const float bp = v + s1[c];
        s1[c] = bp + v;
        s2[c] = s2[c] + 2.0f * g * bp;
        // With q = 0.5, R is 1 and bp at the centre frequency is x / 2, so the output is -x: the
        // same level with the phase turned.
        return x - 4.0f * R * bp;
    }

    const float t = x + x1[c] - 2.0f * s2[c];
    const float band = s1[c] + a1 * t - a2 * s1[c];
    // Needs the old s1, which is why band waits in a local until both results are known.
    const float lowState = s2[c] + a4 * s1[c] + a3 * t;
    s1[c] = band;
    s2[c] = lowState;
    x1[c] = x;

    switch (mode)
    {
        case LP:    return lowState;
        case HP:    return x - k * band - lowState;
        case BP:    return band;
        default:    return x - k * band; // Notch
    }
}

} // namespace quor
