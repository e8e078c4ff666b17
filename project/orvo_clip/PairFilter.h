#pragma once

// Two channels through one FIR at once: taps stored in pairs and an interleaved ring stored
// twice over, so the newest pair and each tap are one aligned load for both channels.

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__)
 #include <immintrin.h>
#endif

namespace project::orvo_clip::pair_filter
{

/** Filter taps laid out as pairs (each tap twice), so a tap is one aligned load for both
    channels instead of a broadcast per tap and sample. */
template <int numTaps>
struct PairTaps
{
    alignas (16) double taps[numTaps][2] {};

    explicit PairTaps (const double* source) noexcept
    {
        for (int k = 0; k < numTaps; ++k)
            taps[k][0] = taps[k][1] = source[k];
    }
};

/** One FIR over both channels of an interleaved ring at once: out[c] = sum of
    taps[k] * newest[-k][c], added up in tap order for each channel. */
template <int numTaps>
[[gnu::always_inline]] inline void filterPair (const PairTaps<numTaps>& t, const double (*newest)[2], double* out) noexcept
{
    using Pair = juce::dsp::SIMDRegister<double>;

    if constexpr (Pair::SIMDNumElements == 2)
    {
        Pair sum {};

        for (int k = 0; k < numTaps; ++k)
            sum += Pair::fromRawArray (newest[-k]) * Pair::fromRawArray (t.taps[k]);

        sum.copyToRawArray (out);
    }
    else
    {
        out[0] = out[1] = 0.0;

        for (int k = 0; k < numTaps; ++k)
        {
            out[0] += t.taps[k][0] * newest[-k][0];
            out[1] += t.taps[k][1] * newest[-k][1];
        }
    }
}

/** Writes both channels' values into an interleaved ring stored twice over, as whole pairs:
    the filters read the newest pair back at once, and a pair written as two halves would
    make that read wait until both halves have reached the cache. */
[[gnu::always_inline]] inline void storePair (double (*ring)[2], int index, double left, double right) noexcept
{
#if defined(__SSE2__)
    const auto pair = _mm_set_pd (right, left);
    _mm_store_pd (ring[index], pair);
    _mm_store_pd (ring[index + 64], pair);
#else
    ring[index][0] = ring[index + 64][0] = left;
    ring[index][1] = ring[index + 64][1] = right;
#endif
}

} // namespace project::orvo_clip::pair_filter
