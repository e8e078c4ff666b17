#pragma once

#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace project::orvo_clip
{

/** The lanes of a Quad compared: set where the comparison holds. */
struct QuadMask
{
    vector_ops::V4l bits;

    /** Bit i set where lane i is. */
    int laneBits() const noexcept
    {
#if defined(__SSE2__)
        const auto low = (__m128d) __builtin_shufflevector (bits, bits, 0, 1);
        const auto high = (__m128d) __builtin_shufflevector (bits, bits, 2, 3);
        return _mm_movemask_pd (low) | (_mm_movemask_pd (high) << 2);
#else
        return (bits[0] != 0 ? 1 : 0) | (bits[1] != 0 ? 2 : 0) | (bits[2] != 0 ? 4 : 0) | (bits[3] != 0 ? 8 : 0);
#endif
    }

    /** Whether any lane, or every lane, is set: the two halves folded into one first, so one
        mask move answers (laneBits needs one per half and their sum). */
    bool any() const noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_pd ((__m128d) (__builtin_shufflevector (bits, bits, 0, 1) | __builtin_shufflevector (bits, bits, 2, 3))) != 0;
#else
        return laneBits() != 0;
#endif
    }

    bool all() const noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_pd ((__m128d) (__builtin_shufflevector (bits, bits, 0, 1) & __builtin_shufflevector (bits, bits, 2, 3))) == 3;
#else
        return laneBits() == 15;
#endif
    }

    bool lane (int i) const noexcept { return bits[i] != 0; }
    QuadMask operator& (QuadMask o) const noexcept { return { bits & o.bits }; }
    QuadMask operator| (QuadMask o) const noexcept { return { bits | o.bits }; }

    /** How many of the two samples have a lane set. */
    int samplesSet() const noexcept
    {
        const auto set = laneBits();
        return ((set & 3) != 0 ? 1 : 0) + ((set & 12) != 0 ? 1 : 0);
    }

    static QuadMask none() noexcept { return { vector_ops::V4l {} }; }
};

/** Two consecutive stereo samples, [left n, right n, left n + 1, right n + 1], in four
    double lanes: the clip core's block passes run two samples through each operation.

    The interface is Pair's (see StereoPair.h), with "both" meaning all four lanes and the
    channel operations (swapped, smallerLaneInBoth) working within each sample. Every lane
    computes what the scalar expression does, bit for bit.
*/
struct Quad
{
    using Mask = QuadMask;
    static constexpr int numLanes = 4;
    vector_ops::V4d v;

    static Quad of (double l0, double r0, double l1, double r1) noexcept { return { vector_ops::V4d { l0, r0, l1, r1 } }; }
    static Quad both (double value) noexcept { return { vector_ops::V4d { value, value, value, value } }; }

    /** both (value), made in registers: for a value the compiler keeps in memory across a
        loop, the four-lane initialiser may be built by four stores and read back by a vector
        load the stores cannot forward to, a stall on every use (seen in the cubic curve's
        constants). Elsewhere both () is cheaper: a broadcast straight from memory. */
    static Quad bothInRegisters (double value) noexcept
    {
        using V2d = double __attribute__ ((vector_size (16)));
        const V2d twice = { value, value };
        return { __builtin_shufflevector (twice, twice, 0, 1, 0, 1) };
    }
    /** Loads two interleaved stereo samples. */
    static Quad load (const double* p) noexcept { return { vector_ops::load<vector_ops::V4d> (p) }; }
    void store (double* p) const noexcept { vector_ops::store (p, v); }

    double lane (int i) const noexcept { return v[i]; }

    Quad withLane (int i, double value) const noexcept
    {
        auto copy = *this;
        copy.v[i] = value;
        return copy;
    }

    Quad operator+ (Quad o) const noexcept { return { v + o.v }; }
    Quad operator- (Quad o) const noexcept { return { v - o.v }; }
    Quad operator* (Quad o) const noexcept { return { v * o.v }; }
    Quad operator/ (Quad o) const noexcept { return { v / o.v }; }

    QuadMask operator< (Quad o) const noexcept { return { v < o.v }; }
    QuadMask operator<= (Quad o) const noexcept { return { v <= o.v }; }
    QuadMask operator> (Quad o) const noexcept { return { v > o.v }; }
    QuadMask operator>= (Quad o) const noexcept { return { v >= o.v }; }

    Quad abs() const noexcept { return { vector_ops::absOf (v) }; }

    /** mask ? a : b per lane. */
    static Quad select (QuadMask mask, Quad a, Quad b) noexcept { return { mask.bits != 0 ? a.v : b.v }; }

    /** std::max (a, b) per lane: b where a < b, else a. */
    static Quad max (Quad a, Quad b) noexcept { return select (a < b, b, a); }

    /** The channels swapped within each sample. */
    Quad swapped() const noexcept { return { __builtin_shufflevector (v, v, 1, 0, 3, 2) }; }

    /** std::min (left, right) of each sample in both of its lanes. */
    Quad smallerLaneInBoth() const noexcept
    {
        const auto other = swapped();
        return select (other < *this, other, *this);
    }

    /** The second sample of `earlier` and the first of `later`: each sample's predecessor
        when earlier and later are consecutive quads. */
    static Quad previous (Quad earlier, Quad later) noexcept { return { __builtin_shufflevector (earlier.v, later.v, 2, 3, 4, 5) }; }
};

} // namespace project::orvo_clip
