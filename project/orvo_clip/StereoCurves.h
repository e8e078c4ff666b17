#pragma once

#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/StereoPair.h"

namespace project::orvo_clip
{

/** The clip curves and their helpers for both channels at once (see StereoPair): each lane
    gives what the scalar function in ClipCurves.h gives for that channel, bit for bit.
    Inline: these run per oversampled sample in the clip core. */
namespace stereo_curves
{
using clip_curves_detail::CurveShape;

struct PairPoint
{
    Pair f, A;
};

inline PairPoint linear (Pair x) noexcept { return { x, Pair::both (0.5) * x * x }; }

/** Lanes past the knee start through the scalar curve (its transcendental shapes); the
    others stay linear. */
[[gnu::always_inline]] inline PairPoint withScalarLanes (PairPoint p, PairMask past, Pair x, const CurveShape& shape) noexcept
{
    for (int i = 0; i < 2; ++i)
    {
        if (! past.lane (i))
            continue;

        const auto q = clip_curves_detail::evaluate (x.lane (i), shape);
        p.f = p.f.withLane (i, q.f);
        p.A = p.A.withLane (i, q.A);
    }

    return p;
}

[[gnu::always_inline]] inline PairPoint cubic (Pair s, Pair a, const CurveShape& shape) noexcept
{
    using namespace clip_curves_detail;
    const auto& k = shape.knees[0];
    const auto c4 = Pair::both (k.kneeStart), u = Pair::both (k.width), T = Pair::both (k.ceiling);
    const auto hks = Pair::both (k.halfKneeStartSquared);

    const auto lin = linear (s * a);
    const auto bent = a > c4;

    if (! bent.any())
        return lin;

    if (k.width <= minimumWidth)
    {
        const PairPoint hardPoint { s * T, a * T - Pair::both (k.halfCeilingSquared) };
        return { Pair::select (bent, hardPoint.f, lin.f), Pair::select (bent, hardPoint.A, lin.A) };
    }

    const auto v = (a - c4) / u;
    const auto v2 = v * v;
    const PairPoint knee { s * (c4 + u * (v - v2 * v / Pair::both (3.0))),
                           u * (v * c4 + (Pair::both (0.5) - v2 * Pair::both (oneTwelfth)) * v * v * u) + hks };
    const PairPoint tail { s * T, (a - c4 - u) * T + Pair::both (shape.cubicTail) + hks };
    const auto inKnee = a < Pair::both (shape.cubicEnd);
    const auto f = Pair::select (inKnee, knee.f, tail.f);
    const auto A = Pair::select (inKnee, knee.A, tail.A);
    return { Pair::select (bent, f, lin.f), Pair::select (bent, A, lin.A) };
}

[[gnu::always_inline]] inline PairPoint evaluate (Pair x, const CurveShape& shape) noexcept
{
    const auto zero = Pair::both (0.0);
    const auto positive = x >= zero;
    const auto s = Pair::select (positive, Pair::both (1.0), Pair::both (-1.0));
    const auto a = x.abs();

    switch (shape.mode)
    {
        case 0:
        {
            const auto& k = shape.knees[0];

            if (shape.hardOnly)
            {
                const auto lin = linear (x);
                const auto over = a > Pair::both (k.ceiling);

                if (! over.any())
                    return lin;

                const auto C = Pair::both (k.ceiling);
                return { Pair::select (over, s * C, lin.f), Pair::select (over, a * C - Pair::both (k.halfCeilingSquared), lin.A) };
            }

            return withScalarLanes (linear (s * a), a > Pair::both (k.kneeStart), x, shape);
        }
        case 1: return withScalarLanes (linear (s * a), a > Pair::both (shape.knees[0].kneeStart), x, shape);
        case 2:
        case 3:
        {
            const auto start = Pair::select (positive, Pair::both (shape.knees[0].kneeStart), Pair::both (shape.knees[1].kneeStart));
            return withScalarLanes (linear (s * a), a > start, x, shape);
        }
        default: return cubic (s, a, shape);
    }
}

/** characterShape for a pair (x itself while the character is off). */
[[gnu::always_inline]] inline Pair characterShape (Pair x, double threshold, double character, int mode) noexcept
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

    const auto t = Pair::both (std::max (threshold, 0.1));
    const auto r = x.abs() / t;
    const auto r2 = r * r;
    const auto one = Pair::both (1.0);
    return x + Pair::both (even) * Pair::both (character) * t * r2 / (one + r)
             + Pair::both (odd) * Pair::both (character) * x * r2 / (one + r2);
}

/** The memory of an anti-aliased curve for both channels. */
struct PairMemory
{
    Pair p0, A0;
};

/** antiAliasedCurve of the clip core for a pair; fAtP receives f at p. */
template <bool oversampled>
[[gnu::always_inline]] inline Pair antiAliasedCurve (Pair p, PairMemory& m, const CurveShape& shape, Pair& fAtP) noexcept
{
    const auto point = evaluate (p, shape);
    fAtP = point.f;

    if constexpr (! oversampled)
    {
        m.p0 = p;
        m.A0 = Pair::both (0.0);
        return point.f;
    }
    else
    {
        const auto step = p - m.p0;
        const auto wide = step.abs() >= Pair::both (1.0e-5);
        auto y = (point.A - m.A0) / step;

        if (! wide.all())
            y = Pair::select (wide, y, evaluate (Pair::both (0.5) * (p + m.p0), shape).f);

        m.p0 = p;
        m.A0 = point.A;
        return y;
    }
}

/** The link ratio |f| / |x| clamped to 0..1 (1 for |x| <= 1e-7), as std::clamp would. */
[[gnu::always_inline]] inline Pair linkRatio (Pair x, Pair fAtShaped) noexcept
{
    const auto ax = x.abs();
    auto r = fAtShaped.abs() / ax;
    const auto zero = Pair::both (0.0), one = Pair::both (1.0);
    r = Pair::select (r < zero, zero, Pair::select (one < r, one, r));
    return Pair::select (ax <= Pair::both (1.0e-7), one, r);
}

/** Every channel follows the stronger reduction, including one that does not clip. */
[[gnu::always_inline]] inline Pair applyLink (Pair y, Pair r) noexcept
{
    const auto m = r.smallerLaneInBoth();
    const auto follow = (r > Pair::both (1.0e-7)) & (m < r);
    return Pair::select (follow, y * (m / r), y);
}

/** The largest |x| up to which the curve is f = x in every mode and polarity. */
inline double linearLimit (const CurveShape& shape) noexcept
{
    if (shape.mode == 0 && shape.hardOnly)
        return shape.knees[0].ceiling;

    return std::min (shape.knees[0].kneeStart, shape.knees[1].kneeStart);
}

/** True when both lanes of x lie where the curve is f = x: there the link ratio of each is
    exactly 1 and the link changes nothing, so a caller may skip it. */
[[gnu::always_inline]] inline bool bothLinear (Pair x, double limit) noexcept
{
    return (x.abs() <= Pair::both (limit)).all();
}

/** linkedGainRatio for a pair, with the curve's shape made. */
[[gnu::always_inline]] inline Pair linkedGainRatio (Pair x, double threshold, double character, const CurveShape& shape) noexcept
{
    const auto shaped = characterShape (x, threshold, character, shape.mode);
    return linkRatio (x, evaluate (shaped, shape).f);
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
