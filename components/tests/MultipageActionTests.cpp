// Dialog actions: when they run (trigger names and the older keys), the on/off switch through the
// element's value, the page skip and the file actions in a temporary folder.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "components/multipage/MultipageDialog.h"
#include "components/multipage/factory/Actions.h"
#include "components/multipage/factory/SimpleTasks.h"
#include "NodeGraphTestNetwork.h"
#include "ScriptWatchTableTestSupport.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/presets/PresetFavorites.h"
#include "scripting/api_objects/ScriptFile.h"
#include "core/main_controller/PresetHandler.h"
#include "components/tests/MultipageTaskFixture.h"
#include "quor_test/FullDisk.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

using namespace quor;
using namespace quor::multipage;

namespace
{
/** The dialog fixture of the task tests, asked for the page's first action. */
struct ActionFixture : public multipage::test_support::TaskFixture
{
    using TaskFixture::TaskFixture;
    // Gives nullptr when the page holds no action, so the tests assert on the pointer before they
    // use it.
    factory::Action* findAction() { return find<factory::Action>(); }
};

/** One page holding the action given as JSON. */
juce::String onePage (const juce::String& action)
{
    // The text is pasted in unchanged, so it has to be one complete JSON object with its own
    // braces. The result is a dialog with a single List page whose one child is that object.
    return R"({"Children": [{"Type": "List", "Children": [)" + action + "]}]}";
}
} // namespace

// Each row appends its keys to the same do-nothing FileAction and counts the "Perform FileAction"
// log lines at up to three moments: once the dialog is built, after the message loop has run, and
// after checkState(), which stands for the submit.
TEST (MultipageActions, TriggersComeFromTheirNamesOrTheOlderKeys)
{
    struct Case
    {
        // Extra JSON members pasted behind "ActionType": "None", which is why a non-empty text
        // starts with a comma. The empty text leaves the element without any trigger key.
        const char* keys;
        factory::Action::TriggerType expected;
        const char* storedTrigger; // the "EventTrigger" text afterwards
        // Running totals, not runs per step: 0, 1, 1 means that the single run came from the
        // message loop and that the submit added none.
        int runsAtBuild, runsAfterPump, runsAfterSubmit;
    };

    using T = factory::Action::TriggerType;
    // The rows fix the fallbacks. No key or an unknown name gives OnPageLoad, and an unknown name
    // stays in the description as written. Of the older keys, "CallOnNext": true means OnSubmit,
    // and false means OnCall when "ManualAction" is true as well. "ManualAction" without
    // "CallOnNext" changes nothing and leaves OnPageLoad.
    const Case cases[] = {
        { "", T::OnPageLoad, "OnPageLoad", 1, 1, 1 },
        { R"(, "EventTrigger": "onpageload")", T::OnPageLoad, "onpageload", 1, 1, 1 },
        { R"(, "EventTrigger": "Whatever")", T::OnPageLoad, "Whatever", 1, 1, 1 },
        { R"(, "EventTrigger": "OnPageLoadAsync")", T::OnPageLoadAsync, "OnPageLoadAsync", 0, 1, 1 },
        { R"(, "EventTrigger": "OnSubmit")", T::OnSubmit, "OnSubmit", 0, 0, 1 },
        { R"(, "EventTrigger": "OnCall")", T::OnCall, "OnCall", 0, 0, 0 },
        { R"(, "CallOnNext": false, "ManualAction": true)", T::OnCall, "OnCall", 0, 0, 0 },
        { R"(, "CallOnNext": true)", T::OnSubmit, "OnSubmit", 0, 0, 1 },
        { R"(, "CallOnNext": false)", T::OnPageLoad, "OnPageLoad", 1, 1, 1 },
        { R"(, "ManualAction": true)", T::OnPageLoad, "OnPageLoad", 1, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keys);
        // Building the fixture already shows the page, so a page-load action has run once before
        // the next line is reached.
        ActionFixture f (onePage (juce::String (R"({"Type": "FileAction", "ActionType": "None")") + c.keys + "}"));
        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (a->getTriggerType(), c.expected);
        EXPECT_EQ (a->getDescription()["EventTrigger"].toString(), c.storedTrigger);
        EXPECT_FALSE (a->getDescription().hasProperty ("CallOnNext"));
        // "CallOnNext" is gone from the description in every row, but "ManualAction" is removed
        // just when it was read together with "CallOnNext". In the last row it stands alone and is
        // therefore still there.
        EXPECT_EQ (a->getDescription().hasProperty ("ManualAction"), juce::String (c.keys).contains ("ManualAction") && ! juce::String (c.keys).contains ("CallOnNext"));
        EXPECT_EQ (f.count ("Perform FileAction"), c.runsAtBuild);

        // Of these rows only OnPageLoadAsync expects a later run (0 at build, 1 after the pump).
        // It is posted to the message loop, so the count has to be waited for.
        if (c.runsAfterPump > c.runsAtBuild)
        {
            EXPECT_TRUE (test::pumpUntil ([&] { return f.count ("Perform FileAction") == c.runsAfterPump; }));
        }

        // An OnSubmit action runs inside this call and takes its count from 0 to 1. For the other
        // triggers the call adds no run, so a page-load action stays at 1 and an OnCall action at
        // 0.
        EXPECT_TRUE (a->checkState (f.state->globalState).wasOk());
        EXPECT_EQ (f.count ("Perform FileAction"), c.runsAfterSubmit);
    }
}

// Two switches: the element's value in perform() (on when missing, inverted by "SkipIfTrue"),
// then the global state's value under the ID for the work itself (a missing value counts as
// false, so it never lets the work run).
TEST (MultipageActions, TheValueSwitchesTheActionAndAMissingValueNeverLetsItsWorkRun)
{
    // The three outcomes differ in the log: none logs the run and does the work, deactivated stops
    // before "Perform FileAction" is logged, and valueFalse logs the run but leaves the work out.
    enum Skip { none, deactivated, valueFalse };

    struct Case
    {
        const char* id;       // empty: no ID
        // Missing and false need separate numbers because they end differently: "sw" missing with
        // OnSubmit gives valueFalse, while "sw" at 0 gives deactivated.
        int value;            // -1 missing, else 0 / 1
        bool skipIfTrue;
        const char* trigger;
        Skip skip;
    };

    // Two rows traced: value 0 with SkipIfTrue is off, inverted to on, so the work runs; a missing
    // value with SkipIfTrue counts as on, inverted to off, so the action is deactivated. The four
    // OnCall rows do their work whatever the value and the inversion are, since a direct call is
    // not switched.
    const Case cases[] = {
        { "", -1, false, "OnSubmit", none },          { "", -1, true, "OnSubmit", deactivated },
        { "sw", -1, false, "OnSubmit", valueFalse },  { "sw", -1, true, "OnSubmit", deactivated },
        { "sw", 1, false, "OnSubmit", none },         { "sw", 1, true, "OnSubmit", deactivated },
        { "sw", 0, false, "OnSubmit", deactivated },  { "sw", 0, true, "OnSubmit", none },
        { "sw", -1, false, "OnPageLoad", valueFalse }, { "sw", 1, false, "OnPageLoad", none },
        { "sw", 0, false, "OnCall", none },           { "sw", 1, true, "OnCall", none },
        { "sw", -1, false, "OnCall", none },          { "sw", -1, true, "OnCall", none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value) + " " + (c.skipIfTrue ? "inverted " : "") + c.trigger);
        // The source "/" exists on the platform, so work that really ran leaves true under the
        // global key "seen". Anything else leaves that key unset.
        juce::String action ("{\"Type\": \"FileAction\", \"ActionType\": \"CheckIfExists\", \"Target\": \"seen\", \"Source\": \"/\", ");
        action << "\"EventTrigger\": \"" << c.trigger << "\", \"SkipIfTrue\": " << (c.skipIfTrue ? "true" : "false");

        // Without an ID the element has no value to look up. Both rows with an empty ID therefore
        // use -1, and setGlobal() is not called for them.
        if (juce::String (c.id).isNotEmpty())
            action << ", \"ID\": \"" << c.id << "\"";

        ActionFixture f (onePage (action + "}"));

        // The value arrives after the dialog was built, so an OnPageLoad action has by then had
        // one run with the value missing. The perform() below is the run that sees it.
        if (c.value >= 0)
            f.setGlobal (c.id, c.value == 1);

        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        // Drops what the build logged. Without this the OnPageLoad rows would count two runs
        // instead of one.
        f.lines.clear();
        a->perform();

        const bool works = c.skip == none;
        // A valueFalse row still expects 1 here: the run is logged before the global value stops
        // the work.
        EXPECT_EQ (f.count ("Perform FileAction"), c.skip == deactivated ? 0 : 1);
        EXPECT_EQ (f.count ("Skip deactivated action: FileAction"), c.skip == deactivated ? 1 : 0);
        EXPECT_EQ (f.count ("Skip because value is false"), c.skip == valueFalse ? 1 : 0);
        EXPECT_EQ (f.count ("PERFORM File Action: CheckIfExists, Source: /, Target: seen - File exists"), works ? 1 : 0);
        // A key that was never written reads as a void value, which converts to false, so one
        // comparison covers both outcomes.
        EXPECT_EQ ((bool) f.state->globalState["seen"], works);
        // Being switched off counts as success. If it did not, a deactivated action would hold the
        // user on the page.
        EXPECT_TRUE (a->getLastResult().wasOk());
    }
}

// Covers the two ways a Skip acts: run by the page load it passes over its own page in the
// direction of travel, and run by a call it goes to its "Target" page.
TEST (MultipageActions, SkipPassesOverItsPageOrJumpsWhenCalled)
{
    // The Skip on the middle page names no trigger and so falls back to OnPageLoad.
    const juce::String pages = R"({"Type": "List", "Children": []}, {"Type": "List", "Children": [{"Type": "Skip"}]}, {"Type": "List", "Children": []})";

    {
        // A page-load skip on page 2 passes over it forward, and back again when going back.
        ActionFixture f (R"({"Children": [)" + pages + "]}");
        // The step itself leads to index 1. The Skip there then moves on to index 2 through the
        // message loop, which is why the index is waited for and not read at once.
        ASSERT_TRUE (f.dialog->navigate (true));
        EXPECT_TRUE (test::pumpUntil ([&] { return f.state->currentPageIndex == 2; }));
        // Going back from index 2 meets the Skip again at index 1. It has to follow the new
        // direction and end at 0; a Skip that knew forward alone would send the user back to 2.
        ASSERT_TRUE (f.dialog->navigate (false));
        EXPECT_TRUE (test::pumpUntil ([&] { return f.state->currentPageIndex == 0; }));
    }

    struct Case
    {
        // Counted from 1, unlike currentPageIndex: target 3 ends at index 2. With three pages, 0
        // and 4 are both out of range.
        int target;
        bool checkSubmit;
        int expectedPage; // index after the posted call, from page 1 (index 0)
    };

    // Out-of-range targets navigate in the current direction (forward from page 1).
    const Case cases[] = { { 0, false, 1 }, { 4, false, 1 }, { 3, false, 2 }, { 3, true, 2 }, { 1, false, 0 }, { 2, true, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.target) + (c.checkSubmit ? " checked" : ""));
        juce::String skip;
        skip << R"({"Type": "Skip", "EventTrigger": "OnCall", "Target": )" << c.target << R"(, "CheckSubmit": )" << (c.checkSubmit ? "true" : "false") << "}";
        // The Skip sits on page 1, so the dialog starts on the page that holds it. OnCall keeps it
        // from moving the dialog before perform() is called.
        ActionFixture f (R"({"Children": [{"Type": "List", "Children": [)" + skip + R"(]}, {"Type": "List"}, {"Type": "List"}]})");
        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        // Marks the end of the lines logged so far, so that a "Goto page" from building the dialog
        // is not taken for the jump.
        const auto loadsBefore = f.lines.size();
        a->perform();
        EXPECT_TRUE (a->getLastResult().wasOk());
        // The page is shown by a posted call, never inside perform().
        EXPECT_TRUE (test::pumpUntil ([&] {
            // Waiting for the index would not do: with target 1 the index is 0 before and after,
            // so the log line is the sign that the posted call has run.
            for (int i = loadsBefore; i < f.lines.size(); ++i)
                if (f.lines[i].startsWith ("Goto page"))
                    return true;
            return false;
        }));
        EXPECT_EQ (f.state->currentPageIndex, c.expectedPage);
    }
}

// Every row starts from the same small folder, runs one FileAction by a direct call, and then
// checks the result, the page check, the files on disk, the global state and the log line.
TEST (MultipageActions, FileActionsDoTheirWorkInATemporaryFolder)
{
    const auto dir = test::createUniqueTemporaryFolder ("multipage-actions");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    struct Case
    {
        const char* type;
        // What the two mean depends on the type. CheckIfExists and the Load types put their answer
        // in the global state under the target, the Write types take the source as the text to
        // write, and Copy, Move and Delete treat the target as a path.
        juce::String source, target;
        bool simulate;
        juce::String error;      // empty: ok
        const char* globalKey;   // checked when not empty
        juce::var globalValue;
        // Called after the action has run. The lambdas hold the folder and the helpers below by
        // reference, so the table must not outlive this test body.
        std::function<bool()> filesAfter;
    };

    auto path = [&] (const char* name) { return dir.getChildFile (name).getFullPathName(); };
    auto text = [&] (const char* name) { return dir.getChildFile (name).loadFileAsString(); };
    // Rows delete and move files, so the folder is built anew for each. It then has three entries
    // at its top level: a.txt, o.json and sub.
    auto reset = [&] {
        dir.deleteRecursively();
        dir.createDirectory();
        dir.getChildFile ("a.txt").replaceWithText ("alpha");
        dir.getChildFile ("o.json").replaceWithText (R"({"k": [1, 2]})");
        dir.getChildFile ("sub/inner.txt").create();
        dir.getChildFile ("sub/inner.txt").replaceWithText ("x");
    };
    // The count of 3 covers the top level, so a fourth entry there, such as a stray copy or a
    // leftover temporary file, fails the row even when a.txt and sub/inner.txt are as they were.
    auto untouched = [&] { return text ("a.txt") == "alpha" && dir.getChildFile ("sub/inner.txt").existsAsFile() && dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 3; };

    // Worth knowing before changing a row: a simulated run succeeds but writes neither a file nor
    // a global value. Loading a missing file as a string gives "" and no error. An unknown type is
    // no error either. The refused deletes of "/" and the home folder are not simulated, so the
    // refusal has to come before anything is removed.
    const Case cases[] = {
        { "CheckIfExists", path ("a.txt"), "there", false, "", "there", true, untouched },
        { "CheckIfExists", path ("none"), "there", false, "", "there", false, untouched },
        { "CheckIfExists", path ("a.txt"), "there", true, "", "there", juce::var(), untouched },
        { "DeleteFile", "", path ("a.txt"), false, "", "", {}, [&] { return ! dir.getChildFile ("a.txt").exists(); } },
        { "DeleteFile", "", path ("sub"), false, "", "", {}, [&] { return ! dir.getChildFile ("sub").exists() && dir.getChildFile ("a.txt").exists(); } },
        { "DeleteFile", "", path ("a.txt"), true, "", "", {}, untouched },
        { "DeleteFile", "", "a.txt", false, "Refusing to delete a.txt", "", {}, untouched },
        { "DeleteFile", "", "/", false, "Refusing to delete /", "", {}, untouched },
        { "DeleteFile", "", home, false, "Refusing to delete " + home, "", {}, untouched },
        { "CopyFile", path ("a.txt"), path ("b.txt"), false, "", "", {}, [&] { return text ("a.txt") == "alpha" && text ("b.txt") == "alpha"; } },
        { "CopyFile", path ("a.txt"), path ("A.TXT"), false, "", "", {}, untouched },
        { "CopyFile", path ("none"), path ("b.txt"), false, "Couldn't copy file: there is no file " + path ("none"), "", {}, untouched },
        { "CopyFile", path ("sub"), path ("b.txt"), false, "Couldn't copy file: " + path ("sub") + " is a folder", "", {}, untouched },
        { "CopyFile", "a.txt", path ("b.txt"), false, "Couldn't copy file: the source \"a.txt\" is not a full path", "", {}, untouched },
        { "CopyFile", path ("a.txt"), path ("b.txt"), true, "", "", {}, untouched },
        { "MoveFile", path ("a.txt"), path ("m.txt"), false, "", "", {}, [&] { return ! dir.getChildFile ("a.txt").exists() && text ("m.txt") == "alpha"; } },
        { "MoveFile", path ("none"), path ("m.txt"), false, "Couldn't move file: there is no file " + path ("none"), "", {}, untouched },
        { "MoveFile", path ("a.txt"), "m.txt", false, "Couldn't move file: the target \"m.txt\" is not a full path", "", {}, untouched },
        { "LoadAsString", path ("a.txt"), "loaded", false, "", "loaded", "alpha", untouched },
        { "LoadAsString", path ("none"), "loaded", false, "", "loaded", "", untouched },
        { "LoadAsString", path ("a.txt"), "loaded", true, "", "loaded", juce::var(), untouched },
        { "LoadAsObject", path ("o.json"), "obj", false, "", "obj", juce::JSON::parse (R"({"k": [1, 2]})"), untouched },
        { "WriteString", "line1\nline2", path ("w.txt"), false, "", "", {}, [&] { return text ("w.txt") == "line1\nline2"; } },
        { "WriteString", "text", path ("w.txt"), true, "", "", {}, untouched },
        { "WriteString", "text", path ("sub/inner.txt/w.txt"), false,
          "Couldn't write file: Can't write " + path ("sub/inner.txt/w.txt") + ": its folder does not exist", "", {}, untouched },
        { "WriteObject", R"({"a": 1})", path ("w.json"), false, "", "", {},
          [&] { return juce::JSON::parse (text ("w.json"))["a"] == juce::var (1) && ! text ("w.json").startsWithChar ('"'); } },
        { "WriteObject", "{not json", path ("w.json"), false, "Can't parse the object to write", "", {}, untouched },
        { "Unknown", path ("a.txt"), path ("b.txt"), false, "", "", {}, untouched },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + c.source + " -> " + c.target + (c.simulate ? " simulated" : ""));
        reset();
        // The var made from this pointer below takes the reference-counted object over, so it is
        // not deleted here.
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", "FileAction");
        // OnCall keeps the build from running the action, so the perform() below is the one run
        // that the log count at the end relies on.
        o->setProperty ("EventTrigger", "OnCall");
        o->setProperty ("ActionType", c.type);
        o->setProperty ("Source", c.source);
        o->setProperty ("Target", c.target);
        o->setProperty ("SimulateFileAction", c.simulate);
        // Writing the element with JSON::toString escapes the paths and the line break in
        // "line1\nline2"; pasting them into a raw text would not.
        ActionFixture f (onePage (juce::JSON::toString (juce::var (o), true)));
        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        a->perform();

        EXPECT_EQ (a->getLastResult().getErrorMessage(), c.error);
        // The page check does not run an OnCall action again. It reports the stored result, so an
        // error from the call still stops the page.
        EXPECT_EQ (a->checkState (f.state->globalState).getErrorMessage(), c.error);
        EXPECT_TRUE (c.filesAfter());

        if (juce::String (c.globalKey).isNotEmpty())
        {
            // Compared as JSON text because two separate objects with equal content are not equal
            // as juce::var. The text also keeps a value that was never set ("null") apart from
            // false, which the simulated CheckIfExists row needs.
            EXPECT_EQ (juce::JSON::toString (f.state->globalState[c.globalKey], true), juce::JSON::toString (c.globalValue, true));
        }

        // One line per run, beginning with what it does; none for an unknown type.
        int fileLines = 0;

        for (auto& l : f.lines)
        {
            // The general "Perform FileAction" line has no space between the two words and so is
            // not counted here. The prefix check below then tells a simulated run from a real one.
            if (l.contains ("File Action: "))
            {
                ++fileLines;
                EXPECT_TRUE (l.startsWith (juce::String (c.simulate ? "SIMULATE " : "PERFORM ") + "File Action: " + c.type)) << l;
            }
        }

        EXPECT_EQ (fileLines, juce::String (c.type) == "Unknown" ? 0 : 1);
    }

    dir.deleteRecursively();
}

// The loader turns a named location plus a relative path into a full path and stores it in the
// global state under its ID. The rows cover the names it accepts, the required check and a value
// that is already there.
TEST (MultipageActions, RelativeFileLoaderResolvesNamedFoldersAndKeepsAnExistingValue)
{
    const auto dir = test::createUniqueTemporaryFolder ("multipage-loader");
    dir.getChildFile ("here.txt").create();
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case
    {
        // The location is the name of one of JUCE's special folders, or "projectAppDataDirectory",
        // which adds the dialog's company and project name to the application-data folder.
        juce::String location, relative;
        bool required;
        // Void means that no value is set beforehand. Any other value must survive the run, as
        // "kept" does although tempDirectory would resolve.
        juce::var existing;
        juce::String error;
        juce::String value;
    };

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    // A full path as the relative part replaces the location, since getChildFile() returns an
    // absolute path as it is. Without "Required" a path need not exist: sub/x.txt is stored
    // unchecked. Location names are case-sensitive, so "TempDirectory" fails to parse.
    const Case cases[] = {
        { "tempDirectory", "", false, {}, "", temp.getFullPathName() },
        { "userHomeDirectory", "sub/x.txt", false, {}, "", home.getChildFile ("sub/x.txt").getFullPathName() },
        { "projectAppDataDirectory", "", false, {}, "", appData.getChildFile ("Kelvor/Orvo").getFullPathName() },
        { "userHomeDirectory", dir.getFullPathName() + "/here.txt", true, {}, "", dir.getChildFile ("here.txt").getFullPathName() },
        { "userHomeDirectory", dir.getFullPathName() + "/gone.txt", true, {}, "Can't find " + dir.getChildFile ("gone.txt").getFullPathName(), "" },
        { "tempDirectory", "", false, "kept", "", "kept" },
        { "TempDirectory", "", false, {}, "Can't parse location type", "" },
        { "windowsSystemDirectory", "", false, {}, "Can't parse location type", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location + " " + c.relative);
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", "RelativeFileLoader");
        o->setProperty ("ID", "folder");
        o->setProperty ("EventTrigger", "OnSubmit");
        o->setProperty ("SpecialLocation", c.location);
        o->setProperty ("RelativePath", c.relative);
        o->setProperty ("Required", c.required);
        // The two properties are what projectAppDataDirectory is built from, here as Kelvor/Orvo.
        // The other rows do not depend on them.
        ActionFixture f (R"({"Properties": {"Company": "Kelvor", "ProjectName": "Orvo"}, "Children": [{"Type": "List", "Children": [)"
                         + juce::JSON::toString (juce::var (o), true) + "]}]}");

        // Has to come before checkState(), because that call runs the OnSubmit action.
        if (! c.existing.isVoid())
            f.setGlobal ("folder", c.existing);

        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        // The value does not switch it: it runs with no value.
        EXPECT_EQ (a->checkState (f.state->globalState).getErrorMessage(), c.error);
        // A value that was never set reads as "", so the failing rows also check that no
        // half-resolved path was stored.
        EXPECT_EQ (f.state->globalState["folder"].toString(), c.value);
    }

    dir.deleteRecursively();
}

TEST (MultipageActions, AppDataFileWriterWritesTheLinkFileWithoutCarriageReturns)
{
    // The application-data folder lies under the home folder: a temporary one for this process.
    const auto home = test::createUniqueTemporaryFolder ("multipage-home");
    // Kept so that the end of the test can put it back; the environment belongs to the whole
    // process and other tests look up the home folder too.
    const auto oldHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // Must come before the first request for the application-data folder, since JUCE works that
    // path out from the environment when asked.
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    const auto link = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Kelvor/Orvo/LinkLinux");
    // Stops the test before anything is written if the application-data folder does not follow
    // HOME. The writes below would otherwise land in the user's real settings.
    ASSERT_TRUE (link.isAChildOf (home)) << link.getFullPathName();

    const juce::String description = R"({"Properties": {"Company": "Kelvor", "ProjectName": "Orvo"}, "Children": [{"Type": "List", "Children": [
        {"Type": "AppDataFileWriter", "ID": "samples", "Target": "LinkFile", "EventTrigger": "OnSubmit"}]}]})";

    {
        ActionFixture f (description);
        auto* a = dynamic_cast<factory::AppDataFileWriter*> (f.findAction());
        ASSERT_NE (a, nullptr);
        // The target is known as soon as the element is built, from the two properties and the
        // name "LinkFile", which becomes LinkLinux on this platform.
        EXPECT_EQ (a->targetFile, link);
        // Without a value under "samples" there is nothing to write: the run fails and must not
        // leave an empty file behind.
        EXPECT_EQ (a->checkState (f.state->globalState).getErrorMessage(), "No link file target");
        EXPECT_FALSE (link.exists());

        f.setGlobal ("root", "/data");
        // Shows both conversions at once: $root is replaced by the global value "/data", giving
        // "/data/samples", and each \r\n becomes \n.
        f.setGlobal ("samples", "$root/samples\r\nsecond line\r\n");
        EXPECT_TRUE (a->checkState (f.state->globalState).wasOk());
        // The raw bytes are compared so that a leftover carriage return shows up.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (link.loadFileAsData (bytes));
        EXPECT_EQ (bytes.toString(), "/data/samples\nsecond line\n");
        // The link file is the folder's one entry, so no temporary file of the write is left
        // beside it.
        EXPECT_EQ (link.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

        // The link file saved onto a symbolic link (to a file kept elsewhere) writes the
        // file the link names and keeps the link, as the other writers do.
        const auto elsewhere = home.getChildFile ("shared/LinkLinux");
        ASSERT_TRUE (elsewhere.getParentDirectory().createDirectory());
        ASSERT_TRUE (elsewhere.replaceWithText ("old"));
        // The file from the first run makes room for the symbolic link of the same name.
        ASSERT_TRUE (link.deleteFile());
        // The call is made on the file that the link will name, and its first argument is where
        // the link is created: link points to shared/LinkLinux.
        ASSERT_TRUE (elsewhere.createSymbolicLink (link, true));
        // The action is an OnSubmit one, so each checkState() writes the file again with the value
        // still set above.
        EXPECT_TRUE (a->checkState (f.state->globalState).wasOk());
        EXPECT_TRUE (link.isSymbolicLink()) << "the link keeps its place";
        EXPECT_EQ (elsewhere.loadFileAsString(), "/data/samples\nsecond line\n");

        // A folder with content in the file's place: the write fails and says so.
        link.deleteFile();
        // Creating a child makes the link's path a folder, and with content in it a file cannot
        // simply take its place.
        link.getChildFile ("inside").create();
        const auto refused = a->checkState (f.state->globalState).getErrorMessage();
        EXPECT_TRUE (refused.startsWith ("Can't write " + link.getFullPathName() + ": ")) << refused;
        EXPECT_TRUE (refused.contains ("folder")) << refused;
    }

    // Done before the temporary home is removed, so that HOME does not name a folder that is gone.
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    home.deleteRecursively();
}

// Every action that fails says so in the log when it fails, with the text its page check will
// report, once; a run that works logs no error line (the page script used to log an empty
// "ERROR: " after every run, and the other actions logged nothing).
TEST (MultipageActions, EveryFailingActionLogsItsErrorOnceAndARunThatWorksLogsNone)
{
    const auto dir = test::createUniqueTemporaryFolder ("multipage-action-errors");
    // The JSON ends after the key, so loading it as an object has to fail in the parser.
    dir.getChildFile ("broken.json").replaceWithText ("{\"open\": ");
    dir.getChildFile ("file.txt").replaceWithText ("x");
    const auto path = [&] (const char* name) { return dir.getChildFile (name).getFullPathName(); };

    struct Case
    {
        juce::String action;   // the element's JSON members after "Type" and the OnCall trigger
        juce::String error;    // the result's text, or its start when startOnly; empty: ok
        // Used where the message goes on with the details of a parser or script engine; the table
        // fixes the part before them.
        bool startOnly = false;
    };

    // Returns the members without the braces, because the loop adds those together with the
    // trigger. JSON::toString supplies the quotes and escapes around source and target.
    auto fileAction = [&] (const char* type, const juce::String& source, const juce::String& target) {
        return juce::String (R"("Type": "FileAction", "ActionType": ")") + type + R"(", "Source": )" + juce::JSON::toString (source)
               + R"(, "Target": )" + juce::JSON::toString (target);
    };

    // The rows reach failure by different roads: a missing file, a file where a folder is needed,
    // a refused path, text that does not parse, a missing value and a script that throws. The last
    // three rows succeed and must log no error line.
    const Case cases[] = {
        { R"("Type": "Launch", "Text": "/no/such/program")", "The file does not exist" },
        { fileAction ("CopyFile", path ("none"), path ("b.txt")), "Couldn't copy file: there is no file " + path ("none") },
        { fileAction ("MoveFile", path ("none"), path ("b.txt")), "Couldn't move file: there is no file " + path ("none") },
        { fileAction ("WriteString", "text", path ("file.txt/inside.txt")),
          "Couldn't write file: Can't write " + path ("file.txt/inside.txt") + ": its folder does not exist" },
        { fileAction ("WriteObject", "{not json", path ("w.json")), "Can't parse the object to write" },
        { fileAction ("DeleteFile", "", "/"), "Refusing to delete /" },
        { fileAction ("LoadAsObject", path ("broken.json"), "obj"), "Can't load broken.json: ", true },
        { R"("Type": "RelativeFileLoader", "ID": "f", "SpecialLocation": "nowhere")", "Can't parse location type" },
        // A missing entry inside this test's own folder, named relative to the temporary folder.
        { R"("Type": "RelativeFileLoader", "ID": "g", "SpecialLocation": "tempDirectory", "RelativePath": ")" + dir.getFileName() + R"(/none", "Required": true)",
          "Can't find " + path ("none") },
        { R"("Type": "AppDataFileWriter", "ID": "link", "Target": "LinkFile")", "No link file target" },
        { R"("Type": "JavascriptFunction", "ID": "broken", "Code": "this is not script")", "JavascriptFunction \"broken\": Line 1, column ", true },
        { R"("Type": "JavascriptFunction", "ID": "thrower", "Code": "{BIND::thrower}")", "native failure" },
        { R"("Type": "JavascriptFunction", "ID": "fromAsset", "Code": "${gone}")", "JavascriptFunction \"fromAsset\": No asset ${gone}" },
        // Runs that work.
        { R"("Type": "JavascriptFunction", "ID": "fine", "Code": "state.sum = 1 + 2;")", "" },
        { fileAction ("CheckIfExists", path ("file.txt"), "there"), "" },
        { R"("Type": "RelativeFileLoader", "ID": "h", "SpecialLocation": "tempDirectory")", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.action);
        ActionFixture f (onePage ("{" + c.action + R"(, "EventTrigger": "OnCall"})"));
        // Bound for every row but reached by the "thrower" row alone, through {BIND::thrower}. The
        // Result it throws has to arrive as the action's own error text. Binding after the build
        // is early enough because the action waits for perform().
        f.state->bindCallback ("thrower", [] (const juce::var::NativeFunctionArgs&) -> juce::var { throw juce::Result::fail ("native failure"); });
        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        a->perform();

        const auto message = a->getLastResult().getErrorMessage();

        if (c.startOnly)
            EXPECT_TRUE (message.startsWith (c.error)) << message;
        else
            EXPECT_EQ (message, c.error);

        int errorLines = 0;

        for (const auto& l : f.lines)
            errorLines += l.startsWith ("ERROR:") ? 1 : 0;

        // Counts the error lines of any text, so a second report in other words fails the row, and
        // so does an empty "ERROR: " after a run that worked.
        EXPECT_EQ (errorLines, c.error.isEmpty() ? 0 : 1) << f.lines.joinIntoString ("\n");

        if (c.error.isNotEmpty())
        {
            // Ties the one error line to the result: the log and the page check must give the same
            // text.
            EXPECT_EQ (f.count ("ERROR: " + message), 1) << f.lines.joinIntoString ("\n");
        }
    }

    // A link file whose text names an asset that gives nothing: refused, not written as "${gone}".
    {
        ActionFixture f (onePage (R"({"Type": "AppDataFileWriter", "ID": "link", "Target": "LinkFile", "EventTrigger": "OnCall"})"));
        // With a value set, the writer gets past "No link file target" and fails later, when it
        // replaces the asset name in the text.
        f.setGlobal ("link", "${gone}");
        auto* a = f.findAction();
        ASSERT_NE (a, nullptr);
        a->perform();
        EXPECT_EQ (a->getLastResult().getErrorMessage(), "No asset ${gone}");
        EXPECT_EQ (f.count ("ERROR: No asset ${gone}"), 1) << f.lines.joinIntoString ("\n");
    }

    dir.deleteRecursively();
}

//==============================================================================
// The writers of this area that put a user's file in place: a write cut by a full disk is
// reported as failed and never takes the place of the file that was there.
namespace quor::checked_file_writes
{
// Valid as a favourites database too, which would set a damaged one aside.
const juce::String oldText = R"({"the old file": {"Favorite": true}})";

/** A text far longer than the room FullDisk leaves. */
juce::String longText()
{
    // Comes to 5590 bytes: ten lines of 55 characters and ninety of 56, the line breaks included.
    juce::String s;

    for (int i = 0; i < 100; ++i)
        s << "line " << i << " of a text much longer than the room on the disk\n";

    return s;
}

juce::String quoted (const juce::String& s)
{
    // A JSON string is also a valid script string, so the result can be put both into a dialog
    // description and into script source. It brings its own quotes.
    return juce::JSON::toString (s);
}

/** Runs a FileAction of the given type that writes the source to the target; its result. */
juce::Result runFileAction (const char* type, const juce::String& source, const juce::File& target, const juce::File& projectFolder = {})
{
    // The dialog lives just for this call. The result is returned by value, so it stays usable
    // after the fixture has gone.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "FileAction");
    o->setProperty ("EventTrigger", "OnCall");
    o->setProperty ("ActionType", type);
    o->setProperty ("Source", source);
    o->setProperty ("Target", target.getFullPathName());
    multipage::test_support::TaskFixture f (R"({"Children": [{"Type": "List", "Children": [)" + juce::JSON::toString (juce::var (o), true) + "]}]}",
                                            projectFolder);
    auto* a = f.find<multipage::factory::Action>();

    // A missing action is turned into a failed result. The text has no "Can't write" in it, so the
    // tests that check the message fail on it and do not mistake it for a failed write.
    if (a == nullptr)
        return juce::Result::fail ("no action");

    a->perform();
    return a->getLastResult();
}

/** The windows shown while it lives, each as "<title>|<message>"; no window opens. */
struct ShownWindows
{
    ShownWindows()
    {
        // The function holds a pointer to this object, so it must not be moved or copied while
        // installed. The previous function is kept, and false is the answer given to every window.
        previous = PresetHandler::setWindowFunction ([this] (PresetHandler::WindowKind, const juce::String& title, const juce::String& message, int) {
            shown.add (title + "|" + message);
            return false;
        });
    }

    // Puts the earlier function back. Objects of this kind have to end in the reverse order of
    // their making, as scopes ensure, or an outdated function would be restored.
    ~ShownWindows() { PresetHandler::setWindowFunction (previous); }

    juce::StringArray shown;
    PresetHandler::WindowFunction previous;
};

// One way of putting a file in place, reduced to a yes or no answer so that very different callers
// can go through the same check.
struct Writer
{
    const char* name;
    // The name under which the writer leaves its file. For the copies it equals the source's name,
    // because CopySiblingFile is given a target folder and not a file.
    const char* fileName;
    std::function<bool (const juce::File&)> write; // true: reported as written
};

// Every writer is called twice on the same file: first with the disk full, where it must report
// failure and leave the old text alone, then with room, where it must succeed. The second call
// shows that the first failed for want of space and not for some other reason.
TEST (CheckedFileWrites, EveryWriterThatRunsOutOfSpaceReportsItAndKeepsTheOldFile)
{
    // The files the copies read, each alone in a folder of its own, made while there is room.
    const auto sources = test::createUniqueTemporaryFolder ("checked-copies");

    for (const auto* name : { "copied.txt", "task-copied.txt", "folder-copied.txt" })
    {
        // Folder and file share the name, so each source folder holds exactly one file. The folder
        // copy then writes that file and nothing else.
        const auto f = sources.getChildFile (name).getChildFile (name);
        ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (f.replaceWithText (longText()));
    }

    const auto copySource = [&sources] (const char* name) { return sources.getChildFile (name).getChildFile (name); };

    const Writer writers[] = {
        { "PresetFavorites::setFavorite", PresetFavorites::databaseFileName,
          [] (const juce::File& f) {
              // Eight repeats of 19 characters and the extension make a name of 159 characters.
              // The entry for it has to make the database larger than the room left, and larger
              // than the 200 bytes checked at the end.
              const auto preset = f.getSiblingFile (juce::String::repeatedString ("a long preset name ", 8) + ".preset");
              // An empty file takes no room for content, so this also works while the disk is
              // full.
              preset.create();
              PresetFavorites favorites;
              favorites.load (f.getParentDirectory());
              return favorites.setFavorite (preset, true).wasOk();
          } },
        { "FileAction WriteString", "w.txt", [] (const juce::File& f) { return runFileAction ("WriteString", longText(), f).wasOk(); } },
        { "FileAction WriteObject", "w.json",
          [] (const juce::File& f) { return runFileAction ("WriteObject", "{\"text\": " + juce::JSON::toString (longText()) + "}", f).wasOk(); } },
        { "FileAction CopyFile", "copied.txt",
          [&] (const juce::File& f) { return runFileAction ("CopyFile", copySource ("copied.txt").getFullPathName(), f).wasOk(); } },
        { "CopySiblingFile, a file", "task-copied.txt",
          [&] (const juce::File& f) {
              // The target is the folder, and the copy takes the source's name there, which is the
              // file that the loop watches.
              multipage::test_support::TaskFixture t (R"({"Children": [{"Type": "List", "Children": [{"Type": "CopySiblingFile", "EventTrigger": "OnCall", "ID": "copy", "Source": )"
                                                      + quoted (copySource ("task-copied.txt").getFullPathName()) + R"(, "Target": )"
                                                      + quoted (f.getParentDirectory().getFullPathName()) + "}]}]}");
              auto* task = t.find<multipage::factory::CopySiblingFile>();

              if (task == nullptr)
                  return false;

              task->perform();
              // perform() only starts the copy as a job. The answer is known once the jobs have
              // ended, and a wait that runs out counts as not written.
              return t.waitForJobs() && ! task->getJob().failed.load();
          } },
        { "CopySiblingFile::copyFolder", "folder-copied.txt",
          [&] (const juce::File& f) {
              return multipage::factory::CopySiblingFile::copyFolder (copySource ("folder-copied.txt").getParentDirectory(), f.getParentDirectory(),
                                                                      nullptr, nullptr).wasOk();
          } },
        { "document.writeFile", "page.txt",
          [] (const juce::File& f) {
              // The page's content does not matter here; the dialog is needed for its state, which
              // creates the script engine with document.writeFile.
              multipage::test_support::TaskFixture t (R"({"Children": [{"Type": "List", "Children": [{"Type": "SimpleText", "Text": "x"}]}]})");
              return (bool) t.state->createJavascriptEngine()->evaluate ("document.writeFile(" + quoted (f.getFullPathName()) + ", "
                                                                         + quoted (longText()) + ")");
          } },
        { "ScriptWatchTable::exportSettings", "view.json",
          [] (const juce::File& f) {
              script_watch_table_row_tests::WatchTableRig r;

              // The added entries make the exported settings longer than the room that FullDisk
              // leaves.
              for (int i = 0; i < 50; ++i)
                  r.table.viewSettings.debugEntries.add ("a watched entry " + juce::String (i));

              return r.table.exportSettings (f).wasOk();
          } },
        { "NodeComponent template export", "template.xml",
          [] (const juce::File& f) {
              nodeflow::graphtest::TestNetwork t;
              auto* graph = new nodeflow::DspNetworkGraph (t.network.get());
              nodeflow::DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
              auto* box = graph->findNodeComponent (t.node ("g1"));

              if (box == nullptr)
                  return false;

              // Takes the place of the file dialog and answers with the file under test, so the
              // menu command runs without a user.
              box->templateFileChooser = [f] (const juce::String&) { return f; };
              const ShownWindows windows; // a failed export is shown in a window
              return box->handlePopupMenuResult (nodeflow::NodeComponent::exportTemplateId);
          } },
    };

    for (const auto& w : writers)
    {
        const auto folder = test::createUniqueTemporaryFolder ("checked-writes");
        const auto file = folder.getChildFile (w.fileName);
        // The old text must be in place before the disk is full, or there would be nothing to
        // lose.
        ASSERT_TRUE (file.replaceWithText (oldText)) << w.name;

        // Starts as true, the value that the check below rejects, so the writer itself has to
        // answer false.
        bool written = true;

        {
            // The limit ends with this block. The checks after it, and the second write, need the
            // room back.
            const test::FullDisk full;
            written = w.write (file);
        }

        EXPECT_FALSE (written) << w.name << ": a cut write is no success";
        EXPECT_EQ (file.loadFileAsString(), oldText) << w.name << ": the old file is untouched";
        // The pattern takes in names that contain the file's name, which is how a leftover
        // temporary file would show. Other files, such as the preset that the favourites writer
        // creates, are not counted.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*" + juce::String (w.fileName) + "*"), 1)
            << w.name << ": nothing is left beside it";

        EXPECT_TRUE (w.write (file)) << w.name << ": with room again it writes";
        // The old text has 36 characters, so more than 200 bytes means that the new content is
        // really there.
        EXPECT_GT (file.getSize(), 200) << w.name;
        folder.deleteRecursively();
    }

    sources.deleteRecursively();
}

// A copy that cannot take its target's place (a folder there) says which file and why, after
// the start the dialog's texts keep: the copies said "Couldn't copy file", "Can't copy file to
// target" or "Error at writing file <path>" and not why.
TEST (CheckedFileWrites, EveryCopyThatFailsSaysWhichFileAndWhy)
{
    const auto sources = test::createUniqueTemporaryFolder ("failed-copies");
    // The folder is called "dest" because a folder copied by the task keeps its name: it lands in
    // <target>/dest, matching the place "dest/copied.txt" in the table.
    const auto source = sources.getChildFile ("dest").getChildFile ("copied.txt");
    ASSERT_TRUE (source.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (source.replaceWithText ("new"));

    // Returns the error as the user would find it in the log, and an empty text when the copy did
    // not fail. The message check then rejects an empty text too.
    const auto runCopyTask = [] (const juce::File& from, const juce::File& targetFolder)
    {
        multipage::test_support::TaskFixture t (R"({"Children": [{"Type": "List", "Children": [{"Type": "CopySiblingFile", "EventTrigger": "OnCall", "ID": "copy", "Source": )"
                                                + quoted (from.getFullPathName()) + R"(, "Target": )" + quoted (targetFolder.getFullPathName()) + "}]}]}");
        auto* task = t.find<multipage::factory::CopySiblingFile>();

        if (task == nullptr)
            return juce::String ("no task");

        task->perform();

        if (! t.waitForJobs() || ! task->getJob().failed.load())
            return juce::String();

        // A failed job leaves its reason in the dialog's log, so the text is taken from there. The
        // prefix "ERROR: " is 7 characters long.
        for (const auto& line : t.lines)
            if (line.startsWith ("ERROR: "))
                return line.substring (7);

        return juce::String ("no error line");
    };

    struct Copy
    {
        const char* name;
        const char* start; ///< what the message says before "Can't write <path>: "
        std::function<juce::String (const juce::File& folder)> copy; ///< the failure, into folder/copied.txt (folder/dest/copied.txt for a folder)
        // The path of the copied file below the target folder, where the test puts the obstacle.
        const char* placeInFolder;
    };

    // The file copies put their own words before the reason. The folder copies report the failed
    // file directly, so their start is empty.
    const Copy copies[] = {
        { "FileAction CopyFile", "Couldn't copy file: ",
          [&] (const juce::File& folder) { return runFileAction ("CopyFile", source.getFullPathName(), folder.getChildFile ("copied.txt")).getErrorMessage(); },
          "copied.txt" },
        { "CopySiblingFile, a file", "Can't copy file to target: ", [&] (const juce::File& folder) { return runCopyTask (source, folder); }, "copied.txt" },
        { "CopySiblingFile, a folder", "", [&] (const juce::File& folder) { return runCopyTask (source.getParentDirectory(), folder); }, "dest/copied.txt" },
        { "CopySiblingFile::copyFolder", "",
          [&] (const juce::File& folder) {
              return multipage::factory::CopySiblingFile::copyFolder (source.getParentDirectory(), folder.getChildFile ("dest"), nullptr, nullptr).getErrorMessage();
          },
          "dest/copied.txt" },
    };

    for (const auto& c : copies)
    {
        SCOPED_TRACE (c.name);
        const auto folder = test::createUniqueTemporaryFolder ("failed-copy-target");
        const auto place = folder.getChildFile (c.placeInFolder);
        // Makes a folder with content where the file should go. The copy cannot replace it and has
        // to fail.
        ASSERT_TRUE (place.getChildFile ("inside").create().wasOk());

        const auto message = c.copy (folder);
        const auto path = place.getFullPathName();
        EXPECT_TRUE (message.startsWith (juce::String (c.start) + "Can't write " + path + ": ")) << message;
        // Searches the part after the path alone, so that a temporary path containing the word
        // "folder" cannot satisfy the check.
        EXPECT_TRUE (message.fromFirstOccurrenceOf (path + ": ", false, false).contains ("folder")) << message;
        EXPECT_TRUE (place.getChildFile ("inside").existsAsFile()) << "what is in the way stays";
        folder.deleteRecursively();
    }

    sources.deleteRecursively();
}


/** The first line of the dialog's log that reports an error, without its "ERROR: ". */
juce::String firstError (const juce::StringArray& lines)
{
    // The first match wins, so later errors that follow from it do not hide the cause.
    for (const auto& line : lines)
        if (line.startsWith ("ERROR: "))
            return line.substring (7);

    // Not empty, so that a failure without a log line shows up as this text in the test output.
    return "no error line";
}

// A write that fails, with a folder in the file's place or on a full disk, says which file and
// why after the start the texts keep: these said "Couldn't write file", "Couldn't move file",
// "<path> could not be written" or answered false alone, and the reason was lost.
TEST (CheckedFileWrites, EveryWriteThatFailsSaysWhichFileAndWhy)
{
    const auto sources = test::createUniqueTemporaryFolder ("failed-write-sources");
    const auto moved = sources.getChildFile ("moved.txt");
    const auto picture = sources.getChildFile ("picture.png");
    // The content is plain text under a picture's name. The copy takes the bytes as they are, and
    // their length makes it outgrow the full disk.
    ASSERT_TRUE (picture.replaceWithText (longText()));

    struct Writer
    {
        const char* name;
        const char* start; ///< what the message says before "Can't write <path>: "
        bool writesData;   ///< false: a full disk does not stop it (a move renames)
        bool overwrites;   ///< false: a different file there is kept (the full disk meets a new file)
        // Maps the fresh folder to the file that the writer will write; for the image copy this is
        // several levels down.
        std::function<juce::File (const juce::File& folder)> place;
        std::function<juce::String (const juce::File& place)> write; ///< what the user is told
    };

    // Makes the place function for the common case of a file directly in the folder. The name is
    // kept as a pointer, so it has to be a literal or another text that outlives the table.
    const auto named = [] (const char* name) { return [name] (const juce::File& folder) { return folder.getChildFile (name); }; };

    const Writer writers[] = {
        { "FileAction WriteString", "Couldn't write file: ", true, true, named ("w.txt"),
          [] (const juce::File& f) { return runFileAction ("WriteString", longText(), f).getErrorMessage(); } },
        { "FileAction WriteObject", "Couldn't write file: ", true, true, named ("w.json"),
          [] (const juce::File& f) { return runFileAction ("WriteObject", "{\"text\": " + juce::JSON::toString (longText()) + "}", f).getErrorMessage(); } },
        { "FileAction MoveFile", "Couldn't move file: ", false, true, named ("m.txt"),
          [&] (const juce::File& f) {
              // The source is written anew at each call because a move that succeeds removes it.
              if (! moved.replaceWithText ("moved"))
                  return juce::String ("no source");

              return runFileAction ("MoveFile", moved.getFullPathName(), f).getErrorMessage();
          } },
        { "PresetFavorites::setFavorite", "", true, true, named (PresetFavorites::databaseFileName),
          [] (const juce::File& f) {
              const auto preset = f.getSiblingFile (juce::String::repeatedString ("a long preset name ", 8) + ".preset");
              preset.create();
              PresetFavorites favorites;
              favorites.load (f.getParentDirectory());
              return favorites.setFavorite (preset, true).getErrorMessage();
          } },
        { "document.writeFile", "", true, true, named ("page.txt"),
          [] (const juce::File& f) {
              multipage::test_support::TaskFixture t (R"({"Children": [{"Type": "List", "Children": [{"Type": "SimpleText", "Text": "x"}]}]})");
              const auto written = t.state->createJavascriptEngine()->evaluate ("document.writeFile(" + quoted (f.getFullPathName()) + ", "
                                                                               + quoted (longText()) + ")");
              // The script function answers just true or false, so the reason is read from the
              // dialog's log.
              return (bool) written ? juce::String() : firstError (t.lines);
          } },
        { "NodeComponent template export", "Export failed|The template could not be exported: ", true, true, named ("template.xml"),
          [] (const juce::File& f) {
              nodeflow::graphtest::TestNetwork t;
              auto* graph = new nodeflow::DspNetworkGraph (t.network.get());
              nodeflow::DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
              auto* box = graph->findNodeComponent (t.node ("g1"));

              if (box == nullptr)
                  return juce::String ("no node");

              box->templateFileChooser = [f] (const juce::String&) { return f; };
              // This writer tells the user through a window, so the caught "<title>|<message>"
              // texts are the message. That is why its start in the table begins with "Export
              // failed|".
              ShownWindows windows;
              const auto written = box->handlePopupMenuResult (nodeflow::NodeComponent::exportTemplateId);
              return written ? juce::String() : windows.shown.joinIntoString ("\n");
          } },
        { "ImageCreator::copyIntoCustomFolder", "", true, false,
          [] (const juce::File& folder) { return folder.getChildFile ("images/custom/picture.png"); },
          [&] (const juce::File& f) {
              // Three steps up undo images/custom/picture.png and give the folder that the
              // function expects as its root.
              const auto root = f.getParentDirectory().getParentDirectory().getParentDirectory();
              juce::String failure;
              // Failure is an empty File, with the reason in the last argument.
              const auto copied = MarkdownEditorPopupComponents::ImageCreator::copyIntoCustomFolder (root, picture, "", &failure);
              return copied == juce::File() ? failure : juce::String();
          } },
    };

    for (const auto& w : writers)
    {
        for (const bool fullDisk : { false, true })
        {
            // A move within one volume renames and writes no content, so a full disk does not make
            // it fail.
            if (fullDisk && ! w.writesData)
                continue;

            SCOPED_TRACE (juce::String (w.name) + (fullDisk ? ", a full disk" : ", a folder in its place"));
            const auto folder = test::createUniqueTemporaryFolder ("failed-write-target");
            const auto place = w.place (folder);
            // Needed for images/custom, which does not exist yet. For the other writers the folder
            // is already there and this changes nothing.
            ASSERT_TRUE (place.getParentDirectory().createDirectory().wasOk());
            juce::String message;

            if (fullDisk)
            {
                // The image copy keeps a different file that is already there, so for it the place
                // stays empty and the full disk meets a new file.
                if (w.overwrites)
                {
                    ASSERT_TRUE (place.replaceWithText (oldText));
                }

                const test::FullDisk full;
                message = w.write (place);
            }
            else
            {
                // create() also makes the missing parents, so the place itself becomes a folder
                // with a file in it.
                ASSERT_TRUE (place.getChildFile ("inside").create().wasOk());
                message = w.write (place);
            }

            const auto path = place.getFullPathName();
            EXPECT_TRUE (message.startsWith (juce::String (w.start) + "Can't write " + path + ": ")) << message;
            const auto why = message.fromFirstOccurrenceOf (path + ": ", false, false);
            // The reason must not repeat "Can't write", which would happen if two layers each put
            // the path in front.
            EXPECT_TRUE (why.isNotEmpty() && ! why.contains ("Can't write")) << message;

            if (fullDisk)
            {
                // A missing file loads as an empty text, so for the image copy this checks that no
                // cut file was left.
                EXPECT_EQ (place.loadFileAsString(), w.overwrites ? oldText : juce::String()) << "the old file is untouched";
                // Matches by the name without its extension, so a temporary file with another
                // ending is found as well. The old file is the one match allowed, and for the
                // image copy there is none.
                EXPECT_EQ (place.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories,
                                                                             "*" + place.getFileNameWithoutExtension() + "*"),
                           w.overwrites ? 1 : 0)
                    << "nothing is left beside it";
            }
            else
            {
                EXPECT_TRUE (why.contains ("folder")) << message;
                EXPECT_TRUE (place.getChildFile ("inside").existsAsFile()) << "what is in the way stays";
            }

            folder.deleteRecursively();
        }
    }

    sources.deleteRecursively();
}

// A move to another volume copies the file and removes the source. JUCE's moveFileTo removed
// the target first, took a copy whose last bytes the disk had not taken for whole and removed
// the source: on a full disk the user lost the file and the one it was to replace, and the
// move answered true. Each move (the dialog's MoveFile action, a script's File.move) now puts
// the whole file in the target's place and removes the source, or keeps both as they were.
TEST (CheckedFileWrites, EveryMoveToAnotherVolumeIsWholeOrKeepsBothFiles)
{
    const auto targets = test::createUniqueTemporaryFolder ("move-target");
    // On Linux this is usually a file system in memory, separate from the one that holds the
    // temporary folder.
    const juce::File otherVolume ("/dev/shm");
    struct stat here {}, there {};

    // A rename works within one volume only, so the test has a point just when the two device
    // numbers differ. If they are equal, or the second place is missing or not writable, it is
    // skipped.
    if (::stat (targets.getFullPathName().toRawUTF8(), &here) != 0 || ::stat (otherVolume.getFullPathName().toRawUTF8(), &there) != 0
        || here.st_dev == there.st_dev || ! otherVolume.hasWriteAccess())
        GTEST_SKIP() << "no second volume to move from";

    // Not below the temporary folder, so removed here, after a failed assertion too.
    struct RemovedAtTheEnd
    {
        ~RemovedAtTheEnd() { folder.deleteRecursively(); }
        juce::File folder;
    };

    // The process id and a random number keep two test runs at the same time from sharing this
    // folder.
    const RemovedAtTheEnd sources { otherVolume.getChildFile ("quor-move-" + juce::String (::getpid()) + "-"
                                                               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())) };
    ASSERT_TRUE (sources.folder.createDirectory().wasOk());

    using Move = std::function<bool (const juce::File& source, const juce::File& target, juce::String& said)>;

    // A mover returns whether it reports success and may leave its error text in said. The
    // script's File.move gives no text, so said stays empty for it.
    const std::pair<const char*, Move> movers[] = {
        { "FileAction MoveFile", [&sources] (const juce::File& source, const juce::File& target, juce::String& said)
          {
              // The source's folder is the dialog's project folder: a move may remove files there.
              const auto r = runFileAction ("MoveFile", source.getFullPathName(), target, sources.folder);
              said = r.getErrorMessage();
              return r.wasOk();
          } },
        { "a script's File.move", [] (const juce::File& source, const juce::File& target, juce::String&)
          {
              ScriptingObjects::ScriptFile file (nullptr, source);
              // The var takes over the new reference-counted script object, as a script would pass
              // it.
              return file.move (juce::var (new ScriptingObjects::ScriptFile (nullptr, target)));
          } },
    };

    const auto source = sources.folder.getChildFile ("moved.txt");
    const auto target = targets.getChildFile ("m.txt");

    for (const auto& [name, move] : movers)
    {
        for (const bool fullDisk : { false, true })
        {
            SCOPED_TRACE (juce::String (name) + (fullDisk ? ", room for all but the last byte" : ", room"));
            // Both files are written again for each round, because a successful move has removed
            // the source and replaced the target.
            ASSERT_TRUE (source.replaceWithText (longText()));
            ASSERT_TRUE (target.replaceWithText (oldText));
            const auto content = source.loadFileAsString();
            juce::String said;
            bool moved = false;

            if (fullDisk)
            {
                // The limit is one byte less than the source, 5589 of its 5590 bytes, so the copy
                // fails at the very end. A move that does not check its last write would take this
                // copy for whole.
                const test::FullDisk full ((rlim_t) source.getSize() - 1);
                moved = move (source, target, said);
            }
            else
            {
                moved = move (source, target, said);
            }

            EXPECT_EQ (moved, ! fullDisk) << said;
            EXPECT_EQ (target.loadFileAsString(), fullDisk ? oldText : content) << "the target is the whole file or the old one";
            // A source that is gone is read as an empty text, so one comparison covers both
            // rounds: gone after a move, complete after a failure.
            EXPECT_EQ (source.existsAsFile() ? source.loadFileAsString() : juce::String(), fullDisk ? content : juce::String())
                << "the source goes only when its copy is whole";
            // Counts what is visible and expects the target alone. The next line looks for names
            // that start with a dot, which a temporary sibling may have.
            EXPECT_EQ (targets.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
            EXPECT_EQ (targets.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no sibling stays";
        }
    }
}

} // namespace quor::checked_file_writes
