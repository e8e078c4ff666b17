// The AVX and the SSE2 builds of the clipper's hot loops (clip core, oversampling stages,
// limiter step, meter pass) must give the same samples and readings bit for bit: each
// render here runs once per path and the two are compared bit for bit.

#include "project/orvo_clip/LimiterStage.h"
#include "project/orvo_clip/VectorOps.h"
#include "project/tests/ClipperScenarios.h"
#include "project/tests/SimdPathTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace
{
using project::orvo_clip::SimdPath;
using simd_path_test::ScopedSimdPath;

/** Index of the first value whose bits differ, or -1 (NaN compares by its bits too). */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;

    return -1;
}

/** Runs render on each path; skips the test where the processor has no AVX. */
template <typename Render>
bool renderOnBothPaths (const Render& render, std::vector<float>& sse2, std::vector<float>& avx)
{
    {
        ScopedSimdPath path (SimdPath::sse2);
        render (sse2);
    }

    ScopedSimdPath path (SimdPath::avx);

    if (! path.wasTaken())
        return false;

    render (avx);
    return true;
}

/** Noise with bursts of NaN and infinities in one or both channels, and a stretch at the
    largest float that overflows inside the path. */
juce::AudioBuffer<float> makeInputWithBadSamples()
{
    auto b = clipper_scenarios::makeInput (1);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (int burst = 0; burst < 3; ++burst)
        for (int i = 900 + 1500 * burst; i < 900 + 1500 * burst + 37 * (burst + 1); ++i)
            for (int c = 0; c <= (burst == 1 ? 1 : 0); ++c)
                b.setSample (c, i, bad[burst]);

    for (int c = 0; c < 2; ++c)
        for (int i = 5200; i < 5300; ++i)
            b.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

    return b;
}
} // namespace

TEST (ClipperSimdPaths, TheEnvironmentCanForceSse2AtLoad)
{
    // The suite's second run sets QUOR_CLIP_SIMD=sse2; without it the path follows the processor.
    const auto* forced = std::getenv ("QUOR_CLIP_SIMD");
    const bool sse2Forced = forced != nullptr && std::string (forced) == "sse2";
    EXPECT_EQ (project::orvo_clip::chosenSimdPath(), sse2Forced || ! project::orvo_clip::cpuHasAvx ? SimdPath::sse2 : SimdPath::avx);
}

// The equivalence renders in six shares (scenario k in share k % 6), so each test stays short.
class ClipperSimdPathShares : public testing::TestWithParam<int>
{
};

TEST_P (ClipperSimdPathShares, EquivalenceRendersAreTheSameOnBothPaths)
{
    namespace S = clipper_scenarios;
    const auto scenarios = S::makeScenarios();
    const auto inputs = S::makeInputs();
    std::vector<size_t> share;

    for (auto k = (size_t) GetParam(); k < scenarios.size(); k += 6)
        share.push_back (k);

    std::vector<float> sse2, avx;
    const bool ran = renderOnBothPaths (
        [&] (std::vector<float>& out) {
            for (auto k : share)
                S::render (scenarios[k], S::inputOf (inputs, scenarios[k], k), out);
        },
        sse2, avx);

    if (! ran)
        GTEST_SKIP() << "this processor has no AVX";

    const auto perScenario = (long) (2 * S::numSamples + 16);
    ASSERT_EQ (sse2.size(), (size_t) perScenario * share.size());
    const auto at = firstDifference (sse2, avx);
    EXPECT_EQ (at, -1) << "scenario " << (at < 0 ? -1 : (long) share[(size_t) (at / perScenario)]) << ", value " << at % perScenario;
}

INSTANTIATE_TEST_SUITE_P (Shares, ClipperSimdPathShares, testing::Range (0, 6));

TEST (ClipperSimdPaths, BadInputIsHandledTheSameOnBothPaths)
{
    namespace S = clipper_scenarios;
    namespace P = project::orvo_clip;
    const auto input = makeInputWithBadSamples();
    std::vector<S::Scenario> scenarios;

    for (int oversample = 0; oversample <= 4; ++oversample)
    {
        for (int link = 0; link <= 1; ++link)
        {
            S::Scenario s;
            s.parameters = { { P::Oversample, oversample }, { P::LinearPhase, oversample % 2 }, { P::StereoLink, link }, { P::Drive, 9.0 },
                             { P::Character, 50.0 },        { P::Mode, 4 - oversample % 3 },    { P::CeilingGuard, 2 - link } };
            s.blockSizes = { 512, 7, 300 };
            scenarios.push_back (s);
        }
    }

    S::Scenario bypassed;
    bypassed.parameters = { { P::Bypass, 1 } };
    scenarios.push_back (bypassed);

    std::vector<float> sse2, avx;
    const bool ran = renderOnBothPaths (
        [&] (std::vector<float>& out) {
            for (const auto& s : scenarios)
                S::render (s, input, out);
        },
        sse2, avx);

    if (! ran)
        GTEST_SKIP() << "this processor has no AVX";

    const auto perScenario = (long) (2 * S::numSamples + 16);
    const auto at = firstDifference (sse2, avx);
    EXPECT_EQ (at, -1) << "scenario " << at / perScenario << ", value " << at % perScenario;

    for (auto v : avx)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (ClipperSimdPaths, LimiterStepsAndTruePeakEstimatesAreTheSameOnBothPaths)
{
    using project::orvo_clip::LimiterStage;
    std::vector<float> sse2, avx;

    const bool ran = renderOnBothPaths (
        [] (std::vector<float>& out) {
            for (int mode = 0; mode <= 2; ++mode)
            {
                for (int linked = 0; linked <= 1; ++linked)
                {
                    // On the heap: the limiter's rings are large.
                    auto limiter = std::make_unique<LimiterStage>();
                    limiter->prepare (44100.0);
                    std::mt19937 rng ((unsigned) (3 * mode + linked));
                    std::uniform_real_distribution<float> dist (-2.0f, 2.0f);

                    for (int i = 0; i < 3000; ++i)
                    {
                        float l = dist (rng), r = 0.5f * dist (rng);
                        out.push_back ((float) limiter->estimateTruePeak (0, l));
                        // The guard switched off for a stretch: the gain releases.
                        limiter->processSample (l, r, 0.7, mode, linked == 1, i >= 1000 && i < 1400);
                        out.push_back (l);
                        out.push_back (r);
                    }
                }
            }
        },
        sse2, avx);

    if (! ran)
        GTEST_SKIP() << "this processor has no AVX";

    EXPECT_EQ (firstDifference (sse2, avx), -1);
}

TEST (ClipperSimdPaths, FourFloatsBecomeTheirExactDoublesOnBothPaths)
{
    // Every kind of float (zeros of both signs, the smallest subnormal and the largest, the
    // smallest and largest normals, infinities, a NaN with a payload, ordinary values) in
    // every lane: each lane's double is the float's own, bit for bit, on either path.
    using namespace project::orvo_clip;
    const float tiny = std::numeric_limits<float>::denorm_min(), huge = std::numeric_limits<float>::max();
    const float values[] = { 0.0f, -0.0f, tiny, -tiny, std::numeric_limits<float>::min() - tiny, std::numeric_limits<float>::min(), -huge, huge,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::nanf ("0x2a"), 1.0f / 3.0f,
                             -0.7f, 1.0e-30f, 65504.5f, -2.0f };
    constexpr int numValues = (int) (sizeof (values) / sizeof (values[0]));
    int checked = 0, mismatches = 0;

    const auto checkOn = [&] (SimdPath path) {
        for (int start = 0; start < numValues; ++start)
        {
            vector_ops::V4f four;

            for (int lane = 0; lane < 4; ++lane)
                four[lane] = values[(start + 5 * lane) % numValues];

            // Each path's own vector of four doubles (whole on AVX, two halves on SSE2).
            alignas (32) double out[4];

            if (path == SimdPath::avx)
                runOnSimdPathOf<SimdPath::avx> ([&four, &out] () QUOR_ORVO_SIMD_BODY { vector_ops::store (out, vector_ops::doublesOf<vector_ops::On<SimdPath::avx>::V4d> (four)); });
            else
                runOnSimdPathOf<SimdPath::sse2> ([&four, &out] () QUOR_ORVO_SIMD_BODY { vector_ops::store (out, vector_ops::doublesOf<vector_ops::On<SimdPath::sse2>::V4d> (four)); });

            for (int lane = 0; lane < 4; ++lane)
            {
                const double expected = (double) four[lane];
                mismatches += std::memcmp (&out[lane], &expected, sizeof (double)) == 0 ? 0 : 1;
                ++checked;
            }
        }
    };

    checkOn (SimdPath::sse2);

    if (cpuHasAvx)
        checkOn (SimdPath::avx);

    EXPECT_GE (checked, 4 * numValues);
    EXPECT_EQ (mismatches, 0);
}

TEST (ClipperSimdPaths, AChoiceIsScopedAndAvxNeedsAProcessorWithIt)
{
    const auto before = project::orvo_clip::chosenSimdPath();

    {
        ScopedSimdPath path (SimdPath::sse2);
        EXPECT_TRUE (path.wasTaken());
        EXPECT_EQ (project::orvo_clip::chosenSimdPath(), SimdPath::sse2);
    }

    EXPECT_EQ (project::orvo_clip::chosenSimdPath(), before);
    EXPECT_EQ (project::orvo_clip::chooseSimdPath (SimdPath::avx), project::orvo_clip::cpuHasAvx);
    project::orvo_clip::chooseSimdPath (before);
}
