#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace project::orvo_clip
{

/** Two doubles, the left and the right channel, in one SSE2 register: the clip core runs
    both channels through each operation at once.

    Every operation works on each lane exactly as the scalar expression written in the same
    order would (no fused multiply-add, no reordered sums), so a lane's result is the scalar
    code's bit for bit. Comparisons give a PairMask; select() picks per lane, which is how
    the scalar code's branches are written here. Without SSE2 it is two plain doubles.
*/
struct PairMask
{
#if defined(__SSE2__)
    __m128d bits;

    /** Bit i set where lane i is. */
    int laneBits() const noexcept { return _mm_movemask_pd (bits); }
    bool any() const noexcept { return _mm_movemask_pd (bits) != 0; }
    bool all() const noexcept { return _mm_movemask_pd (bits) == 3; }
    bool lane (int i) const noexcept { return ((_mm_movemask_pd (bits) >> i) & 1) != 0; }
    PairMask operator& (PairMask o) const noexcept { return { _mm_and_pd (bits, o.bits) }; }
    PairMask operator| (PairMask o) const noexcept { return { _mm_or_pd (bits, o.bits) }; }
#else
    bool bits[2];

    int laneBits() const noexcept { return (bits[0] ? 1 : 0) | (bits[1] ? 2 : 0); }
    bool any() const noexcept { return bits[0] || bits[1]; }
    bool all() const noexcept { return bits[0] && bits[1]; }
    bool lane (int i) const noexcept { return bits[i]; }
    PairMask operator& (PairMask o) const noexcept { return { { bits[0] && o.bits[0], bits[1] && o.bits[1] } }; }
    PairMask operator| (PairMask o) const noexcept { return { { bits[0] || o.bits[0], bits[1] || o.bits[1] } }; }
#endif

    static PairMask none() noexcept { return fromBools (false, false); }

    static PairMask fromBools (bool left, bool right) noexcept
    {
#if defined(__SSE2__)
        return { _mm_castsi128_pd (_mm_set_epi64x (right ? -1 : 0, left ? -1 : 0)) };
#else
        return { { left, right } };
#endif
    }
};

struct Pair
{
    using Mask = PairMask;
    static constexpr int numLanes = 2;

#if defined(__SSE2__)
    __m128d v;

    static Pair of (double left, double right) noexcept { return { _mm_set_pd (right, left) }; }
    static Pair both (double value) noexcept { return { _mm_set1_pd (value) }; }
    static Pair bothInRegisters (double value) noexcept { return both (value); }
    static Pair load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }

    double lane (int i) const noexcept
    {
        alignas (16) double d[2];
        _mm_store_pd (d, v);
        return d[i];
    }

    Pair operator+ (Pair o) const noexcept { return { _mm_add_pd (v, o.v) }; }
    Pair operator- (Pair o) const noexcept { return { _mm_sub_pd (v, o.v) }; }
    Pair operator* (Pair o) const noexcept { return { _mm_mul_pd (v, o.v) }; }
    Pair operator/ (Pair o) const noexcept { return { _mm_div_pd (v, o.v) }; }

    PairMask operator< (Pair o) const noexcept { return { _mm_cmplt_pd (v, o.v) }; }
    PairMask operator<= (Pair o) const noexcept { return { _mm_cmple_pd (v, o.v) }; }
    PairMask operator> (Pair o) const noexcept { return { _mm_cmpgt_pd (v, o.v) }; }
    PairMask operator>= (Pair o) const noexcept { return { _mm_cmpge_pd (v, o.v) }; }

    Pair abs() const noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), v) }; }

    /** mask ? a : b per lane. */
    static Pair select (PairMask mask, Pair a, Pair b) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.bits, a.v), _mm_andnot_pd (mask.bits, b.v)) };
    }
#else
    double v[2];

    static Pair of (double left, double right) noexcept { return { { left, right } }; }
    static Pair both (double value) noexcept { return { { value, value } }; }
    static Pair bothInRegisters (double value) noexcept { return both (value); }
    static Pair load (const double* p) noexcept { return { { p[0], p[1] } }; }
    void store (double* p) const noexcept { p[0] = v[0]; p[1] = v[1]; }
    double lane (int i) const noexcept { return v[i]; }

    Pair operator+ (Pair o) const noexcept { return { { v[0] + o.v[0], v[1] + o.v[1] } }; }
    Pair operator- (Pair o) const noexcept { return { { v[0] - o.v[0], v[1] - o.v[1] } }; }
    Pair operator* (Pair o) const noexcept { return { { v[0] * o.v[0], v[1] * o.v[1] } }; }
    Pair operator/ (Pair o) const noexcept { return { { v[0] / o.v[0], v[1] / o.v[1] } }; }

    PairMask operator< (Pair o) const noexcept { return { { v[0] < o.v[0], v[1] < o.v[1] } }; }
    PairMask operator<= (Pair o) const noexcept { return { { v[0] <= o.v[0], v[1] <= o.v[1] } }; }
    PairMask operator> (Pair o) const noexcept { return { { v[0] > o.v[0], v[1] > o.v[1] } }; }
    PairMask operator>= (Pair o) const noexcept { return { { v[0] >= o.v[0], v[1] >= o.v[1] } }; }

    Pair abs() const noexcept { return { { std::abs (v[0]), std::abs (v[1]) } }; }

    static Pair select (PairMask mask, Pair a, Pair b) noexcept
    {
        return { { mask.bits[0] ? a.v[0] : b.v[0], mask.bits[1] ? a.v[1] : b.v[1] } };
    }
#endif

    /** std::max (a, b) per lane: b where a < b, else a. */
    static Pair max (Pair a, Pair b) noexcept { return select (a < b, b, a); }

    /** The larger lane, as std::max (left, right). */
    double largerLane() const noexcept { return std::max (lane (0), lane (1)); }

    /** The lanes swapped. */
#if defined(__SSE2__)
    Pair swapped() const noexcept { return { _mm_shuffle_pd (v, v, 1) }; }
#else
    Pair swapped() const noexcept { return { { v[1], v[0] } }; }
#endif

    /** std::min (left, right) in both lanes (both give the same value unless they are equal). */
    Pair smallerLaneInBoth() const noexcept
    {
        const auto other = swapped();
        return select (other < *this, other, *this);
    }

    /** Replaces one lane. */
    Pair withLane (int i, double value) const noexcept { return i == 0 ? of (value, lane (1)) : of (lane (0), value); }
};

} // namespace project::orvo_clip
