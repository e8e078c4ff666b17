#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/LimiterStage.h"
#include "project/tests/ReferenceLimiter.h"
#include "project/tests/SimdPathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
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

TEST (LimiterHelpers, SlidingMinimumMatchesABruteForceMinimum)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<double> dist (0.0, 1.0);

    for (const int windowLength : { 1, 2, 3, 7, 61 })
    {
        for (const int numMinima : { 1, 2, 5, 60, 61, 62, 130, 256 })
        {
            // Runs of ones (the common case) broken by dips.
            std::vector<double> values ((size_t) (numMinima + windowLength - 1), 1.0);

            for (auto& v : values)
                if (dist (rng) < 0.3)
                    v = dist (rng);

            std::vector<double> minima ((size_t) numMinima), scratch (2 * values.size());
            LimiterStage::slidingMinimum (values.data(), numMinima, windowLength, minima.data(), scratch.data());

            for (int i = 0; i < numMinima; ++i)
                ASSERT_EQ (minima[(size_t) i], *std::min_element (values.begin() + i, values.begin() + i + windowLength))
                    << "window " << windowLength << ", " << numMinima << " minima, at " << i;
        }
    }
}

TEST (LimiterHelpers, MovingAverage)
{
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

// The averages of a whole pass against one call at a time: where the 256th call recomputes the
// running sum (at the first value, inside the pass, at its last value, twice, or not at all),
// around the ring's wrap, with values outside 0..1 that the clamp catches, and computed in
// place. The box's state afterwards is compared too, as the next pass starts from it.
TEST (LimiterHelpers, MovingAveragesOverAPassAreTheOneAtATimeAveragesBitForBit)
{
    struct Case
    {
        int length, startIndex, startCounter, n;
        bool inPlace;
    };

    const Case cases[] = {
        { 12, 0, 0, 256, false },   { 12, 125, 255, 1, false }, { 12, 125, 255, 7, false }, { 12, 3, 200, 56, false },
        { 12, 3, 200, 57, true },   { 12, 64, 17, 256, true },  { 12, 100, 1, 511, false }, { 4, 126, 250, 13, false },
        { 1, 0, 128, 255, false },  { 127, 5, 254, 3, true },   { 12, 9, 40, 0, false },    { 12, 77, 0, 3, false },
    };

    std::mt19937 rng (31);
    std::uniform_real_distribution<double> dist (0.0, 1.0);

    for (const auto& c : cases)
    {
        LimiterStage::BoxFilter reference;

        for (auto& v : reference.ring)
            v = dist (rng) < 0.5 ? 1.0 : dist (rng);

        reference.index = c.startIndex;
        reference.counter = c.startCounter;
        reference.sum = 0.0;

        for (int j = 0; j < c.length; ++j)
            reference.sum += reference.ring[(c.startIndex - j) & 127];

        std::vector<double> values ((size_t) c.n, 1.0);

        for (auto& v : values)
        {
            const auto u = dist (rng);
            v = u < 0.4 ? 1.0 : (u < 0.45 ? 3.0 * dist (rng) - 1.0 : dist (rng));
        }

        auto blocked = reference;
        std::vector<double> expected, averages (values.size());

        for (const auto v : values)
            expected.push_back (LimiterStage::movingAverage (reference, v, c.length));

        if (c.inPlace)
        {
            averages = values;
            LimiterStage::movingAverages (blocked, averages.data(), c.n, c.length, averages.data());
        }
        else
        {
            LimiterStage::movingAverages (blocked, values.data(), c.n, c.length, averages.data());
        }

        const auto where = "length " + std::to_string (c.length) + ", counter " + std::to_string (c.startCounter) + ", " + std::to_string (c.n) + " values";

        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ (std::memcmp (&averages[i], &expected[i], sizeof (double)), 0) << where << ", at " << i << ": " << averages[i] << " for " << expected[i];

        EXPECT_EQ (blocked.index, reference.index) << where;
        EXPECT_EQ (blocked.counter, reference.counter) << where;
        EXPECT_EQ (std::memcmp (&blocked.sum, &reference.sum, sizeof (double)), 0) << where << ": sum " << blocked.sum << " for " << reference.sum;
        EXPECT_EQ (std::memcmp (blocked.ring, reference.ring, sizeof (reference.ring)), 0) << where;
    }
}

// The longest box the ring holds and one past it, against the plain mean of the newest values
// (the ring's history, then the new ones): a length over the longest averages as many values
// as the ring holds, and never reads or writes past the box or its scratch. 300 values run
// past a 256-value piece and through the recomputation of the running sum.
TEST (LimiterHelpers, MovingAveragesAtTheLongestBoxAndPastItAverageTheRingsWorth)
{
    constexpr int n = 300;
    std::vector<double> longest;

    for (const int length : { 127, 128, 129 })
    {
        const int averaged = std::min (length, LimiterStage::longestBox);
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> dist (0.0, 1.0);
        LimiterStage::BoxFilter box;
        std::vector<double> sequence;

        for (auto& v : box.ring)
            v = dist (rng);

        box.index = 40;
        box.counter = 100;

        // Oldest first: the ring's 128 entries back from its index, then the new values.
        for (int j = 127; j >= 0; --j)
            sequence.push_back (box.ring[(box.index - j) & 127]);

        box.sum = 0.0;

        for (int j = 0; j < averaged; ++j)
            box.sum += box.ring[(box.index - j) & 127];

        std::vector<double> values (n), averages (n + 1, -7.0);

        for (auto& v : values)
            v = dist (rng);

        sequence.insert (sequence.end(), values.begin(), values.end());
        LimiterStage::movingAverages (box, values.data(), n, length, averages.data());

        for (int i = 0; i < n; ++i)
        {
            double sum = 0.0;

            for (int j = 0; j < averaged; ++j)
                sum += sequence[(size_t) (128 + i - j)];

            ASSERT_NEAR (averages[(size_t) i], std::clamp (sum / averaged, 0.0, 1.0), 1.0e-12) << "length " << length << ", at " << i;
        }

        EXPECT_EQ (averages[n], -7.0) << "length " << length << ": written past the averages";
        EXPECT_EQ (box.index, (40 + n) & 127) << "length " << length;

        if (length == LimiterStage::longestBox)
            longest = averages;
        else if (length > LimiterStage::longestBox)
        {
            EXPECT_EQ (std::memcmp (averages.data(), longest.data(), sizeof (double) * n), 0) << "length " << length;
        }
    }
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

namespace
{
using reference_limiter::ReferenceLimiter;

/** A stretch of the limiter's settings; the threshold moves from `threshold` to `thresholdEnd`. */
struct Stretch
{
    int length;
    int mode;
    bool linked, guardOff;
    double threshold, thresholdEnd;
};

/** Signals of every kind the guard meets: quiet and loud noise, silence, tones at a quarter
    of the rate with inter-sample peaks, alternating full-scale samples, lone spikes. */
StereoSignal mixedSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    StereoSignal s;
    const float levels[] = { 0.05f, 0.3f, 0.5f, 0.9f, 1.5f, 3.0f };

    for (int i = 0; i < n; ++i)
    {
        const int kind = (i / 700) % 6;
        const float level = levels[(i / 700 + seed) % 6];
        float l = 0.0f, r = 0.0f;

        switch (kind)
        {
            case 0: l = level * dist (rng); r = level * dist (rng); break;
            case 1: break;
            case 2: l = r = level * (float) std::sin (1.5707963267948966 * i + 0.785398 * (seed % 3)); break;
            case 3: l = level * (i % 2 == 0 ? 1.0f : -1.0f); r = 0.5f * l; break;
            case 4: l = i % 97 == 0 ? 2.0f * level : 0.01f * dist (rng); r = i % 89 == 0 ? -level : 0.0f; break;
            default: l = level * dist (rng); r = 0.2f * level * dist (rng); break;
        }

        s.left.push_back (l);
        s.right.push_back (r);
    }

    return s;
}

struct ReferenceCase
{
    const char* name;
    std::vector<Stretch> stretches;
};

std::vector<ReferenceCase> referenceCases()
{
    return {
        { "true peak, linked, steady threshold", { { 9000, 2, true, false, 1.0, 1.0 } } },
        { "true peak, unlinked, moving threshold", { { 9000, 2, false, false, 0.4, 1.2 } } },
        { "sample peak, linked then not", { { 3000, 1, true, false, 0.8, 0.8 }, { 6000, 1, false, false, 0.8, 0.5 } } },
        { "link released and taken again", { { 2500, 2, true, false, 0.9, 0.9 }, { 2500, 2, false, false, 0.9, 0.9 }, { 4000, 2, true, false, 0.7, 0.9 } } },
        { "guard switched off and on", { { 3000, 2, true, false, 0.5, 0.5 }, { 2000, 2, true, true, 0.5, 0.5 }, { 1000, 0, false, false, 0.5, 0.5 }, { 3000, 2, false, false, 0.6, 0.3 } } },
        { "tiny thresholds", { { 4000, 2, true, false, 0.0, 1.0e-4 }, { 4000, 1, false, false, 1.0e-6, 0.0 } } },
        // A falling threshold lowers the gain the output step gives where the averaged gain
        // has not caught up yet: linked, both channels take the larger magnitude's cap.
        { "falling threshold, linked", { { 5000, 2, true, false, 1.5, 0.2 }, { 4000, 1, true, false, 1.0, 0.1 }, { 3000, 2, true, true, 0.8, 0.2 } } },
    };
}

class LimiterReference : public simd_path_test::OnEachSimdPath
{
};

TEST_P (LimiterReference, BlocksGiveThePlainOneSampleLimitersOutputBitForBit)
{
    const int blockSizes[] = { 1, 3, 32, 64, 255, 256, 257, 512, 1000 };

    for (const auto& c : referenceCases())
    {
        for (const bool skip : { true, false })
        {
            int total = 0;

            for (const auto& stretch : c.stretches)
                total += stretch.length;

            const auto in = mixedSignal (total, (unsigned) total + (skip ? 1u : 2u));
            auto block = in;
            auto plain = in;
            auto limiter = std::make_unique<LimiterStage>();
            limiter->prepare (44100.0);
            limiter->setEstimateSkipping (skip);
            ReferenceLimiter reference (44100.0);
            std::vector<double> thresholds ((size_t) total);
            int start = 0, which = 0;

            for (const auto& stretch : c.stretches)
            {
                for (int i = 0; i < stretch.length; ++i)
                {
                    const auto t = stretch.threshold + (stretch.thresholdEnd - stretch.threshold) * i / stretch.length;
                    thresholds[(size_t) (start + i)] = t;
                    reference.processSample (plain.left[(size_t) (start + i)], plain.right[(size_t) (start + i)], t, stretch.mode, stretch.linked, stretch.guardOff);
                }

                for (int pos = start; pos < start + stretch.length;)
                {
                    const auto n = std::min (blockSizes[which++ % std::size (blockSizes)], start + stretch.length - pos);
                    limiter->process (block.left.data() + pos, block.right.data() + pos, n, thresholds.data() + pos, stretch.mode, stretch.linked, stretch.guardOff);
                    pos += n;
                }

                start += stretch.length;
            }

            for (int i = 0; i < total; ++i)
            {
                ASSERT_EQ (std::memcmp (&block.left[(size_t) i], &plain.left[(size_t) i], sizeof (float)), 0)
                    << c.name << (skip ? "" : ", no skipping") << ": left sample " << i << " is " << block.left[(size_t) i] << ", not " << plain.left[(size_t) i];
                ASSERT_EQ (std::memcmp (&block.right[(size_t) i], &plain.right[(size_t) i], sizeof (float)), 0)
                    << c.name << (skip ? "" : ", no skipping") << ": right sample " << i << " is " << block.right[(size_t) i] << ", not " << plain.right[(size_t) i];
            }
        }
    }
}

TEST_P (LimiterReference, AtTheFastestAndSlowestReleasesBlocksGiveThePlainOneSampleLimitersOutputBitForBit)
{
    // The released gain rises toward the average by the largest step at the lowest rate and
    // by the smallest at the highest; the output takes the smaller of the two each sample.
    const int n = 6000;
    const int blockSizes[] = { 64, 1, 300, 256, 17 };

    for (const double rate : { 1000.001, 8000.0, 1536000.0 })
        for (const int mode : { 1, 2 })
            for (const bool linked : { true, false })
            {
                const auto in = mixedSignal (n, (unsigned) (rate + mode + (linked ? 1 : 0)));
                auto block = in;
                auto plain = in;
                auto limiter = std::make_unique<LimiterStage>();
                limiter->prepare (rate);
                ReferenceLimiter reference (rate);
                const std::vector<double> thresholds ((size_t) n, 0.4);

                for (int i = 0; i < n; ++i)
                    reference.processSample (plain.left[(size_t) i], plain.right[(size_t) i], 0.4, mode, linked, false);

                for (int pos = 0, which = 0; pos < n;)
                {
                    const auto length = std::min (blockSizes[which++ % std::size (blockSizes)], n - pos);
                    limiter->process (block.left.data() + pos, block.right.data() + pos, length, thresholds.data() + pos, mode, linked, false);
                    pos += length;
                }

                const auto what = "rate " + std::to_string (rate) + ", mode " + std::to_string (mode) + (linked ? ", linked" : ", unlinked");
                ASSERT_EQ (std::memcmp (block.left.data(), plain.left.data(), sizeof (float) * (size_t) n), 0) << what;
                ASSERT_EQ (std::memcmp (block.right.data(), plain.right.data(), sizeof (float) * (size_t) n), 0) << what;
            }
}

/** Makes the clippers prepared in its lifetime use the given curve maths. */
class ScopedCurveMaths
{
public:
    explicit ScopedCurveMaths (project::orvo_clip::CurveMaths maths) : previous (project::orvo_clip::chosenCurveMaths())
    {
        project::orvo_clip::chooseCurveMaths (maths);
    }

    ~ScopedCurveMaths() { project::orvo_clip::chooseCurveMaths (previous); }

    ScopedCurveMaths (const ScopedCurveMaths&) = delete;
    ScopedCurveMaths& operator= (const ScopedCurveMaths&) = delete;

private:
    project::orvo_clip::CurveMaths previous;
};

/** mixedSignal with a stretch near the largest float, where single precision overflows. */
StereoSignal mixedSignalWithHugeSamples (int n, unsigned seed)
{
    auto s = mixedSignal (n, seed);

    for (int i = n / 2; i < n / 2 + 60 && i < n; ++i)
        s.right[(size_t) i] = (i % 3 == 0 ? -0.9f : 0.95f) * std::numeric_limits<float>::max();

    return s;
}

TEST_P (LimiterReference, LonePeaksFewOrManyToAWindowGiveThePlainOneSampleLimitersOutputBitForBit)
{
    // Peaks every `spacing` samples over quiet noise: each asks for a reduction at a few
    // samples, so a window of the sliding minimum holds from one or two reduced gains to
    // hundreds of them.
    const int n = 4000;

    for (const int spacing : { 1, 3, 7, 16, 19, 20, 23, 40, 61, 62, 150, 1000 })
    {
        for (const int mode : { 1, 2 })
        {
            for (const bool linked : { true, false })
            {
                for (const int blockSize : { 1, 64, 256, 300 })
                {
                    std::mt19937 rng ((unsigned) (spacing * 8 + mode * 2 + (linked ? 1 : 0)));
                    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
                    StereoSignal in;

                    for (int i = 0; i < n; ++i)
                    {
                        in.left.push_back (i % spacing == 0 ? 0.9f : dist (rng));
                        in.right.push_back ((i + spacing / 2) % spacing == 0 ? -0.8f : dist (rng));
                    }

                    auto block = in, plain = in;
                    auto limiter = std::make_unique<LimiterStage>();
                    limiter->prepare (48000.0);
                    ReferenceLimiter reference (48000.0);
                    const std::vector<double> thresholds ((size_t) n, 0.5);

                    for (int i = 0; i < n; ++i)
                        reference.processSample (plain.left[(size_t) i], plain.right[(size_t) i], 0.5, mode, linked, false);

                    for (int pos = 0; pos < n; pos += blockSize)
                        limiter->process (block.left.data() + pos, block.right.data() + pos, std::min (blockSize, n - pos), thresholds.data() + pos, mode, linked, false);

                    const auto what = "peaks every " + std::to_string (spacing) + ", mode " + std::to_string (mode) + (linked ? ", linked" : ", unlinked") + ", blocks of "
                                      + std::to_string (blockSize);

                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (std::memcmp (&block.left[(size_t) i], &plain.left[(size_t) i], sizeof (float)), 0) << what << ": left sample " << i;
                        ASSERT_EQ (std::memcmp (&block.right[(size_t) i], &plain.right[(size_t) i], sizeof (float)), 0) << what << ": right sample " << i;
                    }
                }
            }
        }
    }
}

TEST_P (LimiterReference, LinkedOutputGroupsAroundTheRunningSumsRecomputationGiveThePlainOneSampleLimitersOutputBitForBit)
{
    // A linked pass writes its output four samples at a time as the gains come, and the
    // moving averages recompute their running sums at every 256th sample: a first pass of
    // `lead` samples sets where, within a pass's groups, that sample falls; later passes of
    // odd lengths end in partial groups. Loud noise keeps the gain below 1 throughout.
    const int n = 3000;

    for (const int lead : { 0, 1, 2, 3, 5, 130 })
    {
        for (const int mode : { 1, 2 })
        {
            for (const int blockSize : { 4, 7, 64, 253, 256 })
            {
                std::mt19937 rng ((unsigned) (lead * 16 + mode * 4 + blockSize));
                std::uniform_real_distribution<float> dist (-1.5f, 1.5f);
                StereoSignal in;

                for (int i = 0; i < n; ++i)
                {
                    in.left.push_back (dist (rng));
                    in.right.push_back (0.7f * dist (rng));
                }

                auto block = in, plain = in;
                auto limiter = std::make_unique<LimiterStage>();
                limiter->prepare (48000.0);
                ReferenceLimiter reference (48000.0);
                std::vector<double> thresholds ((size_t) n);

                for (int i = 0; i < n; ++i)
                {
                    thresholds[(size_t) i] = 0.6 - 0.2 * i / n;
                    reference.processSample (plain.left[(size_t) i], plain.right[(size_t) i], thresholds[(size_t) i], mode, true, false);
                }

                for (int pos = 0; pos < n;)
                {
                    const int length = std::min (pos == 0 && lead > 0 ? lead : blockSize, n - pos);
                    limiter->process (block.left.data() + pos, block.right.data() + pos, length, thresholds.data() + pos, mode, true, false);
                    pos += length;
                }

                const auto what = "a lead of " + std::to_string (lead) + ", mode " + std::to_string (mode) + ", blocks of " + std::to_string (blockSize);

                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (std::memcmp (&block.left[(size_t) i], &plain.left[(size_t) i], sizeof (float)), 0) << what << ": left sample " << i;
                    ASSERT_EQ (std::memcmp (&block.right[(size_t) i], &plain.right[(size_t) i], sizeof (float)), 0) << what << ": right sample " << i;
                }
            }
        }
    }
}

TEST_P (LimiterReference, PassesMovingBetweenNoFewAndManyReducedGainsGiveThePlainOneSampleLimitersOutputBitForBit)
{
    // Stretches with no peak, with peaks few to a window (around the count the minimum is
    // worked out from the reduced gains alone) and many, and loud noise, in ragged blocks, with
    // the link taken and released across them: the minimum's state carried from one pass to
    // the next has to follow every change of how a pass works it out.
    const int n = 12000;
    const int spacings[] = { 0, 20, 4, 3, 61, -1, 5, 0, 2 }; // 0: quiet noise only, -1: loud noise
    const int blockSizes[] = { 1, 5, 61, 62, 200, 256, 300, 17, 64 };

    for (const int mode : { 1, 2 })
    {
        std::mt19937 rng ((unsigned) mode);
        std::uniform_real_distribution<float> dist (-0.05f, 0.05f);
        StereoSignal in;

        for (int i = 0; i < n; ++i)
        {
            const int spacing = spacings[(size_t) (i / 500) % std::size (spacings)];
            const bool peakLeft = spacing > 0 && i % spacing == 0;
            const bool peakRight = spacing > 0 && (i + spacing / 2) % spacing == 0;
            const float loud = spacing < 0 ? 20.0f : 1.0f;
            in.left.push_back (peakLeft ? 0.9f : loud * dist (rng));
            in.right.push_back (peakRight ? -0.8f : loud * dist (rng));
        }

        auto block = in, plain = in;
        auto limiter = std::make_unique<LimiterStage>();
        limiter->prepare (48000.0);
        ReferenceLimiter reference (48000.0);
        const std::vector<double> thresholds ((size_t) n, 0.5);
        const auto linkedAt = [] (int i) { return (i / 1700) % 2 == 0; };

        for (int i = 0; i < n; ++i)
            reference.processSample (plain.left[(size_t) i], plain.right[(size_t) i], 0.5, mode, linkedAt (i), false);

        for (int pos = 0, which = 0; pos < n;)
        {
            // A block keeps the link it starts with; the reference is fed the same.
            int length = std::min (blockSizes[(size_t) which++ % std::size (blockSizes)], n - pos);

            for (int k = 1; k < length; ++k)
                if (linkedAt (pos + k) != linkedAt (pos))
                    length = k;

            limiter->process (block.left.data() + pos, block.right.data() + pos, length, thresholds.data() + pos, mode, linkedAt (pos), false);
            pos += length;
        }

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (std::memcmp (&block.left[(size_t) i], &plain.left[(size_t) i], sizeof (float)), 0) << "mode " << mode << ": left sample " << i;
            ASSERT_EQ (std::memcmp (&block.right[(size_t) i], &plain.right[(size_t) i], sizeof (float)), 0) << "mode " << mode << ": right sample " << i;
        }
    }
}

TEST_P (LimiterReference, OneThresholdForTheBlockGivesTheSamplesOfThatThresholdAtEverySample)
{
    // The block form with one threshold against the one with an array holding it at every
    // sample, in ragged blocks, with blocks of a moving threshold (an array) between them as
    // a ramped output gain gives: the same samples and the same estimates computed. Below
    // the smallest threshold used, at it, at 0 and at no number, each guard mode, linked or
    // not, with the guard on and off.
    const double thresholds[] = { 0.5, 1.0, 0.05, 2.5, 1.0e-5, 1.0e-7, 0.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    const int blockSizes[] = { 64, 1, 3, 255, 256, 257, 1000, 17, 512 };
    const int n = 9000;

    for (const double threshold : thresholds)
    {
        for (const int mode : { 0, 1, 2 })
        {
            for (const bool linked : { true, false })
            {
                for (const bool guardOff : { false, true })
                {
                    const auto in = mixedSignal (n, (unsigned) (mode * 4 + (linked ? 2 : 0) + (guardOff ? 1 : 0)));
                    auto steady = in, perSample = in;
                    auto one = std::make_unique<LimiterStage>(), each = std::make_unique<LimiterStage>();
                    one->prepare (48000.0);
                    each->prepare (48000.0);
                    std::vector<double> values ((size_t) n);

                    for (int pos = 0, which = 0; pos < n; ++which)
                    {
                        const auto length = std::min (blockSizes[(size_t) which % std::size (blockSizes)], n - pos);
                        // Every third block ramps the threshold from half of it, given to both
                        // limiters as an array.
                        const bool ramped = which % 3 == 2;

                        for (int i = 0; i < length; ++i)
                            values[(size_t) (pos + i)] = ramped ? threshold * (0.5 + 0.5 * (i + 1) / length) : threshold;

                        if (ramped)
                            one->process (steady.left.data() + pos, steady.right.data() + pos, length, values.data() + pos, mode, linked, guardOff);
                        else
                            one->process (steady.left.data() + pos, steady.right.data() + pos, length, threshold, mode, linked, guardOff);

                        each->process (perSample.left.data() + pos, perSample.right.data() + pos, length, values.data() + pos, mode, linked, guardOff);
                        pos += length;
                    }

                    const auto what = "threshold " + std::to_string (threshold) + ", mode " + std::to_string (mode) + (linked ? ", linked" : ", unlinked")
                                      + (guardOff ? ", guard off" : "");
                    ASSERT_EQ (one->getNumEstimatesComputed(), each->getNumEstimatesComputed()) << what;

                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (std::memcmp (&steady.left[(size_t) i], &perSample.left[(size_t) i], sizeof (float)), 0) << what << ": left sample " << i;
                        ASSERT_EQ (std::memcmp (&steady.right[(size_t) i], &perSample.right[(size_t) i], sizeof (float)), 0) << what << ": right sample " << i;
                    }
                }
            }
        }
    }
}

TEST_P (LimiterReference, TheEstimateIsThePlainSevenPhaseEstimateAtTheLimitersOwnPrecision)
{
    // Single precision (the default) and double precision (chosen on the stage), each against
    // the plain one-sample estimate of the same precision, whichever curve maths the clip
    // core was given: that choice is the clip core's, not the limiter's.
    using project::orvo_clip::CurveMaths;
    using Precision = LimiterStage::EstimatePrecision;
    const auto in = mixedSignalWithHugeSamples (5000, 4);

    for (const auto curveMaths : { CurveMaths::vector, CurveMaths::exact })
    for (const bool exact : { false, true })
    {
        ScopedCurveMaths maths (curveMaths);
        auto owned = std::make_unique<LimiterStage>();
        auto& limiter = *owned;
        limiter.prepare (48000.0);
        EXPECT_EQ (limiter.getEstimatePrecision(), Precision::single) << "curve maths " << (int) curveMaths;

        if (exact)
            limiter.setEstimatePrecision (Precision::exact);

        ReferenceLimiter reference (48000.0, exact);

        for (size_t i = 0; i < in.left.size(); ++i)
        {
            // The estimate for the next sample, before the stage takes it.
            const auto estimate = limiter.estimateTruePeak (1, in.right[i]);
            float l = in.left[i], r = in.right[i], l2 = l, r2 = r;
            reference.processSample (l2, r2, 1.0, 0, true, false);
            ASSERT_EQ (estimate, reference.estimateTruePeak (1)) << i << (exact ? ", double precision" : ", single precision") << ", curve maths " << (int) curveMaths;
            ASSERT_TRUE (std::isfinite (estimate)) << i;
            limiter.processSample (l, r, 1.0, 0, true, false);
        }
    }
}

TEST_P (LimiterReference, TheSinglePrecisionEstimateStaysWithinItsBoundOfTheExactOne)
{
    // Against the seven-phase estimate with the exact taps in long double, over every kind
    // of signal the guard meets, quiet and loud noise at three scales and samples near the
    // largest float: never further than the stated bound times the peak of the 20 samples
    // read, a bound that stays within the skip test's allowance.
    const double bound = LimiterStage::singlePrecisionEstimateBound;
    EXPECT_LE (bound, 1.0e-6 * LimiterStage::truePeakOvershootBound);
    EXPECT_GT (bound, 1.0e-7);

    std::vector<std::vector<float>> signals { mixedSignalWithHugeSamples (6000, 5).right, mixedSignal (6000, 9).left };

    for (const float scale : { 1.0e-3f, 1.0f, 1.0e3f })
        signals.push_back (noiseSignal (3000, scale, 11).left);

    double worst = 0.0;

    for (const auto& x : signals)
    {
        auto owned = std::make_unique<LimiterStage>();
        auto& limiter = *owned;
        limiter.prepare (48000.0);

        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto estimate = limiter.estimateTruePeak (0, x[i]);
            const auto at = [&x, i] (size_t back) { return back <= i ? (long double) x[i - back] : 0.0L; };
            long double exact = std::max ({ std::abs (at (0)), std::abs (at (9)), std::abs (at (10)) }), peak = 0.0L;

            for (size_t k = 0; k < 20; ++k)
                peak = std::max (peak, std::abs (at (k)));

            for (int p = 0; p < 7; ++p)
            {
                long double y = 0.0L;

                for (int k = 0; k < 20; ++k)
                    y += (long double) ReferenceLimiter::tap (p, k) * at ((size_t) k);

                exact = std::max (exact, 1.008L * std::abs (y));
            }

            const auto distance = std::abs ((long double) estimate - exact);
            ASSERT_LE (distance, (long double) bound * peak) << "sample " << i << ", estimate " << estimate;

            if (peak > 0.0L)
                worst = std::max (worst, (double) (distance / peak));

            float l = x[i], r = 0.0f;
            limiter.processSample (l, r, 1.0, 0, false, true);
        }
    }

    std::printf ("single-precision estimate: largest distance %.3g of the window's peak (bound %.3g)\n", worst, bound);
    EXPECT_GT (worst, 0.0);
}

TEST_P (LimiterReference, AtItsOwnSinglePrecisionTheOutputStandsAtMostTheStatedFactorAboveTheExactEstimatesOutput)
{
    // The ceiling guard's stated excess: the same loud signals through a stage at its default
    // precision and through one with the double-precision estimate, in true-peak mode, linked
    // and not, at ceilings from -10.5 dB to 0 dB and one that moves, lone spikes among them.
    // Every limited sample of the first stands at most ceilingExcessBound times the second's
    // (with the two outputs' roundings to float on top), about 9.6e-6 dB, and no sample of
    // either passes its threshold by more than the rounding to float: the output step caps
    // each one there.
    using Precision = LimiterStage::EstimatePrecision;
    const double factor = LimiterStage::ceilingExcessBound;
    EXPECT_NEAR (20.0 * std::log10 (factor), 9.6e-6, 0.1e-6);
    const double rounding = (1.0 + 0x1p-24) / (1.0 - 0x1p-24);

    std::vector<StereoSignal> signals { mixedSignal (9000, 21), mixedSignal (9000, 22) };

    for (const float scale : { 0.6f, 1.0f, 2.0f, 8.0f })
        signals.push_back (noiseSignal (6000, scale, 31));

    const std::vector<std::vector<Stretch>> settings {
        { { 1 << 30, 2, true, false, 1.0, 1.0 } },
        { { 1 << 30, 2, false, false, 0.5, 0.5 } },
        { { 1 << 30, 2, true, false, 0.3, 0.3 } },
        { { 4000, 2, true, false, 0.9, 0.4 }, { 1 << 30, 2, false, false, 0.4, 0.7 } },
    };

    double worst = 0.0;
    int64_t louder = 0;

    for (const auto& in : signals)
    for (const auto& stretches : settings)
    {
        auto single = std::make_unique<LimiterStage>();
        auto exact = std::make_unique<LimiterStage>();
        single->prepare (48000.0);
        exact->prepare (48000.0);
        exact->setEstimatePrecision (Precision::exact);
        ASSERT_EQ (single->getEstimatePrecision(), Precision::single);

        const int total = (int) in.left.size();
        auto a = in, b = in;
        std::vector<double> thresholds ((size_t) total);
        int from = 0;

        for (const auto& stretch : stretches)
        {
            const int n = std::min (stretch.length, total - from);

            for (int i = 0; i < n; ++i)
                thresholds[(size_t) (from + i)] = stretch.threshold + (stretch.thresholdEnd - stretch.threshold) * i / std::max (1, n - 1);

            for (int i = 0; i < n; i += 256)
            {
                const int len = std::min (256, n - i);
                single->process (a.left.data() + from + i, a.right.data() + from + i, len, thresholds.data() + from + i, stretch.mode, stretch.linked, stretch.guardOff);
                exact->process (b.left.data() + from + i, b.right.data() + from + i, len, thresholds.data() + from + i, stretch.mode, stretch.linked, stretch.guardOff);
            }

            from += n;

            if (from >= total)
                break;
        }

        for (int at = 0; at < total; ++at)
        {
            for (const auto& pair : { std::make_pair (a.left[(size_t) at], b.left[(size_t) at]), std::make_pair (a.right[(size_t) at], b.right[(size_t) at]) })
            {
                const double s = std::abs ((double) pair.first), x = std::abs ((double) pair.second);
                ASSERT_LE (s, x * factor * rounding) << "sample " << at << ": " << pair.first << " against " << pair.second;
                ASSERT_LE (s, thresholds[(size_t) at] * (1.0 + 0x1p-24)) << "sample " << at << " passes its threshold";
                ASSERT_LE (x, thresholds[(size_t) at] * (1.0 + 0x1p-24)) << "sample " << at << " passes its threshold";

                if (x > 0.0)
                {
                    worst = std::max (worst, s / x);
                    louder += s > x ? 1 : 0;
                }
            }
        }
    }

    std::printf ("single-precision output: at most %.9g of the double-precision estimate's (%lld samples louder; bound %.9g)\n",
                 worst, (long long) louder, factor);
    EXPECT_GT (louder, 0) << "the signals should reach the estimate's rounding";
}

INSTANTIATE_TEST_SUITE_P (BothPaths, LimiterReference, BOTH_SIMD_PATHS);

} // namespace
