#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <emmintrin.h>

namespace project::orvo_clip
{

/** Short vectors for the clipper's block passes (GCC and Clang vector extensions).

    Plain vector arithmetic: each lane computes exactly what the scalar expression written in
    the same order does, so a pass over a block gives the samples of a per-sample loop bit for
    bit. The code is compiled for SSE2 (as two halves) and for AVX (whole) through
    runOnSimdPath; neither build has fused multiply-adds that could contract it.
*/
namespace vector_ops
{
using V4d = double __attribute__ ((vector_size (32)));
using V4l = long long __attribute__ ((vector_size (32)));
using V4f = float __attribute__ ((vector_size (16)));
using V8f = float __attribute__ ((vector_size (32)));
using V8i = int __attribute__ ((vector_size (32)));

/** An unaligned load or store. */
template <typename V>
[[gnu::always_inline]] inline V load (const void* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (void* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (V));
}

[[gnu::always_inline]] inline V4d absOf (V4d v) noexcept
{
    return (V4d) ((V4l) v & std::numeric_limits<long long>::max());
}

[[gnu::always_inline]] inline V8f absOf (V8f v) noexcept
{
    return (V8f) ((V8i) v & std::numeric_limits<int>::max());
}

/** std::max per lane: b where a < b, else a. */
template <typename V>
[[gnu::always_inline]] inline V maxOf (V a, V b) noexcept
{
    return a < b ? b : a;
}

/** std::min per lane: b where b < a, else a. */
template <typename V>
[[gnu::always_inline]] inline V minOf (V a, V b) noexcept
{
    return b < a ? b : a;
}

/** Whether any lane of a comparison's result (each lane all ones or zero) is set: the halves
    ORed, then one sign-bit mask (SSE2, so on both instruction-set paths), where ORing the
    lanes one by one takes a dozen moves. */
[[gnu::always_inline]] inline bool anyOf (V8i m) noexcept
{
    const auto halves = __builtin_shufflevector (m, m, 0, 1, 2, 3) | __builtin_shufflevector (m, m, 4, 5, 6, 7);
    return _mm_movemask_ps ((__m128) halves) != 0;
}

[[gnu::always_inline]] inline bool anyOf (decltype (V4d {} < V4d {}) m) noexcept
{
    const auto halves = __builtin_shufflevector (m, m, 0, 1) | __builtin_shufflevector (m, m, 2, 3);
    return _mm_movemask_pd ((__m128d) halves) != 0;
}

/** Four floats as doubles (each exactly). Lane by lane as written, GCC makes it one
    conversion of the whole vector (on the AVX path into one 32-byte register), where
    __builtin_convertvector converts it half by half on either path: three instructions more. */
[[gnu::always_inline]] inline V4d doublesOf (V4f x) noexcept
{
    return V4d { (double) x[0], (double) x[1], (double) x[2], (double) x[3] };
}

/** Four floats from p, as doubles: doublesOf, one conversion straight from memory on the
    AVX path. */
[[gnu::always_inline]] inline V4d toDoubles (const float* p) noexcept
{
    return doublesOf (load<V4f> (p));
}

/** The lanes' largest value, for values that are not NaN and none of them -0 (magnitudes,
    and readings made of them, as every caller passes): the largest is then the same in any
    order, and the halves, their halves and the last two are compared at once (six
    instructions, where lane after lane took fifteen). */
[[gnu::always_inline]] inline float largestLane (V8f v) noexcept
{
    const auto four = maxOf (__builtin_shufflevector (v, v, 0, 1, 2, 3), __builtin_shufflevector (v, v, 4, 5, 6, 7));
    const auto two = maxOf (four, __builtin_shufflevector (four, four, 2, 3, 2, 3));
    const auto one = maxOf (two, __builtin_shufflevector (two, two, 1, 1, 1, 1));
    return one[0];
}

/** v, or 0 where v is not finite: a NaN or infinite sample counts as silence. */
[[gnu::always_inline]] inline V8f finiteOrZero (V8f v) noexcept
{
    return absOf (v) <= std::numeric_limits<float>::max() ? v : V8f {};
}

/** Whether every one of x[0..n) is finite: x * 0 is 0 for a finite x and NaN otherwise, so
    the products' sum tells, eight lanes at a time and without a branch per value. */
[[gnu::always_inline]] inline bool allFinite (const float* x, int n) noexcept
{
    V8f probe {};
    float rest = 0.0f;
    int i = 0;

    for (; i + 8 <= n; i += 8)
        probe = probe + load<V8f> (x + i) * 0.0f;

    for (; i < n; ++i)
        rest += x[i] * 0.0f;

    for (int lane = 0; lane < 8; ++lane)
        rest += probe[lane];

    return rest == 0.0f;
}

/** The largest magnitude among x[0..n), for finite x. */
[[gnu::always_inline]] inline float peakOf (const float* x, int n) noexcept
{
    V8f peak {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
        peak = maxOf (peak, absOf (load<V8f> (x + i)));

    auto largest = largestLane (peak);

    for (; i < n; ++i)
        largest = std::max (largest, std::abs (x[i]));

    return largest;
}

/** The largest magnitude among x[0..n), reading whole groups of eight (up to 7 past n). */
[[gnu::always_inline]] inline float peakOfGroups (const float* x, int n) noexcept
{
    V8f peak {};

    for (int i = 0; i < n; i += 8)
        peak = maxOf (peak, absOf (load<V8f> (x + i)));

    return largestLane (peak);
}

} // namespace vector_ops
} // namespace project::orvo_clip
