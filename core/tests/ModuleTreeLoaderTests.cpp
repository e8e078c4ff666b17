/*
 * Loads module trees into a controller, mostly while a second thread plays the host, and checks
 * the resulting tree, the order of the load steps and the sound afterwards.
 * loadModuleTreeSuspended hands the work to the loading thread, so a test pumps messages until the
 * steps or the audio show that it is done; rebuildFromModuleTree does the work in the call and
 * returns its result. Values shared with the audio thread are atomics, and the list of steps has a
 * mutex because the step callback runs on the loading thread. Further tests cover refused trees,
 * resetting, recompiling, clearing and destroying the controller.
 */
#include "SynthTestProcessors.h"
#include "TestProcessors.h"
#include "core/main_controller/ModuleTreeLoader.h"
#include "core/processors/ModuleTree.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace quor;
using namespace quor::test;

namespace
{
/** A host audio thread that keeps calling the engine block with blocks of one value until
    stopped, and keeps the last output sample. */
struct LoaderAudioThread
{
    // The thread starts in the body, after all members are initialised, because its loop uses the
    // atomics at once. Its buffer has 256 samples, the block size the tests pass to prepareToPlay.
    explicit LoaderAudioThread (MainController& m, float inputValue = 0.0f) : mc (m)
    {
        thread = std::thread ([this, inputValue] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;

            while (running.load())
            {
                // The engine writes its output into the same buffer, so the input has to be filled
                // in again for each block. Otherwise an effect with gain 0.5 would turn 1.0 into
                // 0.5, then 0.25, and the output would never settle.
                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (buffer.getWritePointer (c), inputValue, 256);

                mc.processBlockChunked (buffer, midi);
                // The sample is stored before the counter goes up, so a reader that sees the new
                // count also sees the output of that block or a later one.
                lastOutput.store (buffer.getSample (0, 255));
                blocks.fetch_add (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    // The loop has to end and be joined before the members go, since it uses them until its last
    // pass, and destroying a joinable std::thread ends the program.
    ~LoaderAudioThread()
    {
        running.store (false);
        thread.join();
    }

    /** True once n blocks in a row gave the value. */
    bool settlesAt (float value, int n = 5)
    {
        // Counts passes that saw at least one new block and exactly the wanted value. A pass with
        // another value, or with no new block in its 3 ms, sets the count back to 0, so a stalled
        // audio thread can't pass on an old sample.
        int inRow = 0;
        return pumpUntil ([&] {
            const auto before = blocks.load();
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            inRow = (blocks.load() > before && lastOutput.load() == value) ? inRow + 1 : 0;
            return inRow >= n;
        }, 5000);
    }

    MainController& mc;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<float> lastOutput { 0.0f };
    std::thread thread;
};

// Lists what the chain's handler holds, which leaves out internal chains such as "FX" and "Mods".
// A processor that is no chain gives an empty list.
juce::StringArray loadedChildIds (Processor& chain)
{
    juce::StringArray ids;

    if (auto* c = dynamic_cast<Chain*> (&chain))
        for (int i = 0; i < c->getHandler()->getNumProcessors(); ++i)
            ids.add (c->getHandler()->getProcessor (i)->getId());

    return ids;
}
} // namespace

TEST (ModuleTreeLoader, ReplacesTheTreeWhileAudioRuns)
{
    juce::ValueTree tree;

    {
        // The source tree and its controller are gone at the end of this scope. The saved tree
        // holds its own data, so the load below can't lean on the processors it came from.
        TreeFixture source;
        source.addTo<TestGain> (*source.root, "Gain1");
        source.addTo<TestFilter> (*source.root, "Filter1");
        tree = source.root->saveToValueTree();
        tree.setProperty (module_tree::ids::ID, "Loaded Chain", nullptr);
    }

    TreeFixture target;
    target.addTo<TestGain> (*target.root, "Old");
    target.mc.prepareToPlay (44100.0, 256);

    auto& loader = target.mc.getModuleTreeLoader();
    std::mutex stepLock;
    juce::StringArray steps;
    std::atomic<bool> compiled { false };
    std::atomic<bool> stepsOnSilentLoadingThread { true };
    // This runs on the loading thread, so it notes a wrong thread or running audio in an atomic
    // flag, and the test thread checks the flag at the end.
    loader.onLoadStep = [&] (const juce::String& s) {
        const auto& k = target.mc.getKillStateHandler();

        if (k.getCurrentThread() != KillStateHandler::SampleLoadingThread || k.isAudioRunning())
            stepsOnSilentLoadingThread.store (false);

        const std::lock_guard<std::mutex> l (stepLock);
        steps.add (s);
    };
    loader.compileAllScripts = [&] (Processor&) { compiled.store (true); };

    LoaderAudioThread audio (target.mc);
    // Makes sure that blocks are really being processed before the load begins; otherwise there
    // would be no audio to suspend.
    ASSERT_TRUE (pumpUntil ([&] { return audio.blocks.load() > 5; }, 2000));

    ASSERT_TRUE (loader.loadModuleTreeSuspended (tree));
    // Waiting for the last step comes first, because the audio still counts as running until the
    // load has suspended it. Asking only for running audio could succeed before anything was
    // loaded.
    ASSERT_TRUE (pumpUntil ([&] { const std::lock_guard<std::mutex> l (stepLock); return steps.contains ("Initialising audio..."); }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return target.mc.getKillStateHandler().isAudioRunning(); }, 5000));

    {
        const std::lock_guard<std::mutex> l (stepLock);
        EXPECT_EQ (steps, juce::StringArray ({ "Closing...", "Building modules...", "Compiling scripts...", "Initialising audio..." }));
    }

    EXPECT_TRUE (stepsOnSilentLoadingThread.load()) << "the load runs on the loading thread with the audio suspended";
    EXPECT_TRUE (compiled.load());
    EXPECT_EQ (target.root->getId(), "Loaded Chain");
    EXPECT_EQ (loadedChildIds (*target.root), juce::StringArray ({ "Gain1", "Filter1" }));

    // The count is taken after the load, so the further blocks can't be ones from before it.
    const auto blocksBefore = audio.blocks.load();
    EXPECT_TRUE (pumpUntil ([&] { return audio.blocks.load() > blocksBefore + 5; }, 2000)) << "processing resumes";
}

TEST (ModuleTreeLoader, TreeWithoutProcessorRootIsRefusedBeforeAnythingIsCleared)
{
    TreeFixture target;
    target.addTo<TestGain> (*target.root, "Old");
    ModuleTreeLoader loader (target.mc);

    juce::ValueTree wrapper ("Preset");
    wrapper.appendChild (juce::ValueTree ("NotAProcessor"), nullptr);

    // A wrapper without a processor inside, an empty tree, and the invalid tree a failed child
    // lookup returns. All have to be refused in the call itself, while the old module is still in
    // place.
    for (const auto& bad : { wrapper, juce::ValueTree(), juce::ValueTree ("Processor").getChildWithName ("x") })
    {
        EXPECT_FALSE (loader.loadModuleTreeSuspended (bad));
        EXPECT_EQ (loadedChildIds (*target.root), juce::StringArray ("Old")) << "the running engine stays";
    }

    // A refusal is also shown to the user, with the name of the root node that was expected.
    EXPECT_EQ (target.mc.getCurrentOverlayState(), OverlayMessageBroadcaster::CustomErrorMessage);
    EXPECT_TRUE (target.mc.getCurrentOverlayMessage().contains ("\"Processor\""));
}

TEST (ModuleTreeLoader, WrappedTreeAndDefaultRootId)
{
    TreeFixture target;
    ModuleTreeLoader loader (target.mc);

    juce::ValueTree processor ("Processor");
    processor.setProperty (module_tree::ids::Type, "TestContainer", nullptr);
    juce::ValueTree wrapper ("extended_snippet");
    wrapper.appendChild (processor, nullptr);

    // ValueTree equality compares identity, so this expects the very node inside the wrapper and
    // not a copy of it.
    EXPECT_EQ (ModuleTreeLoader::findProcessorTree (wrapper), processor);
    EXPECT_EQ (loader.rebuildFromModuleTree (wrapper), Dispatchable::OK);
    // The processor node has no id of its own, so the root takes this default.
    EXPECT_EQ (target.root->getId(), "MainSynthChain");
}

//==============================================================================
namespace
{
/** A root tree with one test master effect of the given gain and one child container. */
juce::ValueTree makeSynthChainTree (const juce::String& rootId, float fxGain)
{
    // The tree is built in a controller of its own that ends with this function; only the saved
    // data leaves it. The processors given to the handlers go with that controller.
    MainController source;
    auto* root = source.getMainSynthChain();
    root->setId (rootId);

    auto* fx = new TestGainFx (&source, "Master FX");
    fx->gain = fxGain;
    root->getEffectChain()->getHandler()->add (fx, nullptr);
    root->getHandler()->add (new ModulatorSynthChain (&source, "Sub", 256), nullptr);
    return root->saveToValueTree();
}

// Counts its own destruction in a counter that belongs to the test, so the count can still be read
// after the controller is gone.
struct CountedContainer : public ModulatorSynthChain
{
    CountedContainer (MainController* mc, std::atomic<int>& c) : ModulatorSynthChain (mc, "Counted", 16), count (c) {}
    ~CountedContainer() override { count.fetch_add (1); }
    std::atomic<int>& count;
};
} // namespace

TEST (ModuleTreeLoader, LoadsASynthChainTreeIntoTheMainChainWhileAudioRuns)
{
    MainController mc;
    auto& root = *mc.getMainSynthChain();
    // A saved tree names its effect by type only. Without a factory that knows the test effect,
    // the chain could not build it again on loading.
    root.getEffectChain()->setFactoryType (new TestFxFactory (root.getEffectChain()));
    mc.prepareToPlay (44100.0, 256);

    auto& loader = mc.getModuleTreeLoader();
    // Loads the first tree before the step callback is installed, so the steps list later holds
    // the second load alone.
    ASSERT_EQ (loader.rebuildFromModuleTree (makeSynthChainTree ("First", 0.5f)), Dispatchable::OK);

    std::mutex stepLock;
    juce::StringArray steps;
    loader.onLoadStep = [&] (const juce::String& s) {
        const std::lock_guard<std::mutex> l (stepLock);
        steps.add (s);
    };

    // With a constant input of 1.0 the output equals the effect gain. The second tree uses -0.5,
    // so its output can't be mistaken for the first tree's 0.5, and an old effect left in the
    // chain would give 0.5 * -0.5 = -0.25.
    LoaderAudioThread audio (mc, 1.0f);
    ASSERT_TRUE (audio.settlesAt (0.5f)) << "the first tree's master effect halves the input";

    ASSERT_TRUE (loader.loadModuleTreeSuspended (makeSynthChainTree ("KLV ORVO VIVA", -0.5f)));
    ASSERT_TRUE (audio.settlesAt (-0.5f)) << "processing resumes with the new tree";

    {
        const std::lock_guard<std::mutex> l (stepLock);
        EXPECT_EQ (steps, juce::StringArray ({ "Closing...", "Building modules...", "Compiling scripts...", "Initialising audio..." }));
    }

    EXPECT_EQ (root.getId(), "KLV ORVO VIVA");
    ASSERT_EQ (root.getNumChildSynths(), 1);
    EXPECT_EQ (root.getChildSynth (0)->getId(), "Sub");
    EXPECT_EQ (root.getEffectChain()->getHandler()->getNumProcessors(), 1) << "the old effect went with the reset";
    EXPECT_TRUE (root.isLive());
    EXPECT_TRUE (mc.getKillStateHandler().isAudioRunning());
    // The callback refers to stepLock and steps, which are destroyed before the controller, so it
    // is taken out first.
    loader.onLoadStep = nullptr;
}

TEST (ModuleTreeLoader, DestroyingTheControllerDeletesItsTreeSynchronously)
{
    std::atomic<int> deleted { 0 };
    // The count of pending deletions is not tied to one controller, so the test compares it with
    // its value from before instead of with zero.
    const auto pendingBefore = tree_services::getNumPendingDeletions();

    {
        auto mc = std::make_unique<MainController>();
        mc->getMainSynthChain()->getHandler()->add (new CountedContainer (mc.get(), deleted), nullptr);
        mc->prepareToPlay (44100.0, 256);
        // No message is pumped between this reset and the checks, so a deletion that was only
        // posted would leave the counter at 0.
        mc.reset();
    }

    EXPECT_EQ (deleted.load(), 1) << "gone before the destructor returned, no message needed";
    EXPECT_EQ (tree_services::getNumPendingDeletions(), pendingBefore);
}

//==============================================================================
// Steps of a load and a reset that were left out before: container files, the clock, the
// scripts' "Globals", recompiling every script and the effects' tails.

TEST (ModuleTreeLoader, ContainerFilesAreCheckedBeforeTheyAreLoaded)
{
    MainController mc;
    auto& loader = mc.getModuleTreeLoader();
    mc.getMainSynthChain()->getEffectChain()->setFactoryType (new TestFxFactory (mc.getMainSynthChain()->getEffectChain()));

    auto synthChain = makeSynthChainTree ("Container", 1.0f);
    ASSERT_EQ (synthChain[module_tree::ids::Type].toString(), "SynthChain");
    // Copies of a ValueTree share their data, so without createCopy the change of letter case
    // would also spoil the tree used in the valid cases. The snippet below needs its own copy
    // because a tree can have only one parent.
    auto lowerCase = synthChain.createCopy();
    lowerCase.setProperty (module_tree::ids::Type, "synthchain", nullptr);
    juce::ValueTree snippet ("extended_snippet");
    snippet.appendChild (synthChain.createCopy(), nullptr);

    struct Case { const char* label; juce::ValueTree tree; bool loads; bool message; };
    // Only the missing tree brings up the "No valid container" message. The wrong letter case and
    // the foreign tree type are refused as well, but without that text.
    const Case cases[] = {
        { "no tree", juce::ValueTree(), false, true },
        { "a synth chain", synthChain, true, false },
        { "a snippet around one", snippet, true, false },
        { "SynthChain in other letter case", lowerCase, false, false },
        { "another kind of tree", juce::ValueTree ("Preset"), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Empties the overlay text, so a message from the case before can't count for this one.
        mc.postOverlayMessage (OverlayMessageBroadcaster::CustomInformation, {});
        EXPECT_EQ (loader.loadContainerTree (c.tree), c.loads);
        EXPECT_EQ (mc.getCurrentOverlayMessage().contains ("No valid container"), c.message) << mc.getCurrentOverlayMessage();
    }
}

TEST (ModuleTreeLoader, AResetClearsTheClockAndTheScriptGlobals)
{
    MainController mc;
    auto& clock = mc.getEngineClock();
    // The sync mode, grid and start request are set so that the reset has something to clear.
    // Tempo and tempo link are set as well, because they have to survive it.
    clock.setSyncMode (EngineClock::PreferInternal);
    clock.setEnableGrid (true, 8);
    clock.setLinkBpmToSyncMode (true);
    clock.stopInternalClockOnExternalStop (true);
    clock.setBpm (140.0);
    ASSERT_TRUE (clock.requestStateChange (0, true, true));

    // The same object is read again after the reset: its properties go, the object itself stays.
    auto* globals = mc.getGlobalVariableObject();
    ASSERT_NE (globals, nullptr);
    globals->setProperty ("counter", 7);
    globals->setProperty ("name", "kept?");

    EXPECT_EQ (mc.getModuleTreeLoader().resetMainController(), Dispatchable::OK);

    EXPECT_EQ (clock.getSyncMode(), EngineClock::Inactive);
    EXPECT_FALSE (clock.isGridEnabled());
    EXPECT_EQ (clock.getCurrentState(), EngineClock::Stopped);
    EXPECT_EQ (clock.getNextState(), EngineClock::Stopped) << "the requested start is forgotten";
    EXPECT_EQ (clock.getUptime(), 0);
    EXPECT_TRUE (clock.isBpmLinkedToSyncMode()) << "the tempo preference stays";
    EXPECT_EQ (clock.getBpm(), 140.0) << "the tempo stays";
    EXPECT_EQ (globals->getProperties().size(), 0) << "a reset removes the globals";
}

TEST (ModuleTreeLoader, RecompilingEveryScriptKeepsTheGlobalsNamesWithoutValues)
{
    MainController mc;
    auto& loader = mc.getModuleTreeLoader();
    int compiled = 0;
    // Adds 1 for a call with the main chain and 100 for any other processor, so a total of 1 means
    // exactly one call, for the root. A second root call would give 2, and one for a child at
    // least 100.
    loader.compileAllScripts = [&] (Processor& root) { compiled += &root == mc.getMainSynthChain() ? 1 : 100; };

    auto* globals = mc.getGlobalVariableObject();
    globals->setProperty ("counter", 7);
    globals->setProperty ("name", "x");

    EXPECT_EQ (loader.recompileAllScripts(), Dispatchable::OK);
    EXPECT_EQ (compiled, 1) << "the whole tree from its root, once";
    // Unlike a reset, recompiling keeps the names and turns their values void.
    ASSERT_EQ (globals->getProperties().size(), 2);
    EXPECT_TRUE (globals->hasProperty ("counter"));
    EXPECT_TRUE (globals->getProperty ("counter").isVoid());
    EXPECT_TRUE (globals->getProperty ("name").isVoid());
}

namespace
{
/** A master effect with a tail that counts its resets. */
struct TailingFx : public TestGainFx
{
    using TestGainFx::TestGainFx;
    // Reporting a tail is what lets this effect keep its chain tailing after it is killed.
    bool hasTail() const override { return true; }
    void reset() override { ++resets; }
    int resets = 0;
};
} // namespace

TEST (ModuleTreeLoader, ALoadEndsTheTailsOfEveryMasterEffect)
{
    MainController mc;
    auto* root = mc.getMainSynthChain();
    auto* fx = new TailingFx (&mc, "Tail");
    root->getEffectChain()->getHandler()->add (fx, nullptr);
    mc.prepareToPlay (44100.0, 256);

    // No audio thread runs here, so the tail can't fade out by itself, and it is left to the
    // refresh below to end it.
    root->getEffectChain()->killMasterEffects();
    ASSERT_TRUE (root->getEffectChain()->isTailing());

    // Taken right before the call, as adding and preparing the effect may have reset it already.
    const int before = fx->resets;
    EXPECT_EQ (mc.getModuleTreeLoader().refreshVoiceHandling(), Dispatchable::OK);
    EXPECT_EQ (fx->resets, before + 1);
    EXPECT_FALSE (root->getEffectChain()->isTailing());
}

TEST (ModuleTreeLoader, ClearingTheModuleTreeEmptiesItWhileAudioRuns)
{
    // Keeps the event types in the order they arrive, so the test can ask for exactly one event
    // and not merely for one among others.
    struct TypeRecorder : ProcessorChangeHandler::Listener
    {
        void processorListChanged (Processor*, ProcessorChangeHandler::EventType t) override { types.add ((int) t); }
        juce::Array<int> types;
    };

    MainController mc;
    auto& root = *mc.getMainSynthChain();
    root.getEffectChain()->setFactoryType (new TestFxFactory (root.getEffectChain()));
    mc.prepareToPlay (44100.0, 256);
    ASSERT_EQ (mc.getModuleTreeLoader().rebuildFromModuleTree (makeSynthChainTree ("First", 0.5f)), Dispatchable::OK);

    TypeRecorder recorder;
    mc.getProcessorChangeHandler().addProcessorChangeListener (&recorder);

    auto* sub = root.getChildSynth (0);
    ASSERT_NE (sub, nullptr);
    // Leaves a change message waiting on a processor that is about to be removed, to see that
    // clearing the tree drops it.
    sub->postPendingChangeMessage();

    LoaderAudioThread audio (mc, 1.0f);
    ASSERT_TRUE (audio.settlesAt (0.5f));

    // Forgets the events of the set-up, so that the list compared below holds only what the
    // clearing sends.
    recorder.types.clear();
    mc.clearModuleTree();
    EXPECT_EQ (recorder.types, juce::Array<int> ({ (int) ProcessorChangeHandler::treeCleared })) << "told at once on the message thread";
    // sub is read before settlesAt pumps messages again, because removed processors are deleted
    // later on the message thread.
    EXPECT_FALSE (sub->hasPendingChangeMessage()) << "the pending change message was dropped";

    ASSERT_TRUE (audio.settlesAt (1.0f)) << "no effect is left: the input passes unprocessed";
    EXPECT_EQ (root.getNumChildSynths(), 0);
    EXPECT_EQ (root.getEffectChain()->getHandler()->getNumProcessors(), 0);
    EXPECT_TRUE (mc.getKillStateHandler().isAudioRunning());
    // The recorder is destroyed before the controller, so it has to be unregistered while both
    // still exist.
    mc.getProcessorChangeHandler().removeProcessorChangeListener (&recorder);
}
