#pragma once

#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <limits>

namespace project::orvo_clip
{

/** The minimum of the last windowLength values, pass after pass, without reading the
    values of earlier passes again: van Herk / Gil-Werman over blocks of windowLength values
    that run on from one pass to the next. A window ending at a value spans the end of the
    previous block and the start of the value's own: the minimum from that block's start is
    carried along, and the minima from each position of the previous block to its end are
    worked out once, as the block completes. Each value is read twice in all, once per
    pass's minima and once at its block's end, whatever the pass length.

    Values must not be NaN (the minimum is then exact, in whatever order it is taken). No
    allocation; inline, so it compiles for the instruction set of its caller.
*/
template <int windowLength>
struct CarriedWindowMinimum
{
    static_assert (windowLength >= 2);
    static constexpr int kept = windowLength - 1;

    /** Starts from the kept values before the next pass (history[0..kept), oldest first). */
    [[gnu::always_inline]] inline void restart (const double* history) noexcept
    {
        using vector_ops::minOf;
        // Taken as the last kept positions of a block that has just completed; its first
        // position would only be read by a window that no longer holds it.
        fromEnd[windowLength] = std::numeric_limits<double>::infinity();
        fromEnd[kept] = history[kept - 1];

        for (int j = kept - 1; j >= 1; --j)
            fromEnd[j] = minOf (fromEnd[j + 1], history[j - 1]);

        fromEnd[0] = fromEnd[1];
        fromStart = std::numeric_limits<double>::infinity();
        phase = 0;
        valid = true;
    }

    /** minima[i] = the minimum of values[i - kept .. i] for i < n. values[-kept .. 0) are the
        kept values before the pass: the ones the last pass ended with, or those restart()
        was given. Reads values[-kept .. 0) only as each block completes. */
    [[gnu::always_inline]] inline void push (const double* values, int n, double* minima) noexcept
    {
        using vector_ops::minOf;

        for (int i = 0; i < n;)
        {
            const int run = std::min (n - i, windowLength - phase);
            const double* ends = fromEnd + phase + 1;
            double m = fromStart;

            for (int k = 0; k < run; ++k)
            {
                m = minOf (m, values[i + k]);
                minima[i + k] = minOf (ends[k], m);
            }

            fromStart = m;
            phase += run;
            i += run;

            if (phase == windowLength)
            {
                // The block just completed: its minima from each position to its end.
                const double* block = values + i - windowLength;
                double s = block[kept];
                fromEnd[kept] = s;

                for (int j = kept - 1; j >= 0; --j)
                    fromEnd[j] = s = minOf (s, block[j]);

                fromStart = std::numeric_limits<double>::infinity();
                phase = 0;
            }
        }
    }

    // fromEnd[j]: the minimum of the previous block's positions j .. kept; fromEnd[windowLength]
    // is +infinity, for the window that is its own block.
    double fromEnd[windowLength + 1] {};
    // The minimum of the current block's first `phase` values (+infinity before the first).
    double fromStart = std::numeric_limits<double>::infinity();
    int phase = 0;
    // Whether the state follows the values pushed; a caller that moves past values without
    // pushing them clears it and restarts from its history.
    bool valid = false;
};

} // namespace project::orvo_clip
