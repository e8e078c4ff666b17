#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace quor
{

/** A second-order Butterworth low- or high-pass (the bilinear design of
    juce::IIRCoefficients::makeLowPass / makeHighPass with Q = 1/sqrt 2) on float samples,
    with coefficients and state in double precision.

    Why not juce::IIRFilter: it keeps coefficients and state in single precision, and
    below about 100 Hz at 44.1 kHz its rounding alone moves the output by 5e-5 of full
    scale; here the output is the exact filter to float rounding.

    A frequency at or above 0.49 fs is designed at 0.49 fs (the bilinear design turns
    unstable at Nyquist); non-finite or non-positive frequencies and rates are ignored.

    Thread contract: setLowPass / setHighPass may run on a control thread while the audio
    thread filters: the new coefficients are written under a spin lock, and processSamples
    copies them under the same lock once per block. reset and processSamples belong to the
    audio thread (or run while it is stopped).
*/
class ButterworthBiquad
{
public:
    void setLowPass (double sampleRate, double frequency) noexcept { design (sampleRate, frequency, false); }
    void setHighPass (double sampleRate, double frequency) noexcept { design (sampleRate, frequency, true); }

    /** Clears the state (the coefficients stay). */
    void reset() noexcept { v1 = v2 = 0.0; }

    void processSamples (float* samples, int numSamples) noexcept
    {
        double c[5];

        {
            const juce::SpinLock::ScopedLockType sl (lock);
            std::copy (pending, pending + 5, c);
        }

        double s1 = v1, s2 = v2;

        for (int i = 0; i < numSamples; ++i)
        {
            const double x = samples[i];
            const double y = c[0] * x + s1;
            s1 = c[1] * x - c[3] * y + s2;
            s2 = c[2] * x - c[4] * y;
            samples[i] = (float) y;
        }

        // Denormal states after silence are flushed.
        v1 = std::abs (s1) < 1.0e-30 ? 0.0 : s1;
        v2 = std::abs (s2) < 1.0e-30 ? 0.0 : s2;
    }

private:
    void design (double sampleRate, double frequency, bool highPass) noexcept
    {
        if (! (std::isfinite (sampleRate) && sampleRate > 0.0 && std::isfinite (frequency) && frequency > 0.0))
            return;

        const double w = std::tan (juce::MathConstants<double>::pi * juce::jmin (frequency, sampleRate * 0.49) / sampleRate);
        const double n = highPass ? w : 1.0 / w;
        const double n2 = n * n;
        const double c1 = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * n + n2);
        const double b1 = highPass ? -2.0 * c1 : 2.0 * c1;
        const double a1 = highPass ? 2.0 * c1 * (n2 - 1.0) : 2.0 * c1 * (1.0 - n2);
        const double a2 = c1 * (1.0 - juce::MathConstants<double>::sqrt2 * n + n2);

        const juce::SpinLock::ScopedLockType sl (lock);
        pending[0] = c1;
        pending[1] = b1;
        pending[2] = c1;
        pending[3] = a1;
        pending[4] = a2;
    }

    juce::SpinLock lock;
    double pending[5] = { 1.0, 0.0, 0.0, 0.0, 0.0 }; // b0, b1, b2, a1, a2 (a0 = 1); starts as a wire
    double v1 = 0.0, v2 = 0.0;
};

} // namespace quor
