/*
 * Checks the AHDSR envelope modulator by rendering single voices and comparing the raw values with
 * a numeric model, with closed formulas or with the stage kept in the voice's state. A fixture
 * builds the envelopes at 48 kHz with blocks of 512 and supplies note events. A voice is started,
 * rendered in blocks and stopped, since a stage moves on only while samples are rendered. Where
 * chains or monophonic mode matter, the note event goes in before the voice starts, because
 * velocities and held keys come from the events.
 */
#include "ModulatorTestSupport.h"
#include "core/main_controller/MainController.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/VelocityModulator.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

using namespace quor;

namespace ahdsr_tests
{
constexpr double ahdsrRate = 48000.0;

struct AhdsrFixture : public ::testing::Test
{
    // Declared in the fixture so that it outlives the envelopes: they keep working with its
    // address and are locals of the test bodies, which end before the fixture is destroyed.
    MainController mc;

    // The block size of 512 given here is also what the display interval of 3 in the attribute
    // test rests on.
    std::unique_ptr<AhdsrEnvelope> make (int voices = 4)
    {
        auto e = std::make_unique<AhdsrEnvelope> (&mc, "env", voices, Modulation::GainMode);
        e->prepareToPlay (ahdsrRate, 512);
        return e;
    }

    static void set (AhdsrEnvelope& e, int index, float v) { e.setAttribute (index, v, dispatch::DispatchType::dontDispatch); }

    static QuorEvent noteOn (int note, int velocity = 100) { return QuorEvent (QuorEvent::Type::NoteOn, (uint8_t) note, (uint8_t) velocity, 1); }
    static QuorEvent noteOff (int note) { return QuorEvent (QuorEvent::Type::NoteOff, (uint8_t) note, 0, 1); }

    /** The voice's whole curve: the start value, then n rendered samples; the note ends after
        offAfter rendered samples (a block boundary of the odd blocks). */
    static std::vector<float> curve (AhdsrEnvelope& e, int voice, int n, int offAfter)
    {
        // startVoice already returns the first value of the envelope, so the result has n + 1
        // entries and the release begins at index offAfter + 1. Whoever compares with it has to
        // shift both numbers by one.
        std::vector<float> out { e.startVoice (voice) };
        auto first = test::renderVoiceRaw (e, voice, offAfter);
        out.insert (out.end(), first.begin(), first.end());
        e.stopVoice (voice);
        auto second = test::renderVoiceRaw (e, voice, n - offAfter);
        out.insert (out.end(), second.begin(), second.end());
        return out;
    }
};

juce::String ahdsrNum (double v) { return juce::String (v, 9); }

/** The sum of the odd block sizes up to at least n: a block boundary to end a note at. */
int boundaryAtLeast (int n)
{
    // Cycles through the odd block sizes from the first one and stops at the first sum that
    // reaches n. With sizes of 100 and 250, for example, n = 300 would give 350. For n of 0 or
    // less the loop does not run and the result is 0.
    int pos = 0;

    for (size_t b = 0; pos < n; ++b)
        pos += test::oddBlocks()[b % test::oddBlocks().size()];

    return pos;
}
} // namespace ahdsr_tests

using namespace ahdsr_tests;

TEST_F (AhdsrFixture, StagesWithChainScaledTimesMatchTheNumpyModel)
{
    // Times are in milliseconds and the two levels in decibels, as the attributes take them. With
    // chains set, a velocity modulator is added to each of the five chains.
    struct Case
    {
        const char* what;
        float attack, levelDb, hold, decay, sustainDb, release, attackCurve, decayCurve;
        bool chains;
    };

    // The rows aim at the branches of the curve: both sides of the middle curve value 0.5, stages
    // of zero length, and an attack level of -20 dB under a sustain of -6 dB, where the decay has
    // to rise instead of fall.
    const Case cases[] = {
        { "curves of a new module", 10.0f, 0.0f, 5.0f, 50.0f, -6.0f, 30.0f, 0.0f, 0.0f, false },
        { "restored default curves", 20.0f, -3.0f, 10.0f, 80.0f, -12.0f, 40.0f, 1.0f, 1.0f, false },
        { "chains scale times and levels", 30.0f, 0.0f, 2.0f, 60.0f, -6.0f, 50.0f, 0.3f, 0.5f, true },
        { "curve near 0.495 rises linearly", 15.0f, 0.0f, 0.0f, 40.0f, -6.0f, 20.0f, 0.495f, 0.0f, false },
        { "curve near 0.505 rises linearly", 15.0f, 0.0f, 0.0f, 40.0f, -6.0f, 20.0f, 0.505f, 0.0f, false },
        { "attack level below sustain", 12.0f, -20.0f, 3.0f, 40.0f, -6.0f, 20.0f, 0.7f, 0.2f, false },
        { "zero attack", 0.0f, -1.0f, 4.0f, 30.0f, -40.0f, 25.0f, 0.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto e = make();
        set (*e, AhdsrEnvelope::Attack, c.attack);
        set (*e, AhdsrEnvelope::AttackLevel, c.levelDb);
        set (*e, AhdsrEnvelope::Hold, c.hold);
        set (*e, AhdsrEnvelope::Decay, c.decay);
        set (*e, AhdsrEnvelope::Sustain, c.sustainDb);
        set (*e, AhdsrEnvelope::Release, c.release);
        set (*e, AhdsrEnvelope::AttackCurve, c.attackCurve);
        set (*e, AhdsrEnvelope::DecayCurve, c.decayCurve);

        juce::String factors = "1,1,1,1,1";

        // Velocity 90 gives each modulator 90 / 127 = 0.708661417, and the model receives that
        // factor once per chain. The note event must come after the modulators are added and
        // before the voice starts, or they would have no velocity to work from.
        if (c.chains)
        {
            for (int i = 0; i < AhdsrEnvelope::numChains; ++i)
                e->getChain (i).getHandler()->add (new VelocityModulator (&mc, "v" + juce::String (i), 4, Modulation::GainMode), nullptr);

            e->handleQuorEvent (noteOn (60, 90));
            const auto v = ahdsrNum (90.0f / 127.0f);
            factors = v + "," + v + "," + v + "," + v + "," + v;
        }

        // 24000 samples are 500 ms. The note ends at 9000 samples (187.5 ms) or slightly later,
        // while the longest attack, hold and decay of the table add up to 110 ms, so the release
        // starts from the sustain stage and has about 300 ms to finish.
        const int n = 24000;
        const int off = boundaryAtLeast (9000);
        const auto rendered = curve (*e, 1, n, off);
        // The model gets attack level and sustain as the core stores them, not the decibels of the
        // table. This comparison therefore covers the shape of the stages, not the decibel
        // conversion. Both n and off are one higher than the rendered counts because of the start
        // value in front.
        const auto model = test::runModulatorModel ("ahdsr", test::params ({
            { "sr", ahdsrNum (ahdsrRate) }, { "n", juce::String (n + 1) }, { "off", juce::String (off + 1) }, { "attack", ahdsrNum (c.attack) },
            { "level", ahdsrNum (e->getCore().attackLevel) }, { "hold", ahdsrNum (c.hold) }, { "decay", ahdsrNum (c.decay) }, { "sustain", ahdsrNum (e->getCore().sustain) },
            { "release", ahdsrNum (c.release) }, { "attackcurve", ahdsrNum (c.attackCurve) }, { "decaycurve", ahdsrNum (c.decayCurve) }, { "factors", factors } }));

        EXPECT_LT (test::maxDifference (rendered, model), 1.0e-6);
        EXPECT_FALSE (e->isPlaying (1)) << "released to idle";
    }
}

// A sustain change while a voice sustains is spread over the next rendered block, whatever its
// length, unless the two gains are so close that a step does no harm.
TEST_F (AhdsrFixture, ASustainChangeRampsOverOneBlockAndASmallOneJumps)
{
    auto e = make();
    set (*e, AhdsrEnvelope::Attack, 1.0f);
    set (*e, AhdsrEnvelope::Hold, 0.0f);
    set (*e, AhdsrEnvelope::Decay, 5.0f);
    set (*e, AhdsrEnvelope::Sustain, -6.0f);
    e->startVoice (0);
    // 4800 samples are 100 ms, far more than the 1 ms attack and 5 ms decay, so the voice is in
    // its sustain stage when the level changes.
    test::renderVoiceRaw (*e, 0, 4800);
    ASSERT_EQ (e->getState (0)->voice.stage, AhdsrEnvelope::Core::SUSTAIN);

    const float before = AhdsrEnvelope::decibelsToGain (-6.0f);
    set (*e, AhdsrEnvelope::Sustain, -12.0f);
    const float after = AhdsrEnvelope::decibelsToGain (-12.0f);
    const auto ramp = test::renderVoiceRaw (*e, 0, 300, { 300 });

    // The first sample still has the old gain and the last is one step short of the new one. From
    // 0.5012 (-6 dB) to 0.2512 (-12 dB), sample 150 is the midpoint, 0.3762. The target itself
    // appears only in the following block, which is why that is compared exactly.
    for (int i = 0; i < 300; ++i)
        ASSERT_NEAR (ramp[(size_t) i], before + (float) i * (after - before) / 300.0f, 1.0e-6) << i;

    EXPECT_EQ (test::renderVoiceRaw (*e, 0, 10, { 10 })[0], after);

    set (*e, AhdsrEnvelope::Sustain, -12.005f); // less than 0.001 apart: a jump
    const float jumped = AhdsrEnvelope::decibelsToGain (-12.005f);
    // The gains are 0.25119 and 0.25104, about 0.00015 apart. The first sample tells the two paths
    // apart: a ramp would begin with the old gain, a jump already has the new one.
    EXPECT_EQ (test::renderVoiceRaw (*e, 0, 10, { 10 })[0], jumped);
}

TEST_F (AhdsrFixture, MonophonicAndRetriggerSequences)
{
    struct Step { const char* what; bool retrigger; };

    for (bool retrigger : { false, true })
    {
        SCOPED_TRACE (retrigger ? "retrigger" : "legato");
        auto e = make();
        set (*e, EnvelopeModulator::Monophonic, 1.0f);
        set (*e, EnvelopeModulator::Retrigger, retrigger ? 1.0f : 0.0f);
        set (*e, AhdsrEnvelope::Attack, 40.0f);
        set (*e, AhdsrEnvelope::Release, 100.0f);
        // One state shared by all voices in monophonic mode. The reference stays bound to it, so
        // the checks below see what any voice's start or render did to it.
        auto& mono = e->getMonophonicState().voice;

        e->handleQuorEvent (noteOn (60));
        EXPECT_GT (e->startVoice (0), 0.0f);
        // 600 samples are 12.5 ms of a 40 ms attack, so the second key arrives while the value is
        // still rising.
        test::renderVoiceRaw (*e, 0, 600);
        const float midAttack = mono.currentValue;
        ASSERT_EQ (mono.stage, AhdsrEnvelope::Core::ATTACK);

        // A second key while the first is held.
        e->handleQuorEvent (noteOn (62));
        // startVoice itself advances the envelope by one step, so a continued attack returns a
        // little more than the value stored before it, and a restart from 0 would return far less.
        const float next = e->startVoice (1);
        EXPECT_EQ (mono.stage, AhdsrEnvelope::Core::ATTACK);
        EXPECT_GT (next, midAttack) << "continues from the current value in both modes (no jump to 0)";

        // Releasing one of two keys keeps it going, releasing both starts the release.
        e->handleQuorEvent (noteOff (60));
        EXPECT_NE (mono.stage, AhdsrEnvelope::Core::RELEASE);
        e->handleQuorEvent (noteOff (62));
        EXPECT_EQ (mono.stage, AhdsrEnvelope::Core::RELEASE);
        // No stopVoice is needed here: the release came from the last key-off event. 480 samples
        // are 10 ms of the 100 ms release, which leaves a value clearly above 0 to restart from.
        test::renderVoiceRaw (*e, 0, 480);
        const float releasing = mono.currentValue;
        ASSERT_GT (releasing, 0.0f);

        // A key during the release: from 0 (legato) or on from the current value (retrigger).
        e->handleQuorEvent (noteOn (64));
        const float restarted = e->startVoice (2);

        if (retrigger)
            EXPECT_GT (restarted, releasing);
        else
            EXPECT_LT (restarted, 0.05f);

        EXPECT_TRUE (e->isPlaying (3)) << "monophonic: every voice counts as active";
    }

    // Polyphonic: a voice that still releases is reset to 0 before the new attack.
    auto poly = make();
    // No note events are sent here: in polyphonic mode startVoice and stopVoice alone drive the
    // stages of a voice.
    poly->startVoice (0);
    test::renderVoiceRaw (*poly, 0, 3000);
    poly->stopVoice (0);
    test::renderVoiceRaw (*poly, 0, 100);
    ASSERT_EQ (poly->getState (0)->voice.stage, AhdsrEnvelope::Core::RELEASE);
    const float first = poly->startVoice (0);
    EXPECT_LT (first, 0.01f);
}

TEST_F (AhdsrFixture, AttributesDefaultsAndTheDisplayInterval)
{
    auto e = make();
    EXPECT_EQ (e->getType().toString(), "AHDSR");
    EXPECT_EQ (e->getNumChildProcessors(), 5);
    EXPECT_EQ (e->getChildProcessor (3)->getId(), "Sustain Level");
    EXPECT_EQ (e->getChildProcessor (5), nullptr);
    EXPECT_TRUE (e->getChain (0).isVoiceStartChain());

    // A new envelope has both curves at 0 while the reported default is 1. The two must stay
    // different, because a stored state without the curve properties is restored with the default
    // and not with the value of a new module.
    EXPECT_EQ (e->getAttribute (AhdsrEnvelope::AttackCurve), 0.0f);
    EXPECT_EQ (e->getAttribute (AhdsrEnvelope::DecayCurve), 0.0f);
    EXPECT_EQ (e->getDefaultValue (AhdsrEnvelope::AttackCurve), 1.0f);
    EXPECT_EQ (e->getDefaultValue (AhdsrEnvelope::DecayCurve), 1.0f);
    EXPECT_EQ (e->getAttribute (11), -1.0f);

    // Writing this attribute has no effect: it reads 1 and is saved as 1 whatever was set.
    set (*e, AhdsrEnvelope::EcoMode, 0.0f);
    EXPECT_EQ (e->getAttribute (AhdsrEnvelope::EcoMode), 1.0f);
    EXPECT_EQ ((double) e->saveToValueTree()["EcoMode"], 1.0);

    // -100 dB is stored as a gain of exactly 0, not as the 0.00001 the plain formula would give.
    set (*e, AhdsrEnvelope::AttackLevel, -100.0f);
    EXPECT_EQ (e->getCore().attackLevel, 0.0f);
    set (*e, AhdsrEnvelope::AttackLevel, 12.0f);
    EXPECT_EQ (e->getAttribute (AhdsrEnvelope::AttackLevel), 0.0f) << "at most 0 dB";

    // A tree without the curves restores both at 1.0.
    auto tree = e->saveToValueTree();
    tree.removeProperty ("AttackCurve", nullptr);
    tree.removeProperty ("DecayCurve", nullptr);
    e->loadFromValueTree (tree);
    EXPECT_EQ (e->getAttribute (AhdsrEnvelope::AttackCurve), 1.0f);
    EXPECT_EQ (e->getAttribute (AhdsrEnvelope::DecayCurve), 1.0f);

    EXPECT_EQ (e->getDisplayInterval(), 3) << "48 kHz, 512 samples";
    // A block of 4096 samples lasts 85 ms against 10.7 ms for 512, so here the interval is down to
    // a single block.
    e->prepareToPlay (ahdsrRate, 4096);
    EXPECT_EQ (e->getDisplayInterval(), 1);

    // Display values follow the attributes (under the buffer's lock), nine of them.
    set (*e, AhdsrEnvelope::Hold, 77.0f);
    // Display values are counted from the first attribute of the envelope itself, hence the
    // subtraction of Attack.
    EXPECT_EQ (e->getCore().getDisplayValue (AhdsrEnvelope::Hold - AhdsrEnvelope::Attack), 77.0f);
    ASSERT_NE (e->getDisplayBuffer(), nullptr);
    EXPECT_EQ (e->getDisplayBuffer()->getPropertyObject()->getTypeCode(), AhdsrEnvelope::Core::AhdsrRingBufferProperties::PropertyIndex);

    // Non-finite values count as 0.
    for (int i = AhdsrEnvelope::Attack; i < AhdsrEnvelope::numTotalParameters; ++i)
        set (*e, i, std::numeric_limits<float>::quiet_NaN());

    // Comes last because the loop above has overwritten every attribute of the envelope. A NaN
    // that reached the running value would stay in it, so 2000 finite samples show that none got
    // through.
    e->startVoice (0);

    for (float v : test::renderVoiceRaw (*e, 0, 2000))
        ASSERT_TRUE (std::isfinite (v));
}

TEST_F (AhdsrFixture, RenderingAllocatesNothing)
{
    auto e = make();
    e->getChain (0).getHandler()->add (new VelocityModulator (&mc, "v", 4, Modulation::GainMode), nullptr);
    std::vector<float> values (512, 1.0f), scratch (512);
    // Counting starts with this object, so the envelope, the modulator and both vectors have to
    // exist before it.
    const test::ScopedAllocationCounter counter;

    for (int voice = 0; voice < 4; ++voice)
    {
        e->handleQuorEvent (noteOn (60 + voice));
        e->startVoice (voice);

        for (int i = 0; i < 30; ++i)
            e->render (voice, values.data(), scratch.data(), 0, 512);

        e->stopVoice (voice);
        // One more block after the stop, so that the release path is counted as well as attack,
        // decay and sustain.
        e->render (voice, values.data(), scratch.data(), 0, 512);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}
