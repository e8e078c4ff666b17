// The clip core's vector curve maths against the exact one: the same renders with the knees
// evaluated by the vector functions (the default) and by the C library's functions one lane
// at a time (CurveMaths::exact, the reference; the limiter keeps its own estimate precision,
// checked in its own tests), which must differ by at most 1e-6 per output
// sample. A table over every curve and every oversampling setting, driven and quiet, prints
// the largest difference of each; the equivalence renders are compared the same way. The
// near-equal-input fallback of the anti-aliased curve takes the exact curve on both.

#include "project/orvo_clip/SettledCoreSteps.h"
#include "project/orvo_clip/StereoCurves.h"
#include "project/tests/ClipperScenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
namespace P = project::orvo_clip;
namespace S = clipper_scenarios;
using P::CurveMaths;

/** Makes the clippers prepared in its lifetime use the given curve maths. */
class ScopedCurveMaths
{
public:
    explicit ScopedCurveMaths (CurveMaths maths) : previous (P::chosenCurveMaths()) { P::chooseCurveMaths (maths); }
    ~ScopedCurveMaths() { P::chooseCurveMaths (previous); }

    ScopedCurveMaths (const ScopedCurveMaths&) = delete;
    ScopedCurveMaths& operator= (const ScopedCurveMaths&) = delete;

private:
    CurveMaths previous;
};

template <typename Render>
void renderWithBoth (const Render& render, std::vector<float>& vector, std::vector<float>& exact)
{
    {
        ScopedCurveMaths maths (CurveMaths::vector);
        render (vector);
    }

    ScopedCurveMaths maths (CurveMaths::exact);
    render (exact);
}

/** The largest difference between the output samples of two renders of `count` scenarios
    (NaN where one is NaN and the other not); the telemetry records are left out. */
double largestOutputDifference (const std::vector<float>& a, const std::vector<float>& b, size_t count)
{
    const auto perScenario = (size_t) (2 * S::numSamples + 16);
    double largest = 0.0;

    for (size_t s = 0; s < count; ++s)
    {
        for (size_t i = s * perScenario; i < s * perScenario + (size_t) (2 * S::numSamples); ++i)
        {
            if (std::isnan (a[i]) && std::isnan (b[i]))
                continue;

            const auto d = std::abs ((double) a[i] - (double) b[i]);

            if (! (d <= largest))
                largest = std::isnan (d) ? (double) NAN : d;
        }
    }

    return largest;
}

/** How many output samples of one render differ in any bit (the vector maths is in use). */
int samplesNotBitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    int n = 0;

    for (size_t i = 0; i < (size_t) (2 * S::numSamples); ++i)
        n += a[i] != b[i] ? 1 : 0;

    return n;
}

/** A sine of the given amplitude at the given frequency in both channels, the right one shifted. */
juce::AudioBuffer<float> makeSine (double amplitude, double frequency)
{
    juce::AudioBuffer<float> b (2, S::numSamples);

    for (int i = 0; i < S::numSamples; ++i)
    {
        const auto t = juce::MathConstants<double>::twoPi * frequency * i / 48000.0;
        b.setSample (0, i, (float) (amplitude * std::sin (t)));
        b.setSample (1, i, (float) (amplitude * std::sin (t + 0.5)));
    }

    return b;
}

struct AccuracyRow
{
    const char* signal;
    int mode, oversample, linearPhase;
};

/** Runs a lane function over the inputs two at a time, as four lanes (the two, the first
    halved, the second scaled by lastScale) and as a pair of the first two, and returns the
    largest of error (lane's value, its input) over the four lanes; the pair's lanes must be
    the quad's bit for bit. */
template <typename Fn, typename Error>
double worstOverLanes (const std::vector<double>& xs, Fn&& fn, Error&& error, double lastScale = 0.25)
{
    double worst = 0.0;

    for (size_t i = 0; i + 1 < xs.size(); i += 2)
    {
        const double in[4] = { xs[i], xs[i + 1], xs[i] * 0.5, xs[i + 1] * lastScale };
        const auto quad = fn (P::Quad::of (in[0], in[1], in[2], in[3]));
        const auto pair = fn (P::Pair::of (in[0], in[1]));

        for (int lane = 0; lane < 4; ++lane)
        {
            worst = std::max (worst, error (quad.lane (lane), in[lane]));

            if (lane < 2)
            {
                EXPECT_EQ (pair.lane (lane), quad.lane (lane));
            }
        }
    }

    return worst;
}

/** Calls fn (mode, knee, character, exactMaths) for every mode, a table of knees (none, some,
    full) and characters, with the vector maths and with the exact one. */
template <typename Fn>
void forEveryModeKneeCharacterAndMaths (Fn&& fn)
{
    for (int mode = 0; mode < 5; ++mode)
        for (const double knee : { 0.0, 0.3, 1.0 })
            for (const double character : { 0.0, 0.7 })
                for (const bool exactMaths : { false, true })
                    fn (mode, knee, character, exactMaths);
}
} // namespace

TEST (ClipperCurveAccuracy, TheInlineExpIsWithinFourUlpOnTheTanhKneesRange)
{
    // exp (-2r) for r in [0, 30], densely, and the ends and the points where the reduction
    // changes its integer (odd multiples of ln 2 / 2).
    using P::stereo_curves::lane_maths::expOfNonPositive;
    std::vector<double> xs { 0.0, -60.0, -1.0e-300, -0.5 * 0.6931471805599453, -1.5 * 0.6931471805599453, -86.5 * 0.6931471805599453 };

    for (int i = 0; i <= 600000; ++i)
        xs.push_back (-60.0 * i / 600000.0);

    const auto worstUlps = worstOverLanes (
        xs, [] (auto x) { return expOfNonPositive (x); },
        [] (double value, double x)
        {
            const auto exact = std::exp (x);
            return std::abs (value - exact) / (std::nextafter (exact, 2.0) - exact);
        });

    EXPECT_LE (worstUlps, 4.0);
    EXPECT_EQ (expOfNonPositive (P::Pair::both (0.0)).lane (0), 1.0);
}

TEST (ClipperCurveAccuracy, TheAntiderivativesExpIsWithinItsAbsoluteBoundOnItsRange)
{
    // exp (x) for x in [-36, 0] (the tanh knee's exp (-2r) with r held at 18), densely, and
    // the ends, against the long double exp: within 3e-14 relative (so absolute, e <= 1), the
    // same on both widths.
    using P::stereo_curves::lane_maths::expForAntiderivative;
    std::vector<double> xs { 0.0, -36.0, -1.0e-300, -1.0e-9, -0.5, -18.0 };

    for (int i = 0; i <= 600000; ++i)
        xs.push_back (-36.0 * i / 600000.0);

    const auto worstRelative = worstOverLanes (
        xs, [] (auto x) { return expForAntiderivative (x); },
        [] (double value, double x)
        {
            const auto exact = expl ((long double) x);
            return (double) (std::abs ((long double) value - exact) / exact);
        });

    std::printf ("inline exp for the antiderivative on [-36, 0]: largest relative error %.3g\n", worstRelative);
    EXPECT_LE (worstRelative, 3.0e-14);
}

TEST (ClipperCurveAccuracy, TheInlineLogOfOnePlusEIsWithinItsBoundOnTheUnitInterval)
{
    // log (1 + e) for e in [0, 1] (the tanh knee's e = exp (-2r)), densely, and the ends, tiny
    // values and the exp (-2r) of the knee's range, against the long double log1p: within the
    // stated 6.5e-14 e + 3e-16 (so relative to e for the small e of a large r) and 4.8e-14 +
    // 3e-16, the same on both widths.
    using P::stereo_curves::lane_maths::log1pOfUnitInterval;
    const double split = 0.41421356237309503;
    std::vector<double> es { 0.0, 1.0, 1.0e-300, 1.0e-17, 1.0e-9, split, std::nextafter (split, 0.0), std::nextafter (split, 1.0),
                             std::exp (-2.0 * 30.0), std::nextafter (1.0, 0.0) };

    for (int i = 0; i <= 800000; ++i)
        es.push_back (i / 800000.0);

    for (int i = 0; i <= 2000; ++i)
        es.push_back (std::exp (-2.0 * 30.0 * i / 2000.0));

    double worst = 0.0;
    const auto worstOfBound = worstOverLanes (
        es, [] (auto e) { return log1pOfUnitInterval (e); },
        [&worst] (double value, double e)
        {
            const auto error = (double) std::abs ((long double) value - log1pl ((long double) e));
            worst = std::max (worst, error);
            return error / (std::min (6.5e-14 * e, 4.8e-14) + 3.0e-16);
        },
        0.75);

    std::printf ("inline log (1 + e) on [0, 1]: largest error %.3g, %.3g of the bound\n", worst, worstOfBound);
    EXPECT_LE (worstOfBound, 1.0);
    EXPECT_EQ (log1pOfUnitInterval (P::Pair::both (0.0)).lane (0), 0.0);
}

TEST (ClipperCurveAccuracy, TheLinkFollowsTheStrongerReductionWithinTwoRoundingsOfTheQuotient)
{
    // applyLink (y, linkRatio (x, f)) multiplies a following channel by the other's ratio
    // times its own inverse, not by the quotient of the two ratios: against that quotient
    // in long double, over a table of edge cases (a channel at or below 1e-7, a curve that
    // gives 0 or more than x, equal ratios, NaN) and a dense cover of the clipping range,
    // the result stays within 1.5 roundings of |y|, and a channel that does not follow keeps
    // y bit for bit. The quad, two samples at once, gives the pair's lanes.
    using P::stereo_curves::applyLink;
    using P::stereo_curves::linkRatio;
    struct Case
    {
        double x[2], f[2], y[2];
    };

    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> cases {
        { { 2.0, 1.0 }, { 0.5, 0.75 }, { 0.5, 0.75 } },     // the left reduces more: the right follows
        { { -3.0, 0.9 }, { -0.6, 0.9 }, { -0.6, 0.9 } },    // the right is linear and follows the left
        { { 1.0e-7, 2.0 }, { 1.0e-7, 0.5 }, { 1.0e-7, 0.5 } }, // a channel at 1e-7 counts as ratio 1
        { { 0.0, 2.0 }, { 0.0, 0.5 }, { 0.0, 0.5 } },
        { { 2.0, 2.0 }, { 0.0, 0.5 }, { 0.1, 0.5 } },       // a ratio of 0 neither follows nor leads
        { { 1.0, 2.0 }, { 1.5, 0.5 }, { 1.5, 0.5 } },       // |f| > |x| is held at ratio 1
        { { 2.0, -2.0 }, { 0.5, -0.5 }, { 0.5, -0.5 } },    // equal ratios: nobody follows
        { { nan, 2.0 }, { nan, 0.5 }, { nan, 0.5 } },
    };

    for (int i = 0; i < 20000; ++i)
    {
        const double u = 0.3 + 7.7 * i / 20000.0, v = 8.0 - 7.1 * i / 20000.0;
        const double fu = std::tanh (u) * 0.5, fv = -std::tanh (v) * 0.5;
        cases.push_back ({ { u, -v }, { fu, fv }, { fu * 1.01, fv * 0.99 } });
    }

    const auto reference = [] (const Case& c, int lane) -> long double {
        const auto ratio = [&c] (int ch) -> long double {
            const auto ax = std::abs ((long double) c.x[ch]);
            return ax <= 1.0e-7L ? 1.0L : std::clamp (std::abs ((long double) c.f[ch]) / ax, 0.0L, 1.0L);
        };
        const auto r = ratio (lane), m = std::min (r, ratio (1 - lane));
        return r > 1.0e-7L && m < r ? (long double) c.y[lane] * (m / r) : (long double) c.y[lane];
    };

    double worst = 0.0;

    for (const auto& c : cases)
    {
        const auto pair = applyLink (P::Pair::of (c.y[0], c.y[1]), linkRatio (P::Pair::of (c.x[0], c.x[1]), P::Pair::of (c.f[0], c.f[1])));
        const auto quad = applyLink (P::Quad::of (c.y[0], c.y[1], c.y[1], c.y[0]),
                                     linkRatio (P::Quad::of (c.x[0], c.x[1], c.x[1], c.x[0]), P::Quad::of (c.f[0], c.f[1], c.f[1], c.f[0])));

        for (int lane = 0; lane < 2; ++lane)
        {
            const auto expected = reference (c, lane);
            const auto got = pair.lane (lane);
            EXPECT_EQ (std::isnan (got), std::isnan ((double) expected)) << c.x[0] << " " << c.x[1];
            EXPECT_TRUE (got == quad.lane (lane) || (std::isnan (got) && std::isnan (quad.lane (lane))));
            EXPECT_TRUE (got == quad.lane (3 - lane) || (std::isnan (got) && std::isnan (quad.lane (3 - lane))));

            if (std::isnan (got))
                continue;

            if (expected == (long double) c.y[lane])
            {
                EXPECT_EQ (got, c.y[lane]) << "lane " << lane << " of " << c.x[0] << " " << c.x[1];
            }

            if (c.y[lane] != 0.0)
                worst = std::max (worst, (double) (std::abs ((long double) got - expected) / std::abs ((long double) c.y[lane])));
        }
    }

    std::printf ("link: largest error relative to |y| %.3g\n", worst);
    EXPECT_LE (worst, 1.5 * std::numeric_limits<double>::epsilon());
}

TEST (ClipperCurveAccuracy, TheLaneMathsMatchesTheScalarCurvesPastTheKnees)
{
    // Lane by lane against the scalar curves of ClipCurves.h, over inputs across the knees
    // and far past them, for every mode and part and a table of knees and characters.
    using namespace P::stereo_curves;
    using P::clip_curves_detail::CurvePart;
    double largestF = 0.0, largestA = 0.0;

    for (int mode = 0; mode < 5; ++mode)
    {
        for (const double knee : { 0.0, 0.3, 1.0 })
        {
            for (const double character : { 0.0, 0.7 })
            {
                const auto shape = P::clip_curves_detail::makeCurveShape (0.5, knee, character, mode);

                for (int i = -4000; i < 4000; i += 2)
                {
                    const double x0 = i * 1.3e-3, x1 = (i + 1) * 1.3e-3 + (i % 7 == 0 ? 40.0 : 0.0);
                    const auto both = evaluate<CurvePart::both> (P::Pair::of (x0, x1), shape);
                    const double xs[2] = { x0, x1 };

                    for (int lane = 0; lane < 2; ++lane)
                    {
                        const auto exact = P::clip_curves_detail::evaluate<CurvePart::both> (xs[lane], shape);
                        largestF = std::max (largestF, std::abs (both.f.lane (lane) - exact.f));
                        largestA = std::max (largestA, std::abs (both.A.lane (lane) - exact.A) / std::max (1.0, std::abs (exact.A)));
                    }
                }
            }
        }
    }

    // f within 2e-15 of the exact curve; A within a few units of its last place, or for the
    // tanh knees within 9.2e-14 width^2 (the inline log (1 + e)), the widest of these knees
    // being 0.7 of the threshold of 0.5: 1.13e-14.
    EXPECT_LE (largestF, 2.0e-15);
    EXPECT_LE (largestA, 1.13e-14);
}

namespace
{
/** The bits of a double, so that equal values of different bits (0 and -0) count as different. */
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** The lanes of a and b that differ in any bit. */
template <typename V>
int laneMismatches (V a, V b)
{
    int mismatches = 0;

    for (int lane = 0; lane < V::numLanes; ++lane)
        mismatches += sameBits (a.lane (lane), b.lane (lane)) ? 0 : 1;

    return mismatches;
}

/** Lanes of evaluate and linkedGainRatio, for a shape of the given mode, that differ in any
    bit between the mode read from the shape and the mode given where the code is built. */
template <int mode, typename V>
int knownModeMismatches (V x, const P::clip_curves_detail::CurveShape& shape)
{
    using namespace P::stereo_curves;
    using P::clip_curves_detail::CurvePart;
    int mismatches = 0;
    const auto compare = [&mismatches] (V a, V b) { mismatches += laneMismatches (a, b); };

    const auto both = evaluate<CurvePart::both> (x, shape), bothKnown = evaluate<CurvePart::both, false, mode> (x, shape);
    compare (both.f, bothKnown.f);
    compare (both.A, bothKnown.A);
    compare (evaluate<CurvePart::value> (x, shape).f, evaluate<CurvePart::value, false, mode> (x, shape).f);
    compare (evaluate<CurvePart::integral> (x, shape).A, evaluate<CurvePart::integral, false, mode> (x, shape).A);
    const auto ratio = linkedGainRatio (x, 0.5, 0.7, shape), ratioKnown = linkedGainRatio<mode> (x, 0.5, 0.7, shape);
    compare (ratio.numerator, ratioKnown.numerator);
    compare (ratio.denominator, ratioKnown.denominator);
    return mismatches;
}
} // namespace

TEST (ClipperCurveAccuracy, AModeKnownWhereTheCodeIsBuiltGivesTheShapesOwnBits)
{
    // Every mode, a table of knees (none, some, full) and characters, with the vector maths
    // and with the exact one, over inputs from inside the knees to far past them, in pairs
    // and in quads: the curve's parts and the link ratio with the mode as a template
    // argument against the mode read from the shape, bit for bit.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, evaluations = 0;

    forEveryModeKneeCharacterAndMaths ([&] (int mode, double knee, double character, bool exactMaths) {
        auto shape = makeCurveShape (0.5, knee, character, mode);
        shape.exactMaths = exactMaths;

        for (int i = -2000; i < 2000; i += 4)
        {
            const double x[4] = { i * 1.3e-3, (i + 1) * 1.3e-3, -(i + 2) * 7.0e-4, (i + 3) * 1.3e-3 + (i % 7 == 0 ? 40.0 : 0.0) };
            const auto pair = P::Pair::of (x[0], x[1]);
            const auto quad = P::Quad::of (x[0], x[1], x[2], x[3]);
            ++evaluations;

            switch (mode)
            {
                case 0: mismatches += knownModeMismatches<0> (pair, shape) + knownModeMismatches<0> (quad, shape); break;
                case 1: mismatches += knownModeMismatches<1> (pair, shape) + knownModeMismatches<1> (quad, shape); break;
                case 2: mismatches += knownModeMismatches<2> (pair, shape) + knownModeMismatches<2> (quad, shape); break;
                case 3: mismatches += knownModeMismatches<3> (pair, shape) + knownModeMismatches<3> (quad, shape); break;
                default: mismatches += knownModeMismatches<4> (pair, shape) + knownModeMismatches<4> (quad, shape); break;
            }
        }
    });

    EXPECT_EQ (evaluations, 5 * 3 * 2 * 2 * 1000);
    EXPECT_EQ (mismatches, 0);
}

namespace
{
/** Inputs for a shape's value tests: zeros of both signs, the knee start, the cubic's end
    and the ceiling of each polarity with their neighbours, tiny, huge and non-finite values,
    and a sweep from inside the knees to far past them. */
std::vector<double> valueTestInputs (const P::clip_curves_detail::CurveShape& shape)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> xs { 0.0, -0.0, 1.0e-300, -1.0e-300, 1.0e-7, -1.0e-7, 40.0, -40.0, 1.0e300, -1.0e300, inf, -inf, nan, -nan };

    for (const auto& k : shape.knees)
        for (const double edge : { k.kneeStart, k.ceiling, k.kneeStart + k.width, shape.cubicEnd })
            for (const double v : { edge, std::nextafter (edge, 0.0), std::nextafter (edge, inf) })
            {
                xs.push_back (v);
                xs.push_back (-v);
            }

    for (int i = -1500; i <= 1500; ++i)
        xs.push_back (i * 1.7e-3);

    return xs;
}

/** Lanes of x where the curve's value alone (CurvePart::value) differs in any bit from the
    value of the whole curve (CurvePart::both), and for the cubic curve, where the link ratio
    through its magnitude (the mode known) differs from the one through the signed value. */
template <typename V>
int valueAloneMismatches (V x, const P::clip_curves_detail::CurveShape& shape)
{
    using namespace P::stereo_curves;
    using P::clip_curves_detail::CurvePart;
    int mismatches = 0;
    const auto compare = [&mismatches] (V a, V b) { mismatches += laneMismatches (a, b); };

    compare (evaluate<CurvePart::value> (x, shape).f, evaluate<CurvePart::both> (x, shape).f);

    if (shape.mode == 4)
    {
        const auto throughMagnitude = linkedGainRatio<4> (x, 0.5, 0.7, shape);
        const auto throughValue = linkRatio (x, evaluate<CurvePart::value> (characterShape (x, 0.5, 0.7, 4), shape).f);
        compare (throughMagnitude.numerator, throughValue.numerator);
        compare (throughMagnitude.denominator, throughValue.denominator);
    }

    return mismatches;
}
} // namespace

TEST (ClipperCurveAccuracy, TheValueAloneGivesTheBitsOfTheWholeCurve)
{
    // Every mode, a table of knees (none: mode 0's hard clip, some, full) and characters,
    // with the vector maths and with the exact one, over the edges of each shape (zeros of
    // both signs, the knee start, the cubic's end and the ceiling with their neighbours,
    // infinities and NaNs) and a sweep: the value alone, which the host rate takes (the hard
    // clip held to its ceiling, the cubic as its magnitude with the sign put on), against the
    // value of the whole curve, in pairs, quads and octos, bit for bit; and the cubic's link
    // ratio through its magnitude against the one through its signed value.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, evaluations = 0;

    forEveryModeKneeCharacterAndMaths ([&] (int mode, double knee, double character, bool exactMaths) {
        auto shape = makeCurveShape (0.5, knee, character, mode);
        shape.exactMaths = exactMaths;
        const auto xs = valueTestInputs (shape);

        for (size_t i = 0; i + 8 <= xs.size(); i += 3)
        {
            const auto* x = xs.data() + i;
            const P::Octo octo { P::Quad::of (x[0], x[1], x[2], x[3]), P::Quad::of (x[4], x[5], x[6], x[7]) };
            mismatches += valueAloneMismatches (P::Pair::of (x[0], x[1]), shape) + valueAloneMismatches (octo.low(), shape)
                        + valueAloneMismatches (octo, shape);
            ++evaluations;
        }
    });

    EXPECT_GT (evaluations, 5 * 3 * 2 * 2 * 1000);
    EXPECT_EQ (mismatches, 0);
}

TEST (ClipperCurveAccuracy, AQuadsMaskAnswersAnyAndAllAsItsLaneBits)
{
    // Every one of the sixteen masks, made by comparing lanes against a threshold, and the
    // masks of a quad of one value in every lane (Quad::both, and bothInRegisters with the
    // same bits, as Pair's): any () and all () agree with the lanes the mask has set.
    const double values[4][2] = { { 1.0, 3.0 }, { 1.0, 3.0 }, { 1.0, 3.0 }, { 1.0, 3.0 } };

    for (int bits = 0; bits < 16; ++bits)
    {
        const auto q = P::Quad::of (values[0][(bits >> 0) & 1], values[1][(bits >> 1) & 1], values[2][(bits >> 2) & 1], values[3][(bits >> 3) & 1]);
        const auto mask = q > P::Quad::both (2.0);
        EXPECT_EQ (mask.laneBits(), bits);
        EXPECT_EQ (mask.any(), bits != 0) << bits;
        EXPECT_EQ (mask.all(), bits == 15) << bits;
    }

    for (const double v : { 0.0, -0.0, 1.5, -2.5e-300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        const auto q = P::Quad::both (v), inRegisters = P::Quad::bothInRegisters (v);
        const auto pair = P::Pair::bothInRegisters (v);

        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_TRUE (sameBits (q.lane (lane), v)) << v << " lane " << lane;
            EXPECT_TRUE (sameBits (inRegisters.lane (lane), v)) << v << " lane " << lane;
            EXPECT_TRUE (sameBits (pair.lane (lane % 2), v)) << v << " lane " << lane;
        }

        EXPECT_EQ ((q >= P::Quad::both (0.0)).all(), v >= 0.0) << v;
        EXPECT_EQ ((q < P::Quad::both (0.0)).any(), v < 0.0) << v;
    }
}

namespace
{
/** Lanes of an Octo's curve parts, quotient and link that differ in any bit from those of
    its two Quads, each evaluated on its own. */
int octoMismatches (const P::Octo& x, const P::Quad& before, const P::clip_curves_detail::CurveShape& shape)
{
    using namespace P::stereo_curves;
    using P::clip_curves_detail::CurvePart;
    int mismatches = 0;

    const auto compare = [&mismatches] (const P::Octo& octo, const P::Quad& first, const P::Quad& second) {
        for (int lane = 0; lane < 4; ++lane)
            mismatches += (sameBits (octo.lane (lane), first.lane (lane)) ? 0 : 1) + (sameBits (octo.lane (4 + lane), second.lane (lane)) ? 0 : 1);
    };

    const auto both = evaluate<CurvePart::both> (x, shape);
    const auto first = evaluate<CurvePart::both> (x.low(), shape), second = evaluate<CurvePart::both> (x.high(), shape);
    compare (both.f, first.f, second.f);
    compare (both.A, first.A, second.A);
    compare (evaluate<CurvePart::value> (x, shape).f, evaluate<CurvePart::value> (x.low(), shape).f, evaluate<CurvePart::value> (x.high(), shape).f);
    compare (evaluate<CurvePart::integral, false, 0> (x, shape).A, evaluate<CurvePart::integral, false, 0> (x.low(), shape).A,
             evaluate<CurvePart::integral, false, 0> (x.high(), shape).A);

    // The quotient from each sample's predecessor, the first one's from `before`.
    const auto previousX = P::Octo::previous (before, x);
    const auto beforeA = evaluate<CurvePart::both> (before, shape).A;
    const auto previousA = P::Octo::previous (beforeA, both.A);
    compare (previousX, P::Quad::previous (before, x.low()), P::Quad::previous (x.low(), x.high()));
    compare (differenceQuotient (x, both.A, previousX, previousA, shape),
             differenceQuotient (x.low(), first.A, P::Quad::previous (before, x.low()), P::Quad::previous (beforeA, first.A), shape),
             differenceQuotient (x.high(), second.A, P::Quad::previous (x.low(), x.high()), P::Quad::previous (first.A, second.A), shape));

    const auto ratio = linkedGainRatio (x, 0.5, 0.7, shape);
    compare (applyLink (both.f, ratio), applyLink (first.f, linkedGainRatio (x.low(), 0.5, 0.7, shape)),
             applyLink (second.f, linkedGainRatio (x.high(), 0.5, 0.7, shape)));
    return mismatches;
}
} // namespace

TEST (ClipperCurveAccuracy, AnOctoGivesTheBitsOfItsTwoQuads)
{
    // Every mode, a table of knees and characters, with the vector maths and with the exact
    // one, over inputs from inside the knees to far past them, with steps wide and narrow
    // (the quotient's fallback): an Octo's curve parts, quotients and linked output against
    // its two Quads', bit for bit.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, evaluations = 0;

    forEveryModeKneeCharacterAndMaths ([&] (int mode, double knee, double character, bool exactMaths) {
        auto shape = makeCurveShape (0.5, knee, character, mode);
        shape.exactMaths = exactMaths;

        for (int i = -2000; i < 2000; i += 8)
        {
            double x[10];

            for (int lane = 0; lane < 10; ++lane)
                x[lane] = (i + lane) * (lane % 3 == 0 ? -7.0e-4 : 1.3e-3) + (i % 7 == 0 && lane == 7 ? 40.0 : 0.0);

            // A step below the fallback's 1e-5 in some samples.
            if (i % 3 == 0)
                x[5] = x[3] + 2.0e-6;

            const auto before = P::Quad::of (x[8], x[9], x[8] * 0.5, x[9] * 0.5);
            const auto octo = P::Octo { P::Quad::of (x[0], x[1], x[2], x[3]), P::Quad::of (x[4], x[5], x[6], x[7]) };
            mismatches += octoMismatches (octo, before, shape);
            ++evaluations;
        }
    });

    EXPECT_EQ (evaluations, 5 * 3 * 2 * 2 * 500);
    EXPECT_EQ (mismatches, 0);
}

namespace
{
/** The scratch and controls stage 2's pass at the host rate reads, as small as it needs. */
constexpr int hostRateSamples = 24;

struct HostRateScratch
{
    double stage1Out[hostRateSamples + 1][2], stage2In[hostRateSamples][2], tilt2[hostRateSamples][2], lowBand[hostRateSamples + 1][2];
    /** The wet history as one array of sample pairs: a pass stores two or four pairs at once
        from a pair's address, which the compiler checks against the whole array only when
        the pairs are not arrays of their own. */
    struct Pairs
    {
        double* operator[] (int i) noexcept { return values + 2 * i; }
        const double* operator[] (int i) const noexcept { return values + 2 * i; }
        double values[2 * hostRateSamples];
    } wet;
};

struct HostRateControls
{
    double ceiling = 0.5, character = 0.0, w2 = 0.0;
    float e2 = 0.8f;
    bool runStage2 = true, split = false, characterOff = true;
    P::clip_curves_detail::CurveShape shape2, softShape;
    double linear2 = 0.0;
};

/** A stretch for stage 2's pass at the host rate: from quiet to many times the ceiling (more
    with each level), the channels apart, and a few samples wholly inside the linear part
    (the link skipped). */
HostRateScratch hostRateStretch (int level)
{
    HostRateScratch c {};

    for (int i = 0; i <= hostRateSamples; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const double phase = 0.7 * i + 1.9 * ch + level;
            const double size = (i / 4) % 3 == 0 ? 0.1 : 0.4 * (1 + level);
            c.stage1Out[i][ch] = size * std::sin (phase);
            c.lowBand[i][ch] = 0.3 * size * std::cos (0.2 * phase);

            if (i < hostRateSamples)
            {
                c.stage2In[i][ch] = 1.3 * c.stage1Out[i][ch];
                c.tilt2[i][ch] = 0.5 * c.stage2In[i][ch];
            }
        }
    }

    return c;
}

/** Lanes in which two runs of stage 2's pass at the host rate differ in any bit: the wet
    output and the memories each run leaves. */
template <typename Memory>
int stage2PassMismatches (const HostRateScratch& a, const Memory& aMemory, const HostRateScratch& b, const Memory& bMemory)
{
    int mismatches = 0;

    for (int i = 0; i < hostRateSamples; ++i)
        for (int ch = 0; ch < 2; ++ch)
            mismatches += sameBits (a.wet[i][ch], b.wet[i][ch]) ? 0 : 1;

    for (const auto member : { &Memory::previousP2, &Memory::previousPS, &Memory::previousMid2, &Memory::stage2OutputPeak })
        for (int lane = 0; lane < 4; ++lane)
            mismatches += sameBits ((aMemory.*member).lane (lane), (bMemory.*member).lane (lane)) ? 0 : 1;

    return mismatches;
}

/** Lanes of stage 2's pass at the host rate, four samples at a time (runHostRateStage2), that
    differ in any bit from the same samples taken two at a time: the wet output and the
    memories the pass leaves. */
template <P::SimdPath path, bool link, bool mode4>
int hostRateStage2MismatchesOn (const HostRateScratch& input, const HostRateControls& k, int mode2)
{
    using steps = P::settled_core::Steps<path>;
    using Quad = P::QuadOn<path>;
    using P::clip_curves_detail::CurvePart;
    typename steps::HostRateStage2Memory start {};
    start.previousP2 = Quad::of (0.1, -0.2, 0.3, -0.4);
    start.previousMid2 = Quad::of (0.0, 0.0, 0.25, -0.5);

    auto byOctos = input, byQuads = input;
    auto octoMemory = start, quadMemory = start;
    steps::template runHostRateStage2<link, true, mode4, CurvePart::value> (byOctos, hostRateSamples, k, mode2, octoMemory);

    const auto mix = steps::template stage2Mix<true> (k);
    const auto w2 = Quad::both (k.w2);

    for (int i = 0; i < hostRateSamples; i += 2)
        steps::template hostRateStage2Samples<link, mode4, CurvePart::value, Quad> (byQuads, i, k, mix, mode2, w2, quadMemory);

    return stage2PassMismatches (byOctos, octoMemory, byQuads, quadMemory);
}

/** hostRateStage2Mismatches on both instruction-set paths' vectors (the SSE2 path's Halves and the AVX path's
    whole vectors): each path's own passes must agree. */
template <bool link, bool mode4>
int hostRateStage2Mismatches (const HostRateScratch& input, const HostRateControls& k, int mode2)
{
    return hostRateStage2MismatchesOn<P::SimdPath::sse2, link, mode4> (input, k, mode2) + hostRateStage2MismatchesOn<P::SimdPath::avx, link, mode4> (input, k, mode2);
}
} // namespace

TEST (ClipperCurveAccuracy, StageTwoAtTheHostRateGivesTheSameBitsFourSamplesAtATimeAsTwo)
{
    // Every mode, with and without the link, mode 4 with and without its low-band split, a
    // table of knees, characters and tilts, with the vector maths and with the exact one, over
    // stretches from inside the knees to far past them: the pass four samples at a time (as
    // Octos) against the same samples two at a time (as Quads), bit for bit.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, stretches = 0;

    forEveryModeKneeCharacterAndMaths ([&] (int mode, double knee, double character, bool exactMaths) {
        for (int level = 0; level < 6; ++level)
        {
            HostRateControls k;
            k.character = character;
            k.characterOff = character == 0.0;
            k.w2 = 0.15 * level;
            k.split = mode == 4 && level % 2 == 1;
            k.shape2 = makeCurveShape (k.ceiling, knee, character, mode);
            k.softShape = makeCurveShape (k.ceiling, knee, character, 0);
            k.shape2.exactMaths = k.softShape.exactMaths = exactMaths;
            k.linear2 = P::stereo_curves::linearLimit (k.shape2);

            const auto c = hostRateStretch (level);

            if (mode == 4)
            {
                mismatches += hostRateStage2Mismatches<true, true> (c, k, mode);
                mismatches += hostRateStage2Mismatches<false, true> (c, k, mode);
            }

            mismatches += hostRateStage2Mismatches<true, false> (c, k, mode);
            mismatches += hostRateStage2Mismatches<false, false> (c, k, mode);
            ++stretches;
        }
    });

    EXPECT_EQ (stretches, 5 * 3 * 2 * 2 * 6);
    EXPECT_EQ (mismatches, 0);
}

namespace
{
/** Lanes of stage 2's pass at the host rate as the core calls it (runHostRateStage2, which
    takes the loop with the settled switches as constants where the controls allow) that
    differ in any bit from the loop that tests every switch as it goes (hostRateStage2Pass
    with the controls as they are): the wet output and the memories the pass leaves. */
template <P::SimdPath path, bool link, bool mode4>
int knownSwitchesMismatchesOn (const HostRateScratch& input, const HostRateControls& k, int mode2)
{
    using steps = P::settled_core::Steps<path>;
    using Quad = P::QuadOn<path>;
    using P::clip_curves_detail::CurvePart;
    typename steps::HostRateStage2Memory start {};
    start.previousP2 = Quad::of (0.1, -0.2, 0.3, -0.4);
    start.previousPS = Quad::of (-0.3, 0.2, 0.1, 0.6);
    start.previousMid2 = Quad::of (0.0, 0.0, 0.25, -0.5);

    auto chosen = input, tested = input;
    auto chosenMemory = start, testedMemory = start;
    steps::template runHostRateStage2<link, true, mode4, CurvePart::value> (chosen, hostRateSamples, k, mode2, chosenMemory);
    steps::template hostRateStage2Pass<link, true, mode4, CurvePart::value> (tested, hostRateSamples, k, mode2, testedMemory);

    return stage2PassMismatches (chosen, chosenMemory, tested, testedMemory);
}

/** knownSwitchesMismatches on both instruction-set paths' vectors (the SSE2 path's Halves and the AVX path's
    whole vectors): each path's own passes must agree. */
template <bool link, bool mode4>
int knownSwitchesMismatches (const HostRateScratch& input, const HostRateControls& k, int mode2)
{
    return knownSwitchesMismatchesOn<P::SimdPath::sse2, link, mode4> (input, k, mode2) + knownSwitchesMismatchesOn<P::SimdPath::avx, link, mode4> (input, k, mode2);
}
} // namespace

TEST (ClipperCurveAccuracy, StageTwoAtTheHostRateGivesTheSameBitsWithTheSettledSwitchesKnownAsTested)
{
    // The settled controls as the core makes them (stage 2 on, mode 4 split, the character
    // off: 0 or just under the 1e-4 where it turns on) in every mode, knee, maths and level,
    // with and without the link, and controls the known loop must not take (stage 2 off,
    // the character on): the pass the core calls against the loop that tests each switch.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, stretches = 0;

    for (int mode = 0; mode < 5; ++mode)
        for (const double knee : { 0.0, 0.3, 1.0 })
            for (const double character : { 0.0, 5.0e-5, 0.7 })
                for (const bool runStage2 : { true, false })
                    for (const bool exactMaths : { false, true })
                        for (int level = 0; level < 6; ++level)
                        {
                            HostRateControls k;
                            k.character = character;
                            k.characterOff = character <= 1.0e-4;
                            k.w2 = 0.15 * level;
                            k.runStage2 = runStage2;
                            k.split = mode == 4 && runStage2;
                            k.shape2 = makeCurveShape (k.ceiling, knee, character, mode);
                            k.softShape = makeCurveShape (k.ceiling, 0.45, 0.0, 0);
                            k.shape2.exactMaths = k.softShape.exactMaths = exactMaths;
                            k.linear2 = P::stereo_curves::linearLimit (k.shape2);

                            const auto c = hostRateStretch (level);

                            if (mode == 4)
                            {
                                mismatches += knownSwitchesMismatches<true, true> (c, k, mode);
                                mismatches += knownSwitchesMismatches<false, true> (c, k, mode);
                            }
                            else
                            {
                                mismatches += knownSwitchesMismatches<true, false> (c, k, mode);
                                mismatches += knownSwitchesMismatches<false, false> (c, k, mode);
                            }

                            ++stretches;
                        }

    EXPECT_EQ (stretches, 5 * 3 * 3 * 2 * 2 * 6);
    EXPECT_EQ (mismatches, 0);
}

namespace
{
/** The scratch and controls stage 1's pass reads, as small as it needs. */
struct Stage1Scratch
{
    double driven[hostRateSamples + 1][2], stage1Out[hostRateSamples + 1][2], stage2In[hostRateSamples][2];
    double tilt2[hostRateSamples][2], lowBand[hostRateSamples + 1][2];
    float stage1Magnitude[hostRateSamples];
};

struct Stage1TestControls
{
    double threshold1 = 0.5, character = 0.0, w1 = 0.0, drive2 = 1.4, ceiling = 0.6;
    float e1 = 0.8f;
    bool runStage1 = true, characterOff = true, runStage2 = true, split = true;
    P::clip_curves_detail::CurveShape shape1;
    double linear1 = 0.0;
};

/** How many of stage 1's clip tests the samples before n fail: one clipped sample per
    sample with either channel past stage 1's threshold at its input or past the ceiling at
    stage 2's; oneChannel counts those where only one channel is past both. */
int clippedSamplesOf (const Stage1Scratch& after, int n, const Stage1TestControls& k, int& oneChannel)
{
    int clipped = 0;

    for (int i = 0; i < n; ++i)
    {
        int channels = 0;

        for (int ch = 0; ch < 2; ++ch)
            channels += std::abs (after.stage2In[i][ch]) > k.ceiling || std::abs (after.driven[1 + i][ch]) > k.threshold1 ? 1 : 0;

        clipped += channels > 0 ? 1 : 0;
        oneChannel += channels == 1 ? 1 : 0;
    }

    return clipped;
}

/** Lanes of stage 1's pass at the host rate over the first n samples, four samples at a time
    (runHostRateStage1), that differ in any bit from the same samples taken two at a time: its
    outputs, the magnitudes, the memories and peaks it leaves; its clip count against the
    samples that clipped (clippedSamplesOf, whose counts add to clipped and oneChannel); the
    first tilt's smoother it leaves against the recursion run sample by sample; and the second
    tilt and the low band it runs (each way) against runSecondTiltAndLowBand over the same
    stage-2 inputs, their values and the memories left. mode4 is the core's: where the
    controls' split is the same, the pass is the one that knows the switches. */
template <P::SimdPath path, bool link, bool mode4>
int hostRateStage1MismatchesOn (const Stage1Scratch& input, int n, const Stage1TestControls& k, int mode1, P::settled_core::Tilt tilt, int& clipped, int& oneChannel)
{
    using steps = P::settled_core::Steps<path>;
    using Quad = P::QuadOn<path>;
    using P::clip_curves_detail::CurvePart;
    typename steps::Stage1Memory start {};
    start.previousP1 = Quad::of (0.1, -0.2, 0.3, -0.4);
    start.tilt1 = P::Pair::of (0.25, -0.15);
    start.tilt2 = P::Pair::of (-0.05, 0.2);
    start.lowpass = { P::Pair::of (0.01, -0.003), P::Pair::of (-0.002, 0.0005) };
    // A low-pass near 90 Hz at 48 kHz.
    P::Biquad lowpass;
    lowpass.b0 = lowpass.b2 = 3.4e-5;
    lowpass.b1 = 6.8e-5;
    lowpass.a1 = -1.9833;
    lowpass.a2 = 0.98344;

    auto byOctos = input, byQuads = input;
    auto octoMemory = start, quadMemory = start;
    steps::template runHostRateStage1<link, mode4, CurvePart::value> (byOctos, n, k, lowpass, mode1, true, true, tilt, octoMemory);

    const auto q = steps::Stage1Controls::of (k);
    const typename steps::template LowBandControls<false, mode4> low { k.runStage2, k.split, lowpass };

    for (int i = 0; i < n; i += 2)
        steps::template hostRateStage1Samples<link, CurvePart::value, P::stereo_curves::anyMode, Quad> (byQuads, i, n, k, q, low, mode1, true, true, tilt, quadMemory);

    const int expectedClipped = clippedSamplesOf (byQuads, n, k, oneChannel);
    clipped += expectedClipped;
    int mismatches = octoMemory.clipped == expectedClipped ? 0 : 1;

    for (int i = 0; i < hostRateSamples; ++i)
    {
        mismatches += byOctos.stage1Magnitude[i] == byQuads.stage1Magnitude[i] ? 0 : 1;

        for (int ch = 0; ch < 2; ++ch)
            mismatches += (sameBits (byOctos.stage1Out[1 + i][ch], byQuads.stage1Out[1 + i][ch]) ? 0 : 1)
                          + (sameBits (byOctos.stage2In[i][ch], byQuads.stage2In[i][ch]) ? 0 : 1);
    }

    for (const auto member : { &steps::Stage1Memory::previousP1, &steps::Stage1Memory::stage1Peak, &steps::Stage1Memory::stage2InputPeak })
        for (int lane = 0; lane < 4; ++lane)
            mismatches += sameBits ((octoMemory.*member).lane (lane), (quadMemory.*member).lane (lane)) ? 0 : 1;

    for (int ch = 0; ch < 2; ++ch)
    {
        double t = start.tilt1.lane (ch);

        for (int i = 0; i < n; ++i)
            t = t * tilt.keep.lane (ch) + input.driven[1 + i][ch] * tilt.take.lane (ch);

        mismatches += (sameBits (octoMemory.tilt1.lane (ch), t) ? 0 : 1) + (sameBits (quadMemory.tilt1.lane (ch), t) ? 0 : 1);
    }

    auto separately = byQuads;
    typename steps::Lanes lanes {};
    lanes.tilt2 = start.tilt2;
    lanes.lowpass = start.lowpass;
    steps::runSecondTiltAndLowBand (separately, n, k, tilt, lowpass, lanes);

    for (const auto* passed : { &byOctos, &byQuads })
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                mismatches += (sameBits (passed->tilt2[i][ch], separately.tilt2[i][ch]) ? 0 : 1) + (sameBits (passed->lowBand[1 + i][ch], separately.lowBand[1 + i][ch]) ? 0 : 1);

    for (const auto* memory : { &octoMemory, &quadMemory })
        for (int ch = 0; ch < 2; ++ch)
            mismatches += (sameBits (memory->tilt2.lane (ch), lanes.tilt2.lane (ch)) ? 0 : 1) + (sameBits (memory->lowpass.z1.lane (ch), lanes.lowpass.z1.lane (ch)) ? 0 : 1)
                          + (sameBits (memory->lowpass.z2.lane (ch), lanes.lowpass.z2.lane (ch)) ? 0 : 1);

    return mismatches;
}

/** hostRateStage1Mismatches on both instruction-set paths' vectors (the SSE2 path's Halves and the AVX path's
    whole vectors): each path's own passes must agree. */
template <bool link, bool mode4>
int hostRateStage1Mismatches (const Stage1Scratch& input, int n, const Stage1TestControls& k, int mode1, P::settled_core::Tilt tilt, int& clipped, int& oneChannel)
{
    // The samples that clipped counted once; the AVX path's count must be the same.
    const int clippedBefore = clipped, oneChannelBefore = oneChannel;
    int clippedOnAvx = 0, oneChannelOnAvx = 0;
    const int mismatches = hostRateStage1MismatchesOn<P::SimdPath::sse2, link, mode4> (input, n, k, mode1, tilt, clipped, oneChannel)
                           + hostRateStage1MismatchesOn<P::SimdPath::avx, link, mode4> (input, n, k, mode1, tilt, clippedOnAvx, oneChannelOnAvx);
    return mismatches + (clippedOnAvx == clipped - clippedBefore && oneChannelOnAvx == oneChannel - oneChannelBefore ? 0 : 1);
}
} // namespace

TEST (ClipperCurveAccuracy, StageOneAtTheHostRateGivesTheSameBitsFourSamplesAtATimeAsTwo)
{
    // Every mode, with and without the link, a table of knees, characters and tilts, with the
    // vector maths and with the exact one, over stretches from inside the knees to far past
    // them: the pass four samples at a time (as Octos) against the same samples two at a
    // time (as Quads), bit for bit, over stretches of whole Octos and with a Quad after
    // them; and the clip count the samples' clip tests give.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, stretches = 0, clipped = 0, oneChannel = 0, samples = 0;

    for (int mode = 0; mode < 5; ++mode)
    {
        for (const double knee : { 0.0, 0.3, 1.0 })
        {
            for (const double character : { 0.0, 0.7 })
            {
                for (const bool exactMaths : { false, true })
                {
                    for (int level = 0; level < 6; ++level)
                    {
                        Stage1TestControls k;
                        k.character = character;
                        k.characterOff = character == 0.0;
                        k.w1 = 0.15 * level;
                        k.shape1 = makeCurveShape (k.threshold1, knee, character, mode);
                        k.shape1.exactMaths = exactMaths;
                        k.linear1 = P::stereo_curves::linearLimit (k.shape1);

                        Stage1Scratch c {};

                        for (int i = 0; i <= hostRateSamples; ++i)
                        {
                            for (int ch = 0; ch < 2; ++ch)
                            {
                                // From quiet to many times the threshold, the channels apart.
                                const double phase = 0.7 * i + 1.9 * ch + level;
                                const double size = (i / 4) % 3 == 0 ? 0.1 : 0.4 * (1 + level);
                                c.driven[i][ch] = size * std::sin (phase);
                            }
                        }

                        // The first tilt's smoother, from slow to fast.
                        const double take = 0.02 + 0.15 * level;
                        const P::settled_core::Tilt tilt { P::Pair::both (1.0 - take), P::Pair::both (take) };

                        for (const int n : { hostRateSamples, hostRateSamples - 2 })
                        {
                            // The link on and off, each with the pass that knows the low band's
                            // switches (mode 4's core, which splits) and with the one that tests them.
                            mismatches += hostRateStage1Mismatches<true, true> (c, n, k, mode, tilt, clipped, oneChannel)
                                          + hostRateStage1Mismatches<false, true> (c, n, k, mode, tilt, clipped, oneChannel)
                                          + hostRateStage1Mismatches<true, false> (c, n, k, mode, tilt, clipped, oneChannel)
                                          + hostRateStage1Mismatches<false, false> (c, n, k, mode, tilt, clipped, oneChannel);
                            samples += 4 * n;
                        }

                        ++stretches;
                    }
                }
            }
        }
    }

    EXPECT_EQ (stretches, 5 * 3 * 2 * 2 * 6);
    EXPECT_EQ (mismatches, 0);
    // The table holds samples that clip, with one channel and with both, and samples that don't.
    EXPECT_GT (oneChannel, 0);
    EXPECT_GT (clipped, oneChannel);
    EXPECT_LT (clipped, samples);
}

namespace
{
/** The scratch and controls the oversampled mode 4's low band pass reads and writes. */
struct LowBandScratch
{
    double stage2In[hostRateSamples][2], tilt2[hostRateSamples][2], lowBand[hostRateSamples + 1][2], softLinkGain[hostRateSamples][2];
};

struct LowBandTestControls
{
    double ceiling = 0.6, character = 0.0, w2 = 0.0, linear2 = 0.0;
    bool runStage2 = true, split = true, characterOff = true;
    P::clip_curves_detail::CurveShape shape2;
};

/** Lanes of the oversampled mode 4's second tilt, low band and soft-clip link factor over n
    samples as one pass (runLowBandAndSoftClipLink) that differ in any bit from the same
    steps taken apart: runSecondTiltAndLowBand over the stretch, then softClipLinkGain of
    each pair's tilted input as the high band's pass makes it. The values, the factors
    (where linked with stage 2 running, the only ones the soft clip reads) and the memories
    left. */
template <P::SimdPath path, bool link>
int lowBandPassMismatchesOn (const LowBandScratch& input, int n, const LowBandTestControls& k, P::settled_core::Tilt tilt)
{
    using steps = P::settled_core::Steps<path>;
    using Quad = P::QuadOn<path>;
    P::Biquad lowpass;
    lowpass.b0 = lowpass.b2 = 3.4e-5;
    lowpass.b1 = 6.8e-5;
    lowpass.a1 = -1.9833;
    lowpass.a2 = 0.98344;

    typename steps::Lanes start {};
    start.tilt2 = P::Pair::of (-0.05, 0.2);
    start.lowpass = { P::Pair::of (0.01, -0.003), P::Pair::of (-0.002, 0.0005) };

    auto onePass = input, apart = input;
    auto passLanes = start, apartLanes = start;
    steps::template runLowBandAndSoftClipLink<link> (onePass, n, k, tilt, lowpass, passLanes);
    steps::runSecondTiltAndLowBand (apart, n, k, tilt, lowpass, apartLanes);

    const bool factors = link && k.runStage2;
    const auto w2 = Quad::bothInRegisters (k.w2);

    if (factors)
        for (int i = 0; i < n; i += 2)
            steps::softClipLinkGain (k, steps::tiltedInput (Quad::load (apart.stage2In[i]), Quad::load (apart.tilt2[i]), w2)).store (apart.softLinkGain[i]);

    int mismatches = 0;

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            mismatches += (sameBits (onePass.tilt2[i][ch], apart.tilt2[i][ch]) ? 0 : 1) + (sameBits (onePass.lowBand[1 + i][ch], apart.lowBand[1 + i][ch]) ? 0 : 1);

            if (factors)
                mismatches += sameBits (onePass.softLinkGain[i][ch], apart.softLinkGain[i][ch]) ? 0 : 1;
        }
    }

    for (int ch = 0; ch < 2; ++ch)
        mismatches += (sameBits (passLanes.tilt2.lane (ch), apartLanes.tilt2.lane (ch)) ? 0 : 1) + (sameBits (passLanes.lowpass.z1.lane (ch), apartLanes.lowpass.z1.lane (ch)) ? 0 : 1)
                      + (sameBits (passLanes.lowpass.z2.lane (ch), apartLanes.lowpass.z2.lane (ch)) ? 0 : 1);

    return mismatches;
}

/** lowBandPassMismatches on both instruction-set paths' vectors (the SSE2 path's Halves and the AVX path's
    whole vectors): each path's own passes must agree. */
template <bool link>
int lowBandPassMismatches (const LowBandScratch& input, int n, const LowBandTestControls& k, P::settled_core::Tilt tilt)
{
    return lowBandPassMismatchesOn<P::SimdPath::sse2, link> (input, n, k, tilt) + lowBandPassMismatchesOn<P::SimdPath::avx, link> (input, n, k, tilt);
}
} // namespace

TEST (ClipperCurveAccuracy, TheOversampledLowBandPassGivesTheSameBitsAsItsStepsApart)
{
    // A table of ceilings, knees, characters and second tilts, stage 2 on and off, split and
    // not, the link on and off, over stretches from quiet to far past the ceiling with the
    // channels apart: the second tilt, the low band and the soft clip's link factor from one
    // pass, bit for bit as the steps give them one after the other.
    using P::clip_curves_detail::makeCurveShape;
    int mismatches = 0, cases = 0, following = 0, factorsSeen = 0;

    for (const double ceiling : { 0.25, 0.6, 1.0 })
    {
        for (const double knee : { 0.0, 0.3, 1.0 })
        {
            for (const double character : { 0.0, 0.7 })
            {
                for (int level = 0; level < 4; ++level)
                {
                    for (const bool runStage2 : { true, false })
                    {
                        for (const bool split : { true, false })
                        {
                            LowBandTestControls k;
                            k.ceiling = ceiling;
                            k.character = character;
                            k.characterOff = character == 0.0;
                            k.w2 = 0.2 * level;
                            k.runStage2 = runStage2;
                            k.split = split;
                            k.shape2 = makeCurveShape (ceiling, knee, character, 4);
                            k.linear2 = P::stereo_curves::linearLimit (k.shape2);

                            LowBandScratch c {};

                            for (int i = 0; i < hostRateSamples; ++i)
                            {
                                for (int ch = 0; ch < 2; ++ch)
                                {
                                    // From quiet to many times the ceiling, the channels apart.
                                    const double phase = 0.6 * i + 2.3 * ch + level;
                                    const double size = (i / 4) % 3 == 0 ? 0.05 : 0.5 * (1 + level) * (ch == 0 ? 1.0 : 0.4);
                                    c.stage2In[i][ch] = size * std::sin (phase);
                                }
                            }

                            const double take = 0.03 + 0.2 * level;
                            const P::settled_core::Tilt tilt { P::Pair::both (1.0 - take), P::Pair::both (take) };

                            for (const int n : { hostRateSamples, hostRateSamples - 2 })
                                mismatches += lowBandPassMismatches<true> (c, n, k, tilt) + lowBandPassMismatches<false> (c, n, k, tilt);

                            if (runStage2)
                            {
                                // The factors the pass leaves: the table has channels that follow the other.
                                LowBandScratch linked = c;
                                P::settled_core::Steps<P::SimdPath::sse2>::Lanes lanes {};
                                P::settled_core::Steps<P::SimdPath::sse2>::runLowBandAndSoftClipLink<true> (linked, hostRateSamples, k, tilt, P::Biquad {}, lanes);

                                for (int i = 0; i < hostRateSamples; ++i)
                                    for (int ch = 0; ch < 2; ++ch)
                                        following += linked.softLinkGain[i][ch] < 1.0 ? 1 : 0;

                                factorsSeen += 2 * hostRateSamples;
                            }

                            ++cases;
                        }
                    }
                }
            }
        }
    }

    EXPECT_EQ (cases, 3 * 3 * 2 * 4 * 2 * 2);
    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (following, 0);
    EXPECT_LT (following, factorsSeen);
}

TEST (ClipperCurveAccuracy, AnOctosMaskAnswersAnyAndAllAsItsLaneBits)
{
    // Every one of the 256 masks, made by comparing lanes against a threshold: the lane bits,
    // any () and all () agree with the lanes the mask has set, and select takes each lane
    // by it.
    for (int bits = 0; bits < 256; ++bits)
    {
        double lanes[8];

        for (int lane = 0; lane < 8; ++lane)
            lanes[lane] = ((bits >> lane) & 1) != 0 ? 3.0 : 1.0;

        const auto o = P::Octo { P::Quad::of (lanes[0], lanes[1], lanes[2], lanes[3]), P::Quad::of (lanes[4], lanes[5], lanes[6], lanes[7]) };
        const auto mask = o > P::Octo::both (2.0);
        EXPECT_EQ (mask.laneBits(), bits);
        EXPECT_EQ (mask.any(), bits != 0) << bits;
        EXPECT_EQ (mask.all(), bits == 255) << bits;

        const auto picked = P::Octo::select (mask, P::Octo::both (-1.0), o);

        for (int lane = 0; lane < 8; ++lane)
        {
            EXPECT_EQ (mask.lane (lane), ((bits >> lane) & 1) != 0) << bits;
            EXPECT_EQ (picked.lane (lane), mask.lane (lane) ? -1.0 : lanes[lane]) << bits;
        }
    }
}

TEST (ClipperCurveAccuracy, EveryCurveAndFactorStaysWithinAMillionthOfTheExactCurves)
{
    const auto driven = S::makeInput (6);
    const auto quiet = makeSine (0.25, 1234.5);
    std::vector<AccuracyRow> rows;

    for (const auto* signal : { "driven", "quiet sine" })
        for (int mode = 0; mode < 5; ++mode)
            for (int oversample = 0; oversample <= 4; ++oversample)
                for (int linearPhase = 0; linearPhase <= (oversample > 0 ? 1 : 0); ++linearPhase)
                    rows.push_back ({ signal, mode, oversample, linearPhase });

    std::printf ("largest output difference, vector curve maths against the exact curves\n%-11s %-5s %-9s %-10s %s\n", "signal", "curve", "setting", "difference", "samples not bit-identical");

    for (const auto& row : rows)
    {
        S::Scenario s;
        const bool isDriven = row.signal[0] == 'd';
        s.parameters = { { P::Oversample, row.oversample }, { P::LinearPhase, row.linearPhase }, { P::Mode, row.mode }, { P::Mode1, row.mode }, { P::DualStage, 1 } };

        if (isDriven)
            for (const auto& p : std::vector<std::pair<int, double>> { { P::Input, 6.0 }, { P::Drive, 6.0 }, { P::Stage2, 6.0 }, { P::Ceiling, -6.0 },
                                                                       { P::CeilingGuard, 2.0 }, { P::StereoLink, 1.0 }, { P::Character, 50.0 }, { P::Knee, 50.0 } })
                s.parameters.push_back (p);

        std::vector<float> vector, exact;
        renderWithBoth ([&] (std::vector<float>& out) { S::render (s, isDriven ? driven : quiet, out); }, vector, exact);
        const auto d = largestOutputDifference (vector, exact, 1);
        const auto setting = row.oversample == 0 ? std::string ("1x") : std::to_string (1 << row.oversample) + "x " + (row.linearPhase != 0 ? "FIR" : "IIR");
        std::printf ("%-11s %-5d %-9s %-10.3g %d\n", row.signal, row.mode, setting.c_str(), d, samplesNotBitIdentical (vector, exact));
        EXPECT_LE (d, 1.0e-6) << row.signal << ", curve " << row.mode << ", " << setting;
    }
}

// The equivalence renders of bench/orvo_clip_compare.sh in six shares (scenario k in share k % 6).
class ClipperCurveAccuracyShares : public testing::TestWithParam<int>
{
};

TEST_P (ClipperCurveAccuracyShares, EquivalenceRendersStayWithinAMillionthOfTheExactCurves)
{
    const auto scenarios = S::makeScenarios();
    const auto inputs = S::makeInputs();
    std::vector<size_t> share;

    for (auto k = (size_t) GetParam(); k < scenarios.size(); k += 6)
        share.push_back (k);

    std::vector<float> vector, exact;
    renderWithBoth (
        [&] (std::vector<float>& out) {
            for (auto k : share)
                S::render (scenarios[k], S::inputOf (inputs, scenarios[k], k), out);
        },
        vector, exact);

    ASSERT_EQ (vector.size(), exact.size());
    EXPECT_LE (largestOutputDifference (vector, exact, share.size()), 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (Shares, ClipperCurveAccuracyShares, testing::Range (0, 6));

TEST (ClipperCurveAccuracy, ANearlyEqualStepTakesTheExactCurveAtItsMidpointBitForBit)
{
    // Where the step from the previous input is below 1e-5 the antiderivative's difference
    // quotient is ill-conditioned, and the anti-aliased curve takes f at the step's midpoint
    // instead: that value must be the scalar curve's own, bit for bit, whatever maths the
    // knees use elsewhere, for every mode, knee and character, on both vector widths and in
    // either lane; a step of at least 1e-5 takes the quotient (as a product with the step's
    // reciprocal, within two roundings; the exact reference divides). A table of steps at and
    // around the switch, and of positions below, across and far past the knees.
    using namespace P::stereo_curves;
    using P::clip_curves_detail::CurvePart;
    const double steps[] = { 0.0, 1.0e-300, -1.0e-300, 1.0e-12, -3.0e-9, 9.99e-6, -9.99e-6, std::nextafter (1.0e-5, 0.0), 1.0e-5, -1.0e-5, 2.5e-5, 0.3 };
    int narrowChecked = 0, wideChecked = 0;

    for (int mode = 0; mode < 5; ++mode)
    {
        for (const double threshold : { 0.5, 1.0 })
        {
            for (const double knee : { 0.0, 0.3, 1.0 })
            {
                for (const double character : { 0.0, 0.7 })
                {
                    auto shape = P::clip_curves_detail::makeCurveShape (threshold, knee, character, mode);
                    shape.exactMaths = false;
                    auto reference = shape;
                    reference.exactMaths = true;

                    for (int i = -300; i <= 300; ++i)
                    {
                        const double p0 = i * 0.0123 + (i % 11 == 0 ? 37.0 : 0.0);

                        for (const double step : steps)
                        {
                            const double p = p0 + step;
                            const auto here = evaluate<CurvePart::both> (P::Pair::of (p, -p), shape);
                            const auto before = evaluate<CurvePart::both> (P::Pair::of (p0, -p0), shape);
                            const auto pair = differenceQuotient (P::Pair::of (p, -p), here.A, P::Pair::of (p0, -p0), before.A, shape);
                            const auto quad = differenceQuotient (P::Quad::of (p, -p, p0, p), P::Quad::of (here.A.lane (0), here.A.lane (1), before.A.lane (0), here.A.lane (0)),
                                                                  P::Quad::of (p0, -p0, p, p0), P::Quad::of (before.A.lane (0), before.A.lane (1), here.A.lane (0), before.A.lane (0)), shape);
                            const double actualStep = p - p0;

                            for (int lane = 0; lane < 2; ++lane)
                            {
                                const double sign = lane == 0 ? 1.0 : -1.0;
                                const double got[3] = { pair.lane (lane), quad.lane (lane), lane == 0 ? quad.lane (3) : quad.lane (2) };
                                // Quad lane 2 runs from p back to p0 (the step negated), lane 3 is lane 0 again.
                                const double midpoints[3] = { 0.5 * (sign * p + sign * p0), 0.5 * (sign * p + sign * p0), lane == 0 ? 0.5 * (p + p0) : 0.5 * (p0 + p) };

                                for (int k = 0; k < 3; ++k)
                                {
                                    if (std::abs (actualStep) < 1.0e-5)
                                    {
                                        const auto exact = P::clip_curves_detail::evaluate<CurvePart::value> (midpoints[k], shape).f;
                                        ASSERT_EQ (std::memcmp (&got[k], &exact, sizeof (double)), 0)
                                            << "mode " << mode << ", threshold " << threshold << ", knee " << knee << ", character " << character
                                            << ", p0 " << p0 << ", step " << step << ", lane " << lane << ", form " << k << ": " << got[k] << " against " << exact;
                                        ++narrowChecked;
                                    }
                                    else
                                    {
                                        EXPECT_TRUE (std::isfinite (got[k]));
                                        ++wideChecked;
                                    }
                                }
                            }

                            if (std::abs (actualStep) >= 1.0e-5)
                            {
                                // A's difference times the step's reciprocal, within two roundings
                                // of the quotient; the reference shape divides as written.
                                const auto quotient = (here.A.lane (0) - before.A.lane (0)) / actualStep;
                                EXPECT_LE (std::abs (pair.lane (0) - quotient), 1.5 * std::numeric_limits<double>::epsilon() * std::abs (quotient));
                                EXPECT_EQ (differenceQuotient (P::Pair::of (p, -p), here.A, P::Pair::of (p0, -p0), before.A, reference).lane (0), quotient);
                            }
                        }
                    }
                }
            }
        }
    }

    EXPECT_GT (narrowChecked, 0);
    EXPECT_GT (wideChecked, 0);
}

TEST (ClipperCurveAccuracy, ABadValueInOneLaneOfTheQuotientLeavesTheOtherLanesAsTheyWere)
{
    // The quotient takes each lane's own reciprocal, nothing shared between lanes: a NaN, an
    // infinity or a huge value as the input or the antiderivative of one lane (or a step too
    // narrow for the quotient there) leaves every other lane of the pair and the quad what it
    // is without that lane, bit for bit, for the tanh knee and the cubic curve.
    using namespace P::stereo_curves;
    using P::clip_curves_detail::CurvePart;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double bad[] = { nan, inf, -inf, 1.0e300, -1.0e300 };
    const double p[4] = { 0.61, -0.83, 0.47, -0.12 }, p0[4] = { 0.52, -0.79, 0.58, -0.31 };
    int checked = 0;

    for (const int mode : { 0, 4 })
    {
        const auto shape = P::clip_curves_detail::makeCurveShape (0.5, 0.45, 0.0, mode);
        const auto quadOf = [] (const double (&v)[4]) { return P::Quad::of (v[0], v[1], v[2], v[3]); };
        const auto clean = [&] (const double (&x)[4], const double (&x0)[4]) {
            return differenceQuotient (quadOf (x), evaluate<CurvePart::integral> (quadOf (x), shape).A, quadOf (x0),
                                       evaluate<CurvePart::integral> (quadOf (x0), shape).A, shape);
        };
        const auto expected = clean (p, p0);

        for (int badLane = 0; badLane < 4; ++badLane)
        {
            for (const double b : bad)
            {
                for (const int where : { 0, 1, 2, 3 }) // the input, the previous input, A, both inputs equal
                {
                    double x[4], x0[4];
                    std::copy (p, p + 4, x);
                    std::copy (p0, p0 + 4, x0);

                    if (where == 0) x[badLane] = b;
                    if (where == 1) x0[badLane] = b;
                    if (where == 3) x0[badLane] = x[badLane];

                    auto A = evaluate<CurvePart::integral> (quadOf (x), shape).A;
                    const auto A0 = evaluate<CurvePart::integral> (quadOf (x0), shape).A;

                    if (where == 2)
                        A = A.withLane (badLane, b);

                    const auto quad = differenceQuotient (quadOf (x), A, quadOf (x0), A0, shape);
                    const auto pair = differenceQuotient (P::Pair::of (x[badLane & 2], x[(badLane & 2) + 1]), P::Pair::of (A.lane (badLane & 2), A.lane ((badLane & 2) + 1)),
                                                          P::Pair::of (x0[badLane & 2], x0[(badLane & 2) + 1]), P::Pair::of (A0.lane (badLane & 2), A0.lane ((badLane & 2) + 1)), shape);

                    for (int lane = 0; lane < 4; ++lane)
                    {
                        if (lane == badLane)
                            continue;

                        EXPECT_TRUE (sameBits (quad.lane (lane), expected.lane (lane))) << "mode " << mode << ", bad lane " << badLane << " (" << b << ", " << where << "), lane " << lane;

                        if ((lane & 2) == (badLane & 2))
                        {
                            EXPECT_TRUE (sameBits (pair.lane (lane & 1), expected.lane (lane))) << "mode " << mode << ", bad lane " << badLane << ", pair lane " << (lane & 1);
                        }

                        ++checked;
                    }
                }
            }
        }
    }

    EXPECT_EQ (checked, 2 * 4 * 5 * 4 * 3);
}
