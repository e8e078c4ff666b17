/*
 * Feeds synthetic signals through ShapeFX in place and checks the result against a separate model,
 * closed-form values or the delayed input itself; further tests check stored attributes, saved
 * state and the display curve. The audio tests share one path: build an effect, prepare it, set
 * attributes by index, process in blocks of 512, then compare. Settings are smoothed, so most
 * comparisons start well into the buffer or read its last sample. The effects are locals of the
 * tests and hold a pointer to the fixture's MainController, which outlives them.
 */
#include "core/main_controller/MainController.h"
#include "modules/effects/ShapeFX.h"
#include "modules/tests/ShapeModelRunner.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
// Works in place, so callers that need the input later process a copy. The last block is cut to
// what remains: 22050 samples give 43 blocks of 512 and one of 34.
void shpProcess (ShapeFX& fx, juce::AudioBuffer<float>& b, int blockSize = 512)
{
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
        fx.applyEffect (b, start, juce::jmin (blockSize, b.getNumSamples() - start));
}

// Reading also empties the console, so a call whose result is dropped clears earlier messages, and
// the next call returns just what was logged since.
juce::StringArray shpDrainConsole (MainController& mc)
{
    juce::StringArray lines;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    return lines;
}

/** The shaper alone: no filters, no limiter, no autogain, fully wet. */
void shpPlain (ShapeFX& fx, int mode, float gainDb)
{
    // Mix, Oversampling, Reduce and the biases are not touched here, so the result is fully wet
    // and unbiased only on an effect that still has their defaults. Autogain is switched off too:
    // a test that wants it must set it after this call.
    fx.setAttributeDirect (ShapeFX::BypassFilters, 1.0f);
    fx.setAttributeDirect (ShapeFX::LimitInput, 0.0f);
    fx.setAttributeDirect (ShapeFX::Autogain, 0.0f);
    fx.setAttributeDirect (ShapeFX::Mode, (float) mode);
    fx.setAttributeDirect (ShapeFX::Gain, gainDb);
}

// Largest absolute difference between a[i] and b[i - delay] over the channels of a. The start must
// not be below the delay, or b would be read before its first sample; with from 4096 and delay 3
// the first pair is a[4096] and b[4093]. b needs at least the channels and length of a.
float shpWorstAfter (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int delay = 0)
{
    float worst = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = from; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i - delay)));

    return worst;
}

juce::Array<Table::GraphPoint> shpPoints (std::initializer_list<Table::GraphPoint> points)
{
    return juce::Array<Table::GraphPoint> (points);
}

// The two channels take separate levels, so one buffer can test a positive and a negative input at
// once.
juce::AudioBuffer<float> shpConstant (int n, float left, float right)
{
    juce::AudioBuffer<float> b (2, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, n);
    return b;
}
} // namespace

struct ShapeFXTest : public ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so console messages and other controller
    // state don't carry over from one test to the next.
    MainController mc;
};

// The position in the name list is the mode number that the Mode attribute takes, so inserting a
// name in the middle would change what saved modes mean.
TEST_F (ShapeFXTest, ModesAndNamesFollowTheEffectsList)
{
    ShapeFX fx (&mc, "shape");
    const auto& names = fx.getModeNames();
    ASSERT_EQ (names.size(), 34);
    const std::pair<int, const char*> named[] = { { 1, "Linear" }, { 2, "Atan" }, { 3, "Tanh" }, { 4, "Sin" }, { 5, "Asinh" },
                                                  { 6, "Saturate" }, { 7, "Square" }, { 8, "SquareRoot" }, { 32, "Curve" } };
    int numUnused = 0;

    for (auto [mode, name] : named)
        EXPECT_EQ (names[mode], name);

    for (const auto& n : names)
        numUnused += n == "unused" ? 1 : 0;

    // Nine modes are named, so 25 slots must read "unused", slot 0 among them. Together with the
    // name checks above this fixes the whole list: a new mode has to be added to the table here as
    // well.
    EXPECT_EQ (numUnused, 34 - (int) std::size (named));
    EXPECT_FLOAT_EQ (fx.getShaper (2).getSingleValue (1.0f), std::atan (1.0f));
    EXPECT_EQ (fx.getShaper (9).getSingleValue (0.5f), 0.5f) << "an unused slot is the identity";
}

TEST_F (ShapeFXTest, MatchesTheNumpyModelInEveryMode)
{
    constexpr double fs = 44100.0;
    const int n = 44100 / 2;
    const auto signal = test::shapeTestSignal (fs, n, 0.5f);
    // At 44100 Hz this is about sample 13230 of 22050, which leaves some 8800 samples per channel
    // to compare.
    const int settled = (int) (0.3 * fs); // smoothers and the transient through the post filter are gone

    for (int mode : { 1, 2, 3, 4, 5, 6, 7, 8, 32 })
    {
        SCOPED_TRACE (mode);
        ShapeFX fx (&mc, "shape");

        // Mode 32 shapes through the editable table, so it needs a curve that is clearly not the
        // identity; the other modes compute their shape without one.
        if (mode == 32)
        {
            auto* table = fx.getTable (0);
            table->setGraphPoints (shpPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.4f, 0.8f, 0.3f }, { 1.0f, 0.9f, 0.5f } }), -1, true);
        }

        fx.prepareToPlay (fs, 512);
        // The limiter is turned off and the oversampling factor set to 1 because the model is
        // given no key for either. The remaining values are repeated in the model's parameters
        // below, and the two lists must be changed together.
        const std::pair<int, float> settings[] = { { ShapeFX::LimitInput, 0.0f }, { ShapeFX::Oversampling, 1.0f }, { ShapeFX::Mode, (float) mode },
                                                   { ShapeFX::Gain, 6.0f }, { ShapeFX::BiasLeft, 0.1f }, { ShapeFX::BiasRight, -0.05f },
                                                   { ShapeFX::HighPass, 80.0f }, { ShapeFX::LowPass, 12000.0f }, { ShapeFX::Mix, 0.7f } };

        for (auto [index, value] : settings)
            fx.setAttributeDirect (index, value);

        auto processed = signal;
        shpProcess (fx, processed);

        // Declared outside the branch so that the file still exists when the model reads it; the
        // destructor deletes it at the end of each pass.
        const juce::TemporaryFile tableFile (".f32");
        juce::StringPairArray p;

        if (mode == 32)
        {
            // The model gets the 512 rendered table values as raw floats, not the graph points, so
            // a difference in how points are interpolated can't enter the comparison.
            tableFile.getFile().replaceWithData (fx.getTable (0)->getReadPointer(), sizeof (float) * 512);
            p.set ("table", tableFile.getFile().getFullPathName());
        }

        for (auto [key, value] : { std::pair ("fs", fs), std::pair ("mode", (double) mode), std::pair ("gain", 6.0), std::pair ("biasl", 0.1),
                                   std::pair ("biasr", -0.05), std::pair ("highpass", 80.0), std::pair ("lowpass", 12000.0), std::pair ("mix", 0.7) })
            p.set (key, juce::String (value, 10));

        const auto reference = test::runShapeModel ("shapefx", signal, p);
        // The reference holds four runs of n values: left output, right output, then the rounding
        // allowance of each. For c = 1 and i = 13230 the output is at 35280 and its allowance at
        // 79380.
        ASSERT_EQ (reference.size(), 4 * (size_t) n);
        // Starts at 0, so a sample whose error is below its allowance counts as no error. An error
        // of 1.5e-5 with an allowance of 1e-5 counts as 5e-6 and passes the limit below.
        double worst = 0.0;

        // The output, less what float rounding of the shaper's input may move it by.
        for (int c = 0; c < 2; ++c)
            for (int i = settled; i < n; ++i)
                worst = juce::jmax (worst, std::abs (processed.getSample (c, i) - reference[(size_t) (c * n + i)])
                                               - reference[(size_t) ((c + 2) * n + i)]);

        EXPECT_LE (worst, 1.0e-5);
    }
}

TEST_F (ShapeFXTest, AttributesStoreTheirDocumentedForms)
{
    ShapeFX fx (&mc, "shape");
    fx.prepareToPlay (44100.0, 256);

    // Listed in the order of the parameter indices, which the loop uses directly; a parameter
    // added to ShapeFX needs its entry at the same position.
    const float defaults[] = { 0, 0, 20, 20000, 1, 1, 0, 0, 1, 1, 0, 1, 0 };

    for (int i = 0; i < ShapeFX::numParameters; ++i)
    {
        EXPECT_EQ (fx.getAttribute (i), defaults[i]) << i;
        EXPECT_EQ (fx.getDefaultValue (i), defaults[i]) << i;
    }

    struct Case { int index; float set; float reads; };
    // The rows run in order on one effect, and the Mode rows depend on it: 3.9 is cut to 3, then
    // 34, -1 and 1e9 are refused and leave that 3 in place. Gain and Reduce are clamped instead,
    // so -300 dB reads -100 and 20 reads 16. LowPass has no upper clamp at half the sample rate:
    // 30000 is kept at 44100 Hz.
    const Case cases[] = {
        { ShapeFX::HighPass, 5.0f, 20.0f },       { ShapeFX::LowPass, 5.0f, 20.0f },         { ShapeFX::LowPass, 30000.0f, 30000.0f },
        { ShapeFX::Gain, -100.0f, -100.0f },      { ShapeFX::Gain, -300.0f, -100.0f },       { ShapeFX::Gain, 12.0f, 12.0f },
        { ShapeFX::Reduce, 20.0f, 16.0f },        { ShapeFX::Reduce, -3.0f, 0.0f },          { ShapeFX::Mode, 3.9f, 3.0f },
        { ShapeFX::Mode, 34.0f, 3.0f },           { ShapeFX::Mode, -1.0f, 3.0f },            { ShapeFX::Mode, 1.0e9f, 3.0f },
        { ShapeFX::Autogain, 0.4f, 0.0f },        { ShapeFX::LimitInput, 0.6f, 1.0f },       { ShapeFX::BypassFilters, 2.0f, 1.0f },
        { ShapeFX::Oversampling, 4.0f, 4.0f },    { ShapeFX::Drive, 0.3f, 0.3f },            { ShapeFX::Mix, 0.25f, 0.25f },
    };

    for (const auto& c : cases)
    {
        fx.setAttributeDirect (c.index, c.set);
        EXPECT_NEAR (fx.getAttribute (c.index), c.reads, 1e-4f) << c.index << " set " << c.set;
    }

    // Non-finite values are ignored.
    for (int i = 0; i < ShapeFX::numParameters; ++i)
    {
        // Many attributes hold non-default values from the rows above, so a reset to the default
        // would be noticed as well as a stored NaN.
        const float before = fx.getAttribute (i);
        fx.setAttributeDirect (i, std::numeric_limits<float>::quiet_NaN());
        fx.setAttributeDirect (i, std::numeric_limits<float>::infinity());
        EXPECT_EQ (fx.getAttribute (i), before) << i;
    }
}

TEST_F (ShapeFXTest, OversamplingFactorsGiveTheirStagesAndLatencies)
{
    ShapeFX fx (&mc, "shape");
    fx.prepareToPlay (44100.0, 512);

    // JUCE 7.0.5's half-band IIR stages in the lower-quality setting, rounded.
    const std::pair<float, int> cases[] = { { 1.0f, 0 }, { 2.0f, 2 }, { 4.0f, 3 }, { 8.0f, 4 }, { 16.0f, 4 },
                                            { 3.0f, 3 }, { 0.0f, 0 }, { 1000.0f, 4 }, { -5.0f, 0 } };

    // Factors that are no power of two or out of range must land on a supported one: 3 gives the
    // latency of 4, 1000 that of 16, and 0 and -5 that of 1. The factor is changed on an already
    // prepared effect and must take effect at once.
    for (auto [factor, latency] : cases)
    {
        fx.setAttributeDirect (ShapeFX::Oversampling, factor);
        EXPECT_EQ (fx.getOversamplingLatency(), latency) << factor;
    }
}

TEST_F (ShapeFXTest, MixZeroGivesTheDryCopyDelayedByTheOversampler)
{
    constexpr double fs = 44100.0;
    const auto signal = test::shapeTestSignal (fs, 16384, 0.8f);

    for (auto [factor, latency] : { std::pair (1, 0), std::pair (2, 2), std::pair (4, 3), std::pair (8, 4), std::pair (16, 4) })
    {
        SCOPED_TRACE (factor);
        ShapeFX fx (&mc, "shape");
        fx.prepareToPlay (fs, 512);
        fx.setAttributeDirect (ShapeFX::LimitInput, 0.0f);
        fx.setAttributeDirect (ShapeFX::Mode, ShapeFX::Tanh);
        // Driving Tanh by 20 dB makes the wet signal very different from the dry one, so even a
        // small leak of it breaks the exact match below.
        fx.setAttributeDirect (ShapeFX::Gain, 20.0f);
        fx.setAttributeDirect (ShapeFX::Oversampling, (float) factor);
        fx.setAttributeDirect (ShapeFX::Mix, 0.0f);
        // With the limiter off, the oversampler is the only source of dry delay, so the two
        // figures must agree.
        EXPECT_EQ (fx.getDryDelay(), latency);

        auto processed = signal;
        shpProcess (fx, processed);

        // Past the 40 ms ramp and the delay line's fade in.
        EXPECT_EQ (shpWorstAfter (processed, signal, 4096, latency), 0.0f);
    }
}

TEST_F (ShapeFXTest, TheInputLimiterDelaysTheDryCopyToo)
{
    // Below the limiter's threshold the wet path is the input delayed by the limiter's
    // hold; the dry copy waits as long, so any mix gives back the delayed input.
    constexpr double fs = 48000.0;
    const auto signal = test::shapeTestSignal (fs, 16384, 0.5f);
    ShapeFX fx (&mc, "shape");
    fx.prepareToPlay (fs, 512);
    fx.setAttributeDirect (ShapeFX::BypassFilters, 1.0f);
    fx.setAttributeDirect (ShapeFX::Mix, 0.5f);

    // The limiter is left on at its default here. A dry copy that did not wait for this one sample
    // would be averaged with its delayed neighbour at a mix of 0.5, which filters the sound
    // instead of returning it.
    const int hold = fx.getLimiter().getHoldLength();
    EXPECT_EQ (hold, 1);
    EXPECT_EQ (fx.getDryDelay(), hold);

    auto processed = signal;
    shpProcess (fx, processed);
    // A small tolerance, unlike the exact match at a mix of 0, because the output is now a sum of
    // two scaled signals and rounds.
    EXPECT_LE (shpWorstAfter (processed, signal, 8192, hold), 1.0e-6f);
}

TEST_F (ShapeFXTest, IdentityWithAutogainKeepsTheLevel)
{
    ShapeFX fx (&mc, "shape");
    fx.prepareToPlay (44100.0, 512);
    shpPlain (fx, ShapeFX::Linear, 6.0f);
    fx.setAttributeDirect (ShapeFX::Autogain, 1.0f);
    // The factor is the inverse of the gain: 6 dB is about 1.995, so the factor is about 0.501 and
    // the linear shaper's output returns to the input's level.
    EXPECT_NEAR (fx.getAutogainFactor(), 1.0f / std::pow (10.0f, 6.0f / 20.0f), 1e-6f);

    const auto signal = test::shapeTestSignal (44100.0, 22050, 0.5f);
    auto processed = signal;
    shpProcess (fx, processed);
    EXPECT_LE (shpWorstAfter (processed, signal, 11025), 1.0e-5f);
}

TEST_F (ShapeFXTest, SaturatorAmountFollowsTheGain)
{
    ShapeFX fx (&mc, "shape");
    fx.setAttributeDirect (ShapeFX::Mode, ShapeFX::Saturate);

    // The expected amounts rise by 0.0165 per dB, so 30 dB gives 0.495, and are held between 0 and
    // 0.999: 100 dB would otherwise give 1.65. The amount follows the setter directly, before any
    // prepareToPlay.
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f }, { 60.0f, 0.99f }, { 30.0f, 0.495f }, { 100.0f, 0.999f },
                                              { -20.0f, 0.0f }, { -100.0f, 0.0f } };

    for (auto [gainDb, amount] : cases)
    {
        fx.setAttributeDirect (ShapeFX::Gain, gainDb);
        EXPECT_NEAR (fx.getSaturator().getAmount(), amount, 1e-6f) << gainDb;
    }

    // A gain below 0 dB keeps the curve free of poles: loud input stays finite.
    fx.prepareToPlay (44100.0, 512);
    fx.setAttributeDirect (ShapeFX::Gain, -20.0f);
    fx.setAttributeDirect (ShapeFX::BiasLeft, 5.0f);
    auto b = test::shapeTestSignal (44100.0, 8192, 20.0f);
    shpProcess (fx, b);

    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (b.getSample (0, i)) && std::abs (b.getSample (0, i)) < 100.0f) << i;
}

TEST_F (ShapeFXTest, ReduceSixteenQuantisesToOneStepPerUnit)
{
    ShapeFX fx (&mc, "shape");
    fx.prepareToPlay (44100.0, 512);
    shpPlain (fx, ShapeFX::Linear, 0.0f);
    fx.setAttributeDirect (ShapeFX::Reduce, 16.0f);

    // y = ceil(x) - 0.5 with f = 1.
    const std::pair<float, float> cases[] = { { 0.3f, 0.5f }, { -0.3f, -0.5f }, { 1.2f, 1.5f }, { -1.7f, -1.5f } };

    // Worked through: ceil(0.3) - 0.5 = 0.5, ceil(-0.3) - 0.5 = -0.5, ceil(1.2) - 0.5 = 1.5 and
    // ceil(-1.7) - 0.5 = -1.5. Outputs lie halfway between whole numbers, so even a tiny input
    // never gives 0. The last sample is read, after the smoothers have settled.
    for (auto [x, y] : cases)
    {
        auto b = shpConstant (8192, x, x);
        shpProcess (fx, b);
        EXPECT_NEAR (b.getSample (0, 8191), y, 1e-5f) << x;
        EXPECT_NEAR (b.getSample (1, 8191), y, 1e-5f) << x;
    }

    // Eight bits left: steps of 1/256.
    fx.setAttributeDirect (ShapeFX::Reduce, 8.0f);
    // 0.3 * 256 = 76.8 rounds up to 77, giving 76.5 / 256, about 0.2988; -76.8 rounds up to -76,
    // giving -76.5 / 256, the same size with the other sign.
    auto b = shpConstant (8192, 0.3f, -0.3f);
    shpProcess (fx, b);
    EXPECT_NEAR (b.getSample (0, 8191), std::ceil (0.3f * 256.0f) / 256.0f - 0.5f / 256.0f, 1e-5f);
    EXPECT_NEAR (b.getSample (1, 8191), std::ceil (-0.3f * 256.0f) / 256.0f - 0.5f / 256.0f, 1e-5f);

    // An autogain factor of 0 (gain of 0, autogain on) skips the reduction: silence stays finite.
    fx.setAttributeDirect (ShapeFX::Autogain, 1.0f);
    fx.setAttributeDirect (ShapeFX::Gain, -100.0f);
    EXPECT_EQ (fx.getAutogainFactor(), 0.0f);
    b = shpConstant (8192, 0.3f, -0.3f);
    shpProcess (fx, b);

    for (int i = 0; i < 8192; ++i)
        ASSERT_TRUE (std::isfinite (b.getSample (0, i))) << i;

    // Reduce is still 8, and quantising a zero would give -0.5 / 256, so an exact 0 shows that the
    // step was skipped.
    EXPECT_EQ (b.getSample (0, 8191), 0.0f);
}

TEST_F (ShapeFXTest, OversamplingReducesAliasing)
{
    // A 7 kHz sine driven +24 dB into Tanh: the odd harmonics above Nyquist fold back.
    constexpr double fs = 44100.0;
    // The third harmonic, 21 kHz, still fits below 22.05 kHz, but the fifth, 35 kHz, folds back to
    // 9.1 kHz. The gain takes the peak of 0.5 to about 7.9, far into the flat part of Tanh, so
    // these harmonics are strong.
    constexpr int n = 32768;
    juce::AudioBuffer<float> sine (1, n);

    for (int i = 0; i < n; ++i)
        sine.setSample (0, i, (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 7000.0 * i / fs)));

    std::map<int, double> aliasDb;

    for (int factor : { 1, 4, 16 })
    {
        ShapeFX fx (&mc, "shape");
        fx.prepareToPlay (fs, 512);
        shpPlain (fx, ShapeFX::Tanh, 24.0f);
        fx.setAttributeDirect (ShapeFX::Oversampling, (float) factor);

        // The sine is played twice and only the second pass is measured, so the ramps of the
        // freshly set attributes fall into the first.
        juce::AudioBuffer<float> b (2, 2 * n);
        b.copyFrom (0, 0, sine, 0, 0, n);
        b.copyFrom (0, n, sine, 0, 0, n);
        b.copyFrom (1, 0, b, 0, 0, 2 * n);
        shpProcess (fx, b);

        juce::AudioBuffer<float> tail (1, n);
        tail.copyFrom (0, 0, b, 0, n, n);
        juce::StringPairArray p;
        p.set ("fs", juce::String (fs));
        p.set ("f0", "7000");
        const auto r = test::runShapeModel ("alias", tail, p);
        ASSERT_EQ (r.size(), 1u);
        aliasDb[factor] = r[0];
    }

    // The limits are relative to the run without oversampling, so they don't depend on the
    // absolute alias level of this signal.
    EXPECT_LE (aliasDb[4], aliasDb[1] - 15.0) << aliasDb[1] << " " << aliasDb[4];
    EXPECT_LE (aliasDb[16], aliasDb[1] - 45.0) << aliasDb[1] << " " << aliasDb[16];
}

TEST_F (ShapeFXTest, CurveAndAttributesRoundTrip)
{
    ShapeFX fx (&mc, "shape");
    fx.getTable (0)->setGraphPoints (shpPoints ({ { 0.0f, 0.2f, 0.5f }, { 0.5f, 0.9f, 0.7f }, { 1.0f, 0.4f, 0.5f } }), -1, true);
    // In index order, and each value differs from its default, so an attribute that is not
    // restored shows up. All are within range, since a clamped one would not read back as written.
    // None is 32, so the curve must be saved even when the Curve mode is not in use.
    const float values[] = { 0.1f, -0.2f, 120.0f, 9000.0f, 7.0f, 4.0f, -6.0f, 3.0f, 0.0f, 0.0f, 0.4f, 0.6f, 1.0f };

    for (int i = 0; i < ShapeFX::numParameters; ++i)
        fx.setAttributeDirect (i, values[i]);

    const auto saved = fx.saveToValueTree();
    ASSERT_TRUE (saved.hasProperty ("Curve"));
    EXPECT_EQ ((double) saved.getProperty ("Gain"), (double) fx.getAttribute (ShapeFX::Gain)) << "in decibels";

    ShapeFX restored (&mc, "shape");
    restored.loadFromValueTree (saved);

    for (int i = 0; i < ShapeFX::numParameters; ++i)
    {
        EXPECT_NEAR (restored.getAttribute (i), values[i], 1e-4f) << fx.getAttributeId (i).toString();
        EXPECT_TRUE (saved.hasProperty (fx.getAttributeId (i))) << i;
    }

    EXPECT_EQ (restored.getTable (0)->exportData(), fx.getTable (0)->exportData());

    // Equal exported points are not enough: the rendered values are what the shaper reads, so they
    // must have been rebuilt on loading too.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (restored.getTable (0)->getReadPointer()[i], fx.getTable (0)->getReadPointer()[i]) << i;
}

TEST_F (ShapeFXTest, CurveTextsThatAreNoTableKeepTheCurve)
{
    ShapeFX fx (&mc, "shape");
    fx.getTable (0)->setGraphPoints (shpPoints ({ { 0.0f, 0.2f, 0.5f }, { 1.0f, 0.4f, 0.5f } }), -1, true);
    const auto good = fx.getTable (0)->exportData();

    // Encodes as JUCE's MemoryBlock does, the byte count, a dot and then the data, so these texts
    // decode properly and have to be refused for what they contain.
    auto textOf = [] (const void* data, size_t size)
    {
        juce::MemoryBlock mb (data, size);
        return mb.toBase64Encoding();
    };

    const float onePoint[] = { 0.0f, 0.5f, 0.5f };
    const float nanPoint[] = { 0.0f, 0.5f, 0.5f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f };
    const char fiveBytes[] = { 1, 2, 3, 4, 5 };

    // In order: no byte count, a length that is no whole number of floats, a single point, a point
    // with a NaN, a byte count far beyond the text, and a very long text whose count does fit
    // (2000000 bytes at 6 bits a character need 2666667 characters).
    const juce::String bad[] = {
        "not a table at all",
        textOf (fiveBytes, sizeof (fiveBytes)),
        textOf (onePoint, sizeof (onePoint)),
        textOf (nanPoint, sizeof (nanPoint)),
        "99999999999." + juce::String::repeatedString ("A", 100),
        "2000000." + juce::String::repeatedString ("A", 2666667),
    };

    shpDrainConsole (mc);

    for (const auto& text : bad)
    {
        // Starts from the effect's own full state and swaps just the curve, so the message can
        // come from nothing else. As a refused text leaves the table alone, each pass begins with
        // the good curve again.
        auto tree = fx.saveToValueTree();
        tree.setProperty ("Curve", text, nullptr);
        fx.loadFromValueTree (tree);
        EXPECT_EQ (fx.getTable (0)->exportData(), good) << text.substring (0, 40);

        const auto lines = shpDrainConsole (mc);
        ASSERT_EQ (lines.size(), 1) << text.substring (0, 40);
        EXPECT_TRUE (lines[0].contains ("\"Curve\" is not a table")) << lines[0];
    }
}

TEST_F (ShapeFXTest, BadSamplesAreSilenceAndNoAllocation)
{
    constexpr double fs = 44100.0;
    auto signal = test::shapeTestSignal (fs, 8192, 0.7f);
    auto withZeros = signal;

    // The bad stretch crosses the block edge at sample 1024, so a bad value kept in a filter,
    // delay line or oversampler would also spoil the following blocks.
    for (int i = 1000; i < 1100; ++i)
    {
        const float bad = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                     : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        signal.setSample (0, i, bad);
        signal.setSample (1, i, bad);
        withZeros.setSample (0, i, 0.0f);
        withZeros.setSample (1, i, 0.0f);
    }

    auto makeFx = [&]
    {
        auto fx = std::make_unique<ShapeFX> (&mc, "shape");
        fx->prepareToPlay (fs, 512);
        fx->setAttributeDirect (ShapeFX::Mode, ShapeFX::Asinh);
        fx->setAttributeDirect (ShapeFX::Oversampling, 4.0f);
        fx->setAttributeDirect (ShapeFX::Reduce, 6.0f);
        fx->setAttributeDirect (ShapeFX::Mix, 0.6f);
        fx->setAttributeDirect (ShapeFX::Gain, 12.0f);
        return fx;
    };

    // Both effects get the same settings in the same order, so their ramps run alike and the
    // outputs can be compared exactly from sample 0.
    auto a = makeFx(), b = makeFx();
    auto processedZeros = withZeros;
    shpProcess (*b, processedZeros);

    {
        // Counts only while the samples are processed; the effects and buffers are built
        // beforehand, since building them may allocate.
        test::ScopedAllocationCounter counter;
        shpProcess (*a, signal);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    EXPECT_EQ (shpWorstAfter (signal, processedZeros, 0), 0.0f);

    // A one-channel view is shaped as dual mono and only its channel is written.
    juce::AudioBuffer<float> mono (1, 2048);
    mono.copyFrom (0, 0, withZeros, 0, 0, 2048);
    // This one call passes 2048 samples to an effect prepared for 512, so it also covers a block
    // longer than announced.
    a->applyEffect (mono, 0, 2048);

    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
}

TEST_F (ShapeFXTest, TheDisplayShowsTheCurrentCurve)
{
    ShapeFX fx (&mc, "shape");
    fx.setAttributeDirect (ShapeFX::Mode, ShapeFX::Tanh);
    fx.setAttributeDirect (ShapeFX::Gain, 6.0f);
    // Setting attributes alone does not raise the flag in this test; the table event below does,
    // even though the mode is Tanh and does not use the table. Taking the change also clears it.
    EXPECT_FALSE (fx.isWaveformChanged());

    // An event of the table refreshes the picture.
    fx.getTable (0)->getUpdater().sendContentChangeMessage (juce::sendNotificationSync, -1);
    EXPECT_TRUE (fx.takeWaveformChange());
    EXPECT_FALSE (fx.isWaveformChanged());

    const float* values = nullptr;
    int numValues = 0;
    float normaliser = 0.0f;
    fx.getWaveformTable (0, &values, numValues, normaliser);
    ASSERT_EQ (numValues, 512);
    EXPECT_EQ (normaliser, fx.getAutogainFactor());

    // The curve runs over inputs from -1 up to just below 1: i = 0 is -1, i = 256 is 0 and i = 511
    // is about 0.996. The gain is included, so the first value is tanh(-1.995), about -0.964,
    // while the autogain is handed over separately as the normaliser.
    const float g = std::pow (10.0f, 6.0f / 20.0f);

    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (values[i], std::tanh (((float) i / 512.0f * 2.0f - 1.0f) * g), 1e-6f) << i;

    // Starts at a value other than 0, so the check proves that the call wrote the count for an
    // index without a curve.
    int none = 7;
    fx.getWaveformTable (1, &values, none, normaliser);
    EXPECT_EQ (none, 0);
}
