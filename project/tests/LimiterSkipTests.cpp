// The limiter computes its true-peak estimate only where it can ask for a reduction: where a
// stretch's sample peak times the estimate's largest possible overshoot stays at or below the
// threshold, or a per-sample bound does, the estimate is skipped. These tests hold the bound
// to the interpolation taps and to the signals that reach it, and show that skipping changes
// no output sample, with the worst signals for inter-sample peaks.

#include "project/orvo_clip/LimiterStage.h"
#include "project/tests/ReferenceLimiter.h"
#include "project/tests/SimdPathTestSupport.h"
#include "project/tests/TruePeakReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using project::orvo_clip::LimiterStage;
using reference_limiter::ReferenceLimiter;

constexpr double pi = 3.141592653589793;

/** The phase whose taps have the largest sum of magnitudes, and that sum. */
std::pair<int, double> largestAbsoluteTapSum()
{
    std::pair<int, double> largest { 0, 0.0 };

    for (int p = 0; p < 7; ++p)
    {
        double sum = 0.0;

        for (int k = 0; k < 20; ++k)
            sum += std::abs (ReferenceLimiter::tap (p, k));

        if (sum > largest.second)
            largest = { p, sum };
    }

    return largest;
}

/** A period-20 signal of +-level whose window of 20 at every 20th sample matches the signs of
    a phase's taps: there that phase's sum is level times its sum of magnitudes. */
std::vector<float> tapSignPattern (int phase, float level, int n)
{
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        const int k = (19 - i % 20); // sample i is tap k back from the window's newest sample
        x[(size_t) i] = ReferenceLimiter::tap (phase, k) < 0.0 ? -level : level;
    }

    return x;
}

/** The worst signals for inter-sample peaks: quarter-rate tones at phase offsets, whose
    peaks fall between the samples, and alternating full-scale samples. */
struct WorstCase
{
    enum Kind
    {
        tone,     // its true peak is held to the threshold
        nyquist,  // a tone at half the rate: its true peak is its sample peak
        broadband // the estimate's own worst case; no true-peak promise
    };

    std::string name;
    std::vector<float> left, right;
    Kind kind;
};

std::vector<WorstCase> worstCases (double level, int n)
{
    std::vector<WorstCase> cases;

    for (int step = 0; step <= 6; ++step)
    {
        const double offset = step * pi / 24.0; // 0 to 45 degrees
        WorstCase c { "quarter-rate sine, offset " + std::to_string (7.5 * step) + " degrees", {}, {}, WorstCase::tone };

        for (int i = 0; i < n; ++i)
        {
            c.left.push_back ((float) (level * std::sin (pi / 2.0 * i + offset)));
            c.right.push_back ((float) (level * std::sin (pi / 2.0 * i + offset + 0.3)));
        }

        cases.push_back (c);
    }

    WorstCase alternating { "alternating full-scale samples", {}, {}, WorstCase::nyquist };

    for (int i = 0; i < n; ++i)
    {
        alternating.left.push_back ((float) (i % 2 == 0 ? level : -level));
        alternating.right.push_back ((float) (i % 2 == 0 ? -level : level));
    }

    cases.push_back (alternating);

    const auto [phase, sum] = largestAbsoluteTapSum();
    juce::ignoreUnused (sum);
    const auto pattern = tapSignPattern (phase, (float) level, n);
    cases.push_back ({ "tap-sign pattern of the widest phase", pattern, pattern, WorstCase::broadband });
    return cases;
}

std::vector<float> runLimiter (const WorstCase& c, double threshold, bool skip, bool linked, int64_t* estimates = nullptr)
{
    auto limiter = std::make_unique<LimiterStage>();
    limiter->prepare (48000.0);
    limiter->setEstimateSkipping (skip);
    auto left = c.left, right = c.right;
    const int n = (int) left.size();
    const std::vector<double> thresholds ((size_t) n, threshold);

    for (int pos = 0; pos < n; pos += 64)
        limiter->process (left.data() + pos, right.data() + pos, std::min (64, n - pos), thresholds.data() + pos, 2, linked, false);

    if (estimates != nullptr)
        *estimates = limiter->getNumEstimatesComputed();

    left.insert (left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST (LimiterSkip, TheOvershootBoundIsTheLargestSumOfTapMagnitudes)
{
    EXPECT_NEAR (LimiterStage::truePeakOvershootBound, 1.008 * largestAbsoluteTapSum().second, 1.0e-12);
    // About 6.9 dB: below it no signal can ask for a reduction.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (LimiterStage::truePeakOvershootBound), 6.95, 0.01);
}

TEST (LimiterSkip, NoEstimateExceedsTheBoundAndTheTapSignPatternReachesIt)
{
    const auto [phase, sum] = largestAbsoluteTapSum();
    const auto bound = LimiterStage::truePeakOvershootBound;
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    std::vector<std::pair<std::string, std::vector<float>>> signals { { "tap-sign pattern", tapSignPattern (phase, 0.7f, 400) } };
    std::vector<float> noise (400), sparse (400, 0.0f);

    for (size_t i = 0; i < noise.size(); ++i)
    {
        noise[i] = dist (rng);
        sparse[i] = i % 13 == 0 ? dist (rng) : 0.0f;
    }

    signals.push_back ({ "noise", noise });
    signals.push_back ({ "sparse spikes", sparse });

    for (const auto& c : worstCases (0.9, 400))
        signals.push_back ({ c.name, c.left });

    for (const auto& [name, x] : signals)
    {
        ReferenceLimiter reference (48000.0);
        double closest = 0.0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            float l = x[i], r = 0.0f;
            reference.processSample (l, r, 1.0, 0, false, true);

            if (i < 19)
                continue;

            float peak = 0.0f;

            for (size_t k = 0; k < 20; ++k)
                peak = std::max (peak, std::abs (x[i - k]));

            const auto estimate = reference.estimateTruePeak (0);
            // The single-precision estimate's rounding stays within the 1e-6 the skip test allows.
            ASSERT_LE (estimate, bound * peak * (1.0 + 1.0e-6)) << name << " at " << i;
            closest = std::max (closest, estimate / (bound * peak));
        }

        if (name == "tap-sign pattern")
        {
            EXPECT_NEAR (closest, 1.0, 1.0e-6) << "the pattern reaches the bound";
        }
    }
}

class LimiterSkipOnEachPath : public simd_path_test::OnEachSimdPath
{
};

TEST_P (LimiterSkipOnEachPath, WorstCaseSignalsGiveTheSameOutputWithAndWithoutSkipping)
{
    const auto bound = LimiterStage::truePeakOvershootBound;
    const int n = 3000, settled = 1000;

    for (const double threshold : { 1.0, 0.5 })
    {
        // Sample peaks around the level below which the whole stretch is skipped, and louder.
        for (const double ratio : { 0.5, 0.99, 0.999999, 1.0, 1.000001, 1.01, 1.5, 2.2, 3.0 })
        {
            const auto level = ratio * threshold / bound;

            for (const auto& c : worstCases (level, n))
            {
                for (const bool linked : { true, false })
                {
                    int64_t skipping = 0, computing = 0;
                    const auto skipped = runLimiter (c, threshold, true, linked, &skipping);
                    const auto computed = runLimiter (c, threshold, false, linked, &computing);
                    const auto what = c.name + ", sample peak " + std::to_string (ratio) + " of the skip level, threshold " + std::to_string (threshold);

                    ASSERT_EQ (std::memcmp (skipped.data(), computed.data(), sizeof (float) * skipped.size()), 0) << what;
                    EXPECT_EQ (computing, 2 * n) << what;

                    if (ratio <= 0.99)
                    {
                        EXPECT_EQ (skipping, 0) << what << ": below the bound nothing is estimated";
                    }

                    if (ratio < 1.0 || ! linked)
                        continue; // quieter ones pass unchanged; unlinked the tones are the same

                    // The guard's tolerance: its 1.008 margin, 0.07 dB. (A reconstruction of a
                    // half-rate tone cut off at the ends rings far into it: its true peak is read
                    // from its samples.)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const float* out = skipped.data() + ch * n + settled;

                        if (c.kind == WorstCase::tone)
                        {
                            const auto truePeak = true_peak_reference::measureTruePeak (out, n - settled, 200);
                            EXPECT_LE (juce::Decibels::gainToDecibels (truePeak / threshold), 0.07) << what << ", channel " << ch;
                        }
                        else if (c.kind == WorstCase::nyquist)
                        {
                            for (int i = 0; i < n - settled; ++i)
                                ASSERT_LE (std::abs (out[i]), threshold) << what << ", channel " << ch;
                        }
                    }
                }
            }
        }
    }
}

TEST_P (LimiterSkipOnEachPath, PairsOfSamplesJustAboutTheThresholdGiveTheSameOutputWithAndWithoutSkipping)
{
    // Two neighbouring samples amid silence: an estimate between them is read from the two
    // main taps alone, where the per-sample bound is at its tightest. Pairs of every ratio
    // and sign, their levels in fine steps from well below to just above where the estimate
    // asks for a reduction.
    const double threshold = 0.5;
    const int spacing = 64, steps = 300;

    for (const double ratio : { -1.0, -0.7, -0.3, 0.0, 0.15, 0.4, 0.6, 0.85, 1.0 })
    {
        WorstCase c { "sample pairs of ratio " + std::to_string (ratio), {}, {}, WorstCase::broadband };
        c.left.assign ((size_t) (spacing * steps), 0.0f);
        c.right = c.left;

        for (int step = 0; step < steps; ++step)
        {
            // From 0.7 to 1.3 times the threshold over the larger main tap sum (1.266).
            const auto level = threshold / 1.266 * (0.7 + 0.6 * step / steps);
            c.left[(size_t) (step * spacing)] = (float) level;
            c.left[(size_t) (step * spacing + 1)] = (float) (ratio * level);
            c.right[(size_t) (step * spacing + 31)] = (float) (ratio * level);
            c.right[(size_t) (step * spacing + 32)] = (float) level;
        }

        for (const bool linked : { true, false })
        {
            const auto skipped = runLimiter (c, threshold, true, linked);
            const auto computed = runLimiter (c, threshold, false, linked);
            ASSERT_EQ (std::memcmp (skipped.data(), computed.data(), sizeof (float) * skipped.size()), 0) << c.name << (linked ? ", linked" : ", unlinked");
            const auto largest = [] (const std::vector<float>& x) { return std::abs (*std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })); };
            EXPECT_LT (largest (skipped), largest (c.left)) << c.name << ": the loudest pairs are reduced";
        }
    }
}

namespace
{
/** Runs of four neighbouring samples whose estimates read the four taps around each
    interpolated point, which the per-sample bound takes exactly: equal and alternating
    runs, runs whose outer pair is opposite (where the mirrored phases' parts nearly cancel
    and the bound's rounding is largest next to it), loud middles, and random ones. */
std::vector<std::pair<std::string, std::vector<float>>> runsOfFour()
{
    std::vector<std::pair<std::string, std::vector<float>>> runs {
        { "equal", { 1.0f, 1.0f, 1.0f, 1.0f } },
        { "alternating", { 1.0f, -1.0f, 1.0f, -1.0f } },
        { "outer pair opposite, inner pair nearly silent", { 1.0f, 0.0305f, -0.0305f, -1.0f } },
        { "outer pair opposite, inner pair small", { 1.0f, -0.063f, 0.063f, -1.0f } },
        { "loud middle", { 0.2f, 1.0f, 1.0f, 0.2f } },
        { "loud middle of opposite signs", { 0.2f, 1.0f, -1.0f, -0.2f } },
    };

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

    for (int r = 0; r < 4; ++r)
        runs.push_back ({ "random " + std::to_string (r), { dist (rng), dist (rng), dist (rng), dist (rng) } });

    return runs;
}

/** The largest estimate the stage's own precision gives a run amid silence. */
double largestEstimateOfARun (const std::vector<float>& run)
{
    ReferenceLimiter reference (48000.0);
    double largest = 0.0;

    for (size_t i = 0; i < run.size() + 20; ++i)
    {
        float l = i < run.size() ? run[i] : 0.0f, r = 0.0f;
        reference.processSample (l, r, 1.0, 0, false, true);
        largest = std::max (largest, reference.estimateTruePeak (0));
    }

    return largest;
}

/** Each run every 64 samples, the left channel's as it is, the right channel's reversed and
    negated 31 samples later, at levels whose largest estimate goes from `from` to `to` times
    the threshold in `steps` steps. */
WorstCase spacedRuns (const std::string& name, const std::vector<float>& run, double threshold, double from, double to, int steps)
{
    const int spacing = 64;
    const auto unit = largestEstimateOfARun (run);
    WorstCase c { name, {}, {}, WorstCase::broadband };
    c.left.assign ((size_t) (spacing * steps), 0.0f);
    c.right = c.left;

    for (int step = 0; step < steps; ++step)
    {
        const auto level = threshold / unit * (from + (to - from) * step / std::max (1, steps - 1));

        for (size_t j = 0; j < run.size(); ++j)
        {
            c.left[(size_t) (step * spacing) + j] = (float) (level * run[j]);
            c.right[(size_t) (step * spacing + 31) + j] = (float) (-level * run[run.size() - 1 - j]);
        }
    }

    return c;
}
} // namespace

TEST_P (LimiterSkipOnEachPath, RunsOfFourSamplesAboutTheThresholdGiveTheSameOutputWithAndWithoutSkipping)
{
    const double threshold = 0.5;

    for (const auto& [name, run] : runsOfFour())
    {
        // From 0.7 to 1.3 times the level at which the run's largest estimate is the threshold.
        const auto c = spacedRuns ("runs of four, " + name, run, threshold, 0.7, 1.3, 300);

        for (const bool linked : { true, false })
        {
            const auto skipped = runLimiter (c, threshold, true, linked);
            const auto computed = runLimiter (c, threshold, false, linked);
            ASSERT_EQ (std::memcmp (skipped.data(), computed.data(), sizeof (float) * skipped.size()), 0) << c.name << (linked ? ", linked" : ", unlinked");
            const auto largest = [] (const std::vector<float>& x) { return std::abs (*std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })); };
            EXPECT_LT (largest (skipped), largest (c.left)) << c.name << ": the loudest runs are reduced";
        }
    }
}

TEST_P (LimiterSkipOnEachPath, RunsOfFourSamplesWhoseEstimatesStayWellBelowTheThresholdAreNotEstimated)
{
    // The bound reads the four taps around the interpolated point exactly and the others by
    // their largest magnitude: a run amid silence whose estimates reach at most 0.8 of the
    // threshold (its sample peak may be higher than the stretch's skip level) is shown not
    // to exceed it wherever it lies in the window.
    const double threshold = 0.5;

    for (const auto& [name, run] : runsOfFour())
    {
        const auto c = spacedRuns ("runs of four, " + name, run, threshold, 0.5, 0.8, 40);
        const auto n = c.left.size();

        for (const bool linked : { true, false })
        {
            int64_t estimates = -1;
            const auto skipped = runLimiter (c, threshold, true, linked, &estimates);
            EXPECT_EQ (estimates, 0) << c.name << (linked ? ", linked" : ", unlinked");
            // At unity gain: the input 48 samples later.
            EXPECT_EQ (std::memcmp (skipped.data() + 48, c.left.data(), sizeof (float) * (n - 48)), 0) << c.name << ": the left channel passes unchanged";
            EXPECT_EQ (std::memcmp (skipped.data() + n + 48, c.right.data(), sizeof (float) * (n - 48)), 0) << c.name << ": the right channel passes unchanged";
        }
    }
}

TEST (LimiterSkip, AroundTheInterpolatedPointTheTapsWeightIsAtMostFifteenPointThreeTimesWhatTheBoundReads)
{
    // The per-sample bound's rounding next to its margin rests on this: for samples x8..x11
    // (taps 8 to 11), W = o8 (|x8| + |x11|) + o9 (|x9| + |x10|), o the largest tap magnitude
    // any phase gives there, is at most 15.3 times the largest of the seven phases' parts
    // over those taps, |x9| and |x10|. W is convex and the set where those nine are at most
    // 1 is a polytope, so its largest W is at a vertex: four of the nine at +-1.
    const int core[4] = { 8, 9, 10, 11 };
    double rows[9][4] {};

    for (int p = 0; p < 7; ++p)
        for (int j = 0; j < 4; ++j)
            rows[p][j] = ReferenceLimiter::tap (p, core[j]);

    rows[7][1] = rows[8][2] = 1.0;
    double o8 = 0.0, o9 = 0.0;

    for (int p = 0; p < 7; ++p)
    {
        o8 = std::max ({ o8, std::abs (rows[p][0]), std::abs (rows[p][3]) });
        o9 = std::max ({ o9, std::abs (rows[p][1]), std::abs (rows[p][2]) });
    }

    const auto weight = [&] (const double (&x)[4]) { return o8 * (std::abs (x[0]) + std::abs (x[3])) + o9 * (std::abs (x[1]) + std::abs (x[2])); };
    const auto largestPart = [&] (const double (&x)[4])
    {
        double largest = 0.0;

        for (const auto& row : rows)
            largest = std::max (largest, std::abs (row[0] * x[0] + row[1] * x[1] + row[2] * x[2] + row[3] * x[3]));

        return largest;
    };

    double largestWeight = 0.0;
    int vertices = 0;

    for (int a = 0; a < 9; ++a)
        for (int b = a + 1; b < 9; ++b)
            for (int c = b + 1; c < 9; ++c)
                for (int d = c + 1; d < 9; ++d)
                    for (int signs = 0; signs < 16; ++signs)
                    {
                        // Solve the four rows = +-1 by elimination with partial pivoting.
                        const int chosen[4] = { a, b, c, d };
                        double m[4][5];

                        for (int i = 0; i < 4; ++i)
                        {
                            std::copy (rows[chosen[i]], rows[chosen[i]] + 4, m[i]);
                            m[i][4] = (signs >> i & 1) != 0 ? -1.0 : 1.0;
                        }

                        bool singular = false;

                        for (int col = 0; col < 4 && ! singular; ++col)
                        {
                            int pivot = col;

                            for (int r = col + 1; r < 4; ++r)
                                if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                                    pivot = r;

                            std::swap (m[col], m[pivot]);
                            singular = std::abs (m[col][col]) < 1.0e-12;

                            for (int r = 0; r < 4 && ! singular; ++r)
                                if (r != col)
                                {
                                    const auto f = m[r][col] / m[col][col];

                                    for (int j = col; j < 5; ++j)
                                        m[r][j] -= f * m[col][j];
                                }
                        }

                        if (singular)
                            continue;

                        const double x[4] = { m[0][4] / m[0][0], m[1][4] / m[1][1], m[2][4] / m[2][2], m[3][4] / m[3][3] };

                        if (largestPart (x) > 1.0 + 1.0e-9)
                            continue;

                        ++vertices;
                        largestWeight = std::max (largestWeight, weight (x));
                    }

    ASSERT_GT (vertices, 0);
    EXPECT_LE (largestWeight, 15.3);

    // Random points stay within the vertices' largest ratio.
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);

    for (int i = 0; i < 100000; ++i)
    {
        const double x[4] = { dist (rng), dist (rng), dist (rng), dist (rng) };
        ASSERT_LE (weight (x), largestWeight * largestPart (x) * (1.0 + 1.0e-9)) << "at random point " << i;
    }
}

TEST_P (LimiterSkipOnEachPath, SamplesThatAreNotFiniteAmidQuietNoiseGiveTheSameOutputWithAndWithoutSkipping)
{
    // A NaN or infinite sample among samples that every bound passes: where the estimates
    // would read it they are computed, as without skipping, at every place in a pass and a
    // group.
    const double threshold = 0.5;
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    std::mt19937 rng (17);
    std::uniform_real_distribution<float> dist (-0.05f, 0.05f);

    for (const float value : values)
        for (const int place : { 0, 1, 7, 8, 19, 20, 63, 100, 255, 256, 300 })
        {
            WorstCase c { "a non-finite sample at " + std::to_string (place), {}, {}, WorstCase::broadband };

            for (int i = 0; i < 1024; ++i)
            {
                c.left.push_back (dist (rng));
                c.right.push_back (dist (rng));
            }

            c.left[(size_t) place] = value;
            c.right[(size_t) (place + 500)] = value;

            for (const bool linked : { true, false })
            {
                const auto skipped = runLimiter (c, threshold, true, linked);
                const auto computed = runLimiter (c, threshold, false, linked);
                ASSERT_EQ (std::memcmp (skipped.data(), computed.data(), sizeof (float) * skipped.size()), 0)
                    << c.name << ", value " << value << (linked ? ", linked" : ", unlinked");
            }
        }
}

TEST_P (LimiterSkipOnEachPath, ChannelsThatTakeTurnsBeingLoudGiveTheSameOutputWithAndWithoutSkipping)
{
    // One channel loud while the other is quiet enough for its whole stretch to be skipped,
    // then the other way round, in turns that start at a pass's first sample, in a pass's
    // middle and at a group's edge, and bursts that reach only some groups of a pass: a
    // channel's wanted gains never read peaks it did not estimate in this pass.
    const double threshold = 0.5;
    std::mt19937 rng (29);
    std::uniform_real_distribution<float> quiet (-0.05f, 0.05f), loud (-1.2f, 1.2f);

    for (const int turn : { 64, 128, 40, 8, 13, 200 })
    {
        WorstCase c { "turns of " + std::to_string (turn) + " samples", {}, {}, WorstCase::broadband };

        for (int i = 0; i < 1600; ++i)
        {
            const bool leftLoud = (i / turn) % 2 == 0;
            c.left.push_back (leftLoud ? loud (rng) : quiet (rng));
            c.right.push_back (leftLoud ? quiet (rng) : loud (rng));
        }

        for (const bool linked : { true, false })
        {
            int64_t estimates = 0;
            const auto skipped = runLimiter (c, threshold, true, linked, &estimates);
            const auto computed = runLimiter (c, threshold, false, linked);
            ASSERT_EQ (std::memcmp (skipped.data(), computed.data(), sizeof (float) * skipped.size()), 0) << c.name << (linked ? ", linked" : ", unlinked");
            EXPECT_LT (estimates, 2 * 1600) << c.name << ": the quiet stretches are skipped";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BothPaths, LimiterSkipOnEachPath, BOTH_SIMD_PATHS);
