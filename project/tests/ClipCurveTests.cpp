#include "project/orvo_clip/ClipCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using namespace project::orvo_clip;

double curveValue (double x, double T, double k, double c, int mode)
{
    double f, A;
    clipCurve (x, T, k, c, mode, f, A);
    return f;
}

double curveIntegral (double x, double T, double k, double c, int mode)
{
    double f, A;
    clipCurve (x, T, k, c, mode, f, A);
    return A;
}

struct CurveCase
{
    int mode;
    double f[5]; // at 0.5, 1, 2, -1, -2
    double A1;
};

TEST (ClipCurves, MatchTheDesignTableAtFullKneeAndCharacter)
{
    const CurveCase cases[] = {
        { 0, { 0.5, 0.947551, 0.999993, -0.947551, -0.999993 }, 0.496795 },
        { 1, { 0.4375, 0.625, 0.775, -0.625, -0.775 }, 0.391355 },
        { 2, { 0.494730, 0.833116, 0.989202, -0.778700, -0.799969 }, 0.467553 },
        { 3, { 0.485115, 0.740147, 0.880623, -0.661908, -0.703866 }, 0.441486 },
        { 4, { 0.498379, 0.900741, 1.0, -0.900741, -1.0 }, 0.483374 },
    };
    const double xs[5] = { 0.5, 1.0, 2.0, -1.0, -2.0 };

    for (const auto& c : cases)
    {
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (curveValue (xs[i], 1.0, 1.0, 1.0, c.mode), c.f[i], 1.0e-6) << "mode " << c.mode << " x " << xs[i];

        EXPECT_NEAR (curveIntegral (1.0, 1.0, 1.0, 1.0, c.mode), c.A1, 1.0e-6) << "mode " << c.mode;
    }
}

TEST (ClipCurves, AreContinuousAndTheAntiderivativeSlopeIsTheCurve)
{
    const double T = 0.7;

    for (int mode = 0; mode <= 5; ++mode)
        for (double k : { 0.0, 0.3, 1.0 })
            for (double c : { 0.0, 0.5, 1.0 })
            {
                double maxSlopeError = 0.0;
                double previousF = curveValue (-3.0, T, k, c, mode);
                double previousA = curveIntegral (-3.0, T, k, c, mode);
                const double step = 1.0e-4;

                EXPECT_EQ (curveIntegral (0.0, T, k, c, mode), 0.0);

                for (double x = -3.0 + step; x <= 3.0; x += step)
                {
                    const auto f = curveValue (x, T, k, c, mode);
                    const auto A = curveIntegral (x, T, k, c, mode);

                    // No curve is steeper than the identity, so a jump shows as a larger step.
                    ASSERT_LE (std::abs (f - previousF), step * (1.0 + 1.0e-6)) << "mode " << mode << " k " << k << " c " << c << " x " << x;
                    ASSERT_LE (std::abs (A - previousA), step * 3.0 + 1.0e-12) << "mode " << mode << " x " << x;

                    // Central difference of A against f, away from the hard corners where f has a kink.
                    const double h = 1.0e-6;
                    const auto slope = (curveIntegral (x + h, T, k, c, mode) - curveIntegral (x - h, T, k, c, mode)) / (2.0 * h);
                    maxSlopeError = std::max (maxSlopeError, std::abs (slope - f));

                    previousF = f;
                    previousA = A;
                }

                EXPECT_LT (maxSlopeError, 1.0e-5) << "mode " << mode << " k " << k << " c " << c;
            }
}

TEST (ClipCurves, KneeShapesAtTheirLimits)
{
    // Mode 0 without knee is a hard clip at the threshold.
    EXPECT_DOUBLE_EQ (curveValue (0.99, 1.0, 0.0, 0.0, 0), 0.99);
    EXPECT_DOUBLE_EQ (curveValue (1.5, 1.0, 0.0, 0.0, 0), 1.0);
    EXPECT_DOUBLE_EQ (curveValue (-1.5, 1.0, 0.0, 0.0, 0), -1.0);

    // Mode 1 bends from 0.45 T and never reaches T.
    EXPECT_DOUBLE_EQ (curveValue (0.45, 1.0, 0.0, 0.0, 1), 0.45);
    EXPECT_LT (curveValue (0.46, 1.0, 0.0, 0.0, 1), 0.46);
    EXPECT_LT (curveValue (1000.0, 1.0, 0.0, 0.0, 1), 1.0);

    // Asymmetric modes clip their negative half lower.
    EXPECT_NEAR (curveValue (-1000.0, 1.0, 0.0, 1.0, 2), -0.8, 1.0e-9);
    EXPECT_NEAR (curveValue (-1000.0, 1.0, 0.0, 1.0, 3), -0.73, 1.0e-3);

    // Mode 4 reaches T with zero slope at 1.25 T (k = 0) and stays there.
    EXPECT_DOUBLE_EQ (curveValue (1.25, 1.0, 0.0, 0.0, 4), 1.0);
    // Zero slope there: a distance d below, 1 - f = d^2 / u - d^3 / (3 u^2) with span u = 0.75.
    const double d = 1.0e-3, u = 0.75;
    EXPECT_NEAR (1.0 - curveValue (1.25 - d, 1.0, 0.0, 0.0, 4), d * d / u - d * d * d / (3.0 * u * u), 1.0e-13);
    EXPECT_DOUBLE_EQ (curveValue (3.0, 1.0, 0.0, 0.0, 4), 1.0);

    // Far above the knee the tanh modes' antiderivative grows linearly (slope = ceiling).
    const auto a1 = curveIntegral (100.0, 1.0, 1.0, 0.0, 0);
    const auto a2 = curveIntegral (101.0, 1.0, 1.0, 0.0, 0);
    EXPECT_NEAR (a2 - a1, 1.0, 1.0e-12);
}

TEST (ClipCurves, CharacterShapeAddsEvenAndOddTerms)
{
    EXPECT_DOUBLE_EQ (characterShape (0.37, 1.0, 0.0, 0), 0.37);
    EXPECT_NEAR (characterShape (1.0, 1.0, 1.0, 0), 1.06, 1.0e-12);
    EXPECT_NEAR (characterShape (-1.0, 1.0, 1.0, 0), -1.01, 1.0e-12);

    // A threshold below 0.1 is computed as 0.1.
    EXPECT_DOUBLE_EQ (characterShape (0.2, 0.05, 1.0, 2), characterShape (0.2, 0.1, 1.0, 2));

    // Mode weights (even, odd) at r = 1: x + e c T / 2 + o c x / 2.
    const double weights[5][2] = { { 0.05, 0.07 }, { 0.05, 0.07 }, { 0.11, 0.10 }, { 0.14, 0.13 }, { 0.08, 0.15 } };

    for (int mode = 0; mode < 5; ++mode)
        EXPECT_NEAR (characterShape (0.5, 0.5, 1.0, mode), 0.5 + weights[mode][0] * 0.25 + weights[mode][1] * 0.25, 1.0e-12) << mode;
}

TEST (ClipCurves, LinkedGainRatio)
{
    EXPECT_EQ (linkedGainRatio (0.0, 1.0, 0.0, 0.0, 0), 1.0);
    EXPECT_EQ (linkedGainRatio (1.0e-7, 1.0, 0.0, 0.0, 0), 1.0);
    EXPECT_EQ (linkedGainRatio (0.3, 1.0, 0.0, 0.0, 4), 1.0);
    EXPECT_NEAR (linkedGainRatio (2.0, 1.0, 0.0, 0.0, 0), 0.5, 1.0e-12);
    EXPECT_NEAR (linkedGainRatio (-4.0, 1.0, 0.0, 0.0, 0), 0.25, 1.0e-12);
}

TEST (ClipCurves, LowpassAt90HzAndBiquadSettlesToZero)
{
    Biquad filter;
    lowpass90 (filter, 48000.0);

    // Unit gain at DC and -3 dB at 90 Hz: the Butterworth corner.
    EXPECT_NEAR (filter.b0 + filter.b1 + filter.b2, 1.0 + filter.a1 + filter.a2, 1.0e-12);

    const auto magnitudeAt = [] (const Biquad& b, double f, double fs) {
        const auto w = 2.0 * 3.141592653589793 * f / fs;
        const std::complex<double> z1 = std::polar (1.0, -w), z2 = std::polar (1.0, -2.0 * w);
        return std::abs ((b.b0 + b.b1 * z1 + b.b2 * z2) / (1.0 + b.a1 * z1 + b.a2 * z2));
    };

    EXPECT_NEAR (magnitudeAt (filter, 90.0, 48000.0), std::sqrt (0.5), 1.0e-6);

    // At a 200 Hz rate the corner is 0.42 of the rate, 84 Hz.
    Biquad slow;
    lowpass90 (slow, 200.0);
    EXPECT_NEAR (magnitudeAt (slow, 84.0, 200.0), std::sqrt (0.5), 1.0e-6);

    for (int i = 0; i < 100; ++i)
        filter.processSample (std::sin (i * 0.1));

    for (int i = 0; i < 100000 && (filter.z1 != 0.0 || filter.z2 != 0.0); ++i)
        filter.processSample (0.0);

    EXPECT_EQ (filter.z1, 0.0);
    EXPECT_EQ (filter.z2, 0.0);
}

} // namespace
