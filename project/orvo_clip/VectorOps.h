#pragma once

#include "project/orvo_clip/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

namespace project::orvo_clip
{

/** Short vectors for the clipper's block passes (GCC and Clang vector extensions).

    Plain vector arithmetic: each lane computes exactly what the scalar expression written in
    the same order does, so a pass over a block gives the samples of a per-sample loop bit for
    bit. The code is compiled for SSE2 and for AVX through runOnSimdPath; neither build has
    fused multiply-adds that could contract it.

    The AVX path works on 32-byte vectors whole (V4d, V8f). Without AVX, GCC keeps a 32-byte
    vector in memory (a load and a store around every operation) and takes a lane select
    apart lane by lane, so the SSE2 path works on Halves: the same lanes as two 16-byte
    vectors, which stay in registers. On<path> names each path's types; the functions below
    (select, shuffle, lowHalf, ...) take either kind, so a pass is written once for both.
*/
namespace vector_ops
{
using V4d = double __attribute__ ((vector_size (32)));
using V4l = long long __attribute__ ((vector_size (32)));
using V4f = float __attribute__ ((vector_size (16)));
using V8f = float __attribute__ ((vector_size (32)));
using V8i = int __attribute__ ((vector_size (32)));
using V2d = double __attribute__ ((vector_size (16)));
using V2l = long long __attribute__ ((vector_size (16)));
using V4i = int __attribute__ ((vector_size (16)));
using V2f = float __attribute__ ((vector_size (8)));

namespace detail
{
/** The 16-byte integer vector with as many lanes as Half (long long or int lanes, the types
    masks are kept in). */
template <typename Half>
using BitsHalf = std::conditional_t<sizeof (std::declval<Half>()[0]) == 8, V2l, V4i>;
} // namespace detail

/** A 32-byte vector as two 16-byte halves, lanes [0, h) in lo and [h, 2h) in hi: GCC's
    vector arithmetic on each half, so every lane computes what the whole vector's does. The
    operators follow the vector extensions' (with a scalar on either side, comparisons giving
    lanes of all ones or zero); a cast between two kinds of Halves reinterprets the bits, as
    a cast between vectors does. */
template <typename Half>
struct Halves
{
    using Lane = std::remove_cv_t<std::remove_reference_t<decltype (Half {}[0])>>;
    static constexpr int halfLanes = (int) (sizeof (Half) / sizeof (Lane));
    static constexpr int numLanes = 2 * halfLanes;

    Half lo, hi;

    Halves() = default;
    [[gnu::always_inline]] constexpr Halves (Half low, Half high) noexcept : lo (low), hi (high) {}

    /** One value per lane, as a vector's initialiser. */
    template <typename... T, std::enable_if_t<sizeof...(T) == (size_t) numLanes && (std::is_arithmetic_v<T> && ...), int> = 0>
    [[gnu::always_inline]] constexpr Halves (T... values) noexcept
        : Halves (std::array<Lane, (size_t) numLanes> { (Lane) values... }, std::make_index_sequence<(size_t) halfLanes> {})
    {
    }

    /** The bits of another kind of Halves of the same size. */
    template <typename OtherHalf, std::enable_if_t<sizeof (OtherHalf) == sizeof (Half) && ! std::is_same_v<OtherHalf, Half>, int> = 0>
    [[gnu::always_inline]] explicit Halves (Halves<OtherHalf> o) noexcept : lo ((Half) o.lo), hi ((Half) o.hi)
    {
    }

    [[gnu::always_inline]] Lane operator[] (int i) const noexcept { return i < halfLanes ? lo[i] : hi[i - halfLanes]; }

#define QUOR_ORVO_HALVES_OPERATOR(op)                                                                                                       \
    [[gnu::always_inline]] friend Halves operator op (Halves a, Halves b) noexcept { return { a.lo op b.lo, a.hi op b.hi }; }             \
    [[gnu::always_inline]] friend Halves operator op (Halves a, Lane b) noexcept { return { a.lo op b, a.hi op b }; }                     \
    [[gnu::always_inline]] friend Halves operator op (Lane a, Halves b) noexcept { return { a op b.lo, a op b.hi }; }                     \
    [[gnu::always_inline]] Halves& operator op##= (Halves b) noexcept { return *this = *this op b; }
    QUOR_ORVO_HALVES_OPERATOR (+)
    QUOR_ORVO_HALVES_OPERATOR (-)
    QUOR_ORVO_HALVES_OPERATOR (*)
    QUOR_ORVO_HALVES_OPERATOR (/)
    QUOR_ORVO_HALVES_OPERATOR (&)
    QUOR_ORVO_HALVES_OPERATOR (|)
    QUOR_ORVO_HALVES_OPERATOR (^)
#undef QUOR_ORVO_HALVES_OPERATOR

    [[gnu::always_inline]] friend Halves operator<< (Halves a, int bits) noexcept { return { a.lo << bits, a.hi << bits }; }
    [[gnu::always_inline]] friend Halves operator>> (Halves a, int bits) noexcept { return { a.lo >> bits, a.hi >> bits }; }
    [[gnu::always_inline]] Halves operator-() const noexcept { return { -lo, -hi }; }
    [[gnu::always_inline]] Halves operator~() const noexcept { return { ~lo, ~hi }; }

#define QUOR_ORVO_HALVES_COMPARISON(op)                                                                                                     \
    [[gnu::always_inline]] friend auto operator op (Halves a, Halves b) noexcept                                                            \
    {                                                                                                                                        \
        using Bits = detail::BitsHalf<Half>;                                                                                                 \
        return Halves<Bits> { (Bits) (a.lo op b.lo), (Bits) (a.hi op b.hi) };                                                               \
    }                                                                                                                                        \
    [[gnu::always_inline]] friend auto operator op (Halves a, Lane b) noexcept { return a op Halves { splat (b), splat (b) }; }             \
    [[gnu::always_inline]] friend auto operator op (Lane a, Halves b) noexcept { return Halves { splat (a), splat (a) } op b; }
    QUOR_ORVO_HALVES_COMPARISON (<)
    QUOR_ORVO_HALVES_COMPARISON (<=)
    QUOR_ORVO_HALVES_COMPARISON (>)
    QUOR_ORVO_HALVES_COMPARISON (>=)
    QUOR_ORVO_HALVES_COMPARISON (==)
    QUOR_ORVO_HALVES_COMPARISON (!=)
#undef QUOR_ORVO_HALVES_COMPARISON

private:
    [[gnu::always_inline]] static Half splat (Lane x) noexcept { return Half {} + x; }

    template <size_t... I>
    [[gnu::always_inline]] constexpr Halves (const std::array<Lane, (size_t) numLanes>& v, std::index_sequence<I...>) noexcept
        : lo { v[I]... }, hi { v[(size_t) halfLanes + I]... }
    {
    }
};

using H4d = Halves<V2d>;
using H4l = Halves<V2l>;
using H8f = Halves<V4f>;
using H8i = Halves<V4i>;

template <typename V>
struct IsHalves : std::false_type
{
};

template <typename Half>
struct IsHalves<Halves<Half>> : std::true_type
{
};

template <typename V>
constexpr bool isHalves = IsHalves<V>::value;

/** The vector types of a path: the 32-byte ones whole on AVX, as Halves on SSE2. */
template <SimdPath path>
struct On
{
    using V4d = vector_ops::V4d;
    using V4l = vector_ops::V4l;
    using V8f = vector_ops::V8f;
    using V8i = vector_ops::V8i;
};

template <>
struct On<SimdPath::sse2>
{
    using V4d = H4d;
    using V4l = H4l;
    using V8f = H8f;
    using V8i = H8i;
};

namespace detail
{
template <typename V>
struct BitsOf
{
    static constexpr size_t laneSize = sizeof (std::declval<V>()[0]);
    using type = std::conditional_t<sizeof (V) == 32, std::conditional_t<laneSize == 8, V4l, V8i>, std::conditional_t<laneSize == 8, V2l, V4i>>;
};

template <typename Half>
struct BitsOf<Halves<Half>>
{
    using type = Halves<BitsHalf<Half>>;
};
} // namespace detail

/** The integer vector of a vector's size and lane count, which its comparisons' lanes (all
    ones or zero) are kept in: long long lanes for doubles, int lanes for floats. */
template <typename V>
using BitsOf = typename detail::BitsOf<V>::type;

namespace detail
{
/** Half `which` (0 the lower, 1 the upper) of a whole vector of n lanes. */
template <int which, typename V, size_t... I>
[[gnu::always_inline]] inline auto halfOf (V v, std::index_sequence<I...>) noexcept
{
    return __builtin_shufflevector (v, v, (int) (which * sizeof...(I) + I)...);
}
} // namespace detail

/** The lower and the upper half of a vector, and a vector from its halves. */
template <typename V>
[[gnu::always_inline]] inline auto lowHalf (V v) noexcept
{
    if constexpr (isHalves<V>)
        return v.lo;
    else
        return detail::halfOf<0> (v, std::make_index_sequence<sizeof (V) / sizeof (v[0]) / 2> {});
}

template <typename V>
[[gnu::always_inline]] inline auto highHalf (V v) noexcept
{
    if constexpr (isHalves<V>)
        return v.hi;
    else
        return detail::halfOf<1> (v, std::make_index_sequence<sizeof (V) / sizeof (v[0]) / 2> {});
}

template <typename V, typename Half>
[[gnu::always_inline]] inline V joinHalves (Half low, Half high) noexcept
{
    if constexpr (isHalves<V>)
        return V { low, high };
    else if constexpr (sizeof (Half) / sizeof (low[0]) == 2)
        return __builtin_shufflevector (low, high, 0, 1, 2, 3);
    else
        return __builtin_shufflevector (low, high, 0, 1, 2, 3, 4, 5, 6, 7);
}

/** mask ? a : b per lane, for a mask of all ones or zero in each lane. */
template <typename M, typename V>
[[gnu::always_inline]] inline V select (M mask, V a, V b) noexcept
{
    return mask ? a : b;
}

template <typename MaskHalf, typename Half>
[[gnu::always_inline]] inline Halves<Half> select (Halves<MaskHalf> mask, Halves<Half> a, Halves<Half> b) noexcept
{
    return { mask.lo ? a.lo : b.lo, mask.hi ? a.hi : b.hi };
}

namespace detail
{
/** Where each output half of a shuffle of two Halves takes its lanes from: the four source
    halves are a.lo, a.hi, b.lo, b.hi (0 to 3); each output half draws on at most two. */
template <int h, int... I>
struct ShufflePlan
{
    static constexpr int index[sizeof...(I)] = { I... };

    static constexpr int source (int group, int j) { return index[group * h + j] / h; }
    static constexpr int first (int group) { return source (group, 0); }

    static constexpr int second (int group)
    {
        for (int j = 0; j < h; ++j)
            if (source (group, j) != first (group))
                return source (group, j);

        return first (group);
    }

    static constexpr bool drawsOnTwo (int group)
    {
        for (int j = 0; j < h; ++j)
            if (source (group, j) != first (group) && source (group, j) != second (group))
                return false;

        return true;
    }

    static constexpr int remapped (int group, int j) { return (source (group, j) == first (group) ? 0 : h) + index[group * h + j] % h; }
};

template <int s, typename Half>
[[gnu::always_inline]] inline Half sourceHalf (Halves<Half> a, Halves<Half> b) noexcept
{
    if constexpr (s == 0)
        return a.lo;
    else if constexpr (s == 1)
        return a.hi;
    else if constexpr (s == 2)
        return b.lo;
    else
        return b.hi;
}

template <typename Plan, int group, typename Half, size_t... J>
[[gnu::always_inline]] inline Half shuffleGroup (Halves<Half> a, Halves<Half> b, std::index_sequence<J...>) noexcept
{
    static_assert (Plan::drawsOnTwo (group), "each half of a shuffle of Halves takes its lanes from two source halves at most");
    return __builtin_shufflevector (sourceHalf<Plan::first (group)> (a, b), sourceHalf<Plan::second (group)> (a, b), Plan::remapped (group, (int) J)...);
}
} // namespace detail

/** __builtin_shufflevector (a, b, I...) of either kind: lanes [0, n) are a's, [n, 2n) b's.
    Of Halves, the result has a half's lanes or a whole vector's. */
template <int... I, typename V>
[[gnu::always_inline]] inline auto shuffle (V a, V b) noexcept
{
    if constexpr (isHalves<V>)
    {
        constexpr int h = V::halfLanes;
        using Plan = detail::ShufflePlan<h, I...>;
        static_assert (sizeof...(I) == (size_t) h || sizeof...(I) == (size_t) (2 * h));
        const auto first = detail::shuffleGroup<Plan, 0> (a, b, std::make_index_sequence<(size_t) h> {});

        if constexpr (sizeof...(I) == (size_t) h)
            return first;
        else
            return V { first, detail::shuffleGroup<Plan, 1> (a, b, std::make_index_sequence<(size_t) h> {}) };
    }
    else
    {
        return __builtin_shufflevector (a, b, I...);
    }
}

/** v with lane i set to value. */
template <typename V, typename T>
[[gnu::always_inline]] inline V withLane (V v, int i, T value) noexcept
{
    if constexpr (isHalves<V>)
    {
        if (i < V::halfLanes)
            v.lo[i] = value;
        else
            v.hi[i - V::halfLanes] = value;
    }
    else
    {
        v[i] = value;
    }

    return v;
}

/** An unaligned load or store. */
template <typename V>
[[gnu::always_inline]] inline V load (const void* p) noexcept
{
    if constexpr (isHalves<V>)
    {
        using Half = decltype (V {}.lo);
        return { load<Half> (p), load<Half> (static_cast<const char*> (p) + sizeof (Half)) };
    }
    else
    {
        V v;
        std::memcpy (&v, p, sizeof (V));
        return v;
    }
}

template <typename V>
[[gnu::always_inline]] inline void store (void* p, V v) noexcept
{
    if constexpr (isHalves<V>)
    {
        store (p, v.lo);
        store (static_cast<char*> (p) + sizeof (v.lo), v.hi);
    }
    else
    {
        std::memcpy (p, &v, sizeof (V));
    }
}

/** |v| per lane: the sign bits cleared. */
template <typename V>
[[gnu::always_inline]] inline V absOf (V v) noexcept
{
    using Bits = BitsOf<V>;
    using Lane = std::remove_cv_t<std::remove_reference_t<decltype (Bits {}[0])>>;
    return (V) ((Bits) v & std::numeric_limits<Lane>::max());
}

/** std::max per lane: b where a < b, else a. */
template <typename V>
[[gnu::always_inline]] inline V maxOf (V a, V b) noexcept
{
    return select (a < b, b, a);
}

/** std::min per lane: b where b < a, else a. */
template <typename V>
[[gnu::always_inline]] inline V minOf (V a, V b) noexcept
{
    return select (b < a, b, a);
}

/** Whether any lane of a comparison's result (each lane all ones or zero) is set: the halves
    ORed, then one sign-bit mask (SSE2, so on both instruction-set paths), where ORing the
    lanes one by one takes a dozen moves. */
template <typename M>
[[gnu::always_inline]] inline bool anyOf (M m) noexcept
{
    const auto halves = lowHalf (m) | highHalf (m);

    if constexpr (sizeof (halves[0]) == 8)
        return _mm_movemask_pd ((__m128d) halves) != 0;
    else
        return _mm_movemask_ps ((__m128) halves) != 0;
}

/** Four floats as doubles (each exactly), as the path's V4d. Lane by lane as written, GCC
    makes it one conversion of the whole vector (on the AVX path into one 32-byte register),
    where __builtin_convertvector converts it half by half on either path: three instructions
    more. On the SSE2 path, one conversion per half. */
template <typename D = V4d>
[[gnu::always_inline]] inline D doublesOf (V4f x) noexcept
{
    if constexpr (isHalves<D>)
        return { (V2d) _mm_cvtps_pd ((__m128) x), (V2d) _mm_cvtps_pd (_mm_movehl_ps ((__m128) x, (__m128) x)) };
    else
        return D { (double) x[0], (double) x[1], (double) x[2], (double) x[3] };
}

/** Four doubles as floats (each rounded to nearest, as a conversion does). */
template <typename D>
[[gnu::always_inline]] inline V4f floatsOf (D x) noexcept
{
    if constexpr (isHalves<D>)
        return (V4f) _mm_movelh_ps (_mm_cvtpd_ps ((__m128d) x.lo), _mm_cvtpd_ps ((__m128d) x.hi));
    else
        return __builtin_convertvector (x, V4f);
}

/** Four floats from p, as doubles: doublesOf, one conversion straight from memory on the
    AVX path. */
template <typename D = V4d>
[[gnu::always_inline]] inline D toDoubles (const float* p) noexcept
{
    return doublesOf<D> (load<V4f> (p));
}

/** The lanes' largest value, for values that are not NaN and none of them -0 (magnitudes,
    and readings made of them, as every caller passes): the largest is then the same in any
    order, and the halves, their halves and the last two are compared at once (six
    instructions, where lane after lane took fifteen). */
template <typename V>
[[gnu::always_inline]] inline float largestLane (V v) noexcept
{
    const auto four = maxOf (lowHalf (v), highHalf (v));
    const auto two = maxOf (four, __builtin_shufflevector (four, four, 2, 3, 2, 3));
    const auto one = maxOf (two, __builtin_shufflevector (two, two, 1, 1, 1, 1));
    return one[0];
}

/** v, or 0 where v is not finite: a NaN or infinite sample counts as silence. */
template <typename V>
[[gnu::always_inline]] inline V finiteOrZero (V v) noexcept
{
    return select (absOf (v) <= std::numeric_limits<float>::max(), v, V {});
}

/** Whether every one of x[0..n) is finite: x * 0 is 0 for a finite x and NaN otherwise, so
    the products' sum tells, eight lanes at a time and without a branch per value. */
template <typename V = V8f>
[[gnu::always_inline]] inline bool allFinite (const float* x, int n) noexcept
{
    V probe {};
    float rest = 0.0f;
    int i = 0;

    for (; i + 8 <= n; i += 8)
        probe = probe + load<V> (x + i) * 0.0f;

    for (; i < n; ++i)
        rest += x[i] * 0.0f;

    for (int lane = 0; lane < 8; ++lane)
        rest += probe[lane];

    return rest == 0.0f;
}

/** The largest magnitude among x[0..n), for finite x. */
template <typename V = V8f>
[[gnu::always_inline]] inline float peakOf (const float* x, int n) noexcept
{
    V peak {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
        peak = maxOf (peak, absOf (load<V> (x + i)));

    auto largest = largestLane (peak);

    for (; i < n; ++i)
        largest = std::max (largest, std::abs (x[i]));

    return largest;
}

/** The largest magnitude among x[0..n), reading whole groups of eight (up to 7 past n). */
template <typename V = V8f>
[[gnu::always_inline]] inline float peakOfGroups (const float* x, int n) noexcept
{
    V peak {};

    for (int i = 0; i < n; i += 8)
        peak = maxOf (peak, absOf (load<V> (x + i)));

    return largestLane (peak);
}

} // namespace vector_ops
} // namespace project::orvo_clip
