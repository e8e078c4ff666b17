// Engine services for scripts: user presets and module states, script undo actions, JSON
// files and compressed JSON (checked by python3, the zstd tool and xmllint), the clipboard
// (checked by xclip), web sites and message windows, pooled audio files (made by sox) and
// the Settings object.

#include "ApiTestTree.h"
#include "quor_test/FullDisk.h"
#include "ScriptProcessorTestSupport.h"

#include "compression/pools/PoolCollection.h"
#include "compression/pools/PoolHost.h"
#include "compression/tests/ProjectPoolHost.h"
#include "core/main_controller/FrontendHandler.h"
#include "core/main_controller/PresetHandler.h"
#include "core/main_controller/presets/UserPresetFiles.h"
#include "core/settings/GlobalSettingManager.h"
#include "core/tests/FakeAudioDevice.h"
#include "core/tests/PresetTestSupport.h"
#include "quor_test/BackgroundProgram.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/FolderContents.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MessagePump.h"
#include "quor_test/TemporaryAppData.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/api_objects/ScriptingApiSettings.h"
#include "scripting/api_objects/ScriptUndoableAction.h"
#include "scripting/api_objects/SettingsDeviceLists.h"
#include "tools/complex_data/VariantBuffer.h"
#include "tools/text/ParserTextCheck.h"
#include "quor_test/ClipboardLock.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace quor::api_test
{
namespace
{

using script_test::LogCapture;
using test::pumpUntil;

// A value that is no array gives an empty list, just as an empty array does. Elements become text
// one by one, so the number 5 turns into "5".
juce::StringArray toStrings (const juce::var& list)
{
    juce::StringArray s;

    if (auto* a = list.getArray())
        for (auto& v : *a)
            s.add (v.toString());

    return s;
}

// Looks at one line at a time, so the text has to lie within a single logged line. The lock is
// held for the whole search because the engine's other threads can log while it runs.
bool logContains (const LogCapture& log, const juce::String& text)
{
    const juce::ScopedLock sl (const_cast<LogCapture&> (log).lock);

    for (auto& line : log.lines)
        if (line.contains (text))
            return true;

    return false;
}

/** Replaces the window function for its lifetime with one that records and answers. */
struct ScopedWindowAnswer
{
    explicit ScopedWindowAnswer (bool a) : answer (a)
    {
        // The lambda holds this, so the object has to outlive the questions asked through it. The
        // function it takes the place of is kept for the destructor, so nested instances must end
        // in reverse order.
        previous = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind, const juce::String& title, const juce::String&, int)
        {
            titles.add (title);
            // Once false it stays false: a single question from another thread marks the whole
            // lifetime.
            onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
            return answer.load();
        });
    }

    ~ScopedWindowAnswer() { PresetHandler::setWindowFunction (previous); }

    // Atomic because the window function reads it on whichever thread asks the question.
    std::atomic<bool> answer;
    bool onMessageThread = true;
    juce::StringArray titles;
    PresetHandler::WindowFunction previous;
};

// Creates the missing parent folders, so "A/B/C.preset" also makes A and A/B. A failed write is
// recorded as a test failure, and the File is returned all the same.
juce::File writePresetFile (const juce::String& relativePath, double drive)
{
    const auto f = FrontendHandler::getUserPresetsFolder().getChildFile (relativePath);
    f.getParentDirectory().createDirectory();
    EXPECT_TRUE (UserPresetFiles::writePresetText (test::makePreset (drive), f).wasOk());
    return f;
}

/** A tree whose interface holds Drive at 0.875, with "X.preset" (Drive 0.25) as the loaded
    user preset: a save of "X" goes over it and asks first. */
struct LoadedPresetFixture
{
    // The members are built in the order f, handler, content, x: the reference is bound to a tree
    // that already exists, and X.preset is on disk before it is marked as loaded. The marking does
    // not bring in the file's values, so Drive stays at 0.875 and a save can be told from the 0.25
    // in the file.
    LoadedPresetFixture()
    {
        content.values.set ("Drive", 0.875);
        handler.setInterfaceContent (&content);
        handler.setCurrentlyLoadedFile (x);
    }

    // Members end in reverse order, the content before the tree, so the handler has to let go of
    // its pointer first.
    ~LoadedPresetFixture() { handler.setInterfaceContent (nullptr); }

    ApiTreeFixture f;
    UserPresetHandler& handler = f.tree.mc.getUserPresetHandler();
    test::TestInterfaceContent content;
    const juce::File x = writePresetFile ("X.preset", 0.25);
};

//==============================================================================
TEST (EngineServices, PresetListCutsAtTheFirstExtensionAndTagsAndModuleStatesFollowThePart)
{
    // Declared before the tree, so it is destroyed after it.
    test::TemporaryAppData appData;
    ApiTreeFixture f;
    // The folder exists but is empty, so the empty list below is due to the lack of presets and
    // not to a missing folder.
    FrontendHandler::getUserPresetsFolder().createDirectory();

    EXPECT_EQ (toStrings (f.eval ("Engine.getUserPresetList()")).size(), 0);

    writePresetFile ("A/B/C.preset", 0.1);
    writePresetFile ("X.preset", 0.2);
    // The extension occurs twice in this name. Cut at the first one it gives "Old"; cutting only
    // the end would give "Old.preset copy".
    writePresetFile ("Old.preset copy.preset", 0.3);

    auto list = toStrings (f.eval ("Engine.getUserPresetList()"));
    // Sorted here, so the check does not depend on the order in which the engine lists the files.
    list.sort (false);
    EXPECT_EQ (list.joinIntoString (","), "A/B/C,Old,X");
    EXPECT_EQ (f.eval ("Engine.getCurrentUserPresetName()").toString(), "");
    EXPECT_FALSE ((bool) f.eval ("Engine.isUserPresetReadOnly(5)"));

    auto& handler = f.tree.mc.getUserPresetHandler();
    EXPECT_EQ (f.run ("Engine.setUserPresetTagList([\"Bass\", 5]);"), "");
    EXPECT_EQ (handler.getTagList().joinIntoString (","), "Bass,5");
    // A value of the wrong type leaves the two tags in place, whereas the empty list further down
    // clears them.
    EXPECT_EQ (f.run ("Engine.setUserPresetTagList(\"Lead\");"), "");
    EXPECT_EQ (handler.getTagList().size(), 2) << "a string is not a list";
    EXPECT_EQ (f.run ("Engine.setUserPresetTagList([]);"), "");
    EXPECT_EQ (handler.getTagList().size(), 0);

    // Module states: twice the same id leaves one entry; a synth with chains stores nothing.
    auto& modules = f.tree.mc.getModuleStateManager();
    EXPECT_EQ (f.run ("Engine.addModuleStateToUserPreset(\"Gain1\"); Engine.addModuleStateToUserPreset(\"OrvoClipFX\");"), "");
    EXPECT_EQ (f.run ("Engine.addModuleStateToUserPreset(\"Gain1\");"), "");
    EXPECT_EQ (modules.getNumModules(), 2);
    // The order was Gain1, OrvoClipFX and becomes OrvoClipFX, Gain1. Index 1 therefore shows the
    // move: an entry that kept its place would leave OrvoClipFX there.
    EXPECT_EQ (modules.saveToValueTree().getChild (1)["ID"].toString(), "Gain1") << "the repeated id moves to the end";

    LogCapture log;
    // The refusal is a console message and not a script error, so run still returns an empty text
    // and the count stays at 2.
    EXPECT_EQ (f.run ("Engine.addModuleStateToUserPreset(\"Child\");"), "");
    EXPECT_EQ (modules.getNumModules(), 2);
    EXPECT_TRUE (logContains (log, "addModuleStateToUserPreset")) << "the refusal reaches the console";

    // An empty id clears the list: the count goes from 2 to 0 in one call.
    EXPECT_EQ (f.run ("Engine.addModuleStateToUserPreset(\"\");"), "");
    EXPECT_EQ (modules.getNumModules(), 0);

    // Nothing in this test ties controller 7 to an automation, and the answer for that is -1.
    EXPECT_EQ ((int) f.eval ("Engine.isControllerUsedByAutomation(7)"), -1);
}

// Goes through loading in stages: refused before any audio, by name with and without the
// extension, with paths that must not match, and by stepping through the list. Each stage starts
// from the file that the one before left loaded, so their order matters.
TEST (EngineServices, PresetsLoadWithAndWithoutExtensionOnlyOnceAudioRuns)
{
    test::TemporaryAppData appData;
    ApiTreeFixture f;
    auto& handler = f.tree.mc.getUserPresetHandler();
    const auto c = writePresetFile ("A/B/C.preset", 0.1);
    const auto x = writePresetFile ("X.preset", 0.2);

    {
        LogCapture log;
        EXPECT_EQ (f.run ("Engine.loadUserPreset(\"X\");"), "");
        EXPECT_EQ (handler.getCurrentlyLoadedFile(), juce::File()) << "no load before the first audio block";
        EXPECT_TRUE (logContains (log, "has not started its audio")) << "and it says so";
        EXPECT_TRUE (logContains (log, "Line 1")) << "located at the call";
    }

    // Starts the audio. Without it the loads below would be refused like the one above.
    script_processor_test::AudioHarness audio (f.tree.mc);

    EXPECT_EQ (f.run ("Engine.loadUserPreset(\"A/B/C\");"), "");
    // Read straight after the call with no waiting, so the loaded file has to be set by the time
    // the script call returns.
    EXPECT_EQ (handler.getCurrentlyLoadedFile(), c);
    EXPECT_EQ (f.eval ("Engine.getCurrentUserPresetName()").toString(), "C");
    EXPECT_EQ (f.run ("Engine.loadUserPreset(\"X.preset\");"), "");
    EXPECT_EQ (handler.getCurrentlyLoadedFile(), x);

    // Missing and hostile paths change nothing and never leave the folder.
    const auto outside = appData.getFolder().getChildFile ("Outside.preset");
    // A valid preset lies outside the preset folder, so a refused path cannot be put down to an
    // unreadable file.
    EXPECT_TRUE (UserPresetFiles::writePresetText (test::makePreset (0.5), outside).wasOk());
    const juce::String longName = juce::String::repeatedString ("n", 10000);

    // Read with backslashes as separators, the last path goes one folder down and three up, which
    // is two up in all and the same place as "../../Outside". The 10000 characters are far beyond
    // what common file systems take as one name.
    for (auto path : { juce::String ("Missing"), juce::String ("../../Outside"), longName, juce::String ("a\\..\\..\\..\\Outside") })
    {
        // The path is handed over as a variable and not written into the script, so its
        // backslashes are not read as escapes.
        f.fixture.engine.getRootObject()->setProperty ("p", path);
        EXPECT_EQ (f.run ("Engine.loadUserPreset(p);"), "") << path.substring (0, 40);
        EXPECT_EQ (handler.getCurrentlyLoadedFile(), x) << path.substring (0, 40);
    }

    // Stepping wraps at both ends of the sorted list.
    EXPECT_EQ (f.run ("Engine.loadNextUserPreset(false);"), "");
    // The list is A/B/C and X, and X is loaded, so one step forward passes the end. The argument
    // false lets the step change folders, here from the top folder to A/B.
    EXPECT_EQ (handler.getCurrentlyLoadedFile(), c) << "after the last comes the first";
    EXPECT_EQ (f.run ("Engine.loadPreviousUserPreset(false);"), "");
    EXPECT_EQ (handler.getCurrentlyLoadedFile(), x) << "before the first comes the last";

    // One preset in the folder of C: staying there loads nothing.
    handler.setCurrentlyLoadedFile (c);
    // The file would be C after a reload as well, so only the number of restores can show that
    // nothing was loaded.
    const auto restores = handler.getNumRestores();
    EXPECT_EQ (f.run ("Engine.loadNextUserPreset(true);"), "");
    EXPECT_EQ (handler.getCurrentlyLoadedFile(), c);
    EXPECT_EQ (handler.getNumRestores(), restores);
}

// A control's value saved by Engine.saveUserPreset loads back through Engine.loadUserPreset as
// the same double, bit for bit: the preset file held at most 16 significant digits.
TEST (EngineServices, ValuesSavedAsAUserPresetLoadBackBitForBit)
{
    test::TemporaryAppData appData;
    LoadedPresetFixture loaded;
    auto& f = loaded.f;
    script_processor_test::AudioHarness audio (f.tree.mc);
    // Answers any question without a real window. The names Numbers0 to Numbers6 are all new, so
    // no overwrite question is expected.
    ScopedWindowAnswer window (true);

    // Values that a shorter text form would change. 0.1 + 0.2 is 0.30000000000000004 and becomes
    // 0.3 with 16 digits; nextafter gives 1.0000000000000002; 1e16 + 2 is the next double after
    // 1e16, since doubles lie 2 apart there. 1.7976931348623157e308 is the largest finite double,
    // and -0.0 differs from 0.0 in its sign bit alone.
    const double values[] = { (double) 0.1f, 0.1 + 0.2, -2.0 / 3.0, std::nextafter (1.0, 2.0), 1.7976931348623157e308, 1e16 + 2.0, -0.0 };

    for (int i = 0; i < (int) std::size (values); ++i)
    {
        const auto d = values[i];
        const juce::String name ("Numbers" + juce::String (i));
        loaded.content.values.set ("Drive", d);

        EXPECT_EQ (f.run ("Engine.saveUserPreset(\"" + name + "\");"), "");
        // A save by name lands in the folder of the loaded preset. After the first pass that is
        // the file loaded in the pass before, which lies in the same folder as X.
        const auto file = loaded.x.getSiblingFile (name + ".preset");
        ASSERT_TRUE (pumpUntil ([&] { return file.existsAsFile(); }, 5000)) << name;

        // The load runs on the loading thread while the audio runs: its count is waited for.
        loaded.content.values.set ("Drive", 0.5);
        // Taken before the load is asked for, because the count can already have risen when run
        // returns. Drive was moved to 0.5 beforehand, so a load that did nothing could not pass on
        // the value left over from the save.
        const auto restores = loaded.handler.getNumRestores();
        EXPECT_EQ (f.run ("Engine.loadUserPreset(\"" + name + "\");"), "");
        ASSERT_TRUE (pumpUntil ([&] { return loaded.handler.getNumRestores() > restores; }, 5000)) << name;
        const auto back = parser_text::toDouble (loaded.content.values["Drive"]);
        // The bytes are compared because == takes -0.0 and 0.0 as equal.
        EXPECT_EQ (std::memcmp (&back, &d, sizeof (double)), 0) << juce::String (d, 17) << ": " << file.loadFileAsString();
    }
}

// A named save returns to the script before anything is written, so each result is waited for by
// pumping messages. The fixture has X loaded with 0.25 in its file and 0.875 in the interface,
// which tells a file that was kept from one that was written.
TEST (EngineServices, NamedSaveRunsLaterOnTheMessageThreadAndAsksBeforeOverwriting)
{
    test::TemporaryAppData appData;
    LoadedPresetFixture loaded;
    auto& f = loaded.f;
    const auto& x = loaded.x;

    // The refusal has to come first: it leaves 0.25 in the file, so the second pass starts from
    // the same content. After a yes the file already holds 0.875 and a refusal could no longer be
    // seen.
    for (bool answer : { false, true })
    {
        ScopedWindowAnswer window (answer);
        const auto before = x.loadFileAsString();

        EXPECT_EQ (f.run ("Engine.saveUserPreset(\"X\");"), "");
        EXPECT_EQ (x.loadFileAsString(), before) << "nothing is written at once";
        // This thread both pumps and answers the question, so once the condition sees the title
        // the callback that asked has run, and the file can be read without another wait.
        ASSERT_TRUE (pumpUntil ([&] { return window.titles.size() > 0; }, 5000));
        EXPECT_EQ (window.titles[0], "Confirm overwrite");
        EXPECT_TRUE (window.onMessageThread);
        EXPECT_EQ (x.loadFileAsString().contains ("0.875"), answer);
    }

    // A new name writes beside the current file without a question.
    ScopedWindowAnswer window (false);
    EXPECT_EQ (f.run ("Engine.saveUserPreset(\"Y\");"), "");
    const auto y = x.getSiblingFile ("Y.preset");
    // The window function answers no here, so a question asked against expectation would keep the
    // file from appearing as well as add a title.
    ASSERT_TRUE (pumpUntil ([&] { return y.existsAsFile(); }, 5000));
    EXPECT_EQ (window.titles.size(), 0);

    LogCapture log;
    // The name is refused within the call, unlike the writing, which comes later, so the log can
    // be read without pumping.
    EXPECT_EQ (f.run ("Engine.saveUserPreset(\"../Evil\");"), "");
    EXPECT_TRUE (logContains (log, "saveUserPreset")) << "a name that is no plain file name is refused aloud";
}

//==============================================================================
using script_processor_test::InterfaceProcessor;
using script_processor_test::compileAndWait;
using script_processor_test::makeScript;
using script_processor_test::runOnScriptThreadOf;

// Only hands over the text; compileAndWait has to follow before it runs. ASSERT_TRUE leaves this
// function alone, so after a parse error the calling test goes on with the failure recorded.
void setScript (InterfaceProcessor& p, const juce::String& text)
{
    ASSERT_TRUE (p.parseSnippetsFromString (text)) << p.getLastParseError();
}

// Follows one action through perform, undo and redo. The function is called with false when the
// action is performed or redone and with true when it is undone, and Test.hit keeps the value and
// the thread of each call, which gives false, true, false.
TEST (EngineServices, ScriptUndoActionsRunOnTheScriptingThread)
{
    MainController mc;
    script_processor_test::AudioHarness audio (mc); // compiles and callbacks on the scripting thread
    InterfaceProcessor p (&mc);
    setScript (p, makeScript ("const var ok = Engine.performUndoAction({}, function(isUndo) { Test.hit(\"f\", isUndo); });\n"
                             "Test.hit(\"ok\", ok);\n"));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());

    auto calls = p.hitsNamed ("f");
    // The action is performed while the script compiles, so the hit is there without waiting,
    // along with the true that performUndoAction returned.
    ASSERT_EQ (calls.size(), 1) << "performed once before it returned";
    EXPECT_FALSE ((bool) calls[0].value);
    EXPECT_TRUE ((bool) p.hitsNamed ("ok")[0].value);

    runOnScriptThreadOf (p, mc, "Engine.undo();");
    // The job runs on another thread, so the second hit has to be waited for.
    ASSERT_TRUE (pumpUntil ([&] { return p.hitsNamed ("f").size() == 2; }, 5000));
    calls = p.hitsNamed ("f");
    EXPECT_TRUE ((bool) calls[1].value);
    EXPECT_EQ (calls[1].threadName, "Javascript Thread");

    runOnScriptThreadOf (p, mc, "Engine.redo();");
    ASSERT_TRUE (pumpUntil ([&] { return p.hitsNamed ("f").size() == 3; }, 5000));
    EXPECT_FALSE ((bool) p.hitsNamed ("f")[2].value);

    // After a recompile the old function's engine is gone: the step fails and is dropped.
    setScript (p, makeScript ("Test.hit(\"recompiled\", 1);\n"));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    auto* um = mc.getControlUndoManager();
    // Called on the undo manager itself and not through the new script. The recorded step still
    // refers to the function of the script that was just replaced.
    um->undo();
    EXPECT_FALSE (um->canUndo() || um->canRedo()) << "the failing step emptied the history";
    // Leaves time for a late call to arrive. The count has to stay at 3: the perform, the undo and
    // the redo.
    test::pumpMessages (100);
    EXPECT_EQ (p.hitsNamed ("f").size(), 3);
}

// Covers three functions that misbehave: one that raises an error, one that clears the history
// from inside its own undo, and a value that is no function at all. In each case the undo manager
// is asked afterwards what it still holds.
TEST (EngineServices, UndoFunctionErrorsRaiseAndHostileFunctionsLoseNothing)
{
    MainController mc;
    script_processor_test::AudioHarness audio (mc);
    InterfaceProcessor p (&mc);
    setScript (p, makeScript ("Engine.performUndoAction({}, function(isUndo) { notDefinedAnywhere(isUndo); });\n"));
    const auto r = compileAndWait (p);
    EXPECT_TRUE (r.r.failed());
    EXPECT_TRUE (r.r.getErrorMessage().contains ("This expression is not a function")) << r.r.getErrorMessage();
    // Column 25 is the opening bracket of the call, since "Engine.performUndoAction" takes columns
    // 1 to 24. The error arises inside the function, further to the right, but is reported where
    // the action was performed.
    EXPECT_TRUE (r.r.getErrorMessage().startsWith ("Line 1, column 25")) << "located at the performUndoAction call";
    EXPECT_FALSE (mc.getControlUndoManager()->canUndo()) << "a failed step is not kept";

    // A function that clears the history while it is undone changes nothing of it (a script
    // transaction is undone at once on the scripting thread); one that is no function is refused.
    mc.getControlUndoManager()->beginNewTransaction (ScriptUndoableAction::scriptTransactionName);
    setScript (p, makeScript ("const var a = Engine.performUndoAction({}, function(u) { if (u) Engine.clearUndoHistory(); Test.hit(\"g\", u); });\n"
                             "Test.hit(\"notAFunction\", Engine.performUndoAction({}, 5));\n"));
    ASSERT_TRUE (compileAndWait (p).r.wasOk());
    // The refusal is a false result and not an error: the compile above succeeded with this call
    // in the script.
    EXPECT_FALSE ((bool) p.hitsNamed ("notAFunction")[0].value);
    ASSERT_TRUE (mc.getControlUndoManager()->canUndo());
    runOnScriptThreadOf (p, mc, "Engine.undo();");
    // The first g came from performing the action, the second comes from its undo. The function
    // clears before it hits, so by the second g the clear has been called.
    ASSERT_TRUE (pumpUntil ([&] { return p.hitsNamed ("g").size() == 2; }, 5000));
    EXPECT_EQ (p.hitsNamed ("g")[1].threadName, "Javascript Thread");

    // The hit comes from inside the undo: a later job on the same thread runs once it returned.
    runOnScriptThreadOf (p, mc, "Test.hit(\"afterUndo\", 1);");
    ASSERT_TRUE (pumpUntil ([&] { return p.hitsNamed ("afterUndo").size() == 1; }, 5000));
    EXPECT_TRUE (mc.getControlUndoManager()->canRedo()) << "the history survived the clear inside the undo";
}

// The refusal must have two effects: the call returns false, and no step is left behind that an
// undo could later run.
TEST (EngineServices, UndoActionsFromTheAudioThreadAreRefused)
{
    ApiTreeFixture f;
    auto& engine = *f.objects.engine;
    auto* um = f.tree.mc.getControlUndoManager();
    // Starts at -1, so a call that was never reached cannot be taken for a refusal, which gives 0.
    std::atomic<int> result { -1 };

    std::thread audio ([&]
    {
        // Makes this plain thread count as an audio thread. It has to come before the call, which
        // is judged by the thread it is made on.
        f.tree.mc.getKillStateHandler().addAudioThreadId();
        // The function is a valid one, so the thread is the only reason left for the refusal.
        result = engine.performUndoAction (juce::var(), f.eval ("(function(u) {})")) ? 1 : 0;
    });
    // After the join no second thread touches the tree, so the result and the history can be read.
    audio.join();

    EXPECT_EQ (result.load(), 0);
    EXPECT_FALSE (um->canUndo()) << "nothing that never ran is stored";
}

//==============================================================================
juce::String runPython (const juce::String& code, const juce::StringArray& args = {})
{
    // The code goes through a temporary file, and the arguments reach it as sys.argv[1] and
    // onwards. The file is deleted before the exit code is checked, so it is gone after a failing
    // run too.
    const auto script = juce::File::createTempFile (".py");
    script.replaceWithText (code);
    const auto command = test::pythonScriptCommand ("python3", script, args);
    juce::String out;
    const int rc = test::runProgram (command, &out);
    script.deleteFile();
    // A failing script is recorded together with its output, and the output is returned all the
    // same, so the caller goes on with whatever was printed.
    EXPECT_EQ (rc, 0) << out;
    return out;
}

// JUCE's memory-block text form, written independently.
const char* const juceBase64Python = R"(
import sys
TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
def decode(text):
    count, _, body = text.partition(".")
    count = int(count)
    bits = 0; nbits = 0; out = bytearray()
    for ch in body:
        bits |= TABLE.index(ch) << nbits
        nbits += 6
        while nbits >= 8 and len(out) < count:
            out.append(bits & 0xff); bits >>= 8; nbits -= 8
    return bytes(out[:count])
def encode(data):
    chars = []; bits = 0; nbits = 0
    for b in data:
        bits |= b << nbits; nbits += 8
        while nbits >= 6:
            chars.append(TABLE[bits & 63]); bits >>= 6; nbits -= 6
    if nbits > 0:
        chars.append(TABLE[bits & 63])
    return str(len(data)) + "." + "".join(chars)
)";

// Checks the text form in both directions against tools that share no code with the engine. Text
// made by the engine is unpacked by Python and zstd, and text made by them is unpacked by the
// engine, so a mistake made alike in the engine's packing and unpacking would still show.
TEST (EngineServices, CompressedJsonIsZstdInJuceBase64BothWays)
{
    if (! test::isProgramAvailable ({ "zstd", "--version" }) || ! test::isProgramAvailable ({ "python3", "--version" }))
        GTEST_SKIP() << "zstd or python3 missing (scripts/setup.sh installs them)";

    ApiTreeFixture f;
    const auto text = f.eval ("Engine.compressJSON({\"a\": [1, 2.5], \"b\": \"x\"})").toString();
    // The dot parts the byte count from the characters that carry the data.
    ASSERT_TRUE (text.containsChar ('.'));

    const auto folder = test::createUniqueTemporaryFolder ("compressed_json");
    const auto frame = folder.getChildFile ("frame.zst");
    // Each character carries 6 bits, the lowest first, so four characters make three bytes. The
    // count in front of the dot tells the decoder where to stop.
    runPython (juce::String (juceBase64Python) + "open(sys.argv[2], 'wb').write(decode(sys.argv[1]))\n", { text, frame.getFullPathName() });

    juce::String out;
    // An exit code of 0 means that the zstd tool took the decoded bytes as a complete frame.
    ASSERT_EQ (test::runProgram ({ "zstd", "-d", "-f", frame.getFullPathName(), "-o", folder.getChildFile ("plain").getFullPathName() }, &out), 0) << out;
    juce::MemoryBlock plain;
    folder.getChildFile ("plain").loadFileAsData (plain);
    // There must be something besides the zero byte. The check also guards the next line, where an
    // empty block would make the index run below zero.
    ASSERT_GT (plain.getSize(), 1u);
    EXPECT_EQ (plain[plain.getSize() - 1], 0) << "the text ends with its zero byte";
    // The length leaves out the closing zero byte, which is not part of the JSON text.
    const juce::String json = juce::String::fromUTF8 ((const char*) plain.getData(), (int) plain.getSize() - 1);
    EXPECT_FALSE (json.containsChar ('\n')) << "one line";
    EXPECT_TRUE (juce::JSON::parse (json).getProperty ("b", {}) == juce::var ("x"));

    // The other way: the zstd tool at level 19 and the independent encoder.
    folder.getChildFile ("in.json").replaceWithText ("{\"k\": [3, 4], \"pi\": 3.141592653589793}");
    // This input has no zero byte at its end, unlike the engine's own text, so both kinds have to
    // be readable.
    ASSERT_EQ (test::runProgram ({ "zstd", "-19", "-f", folder.getChildFile ("in.json").getFullPathName(), "-o", folder.getChildFile ("in.zst").getFullPathName() }, &out), 0) << out;
    const auto encoded = runPython (juce::String (juceBase64Python) + "sys.stdout.write(encode(open(sys.argv[1], 'rb').read()))\n",
                                    { folder.getChildFile ("in.zst").getFullPathName() }).trim();
    f.fixture.engine.getRootObject()->setProperty ("encoded", encoded);
    EXPECT_EQ ((int) f.eval ("Engine.uncompressJSON(encoded).k[1]"), 4);
    // The value has 15 significant digits and comes back whole, unlike the file form of
    // dumpAsJSON, which rounds to eight places.
    EXPECT_DOUBLE_EQ ((double) f.eval ("Engine.uncompressJSON(Engine.compressJSON({\"v\": 0.123456789012345})).v"), 0.123456789012345);

    // RFC Base64, a false byte count, a frame claiming 4 GB: void.
    f.fixture.engine.getRootObject()->setProperty ("rfc", juce::Base64::toBase64 ("{\"a\":1}"));
    // Standard Base64 has no dot and so no byte count in front. The text inside is also plain JSON
    // and not a zstd frame.
    EXPECT_TRUE (f.eval ("Engine.uncompressJSON(rfc)").isVoid());
    // The count promises 900 bytes, while three characters carry 18 bits, which is two whole
    // bytes.
    EXPECT_TRUE (f.eval ("Engine.uncompressJSON(\"900.ABC\")").isVoid());

    // A zstd frame header that declares 4 GB of content: magic, a descriptor with an 8-byte
    // content size, the window byte and the size.
    const unsigned char claim[] = { 0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x00, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0 };
    // Wrapped in the text form that the engine accepts, so the refusal concerns the frame and not
    // its wrapping.
    f.fixture.engine.getRootObject()->setProperty ("huge", juce::MemoryBlock (claim, sizeof (claim)).toBase64Encoding());
    EXPECT_TRUE (f.eval ("Engine.uncompressJSON(huge)").isVoid());

    folder.deleteRecursively();
}

// Saves and loads by name in the user preset folder, then tries the ways in which a name could
// lead out of it: parent steps, links to outside files and links whose text and real target
// differ. Refusals leave run without an error, so they are seen from the files, the void results
// and the log.
TEST (EngineServices, JsonFilesStayInTheUserPresetFolderWithNewlinesAndEightPlaces)
{
    test::TemporaryAppData appData;
    ApiTreeFixture f;
    const auto folder = FrontendHandler::getProductDataFolder().getChildFile ("User Presets");
    folder.createDirectory();

    EXPECT_EQ (f.run ("Engine.dumpAsJSON({\"a\": 0.123456789123, \"b\": [1, 2]}, \"data.json\");"), "");
    const auto text = folder.getChildFile ("data.json").loadFileAsString();
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_TRUE (text.containsChar ('\n'));
    // 0.123456789123 rounded to eight places is 0.12345679, and that rounded number is what the
    // load below returns.
    EXPECT_TRUE (text.contains ("0.12345679")) << text;
    EXPECT_DOUBLE_EQ ((double) f.eval ("Engine.loadFromJSON(\"data.json\").a"), 0.12345679);

    // A plain number is neither an object nor an array: no file is made and the script goes on.
    EXPECT_EQ (f.run ("Engine.dumpAsJSON(5, \"five.json\");"), "");
    EXPECT_FALSE (folder.getChildFile ("five.json").exists());
    EXPECT_EQ (f.run ("Engine.dumpAsJSON([1, 2], \"array.json\");"), "");
    EXPECT_EQ ((int) f.eval ("Engine.loadFromJSON(\"array.json\")[1]"), 2);

    // Names that leave the folder, folders, missing files, deep nesting: void, nothing written.
    EXPECT_EQ (f.run ("Engine.dumpAsJSON([1], \"../escape.json\");"), "");
    EXPECT_FALSE (folder.getSiblingFile ("escape.json").exists());
    folder.getChildFile ("sub").createDirectory();
    // A folder, a missing file and an empty name all give void and not an error.
    EXPECT_TRUE (f.eval ("Engine.loadFromJSON(\"sub\")").isVoid());
    EXPECT_TRUE (f.eval ("Engine.loadFromJSON(\"missing.json\")").isVoid());
    EXPECT_TRUE (f.eval ("Engine.loadFromJSON(\"\")").isVoid());

    // A save follows a link at the name only while it stays in the folder: a link to a file
    // outside, or to a name outside that does not exist yet, is refused and the file is left.
    const auto outside = folder.getSiblingFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("theirs.json").replaceWithText ("[0]");
    // In JUCE the object is the target and the argument is the link to make, so User
    // Presets/linked.json points to outside/theirs.json.
    outside.getChildFile ("theirs.json").createSymbolicLink (folder.getChildFile ("linked.json"), true);
    outside.getChildFile ("new.json").createSymbolicLink (folder.getChildFile ("dangling.json"), true);
    EXPECT_EQ (f.run ("Engine.dumpAsJSON([1], \"linked.json\");"), "");
    EXPECT_EQ (f.run ("Engine.dumpAsJSON([1], \"dangling.json\");"), "");
    EXPECT_EQ (outside.getChildFile ("theirs.json").loadFileAsString(), "[0]");
    EXPECT_FALSE (outside.getChildFile ("new.json").exists());
    // The refused save must not have put a regular file in the place of the link either.
    EXPECT_TRUE (folder.getChildFile ("linked.json").isSymbolicLink());
    EXPECT_TRUE (f.eval ("Engine.loadFromJSON(\"linked.json\")").isVoid()) << "a load keeps to the folder as a save does";
    folder.getChildFile ("data.json").createSymbolicLink (folder.getChildFile ("alias.json"), true);
    EXPECT_EQ (f.run ("Engine.dumpAsJSON([7], \"alias.json\");"), "");
    // data.json held an object until now. Finding 7 at index 0 shows that the save went through
    // the link to the file behind it.
    EXPECT_EQ ((int) f.eval ("Engine.loadFromJSON(\"data.json\")[0]"), 7) << "a link inside is saved through";
    EXPECT_TRUE (folder.getChildFile ("alias.json").isSymbolicLink());

    // A link whose text passes ".." after a link is saved where the system (and the folder's
    // check) resolves it, never where the text would lead without the link.
    const auto elsewhere = folder.getSiblingFile ("elsewhere");
    const auto inward = test::LinksThroughParent::inward (folder, elsewhere, "hop-in.json");
    const auto outward = test::LinksThroughParent::outward (folder, elsewhere, "hop-out.json");
    // Taken after the links have been set up, so what their making added is not counted as a
    // change.
    const auto elsewhereBefore = test::describeFolderContents (elsewhere);
    {
        LogCapture log;
        EXPECT_EQ (f.run ("Engine.dumpAsJSON([8], \"hop-in.json\");"), "");
        EXPECT_FALSE (logContains (log, "dumpAsJSON")) << "the save inside says nothing";
    }
    {
        // A log of its own for each save, so a message from one cannot be taken for the other's.
        LogCapture log;
        EXPECT_EQ (f.run ("Engine.dumpAsJSON([9], \"hop-out.json\");"), "");
        EXPECT_TRUE (logContains (log, "dumpAsJSON: no file for the name hop-out.json")) << "the refusal reaches the console";
    }
    // For each link systemPlace is where the system resolves it and textPlace is where its text
    // alone would lead. The first save has to arrive at the former, and the second must leave
    // nothing at the latter.
    EXPECT_TRUE (inward.systemPlace.loadFileAsString().contains ("8")) << inward.systemPlace.loadFileAsString();
    EXPECT_FALSE (outward.textPlace.exists());
    EXPECT_EQ (test::describeFolderContents (elsewhere), elsewhereBefore) << "nothing is written outside";

    // The brackets are balanced, so the text is valid JSON and only its depth stands against it. A
    // parser that calls itself once per level could run out of stack at 100000 levels.
    folder.getChildFile ("deep.json").replaceWithText (juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000));
    EXPECT_TRUE (f.eval ("Engine.loadFromJSON(\"deep.json\")").isVoid());

    // A self-referencing value is a located error, not a crash.
    EXPECT_NE (f.run ("var o = {}; o.self = o; Engine.dumpAsJSON(o, \"self.json\");"), "");
}

// Saves a small file, then a larger one over it while the disk is full. The failure is reported on
// the console and not raised in the script, so run still returns an empty text.
TEST (EngineServices, AJsonFileThatRunsOutOfSpaceIsAnErrorAndKeepsTheOldFile)
{
    test::TemporaryAppData appData;
    ApiTreeFixture f;
    const auto folder = FrontendHandler::getProductDataFolder().getChildFile ("User Presets");
    folder.createDirectory();
    ASSERT_EQ (f.run ("Engine.dumpAsJSON([1], \"data.json\");"), "");
    const auto before = folder.getChildFile ("data.json").loadFileAsString();

    LogCapture log;

    {
        // The shortage ends with this scope, so the checks below work on a disk with space again.
        const test::FullDisk full;
        // The hundred texts have 24 or 25 characters each, 2490 in all before the quotes and
        // commas, against the few bytes of [1].
        EXPECT_EQ (f.run ("var big = []; for (var i = 0; i < 100; i++) big.push(\"a value of some length \" + i);"
                          "Engine.dumpAsJSON(big, \"data.json\");"), "");
    }

    EXPECT_TRUE (logContains (log, "dumpAsJSON: Can't write " + folder.getChildFile ("data.json").getFullPathName() + ": "))
        << "the failed write reaches the console, with the file and the reason";
    EXPECT_EQ (folder.getChildFile ("data.json").loadFileAsString(), before) << "the old file is untouched";
    // The one child is data.json itself; a temporary file left over from the failed save would
    // make it 2.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "nothing is left beside it";
}

// The same tree is handed over once as plain bytes and once gzipped, both in JUCE's text form. The
// engine is not told which is which, and the two XML texts have to be equal.
TEST (EngineServices, ValueTreeTextFromGzipAndPlainFormsIsTheSameValidXml)
{
    ApiTreeFixture f;
    juce::ValueTree tree ("Root");
    // The ampersand has to be escaped in the XML, which makes the xmllint check below more than a
    // formality.
    tree.setProperty ("name", "a & b", nullptr);
    tree.appendChild (juce::ValueTree ("Child", { { "value", 0.5 } }), nullptr);

    juce::MemoryOutputStream plain;
    tree.writeToStream (plain);
    juce::MemoryOutputStream zipped;
    {
        // The compressor writes its last bytes when it is destroyed, so this scope has to close
        // before zipped is read.
        juce::GZIPCompressorOutputStream gz (zipped, 9);
        tree.writeToStream (gz);
    }

    f.fixture.engine.getRootObject()->setProperty ("plain", plain.getMemoryBlock().toBase64Encoding());
    f.fixture.engine.getRootObject()->setProperty ("zipped", zipped.getMemoryBlock().toBase64Encoding());
    const auto a = f.eval ("Engine.decodeBase64ValueTree(plain)").toString();
    const auto b = f.eval ("Engine.decodeBase64ValueTree(zipped)").toString();
    EXPECT_EQ (a, b);
    EXPECT_TRUE (a.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    EXPECT_FALSE (a.containsChar ('\r'));

    if (test::isProgramAvailable ({ "xmllint", "--version" }))
    {
        const auto file = juce::File::createTempFile (".xml");
        file.replaceWithText (a);
        juce::String out;
        EXPECT_EQ (test::runProgram ({ "xmllint", "--noout", file.getFullPathName() }, &out), 0) << out;
        file.deleteFile();
    }

    // Besides the empty text: "abc" has no dot and so no count, "5.AAAA" carries 24 bits, three
    // bytes where five are promised, and 99999999999 does not fit into a 32-bit count. Each gives
    // an empty text.
    for (auto bad : { "", "abc", "5.AAAA", "99999999999.A" })
        EXPECT_EQ (f.eval ("Engine.decodeBase64ValueTree(\"" + juce::String (bad) + "\")").toString(), "") << bad;
}

//==============================================================================
TEST (EngineServices, ClipboardAgreesWithAnotherXClient)
{
    // Held for the whole test because the clipboard belongs to the display and not to this
    // program, so another user of it could change the content between two steps.
    const quor::test::ClipboardLock clipboardLock;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr || ! test::isProgramAvailable ({ "xclip", "-version" }))
        GTEST_SKIP() << "needs a display and xclip";

    ApiTreeFixture f;
    // xclip starts as a process of its own and connects to the display: at twice the cores
    // beside a full load that took over 5 s once, so each wait for it allows 30 s.
    constexpr int xclipWaitMs = 30000;
    EXPECT_EQ (f.run ("Engine.copyToClipboard(\"from the script\");"), "");
    // This read stays inside the program, so it does not show yet that another client can get the
    // text.
    EXPECT_EQ (f.eval ("Engine.getClipboardContent()").toString(), "from the script");

    // xclip reads our selection while the message loop serves it.
    test::BackgroundProgram reader;
    // Started in the background because xclip gets the text from this program's message loop. A
    // call that blocked this thread until xclip ended would leave both waiting for each other.
    ASSERT_TRUE (reader.start ({ "xclip", "-o", "-selection", "clipboard" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! reader.isRunning(); }, xclipWaitMs));
    EXPECT_EQ (reader.getOutput(), "from the script");

    // xclip serves the selection from a copy of itself in the background: led away from the
    // output, that copy does not hold the output open, so the shell's exit ends the run.
    test::BackgroundProgram writer;
    // With -loops 1 xclip serves one request and then ends, so its background copy does not stay
    // behind after the text has been read.
    ASSERT_TRUE (writer.start ({ "sh", "-c", "printf 'from xclip' | xclip -i -loops 1 -selection clipboard > /dev/null 2>&1" }));
    ASSERT_TRUE (pumpUntil ([&] { return ! writer.isRunning(); }, xclipWaitMs));
    // Polled and not read once, because the text now comes from another process.
    ASSERT_TRUE (pumpUntil ([&] { return f.eval ("Engine.getClipboardContent()").toString() == "from xclip"; }, xclipWaitMs));
}

// First replaces the browser launch by a list, then the window function by a fixed answer, so
// neither a browser nor a window opens. In both parts the script call returns before anything
// happens, and the result is waited for.
TEST (EngineServices, WebsitesOpenOnceAfterTheDelayAndWindowsAnswerTheScript)
{
    ApiTreeFixture f;
    juce::StringArray launched;
    auto previous = ScriptingApi::Engine::setWebsiteLauncher ([&] (const juce::URL& u) { launched.add (u.toString (true)); });

    // The empty address and the one made of a parameter alone are dropped, so of the three calls
    // just the last may arrive.
    EXPECT_EQ (f.run ("Engine.openWebsite(\"\"); Engine.openWebsite(\"?a=1\"); Engine.openWebsite(\"https://example.org/x?a=1\");"), "");
    EXPECT_EQ (launched.size(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return launched.size() > 0; }, 5000));
    // The wait goes on after the first launch, so a second one that came late would still be
    // counted.
    test::pumpMessages (400);
    ASSERT_EQ (launched.size(), 1);
    // The argument true of toString keeps the parameters, so the ?a=1 can be compared.
    EXPECT_EQ (launched[0], "https://example.org/x?a=1");
    ScriptingApi::Engine::setWebsiteLauncher (previous);

    // Yes/no windows answer the script with true or false, on the scripting thread.
    MainController mc;
    script_processor_test::AudioHarness audio (mc);
    InterfaceProcessor p (&mc);

    for (bool answer : { true, false })
    {
        ScopedWindowAnswer window (answer);
        // Drops the hits of the pass before, otherwise its answer would already satisfy the wait
        // below.
        p.clearHits();
        setScript (p, makeScript ("Test.hit(\"result\", Engine.showYesNoWindow(\"T\", \"M\", function(ok) { Test.hit(\"answer\", ok); }));\n"));
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
        // The call itself gives no result, since the question is still open when it returns; the
        // answer comes through the function.
        EXPECT_TRUE (p.hitsNamed ("result")[0].value.isUndefined());
        ASSERT_TRUE (pumpUntil ([&] { return p.hitsNamed ("answer").size() == 1; }, 5000));
        // The type is checked first because a number 1 or 0 would turn into the same bool on the
        // next line.
        EXPECT_TRUE (p.hitsNamed ("answer")[0].value.isBool());
        EXPECT_EQ ((bool) p.hitsNamed ("answer")[0].value, answer);
        EXPECT_EQ (p.hitsNamed ("answer")[0].threadName, "Javascript Thread");
        EXPECT_EQ (window.titles[0], "T");
    }
}

// Run without a display by its own test command (scripting/CMakeLists.txt), as a headless host
// or render runs the engine. Every window the engine asks for (a message, a yes/no question, a
// script's, a preset overwrite's) goes to the log and is answered no: JUCE's alert window needs a
// screen to lay itself out on, and without one it crashed the program as it was made.
TEST (EngineServicesWithoutADisplay, EveryWindowGoesToTheLogAndIsAnsweredNo)
{
    if (test::hasDisplay())
        GTEST_SKIP() << "run by the test command without a display";

    test::TemporaryAppData appData;
    // Counted at the start and compared at the end, so windows that exist already do not disturb
    // the check.
    const auto windows = juce::TopLevelWindow::getNumTopLevelWindows();

    {
        LogCapture log;
        PresetHandler::showMessageWindow ("A message", "shown to nobody", 0);
        EXPECT_TRUE (logContains (log, "A message: shown to nobody"));
        EXPECT_FALSE (PresetHandler::showYesNoWindow ("A question", "asked of nobody", 1));
        EXPECT_TRUE (logContains (log, "A question: asked of nobody"));

        // A name window gives no name, a chooser no file.
        EXPECT_EQ (PresetHandler::getCustomName ("Preset", {}, "typed before"), "");
        PresetHandler::ChooserRequest request;
        request.title = "Choose a file";
        EXPECT_EQ (PresetHandler::chooseFile (request), juce::File());
        // The second request differs in its mode alone, so files and folders are both covered; an
        // empty File means that nothing was chosen.
        request.mode = PresetHandler::ChooserRequest::Mode::chooseFolder;
        EXPECT_EQ (PresetHandler::chooseFile (request), juce::File());
    }

    // From another thread, under the message thread's lock, as the engine's threads ask.
    {
        LogCapture log;
        // Starts as true, so a false afterwards can only have come from the call.
        bool answer = true;
        std::thread asking ([&] { answer = PresetHandler::showYesNoWindow ("From a thread", "asked", 2); });

        // The asking thread needs the message thread's lock, which it gets while messages are
        // pumped. Joining it at once could leave both threads waiting. The outcome is kept for
        // later and not asserted here, because leaving the test with the thread still joinable
        // would end the program.
        const auto logged = pumpUntil ([&] { return logContains (log, "From a thread: asked"); }, 10000);
        asking.join();
        EXPECT_TRUE (logged);
        // Read after the join, so the other thread has finished writing it.
        EXPECT_FALSE (answer);
    }

    // A script's message box and question.
    MainController mc;
    script_processor_test::AudioHarness audio (mc);
    InterfaceProcessor p (&mc);
    {
        LogCapture log;
        setScript (p, makeScript ("Engine.showMessageBox(\"Script message\", \"to the log\", 0);\n"
                                  "Engine.showYesNoWindow(\"Script question\", \"to the log\", function(ok) { Test.hit(\"answer\", ok); });\n"));
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
        ASSERT_TRUE (pumpUntil ([&] { return p.hitsNamed ("answer").size() == 1; }, 5000));
        // The no from the log's answer reaches the script like one from a real window: the
        // function is called with false.
        EXPECT_FALSE ((bool) p.hitsNamed ("answer")[0].value);
        EXPECT_TRUE (logContains (log, "Script message: to the log"));
        EXPECT_TRUE (logContains (log, "Script question: to the log"));
    }

    // A script's file choosers ask nobody: the log says why, and the callback is not called.
    {
        LogCapture log;
        p.clearHits();
        setScript (p, makeScript ("FileSystem.browse(\"\", false, \"*.txt\", function(f) { Test.hit(\"chosen\", f); });\n"
                                  "FileSystem.browseForDirectory(\"\", function(f) { Test.hit(\"chosen\", f); });\n"));
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
        ASSERT_TRUE (pumpUntil ([&] { return logContains (log, "Open file: this needs a window and there is no screen to show one on"); }, 5000));
        ASSERT_TRUE (pumpUntil ([&] { return logContains (log, "Browse for directory: this needs a window"); }, 5000));
        // The log lines show that the choosers were reached; the extra time would let a callback
        // arrive if one were still on its way.
        test::pumpMessages (100);
        EXPECT_TRUE (p.hitsNamed ("chosen").isEmpty());
    }

    // A save over the loaded preset asks first: unanswered, the file is kept.
    {
        LoadedPresetFixture loaded;
        const auto before = loaded.x.loadFileAsString();

        LogCapture log;
        EXPECT_EQ (loaded.f.run ("Engine.saveUserPreset(\"X\");"), "");
        ASSERT_TRUE (pumpUntil ([&] { return logContains (log, "Confirm overwrite"); }, 5000));
        // The question is logged before the save could go on, so the file is compared after a
        // further wait in which a write would have shown.
        test::pumpMessages (100);
        EXPECT_EQ (loaded.x.loadFileAsString(), before);
    }

    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windows) << "a window was made";
}

//==============================================================================
using AudioHost = pool_test::FakeHost;

// Loads a file made by sox through the pool and compares each sample with a second export of the
// same file by sox. It then changes a result and loads again, which shows whether the script got a
// copy or the pool's own data.
TEST (EngineServices, PooledAudioFilesLoadAsCopiesOfTheirSamples)
{
    if (! test::isProgramAvailable ({ "sox", "--version" }))
        GTEST_SKIP() << "sox missing (scripts/setup.sh installs it)";

    ApiTreeFixture f;
    const auto folder = test::createUniqueTemporaryFolder ("pooled_audio");
    AudioHost host (folder);
    PoolCollection pools (host, host.project, false);
    f.tree.mc.setResourcePools (&pools, &host);

    // {PROJECT_FOLDER}stereo.wav in the scripts below leads to this file in the AudioFiles folder.
    const auto wav = folder.getChildFile ("AudioFiles/stereo.wav");
    wav.getParentDirectory().createDirectory();
    juce::String out;
    // Each channel gets its own tone, 440 and 660 Hz, so swapped channels would show. 0.01 seconds
    // at 44100 Hz are 441 frames.
    ASSERT_EQ (test::runProgram ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point", wav.getFullPathName(),
                                   "synth", "0.01", "sine", "440", "sine", "660" }, &out), 0) << out;
    const auto raw = folder.getChildFile ("stereo.raw");
    ASSERT_EQ (test::runProgram ({ "sox", wav.getFullPathName(), "-t", "f32", raw.getFullPathName() }, &out), 0) << out;
    juce::MemoryBlock samples;
    raw.loadFileAsData (samples);
    const auto* interleaved = static_cast<const float*> (samples.getData());
    // A frame is two floats of 4 bytes, so 441 frames take 3528 bytes.
    const int numFrames = (int) (samples.getSize() / (2 * sizeof (float)));

    const auto loaded = f.eval ("Engine.loadAudioFileIntoBufferArray(\"{PROJECT_FOLDER}stereo.wav\")");
    ASSERT_TRUE (loaded.isArray());
    ASSERT_EQ (loaded.size(), 2);

    for (int c = 0; c < 2; ++c)
    {
        auto* buffer = dynamic_cast<VariantBuffer*> (loaded[c].getObject());
        ASSERT_NE (buffer, nullptr);
        // The length has to match before the loop, which runs to numFrames in both.
        ASSERT_EQ (buffer->size, numFrames);

        // The raw data alternates between the channels: frame i of channel c is at 2 * i + c, so
        // frame 10 of the second channel is at 21.
        for (int i = 0; i < numFrames; ++i)
            ASSERT_FLOAT_EQ ((*buffer)[i], interleaved[2 * i + c]) << c << ":" << i;
    }

    // Writing into a result never reaches the pool.
    EXPECT_EQ (f.run ("var a = Engine.loadAudioFileIntoBufferArray(\"{PROJECT_FOLDER}stereo.wav\"); a[0][10] = 5.0;"), "");
    auto again = f.eval ("Engine.loadAudioFileIntoBufferArray(\"{PROJECT_FOLDER}stereo.wav\")");
    // Index 20 is frame 10 of the first channel, the sample that the script set to 5.0 in its own
    // copy. A sine from sox stays within 1, so the two cannot be confused.
    EXPECT_FLOAT_EQ ((*dynamic_cast<VariantBuffer*> (again[0].getObject()))[10], interleaved[20]);
    EXPECT_TRUE (toStrings (f.eval ("Engine.loadAudioFilesIntoPool()")).contains ("{PROJECT_FOLDER}stereo.wav"));

    LogCapture log;
    EXPECT_TRUE (f.eval ("Engine.loadAudioFileIntoBufferArray(\"{PROJECT_FOLDER}missing.wav\")").isVoid());
    EXPECT_TRUE (logContains (log, "missing.wav wasn't found."));

    // The pools and the host were declared after the tree and end before it, so the tree's
    // pointers to them are cleared first.
    f.tree.mc.setResourcePools (nullptr, nullptr);
    folder.deleteRecursively();
}

// A project audio file that is no regular file: the script's error gives the reason, where it
// said the file "wasn't found" while it was there.
TEST (EngineServices, APooledAudioFileThatIsNoRegularFileGivesTheReason)
{
    ApiTreeFixture f;
    const auto folder = test::createUniqueTemporaryFolder ("pooled_audio_refused");
    AudioHost host (folder);
    PoolCollection pools (host, host.project, false);
    // The controller gets plain pointers to two locals, which are taken back at the end of the
    // test.
    f.tree.mc.setResourcePools (&pools, &host);
    const auto audio = folder.getChildFile ("AudioFiles");
    audio.createDirectory();
    ::mkfifo (audio.getChildFile ("fifo.wav").getFullPathName().toRawUTF8(), 0600);
    audio.getChildFile ("folder.wav").createDirectory();

    // Nobody writes into the fifo, so an ordinary blocking open for reading would wait without
    // end. The reason has to be found without one.
    for (const char* name : { "fifo.wav", "folder.wav" })
    {
        SCOPED_TRACE (name);
        // A log of its own for each name, so the message for the fifo cannot count for the folder.
        LogCapture log;
        EXPECT_TRUE (f.eval (juce::String ("Engine.loadAudioFileIntoBufferArray(\"{PROJECT_FOLDER}") + name + "\")").isVoid());
        EXPECT_TRUE (logContains (log, juce::String ("loadAudioFileIntoBufferArray: {PROJECT_FOLDER}") + name + " can't be read: it is not a regular file"));
        EXPECT_FALSE (logContains (log, "wasn't found"));
    }

    f.tree.mc.setResourcePools (nullptr, nullptr);
    folder.deleteRecursively();
}

// An empty font name is accepted and leaves the global font at height 13. The calls after it have
// no effect here and are checked for the kind of empty value they return.
TEST (EngineServices, GlobalFontAndDocumentedNoOps)
{
    ApiTreeFixture f;
    EXPECT_EQ (f.run ("Engine.setGlobalFont(\"\");"), "");
    EXPECT_FLOAT_EQ (f.tree.mc.getFontHandler().getGlobalFont().getHeight(), 13.0f);
    EXPECT_TRUE (f.eval ("Engine.getSampleFilesFromDirectory(\"\", true)").isVoid());
    EXPECT_TRUE (f.eval ("Engine.getExtraDefinitionsInBackend()").isVoid());
    // JUCE tells undefined from void, so this call returns another kind of nothing than the two
    // above.
    EXPECT_TRUE (f.eval ("Engine.loadFontAs(\"x\", \"y\")").isUndefined());
    // The width depends on the font in use, so the check asks for a positive number and no exact
    // one.
    EXPECT_GT ((double) f.eval ("Engine.getStringWidth(\"Hello\", \"Default\", 13.0, 0.0)"), 0.0);
}

//==============================================================================
TEST (EngineServices, SampleMethodsWithoutASamplerDoNothingAndTheUnboundSamplerSaysWhy)
{
    ApiTreeFixture f;

    // No sampler in the tree: the reload and the sharing rule have nothing to reload.
    EXPECT_EQ (f.run ("Engine.reloadAllSamples(); Engine.setAllowDuplicateSamples(false); Engine.setAllowDuplicateSamples(true);"), "");
    // The last call decides, and after setAllowDuplicateSamples(true) the pool reports that
    // duplicates are shared.
    EXPECT_TRUE (f.tree.mc.getSampleManager().getModulatorSamplerSoundPool().isSharingDuplicateSamples());

    // The documented fallbacks stay, and say nothing.
    EXPECT_TRUE (f.eval ("Engine.getSettingsWindowObject()").isVoid());
    EXPECT_TRUE (f.eval ("Engine.getLorisManager()").isVoid());
    EXPECT_TRUE (f.eval ("Engine.quit()").isUndefined());

    // The Sampler has no sampler module: its fallbacks, with their texts on the console.
    struct Case { const char* call; const char* text; };
    // The texts do not always repeat the name used in the script: clearSampleMap reports clear(),
    // and setMultiGroupIndex reports setActiveGroup().
    const Case cases[] = {
        { "Sampler.loadSampleMap(\"x\")", "loadSampleMap() only works with Samplers." },
        { "Sampler.clearSampleMap()", "clear() only works with Samplers." },
        { "Sampler.setMultiGroupIndex(1, 2)", "setActiveGroup() only works with Samplers." },
        { "Sampler.loadSampleMapFromJSON([])", "Invalid sampler call" },
    };

    for (const auto& c : cases)
    {
        // A new log for each case, since the location is the same text each time and an earlier
        // case would satisfy the check.
        LogCapture log;
        // The message is no script error: the call gives its fallback value and the assignment
        // goes through.
        EXPECT_EQ (f.run (juce::String ("var y = ") + c.call + ";"), "") << c.call;
        EXPECT_TRUE (logContains (log, "onInit() - Line 1, column ")) << c.call;
        EXPECT_TRUE (logContains (log, juce::String (": ") + c.text)) << c.call;
    }

    EXPECT_EQ ((int) f.eval ("Sampler.getActiveRRGroup()"), 0);
    EXPECT_EQ (f.eval ("Sampler.getCurrentSampleMapId()").toString(), "");
}

//==============================================================================
using FakeDevice = quor::test::FakeAudioDevice;

// Feeds invented device data to the functions behind the settings lists. One fake device is reused
// throughout, so each step sets the fields it depends on before it asks.
TEST (EngineServices, DeviceListsFollowTheSettingsWindow)
{
    using L = ScriptingApi::SettingsDeviceLists;
    FakeDevice d;
    d.outputs = { "Output 1", "Output 2", "Out1", "Out2", "Solo" };
    // Neighbours are joined in pairs. "Output 1" and "Output 2" share the word before the number,
    // which is written once; "Out1" and "Out2" have no space to split at and stay whole; "Solo"
    // has no partner and stands alone.
    EXPECT_EQ (SettingsData::getChannelPairNames (&d).joinIntoString ("|"), "Output 1 + 2|Out1 + Out2|Solo");

    d.sizes = { 32, 64, 128, 256, 512, 1024, 2048, 4096 };
    d.currentSize = d.defaultSize = 480;
    // 32, 2048 and 4096 drop out, and 480, the current and default size, is put in at its sorted
    // place although the device does not list it.
    EXPECT_EQ (L::getUsableBufferSizes (&d), juce::Array<int> ({ 64, 128, 256, 480, 512, 1024 }));
    d.sizes = { 16, 32, 48, 64, 96, 128, 160, 192, 200, 224 };
    d.currentSize = d.defaultSize = 128;
    // Of these sizes just 64 and 128 would remain after the shortening. That is too few, so all
    // ten are kept, 16 and 32 included.
    EXPECT_EQ (L::getUsableBufferSizes (&d).size(), 10) << "only two of the short list: the full list stays";

    d.rates = { 22050.0, 44100.0, 96000.0 };
    // 22050 is dropped, and the rates are written without decimals.
    EXPECT_EQ (L::getUsableSampleRates (&d).joinIntoString (","), "44100,96000");

    struct Case { juce::Array<int> channels; int expected; };
    // The pair is the channel number halved: channels 2 and 3 are pair 1, channel 0 is pair 0.
    // With no active channel the result is -1.
    for (const auto& c : { Case { { 2, 3 }, 1 }, Case { { 0 }, 0 }, Case { {}, -1 } })
    {
        // The device is shared by the cases, so the channels of the case before have to go first.
        d.active.clear();

        for (int ch : c.channels)
            d.active.setBit (ch);

        EXPECT_EQ (L::getCurrentOutputPair (&d), c.expected);
    }

    // No device at all gives 0, unlike a device without active channels, which gives -1.
    EXPECT_EQ (L::getCurrentOutputPair (nullptr), 0);
    EXPECT_TRUE (L::getUsableBufferSizes (nullptr).isEmpty());
}

// One object that is both the engine's controller and the audio driver, so a Settings object built
// on it can reach both parts.
struct SettingsController : public MainController,
                            public AudioProcessorDriver
{
};

TEST (EngineServices, SettingsWithoutADeviceAndTheChannelFilter)
{
    test::TemporaryAppData appData;
    SettingsController mc;
    // The order matters on the way out too: the settings object ends first, then its owner, then
    // the controller both depend on.
    TestInterfaceProcessor owner (&mc, "Interface");
    ScriptingApi::Settings settings (&owner);

    // The plug-in has no device manager: the no-device values.
    EXPECT_EQ (settings.getAvailableDeviceTypes().size(), 0);
    EXPECT_EQ (settings.getCurrentAudioDeviceType(), "");
    EXPECT_EQ (settings.getCurrentOutputChannel(), 0);
    EXPECT_EQ (settings.getCurrentBufferSize(), 0);
    // A missing sample rate is -1, whereas the buffer size and the output channel are 0 without a
    // device.
    EXPECT_EQ (settings.getCurrentSampleRate(), -1.0);
    EXPECT_FALSE (settings.isMidiInputEnabled ("any"));
    // With no device there is nothing to change, so these three calls just have to return.
    settings.setBufferSize (256);
    settings.setOutputChannel (3);
    settings.toggleMidiInput ("any", true);

    // Values saved to the settings file stay inside their ranges.
    struct Case { int in, voices, disk; };
    // The same input goes to both settings. -3 is raised to 1 voice and disk mode 0, 4 is kept for
    // the voices and cut to 1 for the disk mode, and 100 becomes 8 and 1.
    for (const auto& c : { Case { -3, 1, 0 }, Case { 4, 4, 1 }, Case { 100, 8, 1 } })
    {
        settings.setVoiceMultiplier (c.in);
        settings.setDiskMode (c.in);
        EXPECT_EQ (settings.getCurrentVoiceMultiplier(), c.voices) << c.in;
        EXPECT_EQ (settings.getDiskMode(), c.disk) << c.in;
    }

    settings.setEnableOpenGL (true);
    EXPECT_TRUE (settings.isOpenGLEnabled());

    // Channel filter: 0 is all channels, 1..16 the channels; others are ignored.
    auto& channels = mc.getMainSynthChain()->getActiveChannelData();
    // All channels are switched off first, so that the single channels decide in the checks that
    // follow.
    settings.toggleMidiChannel (0, false);
    EXPECT_FALSE (settings.isMidiChannelEnabled (0));
    settings.toggleMidiChannel (16, true);
    settings.toggleMidiChannel (3, false);
    EXPECT_TRUE (settings.isMidiChannelEnabled (16));
    EXPECT_FALSE (settings.isMidiChannelEnabled (3));
    // Read from the synth chain's own data, so the settings object is not merely agreeing with
    // itself.
    EXPECT_TRUE (channels.isChannelEnabled (16));

    // -1 and 17 lie right beside the range 0 to 16. Each is switched on and must still read as
    // off.
    for (int bad : { -1, 17, 1000 })
    {
        settings.toggleMidiChannel (bad, true);
        EXPECT_FALSE (settings.isMidiChannelEnabled (bad));
    }

    // A script never ends the process.
    LogCapture log;
    // The test carrying on is half of the check; the log line is the other half.
    settings.crashAndBurn();
    EXPECT_TRUE (logContains (log, "crashAndBurn"));

    // The desktop: the screen's user area under a display, [0, 0] without one.
    const auto size = settings.getUserDesktopSize();
    // Has to hold before the entries are read by index below.
    ASSERT_EQ (size.size(), 2);

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        EXPECT_EQ ((int) size[0], display->userArea.getWidth());
    else
        EXPECT_EQ ((int) size[0], 0);

    // The sample folder follows a File object of an existing folder only.
    const auto existing = test::createUniqueTemporaryFolder ("sample-folder-text");
    // The folder exists, but it is passed as text and not as a File object, so the sample location
    // stays where it was.
    settings.setSampleFolder (existing.getFullPathName());
    EXPECT_FALSE (FrontendHandler::isSampleLocationRedirected());
    existing.deleteRecursively();
}

} // namespace
} // namespace quor::api_test
