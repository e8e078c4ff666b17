/*
 * Renders notes through a synth group and compares the audio, the voice counts and the parameter
 * values with numbers worked out by hand. A shared fixture builds a controller, a prepared group
 * and sine children whose output is a plain sin (i * step), so expected samples can be computed
 * directly. Tests that play notes set the parameters first, then call startEngineRunning, then
 * render one block per call with event offsets counted from that block's start. Two counts recur:
 * group voices, one for a note, and the child voices they hold, one for each unison voice. The
 * last tests end or delete child voices behind the group's back, count locks and allocations, and
 * change the children while another thread renders.
 */
#include "core/processors/ModulatorSynthGroup.h"
#include "core/processors/ModulatorSynthGroupVoice.h"
#include "core/processors/ProcessorDocumentation.h"
#include "core/tests/SynthTestProcessors.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quor::test
{
namespace
{

/** A group of test sine synths, prepared; the group's gate holds after note-off so that
    a group voice lives exactly as long as its child voices. */
struct GroupFixture
{
    // Expected sines and event offsets in the tests are worked out from this rate and block size;
    // a test that prepares at another rate has to compute its own phase step.
    static constexpr double rate = 44100.0;
    static constexpr int blockSize = 256;

    // The group is prepared before it has children, so adding a child has to prepare it as well.
    // The engine is not started here: a test finishes its setup and then calls startEngineRunning.
    // Pass 0 children when the test adds its own kind of synth.
    explicit GroupFixture (int numChildren = 1, int childVoices = 16)
    {
        group = std::make_unique<ModulatorSynthGroup> (&mc, "Group", 8);
        // The gain chain takes ownership in add; the raw pointer is kept only so that tests can
        // end a release by hand.
        groupGate = new GateEnvelope (&mc, "GroupGate", 8);
        groupGate->holdAfterStop = true;
        group->getGainChain()->getHandler()->add (groupGate, nullptr);
        group->prepareToPlay (rate, blockSize);

        for (int i = 0; i < numChildren; ++i)
            addChild ("Child" + juce::String (i + 1), childVoices);
    }

    // The group goes first, while the controller it was built with and the deletion waiter are
    // still alive.
    ~GroupFixture() { group.reset(); }

    // The returned pointer is owned by the group and is valid only until the child is removed or
    // the group is destroyed.
    TestSineSynth* addChild (const juce::String& id, int childVoices = 16)
    {
        auto* s = new TestSineSynth (&mc, id, childVoices);
        group->getHandler()->add (s, nullptr);
        return s;
    }

    // The cast is unchecked, so use this only where the child at that index is known to be a
    // TestSineSynth, not for a LeftOnlySynth.
    TestSineSynth* child (int i) const { return static_cast<TestSineSynth*> (group->getChildSynth (i)); }

    // Renders exactly one block into a cleared stereo buffer. State carries over between calls, so
    // a note started in one call goes on in the next, and an empty list just lets time pass.
    juce::AudioBuffer<float> render (std::initializer_list<QuorEvent> events, int n = blockSize)
    {
        QuorEventBuffer b;

        for (const auto& e : events)
            b.addEvent (e);

        juce::AudioBuffer<float> out (2, n);
        out.clear();
        // Held for the whole render, because the stress test calls this from its own thread while
        // children come and go on the test's thread.
        const juce::ScopedLock sl (mc.getAudioLockSection());
        group->renderNextBlock (out, b);
        return out;
    }

    /** Ends the (never ending) release of every group voice still on the event. */
    void endReleaseOf (int eventId)
    {
        // The gate keeps its state by voice index, the same index as the group voice. Clearing it
        // only marks the envelope as finished; the voice itself ends in a following render. An id
        // no active voice plays changes nothing.
        for (int v = 0; v < group->getNumVoices(); ++v)
            if (auto* gv = group->getGroupVoice (v); gv->isVoiceActiveFlag() && gv->getCurrentEvent().getEventId() == eventId)
                groupGate->playing[(size_t) v] = false;
    }

    // Counts the group's own voices. This differs from group->getNumActiveVoices(), which counts
    // the child voices they hold: one note with three unison voices and one child gives 1 here and
    // 3 there.
    int numActiveGroupVoices() const
    {
        int n = 0;

        for (int i = 0; i < group->getNumVoices(); ++i)
            n += group->getGroupVoice (i)->isVoiceActiveFlag() ? 1 : 0;

        return n;
    }

    // Declared first and so destroyed last, since everything below is built on the controller.
    MainController mc;
    DeferredDeletionWaiter waiter;
    std::unique_ptr<ModulatorSynthGroup> group;
    // Not owned; it dangles once the group is gone.
    GateEnvelope* groupGate = nullptr;
};

// The id ties a note-off to its note-on and is what endReleaseOf looks for; ts is the sample
// offset inside the block.
QuorEvent on (int note, int id, int ts = 0) { return SineSynthFixture::noteOn (note, id, ts); }
QuorEvent off (int note, int id, int ts = 0) { return SineSynthFixture::noteOff (note, id, ts); }

// Phase advance in radians per sample at the fixture's rate, so sin (i * step (69)) is a 440 Hz
// sine with a step of about 0.0627. The factor scales the frequency: 0.5 is an octave down, 2.0 an
// octave up.
double step (int note, double factor = 1.0) { return SineSynthFixture::phaseStep (note) * factor; }

//==============================================================================
TEST (SynthGroup, AttributesDefaultsAndIdentity)
{
    // With no child synths the six child processors are exactly the six internal chains; synths
    // are counted after them.
    GroupFixture f (0);
    auto& g = *f.group;

    EXPECT_EQ (g.getType().toString(), "SynthGroup");
    EXPECT_EQ (g.getName(), "Synthesiser Group");
    EXPECT_EQ (g.getNumInternalChains(), 6);
    EXPECT_EQ (g.getNumChildProcessors(), 6);
    EXPECT_EQ (g.getChildProcessor (4)->getId(), "Detune Mod");
    EXPECT_EQ (g.getChildProcessor (5)->getId(), "Spread Mod");

    // The two values are kept apart because they need not agree: KillSecondVoices is 1 on a new
    // group while its reported default is 0.
    struct Row { int index; const char* id; float atConstruction; float defaultValue; };
    const Row rows[] = {
        { 0, "Gain", 1.0f, 1.0f },          { 1, "Balance", 0.0f, 0.0f },          { 3, "KillFadeTime", 20.0f, 20.0f },
        { 4, "EnableFM", 0.0f, 0.0f },      { 5, "CarrierIndex", -1.0f, -1.0f },   { 6, "ModulatorIndex", -1.0f, -1.0f },
        { 7, "UnisonoVoiceAmount", 1.0f, 1.0f }, { 8, "UnisonoDetune", 0.0f, 0.0f }, { 9, "UnisonoSpread", 1.0f, 1.0f },
        { 10, "ForceMono", 0.0f, 0.0f },    { 11, "KillSecondVoices", 1.0f, 0.0f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.id);
        EXPECT_EQ (g.getAttributeId (r.index).toString(), r.id);
        EXPECT_FLOAT_EQ (g.getAttribute (r.index), r.atConstruction);
        EXPECT_FLOAT_EQ (g.getDefaultValue (r.index), r.defaultValue);
    }

    // Index 12 is the first one past the last attribute, and an unknown index answers -1 instead
    // of failing.
    EXPECT_FLOAT_EQ (g.getAttribute (12), -1.0f);
    EXPECT_FLOAT_EQ (g.getDefaultValue (12), -1.0f);

    std::unique_ptr<ProcessorDocumentation> doc (g.createDocumentation());
    EXPECT_EQ (doc->name, "Synthesiser Group");
    // Indices 0 to 11 make twelve, including index 2, which the table above leaves out.
    EXPECT_EQ (doc->attributes.size(), 12);
    EXPECT_EQ (doc->childChains.size(), 6);
}

// Two factories are compared: the one of a synth chain can build a group, while the group's own
// factory refuses both groups and chains, so containers cannot be nested inside a group.
TEST (SynthGroup, FactoriesCreateGroupsButAGroupHoldsNoContainer)
{
    GroupFixture f (0);
    ModulatorSynthChainFactoryType synths (8, f.group.get());
    const int index = synths.getProcessorTypeIndex ("SynthGroup");
    // Fatal, because the index is passed straight on to createProcessor.
    ASSERT_GE (index, 0);

    std::unique_ptr<Processor> made (synths.createProcessor (index, "Made"));
    ASSERT_NE (dynamic_cast<ModulatorSynthGroup*> (made.get()), nullptr);
    EXPECT_EQ (made->getType().toString(), "SynthGroup");

    auto* own = f.group->getFactoryType();
    EXPECT_FALSE (own->allowType ("SynthGroup"));
    EXPECT_FALSE (own->allowType ("SynthChain"));
}

TEST (SynthGroup, UnisonAmountSetsVoiceLimitAndBypassesItsChains)
{
    GroupFixture f (0);
    // The amount is held between 1 and 16, and the limit is 256 divided by it, rounded down: 3
    // gives 85, 4 gives 64, and 1000 becomes 16 and gives 16. At one voice detune and spread have
    // no effect, so their two chains are bypassed.
    struct Row { float amount; int voices; int limit; bool chainsBypassed; };
    const Row rows[] = { { 0.0f, 1, 256, true }, { 1.0f, 1, 256, true }, { 3.0f, 3, 85, false },
                         { 4.0f, 4, 64, false }, { 1000.0f, 16, 16, false }, { -5.0f, 1, 256, true } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.amount);
        f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, r.amount, dispatch::DispatchType::dontDispatch);
        EXPECT_EQ ((int) f.group->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount), r.voices);
        EXPECT_EQ (f.group->getVoiceLimit(), r.limit);
        // Children 4 and 5 are the detune and spread chains, as the identity test checks by name.
        EXPECT_EQ (f.group->getChildProcessor (4)->isBypassed(), r.chainsBypassed);
        EXPECT_EQ (f.group->getChildProcessor (5)->isBypassed(), r.chainsBypassed);
    }
}

TEST (SynthGroup, OutOfRangeAndNonFiniteValuesAreBounded)
{
    GroupFixture f (1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row { int index; float value; float expected; };
    // NaN cannot be clamped by comparing, so it has to turn into a fixed value for each attribute:
    // -1 for an index, 0 for detune, 1 for the unison amount. Finite values and infinity end at
    // the nearest bound.
    const Row rows[] = { { ModulatorSynthGroup::CarrierIndex, nan, -1.0f },         { ModulatorSynthGroup::CarrierIndex, 1e30f, 9.0f },
                         { ModulatorSynthGroup::ModulatorIndex, -1e30f, -1.0f },    { ModulatorSynthGroup::UnisonoDetune, nan, 0.0f },
                         { ModulatorSynthGroup::UnisonoSpread, INFINITY, 1.0f },    { ModulatorSynthGroup::UnisonoVoiceAmount, nan, 1.0f } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (f.group->getAttributeId (r.index).toString());
        f.group->setAttribute (r.index, r.value, dispatch::DispatchType::dontDispatch);
        EXPECT_FLOAT_EQ (f.group->getAttribute (r.index), r.expected);
    }

    // The rows leave the carrier index at 9. That is above the eight children a group can hold, so
    // even the upper bound names no child.
    EXPECT_EQ (f.group->getCarrier(), nullptr);
}

TEST (SynthGroup, FmSetupTable)
{
    GroupFixture f (2);
    auto& g = *f.group;
    // FM counts as set up only if it is enabled, both indices name an existing child and the two
    // differ. Indices start at 1, so with two children 0, -1 and 3 name nothing.
    struct Row { bool enabled; int carrier; int modulator; bool setUp; };
    const Row rows[] = { { false, 2, 1, false }, { true, 1, 1, false }, { true, 2, 1, true }, { true, 1, 2, true },
                         { true, 3, 1, false }, { true, -1, 1, false }, { true, 2, 0, false } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.enabled ? "on " : "off ") + juce::String (r.carrier) + "/" + juce::String (r.modulator));
        // The rows share one group, so all three attributes are written each time and nothing
        // carries over from the row before.
        g.setAttribute (ModulatorSynthGroup::EnableFM, r.enabled ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        g.setAttribute (ModulatorSynthGroup::CarrierIndex, (float) r.carrier, dispatch::DispatchType::dontDispatch);
        g.setAttribute (ModulatorSynthGroup::ModulatorIndex, (float) r.modulator, dispatch::DispatchType::dontDispatch);
        EXPECT_EQ (g.isFmCorrectlySetup(), r.setUp);
        EXPECT_EQ (g.getFmModulator() != nullptr, r.setUp);
    }

    // carrier 2, modulator 1 and set up: removing the second child breaks it
    g.setAttribute (ModulatorSynthGroup::CarrierIndex, 2.0f, dispatch::DispatchType::dontDispatch);
    g.setAttribute (ModulatorSynthGroup::ModulatorIndex, 1.0f, dispatch::DispatchType::dontDispatch);
    ASSERT_TRUE (g.isFmCorrectlySetup());
    // The attribute counts from 1 and getChildSynth from 0, so carrier 2 is child 1.
    EXPECT_EQ (g.getCarrier(), g.getChildSynth (1));
    // The carrier is deleted here while its index is still set, so the group must drop its pointer
    // along with the child.
    g.getHandler()->remove (g.getChildSynth (1));
    EXPECT_FALSE (g.isFmCorrectlySetup());
    EXPECT_EQ (g.getCarrier(), nullptr);
}

TEST (SynthGroup, NinthChildAndNonSynthAreDeletedNotLeaked)
{
    GroupFixture f (8);
    ASSERT_EQ (f.group->getNumChildSynths(), 8);

    bool ninthDeleted = false;

    // Reports its own destruction through a reference, since the object cannot be asked once it is
    // gone.
    struct Watch : public TestSineSynth
    {
        Watch (MainController* mc, bool& flag) : TestSineSynth (mc, "Ninth"), deleted (flag) {}
        ~Watch() override { deleted = true; }
        bool& deleted;
    };

    f.group->getHandler()->add (new Watch (&f.mc, ninthDeleted), nullptr);
    // add takes ownership even of a child it refuses. The flag is read right after the call, so
    // the deletion has to happen inside add and not at some later point.
    EXPECT_TRUE (ninthDeleted);
    EXPECT_EQ (f.group->getNumChildSynths(), 8);
    // Six internal chains plus eight synths.
    EXPECT_EQ (f.group->getNumChildProcessors(), 14);

    // An envelope is not a synth and must not take up a child place. The caller gives up the
    // pointer here too.
    f.group->getHandler()->add (new GateEnvelope (&f.mc, "NotASynth", 8), nullptr);
    EXPECT_EQ (f.group->getNumChildSynths(), 8);
}

TEST (SynthGroup, NonPolyphonicEffectsOfANewChildAreRemoved)
{
    GroupFixture f (0);
    auto* s = new TestSineSynth (&f.mc, "WithFx");
    // The effects go in before the synth joins the group, because joining is the step that has to
    // remove them.
    s->getEffectChain()->getHandler()->add (new TestGainFx (&f.mc, "Fx1"), nullptr);
    s->getEffectChain()->getHandler()->add (new TestGainFx (&f.mc, "Fx2"), nullptr);
    ASSERT_EQ (s->getEffectChain()->getHandler()->getNumProcessors(), 2);

    f.group->getHandler()->add (s, nullptr);
    EXPECT_EQ (f.group->getNumChildSynths(), 1);
    EXPECT_EQ (s->getEffectChain()->getHandler()->getNumProcessors(), 0);
    // Joining also links the child back to its group and switches off the child's own MIDI chain.
    EXPECT_EQ (s->getGroup(), f.group.get());
    EXPECT_TRUE (s->isChainDisabled (ModulatorSynth::MidiProcessor));
}

TEST (SynthGroup, RemoveKeepsEnabledBitsAlignedAndClearEmpties)
{
    GroupFixture f (3);
    // Fetched before the removal, because the indices of the later children move down by one
    // afterwards.
    auto* third = f.child (2);
    f.group->getHandler()->remove (f.child (0));
    startEngineRunning (f.mc);

    ASSERT_EQ (f.group->getNumChildSynths(), 2);
    EXPECT_EQ (f.group->getChildSynth (1), third);
    // The enabled flags have to move down together with the children. After removing child 0 of
    // three, flags 0 and 1 belong to the old second and third child, and flag 2 must be cleared or
    // it would stand for a child that does not exist.
    EXPECT_TRUE (f.group->isChildEnabled (0));
    EXPECT_TRUE (f.group->isChildEnabled (1));
    EXPECT_FALSE (f.group->isChildEnabled (2));

    // the third child still sounds: it is collected for a note
    f.render ({ on (60, 1) });
    // The list of children to start stays readable after the block, so it shows which children the
    // note was handed to.
    EXPECT_EQ (f.group->getNumChildSynthsToStart(), 2);
    EXPECT_EQ (f.group->getChildSynthToStart (1).synth, third);
    EXPECT_EQ (third->getActiveVoices().size(), 1);

    // The children are deleted while the note still sounds, which leaves third dangling. The group
    // voice must hold none of their voices any more, and the empty block below runs to show that
    // it copes without them.
    f.group->getHandler()->clear();
    EXPECT_EQ (f.group->getNumChildSynths(), 0);
    EXPECT_EQ (f.group->getNumActiveVoices(), 0);
    f.render ({});
}

//==============================================================================
TEST (SynthGroup, OneChildRendersItsSineWithGainAndBalance)
{
    GroupFixture f (1);
    f.child (0)->setGain (0.5f);
    f.child (0)->setBalance (0.0f);
    startEngineRunning (f.mc);

    const auto out = f.render ({ on (69, 1) });
    EXPECT_EQ (f.numActiveGroupVoices(), 1);
    EXPECT_EQ (f.group->getNumActiveVoices(), 1);

    // At sample 0 the expected value is sin (0) = 0 and the gain applies in full from there on, so
    // the sine has to start at phase 0 and without a fade-in.
    for (int i = 0; i < GroupFixture::blockSize; i += 17)
    {
        const float expected = 0.5f * (float) std::sin (i * step (69));
        EXPECT_NEAR (out.getSample (0, i), expected, 1e-4f) << i;
        EXPECT_NEAR (out.getSample (1, i), expected, 1e-4f) << i;
    }
}

TEST (SynthGroup, UnisonFactorsTable)
{
    // Voice k of n sits at p = 2 * (k mod n) / (n - 1) - 1, from -1 to 1. Its pitch factor is 2 ^
    // (p * detune / 12), and its pan angle is (1 + p * spread) * pi / 4, with cosine and sine
    // scaled by sqrt 2 so that the middle gives 1 on both sides. For k = 1, n = 2, spread 0.5 the
    // angle is 1.5 * pi / 4, which gives about 0.541 left and 1.307 right.
    struct Row { int k; int n; double detune; float spread; float detuneFactor; float left; float right; };
    const float r2 = std::sqrt (2.0f);
    const Row rows[] = {
        { 0, 3, 12.0, 1.0f, 0.5f, r2, 0.0f }, { 1, 3, 12.0, 1.0f, 1.0f, 1.0f, 1.0f }, { 2, 3, 12.0, 1.0f, 2.0f, 0.0f, r2 },
        { 5, 3, 12.0, 1.0f, 2.0f, 0.0f, r2 },   // k mod N
        // A detune whose factor a float cannot hold: the largest float up, 0 down, 1 in the middle.
        { 2, 3, 1.0e4, 0.0f, std::numeric_limits<float>::max(), 1.0f, 1.0f }, { 0, 3, 1.0e4, 0.0f, 0.0f, 1.0f, 1.0f },
        { 1, 3, 1.0e30, 0.0f, 1.0f, 1.0f, 1.0f },
        { 0, 2, 0.5, 0.0f, std::pow (2.0f, -0.5f / 12.0f), 1.0f, 1.0f },
        { 1, 2, 1.0, 0.5f, std::pow (2.0f, 1.0f / 12.0f), (float) (std::cos (1.5 * juce::MathConstants<double>::pi * 0.25) * r2),
          (float) (std::sin (1.5 * juce::MathConstants<double>::pi * 0.25) * r2) },
        { 0, 1, 12.0, 1.0f, 1.0f, 1.0f, 1.0f }, // one voice ignores detune and spread
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.k) + " of " + juce::String (r.n));
        const auto u = ModulatorSynthGroupVoice::computeUnisonFactors (r.k, r.n, r.detune, r.spread, 1.0f, 1.0f);
        EXPECT_NEAR (u.detuneFactor, r.detuneFactor, 1e-5f);
        EXPECT_NEAR (u.spreadGainLeft, r.left, 1e-5f);
        EXPECT_NEAR (u.spreadGainRight, r.right, 1e-5f);
        // Dividing by the square root of the voice count keeps the sum of several voices from
        // growing with their number: three voices get about 0.577 each. One voice stays at 1.
        EXPECT_NEAR (u.unisonGain, r.n > 1 ? 1.0f / std::sqrt ((float) r.n) : 1.0f, 1e-6f);
    }
}

TEST (SynthGroup, UnisonDetuneAndSpreadShapeTheOutput)
{
    GroupFixture f (1);
    f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 3.0f, dispatch::DispatchType::dontDispatch);
    f.group->setAttribute (ModulatorSynthGroup::UnisonoDetune, 12.0f, dispatch::DispatchType::dontDispatch);
    f.group->setAttribute (ModulatorSynthGroup::UnisonoSpread, 1.0f, dispatch::DispatchType::dontDispatch);
    startEngineRunning (f.mc);

    const auto out = f.render ({ on (57, 1) });
    EXPECT_EQ (f.group->getNumActiveVoices(), 3);
    // Each unison voice takes a child voice of its own, so a child needs at least as many free
    // voices as the unison amount.
    EXPECT_EQ (f.child (0)->getActiveVoices().size(), 3);

    // left: voice 0 (an octave down) x sqrt2 + voice 1 x 1; right: voice 1 x 1 + voice 2 (an octave up) x sqrt2
    const float g = 1.0f / std::sqrt (3.0f);
    const float r2 = std::sqrt (2.0f);

    for (int i = 0; i < GroupFixture::blockSize; i += 13)
    {
        // All three voices start at phase 0 on the same sample, so the expected output is a plain
        // sum of sines without phase offsets.
        const float low = (float) std::sin (i * step (57, 0.5)), mid = (float) std::sin (i * step (57)), high = (float) std::sin (i * step (57, 2.0));
        EXPECT_NEAR (out.getSample (0, i), g * (r2 * low + mid), 2e-4f) << i;
        EXPECT_NEAR (out.getSample (1, i), g * (mid + r2 * high), 2e-4f) << i;
    }
}

/** A voice that writes 1 on the left and 0 on the right. */
struct LeftOnlyVoice : public ModulatorSynthVoice
{
    using ModulatorSynthVoice::ModulatorSynthVoice;

    // The delta is the same for every note and calculateBlock does not read the note, so the
    // output is independent of pitch. That makes it a constant signal for the mono and FM tests.
    void startNote (int note, float velocity, juce::SynthesiserSound* s, int wheel) override
    {
        ModulatorSynthVoice::startNote (note, velocity, s, wheel);
        uptimeDelta = 1.0;
    }

    // Both channels are written, the right one with zeros, so nothing of an earlier block stays in
    // the voice buffer. The gain modulation comes last because it works on the samples just
    // written, and all three steps cover only the range from start to start + n.
    void calculateBlock (int start, int n) override
    {
        juce::FloatVectorOperations::fill (voiceBuffer.getWritePointer (0, start), 1.0f, n);
        juce::FloatVectorOperations::clear (voiceBuffer.getWritePointer (1, start), n);
        applyGainModulation (start, n);
    }
};

struct LeftOnlySynth : public ModulatorSynth
{
    // The voice count 4 appears in the base constructor, the loop and the gate. Keep the three
    // equal, as the gate holds its state by voice index.
    explicit LeftOnlySynth (MainController* mc) : ModulatorSynth (mc, "Left", 4)
    {
        for (int i = 0; i < 4; ++i)
            addSynthVoice (new LeftOnlyVoice (this));

        addSound (new TestSineSound());
        wireGainAndPitchChains();
        updateParameterSlots();
        // calculateBlock never ends a voice by itself, so the end of a note is left to this gate.
        getGainChain()->getHandler()->add (new GateEnvelope (mc, "Gate", 4), nullptr);
    }

    juce::Identifier getType() const override { return "LeftOnly"; }
    juce::String getDescription() const override { return "left"; }
};

/** Adds the group's carrier "Carrier"; with FM a LeftOnlySynth modulator of the gain comes
    first (the carrier then plays at 1 + gain times its pitch) and FM is switched on. */
TestSineSynth* addCarrier (GroupFixture& f, bool fm, float modulatorGain)
{
    if (fm)
    {
        // Added before the carrier so that it becomes child 1, which the indices below rely on.
        auto* modulator = new LeftOnlySynth (&f.mc);
        modulator->setGain (modulatorGain);
        f.group->getHandler()->add (modulator, nullptr);
    }

    auto* carrier = f.addChild ("Carrier");

    if (fm)
    {
        // The indices are set once both children are in place: a carrier index set ahead of its
        // child does not pick up that child when it arrives, as the sampler carrier test shows.
        f.group->setAttribute (ModulatorSynthGroup::EnableFM, 1.0f, dispatch::DispatchType::dontDispatch);
        f.group->setAttribute (ModulatorSynthGroup::ModulatorIndex, 1.0f, dispatch::DispatchType::dontDispatch);
        f.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 2.0f, dispatch::DispatchType::dontDispatch);
    }

    return carrier;
}

TEST (SynthGroup, ForceMonoSumsALeftOnlyVoiceToHalfOnBothSides)
{
    for (bool mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        GroupFixture f (0);
        auto* s = new LeftOnlySynth (&f.mc);
        s->setGain (0.8f);
        f.group->getHandler()->add (s, nullptr);
        // Mono is the mean of both sides: a left of 0.8 and a right of 0 give 0.4 on each. Stereo
        // leaves 0.8 and 0 as they are.
        f.group->setAttribute (ModulatorSynthGroup::ForceMono, mono ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        startEngineRunning (f.mc);

        const auto out = f.render ({ on (60, 1) });

        // The first sample, one near the start and the last of the 256, so the mix has to cover
        // the whole block.
        for (int i : { 0, 10, 255 })
        {
            EXPECT_NEAR (out.getSample (0, i), mono ? 0.4f : 0.8f, 1e-6f) << i;
            EXPECT_NEAR (out.getSample (1, i), mono ? 0.4f : 0.0f, 1e-6f) << i;
        }
    }
}

TEST (SynthGroup, FmModulatorBendsTheCarrierPitch)
{
    // the modulator writes a constant 1 on the left: with its gain g the carrier plays at 1 + g
    struct Row { float modulatorGain; bool modulatorBypassed; double pitchFactor; bool silent; };
    // A gain of 0.5 turns 440 Hz into 660 Hz. With the modulator bypassed the carrier does not
    // fall back to its own pitch but is silent, since FM renders nothing without a modulator
    // voice; the pitch factor of that row is unused.
    const Row rows[] = { { 0.0f, false, 1.0, false }, { 0.5f, false, 1.5, false }, { 0.5f, true, 1.0, true } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String (r.modulatorGain) + (r.modulatorBypassed ? " bypassed" : ""));
        GroupFixture f (0);
        auto* modulator = new LeftOnlySynth (&f.mc);
        modulator->setGain (r.modulatorGain);
        f.group->getHandler()->add (modulator, nullptr);
        f.addChild ("Carrier");

        f.group->setAttribute (ModulatorSynthGroup::EnableFM, 1.0f, dispatch::DispatchType::dontDispatch);
        f.group->setAttribute (ModulatorSynthGroup::ModulatorIndex, 1.0f, dispatch::DispatchType::dontDispatch);
        f.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 2.0f, dispatch::DispatchType::dontDispatch);
        ASSERT_TRUE (f.group->isFmCorrectlySetup());
        // Sets the flag directly, before the engine runs and after the setup check, so the row
        // tests a correct FM setup whose modulator merely gives no voice.
        modulator->setSoftBypassFlag (r.modulatorBypassed);
        startEngineRunning (f.mc);

        const auto out = f.render ({ on (69, 1) });
        EXPECT_EQ (f.group->getNumActiveVoices(), 1); // the carrier's voice; the modulator's is not counted

        for (int i = 0; i < GroupFixture::blockSize; i += 11)
        {
            const float expected = r.silent ? 0.0f : (float) std::sin (i * step (69, r.pitchFactor));
            EXPECT_NEAR (out.getSample (0, i), expected, 2e-4f) << i;
            EXPECT_NEAR (out.getSample (1, i), expected, 2e-4f) << i;
        }
    }
}

TEST (SynthGroup, KillSecondVoicesTable)
{
    // The old voice is killed if either switch asks for it, so only the row with both off lets two
    // voices of the same note ring together.
    struct Row { bool killSecond; bool baseRetrigger; bool oldKilled; };
    const Row rows[] = { { true, false, true }, { true, true, true }, { false, true, true }, { false, false, false } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (juce::String ((int) r.killSecond) + "/" + juce::String ((int) r.baseRetrigger));
        GroupFixture f (1);
        f.group->setAttribute (ModulatorSynthGroup::KillSecondVoices, r.killSecond ? 1.0f : 0.0f, dispatch::DispatchType::dontDispatch);
        f.group->setShouldKillRetriggeredNote (r.baseRetrigger);
        startEngineRunning (f.mc);

        f.render ({ on (60, 1) });
        // The first note takes group voice 0 and the second one voice 1, which is how the old and
        // the new voice are told apart.
        auto* first = f.group->getGroupVoice (0);
        ASSERT_TRUE (first->isVoiceActiveFlag());
        f.render ({ on (60, 2) });

        // A killed voice fades out rather than stopping at once, so it still counts as active at
        // the end of this block.
        EXPECT_EQ (f.numActiveGroupVoices(), 2);
        EXPECT_EQ (first->isBeingKilled(), r.oldKilled);
        EXPECT_FALSE (f.group->getGroupVoice (1)->isBeingKilled());
    }
}

TEST (SynthGroup, GroupVoiceEndsWithItsLastChildVoice)
{
    // Two children give one group voice that holds two child voices. The group's own gate holds
    // after the note-off, so only the end of the children can end the group voice.
    GroupFixture f (2);
    startEngineRunning (f.mc);

    // the second child's gate rings on after the note-off, the first one's ends with it
    f.child (1)->envelope->holdAfterStop = true;
    f.render ({ on (60, 1) });
    ASSERT_EQ (f.group->getNumActiveVoices(), 2);

    f.render ({ off (60, 1) });
    EXPECT_EQ (f.group->getNumActiveVoices(), 1);
    EXPECT_EQ (f.child (0)->getActiveVoices().size(), 0);
    // One child voice is left, and that is enough to keep the group voice alive.
    EXPECT_EQ (f.numActiveGroupVoices(), 1);

    // the last child voice ends: the group voice ends in the same block
    f.child (1)->envelope->playing.fill (false);
    f.render ({});
    EXPECT_EQ (f.group->getNumActiveVoices(), 0);
    EXPECT_EQ (f.numActiveGroupVoices(), 0);
    EXPECT_EQ (f.child (1)->getActiveVoices().size(), 0);
}

TEST (SynthGroup, MissingCarrierFallsBackToTheBaseRetriggerRule)
{
    GroupFixture f (1);
    f.group->setAttribute (ModulatorSynthGroup::KillSecondVoices, 0.0f, dispatch::DispatchType::dontDispatch);
    // Index 5 names nothing in a group with one child. The base retrigger flag is not touched in
    // this test, so the kill expected below also depends on that flag being on by default.
    f.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 5.0f, dispatch::DispatchType::dontDispatch); // names no child
    startEngineRunning (f.mc);

    f.render ({ on (60, 1) });
    f.render ({ on (60, 2) });
    EXPECT_TRUE (f.group->getGroupVoice (0)->isBeingKilled());
}

// A sampler as carrier takes the group's retriggered voices; a plain synth as carrier, or a
// carrier index set before the sampler was there, leaves them to the group's own rule.
TEST (SynthGroup, ASamplerCarrierHandlesRetriggeredVoices)
{
    struct SamplerLike : public TestSineSynth
    {
        using TestSineSynth::TestSineSynth;
        bool isSampler() const noexcept override { return true; }
        // Only counts and leaves the voice alone. An old voice that plays on therefore shows that
        // the group handed it over and did not kill it as well.
        void handleRetriggeredNote (ModulatorSynthVoice*) override { ++numHandled; }
        int numHandled = 0;
    };

    struct Row { const char* name; bool carrierIsASampler; bool indexSetBeforeTheChildCame; int handledBySampler; bool oldKilled; };
    const Row rows[] = {
        { "sampler carrier", true, false, 1, false },
        { "plain carrier", false, false, 0, true },
        { "index set before the sampler came", true, true, 0, true },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        GroupFixture f (0);
        // With the group's own switch off and the base rule on, the old voice is killed unless a
        // sampler carrier takes it over, so the two outcomes can be told apart.
        f.group->setAttribute (ModulatorSynthGroup::KillSecondVoices, 0.0f, dispatch::DispatchType::dontDispatch);
        f.group->setShouldKillRetriggeredNote (true);

        if (r.indexSetBeforeTheChildCame)
            f.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::DispatchType::dontDispatch);

        auto* carrier = r.carrierIsASampler ? new SamplerLike (&f.mc, "Carrier", 16) : new TestSineSynth (&f.mc, "Carrier", 16);
        f.group->getHandler()->add (carrier, nullptr);

        if (! r.indexSetBeforeTheChildCame)
            f.group->setAttribute (ModulatorSynthGroup::CarrierIndex, 1.0f, dispatch::DispatchType::dontDispatch);

        startEngineRunning (f.mc);
        f.render ({ on (60, 1) });
        f.render ({ on (60, 2) });

        // Null for the plain carrier, which has no counter; that row is judged by the kill alone.
        if (auto* sampler = dynamic_cast<SamplerLike*> (carrier))
        {
            EXPECT_EQ (sampler->numHandled, r.handledBySampler);
        }

        EXPECT_EQ (f.group->getGroupVoice (0)->isBeingKilled(), r.oldKilled);
    }
}

TEST (SynthGroup, SaveRestoreRoundTrip)
{
    GroupFixture f (0);
    auto& g = *f.group;
    // Each value differs from what a new group starts with, so an attribute that is not restored
    // shows up. They are also exact as floats, so storing them loses nothing.
    const std::pair<int, float> values[] = { { ModulatorSynthGroup::EnableFM, 1.0f },       { ModulatorSynthGroup::CarrierIndex, 2.0f },
                                             { ModulatorSynthGroup::ModulatorIndex, 1.0f }, { ModulatorSynthGroup::UnisonoVoiceAmount, 4.0f },
                                             { ModulatorSynthGroup::UnisonoDetune, 0.25f }, { ModulatorSynthGroup::UnisonoSpread, 0.5f },
                                             { ModulatorSynthGroup::ForceMono, 1.0f },      { ModulatorSynthGroup::KillSecondVoices, 0.0f },
                                             { ModulatorSynth::Gain, 0.5f } };

    for (auto [i, v] : values)
        g.setAttribute (i, v, dispatch::DispatchType::dontDispatch);

    const auto tree = g.saveToValueTree();
    EXPECT_TRUE (tree.hasProperty ("ForceMono"));
    EXPECT_TRUE (tree.hasProperty ("KillSecondVoices"));

    // A second group on the same controller, never prepared: loading must not depend on a running
    // engine.
    ModulatorSynthGroup restored (&f.mc, "Group", 8);
    restored.loadFromValueTree (tree);

    for (auto [i, v] : values)
        EXPECT_FLOAT_EQ (restored.getAttribute (i), v) << g.getAttributeId (i).toString();

    const auto again = restored.saveToValueTree();

    // Comparing the saved properties themselves also covers those that the table above does not
    // list.
    for (int i = 0; i < tree.getNumProperties(); ++i)
        EXPECT_EQ (again[tree.getPropertyName (i)], tree[tree.getPropertyName (i)]) << tree.getPropertyName (i).toString();

    // absent group properties read 0 (unison raised to 1); an old tree without "ForceMono" keeps the mode
    juce::ValueTree bare (tree.getType());
    bare.setProperty ("Gain", 0.5, nullptr);
    // Loaded into the group that already holds the restored values, so it shows what is
    // overwritten and what stays: the carrier index drops from 2 to 0, while ForceMono keeps its
    // 1.
    restored.loadFromValueTree (bare);
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount), 1.0f);
    // An absent index becomes 0 and not the -1 of a new group. Since indices count from 1, both
    // name no child.
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynthGroup::CarrierIndex), 0.0f);
    EXPECT_FLOAT_EQ (restored.getAttribute (ModulatorSynthGroup::ForceMono), 1.0f);
    EXPECT_EQ (restored.getCarrier(), nullptr);
}

TEST (SynthGroup, PrepareWithRateMinusOneChangesNothing)
{
    GroupFixture f (1);
    // A negative rate makes the whole call void: the block size of 1024 is ignored too, and group
    // and child keep the values of the fixture's prepare.
    f.group->prepareToPlay (-1.0, 1024);
    EXPECT_EQ (f.group->getSampleRate(), GroupFixture::rate);
    EXPECT_EQ (f.child (0)->getSampleRate(), GroupFixture::rate);
    EXPECT_EQ (f.child (0)->getLargestBlockSize(), GroupFixture::blockSize);
}

TEST (SynthGroup, ChildVoicesAreBoundedBySlotAndFreeVoices)
{
    {
        SCOPED_TRACE ("ten sounds, one unison voice: a slot holds eight");
        GroupFixture f (1, 16);

        // Nine more sounds make ten that answer the same note. The child has 16 voices, so the
        // slot and not the voice pool sets the limit: eight start and two do not.
        for (int i = 0; i < 9; ++i)
            f.child (0)->addSecondSound();

        startEngineRunning (f.mc);
        f.render ({ on (60, 1) });
        EXPECT_EQ (f.group->getNumActiveVoices(), ModulatorSynthGroupVoice::maxVoicesPerSlot);
        EXPECT_EQ (f.child (0)->getActiveVoices().size(), ModulatorSynthGroupVoice::maxVoicesPerSlot);
        f.render ({ off (60, 1) });
        f.render ({});
        // Had the two surplus sounds started voices outside the slot, no group voice would end
        // them and they would still be active here.
        EXPECT_EQ (f.child (0)->getActiveVoices().size(), 0);
    }

    {
        SCOPED_TRACE ("eight unison voices, four child voices: the group is reset, no voice is orphaned");
        // The note needs eight child voices and finds four. Those that did start must not stay
        // behind without an owner, so all three counts have to return to 0.
        GroupFixture f (1, 4);
        f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 8.0f, dispatch::DispatchType::dontDispatch);
        startEngineRunning (f.mc);
        f.render ({ on (60, 1) });
        f.render ({});
        EXPECT_EQ (f.numActiveGroupVoices(), 0);
        EXPECT_EQ (f.child (0)->getActiveVoices().size(), 0);
        EXPECT_EQ (f.group->getNumActiveVoices(), 0);
    }
}

// A host that prepares again at another rate ends the held notes, as a plain synth's: the
// children's voices end there, outside the group voice's render. The group voice must let go
// of them (and end with them), so that the next note's child voice (the same one, taken
// again) plays once at its pitch and is not cleared by the first note's group voice.
TEST (SynthGroup, ANoteAfterAPrepareAtAnotherRatePlaysOnceAndOutlivesTheOldRelease)
{
    GroupFixture f (1);
    startEngineRunning (f.mc);
    f.render ({ on (60, 1) });
    ASSERT_EQ (f.group->getNumActiveVoices(), 1);

    constexpr double newRate = 48000.0;
    f.group->prepareToPlay (newRate, GroupFixture::blockSize);
    // One empty block gives the group voice the chance to notice that its child voice is gone and
    // to end as well.
    f.render ({});
    EXPECT_EQ (f.child (0)->getActiveVoices().size(), 0) << "the child's voice ended with the prepare";
    EXPECT_EQ (f.group->getNumActiveVoices(), 0) << "the group voice holds no ended child voice";
    EXPECT_EQ (f.numActiveGroupVoices(), 0) << "it ended with its last child voice";

    const auto out = f.render ({ on (69, 2) });
    EXPECT_EQ (f.group->getNumActiveVoices(), 1);
    // Computed here because step() is tied to the fixture's 44100 Hz. At 48000 Hz the step is
    // about 0.0576; the old one would drift visibly within the block.
    const double newStep = juce::MathConstants<double>::twoPi * 440.0 / newRate;

    for (int i = 0; i < GroupFixture::blockSize; i += 17)
        EXPECT_NEAR (out.getSample (0, i), (float) std::sin (i * newStep), 1e-4f) << i;

    // a group voice still on the first note ends its release: the second note plays on
    f.endReleaseOf (1);
    f.render ({});
    const auto later = f.render ({});
    EXPECT_EQ (f.numActiveGroupVoices(), 1);
    EXPECT_EQ (f.group->getNumActiveVoices(), 1);
    // A block of 256 samples at this step covers more than two full periods, so a note that plays
    // on undisturbed must come close to 1.
    EXPECT_GT (later.getMagnitude (0, 0, GroupFixture::blockSize), 0.99f);
}

// Every way a child voice ends outside the group voice's render, through each kind of group
// voice render (one voice, unison, FM with the carrier and the modulator): the group voice
// ends with its children and the next note's group voice holds its own child voices alone,
// also after a group voice that kept the first note ends its release.
TEST (SynthGroup, ChildVoicesEndedOutsideTheRenderLeaveTheirGroupVoice)
{
    enum class End { prepareAtAnotherRate, childResetsItsVoices, childClearsItsVoices };
    // The end is the way the child voices are stopped; unison and fm choose the kind of group
    // voice render that has to cope with it.
    struct Row { const char* name; End end; int unison; bool fm; };
    const Row rows[] = {
        { "prepare at another rate", End::prepareAtAnotherRate, 1, false },
        { "prepare at another rate, unison", End::prepareAtAnotherRate, 3, false },
        { "prepare at another rate, FM", End::prepareAtAnotherRate, 1, true },
        { "prepare at another rate, FM and unison", End::prepareAtAnotherRate, 3, true },
        { "child resets its voices", End::childResetsItsVoices, 1, false },
        { "child resets its voices, unison", End::childResetsItsVoices, 3, false },
        { "child resets its voices, FM", End::childResetsItsVoices, 1, true },
        { "child clears its voices", End::childClearsItsVoices, 1, false },
        { "child clears its voices, unison", End::childClearsItsVoices, 3, false },
        { "child clears its voices, FM and unison", End::childClearsItsVoices, 3, true },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        GroupFixture f (0);
        auto* carrier = addCarrier (f, r.fm, 0.0f); // the carrier keeps its pitch
        ASSERT_EQ (f.group->isFmCorrectlySetup(), r.fm);

        f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, (float) r.unison, dispatch::DispatchType::dontDispatch);
        startEngineRunning (f.mc);
        f.render ({ on (60, 1) });
        // Holds for the FM rows too, because the modulator's voices are not part of this count.
        ASSERT_EQ (f.group->getNumActiveVoices(), r.unison);

        switch (r.end)
        {
            case End::prepareAtAnotherRate:
                // Only the group is prepared; it passes the new rate on, and the children end
                // their held voices themselves.
                f.group->prepareToPlay (48000.0, GroupFixture::blockSize);
                break;

            case End::childResetsItsVoices:
                for (int c = 0; c < f.group->getNumChildSynths(); ++c)
                    f.group->getChildSynth (c)->resetAllVoices();
                break;

            case End::childClearsItsVoices:
            {
                // clearVoiceState is called on the voices directly, past their synth, so the test
                // takes the audio lock itself. Only active voices are cleared, which leaves the
                // idle ones as they were.
                const juce::ScopedLock sl (f.mc.getAudioLockSection());

                for (int c = 0; c < f.group->getNumChildSynths(); ++c)
                    for (int v = 0; v < f.group->getChildSynth (c)->getNumVoices(); ++v)
                        if (auto* cv = f.group->getChildSynth (c)->getVoice (v); cv->isVoiceActiveFlag())
                            cv->clearVoiceState();
                break;
            }
        }

        f.render ({});
        EXPECT_EQ (f.group->getNumActiveVoices(), 0);

        // FM waits for its modulator voice (nothing renders without it), so an FM group voice
        // whose modulator voice ended rings out with its own release instead.
        if (! r.fm)
        {
            EXPECT_EQ (f.numActiveGroupVoices(), 0) << "the group voice ended with its children";
        }

        f.render ({ on (69, 2) });
        EXPECT_EQ (f.group->getNumActiveVoices(), r.unison);
        EXPECT_EQ (carrier->getActiveVoices().size(), r.unison);

        // Ends the FM group voice that still rings on the first note. In the other rows no voice
        // carries that id any more, so after this every row must have exactly one group voice.
        f.endReleaseOf (1);
        f.render ({});
        const auto later = f.render ({});
        EXPECT_EQ (f.numActiveGroupVoices(), 1);
        EXPECT_EQ (f.group->getNumActiveVoices(), r.unison);
        EXPECT_EQ (carrier->getActiveVoices().size(), r.unison);
        // The threshold is low because unison and FM rows have different peaks; it only has to
        // show that the second note was not cleared along with the first.
        EXPECT_GT (later.getMagnitude (0, 0, GroupFixture::blockSize), 0.1f) << "the second note plays on";
    }
}

// A child that makes its voices anew while a note plays (a sampler given another number of
// microphones by a sample map): the group voices let go of the old voices before they are
// deleted, where they kept them and rendered and cleared deleted voices.
TEST (SynthGroup, AChildThatMakesItsVoicesAnewWhileANotePlaysLeavesNothingOfThemInTheGroup)
{
    struct RemakingSynth : public TestSineSynth
    {
        using TestSineSynth::TestSineSynth;

        void remakeVoices (int numVoices)
        {
            // Held over both the deletion and the rebuild, so that no render can see the child
            // with old, half or no voices.
            const juce::ScopedLock sl (getMainController()->getAudioLockSection());
            deleteAllVoices();

            // The synth was prepared long before these voices exist, so each one has to be
            // prepared here with the synth's current rate and block size.
            for (int i = 0; i < numVoices; ++i)
                addSynthVoice (new TestSineVoice (this))->prepareToPlay (getSampleRate(), getLargestBlockSize());
        }
    };

    for (const int unison : { 1, 3 })
    {
        SCOPED_TRACE ("unison " + juce::String (unison));
        GroupFixture f (0);
        auto* child = new RemakingSynth (&f.mc, "Remade", 16);
        f.group->getHandler()->add (child, nullptr);
        f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, (float) unison, dispatch::DispatchType::dontDispatch);
        startEngineRunning (f.mc);

        f.render ({ on (60, 1) });
        ASSERT_EQ (f.group->getNumActiveVoices(), unison);

        child->remakeVoices (16);
        // Checked before any further block is rendered: the group must let go of the voices during
        // the deletion itself, as the next render would already be too late.
        EXPECT_EQ (f.group->getNumActiveVoices(), 0) << "no deleted voice is counted";
        f.render ({});
        EXPECT_EQ (f.numActiveGroupVoices(), 0) << "the group voice ended with its children";

        const auto out = f.render ({ on (69, 2) });
        EXPECT_EQ (f.group->getNumActiveVoices(), unison);
        EXPECT_EQ (child->getActiveVoices().size(), unison);

        // With unison the output is a sum of several panned voices, so only the single voice can
        // be compared with the plain sine.
        if (unison == 1)
        {
            for (int i = 0; i < GroupFixture::blockSize; i += 17)
                EXPECT_NEAR (out.getSample (0, i), (float) std::sin (i * step (69)), 1e-4f) << i;
        }
    }
}

// The engine's block holds the audio lock (taken with a try-lock, recorded as the audio
// thread's) while the group renders: each kind of group voice render, notes starting and
// ending in every block, then calls no blocking lock and allocates nothing.
TEST (SynthGroup, RendersInsideTheEngineBlockWithoutLockingOrAllocating)
{
    struct Row { const char* name; int unison; bool fm; };
    const Row rows[] = { { "one voice", 1, false }, { "unison", 4, false }, { "FM", 1, true }, { "FM and unison", 3, true } };

    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        GroupFixture f (0);
        addCarrier (f, r.fm, 0.5f);
        // In the FM rows this third child is neither carrier nor modulator, so the render also
        // meets a child that has no part in the FM pair.
        f.addChild ("Second");
        ASSERT_EQ (f.group->isFmCorrectlySetup(), r.fm);

        f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, (float) r.unison, dispatch::DispatchType::dontDispatch);
        startEngineRunning (f.mc);

        // Written by the thread and read after the join, so they need no atomics.
        int locks = 0, allocations = 0, frees = 0;
        float peak = 0.0f;

        std::thread audio ([&] {
            juce::AudioBuffer<float> out (2, GroupFixture::blockSize);
            QuorEventBuffer events;
            auto& killState = f.mc.getKillStateHandler();
            const juce::ScopedTryLock sl (f.mc.getAudioLockSection());
            // A fatal check leaves only this lambda. The test goes on after the join, where the
            // peak is still 0 and fails as well.
            ASSERT_TRUE (sl.isLocked());
            // The handler is told who holds the lock, as the engine's block would do. It is reset
            // below while the lock is still held, since the scoped lock is released only at the
            // end of the lambda.
            killState.setLockState (LockHelpers::AudioLock, true);

            // A first note, started and ended before the count.
            events.clear();
            // Work done once on the first note falls outside the count this way. Note 40 and id
            // 1000 do not occur in the loop below, so the two cannot be confused.
            events.addEvent (on (40, 1000));
            f.group->renderNextBlock (out, events);
            events.clear();
            events.addEvent (off (40, 1000));
            f.group->renderNextBlock (out, events);

            {
                const ScopedAllocationCounter allocationCounter;
                const ScopedLockCounter lockCounter;

                for (int block = 0; block < 64; ++block)
                {
                    out.clear();
                    events.clear();
                    // Each block starts a note at sample 16 and ends the one before at sample 200.
                    // Block 1 starts note 49 with id 2 and ends note 48 with id 1, so a note is
                    // held for 256 - 16 + 200 = 440 samples and two overlap. In block 0 the
                    // note-off has id 0 and matches nothing.
                    events.addEvent (on (48 + block % 24, block + 1, 16));
                    events.addEvent (off (48 + (block + 23) % 24, block, 200));
                    f.group->renderNextBlock (out, events);
                    // Without a peak the zero counts would prove nothing, as a render that skips
                    // its work does not allocate either.
                    peak = juce::jmax (peak, out.getMagnitude (0, 0, GroupFixture::blockSize));
                }

                // Read while both counters are still in scope, and before the lock state is
                // changed back.
                locks = lockCounter.getNumLocks();
                allocations = allocationCounter.getNumAllocations();
                frees = allocationCounter.getNumFrees();
            }

            killState.setLockState (LockHelpers::AudioLock, false);
        });

        audio.join();
        EXPECT_GT (peak, 0.1f) << "the notes played";
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (frees, 0);

        // Locks cannot be counted on every build, so the result is checked only where the counter
        // works.
        if (ScopedLockCounter::isAvailable())
        {
            EXPECT_EQ (locks, 0);
        }
    }
}

} // namespace
} // namespace quor::test

namespace quor::test
{
namespace
{

TEST (SynthGroupStress, ChildrenAddedAndRemovedWhileTheGroupRenders)
{
    GroupFixture f (1);
    f.group->setAttribute (ModulatorSynthGroup::UnisonoVoiceAmount, 2.0f, dispatch::DispatchType::dontDispatch);
    startEngineRunning (f.mc);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&] {
        int id = 1;

        while (! stop.load())
        {
            const int note = 48 + (id % 24);
            // Each note starts and ends inside one block, at samples 0 and 128, so children are
            // added and removed while voices are starting, sounding and ending.
            f.render ({ on (note, id), off (note, id, 128) });
            ++id;
            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        f.addChild ("Extra" + juce::String (round));

        // Waits until two blocks per round have been rendered, so that the changes are spread over
        // the rendering instead of being done before the thread gets going. Round 0 does not wait;
        // round 39 waits for 78 blocks.
        while (blocks.load() < round * 2)
            std::this_thread::yield();

        // The group grows to three children and drops back to two by removing the oldest, so it
        // stays well below the maximum and each later round both adds and removes.
        if (f.group->getNumChildSynths() > 2)
            f.group->getHandler()->remove (f.group->getChildSynth (0));
    }

    stop.store (true);
    // After the join only this thread uses the group, so the checks below see a settled state.
    audio.join();

    EXPECT_LE (f.group->getNumChildSynths(), ModulatorSynthGroup::maxChildren);
    EXPECT_GT (blocks.load(), 0);

    // Empty blocks give the last notes time to finish before the voices are counted.
    for (int i = 0; i < 4; ++i)
        f.render ({});

    // every child voice ended with its group voice: nothing is left behind
    for (int i = 0; i < f.group->getNumChildSynths(); ++i)
        EXPECT_EQ (f.group->getChildSynth (i)->getActiveVoices().size(), 0);
}

} // namespace
} // namespace quor::test
