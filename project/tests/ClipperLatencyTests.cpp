#include "ClipperTestHelpers.h"
#include "project/tests/SimdPathTestSupport.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>

class ClipperBlockSizesOnEachPath : public simd_path_test::OnEachSimdPath
{
};

namespace
{
using namespace clipper_test;
using quor::test::fixtures::impulse;
using quor::test::fixtures::noise;
using quor::test::fixtures::sine;
using quor::test::measure::peakPosition;

TEST (ClipperPrepare, DerivesItsLengthsFromRateAndBlockSize)
{
    struct Case
    {
        double rate;
        int block;
        double expectedRate;
        int maxLength, loudnessBlock, fade, decimation;
    };

    const Case cases[] = {
        { 0.0, 32, 48000.0, 4096, 4800, 192, 47 },
        { 48000.0, 8192, 48000.0, 8192, 4800, 192, 47 },
        { 44100.0, 512, 44100.0, 4096, 4410, 176, 43 },
        { 192000.0, 512, 192000.0, 4096, 19200, 768, 188 }, // 187.5 rounds to the even neighbour
    };

    ClipperEngine engine;

    for (const auto& c : cases)
    {
        engine.prepare (c.rate, c.block);
        EXPECT_EQ (engine.getSampleRate(), c.expectedRate);
        EXPECT_EQ (engine.getMaximumBlockLength(), c.maxLength);
        EXPECT_EQ (engine.getLoudnessBlockLength(), c.loudnessBlock);
        EXPECT_EQ (engine.getFadeLength(), c.fade);
        EXPECT_EQ (engine.getDisplayDecimation(), c.decimation);
    }
}

TEST (ClipperPrepare, ABlockBeforePrepareOrWithoutSamplesIsLeftUntouched)
{
    ClipperEngine unprepared;
    const auto in = noise (2, 256, 0.5f, 3);
    auto out = run (unprepared, in);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i));

    auto engine = makeEngine();
    auto copy = in;
    float* channels[2] = { copy.getWritePointer (0), copy.getWritePointer (1) };
    engine->process (channels, 2, 0);
    engine->process (channels, 0, 256);
    EXPECT_EQ (copy.getSample (0, 10), in.getSample (0, 10));
}

TEST (ClipperPrepare, HighRatesCapTheOversampling)
{
    const struct { double rate; int requested, effective; } cases[] = {
        { 176400.0, 4, 2 }, { 192000.0, 3, 2 }, { 96000.0, 4, 3 }, { 72000.0, 4, 4 }, { 48000.0, 4, 4 }, { 48000.0, 7, 4 }, { 48000.0, -2, 0 },
    };

    ClipperEngine engine;

    for (const auto& c : cases)
    {
        engine.prepare (c.rate, 512);
        EXPECT_EQ (engine.effectiveFactorIndex (c.requested), c.effective) << c.rate;
    }
}

// A rate that is no audio rate (no number, infinite, huge, zero, negative, a few hertz or
// less) prepares the clipper and its limiter as at 48 kHz: the same lengths and release, the
// latency of 130 samples, a driven block that comes out finite within the ceiling, and a
// finite telemetry record. Rates at the ends of the range are kept as given.
TEST (ClipperPrepare, ARateThatIsNoAudioRateRunsAs48k)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    const struct { const char* what; double rate, expectedRate; } cases[] = {
        { "+inf", inf, 48000.0 },
        { "-inf", -inf, 48000.0 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 48000.0 },
        { "1e30", 1.0e30, 48000.0 },
        { "just above the highest", 1536001.0, 48000.0 },
        { "0", 0.0, 48000.0 },
        { "negative", -44100.0, 48000.0 },
        { "the smallest positive double", std::numeric_limits<double>::denorm_min(), 48000.0 },
        { "1 kHz", 1000.0, 48000.0 },
        { "the highest", 1536000.0, 1536000.0 },
        { "8 kHz", 8000.0, 8000.0 },
        { "just above 1 kHz", 1001.0, 1001.0 },
    };

    const auto reference = makeEngine (48000.0, 512);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto engine = makeEngine (c.rate, 512);
        EXPECT_EQ (engine->getSampleRate(), c.expectedRate);
        EXPECT_EQ (engine->getLimiter().getRate(), c.expectedRate);

        const auto release = engine->getLimiter().getReleaseCoefficient();
        EXPECT_NEAR (release, 1.0 - std::exp (-1.0 / (0.02 * c.expectedRate)), 1.0e-15);
        EXPECT_GT (release, 0.0) << "a gain that never recovers";

        if (c.expectedRate == 48000.0)
        {
            EXPECT_EQ (engine->getLoudnessBlockLength(), reference->getLoudnessBlockLength());
            EXPECT_EQ (engine->getFadeLength(), reference->getFadeLength());
            EXPECT_EQ (engine->getDisplayDecimation(), reference->getDisplayDecimation());
        }

        EXPECT_LE (engine->getFadeLength(), std::max (128.0, 0.004 * c.expectedRate + 1.0));
        EXPECT_LE (engine->getLoudnessBlockLength(), std::max (100.0, 0.1 * c.expectedRate + 1.0));

        // The latency at the default settings.
        const int position = 700;
        const auto out = run (*engine, impulse (2, 1400, position, 0.25f), 256);
        EXPECT_EQ (peakPosition (out, 0), position + ClipperEngine::latencySamples);
        EXPECT_EQ (peakPosition (out, 1), position + ClipperEngine::latencySamples);

        // Driven 24 dB into the clipper: finite, at most the ceiling, and not silenced.
        engine->parameters().set (P::Input, 12.0);
        engine->parameters().set (P::Drive, 12.0);
        const auto driven = run (*engine, sine (2, 16384, c.expectedRate, c.expectedRate / 48.0, 0.9f), 512);
        ASSERT_TRUE (quor::test::measure::allFinite (driven));

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LE (driven.getMagnitude (ch, 0, 16384), 1.0f + 1.0e-4f);
            EXPECT_GT (driven.getMagnitude (ch, 8192, 8192), 0.5f) << "the output stays silenced";
        }

        for (const auto v : engine->makeTelemetryRecord())
            ASSERT_TRUE (std::isfinite (v));
    }
}

// The limiter alone takes the same rates as the clipper, and its release is never 0.
TEST (LimiterPrepare, ARateThatIsNoAudioRateComputesTheReleaseFrom48k)
{
    P::LimiterStage reference;
    reference.prepare (48000.0);

    for (const double rate : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 1.0e30, 1.0e7, 0.0, -96000.0, 999.0 })
    {
        P::LimiterStage limiter;
        limiter.prepare (rate);
        EXPECT_EQ (limiter.getRate(), 48000.0) << rate;
        EXPECT_EQ (limiter.getReleaseCoefficient(), reference.getReleaseCoefficient()) << rate;
    }
}

TEST (ClipperLatency, AnImpulseComesOut130SamplesLaterAtEverySetting)
{
    const int position = 700;
    const auto in = impulse (2, 1400, position, 0.25f);

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto engine = makeEngine (rate, 512);

        for (int oversample = 0; oversample <= 4; ++oversample)
        {
            for (const int linearPhase : { 0, 1 })
            {
                // The polyphase IIR is not linear phase: its impulse peak is not a latency figure.
                if (linearPhase == 0 && oversample > 0)
                    continue;

                engine->parameters().set (P::Oversample, oversample);
                engine->parameters().set (P::LinearPhase, linearPhase);
                engine->reset();
                const auto out = run (*engine, in, 256);

                EXPECT_EQ (peakPosition (out, 0), position + 130) << "rate " << rate << " oversample " << oversample;
                EXPECT_EQ (peakPosition (out, 1), position + 130);
                EXPECT_NEAR (out.getSample (0, position + 130), 0.25f, 0.03f) << "rate " << rate << " oversample " << oversample;
            }
        }
    }
}

TEST (ClipperLatency, ThePolyphasePathHasA130SampleLowFrequencyPhaseDelay)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        auto engine = makeEngine (rate, 512);
        engine->parameters().set (P::LinearPhase, 0);
        const double frequency = 40.0;
        const auto period = rate / frequency;
        const auto length = (int) std::lround (10 * period);
        const auto in = sine (2, length + 8000, rate, frequency, 0.25f);

        for (int oversample = 1; oversample <= 4; ++oversample)
        {
            engine->parameters().set (P::Oversample, oversample);
            engine->reset();
            const auto out = run (*engine, in, 512);
            const auto delay = phaseDelaySamples (in.getReadPointer (0), out.getReadPointer (0), 8000, length, frequency, rate);
            EXPECT_NEAR (delay, 130.0, 0.05) << "rate " << rate << " oversample " << oversample;
        }
    }
}

TEST (ClipperTransparency, AtOneTimesDefaultSettingsPassSmallSignalsBitForBit)
{
    auto engine = makeEngine();
    engine->parameters().set (P::Oversample, 0);
    const auto in = noise (2, 6000, 0.3f, 5);
    const auto out = runBlocks (*engine, in, { 512, 77, 1 });

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), i >= 130 ? in.getSample (c, i - 130) : 0.0f) << c << " " << i;
}

TEST (ClipperTransparency, FullBypassIsTheRawInputDelayedBy130)
{
    auto engine = makeEngine();
    auto& params = engine->parameters();
    params.set (P::Input, 9.0);
    params.set (P::Output, -6.0);
    params.set (P::Drive, 12.0);
    params.set (P::Bypass, 1.0);
    const auto in = noise (2, 48000, 1.5f, 8);
    const auto out = run (*engine, in, 480);

    // The wet control falls below 1e-4 after about 74 ms; the path switches at a block start.
    const int from = 4800 + 130;

    for (int c = 0; c < 2; ++c)
        for (int i = from; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), in.getSample (c, i - 130)) << c << " " << i;
}

TEST_P (ClipperBlockSizesOnEachPath, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto in = noise (2, 12000, 1.2f, 9);
    const std::vector<std::vector<int>> schedules = { { 512 }, { 1 }, { 64 }, { 4096 }, { 37, 1000, 3, 255 }, { 5000 } };

    for (const int oversample : { 0, 2, 4 })
    {
        std::vector<juce::AudioBuffer<float>> outputs;

        for (const auto& schedule : schedules)
        {
            auto engine = makeEngine (48000.0, 512);
            auto& params = engine->parameters();
            params.set (P::Oversample, oversample);
            params.set (P::LinearPhase, oversample == 2 ? 0 : 1);
            params.set (P::Drive, 8.0);
            params.set (P::Character, 60.0);
            params.set (P::Mode1, 2.0);
            params.set (P::Mode, 4.0);
            params.set (P::Ceiling, -3.0);
            outputs.push_back (runBlocks (*engine, in, schedule));
        }

        // JUCE's polyphase IIR stages snap their states below 1e-8 to zero at the end of each
        // block, so that path can differ from one schedule to another at that level; every
        // other path must give the same samples.
        const float tolerance = oversample == 2 ? 1.0e-6f : 0.0f;

        for (size_t s = 1; s < outputs.size(); ++s)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < in.getNumSamples(); ++i)
                    ASSERT_NEAR (outputs[s].getSample (c, i), outputs[0].getSample (c, i), tolerance) << "oversample " << oversample << " schedule " << s << " at " << i;
    }
}

// The raw input line (8192 samples at this announced block) feeds the configuration fade and
// the bypass: pieces whose place in it wraps around its end go there another way than the
// others. Changes at the same samples (a new oversampling, each fading from the raw line just
// after it has wrapped, an output gain that ramps while nothing fades, and a bypass on and
// off) must give the same samples at every host block size, pieces across the wrap or not.
TEST_P (ClipperBlockSizesOnEachPath, FadesAndBypassFromTheRawLineDoNotDependOnTheHostBlockSize)
{
    const auto in = noise (2, 20000, 1.2f, 11);
    const std::vector<std::vector<int>> schedules = { { 1 }, { 512 }, { 64 }, { 37, 1000, 3, 255 }, { 5000 } };
    // From each sample on, the parameters set there (the schedule's blocks start again).
    const std::vector<std::pair<int, std::vector<std::pair<int, double>>>> changes {
        { 0, { { P::Oversample, 0.0 }, { P::Drive, 8.0 }, { P::Ceiling, -3.0 } } },
        { 8300, { { P::Oversample, 2.0 }, { P::LinearPhase, 1.0 } } },
        { 12000, { { P::Output, -4.0 } } },
        { 16450, { { P::Oversample, 0.0 } } },
        { 17500, { { P::Bypass, 1.0 } } },
        { 18000, { { P::Bypass, 0.0 } } },
    };
    std::vector<juce::AudioBuffer<float>> outputs;

    for (const auto& schedule : schedules)
    {
        auto engine = makeEngine (48000.0, 512);
        juce::AudioBuffer<float> out (in);

        for (size_t k = 0; k < changes.size(); ++k)
        {
            for (const auto& [index, value] : changes[k].second)
                engine->parameters().set (index, value);

            const int end = k + 1 < changes.size() ? changes[k + 1].first : in.getNumSamples();
            size_t which = 0;

            for (int pos = changes[k].first; pos < end;)
            {
                const int n = std::min (schedule[which++ % schedule.size()], end - pos);
                processRange (*engine, out, pos, n);
                pos += n;
            }
        }

        outputs.push_back (out);
    }

    for (size_t s = 1; s < outputs.size(); ++s)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_EQ (outputs[s].getSample (c, i), outputs[0].getSample (c, i)) << "schedule " << s << " channel " << c << " at " << i;
}

// The oversamplers share a scratch that holds the announced block at the highest factor, at
// every announced size: the largest up-sampled signal (16 times the block, per channel) and
// the stage below it, plus the equiripple stages' windows (passes of at most 2048 samples).
TEST (ClipperPrepare, TheOversamplersScratchHoldsTheAnnouncedBlockAtTheHighestFactor)
{
    using project::orvo_clip::OversamplerBank;
    constexpr size_t windowBound = 2 * 2 * (2048 + 2 + 256) * sizeof (float);

    for (const int block : { 64, 512, 1024, 4096, 8192 })
    {
        ClipperEngine engine;
        engine.prepare (48000.0, block);
        const auto& bank = engine.getOversamplerBank();
        const auto b = (size_t) block;
        const auto signalBytes = 2 * ((16 * b + 4) + (8 * b + 4)) * sizeof (float);
        SCOPED_TRACE (testing::Message() << "block " << block);

        EXPECT_GE (bank.getScratchBytes(), 2 * (16 * b + 4) * sizeof (float));
        EXPECT_LE (bank.getScratchBytes(), signalBytes + windowBound);

        // Each entry takes the longest piece that fits, never less than the announced block.
        for (int kind = 0; kind < 2; ++kind)
            for (int j = 1; j <= OversamplerBank::maximumFactorIndex; ++j)
            {
                const auto& e = bank.get (kind, j);
                EXPECT_EQ (e.maximumBlockLength, std::min (engine.getMaximumBlockLength(), (block << OversamplerBank::maximumFactorIndex) >> j));
                EXPECT_GE (e.maximumBlockLength, block);
            }
    }
}

// An announced block of 2^27 samples or more, whose up-sampled length overflowed an int, or a
// nonsensical one: the engine is prepared for the nearest size it takes, and a block far
// longer than that runs in pieces with the samples of an engine announced that size.
TEST (ClipperPrepare, AnAbsurdAnnouncedBlockIsPreparedAtTheNearestSizeTakenAndLongBlocksRunInPieces)
{
    using project::orvo_clip::OversamplerBank;
    constexpr int largest = ClipperEngine::largestPreparedBlock;
    constexpr int intMax = std::numeric_limits<int>::max();
    const auto in = noise (2, 40000, 1.5f, 27);

    struct Row
    {
        int announced, prepared;
    };

    const Row rows[] = { { 1 << 27, largest }, { intMax, largest }, { intMax - 3, largest }, { largest + 1, largest },
                         { largest, largest }, { 0, 64 }, { -5, 64 }, { std::numeric_limits<int>::min(), 64 } };

    for (int linearPhase = 0; linearPhase < 2; ++linearPhase)
    {
        const auto drive = [linearPhase] (ClipperEngine& engine) {
            engine.parameters().set (P::Oversample, 4);
            engine.parameters().set (P::LinearPhase, linearPhase);
            engine.parameters().set (P::Drive, 8.0);
            engine.parameters().set (P::Ceiling, -3.0);
        };

        std::map<int, juce::AudioBuffer<float>> expected;

        for (const int size : { largest, 64 })
        {
            auto engine = makeEngine (48000.0, size);
            drive (*engine);
            expected[size] = runBlocks (*engine, in, { size });
        }

        for (const auto& row : rows)
        {
            SCOPED_TRACE (testing::Message() << "announced " << row.announced << ", linear phase " << linearPhase);
            auto engine = std::make_unique<ClipperEngine>();
            ASSERT_NO_THROW (engine->prepare (48000.0, row.announced));
            EXPECT_EQ (engine->getMaximumBlockLength(), std::max (4096, row.prepared));

            const auto& bank = engine->getOversamplerBank();
            const auto b = (size_t) row.prepared;
            EXPECT_GE (bank.getScratchBytes(), 2 * (16 * b + 4) * sizeof (float));
            EXPECT_LE (bank.getScratchBytes(), 2 * ((16 * b + 4) + (8 * b + 4)) * sizeof (float) + 2 * 2 * (2048 + 2 + 256) * sizeof (float));

            for (int kind = 0; kind < 2; ++kind)
                for (int j = 1; j <= OversamplerBank::maximumFactorIndex; ++j)
                {
                    const auto& e = bank.get (kind, j);
                    EXPECT_EQ (e.maximumBlockLength, std::min (engine->getMaximumBlockLength(), (row.prepared << OversamplerBank::maximumFactorIndex) >> j));
                    EXPECT_GE (e.maximumBlockLength, row.prepared);
                }

            // One block of 40,000 samples, far longer than prepared for.
            drive (*engine);
            auto out = in;
            const quor::test::ScopedAllocationCounter counter;
            processRange (*engine, out, 0, out.getNumSamples());
            EXPECT_EQ (counter.getNumAllocations(), 0);

            // The polyphase stages snap tiny states per piece (see the block-size tests).
            const float tolerance = linearPhase == 0 ? 1.0e-6f : 0.0f;
            const auto& reference = expected[row.prepared];

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << i;
                    ASSERT_NEAR (out.getSample (c, i), reference.getSample (c, i), tolerance) << "channel " << c << " at " << i;
                }
        }
    }
}

// Every prepare that sizes the oversampling for a block length: the oversampler, the scratch
// it shares and the bank take a length beyond the longest one oversampler holds as that
// longest, and the bank never hands an oversampler more than it was prepared for.
TEST (ClipperPrepare, EveryOversamplingPrepareTakesAnAbsurdBlockLengthAsTheLongestItHolds)
{
    using project::orvo_clip::OversamplerBank;
    using project::orvo_clip::StereoOversampler;
    constexpr int longest = StereoOversampler::largestBlockLength;
    constexpr int intMax = std::numeric_limits<int>::max();

    for (const int length : { 1 << 27, intMax, longest + 1 })
    {
        SCOPED_TRACE (testing::Message() << "length " << length);

        // The scratch's stage signals alone.
        StereoOversampler::Scratch absurd, fitting;
        ASSERT_NO_THROW (absurd.reserveStages (4, length));
        fitting.reserveStages (4, longest);
        EXPECT_EQ (absurd.getNumBytes(), fitting.getNumBytes());

        // Each oversampler, both kinds at every factor: prepared as for the longest block,
        // its blocks of that length give the samples of one prepared for it.
        for (auto kind : { StereoOversampler::Kind::polyphaseIIR, StereoOversampler::Kind::equirippleFIR })
            for (int numStages = 1; numStages <= 4; ++numStages)
            {
                SCOPED_TRACE (testing::Message() << (kind == StereoOversampler::Kind::polyphaseIIR ? "IIR" : "FIR") << ", " << numStages << " stages");
                StereoOversampler ours, reference;
                ASSERT_NO_THROW (ours.prepare (kind, numStages, length));
                reference.prepare (kind, numStages, longest);
                EXPECT_EQ (ours.getMaximumBlockLength(), longest);

                const auto in = noise (2, longest, 0.8f, (unsigned) numStages);
                juce::AudioBuffer<float> a (2, longest), r (2, longest);
                const float* input[2] = { in.getReadPointer (0), in.getReadPointer (1) };
                float* outA[2] = { a.getWritePointer (0), a.getWritePointer (1) };
                float* outR[2] = { r.getWritePointer (0), r.getWritePointer (1) };
                ours.processUp (input, longest);
                ours.processDown (outA, longest);
                reference.processUp (input, longest);
                reference.processDown (outR, longest);

                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (std::memcmp (a.getReadPointer (c), r.getReadPointer (c), sizeof (float) * (size_t) longest), 0) << "channel " << c;
            }

        // The bank: every entry's split length fits the oversampler it runs.
        for (const int oversampled : { intMax, length })
        {
            OversamplerBank bank;
            ASSERT_NO_THROW (bank.build (length, oversampled));

            for (int kind = 0; kind < 2; ++kind)
                for (int j = 1; j <= OversamplerBank::maximumFactorIndex; ++j)
                {
                    const auto& e = bank.get (kind, j);
                    EXPECT_GE (e.maximumBlockLength, 64);
                    EXPECT_LE (e.maximumBlockLength, e.oversampler->getMaximumBlockLength()) << "kind " << kind << ", factor index " << j;
                }
        }
    }
}

// Every oversampler (both kinds at every factor), with the smallest announced block: blocks
// longer than announced run in pieces that fit the scratch, give the samples of announced
// blocks and allocate nothing.
TEST (ClipperBlockSizes, EveryOversamplerTakesBlocksLongerThanAnnouncedInPiecesWithoutAllocating)
{
    const auto in = noise (2, 9000, 1.2f, 12);
    const int announced = 64;

    for (int linearPhase = 0; linearPhase < 2; ++linearPhase)
        for (int oversample = 1; oversample <= 4; ++oversample)
        {
            SCOPED_TRACE (testing::Message() << "linear phase " << linearPhase << " oversample " << oversample);
            std::vector<juce::AudioBuffer<float>> outputs;

            for (const std::vector<int>& schedule : std::vector<std::vector<int>> { { announced }, { 5000 }, { 37, 4096, 1, 700 } })
            {
                auto engine = makeEngine (48000.0, announced);
                auto& params = engine->parameters();
                params.set (P::Oversample, oversample);
                params.set (P::LinearPhase, linearPhase);
                params.set (P::Drive, 8.0);
                params.set (P::Character, 60.0);
                params.set (P::Ceiling, -3.0);

                auto out = in;
                size_t which = 0;
                const quor::test::ScopedAllocationCounter counter;

                for (int pos = 0; pos < out.getNumSamples();)
                {
                    const auto n = std::min (schedule[which++ % schedule.size()], out.getNumSamples() - pos);
                    processRange (*engine, out, pos, n);
                    pos += n;
                }

                EXPECT_EQ (counter.getNumAllocations(), 0);
                outputs.push_back (std::move (out));
            }

            // As in the block-size test above: the polyphase stages snap tiny states per block.
            const float tolerance = linearPhase == 0 ? 1.0e-6f : 0.0f;

            for (size_t s = 1; s < outputs.size(); ++s)
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < in.getNumSamples(); ++i)
                        ASSERT_NEAR (outputs[s].getSample (c, i), outputs[0].getSample (c, i), tolerance) << "schedule " << s << " at " << i;
        }
}

INSTANTIATE_TEST_SUITE_P (BothPaths, ClipperBlockSizesOnEachPath, BOTH_SIMD_PATHS);

TEST (ClipperTransparency, AMonoBlockIsProcessedAsDualMono)
{
    const auto stereo = noise (2, 4000, 1.0f, 12);
    juce::AudioBuffer<float> mono (1, 4000), twin (2, 4000);
    mono.copyFrom (0, 0, stereo, 0, 0, 4000);
    twin.copyFrom (0, 0, stereo, 0, 0, 4000);
    twin.copyFrom (1, 0, stereo, 0, 0, 4000);

    auto a = makeEngine();
    auto b = makeEngine();

    for (auto* e : { a.get(), b.get() })
    {
        e->parameters().set (P::Drive, 9.0);
        e->parameters().set (P::Oversample, 1.0);
    }

    const auto monoOut = run (*a, mono);
    const auto twinOut = run (*b, twin);

    for (int i = 0; i < 4000; ++i)
        ASSERT_EQ (monoOut.getSample (0, i), twinOut.getSample (0, i)) << i;
}

TEST (ClipperTransparency, ChannelsBeyondTheSecondPassUnchanged)
{
    auto engine = makeEngine();
    const auto in = noise (3, 1000, 0.8f, 13);
    auto out = in;
    float* channels[3] = { out.getWritePointer (0), out.getWritePointer (1), out.getWritePointer (2) };
    engine->process (channels, 3, 1000);

    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (out.getSample (2, i), in.getSample (2, i));

    EXPECT_EQ (out.getSample (0, 10), 0.0f); // the first two are delayed
}

} // namespace
