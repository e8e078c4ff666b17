/*
 * Splits audio at one frequency by running each channel through a low-pass and a high-pass
 * recursion with common feedback coefficients. Those come from the frequency and sample rate alone
 * and start at zero, so computeCoefficients must run before anything but silence comes out. Block,
 * frame and single-sample calls all end in the same per-sample step.
 */
#include "dsp_library/filters/LinkwitzRiley.h"

#include "dsp_library/filters/FilterLimits.h"

namespace quor
{

void LinkwitzRiley::resetChannels (int numChannels) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);

    for (int c = 0; c < numFilterChannels (numChannels); ++c)
        low[c] = high[c] = {};
}

void LinkwitzRiley::computeCoefficients (double sampleRate, double frequency, double, double) noexcept
{
    const double wc = juce::MathConstants<double>::twoPi * frequency;
    // The tangent makes the digital crossover land on the requested frequency: 1 kHz at 44.1 kHz
    // gives k of about 88051, just under twice the sample rate.
    const double k = wc / std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const double wc2 = wc * wc, wc3 = wc2 * wc, wc4 = wc2 * wc2;
    const double k2 = k * k, k3 = k2 * k, k4 = k2 * k2;
    const double s1 = juce::MathConstants<double>::sqrt2 * wc3 * k;
    const double s2 = juce::MathConstants<double>::sqrt2 * wc * k3;
    const double a = 4.0 * wc2 * k2 + 2.0 * s1 + k4 + 2.0 * s2 + wc4;

    // Taken only after the slow arithmetic, so audio waits just for the writes and never runs on a
    // half-updated set.
    const juce::SpinLock::ScopedLockType sl (lock);

    b[0] = 4.0 * (wc4 + s1 - k4 - s2) / a;
    b[1] = (6.0 * wc4 - 8.0 * wc2 * k2 + 6.0 * k4) / a;
    b[2] = 4.0 * (wc4 - s1 + s2 - k4) / a;
    b[3] = (k4 - 2.0 * s1 + wc4 - 2.0 * s2 + 4.0 * wc2 * k2) / a;

    static constexpr double lowShape[5] = { 1.0, 4.0, 6.0, 4.0, 1.0 };
    static constexpr double highShape[5] = { 1.0, -4.0, 6.0, -4.0, 1.0 };

    // At 0 Hz the low shape sums to 16 and the high shape to 0, so the high-pass blocks a constant
    // input.
    for (int i = 0; i < 5; ++i)
    {
        lowA[i] = wc4 / a * lowShape[i];
        highA[i] = k4 / a * highShape[i];
    }
}

double LinkwitzRiley::run (Section& s, const double* a, const double* b, double x) noexcept
{
    const double y = a[0] * x + a[1] * s.x1 + a[2] * s.x2 + a[3] * s.x3 + a[4] * s.x4
                   - b[0] * s.y1 - b[1] * s.y2 - b[2] * s.y3 - b[3] * s.y4;
    s.x4 = s.x3; s.x3 = s.x2; s.x2 = s.x1; s.x1 = x;
    s.y4 = s.y3; s.y3 = s.y2; s.y2 = s.y1; s.y1 = y;
    return y;
}

// The caller must hold the lock. It is not re-entrant, so calling processSample from the block or
// frame loop would hang.
float LinkwitzRiley::processSampleUnlocked (float input, int c) noexcept
{
    const double x = finiteOrSilence (input);
    // Both sections run in every mode, so their histories are current when the mode changes.
    const double lp = run (low[c], lowA, b, x);
    const double hp = run (high[c], highA, b, x);

    switch (mode)
    {
        case LP: return (float) lp;
        case HP: return (float) hp;
        case AP: return (float) (lp + hp);
        default: return 0.0f;
    }
}

float LinkwitzRiley::processSample (float x, int channel) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return processSampleUnlocked (x, channel);
}

void LinkwitzRiley::processBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // One lock for the block: the same output as a lock per sample, without its cost.
    const juce::SpinLock::ScopedLockType sl (lock);
    processChannels (buffer, startSample, numSamples, [this] (float x, int c) { return processSampleUnlocked (x, c); });
}

void LinkwitzRiley::processFrame (float* frame, int numChannels) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    processFrameChannels (frame, numChannels, [this] (float x, int c) { return processSampleUnlocked (x, c); });
}

} // namespace quor
