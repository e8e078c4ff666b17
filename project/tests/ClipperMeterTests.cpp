#include "ClipperTestHelpers.h"

#include <gtest/gtest.h>

#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
using namespace clipper_test;
using quor::test::fixtures::sine;

void processInBlocks (ClipperEngine& engine, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int pos = 0; pos < buffer.getNumSamples(); pos += blockSize)
    {
        processRange (engine, buffer, pos, std::min (blockSize, buffer.getNumSamples() - pos));
    }
}

void processSilence (ClipperEngine& engine, int numSamples, int blockSize)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    processInBlocks (engine, silence, blockSize);
}

TEST (ClipperMeters, ThePeakPassesFindTheLargestMagnitudeInAnyLane)
{
    using project::orvo_clip::vector_ops::largestLane;
    using project::orvo_clip::vector_ops::V8f;
    constexpr float inf = std::numeric_limits<float>::infinity();

    // Magnitudes as the peak passes gather them: silence, a subnormal, ties, one loud lane,
    // an infinite one (a broken input's) and a full scale among smaller ones.
    const float cases[][8] = { { 0, 0, 0, 0, 0, 0, 0, 0 },
                               { 1.0e-40f, 0, 0, 0, 0, 0, 0, 0 },
                               { 0.5f, 0.5f, 0.25f, 0.5f, 0, 0.5f, 0.125f, 0.5f },
                               { 1.0e-3f, 2.0e-3f, 3.0e-3f, 4.0e-3f, 5.0e-3f, 6.0e-3f, 7.0e-3f, 8.0e-3f },
                               { 0.1f, 0.2f, 0.3f, 17.0f, 0.4f, 0.5f, 0.6f, 0.7f },
                               { 1.0f, inf, 0.0f, 3.0f, 2.0f, 0.0f, 1.0f, 0.5f },
                               { 0.999f, 0.9999f, 1.0f, 0.99f, 0.9f, 0.0f, 1.0e-20f, 0.5f } };

    for (const auto& values : cases)
    {
        const auto expected = *std::max_element (std::begin (values), std::end (values));

        // Each case turned through every lane, so the largest value sits in each of them.
        for (int turn = 0; turn < 8; ++turn)
        {
            V8f v {};

            for (int lane = 0; lane < 8; ++lane)
                v[lane] = values[(lane + turn) % 8];

            EXPECT_EQ (largestLane (v), expected) << "case starting " << values[0] << ", turned by " << turn;
        }
    }
}

TEST (ClipperMeters, TelemetryIsWrittenEvery256SamplesIntoBuffersThatFitIt)
{
    auto engine = makeEngine();
    RecordingDisplay fits (512), small (16), tooLong (600);

    for (auto* display : { &fits, &small, &tooLong })
    {
        engine->setDisplay (3, display);
        engine->reset();
        processSilence (*engine, 64 * 8, 64);
    }

    EXPECT_EQ (fits.writes, 2); // every fourth 64-sample block
    EXPECT_EQ ((int) fits.lastWrite.size(), 512);
    EXPECT_EQ (fits.lastWriteChannels, 1);
    EXPECT_EQ (small.writes, 2);
    EXPECT_EQ ((int) small.lastWrite.size(), 16);
    EXPECT_EQ (small.lastWrite[15], 130.0f);
    EXPECT_EQ (tooLong.writes, 0);

    const auto& r = fits.lastWrite;
    EXPECT_EQ (r[0], 1.0f);
    EXPECT_EQ (r[1], -60.0f); // silence reads the floor of the dB scale
    EXPECT_EQ (r[9], -60.0f);
    EXPECT_EQ (r[10], -60.0f);
    EXPECT_NEAR (r[12], 130000.0f / 48000.0f, 1.0e-5f);
    EXPECT_EQ (r[14], 48000.0f);
    EXPECT_EQ (r[15], 130.0f);

    for (size_t i = 16; i < r.size(); ++i)
        ASSERT_EQ (r[i], 0.0f);

    // An inactive buffer receives nothing.
    RecordingDisplay inactive (512);
    inactive.active = false;
    engine->setDisplay (3, &inactive);
    processSilence (*engine, 4096, 64);
    EXPECT_EQ (inactive.writes, 0);
}

TEST (ClipperMeters, TracesCarryAMarkerEvery112PointsAndStageOneFollowsTheInputWhenOff)
{
    auto engine = makeEngine();
    engine->parameters().set (P::DualStage, 0);
    RecordingDisplay input, stage1, output;
    engine->setDisplay (0, &input);
    engine->setDisplay (1, &stage1);
    engine->setDisplay (2, &output);
    EXPECT_EQ (input.sampleRate, 48000.0);

    auto signal = sine (2, 47 * 400, 48000.0, 220.0, 0.4f);
    processInBlocks (*engine, signal, 500);

    ASSERT_EQ ((int) input.all.size(), 400); // one point per 47 samples (48000 / 1024, rounded)
    ASSERT_EQ (stage1.all.size(), input.all.size());
    ASSERT_EQ (output.all.size(), input.all.size());

    for (size_t i = 0; i < input.all.size(); ++i)
    {
        const bool marker = (i + 1) % 112 == 0;
        SCOPED_TRACE (i);

        if (marker)
        {
            EXPECT_LE (input.all[i], -1.0e-6f);
            EXPECT_EQ (-input.all[i], std::max (1.0e-6f, stage1.all[i]));
        }
        else
        {
            EXPECT_GE (input.all[i], 0.0f);
            EXPECT_EQ (input.all[i], stage1.all[i]);
        }

        EXPECT_GE (stage1.all[i], 0.0f);
        EXPECT_GE (output.all[i], 0.0f);
    }

    // The traces show the level: a 0.4 sine once the 130-sample delay has passed.
    const auto loudest = [] (const std::vector<float>& points) { return *std::max_element (points.begin() + 100, points.begin() + 120); };
    EXPECT_NEAR (loudest (input.all), 0.4f, 0.002f);
    EXPECT_NEAR (loudest (output.all), 0.4f, 0.002f);
}

TEST (ClipperMeters, HeldPeaksFallByOneOverEEvery120Milliseconds)
{
    auto engine = makeEngine();
    engine->parameters().set (P::Oversample, 0);
    auto burst = sine (2, 480, 48000.0, 1000.0, 0.5f);
    processInBlocks (*engine, burst, 480);
    const auto held = engine->getReadings().inputPeak[0];
    EXPECT_NEAR (held, 0.5f, 1.0e-3f);

    processSilence (*engine, 5760, 576); // 120 ms
    EXPECT_NEAR (engine->getReadings().inputPeak[0], held * std::exp (-1.0f), 1.0e-5f);

    // The true peak reading falls by e^-4 per second.
    const auto truePeak = engine->getReadings().truePeak;
    processSilence (*engine, 48000, 480);
    EXPECT_NEAR (engine->getReadings().truePeak, truePeak * std::exp (-4.0f), 1.0e-4f);
}

TEST (ClipperMeters, GainReductionAndClipActivityOfAHardClippedSine)
{
    // Stage 2 alone, hard clip at 0 dBFS: a sine of amplitude 2 loses 6.02 dB and spends
    // two thirds of its time above the ceiling (|sin| > 0.5).
    auto engine = makeEngine();
    auto& p = engine->parameters();
    p.set (P::Oversample, 0);
    p.set (P::DualStage, 0);
    p.set (P::Mode, 0);
    p.set (P::AutoGain, 0);
    auto signal = sine (2, 48000, 48000.0, 997.0, 2.0f);
    processInBlocks (*engine, signal, 480);

    const auto r = engine->getReadings();
    EXPECT_NEAR (r.gainReduction2, -6.02f, 0.02f);
    EXPECT_NEAR (r.gainReduction, -6.02f, 0.02f);
    EXPECT_EQ (r.gainReduction1, 0.0f);
    EXPECT_NEAR (r.clipActivity, 100.0f * 2.0f / 3.0f, 1.0f);
}

TEST (ClipperMeters, AGainReductionReadsTwentyLog10OfItsRatioAsTheLibrarysLog2GivesIt)
{
    // The reading as the library's log2 gives it: 20 log10 (2) log2 (ratio) dB, no deeper
    // than -100, as a float.
    const auto library = [] (double ratio) {
        return ratio > 0.0 ? (float) std::max (-100.0, 6.020599913279624 * std::log2 (ratio)) : -100.0f;
    };

    const double sqrtHalf = std::sqrt (0.5);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Ratios and the decibels they read (tolerance beside): no reduction, the octaves, the
    // decades down to the -100 dB floor and below it, values right at the ends of the range
    // of the mantissa the reading splits a ratio into (sqrt 1/2 and 1), a subnormal, 0 and
    // a ratio that is not a number.
    const struct
    {
        double ratio;
        float decibels, tolerance;
    } cases[] = { { 1.0, 0.0f, 0.0f },
                  { 1.0 - 0x1p-53, -9.6e-16f, 1.0e-17f },
                  { 1.0 - 1.0e-9, -8.69e-9f, 1.0e-11f },
                  { 0.999, -0.008690f, 1.0e-6f },
                  { 0.5, -6.020600f, 1.0e-5f },
                  { 0.25, -12.041200f, 1.0e-5f },
                  { std::nextafter (sqrtHalf, 0.0), -3.010300f, 1.0e-5f },
                  { sqrtHalf, -3.010300f, 1.0e-5f },
                  { std::nextafter (sqrtHalf, 1.0), -3.010300f, 1.0e-5f },
                  { 0.1, -20.0f, 1.0e-5f },
                  { 0.01, -40.0f, 1.0e-5f },
                  { 1.0e-4, -80.0f, 1.0e-5f },
                  { 1.0e-5, -100.0f, 0.0f },
                  { 9.0e-6, -100.0f, 0.0f },
                  { 0x1p-100, -100.0f, 0.0f },
                  { 1.0e-310, -100.0f, 0.0f },
                  { 0.0, -100.0f, 0.0f },
                  { nan, -100.0f, 0.0f } };

    // Two readings at once: each case beside each other one (in either place).
    for (const auto& c : cases)
    {
        for (const auto& other : cases)
        {
            const auto readings = ClipperEngine::reductionReadings (c.ratio, other.ratio);
            EXPECT_EQ (readings[0], library (c.ratio)) << "ratio " << c.ratio << " beside " << other.ratio;
            EXPECT_NEAR (readings[0], c.decibels, c.tolerance) << "ratio " << c.ratio << " beside " << other.ratio;
            EXPECT_EQ (readings[1], library (other.ratio)) << "ratio " << other.ratio << " beside " << c.ratio;
        }
    }

    // Every ratio of a sweep reads the library's float, beside the one before it: ratios
    // spread evenly in decibels from -110 dB to 0, the ones nearest 1, and the neighbours of
    // the octaves' ends.
    int differ = 0;
    double firstDiffering = 0.0, previous = 1.0;
    const auto check = [&] (double ratio) {
        const auto readings = ClipperEngine::reductionReadings (ratio, previous);

        if ((readings[0] != library (ratio) || readings[1] != library (previous)) && differ++ == 0)
            firstDiffering = ratio;

        previous = ratio;
    };

    for (int i = 0; i <= 1000000; ++i)
        check (std::pow (10.0, -5.5 * i / 1000000.0));

    for (double ratio = 1.0, step = 0x1p-53; step < 1.0e-3; ratio = 1.0 - step, step *= 1.01)
        check (ratio);

    for (int octave = 0; octave < 40; ++octave)
    {
        for (const double end : { std::ldexp (1.0, -octave), std::ldexp (sqrtHalf, -octave) })
        {
            auto below = end, above = end;

            for (int n = 0; n < 64; ++n)
            {
                check (below = std::nextafter (below, 0.0));
                check (above = std::nextafter (above, 1.0));
            }
        }
    }

    EXPECT_EQ (differ, 0) << "first at ratio " << firstDiffering;
}

TEST (ClipperMeters, LoudnessOfASteadyToneAndItsReset)
{
    // EBU Tech 3341 case 1: a stereo 1 kHz sine at -23 dBFS reads -23.0 LUFS.
    auto engine = makeEngine();
    engine->parameters().set (P::Oversample, 0);
    auto tone = sine (2, 48000 * 4, 48000.0, 1000.0, std::pow (10.0f, -23.0f / 20.0f));
    processInBlocks (*engine, tone, 512);
    EXPECT_NEAR (engine->getReadings().integratedLoudness, -23.0f, 0.1f);
    EXPECT_NEAR (engine->getReadings().shortTermLoudness, -23.0f, 0.1f);

    // Setting the reset to 0 alone clears nothing.
    engine->parameters().set (P::LufsReset, 0);
    processSilence (*engine, 64, 64);
    EXPECT_NEAR (engine->getReadings().integratedLoudness, -23.0f, 0.1f);

    engine->parameters().set (P::LufsReset, 1);
    engine->parameters().set (P::LufsReset, 0);
    processSilence (*engine, 64, 64);
    EXPECT_EQ (engine->getReadings().integratedLoudness, -60.0f);
    EXPECT_EQ (engine->getReadings().shortTermLoudness, -60.0f);

    // Once only: the next block measures again.
    auto more = sine (2, 48000, 48000.0, 1000.0, std::pow (10.0f, -23.0f / 20.0f));
    processInBlocks (*engine, more, 512);
    EXPECT_NEAR (engine->getReadings().shortTermLoudness, -23.0f, 0.2f);
}

TEST (ClipperMeters, SignalPresenceTurnsOffAfterHalfASecondOfSilence)
{
    auto engine = makeEngine();
    RecordingDisplay telemetry (512);
    engine->setDisplay (3, &telemetry);

    auto tone = sine (2, 4800, 48000.0, 500.0, 0.3f);
    processInBlocks (*engine, tone, 480);
    EXPECT_EQ (telemetry.lastWrite[13], 1.0f);

    processSilence (*engine, 48000 * 4 / 10, 480);
    EXPECT_EQ (telemetry.lastWrite[13], 1.0f);
    processSilence (*engine, 48000 * 2 / 10, 480);
    EXPECT_EQ (telemetry.lastWrite[13], 0.0f);

    // It stays off in full bypass while the output is silent.
    engine->parameters().set (P::Bypass, 1);
    processSilence (*engine, 48000, 480);
    EXPECT_EQ (telemetry.lastWrite[13], 0.0f);
}

} // namespace

TEST (ClipperMeters, EveryPathThroughTheMeterPassReadsTheReferenceLoudness)
{
    // The K-weighting runs in the meter pass that both the processing and the bypass path end
    // with: EBU Tech 3341 case 1 (a stereo 1 kHz sine at -23 dBFS, -23.0 LUFS) through each,
    // at the host rate and oversampled, in host blocks short and long; then, once the tone has
    // left the delay and the measurement is reset, silence reads silent and the tone's
    // short-term loudness -23.0 again.
    struct Row
    {
        const char* path;
        bool bypass;
        int oversample, blockSize;
    };

    const Row rows[] = { { "processing", false, 0, 32 }, { "processing", false, 0, 4097 }, { "processing", false, 1, 512 },
                         { "processing", false, 3, 64 },  { "bypass", true, 0, 512 },        { "bypass", true, 2, 33 } };
    const auto level = std::pow (10.0f, -23.0f / 20.0f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << row.path << ", oversample " << row.oversample << ", block " << row.blockSize);
        auto engine = makeEngine();
        engine->parameters().set (P::Oversample, row.oversample);
        engine->parameters().set (P::Bypass, row.bypass ? 1.0 : 0.0);
        auto tone = sine (2, 48000 * 4, 48000.0, 1000.0, level);
        processInBlocks (*engine, tone, row.blockSize);
        EXPECT_NEAR (engine->getReadings().integratedLoudness, -23.0f, 0.1f);
        EXPECT_NEAR (engine->getReadings().shortTermLoudness, -23.0f, 0.1f);

        // The tone's last 130 samples leave the delay first; then the measurement starts again.
        processSilence (*engine, 4800, row.blockSize);
        engine->parameters().set (P::LufsReset, 1);
        engine->parameters().set (P::LufsReset, 0);
        processSilence (*engine, 48000 * 4, row.blockSize);
        EXPECT_EQ (engine->getReadings().integratedLoudness, -60.0f);
        EXPECT_EQ (engine->getReadings().shortTermLoudness, -60.0f);

        auto again = sine (2, 48000 * 4, 48000.0, 1000.0, level);
        processInBlocks (*engine, again, row.blockSize);
        EXPECT_NEAR (engine->getReadings().shortTermLoudness, -23.0f, 0.1f);
    }
}

TEST (ClipperMeters, LoudnessIsTheOutputWeightedOneSampleAtATimeAtAnyHostBlock)
{
    // The meter pass weights both channels through both filters at once, several samples a
    // turn; its loudness must be, to the bit, that of the output weighted one sample at a
    // time by the shelf and then the high-pass, each power yl^2 + yr^2 in float, whatever the
    // host block (blocks of 1 to 9 samples take each of the pass's loop forms, 257 and 4097
    // span its stretches). The bypassed rows pass a block of the largest float on to the
    // meter, where the power overflows: the pass weights that stretch again sample by sample,
    // the filters starting again from silence after such a sample, which is left out.
    struct Row
    {
        bool bypass;
        int blockSize;
    };

    const Row rows[] = { { false, 1 }, { false, 2 }, { false, 3 }, { false, 4 },  { false, 5 },  { false, 6 },   { false, 7 },
                         { false, 9 }, { false, 64 }, { false, 257 }, { false, 4097 }, { true, 5 }, { true, 64 }, { true, 257 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << (row.bypass ? "bypassed" : "processing") << ", block " << row.blockSize);
        auto engine = makeEngine();
        engine->parameters().set (P::Bypass, row.bypass ? 1.0 : 0.0);

        // Channels that differ, so a sample or channel taken for another shows.
        constexpr int length = 48000 * 3 / 2;
        juce::AudioBuffer<float> buffer (2, length);

        for (int i = 0; i < length; ++i)
        {
            buffer.setSample (0, i, 0.4f * (float) std::sin (2.0 * 3.141592653589793 * 997.0 * i / 48000.0));
            buffer.setSample (1, i, 0.25f * (float) std::sin (2.0 * 3.141592653589793 * 3100.0 * i / 48000.0 + 1.0));
        }

        if (row.bypass)
            for (int c = 0; c < 2; ++c)
                for (int i = 20000; i < 20100; ++i)
                    buffer.setSample (c, i, (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max());

        processInBlocks (*engine, buffer, row.blockSize);

        P::Biquad shelf, highPass;
        P::designKWeighting (shelf, highPass, 48000.0);
        P::Biquad filters[2][2] = { { shelf, highPass }, { shelf, highPass } };
        const auto step = [] (P::Biquad& f, double x) {
            const auto y = f.b0 * x + f.z1;
            f.z1 = (f.b1 * x + f.z2) - f.a1 * y;
            f.z2 = f.b2 * x - f.a2 * y;
            return y;
        };

        P::LoudnessMeter reference;
        reference.prepare (engine->getLoudnessBlockLength());
        int skipped = 0;

        for (int i = 0; i < length; ++i)
        {
            float y[2];

            for (int c = 0; c < 2; ++c)
                y[c] = (float) step (filters[c][1], step (filters[c][0], (double) buffer.getSample (c, i)));

            const float power = y[0] * y[0] + y[1] * y[1];
            reference.addPower (power);

            if (! std::isfinite (power))
            {
                ++skipped;

                for (auto& channel : filters)
                    for (auto& f : channel)
                        f.clearState();
            }
        }

        EXPECT_EQ (skipped > 0, row.bypass);
        EXPECT_EQ (engine->getReadings().shortTermLoudness, reference.getShortTerm());
        EXPECT_EQ (engine->getReadings().integratedLoudness, reference.getIntegrated());
        EXPECT_GT (reference.getIntegrated(), -20.0f);
    }
}
