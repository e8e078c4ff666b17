#pragma once

#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/StereoOcto.h"
#include "project/orvo_clip/StereoPair.h"
#include "project/orvo_clip/StereoQuad.h"

#include <type_traits>

#if defined(__SSE2__)
 #include <sleef.h>
#endif

namespace project::orvo_clip
{

/** The clip curves and their helpers for both channels at once (a Pair, see StereoPair.h) or
    for two or four consecutive stereo samples (a Quad or an Octo, see StereoQuad.h and
    StereoOcto.h). Inline: these run per oversampled sample in the clip core.

    Below the knees, in the cubic curve and in the hard clip, each lane gives what the scalar
    function in ClipCurves.h gives, bit for bit. Past the knees of the tanh, rational and
    arctangent curves the lanes are evaluated together with vector functions instead of the C
    library's one lane at a time: SLEEF's atan (1.0 ULP) and log (3.5 ULP), their SSE2 build
    on both instruction-set paths, and an inline exp and log (1 + e) of our own
    (expOfNonPositive, 4 ULP; expForAntiderivative, 3e-14, where only A is asked for;
    log1pOfUnitInterval, 2 atanh (e / (2 + e)) by a polynomial, within 4.8e-14 and
    6.5e-14 e plus 3e-16 on [0, 1]), so the two paths still agree bit for bit. The formulas
    are the scalar ones except tanh r, written (1 - e) / (1 + e) with the e = exp (-2r)
    (r >= 0, held at 30 as before) that ln cosh r = log (1 + e) + r - ln 2 needs anyway. Error
    bound, absolute, for r >= 0: e <= 1 is within 4 ULP (4.4e-16) and (1 - e) / (1 + e)
    changes by at most twice that, plus 3 roundings of a value <= 1: under 1.3e-15 of tanh r;
    log (1 + e) <= ln 2 moves by e's error plus 4.8e-14 + 3e-16, as against the C library's
    1 ULP. Where only A is asked for, e is within 3e-14 e and held at r = 18 (past it the true
    log (1 + e) is under e^-36 < 2.4e-16): G differs by under 8e-14 plus the roundings both share
    (under 5e-14 beside f); log (1 + r) and log (1 + q^2) differ by 4.5 ULP of their value,
    relative to G's size, and atan by 2 ULP. f = knee start + width g and A = ... + width^2 G
    thus move by at most 1.3e-15 width and 8e-14 width^2 (4.5 ULP of A for the large r of the
    rational and arctangent knees). The anti-aliased output divides A's difference by a step of
    at least 1e-5, taken as a product with the step's reciprocal (two roundings of the quotient
    instead of one), so it moves by at most 1.6e-8 width^2 (or 3e-10 |A|) plus 2.3e-16 of itself:
    with widths below 0.72 of a threshold of at most 1 (0 dBFS), under 1e-8, far below 1e-6.
    The near-equal-input fallback of differenceQuotient, where the quotient would be
    ill-conditioned, still takes the exact scalar curve, and a shape whose exactMaths is set
    takes it everywhere, with the quotient divided as written (the reference the tests
    compare with). */
namespace stereo_curves
{
using clip_curves_detail::CurvePart;
using clip_curves_detail::CurveShape;

/** For the knownMode argument of evaluate and the functions it calls: the mode is read from
    the shape. Any other value is the shape's mode, known where the code is built, so the
    choices that depend on it fold away. */
constexpr int anyMode = -1;

/** The mode to evaluate a shape by: knownMode where the caller knows it, else the shape's. */
template <int knownMode>
[[gnu::always_inline]] inline int modeOf (const CurveShape& shape) noexcept
{
    return knownMode != anyMode ? knownMode : shape.mode;
}

/** Whether a shape type is known where the code is built to have a knee of more than the
    vanishing width (see WideShape): a member wideKnee that is true. */
template <typename Shape, typename = void>
struct KnownWide : std::false_type
{
};

template <typename Shape>
struct KnownWide<Shape, std::void_t<decltype (Shape::wideKnee)>> : std::bool_constant<Shape::wideKnee>
{
};

/** Whether the shape's first knee has a vanishing width (the hard clip at its ceiling): false
    without a test for a shape whose type knows its width (see KnownWide). */
template <typename Shape>
[[gnu::always_inline]] inline bool vanishingWidth (const Shape& shape) noexcept
{
    if constexpr (KnownWide<Shape>::value)
        return false;
    else
        return shape.knees[0].width <= clip_curves_detail::minimumWidth;
}

/** A curve's value f and antiderivative A, lane by lane. */
template <typename V>
struct Point
{
    V f, A;
};

using PairPoint = Point<Pair>;

template <typename V>
[[gnu::always_inline]] inline Point<V> linear (V x) noexcept { return { x, V::both (0.5) * x * x }; }

/** Lanes past the knee start through the scalar curve (the C library's transcendental
    functions, one lane at a time); the others stay linear. */
template <CurvePart part, typename V>
[[gnu::always_inline]] inline Point<V> withScalarLanes (Point<V> p, typename V::Mask past, V x, const CurveShape& shape) noexcept
{
    for (auto lanes = past.laneBits(); lanes != 0; lanes &= lanes - 1)
    {
        const int i = __builtin_ctz ((unsigned) lanes);
        const auto q = clip_curves_detail::evaluate<part> (x.lane (i), shape);

        if constexpr (part != CurvePart::integral)
            p.f = p.f.withLane (i, q.f);

        if constexpr (part != CurvePart::value)
            p.A = p.A.withLane (i, q.A);
    }

    return p;
}

/** Per-lane atan (SLEEF's 1.0-ULP SSE2 function), log (its 3.5-ULP one, several times
    cheaper than the 1.0-ULP log and log1p), a Quad as two halves (an Octo as four), and exp
    (two forms) and log (1 + e) on the tanh knee's range, inline. */
namespace lane_maths
{
#if defined(__SSE2__)
template <auto function>
[[gnu::always_inline]] inline Pair apply (Pair x) noexcept
{
    return { function (x.v) };
}

template <auto function, typename V4d>
[[gnu::always_inline]] inline QuadOf<V4d> apply (QuadOf<V4d> x) noexcept
{
    using vector_ops::V2d;
    const auto low = (V2d) function ((__m128d) vector_ops::lowHalf (x.v));
    const auto high = (V2d) function ((__m128d) vector_ops::highHalf (x.v));
    return { vector_ops::joinHalves<V4d> (low, high) };
}

template <auto function, typename Q>
[[gnu::always_inline]] inline OctoOf<Q> apply (OctoOf<Q> x) noexcept
{
    return { apply<function> (x.first), apply<function> (x.second) };
}

/** exp (x) for x in [-87 ln 2, 0] (the tanh knee's exp (-2r), r held at 30), inline in every
    lane: x = k ln 2 + t with |t| <= ln 2 / 2 (Cody and Waite's two-part ln 2, k ln 2 exact
    for |k| < 2^20), e^t by the polynomial of degree 10 that interpolates it at the Chebyshev
    points of that interval (within 2.2e-16 of it there, 3.1e-16 relative: three terms fewer
    than Taylor's polynomial of degree 13 for the same 4-ULP bound), scaled by 2^k through
    the exponent bits. Within 4 ULP: the interpolation, the reduction's
    two roundings and the polynomial's sums. Plain arithmetic, no fused multiply-add, so both
    instruction-set paths give the same bits. */
template <typename V>
[[gnu::always_inline]] inline V expOfNonPositive (V x) noexcept
{
    using D = decltype (x.v);
    constexpr double log2e = 1.4426950408889634, ln2High = 6.93147180369123816490e-01, ln2Low = 1.90821492927058770002e-10;
    constexpr double roundingShift = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const D xv = x.v;
    const D shifted = xv * log2e + roundingShift;
    const D k = shifted - roundingShift;
    const D t = (xv - k * ln2High) - k * ln2Low;
    // Estrin's scheme: pairs of terms, then pairs of pairs, so the chain of dependent
    // operations is four steps deep instead of Horner's ten (the loop around this is bound
    // by that chain, not by the count of operations).
    const D t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    const D q0 = t * 1.0000000000000067 + 1.0, q1 = t * 0.16666666666554406 + 0.5000000000000006;
    const D q2 = t * 0.008333333385667782 + 0.04166666666657314, q3 = t * 0.00019841170270440067 + 0.0013888888932488599;
    const D q4 = t * 2.764018079620985e-06 + 2.4801504346997686e-05;
    const D r0 = q1 * t2 + q0, r1 = q3 * t2 + q2, r2 = t2 * 2.7626357241447223e-07 + q4;
    const D p = r2 * t8 + (r1 * t4 + r0);
    // 2^k's exponent field, k + 1023, from the bits of k + 1.5 * 2^52 + 1023 (exact, an
    // integer in [2^52, 2^53): its low bits are k + 1023 above those of 1.5 * 2^52, which are
    // zero below bit 51, so the shift leaves k + 1023 alone): a sum in the floating-point
    // unit, taken whole on the AVX path, where the 64-bit integer difference of the bits is
    // taken half by half; the same bits.
    const D withExponent = k + (roundingShift + 1023.0);
    D scale;

    if constexpr (sizeof (D) == 16)
        scale = (D) ((vector_ops::V2l) withExponent << 52);
    else
        scale = (D) ((vector_ops::BitsOf<D>) withExponent << 52);

    return { p * scale };
}

/** expOfNonPositive of an Octo, Quad by Quad. */
template <typename Q>
[[gnu::always_inline]] inline OctoOf<Q> expOfNonPositive (OctoOf<Q> x) noexcept
{
    return { expOfNonPositive (x.first), expOfNonPositive (x.second) };
}

/** log (1 + e) for e in [0, 1] (the tanh knee's e = exp (-2r)), inline in every lane, as
    2 atanh (s) with s = e / (2 + e) in [0, 1/3]: s P (s^2), where P of degree 7 interpolates
    2 atanh (sqrt w) / sqrt w at the Chebyshev points of w in [0, 1/9] (whose nearest
    singularity, at w = 1, makes the interpolant converge as 34^-n, against 5.83^-n for a
    polynomial in e on [0, 1]: degree 7 in place of 15), within 4.68e-14 of it there after the
    factor s, and 1.27e-13 s (6.4e-14 e) near 0. The division and the sums and products round
    within 3e-16 (P's coefficients are positive and sum to 4.1, the terms shrink as w^k, and s
    has two roundings): under 6.5e-14 e + 3e-16 in all, plus the error of e itself, which
    log (1 + e) passes on at most unchanged. Plain arithmetic: both instruction-set paths give
    the same bits. */
template <typename V>
[[gnu::always_inline]] inline V log1pOfUnitInterval (V e) noexcept
{
    const auto c = [] (double v) __attribute__ ((always_inline)) { return V::both (v); };
    const auto s = e / (c (2.0) + e);
    const auto w = s * s, w2 = w * w, w4 = w2 * w2;
    // Estrin's scheme, three steps deep after w.
    const auto p0 = w * c (0.6666666668119934) + c (1.9999999999998737), p1 = w * c (0.28571624027501186) + c (0.39999997264242493);
    const auto p2 = w * c (0.1831004363876266) + c (0.22215400180111994), p3 = w * c (0.20068155694850642) + c (0.1407075932464363);
    const auto q0 = p1 * w2 + p0, q1 = p3 * w2 + p2;
    return s * (q1 * w4 + q0);
}

/** exp (x) for x in [-36, 0], inline in every lane, for the tanh knee's antiderivative
    alone, which needs e = exp (-2r) only to an absolute error (log (1 + e) passes e's error on
    at most unchanged, and r is held at 18 for it: exp (-36) < 2.4e-16): the polynomial of
    degree 10 that interpolates e^t at the Chebyshev points of t = x / 64 in [-0.5625, 0]
    (within 5.4e-17 of it, relative), squared six times. No reduction by ln 2 and no exponent
    bits, fifteen operations fewer than expOfNonPositive's; the squares multiply the
    polynomial's relative rounding (under 3.4e-16) by 64 and add 63 roundings of their own:
    within 3e-14 relative, so within 3e-14 absolute. Plain arithmetic: both instruction-set
    paths give the same bits. */
template <typename V>
[[gnu::always_inline]] inline V expForAntiderivative (V x) noexcept
{
    const auto c = [] (double v) __attribute__ ((always_inline)) { return V::both (v); };
    const auto t = x * c (0.015625);
    const auto t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    const auto q0 = t * c (0.9999999999999929) + c (1.0), q1 = t * c (0.16666666665263) + c (0.4999999999994948);
    const auto q2 = t * c (0.008333331665178504) + c (0.04166666646645191), q3 = t * c (0.00019838360160265997) + c (0.0013888802079600438);
    const auto q4 = t * c (2.6702557697841433e-06) + c (2.473861803921819e-05);
    const auto r0 = q1 * t2 + q0, r1 = q3 * t2 + q2, r2 = t2 * c (2.083566153813186e-07) + q4;
    auto p = r2 * t8 + (r1 * t4 + r0);

    for (int square = 0; square < 6; ++square)
        p = p * p;

    return p;
}

template <typename V> [[gnu::always_inline]] inline V exp (V x) noexcept { return expOfNonPositive (x); }
template <typename V> [[gnu::always_inline]] inline V log (V x) noexcept { return apply<Sleef_logd2_u35sse2> (x); }
template <typename V> [[gnu::always_inline]] inline V atan (V x) noexcept { return apply<Sleef_atand2_u10sse2> (x); }
#else
template <double (*function) (double), typename V>
inline V apply (V x) noexcept
{
    for (int i = 0; i < V::numLanes; ++i)
        x = x.withLane (i, function (x.lane (i)));

    return x;
}

inline double expOf (double x) noexcept { return std::exp (x); }
inline double log1pOf (double x) noexcept { return std::log1p (x); }
inline double logOf (double x) noexcept { return std::log (x); }
inline double atanOf (double x) noexcept { return std::atan (x); }

template <typename V> inline V exp (V x) noexcept { return apply<expOf> (x); }
template <typename V> inline V log1pOfUnitInterval (V x) noexcept { return apply<log1pOf> (x); }
template <typename V> inline V expForAntiderivative (V x) noexcept { return apply<expOf> (x); }
template <typename V> inline V log (V x) noexcept { return apply<logOf> (x); }
template <typename V> inline V atan (V x) noexcept { return apply<atanOf> (x); }
#endif
} // namespace lane_maths

/** The knee shapes of ClipCurves.h (tanhShape, rationalShape, arctanShape) for r >= 0 in
    every lane, with the vector maths (see the accuracy note above). */
template <CurvePart part, typename V>
[[gnu::always_inline]] inline Point<V> tanhShape (V r) noexcept
{
    using namespace clip_curves_detail;
    const auto one = V::both (1.0);
    Point<V> g { V::both (0.0), V::both (0.0) };

    // A alone needs e only to an absolute error: the cheaper exp, held at 18 instead of 30.
    if constexpr (part == CurvePart::integral)
    {
        const auto held = V::both (18.0);
        const auto e = lane_maths::expForAntiderivative (V::both (-2.0) * V::select (held < r, held, r));
        g.A = lane_maths::log1pOfUnitInterval (e) + r - V::both (ln2);
        return g;
    }

    const auto held = V::both (30.0);
    const auto e = lane_maths::exp (V::both (-2.0) * V::select (held < r, held, r));
    g.f = (one - e) / (one + e);

    if constexpr (part != CurvePart::value)
        g.A = lane_maths::log1pOfUnitInterval (e) + r - V::both (ln2);

    return g;
}

template <CurvePart part, typename V>
[[gnu::always_inline]] inline Point<V> rationalShape (V r) noexcept
{
    Point<V> g { r / (V::both (1.0) + r), V::both (0.0) };

    if constexpr (part != CurvePart::value)
        g.A = r - lane_maths::log (V::both (1.0) + r);

    return g;
}

template <CurvePart part, typename V>
[[gnu::always_inline]] inline Point<V> arctanShape (V r) noexcept
{
    using namespace clip_curves_detail;
    const auto q = V::both (halfPi) * r;
    const auto at = lane_maths::atan (q);
    Point<V> g { V::both (twoOverPi) * at, V::both (0.0) };

    if constexpr (part != CurvePart::value)
        g.A = V::both (fourOverPiSquared) * (q * at - V::both (0.5) * lane_maths::log (V::both (1.0) + q * q));

    return g;
}

/** kneeCurve of ClipCurves.h for every lane at once, in modes 0 to 3: linear up to the knee
    start, then the mode's shape, hard at the ceiling for a vanishing width. Modes 2 and 3
    take each lane's knee by its polarity. */
template <CurvePart part, int knownMode = anyMode, typename V, typename Shape>
[[gnu::always_inline]] inline Point<V> vectorKnees (V s, V a, typename V::Mask positive, const Shape& shape) noexcept
{
    using namespace clip_curves_detail;
    const auto& kp = shape.knees[0];
    const auto& kn = shape.knees[1];
    const int mode = modeOf<knownMode> (shape);
    const bool asymmetric = mode == 2 || mode == 3;
    // Always inlined, like every function here that takes or returns a vector: an
    // out-of-line copy is built for the plain instruction set, whose calling convention for
    // 32-byte vectors differs from the AVX caller's (a crash once the compiler chose not to
    // inline it).
    // For the value alone (the host rate's passes) the knee's controls are made in registers:
    // broadcast from memory, each took a load, a duplicate and an insert in every turn of the
    // loop, the compiler keeping the double as a spilled pair. Where A is asked for too (the
    // oversampled cores) the broadcast from memory is cheaper (see Quad::bothInRegisters).
    const auto both = [] (double v) __attribute__ ((always_inline)) { return part == CurvePart::value ? V::bothInRegisters (v) : V::both (v); };
    const auto pick = [&] (double forPositive, double forNegative) __attribute__ ((always_inline))
    {
        return asymmetric ? V::select (positive, both (forPositive), both (forNegative)) : both (forPositive);
    };

    const auto lin = linear (s * a);
    const auto start = pick (kp.kneeStart, kn.kneeStart);
    const auto past = a > start;

    if (! past.any())
        return lin;

    const auto width = pick (kp.width, kn.width);
    const auto hardLanes = width <= V::both (minimumWidth);
    const auto zero = V::both (0.0);
    // inverseWidth is 1 where the width vanishes, as the hard lanes need.
    const auto r = V::select (past, (a - start) * pick (kp.inverseWidth, kn.inverseWidth), zero);

    Point<V> g;

    switch (mode)
    {
        case 1: g = rationalShape<part> (r); break;
        case 3: g = arctanShape<part> (r); break;
        default: g = tanhShape<part> (r); break;
    }

    const auto ceiling = pick (kp.ceiling, kn.ceiling);
    // The value's magnitude, its sign put on once at the end: s times each choice is the
    // choice of the products, bit for bit (s is 1 or -1).
    auto magnitude = start + width * g.f;
    auto A = (a - start) * start + pick (kp.halfKneeStartSquared, kn.halfKneeStartSquared) + pick (kp.widthSquared, kn.widthSquared) * g.A;

    // A symmetric curve has one width for every lane: for the value alone, a scalar test, not
    // a lane mask (where A is asked for, the mask's test measured cheaper in the passes).
    if (part == CurvePart::value && ! asymmetric ? vanishingWidth (shape) : hardLanes.any())
    {
        magnitude = V::select (hardLanes, ceiling, magnitude);
        A = V::select (hardLanes, a * ceiling - pick (kp.halfCeilingSquared, kn.halfCeilingSquared), A);
    }

    return { s * V::select (past, magnitude, a), V::select (past, A, lin.A) };
}

/** The cubic curve's value at a = |x| >= 0 (or NaN): |f (x)|, the curve being odd. Its
    value at x is s times this, bit for bit (s is 1 or -1); the link, which reads only
    magnitudes, takes it as it is. With inRegisters (the host rate's passes) the reciprocal
    width and the knee's end are made in registers like the other constants, where a
    broadcast from memory took a load, a duplicate and an insert in every pass of the loop;
    the oversampled cores keep the broadcast, which is cheaper there. */
template <bool inRegisters = false, typename V, typename Shape>
[[gnu::always_inline]] inline V cubicMagnitude (V a, const Shape& shape) noexcept
{
    using namespace clip_curves_detail;
    const auto& k = shape.knees[0];
    const auto c4 = V::bothInRegisters (k.kneeStart), u = V::bothInRegisters (k.width), T = V::bothInRegisters (k.ceiling);
    const auto bent = a > c4;

    if (! bent.any())
        return a;

    if (vanishingWidth (shape))
        return V::select (bent, T, a);

    const auto both = [] (double v) __attribute__ ((always_inline)) { return inRegisters ? V::bothInRegisters (v) : V::both (v); };
    const auto v = (a - c4) * both (k.inverseWidth);
    const auto inKnee = a < both (shape.cubicEnd);
    return V::select (bent, V::select (inKnee, c4 + u * (v - v * v * v * V::both (oneThird)), T), a);
}

template <CurvePart part, typename V, typename Shape>
[[gnu::always_inline]] inline Point<V> cubic (V s, V a, const Shape& shape) noexcept
{
    using namespace clip_curves_detail;

    // The value alone: its magnitude with the sign put on once.
    if constexpr (part == CurvePart::value)
        return { s * cubicMagnitude<true> (a, shape), linear (s * a).A };

    const auto& k = shape.knees[0];
    const auto c4 = V::bothInRegisters (k.kneeStart), u = V::bothInRegisters (k.width), T = V::bothInRegisters (k.ceiling);
    const auto hks = V::bothInRegisters (k.halfKneeStartSquared);

    const auto lin = linear (s * a);
    const auto bent = a > c4;

    if (! bent.any())
        return lin;

    if (k.width <= minimumWidth)
    {
        const Point<V> hardPoint { s * T, a * T - V::both (k.halfCeilingSquared) };
        return { V::select (bent, hardPoint.f, lin.f), V::select (bent, hardPoint.A, lin.A) };
    }

    const auto v = (a - c4) * V::both (k.inverseWidth);
    const auto v2 = v * v;
    const auto inKnee = a < V::both (shape.cubicEnd);
    Point<V> result { lin.f, lin.A };

    // A part not asked for is left linear (see CurvePart).
    if constexpr (part != CurvePart::integral)
        result.f = V::select (bent, V::select (inKnee, s * (c4 + u * (v - v2 * v * V::both (oneThird))), s * T), lin.f);

    if constexpr (part != CurvePart::value)
    {
        const auto kneeA = u * (v * c4 + (V::both (0.5) - v2 * V::both (oneTwelfth)) * v * v * u) + hks;
        const auto tailA = (a - c4 - u) * T + V::both (shape.cubicTail) + hks;
        result.A = V::select (bent, V::select (inKnee, kneeA, tailA), lin.A);
    }

    return result;
}

/** A curve shape known where the code is built to be neither the hard clip alone nor one for
    the exact maths: evaluate, given one, leaves out the tests of those (the shape it copies
    must be neither). */
struct KneeShape : CurveShape
{
    static constexpr bool hardOnly = false, exactMaths = false;
};

/** A curve shape known where the code is built to have a first knee wider than the vanishing
    width (of the cubic curve, or of a KneeShape's, see WideKneeShape): the curves given one
    leave out the test of the width for the hard clip (the shape it copies must have such a
    knee). */
struct WideShape : CurveShape
{
    static constexpr bool wideKnee = true;
};

struct WideKneeShape : KneeShape
{
    static constexpr bool wideKnee = true;
};

/** The curve at every lane; with a part other than both, only that part is meaningful past
    the knee start (see CurvePart). With exact, or for a shape whose exactMaths is set, the
    knees take the C library's functions one lane at a time. A caller that knows the shape's
    mode where the code is built gives it as knownMode (see anyMode): the same values, without
    the choices by mode per call. */
template <CurvePart part = CurvePart::both, bool exact = false, int knownMode = anyMode, typename V, typename Shape>
[[gnu::always_inline]] inline Point<V> evaluate (V x, const Shape& shape) noexcept
{
    const auto zero = V::both (0.0);
    const auto positive = x >= zero;
    const auto s = V::select (positive, V::both (1.0), V::both (-1.0));
    const auto a = x.abs();

    switch (modeOf<knownMode> (shape))
    {
        case 0:
        {
            const auto& k = shape.knees[0];

            if (shape.hardOnly)
            {
                const auto lin = linear (x);

                // The value alone: x held to the ceiling, two comparisons and two selects
                // with the same bits as the sign times the ceiling past it (x where neither
                // holds: a NaN, 0 and -0 stay as they are).
                // (The exact curve, the quotient's rare fallback, keeps the whole curve's
                // form: its code beside the oversampled passes stays as small as it was.)
                if constexpr (part == CurvePart::value && ! exact)
                {
                    const auto C = V::both (k.ceiling), minusC = V::both (-k.ceiling);
                    const auto low = V::select (x < minusC, minusC, x);
                    return { V::select (low > C, C, low), lin.A };
                }

                const auto over = a > V::both (k.ceiling);

                if (! over.any())
                    return lin;

                const auto C = V::both (k.ceiling);
                return { V::select (over, s * C, lin.f), V::select (over, a * C - V::both (k.halfCeilingSquared), lin.A) };
            }

            if (! exact && ! shape.exactMaths)
                return vectorKnees<part, knownMode> (s, a, positive, shape);

            return withScalarLanes<part> (linear (s * a), a > V::both (k.kneeStart), x, shape);
        }
        case 1:
            if (! exact && ! shape.exactMaths)
                return vectorKnees<part, knownMode> (s, a, positive, shape);

            return withScalarLanes<part> (linear (s * a), a > V::both (shape.knees[0].kneeStart), x, shape);
        case 2:
        case 3:
        {
            if (! exact && ! shape.exactMaths)
                return vectorKnees<part, knownMode> (s, a, positive, shape);

            const auto start = V::select (positive, V::both (shape.knees[0].kneeStart), V::both (shape.knees[1].kneeStart));
            return withScalarLanes<part> (linear (s * a), a > start, x, shape);
        }
        default: return cubic<exact ? CurvePart::both : part> (s, a, shape);
    }
}

/** characterShape lane by lane (x itself while the character is off). */
template <typename V>
[[gnu::always_inline]] inline V characterShape (V x, double threshold, double character, int mode) noexcept
{
    return clip_curves_detail::characterShapeOf (
        x, threshold, character, mode, [] (double v) __attribute__ ((always_inline)) { return V::both (v); },
        [] (V v) __attribute__ ((always_inline)) { return v.abs(); });
}

/** The anti-aliased curve's output for the step from the previous input p0 (whose
    antiderivative was A0) to p (A): the antiderivative's difference quotient, or f at the
    midpoint where the step is below 1e-5. That fallback, where the quotient would be
    ill-conditioned, takes the exact scalar curve. The quotient is A's difference times the
    step's reciprocal (within two roundings of the quotient): the reciprocal waits only for
    p, not for the curve's evaluation at p, so the division is off the chain through the
    curve (with exactMaths, the reference, it is the quotient as written). Each lane's step
    is its own: a NaN or infinite lane leaves the others as they were. */
template <typename V>
[[gnu::always_inline]] inline V differenceQuotient (V p, V A, V p0, V A0, const CurveShape& shape) noexcept
{
    const auto step = p - p0;
    const auto wide = step.abs() >= V::both (1.0e-5);
    auto y = shape.exactMaths ? (A - A0) / step : (A - A0) * (V::both (1.0) / step);

    // Only the narrow lanes need f at their midpoint: the wide ones are evaluated at 0, where
    // every curve is linear, so their knees cost nothing.
    if (! wide.all())
        y = V::select (wide, y, evaluate<CurvePart::value, true> (V::select (wide, V::both (0.0), V::both (0.5) * (p + p0)), shape).f);

    return y;
}

/** The memory of an anti-aliased curve for both channels. */
struct PairMemory
{
    Pair p0, A0;
};

/** antiAliasedCurve of the clip core for a pair; fAtP receives f at p (when oversampled,
    only if the caller asks for both parts). */
template <bool oversampled, bool wantValue = true>
[[gnu::always_inline]] inline Pair antiAliasedCurve (Pair p, PairMemory& m, const CurveShape& shape, Pair& fAtP) noexcept
{
    // At the host rate only f is used, oversampled A (and f only for a caller's link).
    constexpr auto part = ! oversampled ? CurvePart::value : (wantValue ? CurvePart::both : CurvePart::integral);
    const auto point = evaluate<part> (p, shape);
    fAtP = point.f;

    if constexpr (! oversampled)
    {
        m.p0 = p;
        m.A0 = Pair::both (0.0);
        return point.f;
    }
    else
    {
        const auto y = differenceQuotient (p, point.A, m.p0, m.A0, shape);
        m.p0 = p;
        m.A0 = point.A;
        return y;
    }
}

/** A channel's link ratio as a fraction, lane by lane: numerator over denominator. */
template <typename V>
struct LinkRatio
{
    V numerator, denominator;
};

/** The link ratio |f| / |x| clamped to 0..1 (1 for |x| <= 1e-7), as std::clamp would, kept
    as the fraction |f| over |x| (1 over 1 where the ratio is 1): applyLink needs only the
    quotient of the two channels' ratios, one division for both instead of each ratio's and
    its inverse's (the core's loops are bound by the divider as much as by anything). */
template <typename V>
[[gnu::always_inline]] inline LinkRatio<V> linkRatioOfMagnitudes (V ax, V af) noexcept
{
    const auto one = V::both (1.0);
    const auto unity = (ax < af) | (ax <= V::both (1.0e-7));
    return { V::select (unity, one, af), V::select (unity, one, ax) };
}

template <typename V>
[[gnu::always_inline]] inline LinkRatio<V> linkRatio (V x, V fAtShaped) noexcept
{
    return linkRatioOfMagnitudes (x.abs(), fAtShaped.abs());
}

/** Every channel follows the stronger reduction, including one that does not clip: y times
    the other channel's ratio over its own, where that is below 1 and its own ratio exceeds
    1e-7 (within two roundings of that quotient). The quotient of the two fractions is one
    division, (n_other d_own) / (d_other n_own); a ratio that is NaN or 0 makes it NaN, 0 or
    infinite, and such a lane follows as the quotient of the ratios would have it, or not.
    y where the lane does not follow (applyLink), or y times the quotient. */
template <typename V>
[[gnu::always_inline]] inline V followLink (V y, LinkRatio<V> r, V notFollowing) noexcept
{
    const auto otherOverOwn = (r.numerator.swapped() * r.denominator) / (r.denominator.swapped() * r.numerator);
    const auto follow = (r.numerator > V::both (1.0e-7) * r.denominator) & (otherOverOwn < V::both (1.0));
    return V::select (follow, y * otherOverOwn, notFollowing);
}

template <typename V>
[[gnu::always_inline]] inline V applyLink (V y, LinkRatio<V> r) noexcept
{
    return followLink (y, r, y);
}

/** applyLink as a factor: y * linkGain (r) is applyLink (y, r) bit for bit (the lanes that
    do not follow take 1, and y * 1 is y), so the factor can be worked out apart from y. */
template <typename V>
[[gnu::always_inline]] inline V linkGain (LinkRatio<V> r) noexcept
{
    const auto one = V::both (1.0);
    return followLink (one, r, one);
}

/** The largest |x| up to which the curve is f = x in every mode and polarity. */
inline double linearLimit (const CurveShape& shape) noexcept
{
    if (shape.mode == 0 && shape.hardOnly)
        return shape.knees[0].ceiling;

    return std::min (shape.knees[0].kneeStart, shape.knees[1].kneeStart);
}

/** True when every lane of x lies where the curve is f = x: there the link ratio of each is
    exactly 1 and the link changes nothing, so a caller may skip it. */
template <typename V>
[[gnu::always_inline]] inline bool bothLinear (V x, double limit) noexcept
{
    return (x.abs() <= V::both (limit)).all();
}

/** linkedGainRatio lane by lane, with the curve's shape made (knownMode as for evaluate;
    hostRate for the host rate's passes, see cubicMagnitude). */
template <int knownMode = anyMode, bool hostRate = false, typename V, typename Shape>
[[gnu::always_inline]] inline LinkRatio<V> linkedGainRatio (V x, double threshold, double character, const Shape& shape) noexcept
{
    const auto shaped = characterShape (x, threshold, character, modeOf<knownMode> (shape));

    // The cubic curve is odd: |f| is its magnitude at |x|, without the sign put on and taken
    // off again (the same bits).
    if constexpr (knownMode == 4)
        return linkRatioOfMagnitudes (x.abs(), cubicMagnitude<hostRate> (shaped.abs(), shape));
    else
        return linkRatio (x, evaluate<CurvePart::value, false, knownMode> (shaped, shape).f);
}

/** A biquad's states for both channels (the coefficients are shared). */
struct PairBiquad
{
    Pair z1, z2;

    [[gnu::always_inline]] Pair process (Pair x, const Biquad& c) noexcept
    {
        const auto y = Pair::both (c.b0) * x + z1;
        const auto next1 = Pair::both (c.b1) * x - Pair::both (c.a1) * y + z2;
        const auto next2 = Pair::both (c.b2) * x - Pair::both (c.a2) * y;
        const auto tiny = Pair::both (1.0e-18), zero = Pair::both (0.0);
        const auto tiny1 = next1.abs() < tiny, tiny2 = next2.abs() < tiny;

        // Nearly always no state is tiny: a branch, which the processor predicts, keeps the
        // flush's comparison and select off the recursion from y back to z1 and z2.
        if ((tiny1 | tiny2).laneBits() == 0) [[likely]]
        {
            z1 = next1;
            z2 = next2;
        }
        else
        {
            z1 = Pair::select (tiny1, zero, next1);
            z2 = Pair::select (tiny2, zero, next2);
        }

        return y;
    }

    /** process() without the flush of tiny states, and with z2 added before the feedback
        term, so the recursion from y back to z1 is one product and one difference long: for a
        filter whose states flushTinyStates() clears once a block (a meter's, run with
        denormals flushed to zero), whose output may differ from process()'s by roundings. */
    [[gnu::always_inline]] Pair processUnflushed (Pair x, const Biquad& c) noexcept
    {
        const auto y = Pair::both (c.b0) * x + z1;
        z1 = (Pair::both (c.b1) * x + z2) - Pair::both (c.a1) * y;
        z2 = Pair::both (c.b2) * x - Pair::both (c.a2) * y;
        return y;
    }

    /** The states below 1e-18 set to zero: a filter fed silence settles to zeros. */
    [[gnu::always_inline]] void flushTinyStates() noexcept
    {
        const auto tiny = Pair::both (1.0e-18), zero = Pair::both (0.0);
        z1 = Pair::select (z1.abs() < tiny, zero, z1);
        z2 = Pair::select (z2.abs() < tiny, zero, z2);
    }
};
} // namespace stereo_curves

} // namespace project::orvo_clip
