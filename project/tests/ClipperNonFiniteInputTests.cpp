// A host that sends one bad block must not lose the clipper's output: non-finite input
// counts as silence, and after the bad samples the output is what a clean render of the
// same signal with those samples silenced gives.

#include "quor_test/AudioFixtures.h"
#include "project/tests/ClipperTestHelpers.h"
#include "project/tests/SimdPathTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using namespace clipper_test;

constexpr int blockSize = 512;
constexpr int badStart = 4 * blockSize;
constexpr int numSamples = 19456; // past the first 400 ms gating block of the integrated loudness
// The look-ahead plus the clip path: the longest a bad block may differ from the clean render.
constexpr int recoverySamples = ClipperEngine::latencySamples + P::LimiterStage::lookAhead;

struct Setting
{
    int oversample, linearPhase;
    const char* name;
};

struct BadInput
{
    float value;
    const char* name;
};

juce::AudioBuffer<float> makeDrivenSine (int length = numSamples)
{
    // Different channels, 6 dB over the ceiling, so the link and both stages are at work.
    juce::AudioBuffer<float> b (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * 997.0 * i / 48000.0;
        b.setSample (0, i, 2.0f * (float) std::sin (phase));
        b.setSample (1, i, 2.0f * (float) std::sin (phase + 1.0));
    }

    return b;
}

std::unique_ptr<ClipperEngine> makeClipper (const Setting& s, int guard)
{
    auto engine = makeEngine();
    engine->parameters().set (P::Oversample, s.oversample);
    engine->parameters().set (P::LinearPhase, s.linearPhase);
    engine->parameters().set (P::CeilingGuard, guard);
    return engine;
}

using quor::test::measure::allFinite;

/** The largest difference of the two renders from sample `from` on. */
float largestDifferenceFrom (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from)
{
    float d = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            d = std::max (d, std::abs (a.getSample (c, i) - b.getSample (c, i)));

    return d;
}

void expectFiniteReadings (const ClipperEngine& engine, const std::string& name)
{
    const auto r = engine.getReadings();
    const float values[] = { r.inputPeak[0], r.inputPeak[1], r.outputPeak[0], r.outputPeak[1], r.truePeak, r.gainReduction,
                             r.gainReduction1, r.gainReduction2, r.clipActivity, r.shortTermLoudness, r.integratedLoudness };

    for (auto v : values)
        EXPECT_TRUE (std::isfinite (v)) << name;
}

void expectMeasuredLoudness (const ClipperEngine& engine, const std::string& name)
{
    const auto r = engine.getReadings();

    // A signal this loud reads well above the silent reading once it has been measured.
    EXPECT_GT (r.integratedLoudness, -20.0f) << name;
    EXPECT_GT (r.shortTermLoudness, -20.0f) << name;
}
} // namespace

class ClipperNonFiniteInput : public simd_path_test::OnEachSimdPath
{
};

TEST_P (ClipperNonFiniteInput, BadSamplesCountAsSilenceAndTheOutputReturnsToTheCleanRender)
{
    const Setting settings[] = { { 0, 0, "1x" }, { 2, 1, "4x linear phase" }, { 4, 0, "16x IIR" } };
    const BadInput values[] = { { std::numeric_limits<float>::quiet_NaN(), "NaN" },
                                { std::numeric_limits<float>::infinity(), "+inf" },
                                { -std::numeric_limits<float>::infinity(), "-inf" } };
    const auto input = makeDrivenSine();

    for (const auto& setting : settings)
    {
        for (int guard : { 0, 2 })
        {
            for (int length : { 1, blockSize })
            {
                for (int numBadChannels : { 1, 2 })
                {
                    // The same signal with the bad samples silenced, rendered clean.
                    auto silenced = input;

                    for (int c = 0; c < numBadChannels; ++c)
                        for (int i = badStart; i < badStart + length; ++i)
                            silenced.setSample (c, i, 0.0f);

                    auto cleanEngine = makeClipper (setting, guard);
                    const auto clean = run (*cleanEngine, silenced, blockSize);

                    for (const auto& bad : values)
                    {
                        const auto name = std::string (setting.name) + ", guard " + std::to_string (guard) + ", " + bad.name + " in "
                                        + std::to_string (length) + " samples of " + std::to_string (numBadChannels) + " channel(s)";
                        auto poisoned = input;

                        for (int c = 0; c < numBadChannels; ++c)
                            for (int i = badStart; i < badStart + length; ++i)
                                poisoned.setSample (c, i, bad.value);

                        auto engine = makeClipper (setting, guard);
                        const auto out = run (*engine, poisoned, blockSize);

                        EXPECT_TRUE (allFinite (out)) << name;
                        EXPECT_LE (largestDifferenceFrom (out, clean, badStart + blockSize + recoverySamples), 1.0e-6f) << name;
                        expectFiniteReadings (*engine, name);
                        expectMeasuredLoudness (*engine, name);
                    }
                }
            }
        }
    }
}

TEST_P (ClipperNonFiniteInput, BypassedBadSamplesCountAsSilence)
{
    auto poisoned = makeDrivenSine(), silenced = poisoned;

    for (int i = badStart; i < badStart + blockSize; ++i)
    {
        poisoned.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        silenced.setSample (0, i, 0.0f);
    }

    auto engine = makeEngine(), cleanEngine = makeEngine();
    engine->parameters().set (P::Bypass, 1.0);
    cleanEngine->parameters().set (P::Bypass, 1.0);
    const auto out = run (*engine, poisoned, blockSize);
    const auto clean = run (*cleanEngine, silenced, blockSize);

    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (largestDifferenceFrom (out, clean, 0), 0.0f);
    expectFiniteReadings (*engine, "bypassed");
    expectMeasuredLoudness (*engine, "bypassed");
}

TEST_P (ClipperNonFiniteInput, AHugeFiniteBlockLeavesTheOutputFiniteAndTheCleanRenderReturns)
{
    // Finite input far beyond any audio: at the largest float it overflows inside the
    // oversampling filters, below that nothing overflows, but the DC blocker, which lets the
    // infrasonic part of the input through beside the curves, would carry its part of such a
    // block for seconds (a 64-sample block of 1e10 still gave 3e8 after 100 ms, and the largest
    // float 1e27 after a second, at 1x without the guard; with the guard the output sat at the
    // ceiling over silence). The states start again from silence after such a block, so the
    // output is the clean render's again once the restart has passed through the path.
    struct Huge
    {
        float value;
        bool alternating;
        const char* name;
    };

    const Huge values[] {
        { std::numeric_limits<float>::max(), true, "the largest float, alternating" },
        { std::numeric_limits<float>::max(), false, "the largest float" },
        { -1.0e30f, false, "-1e30" },
        { 1.0e10f, true, "1e10, alternating" },
        { 1.0e10f, false, "1e10" },
    };

    auto silenced = makeDrivenSine();

    for (int c = 0; c < 2; ++c)
        for (int i = badStart; i < badStart + blockSize; ++i)
            silenced.setSample (c, i, 0.0f);

    for (const Setting& setting : { Setting { 0, 0, "1x" }, Setting { 2, 1, "4x linear phase" }, Setting { 4, 0, "16x IIR" } })
    {
        for (int guard : { 0, 2 })
        {
            auto cleanEngine = makeClipper (setting, guard);
            const auto clean = run (*cleanEngine, silenced, blockSize);

            for (const auto& v : values)
            {
                auto huge = makeDrivenSine();

                for (int c = 0; c < 2; ++c)
                    for (int i = badStart; i < badStart + blockSize; ++i)
                        huge.setSample (c, i, (v.alternating && i % 2 != 0 ? -1.0f : 1.0f) * v.value);

                auto engine = makeClipper (setting, guard);
                const auto out = run (*engine, huge, blockSize);
                const auto name = std::string (v.name) + " at " + setting.name + ", guard " + std::to_string (guard);

                EXPECT_TRUE (allFinite (out)) << name;
                expectFiniteReadings (*engine, name);
                EXPECT_LE (largestDifferenceFrom (out, clean, numSamples - 1024), 1.0e-5f) << name;
            }
        }
    }
}

TEST_P (ClipperNonFiniteInput, AHugeBypassedBlockRestartsTheLoudnessWeighting)
{
    // The bypass path passes the largest float on to the meter pass, where the K-weighted
    // power overflows: those samples are skipped and the weighting starts again from silence,
    // so their ringing does not reach the readings. The loudness then reads what a render with
    // them silenced reads, except that skipped samples are left out of their 100 ms block's
    // mean where the silenced ones pull it down: about 0.11 dB louder over the first 400 ms.
    // The skipped samples still count towards the blocks' length, so the first 400 ms gating
    // block is in at the same sample as for the silenced render.
    auto huge = makeDrivenSine(), silenced = huge;

    for (int c = 0; c < 2; ++c)
    {
        for (int i = badStart; i < badStart + blockSize; ++i)
        {
            huge.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
            silenced.setSample (c, i, 0.0f);
        }
    }

    const auto skipped = -10.0f * std::log10 (1.0f - (float) blockSize / (4.0f * 4800.0f));

    for (int hostBlock : { 64, blockSize })
    {
        const auto name = "host blocks of " + std::to_string (hostBlock);
        auto engine = makeEngine(), cleanEngine = makeEngine();
        engine->parameters().set (P::Bypass, 1.0);
        cleanEngine->parameters().set (P::Bypass, 1.0);
        const auto out = run (*engine, huge, hostBlock);
        run (*cleanEngine, silenced, hostBlock);

        EXPECT_TRUE (allFinite (out)) << name;
        expectFiniteReadings (*engine, name);
        EXPECT_NEAR (engine->getReadings().shortTermLoudness, cleanEngine->getReadings().shortTermLoudness + skipped, 0.02f) << name;
        EXPECT_NEAR (engine->getReadings().integratedLoudness, cleanEngine->getReadings().integratedLoudness + skipped, 0.02f) << name;
    }
}

TEST_P (ClipperNonFiniteInput, AHugeBlockBypassedWithAnInputGainLeavesTheOutputFiniteOnceTheBypassEnds)
{
    // The bypass path keeps the pad to the constant latency filled with its input times the
    // input gain, which overflows for the largest float at any gain above 0 dB. Once the
    // bypass ends, the processing path reads those samples back as silence: the output stays
    // finite, whether they ended just before the bypass did or a while before, in host blocks
    // short and long. Huge samples that end before the last maximumPathLatency samples of the
    // bypass (which the fade-in mixes in) leave the output the render with them silenced
    // from the end of the fade and the look-ahead on; those within it reach the limiter
    // through the fade, and the output comes back to the clean render's level.
    struct Row
    {
        double inputGain;
        int hostBlock, samplesBeforeTheEnd;
    };

    const Row rows[] = { { 6.0, 64, 0 },     { 6.0, 512, 0 },   { 24.0, 64, 40 }, { 12.0, 33, 7 },
                         { 24.0, 512, 100 }, { 6.0, 64, 200 },  { 24.0, 33, 300 } };
    constexpr int hugeLength = 128, bypassEnd = 9600, length = 2 * bypassEnd;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "input gain " << row.inputGain << " dB, host block " << row.hostBlock << ", huge samples ending "
                                         << row.samplesBeforeTheEnd << " before the bypass does");
        auto huge = makeDrivenSine (length), silenced = huge;
        const int hugeStart = bypassEnd - row.samplesBeforeTheEnd - hugeLength;

        for (int c = 0; c < 2; ++c)
        {
            for (int i = hugeStart; i < hugeStart + hugeLength; ++i)
            {
                huge.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());
                silenced.setSample (c, i, 0.0f);
            }
        }

        const auto render = [&] (juce::AudioBuffer<float> buffer)
        {
            auto engine = makeEngine();
            engine->parameters().set (P::Input, row.inputGain);
            engine->parameters().set (P::Bypass, 1.0);

            for (int pos = 0; pos < length;)
            {
                // The bypass ends at the first host block from bypassEnd on.
                if (pos >= bypassEnd)
                    engine->parameters().set (P::Bypass, 0.0);

                const auto n = std::min (row.hostBlock, length - pos);
                processRange (*engine, buffer, pos, n);
                pos += n;
            }

            expectFiniteReadings (*engine, "huge samples bypassed");
            return buffer;
        };

        const auto out = render (huge), clean = render (silenced);

        EXPECT_TRUE (allFinite (out));

        const auto peakFrom = [] (const juce::AudioBuffer<float>& b, int from)
        {
            float peak = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = from; i < b.getNumSamples(); ++i)
                    peak = std::max (peak, std::abs (b.getSample (c, i)));

            return peak;
        };

        const int recovered = bypassEnd + row.hostBlock + ClipperEngine::latencySamples + recoverySamples;

        if (row.samplesBeforeTheEnd > ClipperEngine::maximumPathLatency)
            EXPECT_LE (largestDifferenceFrom (out, clean, recovered), 1.0e-5f);
        else
            EXPECT_NEAR (peakFrom (out, length - 2400), peakFrom (clean, length - 2400), 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P (BothPaths, ClipperNonFiniteInput, BOTH_SIMD_PATHS);
