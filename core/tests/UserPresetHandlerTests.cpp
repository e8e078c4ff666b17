// The user-preset handler: its state-manager registry, the restore order, listeners,
// refused trees, undo and redo of loads, stepping through the folder and saving.
// With no audio running the kill-state handler runs each restore at once on the calling
// (message) thread, so the results can be read right after the call.

#include "PresetTestSupport.h"
#include "core/main_controller/automation/MidiControllerAutomationHandler.h"
#include "core/main_controller/presets/DefaultPresetManager.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/UndoableUserPresetLoad.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/text/ParserTextCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

using namespace quor;
using namespace quor::test;

namespace
{
// Members are built from top to bottom and destroyed in reverse: the temporary app data stands
// before the controller starts and goes after it, and the interface content and the listener are
// gone before the controller is. Test managers declared after a fixture die before it.
struct PresetFixture
{
    PresetFixture()
    {
        // These tests stand their own managers in for the controller's MIDI automation and
        // MPE data, under the same ids.
        auto& midiAutomation = mc.getMacroManager().getMidiControlAutomationHandler();
        // Both ids must be freed before a test registers its own manager under the same one. One
        // controller manager stays registered, so counts in the fixture tests start at 1, not 0.
        handler.unregisterStateManager (&midiAutomation);
        handler.unregisterStateManager (&midiAutomation.getMPEData());

        // 0.1 is the baseline that later tests compare with: a Drive that still reads 0.1 was not
        // touched by a load, or was brought back by undo to the state before the first one.
        content.values.set ("Drive", 0.1);
        handler.setInterfaceContent (&content);
        handler.addPresetListener (&listener);
        folder = FrontendHandler::getUserPresetsFolder();
        folder.createDirectory();
    }

    // Writes a preset file below the user-preset folder and creates the subfolders named in the
    // path first. It uses EXPECT because gtest's ASSERT macros need a function that returns void;
    // a failed write is reported and the file is still returned.
    juce::File writePreset (const juce::String& relativePath, double drive)
    {
        const auto f = folder.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (UserPresetFiles::writePresetText (makePreset (drive), f).wasOk());
        return f;
    }

    double drive() const { return (double) content.values["Drive"]; }

    TemporaryAppData appData;
    TestController mc;
    // Bound to an object inside mc, so it has to be declared after it.
    UserPresetHandler& handler = mc.getUserPresetHandler();
    TestInterfaceContent content;
    RecordingPresetListener listener;
    juce::File folder;
};
} // namespace

TEST (UserPresetHandler, EveryStateManagerSavesAndRestoresInTheFixedOrder)
{
    PresetFixture f;
    CallLog log;
    // The third argument is the starting value and, as the reset of Scratch to 5 shows, the value
    // a reset returns to. All four managers write to one log, which makes their order relative to
    // each other visible.
    TestStateManager matrix ("ModulationMatrix", &log, "none"), mpe ("MPEData", &log, false), midi ("MidiAutomation", &log, 0), empty ("Scratch", &log, 5);
    empty.saveNothing = true;

    // Registered out of order on purpose: the restore order is fixed by the ids, not by registration.
    f.handler.registerStateManager (&matrix);
    f.handler.registerStateManager (&mpe);
    f.handler.registerStateManager (&midi);
    f.handler.registerStateManager (&midi); // no duplicate
    f.handler.registerStateManager (&empty);
    // Five calls with four distinct managers, plus the one left by the fixture, give 5; a second
    // entry for midi would give 6.
    EXPECT_EQ (f.handler.getNumStateManagers(), 5); // with the controller's module state manager

    f.content.values.set ("Drive", 0.3);
    matrix.value = "LFO->Drive";
    mpe.value = true;
    midi.value = 74;

    // The tree is a snapshot of the values set just above. Scratch is registered but saves
    // nothing, so it is the case of a manager without a child when the tree is loaded later.
    const auto preset = f.handler.buildPresetTree();
    ASSERT_TRUE (preset.isValid());
    EXPECT_EQ (preset["Version"].toString(), "1.0.0");

    juce::StringArray childTypes;
    for (const auto& c : preset)
        childTypes.add (c.getType().toString());

    // No module registered: no "Modules"; a manager that returns nothing has no child.
    EXPECT_EQ (childTypes.joinIntoString (","), "Content,MidiAutomation,MPEData,ModulationMatrix");
    EXPECT_EQ (preset.getChild (0)["Processor"].toString(), "Interface");

    // Each live value is moved away from the snapshot before the load; otherwise the checks below
    // would pass even if nothing were restored.
    f.content.values.set ("Drive", 0.9);
    matrix.value = "changed";
    mpe.value = false;
    midi.value = 1;
    empty.value = 99;
    // Cleared after the save and right before the load, so the log compared below holds the calls
    // of the restore alone.
    log.clear();

    ASSERT_TRUE (f.handler.applyUserPresetTree (preset, {}, {}, false).wasOk());

    EXPECT_DOUBLE_EQ (f.drive(), 0.3);
    EXPECT_EQ (matrix.value.toString(), "LFO->Drive");
    EXPECT_TRUE ((bool) mpe.value);
    EXPECT_EQ ((int) midi.value, 74);
    EXPECT_EQ ((int) empty.value, 5) << "a manager whose child is missing is reset";
    // Registration went matrix, MPE, MIDI, Scratch, while the log has MIDI, MPE, matrix: the order
    // follows the ids. Scratch, with no child in the tree, comes last as a reset and not as a
    // load.
    EXPECT_EQ (log.get().joinIntoString (","),
               "load MidiAutomation,load MPEData,load ModulationMatrix,reset Scratch");
    EXPECT_EQ (f.listener.loaded.size(), 1);
}

TEST (UserPresetHandler, TheControllerRegistersItsMidiAutomationMpeDataAndModules)
{
    TemporaryAppData appData;
    // No PresetFixture here, since its constructor takes two of the controller's managers out. The
    // bare controller has 3, the fixture leaves 1.
    TestController mc;
    TestInterfaceContent content;
    auto& handler = mc.getUserPresetHandler();
    handler.setInterfaceContent (&content);
    EXPECT_EQ (handler.getNumStateManagers(), 3);

    auto& mpe = mc.getMacroManager().getMidiControlAutomationHandler().getMPEData();
    mpe.setEnabled (true);
    const auto preset = handler.buildPresetTree();
    EXPECT_TRUE (preset.getChildWithName ("MidiAutomation").isValid());
    ASSERT_TRUE (preset.getChildWithName ("MPEData").isValid());
    EXPECT_TRUE ((bool) preset.getChildWithName ("MPEData").getProperty ("Enabled"));
}

TEST (UserPresetHandler, HostStateUsesTheSameManagersById)
{
    PresetFixture f;
    TestStateManager midi ("MidiAutomation"), extra ("Extra");
    f.handler.registerStateManager (&midi);
    f.handler.registerStateManager (&extra);
    midi.value = 12;
    extra.value = 34;

    juce::ValueTree host ("ControlData");
    // The first call stores the one manager whose id is named. "AdditionalStates" is the id of
    // neither manager, yet it covers Extra: restoring under that name is what brings back 34
    // further down.
    f.handler.storeManagedState (host, "MidiAutomation");
    f.handler.storeManagedState (host, "AdditionalStates");
    ASSERT_EQ (host.getNumChildren(), 2);

    // Both values are cleared so that each restore shows on its own: first MIDI returns to 12
    // while Extra stays 0, then Extra returns to 34.
    midi.value = extra.value = 0;
    f.handler.restoreManagedState (host, "MidiAutomation");
    EXPECT_EQ ((int) midi.value, 12);
    EXPECT_EQ ((int) extra.value, 0) << "only the named state is restored";

    {
        // A manager that dies unregistered is dropped from the list, not called.
        TestStateManager shortLived ("ShortLived");
        f.handler.registerStateManager (&shortLived);
    }
    f.handler.restoreManagedState (host, "AdditionalStates");
    EXPECT_EQ ((int) extra.value, 34);
    // midi, extra and the manager left by the fixture make 3. ShortLived went out of scope without
    // being unregistered and no longer counts.
    EXPECT_EQ (f.handler.getNumStateManagers(), 3);
}

// Fault mended: an invalid tree, a tree of another type or a transform that returns
// nothing used to load as an empty preset and reset every state manager.
TEST (UserPresetHandler, TreesThatAreNoPresetAreRefusedAndChangeNothing)
{
    PresetFixture f;
    TestStateManager midi ("MidiAutomation");
    f.handler.registerStateManager (&midi);
    midi.value = 42;
    f.content.values.set ("Drive", 0.5);

    // A path that is never written to disk; it serves as a marker to show whether a refused load
    // changes the current file.
    const juce::File before = f.folder.getChildFile ("Current.preset");
    f.handler.setCurrentlyLoadedFile (before);

    struct Case { const char* name; juce::ValueTree tree; bool transformToNothing; };
    // The third case passes a valid preset, so its refusal can come only from what the listener's
    // transform returns. The check therefore has to be made after the transform as well as on the
    // tree passed in.
    const Case cases[] = {
        { "invalid tree", {}, false },
        { "another root type", juce::ValueTree ("ControlData"), false },
        { "a listener's transform returns nothing", makePreset (0.2), true },
    };

    for (const auto& c : cases)
    {
        // Set on each pass, so that no transform carries over from one case to the next. An empty
        // std::function means that no transform is installed.
        f.listener.transform = c.transformToNothing ? [] (const juce::ValueTree&) { return juce::ValueTree(); }
                                                    : std::function<juce::ValueTree (const juce::ValueTree&)>();

        // The two paths differ on purpose: if the load took over a file before it checked the
        // tree, the current file would no longer equal the marker.
        const auto r = f.handler.applyUserPresetTree (c.tree, before, f.folder.getChildFile ("Other.preset"), false);
        EXPECT_TRUE (r.failed()) << c.name;
        EXPECT_TRUE (r.getErrorMessage().isNotEmpty()) << c.name;
        // Refusal has to come before the first manager is touched. A reset followed by an error
        // would already have lost the 42.
        EXPECT_EQ (midi.numResets, 0) << c.name;
        EXPECT_EQ ((int) midi.value, 42) << c.name;
        EXPECT_DOUBLE_EQ (f.drive(), 0.5) << c.name;
        EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), before) << c.name;
    }

    // Checked once after the loop, because both counts add up over all three cases: no restore was
    // counted and no listener was told of a load.
    EXPECT_EQ (f.handler.getNumRestores(), 0);
    EXPECT_TRUE (f.listener.loaded.isEmpty());
}

TEST (UserPresetHandler, ATransformedTreeIsTheOneRestored)
{
    PresetFixture f;
    // The transform ignores its input and returns 0.77 while the caller passes 0.2, so the value
    // read back tells which of the two trees was restored.
    f.listener.transform = [] (const juce::ValueTree&) { return makePreset (0.77); };

    ASSERT_TRUE (f.handler.applyUserPresetTree (makePreset (0.2), {}, {}, false).wasOk());
    EXPECT_DOUBLE_EQ (f.drive(), 0.77);
}

TEST (UserPresetHandler, AScriptErrorInTheInterfaceRestoreStillRestoresTheOtherStates)
{
    PresetFixture f;
    TestStateManager midi ("MidiAutomation");
    f.handler.registerStateManager (&midi);
    // The interface content throws during its part of the restore. The load still has to succeed,
    // hand 9 to the MIDI manager and count as one restore.
    f.content.throwOnRestore = true;

    ASSERT_TRUE (f.handler.applyUserPresetTree (makePreset (0.2, { { "MidiAutomation", 9 } }), {}, {}, false).wasOk());
    EXPECT_EQ ((int) midi.value, 9);
    EXPECT_EQ (f.handler.getNumRestores(), 1);
}

TEST (UserPresetHandler, WithoutAnInterfaceTheControlsAndModulesAreNotRestored)
{
    PresetFixture f;
    f.handler.setInterfaceContent (nullptr);
    TestStateManager midi ("MidiAutomation");
    f.handler.registerStateManager (&midi);

    ASSERT_TRUE (f.handler.applyUserPresetTree (makePreset (0.2, { { "MidiAutomation", 3 } }), {}, {}, false).wasOk());
    // Still the fixture's 0.1 and not the preset's 0.2: without an interface the control part is
    // passed over, while the load as a whole succeeds and the other managers get their state.
    EXPECT_DOUBLE_EQ (f.drive(), 0.1);
    EXPECT_EQ (f.content.numRestores, 0);
    EXPECT_EQ ((int) midi.value, 3);
    EXPECT_FALSE (f.handler.buildPresetTree().isValid()) << "nothing to save without an interface";
}

TEST (UserPresetHandler, UndoAndRedoOfPresetLoads)
{
    PresetFixture f;
    f.handler.setUseUndoForPresetLoading (true);
    const auto a = f.writePreset ("A.preset", 0.2);
    const auto b = f.writePreset ("B.preset", 0.7);
    auto* um = f.mc.getControlUndoManager();
    // Empties the history so that the two loads below are its only steps and the undo calls can be
    // counted exactly.
    um->clearUndoHistory();

    ASSERT_TRUE (f.handler.loadPresetFile (a).wasOk());
    EXPECT_DOUBLE_EQ (f.drive(), 0.2);
    ASSERT_TRUE (f.handler.loadPresetFile (b).wasOk());
    EXPECT_DOUBLE_EQ (f.drive(), 0.7);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), b);

    // JUCE's undo takes back a whole transaction. Each load must therefore open its own; if both
    // shared one, this call would jump straight from 0.7 to 0.1.
    ASSERT_TRUE (um->undo());
    EXPECT_DOUBLE_EQ (f.drive(), 0.2) << "undo brings back the state before loading B";
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), a);

    ASSERT_TRUE (um->undo());
    EXPECT_DOUBLE_EQ (f.drive(), 0.1);
    // No preset was loaded before A, so the second undo also returns the current file to an empty
    // one.
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), juce::File());

    ASSERT_TRUE (um->redo());
    EXPECT_DOUBLE_EQ (f.drive(), 0.2);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), a);

    ASSERT_TRUE (um->redo());
    EXPECT_DOUBLE_EQ (f.drive(), 0.7);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), b);

    // A default-preset load passes no undo: it is no step.
    const auto steps = um->getNumActionsInCurrentTransaction();
    // Undo for preset loading is still switched on here; the false passed as the last argument
    // overrides that setting for this one load, and the action count stays as it was.
    ASSERT_TRUE (f.handler.applyUserPresetTree (makePreset (0.5), b, {}, false).wasOk());
    EXPECT_EQ (um->getNumActionsInCurrentTransaction(), steps);
}

TEST (UserPresetHandler, ConsecutiveUndoableLoadsCoalesceIntoOneSpan)
{
    PresetFixture f;
    const auto a = f.folder.getChildFile ("A.preset"), b = f.folder.getChildFile ("B.preset"), c = f.folder.getChildFile ("C.preset");

    // The arguments after the controller are old file, new file, new state, old state. The first
    // action goes from A at 0.1 to B at 0.2, the second from B at 0.2 to C at 0.3.
    UserPresetHandler::UndoableUserPresetLoad first (&f.mc, a, b, makePreset (0.2), makePreset (0.1));
    UserPresetHandler::UndoableUserPresetLoad second (&f.mc, b, c, makePreset (0.3), makePreset (0.2));
    // The caller owns the returned action, so a unique_ptr takes it. A null result is how a JUCE
    // action says it cannot be merged, hence the check before it is used.
    std::unique_ptr<juce::UndoableAction> merged (first.createCoalescedAction (&second));
    ASSERT_NE (merged, nullptr);

    // The merged action keeps the outer ends: perform goes to C with 0.3 and undo goes to A with
    // 0.1. The middle state, B with 0.2, is dropped.
    merged->perform();
    EXPECT_DOUBLE_EQ (f.drive(), 0.3);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), c);
    merged->undo();
    EXPECT_DOUBLE_EQ (f.drive(), 0.1);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), a);
}

TEST (UserPresetHandler, SteppedIndexWrapsAroundAtBothEnds)
{
    // A current index of -1 means not in the list, and an expected -1 means there is nothing to
    // step to. Plain wrapping would give (-1 - 1 + 3) % 3 = 1 for previous from -1; the table asks
    // for 2, the last entry, so -1 needs a case of its own.
    struct Case { int current, count; bool next; int expected; };
    const Case cases[] = {
        { 0, 3, true, 1 },  { 1, 3, true, 2 },  { 2, 3, true, 0 },   // next, wrapping at the end
        { 2, 3, false, 1 }, { 1, 3, false, 0 }, { 0, 3, false, 2 },  // previous, wrapping at the start
        { -1, 3, true, 0 }, { -1, 3, false, 2 },                     // not in the list: first / last (was: emptied)
        { 0, 0, true, -1 }, { -1, 1, false, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UserPresetHandler::getSteppedIndex (c.current, c.count, c.next), c.expected)
            << "current " << c.current << " of " << c.count << (c.next ? " next" : " previous");
}

TEST (UserPresetHandler, StepPresetWalksTheFolderAndWraps)
{
    PresetFixture f;
    f.writePreset ("A.preset", 0.2);
    f.writePreset ("B.preset", 0.3);
    f.writePreset ("Bank/Cat/C.preset", 0.4);
    f.writePreset (".hidden.preset", 0.9);
    // A preset that is valid but lies in the system's temporary folder, so it can be the current
    // file without appearing in the list.
    const auto outside = juce::File::createTempFile ("preset");
    ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (0.6), outside).wasOk());

    // The expected order is taken from the same search that lists the preset files, so the test
    // does not assume which of the three comes first.
    const auto list = UserPresetFiles::findPresetFiles (f.folder, true);
    ASSERT_EQ (list.size(), 3) << "hidden files are left out";

    // No current file: next loads the first.
    ASSERT_TRUE (f.handler.stepPreset (true, false).wasOk());
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), list[0]);

    // Starts at list[0]. Steps 1 and 2 reach list[1] and list[2], and step 3 wraps, as 3 % 3 = 0.
    // The walk ends on the first file, which the step back below relies on.
    for (int i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE (f.handler.stepPreset (true, false).wasOk());
        EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), list[i % 3]) << "step " << i;
    }

    ASSERT_TRUE (f.handler.stepPreset (false, false).wasOk());
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), list[2]) << "previous from the first wraps to the last";

    // A current file that is not in the list steps back to the last one (fault: it emptied the current file).
    f.handler.setCurrentlyLoadedFile (outside);
    ASSERT_TRUE (f.handler.stepPreset (false, false).wasOk());
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), list[2]);

    // Set again because the step before has made list[2] the current file.
    f.handler.setCurrentlyLoadedFile (outside);
    ASSERT_TRUE (f.handler.stepPreset (true, false).wasOk());
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), list[0]);

    // Staying in the folder of C, which holds only C: nothing is loaded.
    const auto c = f.folder.getChildFile ("Bank/Cat/C.preset");
    f.handler.setCurrentlyLoadedFile (c);
    // The second argument of the step below keeps it in the current file's folder. C is index 0 of
    // 1 there, so next wraps to C itself; the call reports success and the restore count must not
    // move.
    const auto restores = f.handler.getNumRestores();
    ASSERT_TRUE (f.handler.stepPreset (true, true).wasOk());
    EXPECT_EQ (f.handler.getNumRestores(), restores);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), c);

    outside.deleteFile();
}

TEST (UserPresetHandler, WritingAPresetFailsWithAReasonAndTellsNobody)
{
    PresetFixture f;
    // Its bytes are kept from before the loop and compared after it, which would catch a partial
    // write as well as a full overwrite.
    const auto existing = f.writePreset ("Existing.preset", 0.5);
    juce::MemoryBlock before;
    existing.loadFileAsData (before);

    // Each row breaks one condition and leaves the others in order, so a failure points at a
    // single check. In the last row the parent folder does not exist, and the save must fail and
    // not create it.
    struct Case { const char* name; juce::String path; bool withInterface; bool answerYes; };
    const Case cases[] = {
        { "empty path", {}, true, true },
        { "relative path", "Presets/New.preset", true, true },
        { "a folder", f.folder.getFullPathName(), true, true },
        { "no interface to save", f.folder.getChildFile ("New.preset").getFullPathName(), false, true },
        { "overwrite declined", existing.getFullPathName(), true, false },
        { "missing folder", f.folder.getChildFile ("Missing/New.preset").getFullPathName(), true, true },
    };

    for (const auto& c : cases)
    {
        // Set on each pass, so the interface taken away for one case is back for the next.
        f.handler.setInterfaceContent (c.withInterface ? &f.content : nullptr);
        // The lambda holds a reference to the loop variable; that is enough because it is replaced
        // on the next pass before another write is made.
        f.handler.confirmOverwrite = [&c] (const juce::String&, const juce::String&) { return c.answerYes; };

        const auto r = f.handler.writePresetFile (c.path, true);
        EXPECT_TRUE (r.failed()) << c.name;
        EXPECT_TRUE (r.getErrorMessage().startsWith ("The preset was not saved: ")) << c.name;
    }

    EXPECT_TRUE (f.listener.saved.isEmpty()) << "userPresetWritten only after a successful write";
    EXPECT_FALSE (f.folder.getChildFile ("New.preset").exists());

    juce::MemoryBlock after;
    existing.loadFileAsData (after);
    EXPECT_EQ (before, after) << "the declined file is untouched";
}

TEST (UserPresetHandler, OverwritingKeepsNotesAndTagsAndNotifiesAfterTheWrite)
{
    PresetFixture f;
    // Notes and tags belong to the old file and are not part of the live state, so the save has to
    // read them from the file before it replaces it. The ampersand checks that a special character
    // survives writing and reading.
    auto old = makePreset (0.5);
    old.setProperty ("Notes", "warm & loud", nullptr);
    old.setProperty ("Tags", "Bass,Dark", nullptr);
    const auto file = f.folder.getChildFile ("Kept.preset");
    ASSERT_TRUE (UserPresetFiles::writePresetText (old, file).wasOk());

    f.content.values.set ("Drive", 0.8);
    // Agrees only to the expected title, so a successful write also proves that the question was
    // asked with that text.
    f.handler.confirmOverwrite = [] (const juce::String& title, const juce::String&) { return title == "Confirm overwrite"; };

    ASSERT_TRUE (f.handler.writePresetFile (file.getFullPathName(), true).wasOk());
    // Lets messages posted by the save arrive before the counts are read, so the single save and
    // single list change below would also expose a late duplicate.
    test::pumpMessages (50);

    juce::ValueTree written;
    ASSERT_TRUE (PresetFileReader::readPresetFile (file, written).wasOk());
    EXPECT_EQ (written["Notes"].toString(), "warm & loud");
    EXPECT_EQ (written["Tags"].toString(), "Bass,Dark");
    // 0.8 is the live value and 0.5 was the one in the old file: the controls come from the
    // interface, while notes and tags come from the file that was overwritten.
    EXPECT_DOUBLE_EQ ((double) written.getChild (0).getChild (0)["value"], 0.8);

    ASSERT_EQ (f.listener.saved.size(), 1);
    EXPECT_EQ (f.listener.saved[0], file);
    EXPECT_EQ (f.handler.getCurrentlyLoadedFile(), file);
    EXPECT_EQ (f.listener.listChanges, 1);

    // No hidden temporary file is left beside it.
    EXPECT_EQ (f.folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

// The name becomes a file name next to the current preset, so it must not contain anything that
// could lead elsewhere. For the length limit, ".preset" adds 7 bytes: 249 + 7 = 256, one more than
// the 255 that common file systems allow.
TEST (UserPresetHandler, SavePresetNamedWritesBesideTheCurrentFileAndRefusesPaths)
{
    PresetFixture f;
    const auto current = f.writePreset ("Bank/Current.preset", 0.5);
    f.handler.setCurrentlyLoadedFile (current);

    // The names cover parent folders, separators, a drive-like prefix, a leading space and the
    // tilde. On Unix, JUCE treats a path that starts with a tilde as absolute, so joining such a
    // name to the folder would leave it.
    for (const auto* bad : { "../Escape", "a/b", "..", "C:evil", " padded", "~", "~root", "~x" })
        EXPECT_TRUE (f.handler.savePresetNamed (bad).failed()) << bad;

    // With ".preset" added, a name of 249 bytes is too long for a file.
    EXPECT_TRUE (f.handler.savePresetNamed (juce::String::repeatedString ("x", 249)).failed());

    ASSERT_TRUE (f.handler.savePresetNamed ("Fresh").wasOk());
    const auto target = current.getSiblingFile ("Fresh.preset");
    // Must run before any message is pumped: the call has only accepted the save, and the write
    // happens later from the message loop.
    EXPECT_FALSE (target.exists()) << "the save waits 300 ms";
    // The test itself runs on the message thread, so it has to pump; merely sleeping would keep
    // the delayed save from running. 3000 ms is ten times the wait.
    ASSERT_TRUE (test::pumpUntil ([&] { return target.existsAsFile(); }, 3000));
    // From the Bank folder, "../Escape" would have landed here, one level up. The check comes
    // after the pumping, so a delayed write of a refused name would show too.
    EXPECT_FALSE (f.folder.getChildFile ("Escape.preset").exists());
}

// Fault mended: a save by name went wherever the current preset's folder led, a link to a
// folder outside the user presets included.
TEST (UserPresetHandler, SavePresetNamedNeverWritesOutsideTheUserPresetFolder)
{
    PresetFixture f;
    const auto outside = createUniqueTemporaryFolder ("presetsoutside");
    ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (0.4), outside.getChildFile ("There.preset")).wasOk());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), f.folder.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

    struct Case { const char* label; juce::File current; };
    // The first path lies inside the folder as text and leaves it only through the link, so a
    // comparison of path strings is not enough and the link has to be resolved. The second lies
    // outside in plain text.
    const Case cases[] = {
        { "current preset behind a link that leads outside", f.folder.getChildFile ("Linked/There.preset") },
        { "current preset outside the folder", outside.getChildFile ("There.preset") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        f.handler.setCurrentlyLoadedFile (c.current);

        for (const auto* name : { "Next", "" })
        {
            const auto r = f.handler.savePresetNamed (name);
            EXPECT_TRUE (r.failed()) << "name " << juce::String (name).quoted();
            // The reason is checked as well, so a refusal on other grounds does not count as a
            // pass.
            EXPECT_TRUE (r.getErrorMessage().contains ("outside")) << r.getErrorMessage();
        }
    }

    // A save that was accepted is checked again when it runs: here the bank is swapped for a
    // link to the outside folder during the 300 ms wait.
    const auto bank = f.folder.getChildFile ("Bank");
    const auto current = f.writePreset ("Bank/Current.preset", 0.5);
    f.handler.setCurrentlyLoadedFile (current);
    // Accepted, because Bank is still a real folder at this moment. Nothing pumps messages until
    // the link is in place, so the pending save cannot run too early.
    ASSERT_TRUE (f.handler.savePresetNamed ("Late").wasOk());
    // The folder has to go first, as symlink fails when its target path already exists.
    ASSERT_TRUE (bank.deleteRecursively());
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), bank.getFullPathName().toRawUTF8()), 0);
    juce::String console;
    // By now the save has returned its result, so a late refusal can be seen only in the console.
    // Text is appended on each poll because the messages may arrive over several of them.
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        f.mc.getConsoleHandler().drainConsole ([&] (const CodeHandler::ConsoleMessage& m) { console << m.text << "\n"; });
        return console.contains ("Late") && console.contains ("outside");
    }, 5000)) << "the refused save is reported; the console said: " << console;
    EXPECT_FALSE (outside.getChildFile ("Late.preset").exists());
    // The one file is There.preset, written at the start; a second one of any name would mean that
    // something was written through the link.
    EXPECT_EQ (outside.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
    outside.deleteRecursively();
}

TEST (UserPresetHandler, InternalPresetLoadScopesNest)
{
    PresetFixture f;
    EXPECT_FALSE (f.handler.isInternalPresetLoad());

    {
        UserPresetHandler::ScopedInternalPresetLoadSetter outer (&f.mc);
        EXPECT_TRUE (f.handler.isInternalPresetLoad());

        {
            // The flag is already set when this scope opens, so at its end it must return to true.
            // A scope that simply cleared the flag would fail the check after the inner block.
            UserPresetHandler::ScopedInternalPresetLoadSetter inner (&f.mc);
            EXPECT_TRUE (f.handler.isInternalPresetLoad());
        }

        EXPECT_TRUE (f.handler.isInternalPresetLoad()) << "the inner scope puts back what it found";
    }

    EXPECT_FALSE (f.handler.isInternalPresetLoad());
}

TEST (UserPresetHandler, PresetLoadListenersAreCalledOnRegistrationAndSkippedWhenDead)
{
    // Counts its calls, which separates being called at registration from being listed.
    struct Counter : public LockFreeDispatcher::PresetLoadListener
    {
        void presetLoaded() override { ++calls; }
        int calls = 0;
    };

    TestController mc;
    auto& d = mc.getLockFreeDispatcher();
    Counter a;

    d.addPresetLoadListener (&a);
    d.addPresetLoadListener (&a);
    EXPECT_EQ (a.calls, 2) << "called at once each time";
    EXPECT_EQ (d.getNumPresetLoadListeners(), 1) << "listed once";

    {
        // Destroyed at the end of the block without being removed, so the dispatcher still has an
        // entry for it when the message is sent.
        Counter shortLived;
        d.addPresetLoadListener (&shortLived);
    }

    d.sendPresetLoadMessage(); // the dead listener is skipped
    // Two calls from the registrations plus one from the message make 3. Being listed twice would
    // give 4.
    EXPECT_EQ (a.calls, 3);

    d.removePresetLoadListener (&a);
    d.sendPresetLoadMessage();
    EXPECT_EQ (a.calls, 3);
}

TEST (UserPresetHandler, CustomDataModelStoresTheFirstObjectAndRestoresIt)
{
    PresetFixture f;
    RecordingPresetListener second;
    f.handler.addPresetListener (&second);

    // A DynamicObject is reference counted, and the var made from it below keeps it alive; the raw
    // pointer serves just to set the property and is not deleted here.
    auto* obj = new juce::DynamicObject();
    obj->setProperty ("Level", 3);
    second.customToStore = juce::var (obj); // the first listener returns nothing

    f.handler.enableCustomDataModel (false);
    // The second call changes the flag from false to true, and the persistent mode checked below
    // follows the latest call.
    f.handler.enableCustomDataModel (true);
    EXPECT_TRUE (f.handler.isUsingCustomDataModel());
    EXPECT_TRUE (f.handler.isUsingPersistentObject());

    const auto preset = f.handler.buildPresetTree();
    // The custom data takes the first place in the tree, where the Content child stands otherwise.
    ASSERT_EQ (preset.getChild (0).getType().toString(), "CustomJSON");
    EXPECT_FALSE (preset.getChildWithProperty ("Processor", "Interface").isValid());

    ASSERT_TRUE (f.handler.applyUserPresetTree (preset, {}, {}, false).wasOk());
    // Both listeners get the restored object, including the one that supplied nothing when the
    // preset was saved.
    EXPECT_EQ ((int) f.listener.restoredCustom.getProperty ("Level", 0), 3);
    EXPECT_EQ ((int) second.restoredCustom.getProperty ("Level", 0), 3);
    EXPECT_EQ (f.content.numRestores, 0) << "the controls are not restored with the custom data model";

    // second is declared after the fixture and so dies before it; it is taken off the list while
    // both still exist.
    f.handler.removePresetListener (&second);
}

TEST (UserPresetHandler, DefaultPresetLoadsOnlyWithADefaultPresetName)
{
    PresetFixture f;
    // Without a name the manager object is created but the preset is neither applied nor
    // remembered: Drive stays at 0.1 and the lookup gives a void value.
    f.handler.setDefaultPreset (makePreset (0.45));
    ASSERT_NE (f.handler.getDefaultPresetManager(), nullptr);
    EXPECT_DOUBLE_EQ (f.drive(), 0.1) << "this product has no default-preset name: nothing is kept";
    EXPECT_TRUE (f.handler.getDefaultPresetManager()->getDefaultValue ("Drive").isVoid());

    f.handler.getDefaultPresetManager()->setDefaultPresetName ("Init");
    // Has to be passed again, since the first call kept nothing. With a name set, the preset is
    // applied at once as well as stored.
    f.handler.setDefaultPreset (makePreset (0.45));
    EXPECT_DOUBLE_EQ (f.drive(), 0.45);
    EXPECT_DOUBLE_EQ ((double) f.handler.getDefaultPresetManager()->getDefaultValue ("Drive"), 0.45);
    EXPECT_TRUE (f.handler.getDefaultPresetManager()->getDefaultValue ("Missing").isVoid());

    // Moves the control away from the default so that the reset has something to undo.
    f.content.values.set ("Drive", 0.9);
    EXPECT_TRUE (f.handler.getDefaultPresetManager()->resetToDefault());
    EXPECT_DOUBLE_EQ (f.drive(), 0.45);
}

// A control's value and a state manager's value saved in a user preset load back as the same
// double, bit for bit, through the handler's own write and load and through the preset file
// writer and reader: the file held at most 16 significant digits, and a double needs 17
// (0.1 + 0.2 was saved as 0.3, 1.7976931348623157e308 as a text that reads as infinity).
TEST (UserPresetHandler, NumbersSavedInAPresetLoadBackBitForBit)
{
    // The set covers floats widened to double, neighbours of round numbers, the smallest subnormal
    // and normal values, the largest finite ones and negative zero. Above 2^53 doubles are 2
    // apart, so 1e16 + 2.0 is exact and needs all 17 digits: 10000000000000002.
    const double values[] = {
        (double) 0.1f, 0.1 + 0.2, 1.0 / 3.0, (double) (1.0f / 3.0f), -2.0 / 3.0, std::nextafter (1.0, 2.0),
        (double) std::nextafter (100.0f, 200.0f), 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
        (double) std::numeric_limits<float>::max(), -0.0, 1e16 + 2.0, 0.000012345678901234567, 1234567.8901234567,
    };

    // Compares the bytes, because == holds for -0.0 and 0.0 and would hide a lost sign.
    const auto same = [] (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; };

    PresetFixture f;
    TestStateManager midi ("MidiAutomation");
    f.handler.registerStateManager (&midi);
    f.handler.confirmOverwrite = [] (const juce::String&, const juce::String&) { return true; };
    const auto file = f.folder.getChildFile ("Numbers.preset");

    for (auto d : values)
    {
        SCOPED_TRACE (juce::String (d, 17));

        // The handler's own save and load, as the product's and the script's save do it.
        f.content.values.set ("Drive", d);
        midi.value = d;
        // The file is overwritten on each pass; false skips the question before overwriting.
        ASSERT_TRUE (f.handler.writePresetFile (file.getFullPathName(), false).wasOk());
        // 0.5 is not among the tested values, so a load that restored nothing could not pass for a
        // correct one.
        f.content.values.set ("Drive", 0.5);
        midi.value = 0.5;
        ASSERT_TRUE (f.handler.loadPresetFile (file).wasOk());
        EXPECT_TRUE (same (parser_text::toDouble (f.content.values["Drive"]), d)) << file.loadFileAsString();
        EXPECT_TRUE (same (parser_text::toDouble (midi.value), d)) << file.loadFileAsString();

        // The preset file writer and reader on their own.
        ASSERT_TRUE (UserPresetFiles::writePresetText (makePreset (d), file).wasOk());
        juce::ValueTree read;
        ASSERT_TRUE (PresetFileReader::readPresetFile (file, read).wasOk());
        EXPECT_TRUE (same (parser_text::toDouble (read.getChild (0).getChild (0)["value"]), d)) << file.loadFileAsString();
    }

    f.handler.unregisterStateManager (&midi);
}
