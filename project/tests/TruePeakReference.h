#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The reference true-peak measurement of the clipper's tests and benchmark, independent of
    the clipper's own estimators. */
namespace true_peak_reference
{
/** A true-peak measurement independent of the clipper: ideal band-limited interpolation
    (8 times, by zero-padding the spectrum of the zero-padded signal), the reference that the
    4-times meters of BS.1770's annex approximate. Peaks within `margin` samples of either end
    are skipped: the cut edges ring in any band-limited reconstruction. */
inline double measureTruePeak (const float* x, int n, int margin = 256)
{
    constexpr int upFactor = 8;
    int order = 1;

    while ((1 << order) < 2 * n)
        ++order;

    const int size = 1 << order;
    const int upSize = size * upFactor;
    juce::dsp::FFT forward (order), inverse (order + 3);
    std::vector<juce::dsp::Complex<float>> spectrum ((size_t) size), time ((size_t) size), up ((size_t) upSize), upTime ((size_t) upSize);

    for (int i = 0; i < n; ++i)
        time[(size_t) i] = x[i];

    forward.perform (time.data(), spectrum.data(), false);

    // Positive and negative frequencies keep their place; the Nyquist bin is split in two.
    for (int k = 0; k < size / 2; ++k)
    {
        up[(size_t) k] = spectrum[(size_t) k];
        if (k > 0)
            up[(size_t) (upSize - k)] = spectrum[(size_t) (size - k)];
    }

    up[(size_t) (size / 2)] = spectrum[(size_t) (size / 2)] * 0.5f;
    up[(size_t) (upSize - size / 2)] = spectrum[(size_t) (size / 2)] * 0.5f;

    inverse.perform (up.data(), upTime.data(), true);

    double peak = 0.0;

    for (int i = margin * upFactor; i < (n - margin) * upFactor; ++i)
        peak = std::max (peak, (double) std::abs (upTime[(size_t) i].real()) * upFactor);

    return peak;
}

} // namespace true_peak_reference
