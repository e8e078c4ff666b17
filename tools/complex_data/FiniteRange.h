#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace quor
{

/** v, or 0 where it is not finite: how a NaN or infinite sample reads in a drawing. */
inline float finiteOrSilence (float v) noexcept
{
    return std::isfinite (v) ? v : 0.0f;
}

/** The smallest and the largest of num samples, with every sample that is not finite
    (NaN, an infinity) read as 0; { 0, 0 } for no samples.

    Waveform drawing scans every sample of a sound with this (a minute of stereo audio is
    five million samples per path), so the scan takes four samples a step where the
    processor offers it: a mask zeroes the non-finite lanes, then the lanes' minimum and
    maximum run on. A zero's sign may differ from a sample-by-sample scan; its value does
    not. */
inline juce::Range<float> finiteRangeOf (const float* d, int num) noexcept
{
    if (d == nullptr || num <= 0)
        return {};

    float lo = finiteOrSilence (d[0]), hi = lo;
    int i = 1;

   #if defined(__SSE2__) || defined(_M_X64)
    if (num - i >= 8)
    {
        const auto magnitudeBits = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const auto largestFinite = _mm_set1_ps (std::numeric_limits<float>::max());
        auto lo4 = _mm_set1_ps (lo), hi4 = lo4;

        for (; i + 4 <= num; i += 4)
        {
            const auto x = _mm_loadu_ps (d + i);
            // |x| <= largest finite float is false for NaN and for both infinities.
            const auto finite = _mm_cmple_ps (_mm_and_ps (x, magnitudeBits), largestFinite);
            const auto v = _mm_and_ps (x, finite);
            lo4 = _mm_min_ps (lo4, v);
            hi4 = _mm_max_ps (hi4, v);
        }

        alignas (16) float los[4], his[4];
        _mm_store_ps (los, lo4);
        _mm_store_ps (his, hi4);
        lo = juce::jmin (los[0], los[1], los[2], los[3]);
        hi = juce::jmax (his[0], his[1], his[2], his[3]);
    }
   #endif

    for (; i < num; ++i)
    {
        const auto v = finiteOrSilence (d[i]);
        lo = juce::jmin (lo, v);
        hi = juce::jmax (hi, v);
    }

    return { lo, hi };
}

} // namespace quor
