/*
 * Filters up to two channels in place through one second-order section; the channels share
 * coefficients, but each keeps two state values of its own. Settings reach the audio through
 * updateCoefficients, which prepareToPlay and setParameter call to run design again, and
 * processBlock works from the result. A redesign leaves the state alone, so the filter carries on
 * from its past samples with the new coefficients.
 */
#include "dsp_library/script_dsp/Biquad.h"

#include <cmath>

namespace quor::ScriptingDsp
{

namespace
{
Biquad::Coefficients butterworthLowPass (double sampleRate, double frequency) noexcept
{
    // The argument of tan must lie strictly between 0 and pi / 2. For 20000 Hz at 44100 Hz, c is
    // about 0.147 and a0, which is returned as b0, about 0.813.
    const auto c = 1.0 / std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto a0 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * c + c * c);
    return { a0, 2.0 * a0, a0, 2.0 * a0 * (1.0 - c * c), a0 * (1.0 - juce::MathConstants<double>::sqrt2 * c + c * c) };
}

Biquad::Coefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

Biquad::Biquad() : ModuleWithNamedParameters ({ "Frequency", "Q", "Gain", "Mode" })
{
    coefficients = butterworthLowPass (sampleRate, frequency);
}

Biquad::Coefficients Biquad::design (int m, double fs, double f, double quality, double gainDecibels) noexcept
{
    const auto w0 = juce::MathConstants<double>::twoPi * f / fs;
    const auto cosW = std::cos (w0);
    const auto alpha = std::sin (w0) / (2.0 * quality);
    // A is the square root of the linear gain: 20 dB gives about 3.16, and the peak and shelf
    // formulas reach A * A = 10. At 0 dB, A is 1 and their numerators equal their denominators, so
    // the signal passes unchanged.
    const auto A = std::pow (10.0, gainDecibels / 40.0);
    const auto twoSqrtAAlpha = 2.0 * std::sqrt (A) * alpha;

    switch (m)
    {
        case HighPass:  return normalised ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BandPass:  return normalised (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case Notch:     return normalised (1.0, -2.0 * cosW, 1.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case Peak:      return normalised (1.0 + alpha * A, -2.0 * cosW, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cosW, 1.0 - alpha / A);
        case LowShelf:
            return normalised (A * ((A + 1.0) - (A - 1.0) * cosW + twoSqrtAAlpha),
                               2.0 * A * ((A - 1.0) - (A + 1.0) * cosW),
                               A * ((A + 1.0) - (A - 1.0) * cosW - twoSqrtAAlpha),
                               (A + 1.0) + (A - 1.0) * cosW + twoSqrtAAlpha,
                               -2.0 * ((A - 1.0) + (A + 1.0) * cosW),
                               (A + 1.0) + (A - 1.0) * cosW - twoSqrtAAlpha);
        case HighShelf:
            return normalised (A * ((A + 1.0) + (A - 1.0) * cosW + twoSqrtAAlpha),
                               -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW),
                               A * ((A + 1.0) + (A - 1.0) * cosW - twoSqrtAAlpha),
                               (A + 1.0) - (A - 1.0) * cosW + twoSqrtAAlpha,
                               2.0 * ((A - 1.0) - (A + 1.0) * cosW),
                               (A + 1.0) - (A - 1.0) * cosW - twoSqrtAAlpha);
        case LowPass:
        // Any mode outside the enum also gives the low pass.
        default:        return normalised ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
    }
}

void Biquad::updateCoefficients() noexcept
{
    // Limited again because the rate may have changed since the frequency was stored. With 20000
    // Hz stored, a prepare at 22050 Hz designs for 10804.5 Hz while getParameter still reports
    // 20000.
    const auto f = juce::jlimit (1.0, 0.49 * sampleRate, (double) frequency);
    coefficients = design (mode, sampleRate, f, (double) q, (double) gain);
}

void Biquad::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    updateCoefficients();
}

void Biquad::processBlock (float** data, int numChannels, int numSamples)
{
    const auto channels = juce::jmin (2, numChannels);
    // A non-finite sample would stay in the feedback state and spoil the output after it, so the
    // input is cleaned before the recursion.
    sanitiseChannels (data, channels, numSamples);
    const auto k = coefficients;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = data[c];
        auto s1 = state[c][0], s2 = state[c][1];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = (double) x[i];
            const auto out = k.b0 * in + s1;
            // Uses the s2 of the previous sample, so it has to come before s2 is overwritten.
            s1 = k.b1 * in - k.a1 * out + s2;
            s2 = k.b2 * in - k.a2 * out;
            x[i] = (float) out;
        }

        // A decaying state would end in denormals, which are slow to compute with.
        state[c][0] = std::abs (s1) < 1.0e-30 ? 0.0 : s1;
        state[c][1] = std::abs (s2) < 1.0e-30 ? 0.0 : s2;
    }
}

float Biquad::getParameter (int index) const
{
    switch (index)
    {
        case 0: return frequency;
        case 1: return q;
        case 2: return gain;
        case 3: return (float) mode;
        default: return 0.0f;
    }
}

void Biquad::setParameter (int index, float newValue)
{
    switch (index)
    {
        case 0: frequency = juce::jlimit (1.0f, (float) (0.49 * sampleRate), newValue); break;
        case 1: q = juce::jlimit (0.01f, 100.0f, newValue); break;
        case 2: gain = juce::jlimit (-60.0f, 60.0f, newValue); break;
        case 3: mode = juce::jlimit (0, numModes - 1, juce::roundToInt (newValue)); break;
        // An unknown index skips the redesign, so the constructor's Butterworth coefficients
        // survive it.
        default: return;
    }

    updateCoefficients();
}

} // namespace quor::ScriptingDsp
