/*
 * Each test builds a controller, gives its root chain's effects macro connections, MIDI controller
 * assignments and MPE state, and sends that state through a save and load, a module tree rebuild,
 * a preset or audio blocks. The shared fixture supplies the controller, the effect factory a load
 * needs and lookup by ID. Effects expose a plain gain, and most checks read it: a macro or
 * controller value of 0 to 127 spans the range given with the connection, so the number found
 * shows which route wrote it. Pointers to effects go stale after a load or rebuild, so restored
 * ones are looked up again.
 */
#include "AutomationTestSupport.h"
#include "SynthTestProcessors.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace quor;
using namespace quor::test;

namespace
{
/** A controller whose root restores master effects of the test factory. */
struct RootAutomationFixture
{
    // The factory goes in before any test can load a tree, because restoring an effect means
    // creating it again from its saved type.
    RootAutomationFixture()
    {
        root().getEffectChain()->setFactoryType (new TestFxFactory (root().getEffectChain()));
    }

    ModulatorSynthChain& root() { return *mc.getMainSynthChain(); }
    MidiControllerAutomationHandler& midi() { return mc.getMacroManager().getMidiControlAutomationHandler(); }

    // The handler gets the raw pointer and the tests never delete it. The returned pointer is for
    // reading the gain and for connecting, and holds only until the effect is removed or the chain
    // is reloaded.
    TestGainFx* addFx (const juce::String& id)
    {
        auto* fx = new TestGainFx (&mc, id);
        root().getEffectChain()->getHandler()->add (fx, nullptr);
        return fx;
    }

    // Looks only at the effect chain's direct processors and gives back the first with a matching
    // ID, or nullptr if there is none. Callers cast the result to TestGainFx when they need the
    // gain.
    Processor* findFx (const juce::String& id)
    {
        auto* handler = root().getEffectChain()->getHandler();

        for (int i = 0; i < handler->getNumProcessors(); ++i)
            if (handler->getProcessor (i)->getId() == id)
                return handler->getProcessor (i);

        return nullptr;
    }

    // Declared before the controller, so it is constructed first and destroyed last: it is still
    // there while the controller takes its modules down.
    DeferredDeletionWaiter waiter;
    MainController mc;
};

// Keeps the order of the children and any duplicates, so callers can check positions as well as
// presence.
juce::StringArray childTypes (const juce::ValueTree& v)
{
    juce::StringArray types;

    for (auto c : v)
        types.add (c.getType().toString());

    return types;
}
} // namespace

TEST (RootChainAutomation, RootTreeRoundTripKeepsMacroConnectionControllerAssignmentAndMpe)
{
    // Declared outside the block so that the tree outlives the source controller. By the time the
    // target loads it, the source's effects are gone and nothing can be carried over by pointer.
    juce::ValueTree saved;

    {
        RootAutomationFixture source;
        EXPECT_EQ (source.mc.getMacroManager().getMacroChain(), &source.root());

        auto* fx = source.addFx ("Master FX");
        source.root().setPackageName ("KELVOR");
        // Macro 2 maps its 0 to 127 onto 0 to 0.5, so setting it to 127 must leave the gain at
        // 0.5.
        source.root().getMacroControlData (2)->addParameter (fx, 0, "Gain", {}, makeRange (0.0, 0.5), false, false,
                                                             dispatch::DispatchType::dontDispatch);
        source.root().setMacroControl (2, 127.0f, dispatch::DispatchType::dontDispatch);
        EXPECT_FLOAT_EQ (fx->gain, 0.5f);

        // Assigning takes only a controller number, so the parameter to be bound has to be named
        // by learnParameter first.
        source.midi().learnParameter (fx, 0, makeRange (0.0, 1.0), {});
        source.midi().assignLearnedController (21);
        source.midi().getMPEData().setEnabled (true);

        saved = source.root().saveToValueTree();
    }

    // "macro_controls", "MidiAutomation" and "MPEData" close the root's children, in that order.
    const auto types = childTypes (saved);
    // Stops the test before the indexes counted from the end could turn negative.
    ASSERT_GE (types.size(), 3);
    EXPECT_EQ (types[types.size() - 3], "macro_controls");
    EXPECT_EQ (types[types.size() - 2], "MidiAutomation");
    EXPECT_EQ (types[types.size() - 1], "MPEData");
    EXPECT_EQ (saved["packageName"].toString(), "KELVOR");

    RootAutomationFixture target;
    target.root().loadFromValueTree (saved);

    auto* fx = dynamic_cast<TestGainFx*> (target.findFx ("Master FX"));
    ASSERT_NE (fx, nullptr);

    auto* macro = target.root().getMacroControlData (2);
    ASSERT_NE (macro->findConnectedParameter (fx, 0), nullptr);
    EXPECT_FLOAT_EQ (macro->getValue(), 127.0f);
    EXPECT_FLOAT_EQ (fx->gain, 0.5f);
    EXPECT_EQ (target.midi().findControllerNumber (fx, 0), 21);
    EXPECT_TRUE (target.midi().getMPEData().isEnabled());
    // Saving the target again catches any property or child lost in the load that the single
    // checks above do not look at.
    EXPECT_TRUE (target.root().saveToValueTree().isEquivalentTo (saved)) << target.root().saveToValueTree().toXmlString();

    // A controller event now reaches the restored target.
    EXPECT_TRUE (target.midi().handleControllerEvent (21, 0));
    // Value 0 maps to the start of the range 0 to 1. The gain was 0.5 just before, so reading 0
    // shows that the event arrived.
    EXPECT_FLOAT_EQ (fx->gain, 0.0f);
}

TEST (RootChainAutomation, ContainerBelowTheRootLeavesTheEngineStateAndABuildLeavesMidiToTheLoader)
{
    RootAutomationFixture f;
    auto* fx = f.addFx ("Master FX");
    auto* sub = new ModulatorSynthChain (&f.mc, "Sub Container", 256);
    f.root().getHandler()->add (sub, nullptr);

    // Sets an assignment and MPE on the engine, so that a reset caused by loading the sub
    // container would be noticed below.
    f.midi().learnParameter (fx, 0, makeRange (0.0, 1.0), {});
    f.midi().assignLearnedController (7);
    f.midi().getMPEData().setEnabled (true);

    // A container's own tree has none of the engine's children, and restoring it resets nothing.
    const auto subTree = sub->saveToValueTree();
    EXPECT_FALSE (subTree.getChildWithName ("macro_controls").isValid());
    EXPECT_FALSE (subTree.getChildWithName ("MPEData").isValid());
    sub->loadFromValueTree (subTree);
    EXPECT_TRUE (f.midi().getMPEData().isEnabled());
    EXPECT_EQ (f.midi().findControllerNumber (fx, 0), 7);

    // While a module tree is built the root leaves the MIDI automation to the loader.
    const auto rootTree = f.root().saveToValueTree();
    // The saved root tree still holds the assignment to controller 7. Clearing the live list first
    // means that an entry found after the load could only have come from the tree.
    f.midi().clear();
    f.mc.setBuildingModules (true);
    f.root().loadFromValueTree (rootTree);
    // The flag is lowered before the next load, which is meant to run as an ordinary one.
    f.mc.setBuildingModules (false);
    EXPECT_EQ (f.midi().getNumEntries(), 0);

    // A root tree without "MPEData" turns MPE off.
    auto noMpe = rootTree.createCopy();
    // The child is taken out of a deep copy, since ValueTree handles share their data and removing
    // it directly would change rootTree too.
    noMpe.removeChild (noMpe.getChildWithName ("MPEData"), nullptr);
    f.root().loadFromValueTree (noMpe);
    EXPECT_FALSE (f.midi().getMPEData().isEnabled());
}

TEST (RootChainAutomation, DeletingAProcessorRemovesItsMacroConnections)
{
    RootAutomationFixture f;
    auto* kept = f.addFx ("Kept");
    auto* gone = f.addFx ("Gone");

    // Connects the doomed effect to three macros, so the cleanup has to go through several of them
    // and not stop at its first hit.
    for (int i = 0; i < 3; ++i)
        f.root().getMacroControlData (i)->addParameter (gone, 0, "Gain", {}, makeRange (0.0, 1.0), false, false,
                                                        dispatch::DispatchType::dontDispatch);

    // Macro 0 now holds two connections, "Gone" at index 0 and "Kept" at index 1. After the
    // removal "Kept" must have moved up to index 0.
    f.root().getMacroControlData (0)->addParameter (kept, 0, "Gain", {}, makeRange (0.0, 1.0), false, false,
                                                    dispatch::DispatchType::dontDispatch);

    // Deletion is deferred, so the connection counts are read only once the wait has reported that
    // it is finished.
    f.root().getEffectChain()->getHandler()->remove (gone, true);
    EXPECT_TRUE (TreeFixture::waitForDeferredDeletions());

    EXPECT_EQ (f.root().getMacroControlData (0)->getNumParameters(), 1);
    EXPECT_EQ (f.root().getMacroControlData (0)->getParameter (0)->getProcessor(), kept);
    EXPECT_EQ (f.root().getMacroControlData (1)->getNumParameters(), 0);
    EXPECT_EQ (f.root().getMacroControlData (2)->getNumParameters(), 0);

    // Moving the macro afterwards touches only the live target.
    f.root().setMacroControl (0, 0.0f, dispatch::DispatchType::dontDispatch);
    EXPECT_FLOAT_EQ (kept->gain, 0.0f);
}

TEST (RootChainAutomation, LoadedTreeReachesMidiAutomationMacrosAndMpeThroughTheControllersHooks)
{
    juce::ValueTree tree;

    {
        RootAutomationFixture source;
        auto* fx = source.addFx ("Master FX");
        // The range ends at 0.25, so a macro at 127 gives a gain that is easy to tell from the
        // ends of the MIDI range, 0 and 1.
        source.root().getMacroControlData (0)->addParameter (fx, 0, "Gain", {}, makeRange (0.0, 0.25), false, false,
                                                             dispatch::DispatchType::dontDispatch);
        source.root().setMacroControl (0, 127.0f, dispatch::DispatchType::dontDispatch);
        source.midi().learnParameter (fx, 0, makeRange (0.0, 1.0), {});
        source.midi().assignLearnedController (64);
        source.midi().getMPEData().setEnabled (true);
        tree = source.root().saveToValueTree();
    }

    RootAutomationFixture f;
    auto& loader = f.mc.getModuleTreeLoader();

    // Stale state of the previous tree: the reset and the load replace it.
    auto* old = f.addFx ("Old FX");
    f.midi().learnParameter (old, 0, makeRange (0.0, 1.0), {});
    f.midi().assignLearnedController (1);

    // Starts at 0 although -1 is expected. If the hook never ran, the value would stay 0 and the
    // check would fail, so -1 proves both that it ran and that no assignment was there yet.
    int controllerWhileCompiling = 0;
    // A copy of the hook, kept so that the replacement can still call it and so that it can be put
    // back afterwards. It may be empty, hence the test before the call.
    const auto compile = loader.compileAllScripts;
    loader.compileAllScripts = [&] (Processor& root) {
        controllerWhileCompiling = f.midi().findControllerNumber (f.findFx ("Master FX"), 0);
        if (compile)
            compile (root);
    };

    ASSERT_EQ (loader.rebuildFromModuleTree (tree), Dispatchable::OK);
    loader.compileAllScripts = compile;

    EXPECT_EQ (controllerWhileCompiling, -1) << "the new assignments wait until the scripts are compiled";

    auto* fx = dynamic_cast<TestGainFx*> (f.findFx ("Master FX"));
    ASSERT_NE (fx, nullptr);
    EXPECT_EQ (f.findFx ("Old FX"), nullptr);
    // Controller 1 on "Old FX" and controller 64 from the tree would make two entries; one entry
    // means the old assignment was dropped.
    EXPECT_EQ (f.midi().getNumEntries(), 1);
    EXPECT_EQ (f.midi().findControllerNumber (fx, 0), 64);
    EXPECT_NE (f.root().getMacroControlData (0)->findConnectedParameter (fx, 0), nullptr);
    EXPECT_FLOAT_EQ (f.root().getMacroControlData (0)->getValue(), 127.0f);
    EXPECT_FLOAT_EQ (fx->gain, 0.25f) << "the macro's stored value is applied";
    EXPECT_TRUE (f.midi().getMPEData().isEnabled());

    // A tree without "MidiAutomation" leaves no assignment of the previous one behind.
    auto bare = tree.createCopy();
    // The rebuild before this one left the assignment to controller 64 in place, so an empty list
    // afterwards shows that the reset does not depend on the child being in the tree.
    bare.removeChild (bare.getChildWithName ("MidiAutomation"), nullptr);
    ASSERT_EQ (loader.rebuildFromModuleTree (bare), Dispatchable::OK);
    EXPECT_EQ (f.midi().getNumEntries(), 0);
}

TEST (RootChainAutomation, PresetsCarryTheRootChainsMacrosAndFeedTheControllersOneSlotList)
{
    RootAutomationFixture f;
    auto* fx = f.addFx ("Master FX");
    TestInterfaceContent content;
    auto& presets = f.mc.getUserPresetHandler();
    presets.setInterfaceContent (&content);

    // This pointer is used again after the preset is restored: the restore refills the macro's
    // connections and value and leaves the macro object in place.
    auto* macro = f.root().getMacroControlData (1);
    macro->addParameter (fx, 0, "Gain", {}, makeRange (0.0, 0.5), false, false, dispatch::DispatchType::dontDispatch);
    f.root().setMacroControl (1, 127.0f, dispatch::DispatchType::dontDispatch);

    // Without front-end macros a preset carries none.
    EXPECT_FALSE (presets.buildPresetTree().getChildWithName ("macro_controls").isValid());

    f.mc.getMacroManager().setEnableMacroOnFrontend (true);
    const auto preset = presets.buildPresetTree();
    EXPECT_TRUE (preset.getChildWithName ("macro_controls").isValid());

    // Connection, macro value and gain are all moved away from what the preset holds, so each of
    // them has to come back through the restore.
    macro->removeParameterAt (0, dispatch::DispatchType::dontDispatch);
    f.root().setMacroControl (1, 0.0f, dispatch::DispatchType::dontDispatch);
    fx->gain = 0.0f;

    ASSERT_EQ (presets.restorePendingPreset (preset), Dispatchable::OK);
    ASSERT_NE (macro->findConnectedParameter (fx, 0), nullptr);
    EXPECT_FLOAT_EQ (macro->getValue(), 127.0f);
    EXPECT_FLOAT_EQ (fx->gain, 0.5f);

    // One slot list: the handler hands out the controller's, and switches its model on.
    EXPECT_EQ (&presets.getCustomAutomationSlots(), &f.mc.getCustomAutomationSlots());
    // Passing false does not turn the model off; the slots report it as in use right after this
    // call.
    presets.enableCustomDataModel (false);
    EXPECT_TRUE (f.mc.getCustomAutomationSlots().isUsingCustomDataModel());

    // Modules restored by a preset hand their values back to the slots that drive them.
    auto& slots = presets.getCustomAutomationSlots();
    ASSERT_TRUE (slots.setCustomAutomation (juce::JSON::parse (
        R"([{"ID": "Drive", "min": 0, "max": 1, "connections": [{"processorId": "Master FX", "parameterId": "Gain"}]}])")).wasOk());
    // Adds the effect to the modules whose state a preset stores, which is how the gain of 0.75
    // gets into the preset below.
    ASSERT_TRUE (f.mc.getModuleStateManager().addModuleState ("Master FX").wasOk());

    f.mc.getMacroManager().setEnableMacroOnFrontend (false); // the macro would set the gain after the modules
    // The preset is built at 0.75, then the live gain drops to 0.25 and the slot is told to read
    // it. Gain and slot now both differ from the preset, and nothing but the restore can bring
    // them back to 0.75.
    fx->gain = 0.75f;
    auto modulesPreset = presets.buildPresetTree();
    fx->gain = 0.25f;
    slots.getCustomAutomationSlot (0)->updateFromConnectionValue (0);
    EXPECT_FLOAT_EQ (slots.getCustomAutomationSlot (0)->getLastValue(), 0.25f);

    ASSERT_EQ (presets.restorePendingPreset (modulesPreset), Dispatchable::OK);
    EXPECT_FLOAT_EQ (fx->gain, 0.75f);
    EXPECT_FLOAT_EQ (slots.getCustomAutomationSlot (0)->getLastValue(), 0.75f);
    // The content is declared after the fixture and so is destroyed before it; detaching it keeps
    // the handler from holding a dangling pointer.
    presets.setInterfaceContent (nullptr);
}

TEST (RootChainAutomation, EngineBlockHandsControllerEventsAndPendingKeyboardInputToTheMidiAutomation)
{
    RootAutomationFixture f;
    auto* hostTarget = f.addFx ("Host CC");
    auto* pendingTarget = f.addFx ("Pending CC");
    // Each learn is followed at once by its assignment, so controller 11 goes to the host target
    // and 12 to the pending one.
    f.midi().learnParameter (hostTarget, 0, makeRange (0.0, 1.0), {});
    f.midi().assignLearnedController (11);
    f.midi().learnParameter (pendingTarget, 0, makeRange (0.0, 1.0), {});
    f.midi().assignLearnedController (12);

    f.mc.prepareToPlay (44100.0, 64);
    startEngineRunning (f.mc);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 0), 3);
    ASSERT_TRUE (f.mc.getKeyboardState().addPendingInput (juce::MidiMessage::controllerEvent (1, 12, 127)));
    // Both gains start midway, so neither the expected 0 nor the expected 1 is there before a
    // block has run.
    hostTarget->gain = 0.5f;
    pendingTarget->gain = 0.5f;

    // Runs blocks until both values have arrived, eight at most, so a lost event ends in a failed
    // check and not in an endless loop.
    for (int i = 0; i < 8 && (hostTarget->gain != 0.0f || pendingTarget->gain != 1.0f); ++i)
    {
        buffer.clear();
        f.mc.processBlockChunked (buffer, midi);
    }

    EXPECT_FLOAT_EQ (hostTarget->gain, 0.0f);
    EXPECT_FLOAT_EQ (pendingTarget->gain, 1.0f);

    juce::MidiMessage rest[4];
    EXPECT_EQ (f.mc.getKeyboardState().takePendingInput (rest, 4), 0) << "the block drained the pending input";
}

TEST (RootChainAutomation, PendingKeyboardInputFromAnotherThreadIsDrainedWhileAudioRuns)
{
    RootAutomationFixture f;
    auto* target = f.addFx ("Pending CC");
    f.midi().learnParameter (target, 0, makeRange (0.0, 1.0), {});
    f.midi().assignLearnedController (12);
    f.mc.prepareToPlay (44100.0, 64);
    startEngineRunning (f.mc);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // The lambda uses locals of this test by reference, so the thread has to be joined before they
    // go out of scope.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (running.load())
        {
            buffer.clear();
            f.mc.processBlockChunked (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // 2000 messages through a queue of 32: every one gets in only because blocks drain it.
    int added = 0;
    // If the queue stopped draining, the loop would give up after ten seconds and the count of
    // added messages would fail.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // A full queue refuses the message and the counter stays put, so the same value is tried again
    // and the order has no gaps.
    while (added < 2000 && juce::Time::getMillisecondCounter() < deadline)
        if (f.mc.getKeyboardState().addPendingInput (juce::MidiMessage::controllerEvent (1, 12, added % 128)))
            ++added;

    // The block in progress may already have passed the point where it drains the queue. Waiting
    // for four more guarantees that whole blocks ran after the last message was added.
    const auto blocksAfterWriting = blocks.load();
    while (blocks.load() < blocksAfterWriting + 4)
        std::this_thread::yield();

    running.store (false);
    audio.join();

    EXPECT_EQ (added, 2000);
    juce::MidiMessage rest[4];
    EXPECT_EQ (f.mc.getKeyboardState().takePendingInput (rest, 4), 0);
    // 1999 % 128 is 79, so the gain should end at 79 / 127, about 0.622.
    EXPECT_FLOAT_EQ (target->gain, (float) (1999 % 128) / 127.0f) << "the last message was applied last";
}
