#pragma once

#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/StereoPair.h"
#include "project/orvo_clip/StereoQuad.h"

namespace project::orvo_clip
{

/** The clip curves and their helpers for both channels at once (a Pair, see StereoPair.h) or
    for two consecutive stereo samples (a Quad, see StereoQuad.h): each lane gives what the
    scalar function in ClipCurves.h gives for that channel and sample, bit for bit.
    Inline: these run per oversampled sample in the clip core. */
namespace stereo_curves
{
using clip_curves_detail::CurvePart;
using clip_curves_detail::CurveShape;

/** A curve's value f and antiderivative A, lane by lane. */
template <typename V>
struct Point
{
    V f, A;
};

using PairPoint = Point<Pair>;

template <typename V>
[[gnu::always_inline]] inline Point<V> linear (V x) noexcept { return { x, V::both (0.5) * x * x }; }

/** Lanes past the knee start through the scalar curve (its transcendental shapes); the
    others stay linear. */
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

template <typename V>
[[gnu::always_inline]] inline Point<V> cubic (V s, V a, const CurveShape& shape) noexcept
{
    using namespace clip_curves_detail;
    const auto& k = shape.knees[0];
    const auto c4 = V::both (k.kneeStart), u = V::both (k.width), T = V::both (k.ceiling);
    const auto hks = V::both (k.halfKneeStartSquared);

    const auto lin = linear (s * a);
    const auto bent = a > c4;

    if (! bent.any())
        return lin;

    if (k.width <= minimumWidth)
    {
        const Point<V> hardPoint { s * T, a * T - V::both (k.halfCeilingSquared) };
        return { V::select (bent, hardPoint.f, lin.f), V::select (bent, hardPoint.A, lin.A) };
    }

    const auto v = (a - c4) / u;
    const auto v2 = v * v;
    const Point<V> knee { s * (c4 + u * (v - v2 * v / V::both (3.0))),
                          u * (v * c4 + (V::both (0.5) - v2 * V::both (oneTwelfth)) * v * v * u) + hks };
    const Point<V> tail { s * T, (a - c4 - u) * T + V::both (shape.cubicTail) + hks };
    const auto inKnee = a < V::both (shape.cubicEnd);
    const auto f = V::select (inKnee, knee.f, tail.f);
    const auto A = V::select (inKnee, knee.A, tail.A);
    return { V::select (bent, f, lin.f), V::select (bent, A, lin.A) };
}

/** The curve at every lane; with a part other than both, only that part is meaningful past
    the knee start (see CurvePart). */
template <CurvePart part = CurvePart::both, typename V>
[[gnu::always_inline]] inline Point<V> evaluate (V x, const CurveShape& shape) noexcept
{
    const auto zero = V::both (0.0);
    const auto positive = x >= zero;
    const auto s = V::select (positive, V::both (1.0), V::both (-1.0));
    const auto a = x.abs();

    switch (shape.mode)
    {
        case 0:
        {
            const auto& k = shape.knees[0];

            if (shape.hardOnly)
            {
                const auto lin = linear (x);
                const auto over = a > V::both (k.ceiling);

                if (! over.any())
                    return lin;

                const auto C = V::both (k.ceiling);
                return { V::select (over, s * C, lin.f), V::select (over, a * C - V::both (k.halfCeilingSquared), lin.A) };
            }

            return withScalarLanes<part> (linear (s * a), a > V::both (k.kneeStart), x, shape);
        }
        case 1: return withScalarLanes<part> (linear (s * a), a > V::both (shape.knees[0].kneeStart), x, shape);
        case 2:
        case 3:
        {
            const auto start = V::select (positive, V::both (shape.knees[0].kneeStart), V::both (shape.knees[1].kneeStart));
            return withScalarLanes<part> (linear (s * a), a > start, x, shape);
        }
        default: return cubic (s, a, shape);
    }
}

/** characterShape lane by lane (x itself while the character is off). */
template <typename V>
[[gnu::always_inline]] inline V characterShape (V x, double threshold, double character, int mode) noexcept
{
    if (character <= 1.0e-4)
        return x;

    double even = 0.05, odd = 0.07;

    switch (mode)
    {
        case 2: even = 0.11; odd = 0.10; break;
        case 3: even = 0.14; odd = 0.13; break;
        case 4: even = 0.08; odd = 0.15; break;
        default: break;
    }

    const auto t = V::both (std::max (threshold, 0.1));
    const auto r = x.abs() / t;
    const auto r2 = r * r;
    const auto one = V::both (1.0);
    return x + V::both (even) * V::both (character) * t * r2 / (one + r)
             + V::both (odd) * V::both (character) * x * r2 / (one + r2);
}

/** The anti-aliased curve's output for the step from the previous input p0 (whose
    antiderivative was A0) to p (A): the antiderivative's difference quotient, or f at the
    midpoint where the step is below 1e-5. */
template <typename V>
[[gnu::always_inline]] inline V differenceQuotient (V p, V A, V p0, V A0, const CurveShape& shape) noexcept
{
    const auto step = p - p0;
    const auto wide = step.abs() >= V::both (1.0e-5);
    auto y = (A - A0) / step;

    // Only the narrow lanes need f at their midpoint: the wide ones are evaluated at 0, where
    // every curve is linear, so their knees cost nothing.
    if (! wide.all())
        y = V::select (wide, y, evaluate<CurvePart::value> (V::select (wide, V::both (0.0), V::both (0.5) * (p + p0)), shape).f);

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

/** The link ratio |f| / |x| clamped to 0..1 (1 for |x| <= 1e-7), as std::clamp would. */
template <typename V>
[[gnu::always_inline]] inline V linkRatio (V x, V fAtShaped) noexcept
{
    const auto ax = x.abs();
    auto r = fAtShaped.abs() / ax;
    const auto zero = V::both (0.0), one = V::both (1.0);
    r = V::select (r < zero, zero, V::select (one < r, one, r));
    return V::select (ax <= V::both (1.0e-7), one, r);
}

/** Every channel follows the stronger reduction, including one that does not clip. */
template <typename V>
[[gnu::always_inline]] inline V applyLink (V y, V r) noexcept
{
    const auto m = r.smallerLaneInBoth();
    const auto follow = (r > V::both (1.0e-7)) & (m < r);
    return V::select (follow, y * (m / r), y);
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

/** linkedGainRatio lane by lane, with the curve's shape made. */
template <typename V>
[[gnu::always_inline]] inline V linkedGainRatio (V x, double threshold, double character, const CurveShape& shape) noexcept
{
    const auto shaped = characterShape (x, threshold, character, shape.mode);
    return linkRatio (x, evaluate<CurvePart::value> (shaped, shape).f);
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
        z1 = Pair::select (next1.abs() < tiny, zero, next1);
        z2 = Pair::select (next2.abs() < tiny, zero, next2);
        return y;
    }
};
} // namespace stereo_curves

} // namespace project::orvo_clip
