/*
 * Checks a two-stage clipper engine through rendered audio: its gain rules, stage and bypass
 * switches, the peak guard and the fades between settings. Each test builds its own engine, sets
 * parameters by index, renders a synthetic signal and compares the output with the input, a
 * computed limit or a second render. Parameters that a test does not set keep the values
 * makeEngine gives, so several expectations rest on those defaults. The fade tests carry one
 * engine across several blocks, because what they check depends on its state from earlier blocks.
 */
#include "ClipperTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace clipper_test;
using quor::test::fixtures::noise;
using quor::test::fixtures::sine;

/** One-times processing without limiter or auto gain, so the clip core shows directly. */
void plainCore (ClipperEngine& e)
{
    auto& p = e.parameters();
    p.set (P::Oversample, 0);
    p.set (P::CeilingGuard, 0);
    p.set (P::AutoGain, 0);
}

TEST (ClipperCore, StereoLinkReducesAChannelThatDoesNotClip)
{
    const int n = 2000;
    const double rate = 48000.0;
    juce::AudioBuffer<float> in (2, n);

    for (int i = 0; i < n; ++i)
    {
        const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * 500.0 * i / rate);
        in.setSample (0, i, 2.0f * s);
        in.setSample (1, i, 0.5f * s);
    }

    for (const bool linked : { true, false })
    {
        auto engine = makeEngine();
        plainCore (*engine);
        auto& p = engine->parameters();
        p.set (P::DualStage, 0);
        p.set (P::Mode, 0); // hard clip at the ceiling (knee 0)
        p.set (P::StereoLink, linked ? 1 : 0);
        const auto out = run (*engine, in);

        // The right channel is a quarter of the left: linked, it must stay a quarter of the
        // clipped left (the same reduction, DC blocking included); unlinked, it passes.
        for (int i = 300; i < n; ++i)
        {
            // The output lags the input by 130 samples, so output i belongs to input i - 130.
            // Starting at 300 keeps that index positive and skips the onset.
            const auto left = (double) in.getSample (0, i - 130);
            const auto right = (double) in.getSample (1, i - 130);
            const auto expectedRight = linked ? out.getSample (0, i) / 4.0 : right;
            ASSERT_NEAR (out.getSample (1, i), expectedRight, 1.0e-6) << "linked " << linked << " at " << i;
            // The ideal clamp is only approximated, hence 0.02 here. The right channel can be held
            // to 1.0e-6 because it is compared with the left output as rendered, which carries the
            // same deviations.
            ASSERT_NEAR (out.getSample (0, i), std::clamp (left, -1.0, 1.0), 0.02);
        }
    }
}

TEST (ClipperCore, AutoGainCompensatesTheDrive)
{
    // With 10 dB of drive the auto gain takes back 5.5 dB, so 4.5 dB remains, a factor of about
    // 1.68. The 0.01 dB row sits on the edge of the rule: compensation there would shift a 0.01
    // peak by about 6.3e-6, which the 1.0e-6 tolerance still catches.
    const struct { double drive; double expectedGainDb; } cases[] = {
        { 10.0, 10.0 - 5.5 }, // -0.55 x drive
        { 0.01, 0.01 },       // at 0.01 dB or less no auto gain applies
        { 0.0, 0.0 },
    };

    // The level is tiny so that the chain stays linear: even with 10 dB of drive the peak is only
    // about 0.032, far below the ceiling.
    const auto in = sine (2, 4000, 48000.0, 1000.0, 0.01f);

    for (const auto& c : cases)
    {
        auto engine = makeEngine();
        plainCore (*engine);
        auto& p = engine->parameters();
        // This has to follow plainCore, which switches the auto gain off.
        p.set (P::AutoGain, 1);
        p.set (P::DualStage, 0);
        p.set (P::Drive, c.drive);
        const auto out = run (*engine, in);
        const auto gain = std::pow (10.0, c.expectedGainDb / 20.0);

        for (int i = 500; i < 4000; ++i)
            ASSERT_NEAR (out.getSample (0, i), in.getSample (0, i - 130) * gain, 1.0e-6) << c.drive;
    }
}

TEST (ClipperCore, DeltaOfALinearSignalIsSilent)
{
    const auto in = sine (2, 8000, 48000.0, 440.0, 0.1f);

    for (const int oversample : { 0, 2 })
    {
        auto engine = makeEngine();
        auto& p = engine->parameters();
        p.set (P::Oversample, oversample);
        p.set (P::Delta, 1);
        p.set (P::Mix, 30); // ignored with delta
        const auto out = run (*engine, in);
        const auto peak = quor::test::measure::peak (out, 0);

        if (oversample == 0)
            EXPECT_EQ (peak, 0.0f);
        else
            EXPECT_LT (peak, 1.0e-3f); // the anti-aliasing's small band-edge residue
    }
}

// The ceiling of -12 dB is a gain of about 0.25. If the limiter still took its threshold from it,
// the 0.9 peak could not come through unchanged.
TEST (ClipperCore, WithStageTwoBypassedTheLimiterUsesTheOutputGainAlone)
{
    const auto in = sine (2, 8000, 48000.0, 1000.0, 0.9f);
    auto engine = makeEngine();
    auto& p = engine->parameters();
    p.set (P::Oversample, 0);
    p.set (P::Ceiling, -12.0);
    p.set (P::Bypass2, 1);
    p.set (P::CeilingGuard, 1);
    const auto out = run (*engine, in);

    EXPECT_NEAR (quor::test::measure::peak (out, 0), 0.9f, 1.0e-3f);

    // With stage 2 in place the same ceiling holds the output down to -12 dB.
    auto limited = makeEngine();
    limited->parameters().set (P::Oversample, 0);
    limited->parameters().set (P::Ceiling, -12.0);
    limited->parameters().set (P::CeilingGuard, 1);
    EXPECT_LE (quor::test::measure::peak (run (*limited, in), 0), std::pow (10.0f, -12.0f / 20.0f));
}

TEST (ClipperCore, WithoutDualStageTheStageOneControlsHaveNoEffect)
{
    const auto in = noise (2, 6000, 1.5f, 21);
    std::vector<juce::AudioBuffer<float>> outputs;

    // The second pass moves all four stage-one controls away from the first pass's values at once.
    // The noise reaches 1.5, so the remaining stage is clipping during the comparison, and the
    // outputs must still match exactly.
    for (const double stage1 : { 0.0, -12.0 })
    {
        auto engine = makeEngine();
        auto& p = engine->parameters();
        p.set (P::DualStage, 0);
        p.set (P::Stage1, stage1);
        p.set (P::Mode1, stage1 < 0 ? 3 : 0);
        p.set (P::Knee1, stage1 < 0 ? 80 : 0);
        p.set (P::Bypass1, stage1 < 0 ? 1 : 0);
        outputs.push_back (run (*engine, in));
    }

    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ (outputs[0].getSample (0, i), outputs[1].getSample (0, i)) << i;
}

// One row of the guard tests. Rows are filled by position, so the field order must match the
// tables below.
struct GuardCase
{
    const char* name;
    // An index, not a factor: the tables pair 0 with 1x, 2 with 4x and 4 with 16x.
    int oversample;
    bool linearPhase;
    double frequency; // 0: noise
    float amplitude;
};

juce::AudioBuffer<float> guardSignal (const GuardCase& c)
{
    return c.frequency > 0.0 ? sine (2, 12000, 48000.0, c.frequency, c.amplitude) : noise (2, 12000, c.amplitude, 31);
}

// Input and drive add 12 dB, about four times, with no auto gain to take it back, so a tone of
// amplitude 3 meets the clipper near 12. The output gain of 3 dB comes on top of the ceiling,
// which is why callers expect a threshold of ceilingDb + 3.
std::unique_ptr<ClipperEngine> hotGuardedEngine (const GuardCase& c, double ceilingDb)
{
    auto engine = makeEngine();
    auto& p = engine->parameters();
    p.set (P::Oversample, c.oversample);
    p.set (P::LinearPhase, c.linearPhase ? 1 : 0);
    p.set (P::Input, 6.0);
    p.set (P::Drive, 6.0);
    p.set (P::AutoGain, 0);
    p.set (P::Ceiling, ceilingDb);
    p.set (P::Output, 3.0);
    p.set (P::CeilingGuard, 2);
    return engine;
}

TEST (ClipperGuard, TruePeaksOfTonesStayAtTheCeiling)
{
    // Tones driven far into the clipper. The guard's 8-times estimate carries a 1.008 margin
    // (0.07 dB); the true peak is measured by ideal band-limited interpolation.
    const GuardCase cases[] = {
        { "997 Hz 1x", 0, true, 997.0, 3.0f },
        { "997 Hz 4x FIR", 2, true, 997.0, 3.0f },
        { "997 Hz 4x IIR", 2, false, 997.0, 3.0f },
        { "997 Hz 16x FIR", 4, true, 997.0, 3.0f },
        { "3 kHz 2x IIR", 1, false, 3000.0, 1.0f },
        { "5 kHz 8x IIR", 3, false, 5000.0, 2.0f },
        { "5 kHz 16x FIR", 4, true, 5000.0, 2.0f },
        { "11 kHz 1x", 0, true, 11032.0, 1.5f },
        { "11 kHz 8x IIR", 3, false, 11032.0, 1.5f },
    };

    for (const auto& c : cases)
    {
        for (const double ceilingDb : { 0.0, -3.0 })
        {
            auto engine = hotGuardedEngine (c, ceilingDb);
            const auto out = run (*engine, guardSignal (c));
            const auto threshold = std::pow (10.0, (ceilingDb + 3.0) / 20.0); // ceiling times output gain

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto truePeak = measureTruePeak (out.getReadPointer (ch), out.getNumSamples());
                EXPECT_LE (juce::Decibels::gainToDecibels (truePeak / threshold), 0.07) << c.name << " ceiling " << ceilingDb;
            }
        }
    }
}

TEST (ClipperGuard, SamplePeaksNeverPassTheCeiling)
{
    // Dense noise has energy right up to half the rate, where no short interpolator sees
    // every inter-sample peak; the samples themselves are always held to the threshold.
    const GuardCase cases[] = { { "noise 1x", 0, true, 0.0, 2.0f }, { "noise 4x IIR", 2, false, 0.0, 2.0f }, { "noise 16x FIR", 4, true, 0.0, 2.0f } };

    for (const auto& c : cases)
    {
        for (const int guard : { 1, 2 })
        {
            auto engine = hotGuardedEngine (c, -1.0);
            // Replaces the setting of 2 from hotGuardedEngine before the first block, so both
            // guard modes must hold the samples.
            engine->parameters().set (P::CeilingGuard, guard);
            const auto out = run (*engine, guardSignal (c));
            // The ceiling of -1 dB plus the output gain of 3 dB gives 2 dB, about 1.259. Changing
            // either value means changing this one; the factor below only allows for float
            // rounding.
            const auto threshold = (float) std::pow (10.0, 2.0 / 20.0);

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LE (out.getMagnitude (ch, 0, out.getNumSamples()), threshold * (1.0f + 1.0e-6f)) << c.name << " guard " << guard;
        }
    }
}

TEST (ClipperFades, ChangingTheOversamplingDoesNotDipTheLevel)
{
    const double rate = 48000.0;
    const auto in = sine (2, 24000, rate, 1000.0, 0.25f);
    auto engine = makeEngine();
    engine->parameters().set (P::Oversample, 1);
    auto out = in;
    const int change = 12000;

    processRange (*engine, out, 0, change);
    engine->parameters().set (P::Oversample, 4);
    processRange (*engine, out, change, 24000 - change);

    // Level in windows of one period (48 samples) around the change.
    for (int start = change - 480; start < change + 2400; start += 48)
    {
        const auto level = quor::test::measure::rms (out, 0, start, 48);
        EXPECT_GT (level, 0.25f / std::sqrt (2.0f) * 0.97f) << "window at " << start - change;
        EXPECT_LT (level, 0.25f / std::sqrt (2.0f) * 1.03f) << "window at " << start - change;
    }
}

TEST (ClipperFades, LeavingBypassDoesNotReplayAudioFromBeforeIt)
{
    const double rate = 48000.0;
    auto engine = makeEngine();
    juce::AudioBuffer<float> block (2, 480);

    auto process = [&] { processRange (*engine, block, 0, 480); };

    // Loud audio, then bypass with the source stopping, then back to normal on silence.
    for (int i = 0; i < 20; ++i)
    {
        // 480 samples hold exactly three periods of 300 Hz, so restarting the sine in each block
        // leaves no jump at the joins.
        block = sine (2, 480, rate, 300.0, 0.8f);
        process();
    }

    engine->parameters().set (P::Bypass, 1);

    for (int i = 0; i < 40; ++i)
    {
        // The last 20 blocks, 200 ms, are silent while still bypassed. Sound after the bypass ends
        // could then only come from audio the engine had kept.
        if (i < 20)
            block = sine (2, 480, rate, 300.0, 0.8f);
        else
            block.clear();

        process();
    }

    engine->parameters().set (P::Bypass, 0);
    float loudest = 0.0f;

    for (int i = 0; i < 10; ++i)
    {
        block.clear();
        process();
        loudest = std::max (loudest, block.getMagnitude (0, 480));
    }

    EXPECT_EQ (loudest, 0.0f);
}

TEST (ClipperFades, BypassFadesOutAndInWithoutSteps)
{
    const double rate = 48000.0;
    const auto in = sine (2, 48000, rate, 200.0, 0.5f);
    auto engine = makeEngine();
    engine->parameters().set (P::Oversample, 2);
    auto out = in;
    const int blockSize = 480;

    for (int pos = 0, b = 0; pos < 48000; pos += blockSize, ++b)
    {
        // Bypass is on for blocks 20 to 59, samples 9600 to 28799, so the render holds both
        // transitions.
        engine->parameters().set (P::Bypass, (b >= 20 && b < 60) ? 1 : 0);
        processRange (*engine, out, pos, blockSize);
    }

    // A 200 Hz sine at 0.5 moves at most 0.5 * 2 pi * 200 / 48000 per sample.
    const auto maxStep = 0.5f * juce::MathConstants<float>::twoPi * 200.0f / 48000.0f;

    // The sine's own limit is about 0.0131 per sample; the factor of 1.5 leaves room for the slope
    // of a fade, while a hard switch near a peak could jump by up to 0.5. The first 200 samples
    // are skipped because the signal only starts there.
    for (int i = 200; i < 48000; ++i)
        ASSERT_LT (std::abs (out.getSample (0, i) - out.getSample (0, i - 1)), maxStep * 1.5f) << i;
}

} // namespace

namespace
{
TEST (ClipperCore, WithStageOneBypassedTheDriveNoLongerActs)
{
    const auto in = noise (2, 4800, 0.6f, 51);
    std::vector<juce::AudioBuffer<float>> outputs;

    for (const double drive : { 0.0, 12.0 })
    {
        auto engine = makeEngine();
        engine->parameters().set (P::Bypass1, 1);
        engine->parameters().set (P::Drive, drive);
        outputs.push_back (run (*engine, in));
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (outputs[0].getSample (c, i), outputs[1].getSample (c, i)) << i;
}

TEST (ClipperCore, AConstantInputKeepsItsLevelWhileTheAddedOffsetIsBlocked)
{
    // The character's even term adds an offset to a constant; the DC blocker (4 Hz) removes
    // that added offset only, so the output settles back at the input's own level.
    for (const int oversample : { 0, 2 })
    {
        juce::AudioBuffer<float> dc (2, 48000);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), 0.3f, 48000);

        auto engine = makeEngine();
        auto& p = engine->parameters();
        p.set (P::Oversample, oversample);
        p.set (P::Mode1, 2);
        p.set (P::Mode, 3);
        p.set (P::Character, 100);
        const auto out = run (*engine, dc);

        // A 4 Hz blocker has a time constant of about 1900 samples, so at sample 200 it has hardly
        // begun to remove the offset. By the last sample, about 25 time constants have passed and
        // the rest is far below the tolerance.
        EXPECT_GT (std::abs (out.getSample (0, 200) - 0.3f), 1.0e-3f) << "the offset is there at first";
        EXPECT_NEAR (out.getSample (0, 47999), 0.3f, 1.0e-4f) << oversample;
    }
}
} // namespace
