#include "project/orvo_clip/LimiterStage.h"
#include "project/tests/SimdPathTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
using project::orvo_clip::LimiterStage;

struct StereoSignal
{
    std::vector<float> left, right;
};

struct LimiterRun
{
    double threshold = 1.0;
    int mode = 2;
    bool linked = true;
    bool guardOff = false;
};

StereoSignal runLimiter (LimiterStage& limiter, const StereoSignal& in, LimiterRun settings)
{
    StereoSignal out { in.left, in.right };

    for (size_t i = 0; i < in.left.size(); ++i)
        limiter.processSample (out.left[i], out.right[i], settings.threshold, settings.mode, settings.linked, settings.guardOff);

    return out;
}

StereoSignal noiseSignal (int n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    StereoSignal s;

    for (int i = 0; i < n; ++i)
    {
        s.left.push_back (dist (rng));
        s.right.push_back (dist (rng));
    }

    return s;
}

struct LimiterTest : public simd_path_test::OnEachSimdPath
{
    void SetUp() override
    {
        OnEachSimdPath::SetUp();
        limiter.prepare (48000.0);
    }

    LimiterStage limiter;
};

TEST_P (LimiterTest, WithTheGuardOffTheSignalIsOnlyDelayedBy48Samples)
{
    const auto in = noiseSignal (2000, 3.0f, 1);

    for (const auto settings : { LimiterRun { 1.0, 0, true, false }, LimiterRun { 0.5, 2, true, true }, LimiterRun { 0.5, 1, false, true } })
    {
        limiter.reset();
        const auto out = runLimiter (limiter, in, settings);

        for (size_t i = 0; i < in.left.size(); ++i)
        {
            const auto expectedL = i >= 48 ? in.left[i - 48] : 0.0f;
            const auto expectedR = i >= 48 ? in.right[i - 48] : 0.0f;
            ASSERT_EQ (out.left[i], expectedL) << i;
            ASSERT_EQ (out.right[i], expectedR) << i;
        }
    }
}

TEST_P (LimiterTest, SamplePeakModeNeverExceedsTheThreshold)
{
    StereoSignal impulse { std::vector<float> (200, 0.0f), std::vector<float> (200, 0.0f) };
    impulse.left[10] = 2.0f;
    const auto out = runLimiter (limiter, impulse, { 1.0, 1, true, false });
    EXPECT_LE (std::abs (out.left[58]), 1.0f);
    EXPECT_GT (std::abs (out.left[58]), 0.99f);

    limiter.reset();
    const auto noisy = runLimiter (limiter, noiseSignal (20000, 4.0f, 2), { 0.5, 1, false, false });

    for (size_t i = 0; i < noisy.left.size(); ++i)
    {
        ASSERT_LE (std::abs (noisy.left[i]), 0.5f);
        ASSERT_LE (std::abs (noisy.right[i]), 0.5f);
    }
}

TEST_P (LimiterTest, TruePeakModeCatchesInterSamplePeaks)
{
    // A full-scale sine at a quarter of the rate with a 45 degree offset: samples at +-0.707,
    // true peak 1.0.
    StereoSignal sine;

    for (int i = 0; i < 4000; ++i)
    {
        const auto v = (float) std::sin (3.141592653589793 * 0.5 * i + 3.141592653589793 * 0.25);
        sine.left.push_back (v);
        sine.right.push_back (v);
    }

    const auto samplePeak = runLimiter (limiter, sine, { 0.8, 1, true, false });
    limiter.reset();
    const auto truePeak = runLimiter (limiter, sine, { 0.8, 2, true, false });

    float peak1 = 0, peak2 = 0;

    for (size_t i = 2000; i < 4000; ++i)
    {
        peak1 = std::max (peak1, std::abs (samplePeak.left[i]));
        peak2 = std::max (peak2, std::abs (truePeak.left[i]));
    }

    EXPECT_NEAR (peak1, 0.7071f, 1.0e-3f);
    // The reconstructed sine's amplitude is the sample peak times sqrt 2.
    EXPECT_LE (peak2 * std::sqrt (2.0f), 0.8f * 1.001f);
    EXPECT_GT (peak2 * std::sqrt (2.0f), 0.8f * 0.95f);
}

TEST_P (LimiterTest, AThresholdOfZeroActsAsTheSmallestThreshold)
{
    StereoSignal constant { std::vector<float> (300, 1.0f), std::vector<float> (300, 1.0f) };
    const auto out = runLimiter (limiter, constant, { 0.0, 1, true, false });

    for (size_t i = 100; i < 300; ++i)
        EXPECT_FLOAT_EQ (out.left[i], 1.0e-5f);
}

TEST_P (LimiterTest, LinkingAppliesTheLeftReductionToTheRight)
{
    StereoSignal in { std::vector<float> (400, 0.25f), std::vector<float> (400, 0.25f) };

    for (size_t i = 100; i < 140; ++i)
        in.left[i] = 2.0f;

    const auto linked = runLimiter (limiter, in, { 1.0, 1, true, false });
    limiter.reset();
    const auto unlinked = runLimiter (limiter, in, { 1.0, 1, false, false });

    // During the burst's output (48 samples later) the linked right channel is halved.
    EXPECT_NEAR (linked.right[148 + 10], 0.125f, 1.0e-4f);
    EXPECT_NEAR (linked.left[148 + 10], 1.0f, 1.0e-4f);
    EXPECT_EQ (unlinked.right[148 + 10], 0.25f);
    EXPECT_NEAR (unlinked.left[148 + 10], 1.0f, 1.0e-4f);
}

TEST_P (LimiterTest, GainRecoversWithTheTwentyMillisecondRelease)
{
    const int n = 6000;
    StereoSignal in { std::vector<float> ((size_t) n, 0.1f), std::vector<float> ((size_t) n, 0.1f) };
    in.left[100] = 2.0f;
    const auto out = runLimiter (limiter, in, { 1.0, 1, true, false });

    const auto gainAt = [&out] (int i) { return out.right[(size_t) i] / 0.1; };

    // Reduced to half over the sliding window, then released once the window has passed.
    EXPECT_NEAR (gainAt (148), 0.5, 1.0e-6);
    const int settled = 100 + LimiterStage::window + 2 * LimiterStage::boxLength + 10;
    const double releaseSamples = 0.02 * 48000.0;
    const auto before = 1.0 - gainAt (settled);
    const auto after = 1.0 - gainAt (settled + (int) releaseSamples);
    EXPECT_GT (before, 0.1);
    EXPECT_NEAR (after / before, std::exp (-1.0), 1.0e-3);

    for (int i = settled; i < n - 1; ++i)
        ASSERT_GE (gainAt (i + 1), gainAt (i) - 1.0e-7);
}

TEST_P (LimiterTest, SwitchingTheGuardOffReleasesInsteadOfJumping)
{
    const int n = 3000;
    StereoSignal loud { std::vector<float> ((size_t) n, 2.0f), std::vector<float> ((size_t) n, 2.0f) };
    auto out = runLimiter (limiter, loud, { 1.0, 2, true, false });
    EXPECT_LE (out.left.back(), 1.0f);
    EXPECT_GT (out.left.back(), 0.97f);

    // Guard off from here on: the gain (0.5) must not jump back to 1 from one sample to the next.
    StereoSignal rest { std::vector<float> (2000, 2.0f), std::vector<float> (2000, 2.0f) };
    const auto after = runLimiter (limiter, rest, { 1.0, 2, true, true });
    float largestStep = std::abs (after.left[0] - out.left.back());

    for (size_t i = 1; i < after.left.size(); ++i)
        largestStep = std::max (largestStep, std::abs (after.left[i] - after.left[i - 1]));

    EXPECT_LT (largestStep, 0.01f);
    EXPECT_GT (after.left.back(), 1.8f);
}

INSTANTIATE_TEST_SUITE_P (BothPaths, LimiterTest, BOTH_SIMD_PATHS);

TEST (LimiterHelpers, SlidingMinimumAndMovingAverage)
{
    LimiterStage::MinimumDeque deque;
    const double values[] = { 5, 3, 4, 6, 7, 8, 2, 9, 9, 9 };
    const double expectedWindow3[] = { 5, 3, 3, 3, 4, 6, 2, 2, 2, 9 };

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (LimiterStage::slidingMinimum (deque, i, values[i], 3), expectedWindow3[i]) << i;

    LimiterStage::BoxFilter box;
    std::fill (std::begin (box.ring), std::end (box.ring), 1.0);
    box.sum = 4.0;
    EXPECT_DOUBLE_EQ (LimiterStage::movingAverage (box, 0.0, 4), 0.75);
    EXPECT_DOUBLE_EQ (LimiterStage::movingAverage (box, 0.0, 4), 0.5);
    EXPECT_DOUBLE_EQ (LimiterStage::movingAverage (box, 5.0, 4), 1.0); // clamped

    // After many steps the running sum matches the true mean (drift is bounded).
    for (int i = 0; i < 1000; ++i)
        LimiterStage::movingAverage (box, 0.1 * (i % 7), 4);

    const double mean = (0.1 * (996 % 7) + 0.1 * (997 % 7) + 0.1 * (998 % 7) + 0.1 * (999 % 7)) / 4.0;
    EXPECT_NEAR (box.sum / 4.0, mean, 1.0e-12);
}

TEST (LimiterPrepare, ALowRateComputesTheReleaseFrom48k)
{
    LimiterStage low, reference;
    low.prepare (800.0);
    reference.prepare (48000.0);
    EXPECT_EQ (low.getRate(), 48000.0);
    EXPECT_EQ (low.getReleaseCoefficient(), reference.getReleaseCoefficient());
    EXPECT_NEAR (reference.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / 960.0), 1.0e-15);
}

} // namespace
