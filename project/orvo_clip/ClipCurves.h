#pragma once

#include <algorithm>
#include <cmath>

namespace project::orvo_clip
{

/** A second-order filter in transposed direct form II, double precision.

    Serves the clipper's 90 Hz low-pass and the loudness meter's K-weighting.
    The states are flushed to exact zero below 1e-18, so a filter fed silence
    settles to zeros instead of running on denormals.
*/
struct Biquad
{
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double processSample (double x) noexcept;
    void clearState() noexcept { z1 = z2 = 0.0; }
};

/** Sets a Butterworth low-pass at 90 Hz (or 0.42 of the rate, whichever is lower).
    The states are left as they are. */
void lowpass90 (Biquad& filter, double sampleRate) noexcept;

/** One clip curve evaluated at x: its value f and its antiderivative A (A(0) = 0, dA/dx = f),
    which the anti-derivative anti-aliasing needs.

    threshold is linear, knee and character lie in 0..1. Modes:
    0 tanh knee, 1 rational knee, 2 asymmetric tanh, 3 asymmetric arctangent,
    4 (and anything else) cubic. Every mode is linear below its knee start.
*/
void clipCurve (double x, double threshold, double knee, double character, int mode, double& f, double& A) noexcept;

/** The character pre-shaper: adds an even term (harmonics plus a DC offset the DC blocker
    removes later) and an odd term that steepens the curve. Returns x when character is off. */
double characterShape (double x, double threshold, double character, int mode) noexcept;

/** How the clip core evaluates the curves' knees lane by lane: with the vector maths of
    StereoCurves.h (the default; within 1e-12 of the exact curves, see there), or with the C
    library's functions one lane at a time, the reference the vector maths is checked against.
    The limiter's true-peak estimate has a precision of its own (LimiterStage::EstimatePrecision),
    which this choice leaves alone. */
enum class CurveMaths
{
    vector,
    exact
};

/** The curve maths that clippers prepared from now on use (thread-safe; read in prepare()). */
CurveMaths chosenCurveMaths() noexcept;

/** Makes clippers prepared from now on use the given curve maths (a test and benchmark hook). */
void chooseCurveMaths (CurveMaths maths) noexcept;

/** The ratio |f| / |x| (0..1) of the curve at the character-shaped x: how much a channel
    is being reduced, so a linked stereo pair can apply the stronger reduction to both. */
double linkedGainRatio (double x, double threshold, double knee, double character, int mode) noexcept;

// Inline: these run per oversampled sample in the clip core.
namespace clip_curves_detail
{
constexpr double ln2 = 0.6931471805599453;
constexpr double halfPi = 1.5707963267948966;
constexpr double twoOverPi = 0.6366197723675814;
constexpr double fourOverPiSquared = 0.4052847345693511;
constexpr double oneTwelfth = 0.08333333333333333;
constexpr double oneThird = 0.3333333333333333;
constexpr double fiveTwelfths = 0.4166666666666667;
constexpr double minimumWidth = 1.0e-9;

struct CurvePoint
{
    double f, A;
};

/** Which of a curve's two results a caller uses. The knees of modes 0 to 3 call the C
    library's transcendental functions, a different set for f and for A: asking for one part
    skips the other's calls (the part not asked for is left 0 past the knee start). The
    anti-aliased curve needs only A when oversampled and only f at the host rate. */
enum class CurvePart
{
    both,
    value,    // f
    integral  // A
};

inline CurvePoint linear (double x) noexcept { return { x, 0.5 * x * x }; }

/** A knee: linear up to kneeStart, then a bend of the given width towards the ceiling. The
    squares are kept as computed here so an evaluation repeats none of this work. */
struct Knee
{
    double kneeStart = 0, width = 0, ceiling = 0;
    double halfKneeStartSquared = 0, widthSquared = 0, halfCeilingSquared = 0;
    // 1 / width (1 for a vanishing width, which takes the hard clip instead): the distance
    // into the knee is a product, not a quotient, per sample.
    double inverseWidth = 1;

    Knee() = default;

    Knee (double start, double w, double C) noexcept
        : kneeStart (start), width (w), ceiling (C),
          halfKneeStartSquared (0.5 * start * start), widthSquared (w * w), halfCeilingSquared (0.5 * C * C),
          inverseWidth (w > minimumWidth ? 1.0 / w : 1.0)
    {
    }
};

inline CurvePoint hard (double s, double a, const Knee& k) noexcept
{
    return { s * k.ceiling, a * k.ceiling - k.halfCeilingSquared };
}

/** A curve with its threshold, knee and character applied: everything about it that does not
    depend on the input, computed once for as long as those settings hold. */
struct CurveShape
{
    int mode = 4;
    bool hardOnly = false;       // mode 0 without a knee: a hard clip at the threshold
    Knee knees[2];               // for x >= 0 and for x < 0 (the same but in modes 2 and 3)
    double cubicEnd = 0, cubicTail = 0; // mode 4: c4 + u and (5u / 12 + c4) u
    // The lane-wise evaluation (StereoCurves.h) takes the C library's functions one lane at
    // a time instead of the vector ones: the reference the vector maths is checked against.
    bool exactMaths = false;
};

inline CurveShape makeCurveShape (double T, double k, double c, int mode) noexcept
{
    CurveShape shape;
    shape.mode = mode;

    switch (mode)
    {
        case 0:
        {
            const auto kn = 0.22 * k;
            shape.hardOnly = kn <= 1.0e-6;
            const auto o = (1.0 - kn) * T;
            shape.knees[0] = shape.knees[1] = shape.hardOnly ? Knee (T, 0.0, T) : Knee (o, T - o, T);
            break;
        }
        case 1:
        {
            const auto o = (1.0 - (0.55 + 0.2 * k)) * T;
            shape.knees[0] = shape.knees[1] = Knee (o, T - o, T);
            break;
        }
        case 2:
        case 3:
        {
            const bool tanhKind = mode == 2;
            const double C[2] = { T, tanhKind ? T * (0.85 - 0.05 * c) : T * (0.78 - 0.05 * c) };
            const double kf[2] = { tanhKind ? std::min (0.34 + 0.32 * k + 0.08 * c, 0.7) : std::min (0.48 + 0.24 * k + 0.06 * c, 0.72),
                                   tanhKind ? std::min (0.16 + 0.22 * k, 0.55) : std::min (0.2 + 0.24 * k, 0.58) };

            for (int polarity = 0; polarity < 2; ++polarity)
            {
                const auto u = (1.0 - kf[polarity]) * C[polarity];
                shape.knees[polarity] = Knee (u, C[polarity] - u, C[polarity]);
            }

            break;
        }
        default:
        {
            const auto c4 = (0.5 - 0.17 * k) * T;
            const auto u = 1.5 * (T - c4);
            shape.knees[0] = shape.knees[1] = Knee (c4, u, T);
            shape.cubicEnd = c4 + u;
            shape.cubicTail = (fiveTwelfths * u + c4) * u;
            break;
        }
    }

    return shape;
}

/** Linear up to the knee start, then the knee towards the ceiling, shaped by
    `shape` (r) -> { g, G }: r is the distance above the knee start in widths, g the knee's
    rise in widths and G its integral over r. Hard at the ceiling for a vanishing width. */
template <typename Shape>
[[gnu::always_inline]] inline CurvePoint kneeCurve (double s, double a, const Knee& k, Shape&& shape) noexcept
{
    if (a <= k.kneeStart)
        return linear (s * a);

    if (k.width <= minimumWidth)
        return hard (s, a, k);

    const auto knee = shape ((a - k.kneeStart) * k.inverseWidth);
    return { s * (k.kneeStart + k.width * knee.f),
             (a - k.kneeStart) * k.kneeStart + k.halfKneeStartSquared + k.widthSquared * knee.A };
}

template <CurvePart part = CurvePart::both>
inline CurvePoint tanhShape (double r) noexcept
{
    // ln cosh r, written so it cannot overflow; the exponential is held at r = 30.
    return { part != CurvePart::integral ? std::tanh (r) : 0.0,
             part != CurvePart::value ? std::log (1.0 + std::exp (-2.0 * std::min (r, 30.0))) + r - ln2 : 0.0 };
}

template <CurvePart part = CurvePart::both>
inline CurvePoint rationalShape (double r) noexcept
{
    return { r / (1.0 + r), part != CurvePart::value ? r - std::log (1.0 + r) : 0.0 };
}

template <CurvePart part = CurvePart::both>
inline CurvePoint arctanShape (double r) noexcept
{
    const auto q = halfPi * r;
    const auto at = std::atan (q);
    return { twoOverPi * at, part != CurvePart::value ? fourOverPiSquared * (q * at - 0.5 * std::log (1.0 + q * q)) : 0.0 };
}

inline CurvePoint cubicKnee (double s, double a, const CurveShape& shape) noexcept
{
    const auto& k = shape.knees[0];
    const auto c4 = k.kneeStart, u = k.width, T = k.ceiling;

    if (a <= c4)
        return linear (s * a);

    if (u <= minimumWidth)
        return hard (s, a, k);

    if (a < shape.cubicEnd)
    {
        const auto v = (a - c4) * k.inverseWidth;
        const auto f = s * (c4 + u * (v - v * v * v * oneThird));
        const auto A = u * (v * c4 + (0.5 - v * v * oneTwelfth) * v * v * u) + k.halfKneeStartSquared;
        return { f, A };
    }

    return { s * T, (a - c4 - u) * T + shape.cubicTail + k.halfKneeStartSquared };
}

template <CurvePart part = CurvePart::both>
[[gnu::always_inline]] inline CurvePoint evaluate (double x, const CurveShape& shape) noexcept
{
    const double s = x >= 0.0 ? 1.0 : -1.0;
    const double a = std::abs (x);

    switch (shape.mode)
    {
        case 0:
            if (shape.hardOnly)
                return a > shape.knees[0].ceiling ? hard (s, a, shape.knees[0]) : linear (x);

            return kneeCurve (s, a, shape.knees[0], tanhShape<part>);
        case 1: return kneeCurve (s, a, shape.knees[0], rationalShape<part>);
        case 2: return kneeCurve (s, a, shape.knees[x >= 0.0 ? 0 : 1], tanhShape<part>);
        case 3: return kneeCurve (s, a, shape.knees[x >= 0.0 ? 0 : 1], arctanShape<part>);
        default: return cubicKnee (s, a, shape);
    }
}

[[gnu::always_inline]] inline CurvePoint evaluate (double x, double T, double k, double c, int mode) noexcept
{
    return evaluate (x, makeCurveShape (T, k, c, mode));
}

/** characterShape in any lane type, so that one sample and a stereo pair or quad take the
    same operations in the same order: both(v) makes a lane value of v, magnitude(x) is |x|. */
template <typename V, typename Both, typename Magnitude>
[[gnu::always_inline]] inline V characterShapeOf (V x, double threshold, double character, int mode, Both both, Magnitude magnitude) noexcept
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

    // |x| over the threshold as |x| times its reciprocal: the threshold is the same for every
    // lane (and, in a settled stretch, for every sample), so the one scalar division is taken
    // once there, off the samples' chain of vector divisions. Within one rounding of the quotient.
    const auto limit = std::max (threshold, 0.1);
    const auto t = both (limit);
    const auto r = magnitude (x) * both (1.0 / limit);
    const auto r2 = r * r;
    const auto one = both (1.0);
    return x + both (even) * both (character) * t * r2 / (one + r) + both (odd) * both (character) * x * r2 / (one + r2);
}
} // namespace clip_curves_detail

inline double Biquad::processSample (double x) noexcept
{
    const auto y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;

    if (std::abs (z1) < 1.0e-18)
        z1 = 0.0;

    if (std::abs (z2) < 1.0e-18)
        z2 = 0.0;

    return y;
}

[[gnu::always_inline]] inline void clipCurve (double x, double threshold, double knee, double character, int mode, double& f, double& A) noexcept
{
    const auto p = clip_curves_detail::evaluate (x, threshold, knee, character, mode);
    f = p.f;
    A = p.A;
}

[[gnu::always_inline]] inline double characterShape (double x, double threshold, double character, int mode) noexcept
{
    return clip_curves_detail::characterShapeOf (
        x, threshold, character, mode, [] (double v) __attribute__ ((always_inline)) { return v; },
        [] (double v) __attribute__ ((always_inline)) { return std::abs (v); });
}

/** linkedGainRatio for a curve whose shape (at this threshold, knee and character) is made. */
[[gnu::always_inline]] inline double linkedGainRatio (double x, double threshold, double character, const clip_curves_detail::CurveShape& shape) noexcept
{
    if (std::abs (x) <= 1.0e-7)
        return 1.0;

    const auto shaped = characterShape (x, threshold, character, shape.mode);
    const auto p = clip_curves_detail::evaluate<clip_curves_detail::CurvePart::value> (shaped, shape);
    return std::clamp (std::abs (p.f) / std::abs (x), 0.0, 1.0);
}

[[gnu::always_inline]] inline double linkedGainRatio (double x, double threshold, double knee, double character, int mode) noexcept
{
    if (std::abs (x) <= 1.0e-7)
        return 1.0;

    return linkedGainRatio (x, threshold, character, clip_curves_detail::makeCurveShape (threshold, knee, character, mode));
}

} // namespace project::orvo_clip
