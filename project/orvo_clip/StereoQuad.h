#pragma once

#include "project/orvo_clip/StereoPair.h"
#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace project::orvo_clip
{

/** The lanes of a Quad compared: set where the comparison holds. V4l is the path's integer
    vector (see vector_ops::On). */
template <typename V4l>
struct QuadMaskOf
{
    V4l bits;

    /** Bit i set where lane i is. */
    [[gnu::always_inline]] int laneBits() const noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_pd ((__m128d) vector_ops::lowHalf (bits)) | (_mm_movemask_pd ((__m128d) vector_ops::highHalf (bits)) << 2);
#else
        return (bits[0] != 0 ? 1 : 0) | (bits[1] != 0 ? 2 : 0) | (bits[2] != 0 ? 4 : 0) | (bits[3] != 0 ? 8 : 0);
#endif
    }

    /** Whether any lane, or every lane, is set: the two halves folded into one first, so one
        mask move answers (laneBits needs one per half and their sum). */
    [[gnu::always_inline]] bool any() const noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_pd ((__m128d) (vector_ops::lowHalf (bits) | vector_ops::highHalf (bits))) != 0;
#else
        return laneBits() != 0;
#endif
    }

    [[gnu::always_inline]] bool all() const noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_pd ((__m128d) (vector_ops::lowHalf (bits) & vector_ops::highHalf (bits))) == 3;
#else
        return laneBits() == 15;
#endif
    }

    [[gnu::always_inline]] bool lane (int i) const noexcept { return bits[i] != 0; }
    [[gnu::always_inline]] QuadMaskOf operator& (QuadMaskOf o) const noexcept { return { bits & o.bits }; }
    [[gnu::always_inline]] QuadMaskOf operator| (QuadMaskOf o) const noexcept { return { bits | o.bits }; }

    /** How many of the two samples have a lane set. */
    [[gnu::always_inline]] int samplesSet() const noexcept
    {
        const auto set = laneBits();
        return ((set & 3) != 0 ? 1 : 0) + ((set & 12) != 0 ? 1 : 0);
    }

    [[gnu::always_inline]] static QuadMaskOf none() noexcept { return { V4l {} }; }
};

/** Two consecutive stereo samples, [left n, right n, left n + 1, right n + 1], in four
    double lanes: the clip core's block passes run two samples through each operation.
    V4d is the path's vector of four doubles (see vector_ops::On): one 32-byte register on
    AVX, two 16-byte ones on SSE2.

    The interface is Pair's (see StereoPair.h), with "both" meaning all four lanes and the
    channel operations (swapped, smallerLaneInBoth) working within each sample. Every lane
    computes what the scalar expression does, bit for bit.
*/
template <typename V4d>
struct QuadOf
{
    using Vector = V4d;
    using Mask = QuadMaskOf<vector_ops::BitsOf<V4d>>;
    static constexpr int numLanes = 4;
    V4d v;

    [[gnu::always_inline]] static QuadOf of (double l0, double r0, double l1, double r1) noexcept { return { V4d { l0, r0, l1, r1 } }; }
    /** Always inlined for the SSE2 path's halves, which a call would pass in memory; the AVX
        path's is left to the compiler, which inlines it late and then broadcasts a stored
        value straight from memory (inlined early, it builds the vector lane by lane). */
    template <typename W = V4d, std::enable_if_t<! vector_ops::isHalves<W>, int> = 0>
    static QuadOf both (double value) noexcept
    {
        return { V4d { value, value, value, value } };
    }

    template <typename W = V4d, std::enable_if_t<vector_ops::isHalves<W>, int> = 0>
    [[gnu::always_inline]] static QuadOf both (double value) noexcept
    {
        return { V4d { value, value, value, value } };
    }

    /** both (value), made in registers: for a value the compiler keeps in memory across a
        loop, the four-lane initialiser may be built by four stores and read back by a vector
        load the stores cannot forward to, a stall on every use (seen in the cubic curve's
        constants). Elsewhere both () is cheaper: a broadcast straight from memory. */
    [[gnu::always_inline]] static QuadOf bothInRegisters (double value) noexcept
    {
        const vector_ops::V2d twice = { value, value };
        return { vector_ops::joinHalves<V4d> (twice, twice) };
    }

    /** The two samples of two Pairs: [low's lanes, high's lanes]. */
    [[gnu::always_inline]] static QuadOf ofPairs (Pair low, Pair high) noexcept { return { vector_ops::joinHalves<V4d> ((vector_ops::V2d) low.v, (vector_ops::V2d) high.v) }; }

    /** The first sample, and the second, as Pairs. */
    [[gnu::always_inline]] Pair lowPair() const noexcept { return { (__m128d) vector_ops::lowHalf (v) }; }
    [[gnu::always_inline]] Pair highPair() const noexcept { return { (__m128d) vector_ops::highHalf (v) }; }

    /** Loads two interleaved stereo samples. */
    [[gnu::always_inline]] static QuadOf load (const double* p) noexcept { return { vector_ops::load<V4d> (p) }; }
    [[gnu::always_inline]] void store (double* p) const noexcept { vector_ops::store (p, v); }

    [[gnu::always_inline]] double lane (int i) const noexcept { return v[i]; }

    [[gnu::always_inline]] QuadOf withLane (int i, double value) const noexcept { return { vector_ops::withLane (v, i, value) }; }

    [[gnu::always_inline]] QuadOf operator+ (QuadOf o) const noexcept { return { v + o.v }; }
    [[gnu::always_inline]] QuadOf operator- (QuadOf o) const noexcept { return { v - o.v }; }
    [[gnu::always_inline]] QuadOf operator* (QuadOf o) const noexcept { return { v * o.v }; }
    [[gnu::always_inline]] QuadOf operator/ (QuadOf o) const noexcept { return { v / o.v }; }

    [[gnu::always_inline]] Mask operator< (QuadOf o) const noexcept { return { v < o.v }; }
    [[gnu::always_inline]] Mask operator<= (QuadOf o) const noexcept { return { v <= o.v }; }
    [[gnu::always_inline]] Mask operator> (QuadOf o) const noexcept { return { v > o.v }; }
    [[gnu::always_inline]] Mask operator>= (QuadOf o) const noexcept { return { v >= o.v }; }

    [[gnu::always_inline]] QuadOf abs() const noexcept { return { vector_ops::absOf (v) }; }

    /** mask ? a : b per lane. */
    [[gnu::always_inline]] static QuadOf select (Mask mask, QuadOf a, QuadOf b) noexcept { return { vector_ops::select (mask.bits, a.v, b.v) }; }

    /** std::max (a, b) per lane: b where a < b, else a. */
    [[gnu::always_inline]] static QuadOf max (QuadOf a, QuadOf b) noexcept { return select (a < b, b, a); }

    /** The channels swapped within each sample. */
    [[gnu::always_inline]] QuadOf swapped() const noexcept { return { vector_ops::shuffle<1, 0, 3, 2> (v, v) }; }

    /** std::min (left, right) of each sample in both of its lanes. */
    [[gnu::always_inline]] QuadOf smallerLaneInBoth() const noexcept
    {
        const auto other = swapped();
        return select (other < *this, other, *this);
    }

    /** The second sample of `earlier` and the first of `later`: each sample's predecessor
        when earlier and later are consecutive quads. */
    [[gnu::always_inline]] static QuadOf previous (QuadOf earlier, QuadOf later) noexcept { return { vector_ops::shuffle<2, 3, 4, 5> (earlier.v, later.v) }; }
};

/** The AVX path's Quad (and the one tests and plain code use); QuadOn<path> is each path's. */
using Quad = QuadOf<vector_ops::V4d>;
using QuadMask = Quad::Mask;

template <SimdPath path>
using QuadOn = QuadOf<typename vector_ops::On<path>::V4d>;

} // namespace project::orvo_clip
