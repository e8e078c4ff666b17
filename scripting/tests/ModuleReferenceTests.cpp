/*
 * Drives the script-side references to modules (modulators, effects, child synths, MIDI
 * processors, effect slots and routing matrices) through short scripts and checks the results from
 * C++. A test builds a fresh ModuleTreeFixture, passes compile() the onInit text that looks up its
 * references, then calls run() for code outside any callback. run() works on the script that
 * compile() created, so compile() has to come first. Results come back through the shared object
 * Out, whose properties stay set from one run() to the next, and run() itself returns an empty
 * string or the script's error. Removed modules are deleted later, so tests that remove some pump
 * the message loop until no deletion is pending.
 */
#include "ModuleReferenceTestTree.h"

#include "core/processors/ModulatorSynthChain.h"
#include "core/processors/TreeServices.h"
#include "core/tests/RunningAudioThread.h"
#include "scripting/api_objects/ScriptModuleManager.h"
#include "scripting/api_objects/ScriptRoutingMatrix.h"
#include "scripting/api_objects/ScriptingMidiProcessor.h"
#include "scripting/api_objects/ScriptingModulator.h"
#include "scripting/api_objects/ScriptingSynth.h"

#include <atomic>
#include <thread>

namespace quor::module_ref_test
{
namespace
{

using script_test::describe;

TEST (ModuleReferences, IntensityIsLimitedAndScaledByTheModulationMode)
{
    ModuleTreeFixture f;
    f.compile (R"(
        const var gm = Synth.getModulator("GainMod");
        const var pm = Synth.getModulator("PitchMod");
    )");

    // An empty result means that the script ran to its end. It is asserted because the checks
    // below read values that an aborted script would not have written.
    ASSERT_EQ (f.run (R"(
        gm.setIntensity(2);   Out.gainHigh = gm.getIntensity();
        gm.setIntensity(-0.5); Out.gainLow = gm.getIntensity();
        pm.setIntensity(-24); Out.pitchLow = pm.getIntensity();
        pm.setIntensity(6);   Out.pitchMid = pm.getIntensity();
        Out.type = gm.getType();
    )"), "");

    EXPECT_DOUBLE_EQ ((double) f.out ("gainHigh"), 1.0);
    EXPECT_DOUBLE_EQ ((double) f.out ("gainLow"), 0.0);
    // Script values for pitch are twelve times the stored ones: -24 is limited to -12 here, which
    // the module holds as -1.
    EXPECT_DOUBLE_EQ ((double) f.out ("pitchLow"), -12.0);
    EXPECT_DOUBLE_EQ ((double) f.out ("pitchMid"), 6.0);
    // The module keeps the last write of each reference in its own scale: -0.5 was limited to 0
    // for gain, and 6 was stored as 6 / 12 = 0.5 for pitch.
    EXPECT_FLOAT_EQ (f.gainMod->getIntensity(), 0.0f);
    EXPECT_FLOAT_EQ (f.pitchMod->getIntensity(), 0.5f);
    EXPECT_EQ (f.out ("type").toString(), "TestLFO");

    // Every mode other than gain and pitch keeps -1...1 unscaled.
    struct Case { Modulation::Mode mode; float in; float stored; };
    // Each case gives the mode, the value passed to setIntensity and the intensity the module then
    // holds. Pan takes -0.5 as it is and limits 3 to 1, while pitch turns -24 into -1 and 6 into
    // 0.5.
    const Case cases[] = { { Modulation::PanMode, -0.5f, -0.5f }, { Modulation::GlobalMode, -0.5f, -0.5f },
                           { Modulation::PanMode, 3.0f, 1.0f }, { Modulation::GainMode, 0.25f, 0.25f },
                           { Modulation::PitchMode, -24.0f, -1.0f }, { Modulation::PitchMode, 6.0f, 0.5f } };

    for (const auto& c : cases)
    {
        // This modulator lives on the stack and sits in no chain. The reference is declared after
        // it and so is destroyed first, never outliving the module it points to.
        test::FixedTimeVariant m (&f.base.mc, "Loose", 0.0f, c.mode);
        ScriptingObjects::ScriptingModulator ref (f.refs, &m);
        ref.setIntensity (c.in);
        EXPECT_FLOAT_EQ (m.getIntensity(), c.stored) << (int) c.mode << " " << c.in;
        // The NaN comes after a valid write so that there is a known value to keep. If it were
        // stored, the check below would fail, because a NaN equals nothing.
        ref.setIntensity (std::numeric_limits<float>::quiet_NaN());
        EXPECT_FLOAT_EQ (m.getIntensity(), c.stored) << "a NaN changes nothing";
    }
}

TEST (ModuleReferences, ModulatorSubscriptsReadAndWriteAttributesByName)
{
    ModuleTreeFixture f;
    f.compile (R"(const var gm = Synth.getModulator("GainMod");)");

    // Writing the unknown attribute "Nope" does not stop the script: the lines after it still run,
    // and reading it back gives undefined.
    ASSERT_EQ (f.run (R"(
        Out.before = gm["Depth"];
        gm["Depth"] = 0.75;
        Out.after = gm["Depth"];
        gm["Nope"] = 0.5;
        Out.unknown = gm["Nope"];
        Out.byNumber = gm[0];
        gm.setIsBipolar(true);
        Out.bipolar = gm.isBipolar();
        Out.level = gm.getCurrentLevel();
        Out.constant = gm.Depth;
        Out.tableView = gm.asTableProcessor();
        Out.globalId = gm.getGlobalModulatorId();
        Out.connected = gm.connectToGlobalModulator("Container", "LFO");
    )"), "");

    // 0.25 is the value DepthModulator starts with.
    EXPECT_DOUBLE_EQ ((double) f.out ("before"), 0.25);
    EXPECT_DOUBLE_EQ ((double) f.out ("after"), 0.75);
    // Reading the field directly shows that the subscript write reached the module and was not
    // just remembered by the reference.
    EXPECT_FLOAT_EQ (f.gainMod->depth, 0.75f);
    EXPECT_TRUE (f.out ("unknown").isUndefined());
    EXPECT_TRUE (f.out ("byNumber").isUndefined()) << "a number finds only an attribute named by its text";
    EXPECT_TRUE ((bool) f.out ("bipolar"));
    // gm.Depth is the attribute's index, not its value: the value is 0.75 at this point, the index
    // 0.
    EXPECT_EQ (f.out ("constant"), juce::var (0));
    // GainMod is a live module without a lookup table, so the script gets no table object at all.
    EXPECT_EQ (describe (f.out ("tableView")), "void");
    EXPECT_EQ (f.out ("globalId").toString(), "");
    // The tree holds no module called "Container", so the connection is turned down with false and
    // not with a script error.
    EXPECT_FALSE ((bool) f.out ("connected"));

    // Once the module is gone every subscript ends the callback.
    auto* gainChain = f.sine->getGainChain();
    // The script still holds gm after this, so the following runs work on a reference whose module
    // has gone.
    gainChain->getHandler()->remove (f.gainMod);
    EXPECT_EQ (f.run ("Out.gone = gm[\"Depth\"];"), "Modulator does not exist");
    // Unlike subscripts, method calls on a dead reference carry on. getId gives an empty string,
    // and asTableProcessor gives an object that can still be called, where the live module without
    // a table gave void.
    EXPECT_EQ (f.run ("Out.goneId = gm.getId(); Out.goneTable = gm.asTableProcessor();"), "");
    EXPECT_EQ (f.out ("goneId").toString(), "");
    EXPECT_EQ (f.run ("Out.goneTableId = Out.goneTable.exportAsBase64(0);"), "");
}

TEST (ModuleReferences, ModuleManagerFindsCreatesAndOrdersModules)
{
    ModuleTreeFixture f;
    f.compile (R"(const var child = Synth.getChildSynth("Sine");)");

    // An id the chain has: that module, whatever type was asked for; nothing is created.
    ASSERT_EQ (f.run (R"(Out.existing = child.addModulator(1, "TestLFO", "Gate").getType();)"), "");
    EXPECT_EQ (f.out ("existing").toString(), "GateEnvelope");
    // The three are Gate, GainMod and TableMod, so the request for an existing id added nothing.
    EXPECT_EQ (f.sine->getGainChain()->getHandler()->getNumProcessors(), 3);

    ASSERT_EQ (f.run (R"(Out.added = child.addModulator(1, "TestLFO", "Lfo2").getId();)"), "");
    EXPECT_EQ (f.out ("added").toString(), "Lfo2");
    // The new modulator lands at index 3, behind the three that were there.
    EXPECT_EQ (f.sine->getGainChain()->getHandler()->getProcessor (3)->getId(), "Lfo2");

    EXPECT_EQ (f.run (R"(child.addModulator(1, "Nope", "x");)"), "Module with type Nope could not be generated.");
    // A chain index that does not exist gives void and lets the script go on, whereas an unknown
    // module type ends it with an error.
    EXPECT_EQ (f.run (R"(Out.noChain = child.addModulator(5, "TestLFO", "x");)"), "");
    EXPECT_EQ (describe (f.out ("noChain")), "void");

    const juce::String longType = juce::String::repeatedString ("x", 10000);
    EXPECT_TRUE (f.run ("child.addModulator(1, \"" + longType + "\", \"x\");").startsWith ("Module with type xxx"));

    // Index 0 inserts in front, -1 and past the end append.
    ASSERT_EQ (f.run (R"(
        Synth.addEffect("TestGainFx", "A", -1);
        Synth.addEffect("TestGainFx", "B", 0);
        Synth.addEffect("TestGainFx", "C", 99);
        const var d = Synth.addEffect("TestGainFx", "D", -7);
        Out.d = d.getId();
        Out.removedNumber = Synth.removeEffect(5);
    )"), "");

    // The chain starts as Slot1, Slot2. A is appended, B goes in front, and C (99) and D (-7) are
    // appended in turn. removeEffect(5) gets a number and not a reference, so it returns false and
    // D, which sits at index 5, stays.
    EXPECT_EQ (f.effectIds(), juce::StringArray ({ "B", "Slot1", "Slot2", "A", "C", "D" }));
    EXPECT_EQ (f.out ("d").toString(), "D");
    EXPECT_FALSE ((bool) f.out ("removedNumber"));

    // d was declared by the previous run and is still known, since both runs use the same script
    // engine.
    ASSERT_EQ (f.run ("Out.removed = Synth.removeEffect(d);"), "");
    EXPECT_TRUE ((bool) f.out ("removed"));
    EXPECT_EQ (f.effectIds(), juce::StringArray ({ "B", "Slot1", "Slot2", "A", "C" }));
    // The effect has left the chain but is deleted later. Waiting for that makes the next call use
    // d after its module has really been deleted.
    EXPECT_TRUE (test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000));
    EXPECT_EQ (f.run ("Out.afterRemoval = d.getId();"), "");
    EXPECT_EQ (f.out ("afterRemoval").toString(), "");
}

TEST (ModuleReferences, RemovalIsRefusedOnTheAudioThreadAndForTheScriptItself)
{
    ModuleTreeFixture f;
    f.compile (R"(
        const var a = Synth.addEffect("TestGainFx", "A", -1);
        noteOnAction = function() { Out.ran = 1; Synth.removeEffect(a); };
    )");

    // The note enters through the controller's keyboard state, so the engine blocks deliver it and
    // noteOnAction runs on the fixture's audio thread.
    ASSERT_TRUE (f.base.mc.getKeyboardState().addPendingInput (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    f.base.renderEngineBlocks (2);
    // Out.ran is set before removeEffect is called, which proves that the callback ran and that
    // the error below comes from the removal.
    EXPECT_EQ (f.out ("ran"), juce::var (1));
    // The error reaches the script's last result by way of the message thread, so it can't be read
    // straight after rendering.
    ASSERT_TRUE (test::pumpUntil ([&f] { return ! f.refs->isLastResultOk(); })) << "the message thread reports the stop";
    EXPECT_TRUE (f.refs->getLastErrorMessage().getErrorMessage().contains ("Effects can't be removed from the audio thread!"))
        << f.refs->getLastErrorMessage().getErrorMessage();
    EXPECT_TRUE (f.effectIds().contains ("A"));

    // The script's own module, and the chains above it, stay.
    ScriptingObjects::ScriptingModulator anyRef (f.refs, nullptr);
    // The manager is called directly on the test thread, where the audio thread refusal does not
    // apply and the ownership rule is what answers. anyRef has no module of its own; it ties the
    // calls to the "Refs" script.
    ScriptingObjects::ScriptModuleManager manager (f.base.mc.getMainSynthChain(), anyRef);

    // From the inside out: the script, the MIDI chain that holds it and the synth that holds that
    // chain. The casts give the list one element type.
    for (auto* p : { (Processor*) f.refs, (Processor*) f.base.mc.getMainSynthChain()->getMidiProcessorChain(),
                     (Processor*) f.base.mc.getMainSynthChain() })
    {
        // A refusal is thrown as a juce::String, so reaching the line after removeModule means
        // that the module was accepted for removal.
        try
        {
            manager.removeModule (p);
            ADD_FAILURE() << "removed " << p->getId();
        }
        catch (const juce::String& e)
        {
            EXPECT_EQ (e, "A script can't remove its own module or a module above it");
        }
    }

    // A null module counts as already removed: the call reports success and throws nothing.
    EXPECT_TRUE (manager.removeModule (nullptr));
    // Both "Script" and "Refs" are still in the chain.
    EXPECT_EQ (f.base.mc.getMainSynthChain()->getMidiProcessorChain()->getHandler()->getNumProcessors(), 2);
}

TEST (ModuleReferences, RemoveTaskOnlyDeletesWhatItTookOut)
{
    ModuleTreeFixture f;
    test::TestGainFx loose (&f.base.mc, "Loose");
    // The effect has no parent chain, so there is nothing to take out and the result is 1. The
    // caller must not delete it then; here it is a stack object, and deleting it would be
    // undefined behaviour.
    EXPECT_EQ (ScriptingObjects::ScriptModuleManager::removeFromParentChain (&loose), 1);
    // 0 means that the module was taken out of its chain. It is not deleted by this call, so the
    // caller now has to pass it on.
    EXPECT_EQ (ScriptingObjects::ScriptModuleManager::removeFromParentChain (f.slot2), 0);
    EXPECT_EQ (f.effectIds(), juce::StringArray ({ "Slot1" }));
    // Hands over the module taken out above for later deletion, since no chain owns it any more.
    // f.slot2 must not be used after this.
    tree_services::processorRemoved (f.slot2);
    EXPECT_TRUE (test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000));
}

// Scripts add and remove effects on the scripting thread while the controller renders on its
// audio thread: every change waits for silence, and the render thread never sees a half-built
// chain (run under the thread sanitizer).
TEST (ModuleReferences, ModulesComeAndGoWhileTheAudioRenders)
{
    ModuleTreeFixture f;
    f.compile ("");
    auto& mc = f.base.mc;

    quor::test::RunningAudioThread audio (mc);

    // Waits until blocks are really being rendered, so that the changes below meet a running audio
    // thread and not one that is still starting.
    ASSERT_TRUE (test::pumpUntil ([&] { return audio.getNumBlocks() > 3; }, 10000));

    juce::String error;
    std::thread scripting ([&]
    {
        // The id has to be taken inside the new thread. It makes the controller count this thread
        // as its scripting thread while the script changes the tree.
        mc.getKillStateHandler().setScriptingThreadId (quor::ThreadIdentity::current());
        // The index i % 3 - 1 runs through -1, 0 and 1, so effects are appended, put in front and
        // inserted second in turn. Those with an even i are removed again at once, which mixes
        // adding and removing.
        error = f.run (R"(
            for (i = 0; i < 12; i++)
            {
                var e = Synth.addEffect("TestGainFx", "T" + i, i % 3 - 1);
                e.setAttribute(0, 0.5);
                var m = Synth.getChildSynth("Sine");
                if (i % 2 == 0)
                    Synth.removeEffect(e);
            }
        )");
        // The registration is withdrawn before the thread ends, so the controller does not go on
        // counting a finished thread as its scripting thread.
        mc.getKillStateHandler().setScriptingThreadId (quor::ThreadIdentity::none);
    });
    // No messages are pumped while this waits, so the script's changes have to complete without
    // the message loop. The join also makes it legal to read error below without a lock.
    scripting.join();

    EXPECT_EQ (error, "");
    // Two slots plus the six effects with an odd i (1, 3, 5, 7, 9, 11).
    EXPECT_EQ (f.effectIds().size(), 2 + 6);
    // The count is taken after the last change, so blocks rendered earlier can't satisfy the
    // check: audio that stayed silenced would run into the time-out.
    const int before = audio.getNumBlocks();
    EXPECT_TRUE (test::pumpUntil ([&] { return audio.getNumBlocks() > before + 3; }, 10000)) << "the audio runs again";

    audio.stop();
    // The six removed effects may still be waiting for deletion, and the fixture should not be
    // torn down before they are gone.
    EXPECT_TRUE (test::pumpUntil ([] { return tree_services::getNumPendingDeletions() == 0; }, 5000));
}

TEST (ModuleReferences, RoutingMatrixConnectsLooksUpAndResizes)
{
    ModuleTreeFixture f;
    // Permits the child's matrix to change its channel count, which the setNumChannels calls in
    // the script rely on.
    f.sine->getMatrix().allowResizing();
    f.compile (R"(
        const var m = Synth.getRoutingMatrix("Sine");
        const var none = Synth.getChildSynth("Nothing").getRoutingMatrix();
    )");

    // The order matters, as each step builds on the matrix left by the one before: two channels at
    // first, then four, two and four again.
    ASSERT_EQ (f.run (R"(
        Out.inputs = m.NumInputs;
        Out.add10 = m.addConnection(1, 0);
        Out.sources0 = m.getSourceChannelsForDestination(0);
        Out.add20 = m.addConnection(2, 0);
        Out.destinations = m.getDestinationChannelForSource([0, 1, 5]);
        Out.unconnected = m.getSourceChannelsForDestination(-1);
        m.setNumChannels(17);
        m.setNumChannels(-1);
        Out.afterIllegal = m.getDestinationChannelForSource(1);
        m.setNumChannels(4);
        Out.add31 = m.addConnection(3, 1);
        m.setNumChannels(2);
        Out.hidden = m.getDestinationChannelForSource(3);
        m.setNumChannels(4);
        Out.back = m.getDestinationChannelForSource(3);
        Out.gain = m.getSourceGainValue(-1) + m.getSourceGainValue(4);
        Out.noneInputs = none.NumInputs;
        Out.noneOutputs = none.NumOutputs;
        Out.noneAdd = none.addConnection(0, 0);
        Out.noneLookup = none.getDestinationChannelForSource([0, 1]);
    )"), "");

    EXPECT_EQ (f.out ("inputs"), juce::var (2));
    EXPECT_TRUE ((bool) f.out ("add10"));
    // Source 1 was moved to destination 0, which source 0 already feeds. Several sources come back
    // as an array, while a destination without any gives a plain -1.
    EXPECT_EQ (juce::JSON::toString (f.out ("sources0"), true), "[0, 1]");
    // With two channels the sources are 0 and 1, so source 2 does not exist yet and the connection
    // is refused.
    EXPECT_FALSE ((bool) f.out ("add20"));
    // An array argument is answered entry by entry: sources 0 and 1 both go to destination 0, and
    // source 5 is out of range.
    EXPECT_EQ (juce::JSON::toString (f.out ("destinations"), true), "[0, 0, -1]");
    EXPECT_EQ (f.out ("unconnected"), juce::var (-1));
    // The sizes 17 and -1 were ignored without an error, so source 1 still goes to destination 0.
    EXPECT_EQ (f.out ("afterIllegal"), juce::var (0));
    EXPECT_TRUE ((bool) f.out ("add31"));
    // Shrinking to two channels hides the connection from source 3 but does not forget it: after
    // growing back to four, the lookup finds destination 1 again.
    EXPECT_EQ (f.out ("hidden"), juce::var (-1));
    EXPECT_EQ (f.out ("back"), juce::var (1));
    // Both sources lie just outside the four channels, and each contributes a gain of 0.
    EXPECT_DOUBLE_EQ ((double) f.out ("gain"), 0.0);
    // A matrix reference without a synth answers with fallbacks and no error: -1 for counts, false
    // for adding, and -1 for each entry of an array lookup, which keeps its length.
    EXPECT_EQ (f.out ("noneInputs"), juce::var (-1));
    EXPECT_EQ (f.out ("noneOutputs"), juce::var (-1));
    EXPECT_FALSE ((bool) f.out ("noneAdd"));
    EXPECT_EQ (juce::JSON::toString (f.out ("noneLookup"), true), "[-1, -1]");

    // clear: a matrix that does not keep two connections ends with none.
    ASSERT_EQ (f.run ("m.clear(); Out.cleared = m.getDestinationChannelForSource([0, 1, 2, 3]);"), "");
    EXPECT_EQ (juce::JSON::toString (f.out ("cleared"), true), "[-1, -1, -1, -1]");

    // A self-containing array is followed only to a bounded depth.
    EXPECT_EQ (f.run ("var loop = [0]; loop.push(loop); Out.loop = m.getSourceChannelsForDestination(loop);"), "");
}

TEST (ModuleReferences, ChildSynthAndMidiProcessorReferences)
{
    ModuleTreeFixture f;
    f.compile (R"(
        const var child = Synth.getChildSynth("Sine");
        const var firstChild = Synth.getChildSynthByIndex(0);
        const var self = Synth.getMidiProcessor("Refs");
        const var other = Synth.getMidiProcessor("Script");
        const var gainChain = child.getModulatorChain(1);
        const var midiChain = child.getModulatorChain(0);
        const var invalid = Synth.getChildSynth("Nothing");
    )");

    ASSERT_EQ (f.run (R"(
        Out.rootId = firstChild.getId();
        Out.laterChild = child.getChildSynthByIndex(0).getId();
        Out.gainChain = gainChain.getId();
        Out.midiChain = midiChain.getId();
        Out.selfId = self.getId();
        Out.otherId = other.getId();
        Out.player = other.asMidiPlayer();
        Out.sampler = child.asSampler();
        Out.invalidSampler = invalid.asSampler();
        Out.invalidId = invalid.getId();
        Out.otherState = other.exportState();
        Out.otherControls = other.exportScriptControls();
        Out.childControls = child.getNumAttributes();
        Out.unknownSubscript = other["Nope"];
        Out.level = child.getCurrentLevel(true);
    )"), "");

    EXPECT_EQ (f.out ("rootId").toString(), "Sine");
    EXPECT_EQ (f.out ("laterChild").toString(), "") << "outside onInit a child synth is never found";
    EXPECT_EQ (f.out ("gainChain").toString(), f.sine->getGainChain()->getId());
    EXPECT_EQ (f.out ("midiChain").toString(), "") << "the MIDI chain is no modulator";
    // A script that asks for itself by id gets a reference without a module, hence the empty id,
    // while the other script's id is found.
    EXPECT_EQ (f.out ("selfId").toString(), "");
    EXPECT_EQ (f.out ("otherId").toString(), "Script");
    EXPECT_EQ (describe (f.out ("player")), "void");
    // A valid synth that is no sampler gives void. The reference without a synth gives an object
    // instead, as the next check shows.
    EXPECT_EQ (describe (f.out ("sampler")), "void");
    EXPECT_EQ (f.out ("invalidSampler").getDynamicObject() != nullptr || f.out ("invalidSampler").getObject() != nullptr, true);
    EXPECT_EQ (f.out ("invalidId").toString(), "");
    EXPECT_TRUE (f.out ("otherState").toString().isNotEmpty());
    EXPECT_TRUE (f.out ("otherControls").toString().isNotEmpty());
    EXPECT_TRUE (f.out ("unknownSubscript").isUndefined());

    auto* invalidRef = dynamic_cast<ScriptingObjects::ScriptingSynth*> (f.out ("invalidSampler").getObject());
    EXPECT_EQ (invalidRef, nullptr) << "the sampler fallback is a Sampler object, not a child synth";
}

// An indexed read of a MIDI processor reference gives the attribute's value: a script reads back
// what it wrote (a fixed 1.0 would tell it nothing).
TEST (ModuleReferences, AMidiProcessorsIndexedReadGivesTheAttributesValue)
{
    ModuleTreeFixture f;
    // "Knobs" has to be in the chain before "Refs" is compiled, because "Refs" looks it up in its
    // onInit. The knob's name is what the subscripts use as the attribute name.
    f.base.addScript ("Knobs", midi_script_test::makeActionScript ("const var knob = Content.addKnob(\"Knob1\", 0, 0);"));
    f.compile (R"(const var knobs = Synth.getMidiProcessor("Knobs");)");

    ASSERT_EQ (f.run (R"(
        Out.before = knobs["Knob1"];
        knobs["Knob1"] = 0.5;
        Out.after = knobs["Knob1"];
        knobs["Knob1"] = 0.25;
        Out.again = knobs["Knob1"];
    )"), "");

    EXPECT_DOUBLE_EQ ((double) f.out ("before"), 0.0);
    EXPECT_DOUBLE_EQ ((double) f.out ("after"), 0.5);
    // The second write differs from the first, so a read that stuck at an earlier value would be
    // noticed. 0.5 and 0.25 are exact in float and double, which makes the exact comparison valid.
    EXPECT_DOUBLE_EQ ((double) f.out ("again"), 0.25);
}

TEST (ModuleReferences, StateExportsDecodeAndRestoresKeepTheId)
{
    ModuleTreeFixture f;
    f.compile (R"(
        const var gm = Synth.getModulator("GainMod");
        const var child = Synth.getChildSynth("Sine");
    )");

    // A loose modulator of GainMod's own class supplies the state. Its different id would show up
    // in GainMod if restoring took over the id as well.
    DepthModulator other (&f.base.mc, "Other", 0.0f, Modulation::GainMode);
    other.depth = 0.125f;
    const auto otherState = ScriptingObjects::ScriptingModulator (f.refs, &other).exportState();

    // Out is used in the other direction here: C++ puts the state in and the script reads it.
    f.base.out->setProperty ("state", otherState);
    // The three unusable states must be passed over without ending the script. "12.abc" has the
    // size, dot and data form of JUCE's Base64, so it gets further than the plain text but still
    // holds no module state.
    ASSERT_EQ (f.run (R"(
        gm.restoreState(Out.state);
        Out.id = gm.getId();
        gm.restoreState("");
        gm.restoreState("not base 64 at all");
        gm.restoreState("12.abc");
        Out.childState = child.exportState();
    )"), "");

    EXPECT_EQ (f.out ("id").toString(), "GainMod");
    EXPECT_EQ (f.gainMod->getId(), "GainMod");

    // The export is JUCE's Base64 of zlib data holding the module's value tree.
    juce::MemoryBlock mb;
    ASSERT_TRUE (mb.fromBase64Encoding (f.out ("childState").toString()));
    // Data that can't be read gives an invalid tree, whose ID would be empty, so the last check
    // covers the decompression too.
    const auto tree = juce::ValueTree::readFromGZIPData (mb.getData(), mb.getSize());
    EXPECT_EQ (tree["ID"].toString(), "Sine");
}

} // namespace
} // namespace quor::module_ref_test

namespace quor::module_ref_test
{
namespace
{

TEST (ModuleReferences, SlotReferencesLoadSwapAndList)
{
    ModuleTreeFixture f;
    f.compile (R"(
        const var s1 = Synth.getSlotFX("Slot1");
        const var s2 = Synth.getSlotFX("Slot2");
        const var missing = Synth.getSlotFX("Nothing");
    )");

    script_test::LogCapture log;
    // setEffect(undefined) does not end the script but returns a reference with an empty id. The
    // later steps depend on their order: GainA is loaded into s1, moves to s2 with the swap and
    // must still be there after s2 is swapped with itself.
    ASSERT_EQ (f.run (R"(
        Out.list = s1.getModuleList();
        Out.invalid = s1.setEffect(undefined);
        Out.invalidId = Out.invalid.getId();
        Out.loaded = s1.setEffect("GainA").getId();
        Out.current = s1.getCurrentEffectId();
        Out.swapNumber = s1.swap(3);
        Out.swapped = s1.swap(s2);
        Out.afterSwap = [s1.getCurrentEffectId(), s2.getCurrentEffectId()];
        Out.empty = s1.getCurrentEffect();
        Out.missingList = missing.getModuleList();
        Out.missingId = missing.getCurrentEffectId();
        Out.missingProps = missing.getParameterProperties();
        Out.selfSwap = s2.swap(s2);
        Out.afterSelfSwap = s2.getCurrentEffectId();
    )"), "");

    EXPECT_EQ (juce::JSON::toString (f.out ("list"), true), "[\"GainA\", \"GainB\"]");
    EXPECT_EQ (f.out ("invalidId").toString(), "");
    EXPECT_EQ (f.out ("loaded").toString(), "GainA");
    EXPECT_EQ (f.out ("current").toString(), "GainA");
    EXPECT_FALSE ((bool) f.out ("swapNumber"));
    EXPECT_TRUE ((bool) f.out ("swapped"));
    // s2 was empty, so s1 is empty after the exchange. An empty slot reports "No Effect", whereas
    // the reference to a slot that does not exist reports an empty string.
    EXPECT_EQ (juce::JSON::toString (f.out ("afterSwap"), true), "[\"No Effect\", \"GainA\"]");
    EXPECT_EQ (f.out ("empty").getObject(), nullptr);
    EXPECT_EQ (juce::JSON::toString (f.out ("missingList"), true), "[]");
    EXPECT_EQ (f.out ("missingId").toString(), "");
    EXPECT_TRUE (f.out ("missingProps").isVoid());
    EXPECT_EQ (f.out ("afterSelfSwap").toString(), "GainA");
}

} // namespace
} // namespace quor::module_ref_test
