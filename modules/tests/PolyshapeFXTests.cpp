/*
 * Checks PolyshapeFX by rendering known signals through single voices and comparing the result
 * with formulas, a reference filter model or a second instance. Most rendering tests get a
 * prepared effect with voice 0 started from make() and send a buffer through plyRender, which
 * overwrites it, so the input is copied first where it is needed for comparison. The remaining
 * tests work on an unprepared effect and cover names, defaults, saved state and the curve display.
 * A sample passes through drive, shaper and level compensation, and in some modes through a DC
 * filter.
 */
#include "core/main_controller/MainController.h"
#include "modules/effects/PolyshapeFX.h"
#include "modules/tests/ShapeModelRunner.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
/** Renders the whole buffer as voice v, block by block. */
void plyRender (PolyshapeFX& fx, int v, juce::AudioBuffer<float>& b, int blockSize = 256)
{
    // Each block is announced to preRenderCallback before the voice renders the same range. The
    // last block is shortened when the length is no multiple of blockSize; the default of 256
    // equals the size make() prepares for.
    for (int start = 0; start < b.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, b.getNumSamples() - start);
        fx.preRenderCallback (start, n);
        fx.renderVoice (v, b, start, n);
    }
}

juce::Array<Table::GraphPoint> plyPoints (std::initializer_list<Table::GraphPoint> points)
{
    return juce::Array<Table::GraphPoint> (points);
}
} // namespace

struct PolyshapeFXTest : public ::testing::Test
{
    // Returns an effect with its parameters set before prepareToPlay and only voice 0 started. It
    // holds a pointer to the fixture's controller, so it must not outlive the test.
    std::unique_ptr<PolyshapeFX> make (int mode, float driveDb = 0.0f, int numVoices = 8)
    {
        auto fx = std::make_unique<PolyshapeFX> (&mc, "poly", numVoices);
        fx->setAttributeDirect (PolyshapeFX::Mode, (float) mode);
        fx->setAttributeDirect (PolyshapeFX::Drive, driveDb);
        fx->prepareToPlay (44100.0, 256);
        fx->startVoice (0, QuorEvent (QuorEvent::Type::NoteOn, 60, 100, 1));
        return fx;
    }

    MainController mc;
};

TEST_F (PolyshapeFXTest, ModesAndNamesFollowThePolyphonicList)
{
    PolyshapeFX fx (&mc, "poly", 4);
    const auto& names = fx.getModeNames();
    ASSERT_EQ (names.size(), 34);
    const std::pair<int, const char*> named[] = { { 1, "Linear" }, { 2, "Atan" }, { 4, "Sin" }, { 5, "Asinh" }, { 9, "TanCos" },
                                                  { 10, "Chebichev1" }, { 11, "Chebichev2" }, { 12, "Chebichev3" }, { 32, "Curve" },
                                                  { 33, "Asymetrical Curve" } };

    for (auto [mode, name] : named)
        EXPECT_EQ (names[mode], name);

    for (int m : { 0, 3, 6, 7, 8, 13, 31 })
        EXPECT_EQ (names[m], "unused") << m;

    // An input of 2 is not limited to 1 first: 16x^5 - 20x^3 + 5x gives 512 - 160 + 10 = 362.
    EXPECT_EQ (fx.getShaper (11).getSingleValue (2.0f), 362.0f);
    EXPECT_EQ (fx.getAttribute (PolyshapeFX::Drive), 0.0f);
    // The reported default of 1 is not the value a new effect starts with, which the line above
    // shows to be 0.
    EXPECT_EQ (fx.getDefaultValue (PolyshapeFX::Drive), 1.0f);
    EXPECT_EQ (fx.getDefaultValue (PolyshapeFX::Mode), 1.0f);
    EXPECT_EQ (fx.getDefaultValue (PolyshapeFX::Oversampling), 0.0f);
    EXPECT_EQ (fx.getModulationChain (0)->getChain()->getId(), "Drive Modulation");
    EXPECT_EQ (PolyshapeFX (&mc, "many", 1000).getNumVoices(), 256);
}

TEST_F (PolyshapeFXTest, EachVoiceIsDrivenShapedAndCompensated)
{
    const auto in = test::fixtures::noise (2, 1024, 0.9f, 1);
    // One input sample determines one output sample here, because these cases use neither the DC
    // filter nor oversampling.
    struct Case { int mode; float driveDb; std::function<float (float)> expected; };

    // 6 dB is a gain of about 1.995. For x = 0.5 the Atan case gives atan(0.5 * 2.995) / 1.063,
    // about 0.924.
    const float d6 = std::pow (10.0f, 6.0f / 20.0f);
    const Case cases[] = {
        // Drive 0 dB and a chain value of 1: g = 1.
        { PolyshapeFX::Linear, 0.0f, [] (float x) { return x * 2.0f / 1.03162f; } },
        { PolyshapeFX::Sin, 0.0f, [] (float x) { return std::sin (x) / 1.03162f; } },
        { PolyshapeFX::TanCos, 0.0f, [] (float x) { return std::atan (2.0f * x) * std::cos (0.5f * x) / 1.03162f; } },
        { PolyshapeFX::Atan, 6.0f, [d6] (float x) { return std::atan (x * (d6 + 1.0f)) / (d6 * 0.03162f + 1.0f); } },
        // -100 dB: g = 1 - modulation = 0.
        { PolyshapeFX::Linear, -100.0f, [] (float x) { return x; } },
        { PolyshapeFX::Sin, -100.0f, [] (float) { return 0.0f; } },
    };

    for (const auto& c : cases)
    {
        // A new effect per case keeps voice state from one mode out of the next.
        auto fx = make (c.mode, c.driveDb);
        auto b = in;
        plyRender (*fx, 0, b);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                ASSERT_NEAR (b.getSample (ch, i), c.expected (in.getSample (ch, i)), 2e-6f) << c.mode << " " << c.driveDb << " at " << i;
    }
}

TEST_F (PolyshapeFXTest, VoicesAtOrAbove256AreLeftAlone)
{
    auto fx = make (PolyshapeFX::Atan, 12.0f, 256);
    const auto in = test::fixtures::noise (2, 512, 0.5f, 2);

    // With 256 voices the valid indices are 0 to 255, so 256 is the first one past the end and -1
    // lies below the range. The exact comparison works because Atan at 12 dB would change the
    // noise if it ran.
    for (int v : { 256, 300, -1 })
    {
        auto b = in;
        fx->applyEffect (v, b, 0, 512);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (b.getSample (ch, i), in.getSample (ch, i)) << v;
    }
}

TEST_F (PolyshapeFXTest, TheAsymmetricalCurveRunsTheDcFilterWithoutBias)
{
    constexpr double fs = 44100.0;
    auto fx = make (PolyshapeFX::AsymetricalCurve);
    // Points into the table owned by fx, so fx has to stay alive while T is read.
    const float* T = fx->getTable (1)->getReadPointer();
    auto in = test::fixtures::noise (2, 8192, 0.8f, 3);

    for (int i = 0; i < in.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            in.setSample (ch, i, in.getSample (ch, i) * 0.5f + 0.3f); // a DC share for the filter to take

    // Before the filter: x (g + 1) with g = 1, the asymmetrical curve, / 1.03162.
    juce::AudioBuffer<float> shaped (in);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < in.getNumSamples(); ++i)
        {
            // Maps the driven sample from -1..1 to a table position: x = 0.25 is driven to 0.5 and
            // lands on 384. Inputs from about 0.498 upwards are held at 511.
            const float p = juce::jlimit (0.0f, 511.0f, (in.getSample (ch, i) * 2.0f + 1.0f) * 256.0f);
            const int k = (int) p;
            const float t = p - (float) k;
            // Interpolates between neighbours and turns the table's 0..1 into -1..1. At position
            // 511 the modulo keeps the second read inside the table, and its weight t is 0 there.
            shaped.setSample (ch, i, (((1.0f - t) * T[k] + t * T[(k + 1) % 512]) * 2.0f - 1.0f) / 1.03162f);
        }
    }

    juce::StringPairArray p;
    p.set ("fs", juce::String (fs));
    p.set ("freq", "20");
    const auto reference = test::runShapeModel ("onepole", shaped, p);
    // The reference holds all of channel 0 followed by channel 1, and the comparison below indexes
    // it that way, so a wrong size must stop the test.
    ASSERT_EQ (reference.size(), 2u * 8192u);

    auto b = in;
    plyRender (*fx, 0, b);
    double worst = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8192; ++i)
            worst = juce::jmax (worst, std::abs (b.getSample (ch, i) - reference[(size_t) (ch * 8192 + i)]));

    EXPECT_LE (worst, 1e-5);

    // Other modes filter only with a bias: Linear without bias keeps the DC.
    auto linear = make (PolyshapeFX::Linear);
    auto c = in;
    plyRender (*linear, 0, c);
    // A 20 Hz one-pole filter has a time constant of about 351 samples at 44.1 kHz, so by sample
    // 8000 an active one would have removed the constant share.
    EXPECT_FLOAT_EQ (c.getSample (0, 8000), in.getSample (0, 8000) * 2.0f / 1.03162f);
}

TEST_F (PolyshapeFXTest, OversamplingKeepsTheLevelOfAQuietSine)
{
    auto fx = make (PolyshapeFX::Linear);
    fx->setAttributeDirect (PolyshapeFX::Oversampling, 1.0f);
    EXPECT_EQ (fx->getAttribute (PolyshapeFX::Oversampling), 1.0f);

    juce::AudioBuffer<float> b (2, 8192);

    for (int i = 0; i < 8192; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample (ch, i, 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 44100.0));

    plyRender (*fx, 0, b);
    float peak = 0.0f;

    // Only the second half is measured, which leaves the oversampling time to settle. It still
    // covers about 40 periods of the sine.
    for (int i = 4096; i < 8192; ++i)
        peak = juce::jmax (peak, std::abs (b.getSample (0, i)));

    // The expected peak is about 0.4847. Sampling 440 Hz at 44.1 kHz can miss the true peak by
    // roughly 0.0002, well within the tolerance.
    EXPECT_NEAR (peak, 0.25f * 2.0f / 1.03162f, 1e-3f);
}

TEST_F (PolyshapeFXTest, BiasCurvesAndModeAreSavedAndRestored)
{
    PolyshapeFX fx (&mc, "poly", 4);
    // Both curves get points of their own, so that the restored tables are compared with edited
    // shapes.
    fx.getTable (0)->setGraphPoints (plyPoints ({ { 0.0f, 0.1f, 0.5f }, { 1.0f, 0.7f, 0.5f } }), -1, true);
    fx.getTable (1)->setGraphPoints (plyPoints ({ { 0.0f, 0.0f, 0.5f }, { 0.5f, 0.9f, 0.5f }, { 1.0f, 0.3f, 0.5f } }), -1, true);
    // Indexed by parameter number, with 9 for Drive and 33 for Mode as read back below. There has
    // to be one value for each of the numParameters entries.
    const float values[] = { 9.0f, 33.0f, 1.0f, 0.25f };

    for (int i = 0; i < PolyshapeFX::numParameters; ++i)
        fx.setAttributeDirect (i, values[i]);

    const auto saved = fx.saveToValueTree();
    PolyshapeFX restored (&mc, "poly", 4);
    restored.loadFromValueTree (saved);

    for (int i = 0; i < PolyshapeFX::numParameters; ++i)
        EXPECT_NEAR (restored.getAttribute (i), values[i], 1e-4f) << i;

    for (int t = 0; t < 2; ++t)
        EXPECT_EQ (restored.getTable (t)->exportData(), fx.getTable (t)->exportData()) << t;

    // A state without "Bias" keeps the current value; one without a curve text resets it.
    auto old = saved;
    // Copying a juce::ValueTree shares the underlying tree, so the property disappears from saved
    // too, and the state loaded as bad further down has no "Bias" either.
    old.removeProperty ("Bias", nullptr);
    // Differs from the saved bias, so the check can tell a kept value from a restored one.
    restored.setAttributeDirect (PolyshapeFX::Bias, -0.4f);
    restored.loadFromValueTree (old);
    EXPECT_EQ (restored.getAttribute (PolyshapeFX::Bias), -0.4f);

    // Texts that are no table keep the curves and say so.
    auto bad = saved;
    bad.setProperty ("AsymetricalCurve", "12.AAAA", nullptr);
    bad.setProperty ("Curve", "garbage", nullptr);
    // Throws away messages from earlier steps, so the two lines counted below come from this load
    // alone, one for each unreadable text.
    mc.getConsoleHandler().drainConsole ([] (const CodeHandler::ConsoleMessage&) {});
    restored.loadFromValueTree (bad);
    juce::StringArray lines;
    mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { lines.add (m.text); });
    EXPECT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_EQ (restored.getTable (1)->exportData(), fx.getTable (1)->exportData());

    // A mode past 33 is ignored; non-finite values too.
    restored.setAttributeDirect (PolyshapeFX::Mode, 34.0f);
    restored.setAttributeDirect (PolyshapeFX::Drive, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (restored.getAttribute (PolyshapeFX::Mode), 33.0f);
    EXPECT_NEAR (restored.getAttribute (PolyshapeFX::Drive), 9.0f, 1e-4f);
    // -100 dB is accepted as an ordinary value, unlike the NaN before it.
    restored.setAttributeDirect (PolyshapeFX::Drive, -100.0f);
    EXPECT_EQ (restored.getAttribute (PolyshapeFX::Drive), -100.0f);
}

TEST_F (PolyshapeFXTest, TheCurveDisplayFollowsDriveAndMode)
{
    PolyshapeFX fx (&mc, "poly", 4);
    EXPECT_TRUE (fx.isUpdaterRunning());
    fx.onSuspendStateChange (true);
    EXPECT_FALSE (fx.isUpdaterRunning());
    fx.onSuspendStateChange (false);
    EXPECT_TRUE (fx.isUpdaterRunning());

    fx.setAttributeDirect (PolyshapeFX::Drive, 6.0f);
    // With a modulation display value of 1 the displayed drive is the gain of the Drive parameter
    // alone, about 1.995 for 6 dB.
    fx.getModulationChain (0)->setDisplayValue (1.0f);
    const float a = std::pow (10.0f, 6.0f / 20.0f);

    // The normaliser is the reciprocal of the shaper's value at full drive: 1 / atan(1.995), about
    // 0.904, for mode 2. Linear reports 1 whatever the drive.
    for (auto [mode, normaliser] : { std::pair (2, 1.0f / std::atan (a)), std::pair (5, 1.0f / std::asinh (a)), std::pair (1, 1.0f) })
    {
        fx.setAttributeDirect (PolyshapeFX::Mode, (float) mode);
        const float* values = nullptr;
        int n = 0;
        float norm = 0.0f;
        fx.getWaveformTable (0, &values, n, norm);
        ASSERT_EQ (n, 512);
        EXPECT_FLOAT_EQ (norm, normaliser) << mode;
        EXPECT_FLOAT_EQ (fx.getDisplayedDrive(), a);
        // Entry 384 of 512 stands for the input 384 / 256 - 1 = 0.5. The table holds the plain
        // shaper output, and the normaliser is handed over separately.
        EXPECT_FLOAT_EQ (values[384], fx.getShaper (mode).getSingleValue (0.5f * a)) << mode;
    }
}

TEST_F (PolyshapeFXTest, BadSamplesAreSilenceAndVoicesAllocateNothing)
{
    // Two instances with equal settings: one gets the bad samples, the other zeros in the same
    // places. They must be separate because a voice's filter carries state from block to block.
    auto a = make (PolyshapeFX::AsymetricalCurve), b = make (PolyshapeFX::AsymetricalCurve);
    a->setAttributeDirect (PolyshapeFX::Oversampling, 1.0f);
    b->setAttributeDirect (PolyshapeFX::Oversampling, 1.0f);
    a->setAttributeDirect (PolyshapeFX::Bias, 0.1f);
    b->setAttributeDirect (PolyshapeFX::Bias, 0.1f);

    auto withBad = test::fixtures::noise (2, 2048, 0.7f, 4);
    auto withZeros = withBad;

    for (int i = 500; i < 540; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // Even positions get NaN and odd ones minus infinity, so both kinds occur within one
            // block.
            withBad.setSample (ch, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity());
            withZeros.setSample (ch, i, 0.0f);
        }
    }

    plyRender (*b, 0, withZeros);

    {
        // Counts only the rendering of the effect under test; the buffers and the other instance's
        // run stay outside this scope.
        test::ScopedAllocationCounter counter;
        plyRender (*a, 0, withBad);
        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    // The comparison covers the whole buffer, because a bad value that got into the filter state
    // would also show up after sample 540.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (withBad.getSample (ch, i), withZeros.getSample (ch, i)) << i;

    // One channel: only it is written.
    juce::AudioBuffer<float> mono (1, 256);
    mono.copyFrom (0, 0, withZeros, 0, 0, 256);
    a->applyEffect (1, mono, 0, 256);

    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (mono.getSample (0, i)));
}
