/*
 * Runs a double-precision equaliser whose output is a weighted sum of the input and two integrator
 * outputs, band and low. computeCoefficients writes only the target set, glide moves the working
 * set towards it once per frame, and processSample reads only the working set. resetChannels
 * clears the integrators but neither coefficient set, so a glide under way carries on after it.
 */
#include "dsp_library/filters/StateVariableEqSubType.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

void StateVariableEqSubType::resetChannels (int numChannels) noexcept
{
    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        ic1eq[c] = ic2eq[c] = 0.0;
}

void StateVariableEqSubType::computeCoefficients (double sampleRate, double frequency, double q, double gain) noexcept
{
    // A is the square root of the gain: 4 gives 12.04 dB and A = 2. The floor keeps A above zero
    // for a zero or negative gain, as Peak divides by it.
    const double gainDb = gain > 0.0 ? juce::jmax (-100.0, 20.0 * std::log10 (gain)) : -100.0;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double sqrtA = std::sqrt (A);
    double g = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const double k = mode == Peak ? 1.0 / (q * A) : 1.0 / q;

    switch (mode)
    {
        case LowPass:   target.m0 = 0.0;   target.m1 = 0.0;                   target.m2 = 1.0; break;
        case HighPass:  target.m0 = 1.0;   target.m1 = -k;                    target.m2 = -1.0; break;
        case LowShelf:  target.m0 = 1.0;   target.m1 = k * (A - 1.0);         target.m2 = A * A - 1.0; g /= sqrtA; break;
        case HighShelf: target.m0 = A * A; target.m1 = k * (1.0 - A) * A;     target.m2 = 1.0 - A * A; g *= sqrtA; break;
        // At the centre, band is x / k, so gain 4 with q 1 gives k = 0.5, m1 = 1.5 and an output
        // of x + 1.5 * 2x = 4x.
        case Peak:      target.m0 = 1.0;   target.m1 = k * (A * A - 1.0);     target.m2 = 0.0; break;
        default: break;
    }

    // Has to follow the switch, since the shelves rescale g there.
    target.a1 = 1.0 / (1.0 + g * (g + k));
    target.a2 = g * target.a1;
    target.a3 = g * target.a2;
}

void StateVariableEqSubType::glide() noexcept
{
    static constexpr double keep = 0.99;
    static const double move = 1.0 - keep;

    working.m0 = move * target.m0 + keep * working.m0;
    working.m1 = move * target.m1 + keep * working.m1;
    working.m2 = move * target.m2 + keep * working.m2;
    working.a1 = move * target.a1 + keep * working.a1;
    working.a2 = move * target.a2 + keep * working.a2;
    working.a3 = move * target.a3 + keep * working.a3;
}

float StateVariableEqSubType::processSample (float input, int c) noexcept
{
    const double x = finiteOrSilence (input);
    const double diff = x - ic2eq[c];
    const double band = working.a1 * ic1eq[c] + working.a2 * diff;
    const double low = ic2eq[c] + working.a2 * ic1eq[c] + working.a3 * diff;
    // Trapezoidal update. band and low both need the old states, so neither state is overwritten
    // before both are computed.
    ic1eq[c] = 2.0 * band - ic1eq[c];
    ic2eq[c] = 2.0 * low - ic2eq[c];
    return (float) (working.m0 * x + working.m1 * band + working.m2 * low);
}

void StateVariableEqSubType::processBlock (juce::AudioBuffer<float>& b, int startSample, int numSamples) noexcept
{
    const int numChannels = numFilterChannels (b);
    auto* const* data = b.getArrayOfWritePointers();

    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        // Once per frame and outside the channel loop, so the channels share coefficients and the
        // glide time does not depend on their number.
        glide();

        for (int c = 0; c < numChannels; ++c)
            data[c][i] = processSample (data[c][i], c);
    }
}

void StateVariableEqSubType::processFrame (float* frame, int numChannels) noexcept
{
    glide();

    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        frame[c] = processSample (frame[c], c);
}

} // namespace quor
