// The dialog model without a window: property ids, the description check, the State's job queue,
// event log, log file, reset and loaders, undoable value changes, assets and the export stream,
// and the built-in style sheets (checked by the project's parser and by node's css-tree).
#include <gtest/gtest.h>

#include "components/multipage/BuiltInStyleSheets.h"
#include "components/multipage/DescriptionCheck.h"
#include "components/multipage/MultipageExport.h"
#include "components/multipage/MultipageState.h"
#include "components/multipage/PropertyIds.h"
#include "compression/zstd/ZCompressor.h"
#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/FullDisk.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"
#include "tools/simple_css/Parser.h"

#include <atomic>

using namespace quor;
using namespace quor::multipage;

namespace
{
// Takes the bytes as UTF-8, so a literal such as "é" survives. Text that does not parse fails the
// running test but still returns the void value, so the caller goes on with it.
juce::var json (const char* text)
{
    auto v = juce::JSON::parse (juce::String::fromUTF8 (text));
    EXPECT_TRUE (v.isObject() || v.isArray()) << text;
    return v;
}

/** Records what the State asks of a dialog. */
struct FakeDialog : public DialogLink
{
    // Both buttons go off for the time of the run, so a test that finds one on again knows that
    // jobsFinished() came after it.
    void jobsStarted() override { ++started; nextEnabled = prevEnabled = false; }
    // Next comes back only when errorMarked is not set, while Previous comes back in either case.
    // With errorMarked set to true before a run, the end state is nextEnabled false and
    // prevEnabled true.
    void jobsFinished (bool navigate) override
    {
        ++finished;
        nextEnabled = ! errorMarked;
        prevEnabled = true;
        navigated = navigate;
    }
    void runFinishCallbackOnMessageThread() override { ++finishCallbacks; }
    void repaintDialog() override { ++repaints; }
    // A deep copy, so that a caller which removes or adds properties does not change the
    // description the test compares with later.
    juce::var exportAsJSON() override { return description.clone(); }
    void showProblem (const juce::String& problem) override { problems.add (problem); }

    juce::StringArray problems;
    int started = 0, finished = 0, finishCallbacks = 0, repaints = 0;
    bool nextEnabled = true, prevEnabled = true, navigated = false, errorMarked = false;
    juce::var description;
};

/** A job that returns the given result and counts its runs. */
struct CountingJob : public State::Job
{
    // The result is fixed at construction, so the test decides beforehand whether the queue goes
    // on after this job or stops.
    CountingJob (State& s, const juce::var& d, juce::Result r) : Job (s, d), result (r) {}
    juce::Result run() override
    {
        ++runs;
        return result;
    }
    // Atomic because run() counts on the State's thread while the test reads the number on its
    // own.
    std::atomic<int> runs { 0 };
    juce::Result result;
};

// Copies the State's log entries in the order they are delivered. The tests declare it after the
// State, so it is destroyed first; the weak-reference macro turns references to it null from then
// on.
struct LogRecorder
{
    LogRecorder (State& s)
    {
        s.eventLogger.addListener (*this, [] (LogRecorder& r, MessageType t, juce::String text) {
            r.entries.add ({ t, text });
        }, false);
    }
    struct Entry
    {
        MessageType type;
        juce::String text;
    };
    juce::Array<Entry> entries;
    JUCE_DECLARE_WEAK_REFERENCEABLE (LogRecorder)
};

// Pumps messages until the dialog was told of the end and the thread has left. Both are needed,
// because a test that queues the next job must not meet the old thread still running. The count
// covers the dialog's whole life, not one run: the queue test passes 1, 2 and 3 in turn. After 5
// seconds it gives up with false.
bool waitForJobsToEnd (State& s, FakeDialog& d, int finishedCount)
{
    return test::pumpUntil ([&] { return d.finished >= finishedCount && ! s.isThreadRunning(); }, 5000);
}

// Makes a plain zstd frame without a dictionary, the form in which the tests below hand data to an
// Asset.
juce::MemoryBlock compress (const juce::MemoryBlock& mb)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> c;
    return c.compressRaw (mb);
}
} // namespace

// The properties keep the order in which they were set, so the names at index 0 and 88 together
// with the count of 89 pin both ends of the list. Adding an id means changing the count here.
TEST (MultipageDescription, IdObjectHoldsEveryIdUnderItsOwnNameInOrder)
{
    const auto ids = createPropertyIdObject();
    const auto& props = ids.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 89);

    for (int i = 0; i < props.size(); ++i)
        EXPECT_EQ (props.getValueAt (i).toString(), props.getName (i).toString());

    EXPECT_EQ (props.getName (0).toString(), "ActionType");
    EXPECT_EQ (props.getName (88).toString(), "Wildcard");
    EXPECT_FALSE (ids.hasProperty ("DialogWidth"));
    EXPECT_FALSE (ids.hasProperty ("DialogHeight"));
    EXPECT_EQ (property_ids::Text.toString(), "Text");
}

TEST (MultipageDescription, OutsideDescriptionsOutsideTheBoundsAreRefusedWithTheirPlace)
{
    // Makes a wide description: pages (2) gives {"Children": [{"Type": "List"},{"Type": "List"}]}.
    // It tests the limit on the number of elements without any depth.
    auto pages = [] (int n) {
        juce::String s ("{\"Children\": [");
        for (int i = 0; i < n; ++i)
            s << (i > 0 ? "," : "") << "{\"Type\": \"List\"}";
        return s + "]}";
    };
    // Makes a deep description: each step opens an object and its "Children" array, and the second
    // loop closes them again. nested (2) is a List inside a List inside the root, so few elements
    // reach a great depth.
    auto nested = [] (int depth) {
        juce::String s ("{\"Children\": [");
        for (int i = 0; i < depth; ++i)
            s << "{\"Type\": \"List\", \"Children\": [";
        for (int i = 0; i < depth; ++i)
            s << "]}";
        return s + "]}";
    };

    struct Case
    {
        juce::String text;
        bool ok;
        juce::String inMessage;
    };

    // The cases stand on both sides of the bounds: 100 pages pass and 10000 do not, 20 levels pass
    // and 100 do not. Members of the wrong kind, such as "Children": 5, are accepted by this
    // check. The long text has 1 << 20 = 1048576 characters. The message part is compared only for
    // refused cases, so accepted ones leave it empty.
    const Case cases[] = {
        { "{}", true, {} },
        { pages (100), true, {} },
        { pages (10000), false, "more than 4096 elements" },
        { nested (20), true, {} },
        { nested (100), false, "nested deeper" },
        { "[1, 2]", false, "no JSON object" },
        { "\"text\"", false, "Dialog description" },
        { "{\"Children\": 5, \"LayoutData\": [], \"Properties\": \"x\"}", true, {} },
        { "{\"Children\": [{\"Type\": \"TextInput\", \"Text\": \"" + juce::String::repeatedString ("a", 1 << 20) + "\"}]}", false, "a text longer than" },
        { "{\"Children\": [", false, "Dialog description" },
    };

    for (const auto& c : cases)
    {
        juce::var parsed;
        const auto r = DescriptionCheck::checkText (c.text, parsed);
        EXPECT_EQ (r.wasOk(), c.ok) << c.text.substring (0, 80) << " -> " << r.getErrorMessage();

        if (! c.ok)
        {
            // A refusal has to name its reason and must leave the output void, so that a caller
            // who overlooks the result does not build a dialog from half-checked data.
            EXPECT_TRUE (r.getErrorMessage().contains (c.inMessage)) << r.getErrorMessage();
            EXPECT_TRUE (parsed.isVoid());
        }
    }

    // A State given a refused description logs why and starts empty.
    State s ({});
    LogRecorder log (s);
    // This goes in as a parsed value, not as text, so it shows that reset() applies the same
    // bounds by itself. The recorder has to be attached before, or the reason would be missed.
    s.reset (juce::JSON::parse (pages (10000)));
    EXPECT_TRUE (std::any_of (log.entries.begin(), log.entries.end(), [] (auto& e) { return e.text.contains ("more than 4096"); }));
    EXPECT_EQ (s.globalState.getDynamicObject()->getProperties().size(), 0);
}

// One State and one dialog go through three runs here, so the counts of starts, ends and runs add
// up from step to step; a step moved or removed changes the numbers expected after it.
TEST (MultipageState, JobQueueRunsEachJobOnceUntilCloseAndStopsAtTheFirstFailure)
{
    State s ({});
    FakeDialog dialog;
    s.registerDialog (dialog);

    // A finished job is not queued again (the thread does not even start) until close.
    State::Job::Ptr ok (new CountingJob (s, json ("{\"ID\": \"a\"}"), juce::Result::ok()));
    s.addJob (ok);
    ASSERT_TRUE (waitForJobsToEnd (s, dialog, 1));
    // The pointer type is the base Job, so the cast is needed to reach the run counter.
    EXPECT_EQ (dynamic_cast<CountingJob&> (*ok).runs, 1);
    EXPECT_TRUE (s.getFinishedJobs().contains (ok));
    EXPECT_TRUE (s.getJobs().isEmpty());

    s.addJob (ok);
    // Checked straight after addJob() without pumping: a job in the finished list must not start
    // the thread even for a moment. The start count staying at 1 confirms it.
    EXPECT_FALSE (s.isThreadRunning());
    EXPECT_EQ (dialog.started, 1);

    // Closing runs the finish callback and empties the finished list. The latter is what lets the
    // very same job object run a second time below.
    s.close();
    EXPECT_EQ (dialog.finishCallbacks, 1);
    EXPECT_TRUE (s.getFinishedJobs().isEmpty());
    s.registerDialog (dialog);
    s.addJob (ok);
    ASSERT_TRUE (waitForJobsToEnd (s, dialog, 2));
    EXPECT_EQ (dynamic_cast<CountingJob&> (*ok).runs, 2);

    // The first fails: the second never runs, the queue empties, the buttons come back and the
    // dialog is not moved on.
    s.close();
    s.registerDialog (dialog);
    State::Job::Ptr failing (new CountingJob (s, json ("{\"ID\": \"f\"}"), juce::Result::fail ("broken")));
    State::Job::Ptr second (new CountingJob (s, json ("{\"ID\": \"g\"}"), juce::Result::ok()));
    // Set beforehand so that the failure has something to clear: the flag must be false afterwards
    // and the dialog must be told not to navigate.
    s.navigateOnFinish = true;
    dialog.errorMarked = true;
    s.addJob (failing);
    s.addJob (second);
    s.addJob (second); // already waiting: not added twice
    // Three ends in total: the failing run reports a single end for both queued jobs, not one for
    // each.
    ASSERT_TRUE (waitForJobsToEnd (s, dialog, 3));
    EXPECT_EQ (dynamic_cast<CountingJob&> (*failing).runs, 1);
    EXPECT_EQ (dynamic_cast<CountingJob&> (*second).runs, 0);
    EXPECT_TRUE (s.getJobs().isEmpty());
    // A failed job stays out of the finished list, so it is not taken as done when it is queued
    // again.
    EXPECT_FALSE (s.getFinishedJobs().contains (failing));
    EXPECT_FALSE (s.navigateOnFinish.load());
    EXPECT_FALSE (dialog.navigated);
    EXPECT_TRUE (dialog.prevEnabled);
    EXPECT_FALSE (dialog.nextEnabled);
}

TEST (MultipageState, JobsShareOnlyEqualNonEmptyIdsAndThrownResultsAreLogged)
{
    State s ({});
    // These jobs are never queued. They only answer matches(), which compares the "ID" of their
    // own description with that of another.
    CountingJob withId (s, json ("{\"ID\": \"download\"}"), juce::Result::ok());
    CountingJob withoutId (s, json ("{\"Type\": \"DummyWait\"}"), juce::Result::ok());

    EXPECT_TRUE (withId.matches (json ("{\"ID\": \"download\"}")));
    EXPECT_FALSE (withId.matches (json ("{\"ID\": \"other\"}")));
    // Two descriptions without an id are equal in that respect, yet must not match; otherwise
    // unrelated jobs without ids would be taken for one and the same.
    EXPECT_FALSE (withoutId.matches (json ("{\"Type\": \"DummyWait\"}")));
    EXPECT_FALSE (withoutId.matches (juce::var()));
    // A missing id reads as an empty string, so comparing the texts alone would call this a match.
    // The empty id has to be ruled out on its own.
    EXPECT_FALSE (withoutId.matches (json ("{\"ID\": \"\"}")));

    struct Thrower : public State::Job
    {
        using Job::Job;
        // Fails by throwing a Result where CountingJob returns one. runJob() has to turn the
        // exception into a returned result, as it would otherwise leave the thread that runs the
        // job.
        juce::Result run() override { throw juce::Result::fail ("no disk"); }
    };

    LogRecorder log (s);
    Thrower t (s, {});
    // Called directly on the test's thread, so the log entry is there at once and nothing has to
    // be pumped before it is read.
    EXPECT_EQ (t.runJob().getErrorMessage(), "no disk");
    ASSERT_FALSE (log.entries.isEmpty());
    EXPECT_EQ (log.entries.getLast().text, "ERROR: no disk");
    EXPECT_EQ (log.entries.getLast().type, MessageType::Job);
}

TEST (MultipageState, StoppingWaitsForAJobThatPollsTheExitRequestInsteadOfKillingIt)
{
    State s ({});
    FakeDialog dialog;
    s.registerDialog (dialog);

    // Runs until it is asked to exit, so it can end only through the stop that close() requests.
    struct PollingJob : public State::Job
    {
        using Job::Job;
        juce::Result run() override
        {
            started = true;

            // Holds the message-manager lock now and then, as immediate actions do.
            while (! juce::Thread::currentThreadShouldExit())
            {
                // Passing the thread lets the lock attempt give up once the thread is asked to
                // exit. Without it, close() waiting on the message thread for this job and the job
                // waiting for the message thread would block each other.
                const juce::MessageManagerLock mml (juce::Thread::getCurrentThread());
                juce::Thread::sleep (1);
            }

            // Reached only when the loop ends by itself. A thread killed in the middle would leave
            // the flag false, which is how the test tells the two apart.
            leftCleanly = true;
            return juce::Result::ok();
        }
        // Written on the job's thread and read on the message thread, hence atomic.
        std::atomic<bool> started { false }, leftCleanly { false };
    };

    // The raw pointer is kept to read the two flags; the counted pointer on the next line owns the
    // job and keeps it alive past close().
    auto* raw = new PollingJob (s, {});
    State::Job::Ptr job (raw);
    s.addJob (job);
    // Waits until run() has begun, so that close() meets a running job and not one that is still
    // in the queue. Pumping also lets the job get the message-manager lock.
    ASSERT_TRUE (test::pumpUntil ([&] { return raw->started.load(); }));
    s.close();
    EXPECT_TRUE (raw->leftCleanly.load());
    EXPECT_FALSE (s.isThreadRunning());
    EXPECT_TRUE (s.getJobs().isEmpty());
}

TEST (MultipageState, LogTextsLogFileAndCallbacks)
{
    State s ({});
    LogRecorder log (s);

    juce::var args[] = { 0, juce::var (new juce::DynamicObject()) };
    // Nothing is bound to the name yet, so the call returns false but is logged all the same. A
    // null result pointer is allowed here.
    EXPECT_FALSE (s.callNativeFunction ("onPageLoad", juce::var::NativeFunctionArgs ({}, args, 2), nullptr));
    ASSERT_EQ (log.entries.size(), 1);
    EXPECT_EQ (log.entries[0].text, "Firing custom callback: onPageLoad - args: 0, {}");
    EXPECT_EQ (log.entries[0].type, MessageType::Action);

    // Adds 41 to the first argument, so the call with 1 below must deliver 42 through the result
    // pointer.
    s.bindCallback ("onPageLoad", [] (const juce::var::NativeFunctionArgs& a) { return (int) a.arguments[0] + 41; });
    juce::var result;
    juce::var one[] = { 1 };
    EXPECT_TRUE (s.callNativeFunction ("onPageLoad", juce::var::NativeFunctionArgs ({}, one, 1), &result));
    EXPECT_EQ ((int) result, 42);
    // Binding an empty function takes the callback away again.
    s.bindCallback ("onPageLoad", {});
    EXPECT_FALSE (s.hasCallback ("onPageLoad"));

    // A message from another thread is queued and delivered on the message thread.
    std::thread other ([&] { s.logMessage (MessageType::Network, "from the job thread"); });
    // The message thread is blocked in this join, so logMessage() may not wait for delivery on
    // another thread; if it did, the two would wait for each other. The text arrives only through
    // the pumping that follows.
    other.join();
    EXPECT_TRUE (test::pumpUntil ([&] { return log.entries.getLast().text == "from the job thread"; }));

    const auto folder = test::createUniqueTemporaryFolder ("multipage-log");
    const auto file = folder.getChildFile ("dialog.log");
    s.setLogFile (file);
    // A second file does not replace the first: the message below goes to dialog.log, and
    // second.log is never created.
    s.setLogFile (folder.getChildFile ("second.log"));
    s.logMessage (MessageType::ValueChange, "state.x = 1");
    EXPECT_FALSE (folder.getChildFile ("second.log").exists());

    const auto lines = juce::StringArray::fromLines (file.loadFileAsString());
    ASSERT_GE (lines.size(), 4);
    EXPECT_TRUE (lines[0].startsWith ("Logfile "));
    // Text that is no ISO 8601 time parses to time zero, so a value above zero shows that the
    // header holds a real time stamp.
    EXPECT_TRUE (juce::Time::fromISO8601 (lines[0].fromFirstOccurrenceOf ("Logfile ", false, false)).toMilliseconds() > 0);
    EXPECT_EQ (lines[1], "");
    EXPECT_EQ (lines[2], "Added file logger " + file.getFullPathName());
    EXPECT_EQ (lines[3], "state.x = 1");
    // Lines end with a bare line feed on every system, so the file reads the same wherever it was
    // written.
    EXPECT_FALSE (file.loadFileAsString().containsChar ('\r'));
    folder.deleteRecursively();
}

TEST (MultipageState, ALogFileThatCannotBeWrittenIsShownOnceByEveryDialogUntilAWriteWorksAgain)
{
    const auto folder = test::createUniqueTemporaryFolder ("multipage-log-failure");
    // Named but deliberately not created. The missing folder is what makes the writes to the log
    // file fail.
    const auto place = folder.getChildFile ("logs");
    const auto file = place.getChildFile ("dialog.log");

    // Without a dialog the failure is an error line of the event log; its own line does not go
    // into the file.
    {
        State s ({});
        LogRecorder log (s);
        s.setLogFile (file);
        s.logMessage (MessageType::Action, "lost");

        juce::StringArray errors;

        for (const auto& e : log.entries)
            if (e.text.startsWith ("ERROR: "))
                errors.add (e.text);

        // Two writes fail, the header and the "lost" message, but only one error line appears. The
        // error is itself a log entry, so reporting it for each failed write would feed on itself.
        ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
        EXPECT_TRUE (errors[0].startsWith ("ERROR: The dialog's log file could not be written: Can't write " + file.getFullPathName()))
            << errors[0];
    }

    State s ({});
    FakeDialog first, second;
    s.registerDialog (first);
    s.registerDialog (second);

    s.setLogFile (file); // its folder is not there: the header fails
    s.logMessage (MessageType::Action, "lost too");
    ASSERT_EQ (first.problems.size(), 1) << "once while the file goes on failing";
    // Both registered dialogs get the same text, not just the first one.
    EXPECT_EQ (second.problems, first.problems);
    EXPECT_TRUE (first.problems[0].startsWith ("The dialog's log file could not be written: Can't write " + file.getFullPathName()))
        << first.problems[0];

    ASSERT_TRUE (place.createDirectory().wasOk());
    s.logMessage (MessageType::Action, "written");
    // The file holds this one line only: neither the header nor the messages that failed earlier
    // are written later.
    EXPECT_EQ (file.loadFileAsString(), "written\n");

    // Removing the folder makes writing fail again. The success in between has ended the silence,
    // so the count rises from 1 to 2 for both dialogs.
    ASSERT_TRUE (place.deleteRecursively());
    s.logMessage (MessageType::Action, "lost again");
    EXPECT_EQ (first.problems.size(), 2) << "a failure after a write that worked is shown again";
    EXPECT_EQ (second.problems.size(), 2);

    s.unregisterDialog (first);
    s.unregisterDialog (second);
    folder.deleteRecursively();
}

TEST (MultipageState, ResetCopiesTheInitialValuesAndRegistersThemWithAnExistingEngine)
{
    // The nested list matters: a shallow copy would pass the check on "a" but would share the
    // object that holds "b" with the description.
    const auto description = json (R"({"GlobalState": {"a": 1, "list": [{"b": 2}]}})");
    State s (description);
    LogRecorder log (s);

    EXPECT_EQ ((int) s.globalState["a"], 1);
    // The state is changed at the top level and inside the list, then the description is read
    // again. It must still hold 1 and 2.
    s.globalState.getDynamicObject()->setProperty ("a", 2);
    s.globalState["list"][0].getDynamicObject()->setProperty ("b", 3);
    EXPECT_EQ ((int) description["GlobalState"]["a"], 1);
    EXPECT_EQ ((int) description["GlobalState"]["list"][0]["b"], 2);

    auto* engine = s.createJavascriptEngine();
    EXPECT_EQ (log.entries.getLast().text, "Prepare Javascript execution...");
    // The engine sees the value as it is now, 2, and not the initial 1, because it works on the
    // live state object.
    EXPECT_EQ ((int) engine->evaluate ("state.a"), 2);

    s.currentPageIndex = 3;
    // reset() puts a new state object in place while the engine pointer stays usable. The new
    // object has to be registered under "state" again, or scripts would go on reading the old
    // value 2 and not 7.
    s.reset (json (R"({"GlobalState": {"a": 7}})"));
    EXPECT_EQ ((int) engine->evaluate ("state.a"), 7);
    EXPECT_EQ (s.currentPageIndex, 0);

    log.entries.clear();
    // A void description is valid input: the state becomes an empty object, not void, so code that
    // asks for its properties still finds an object. The Clear entry has to come before anything
    // else is logged, or it would wipe that too.
    s.reset ({});
    ASSERT_FALSE (log.entries.isEmpty());
    EXPECT_EQ (log.entries[0].type, MessageType::Clear);
    EXPECT_TRUE (s.globalState.isObject());
    EXPECT_EQ (s.globalState.getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (s.assets.size(), 0);
}

TEST (MultipageState, LoadersResolveBuiltInSheetsAssetsAndFileEndings)
{
    const auto folder = test::createUniqueTemporaryFolder ("multipage-assets");
    folder.getChildFile ("texts/readme.md").create();
    folder.getChildFile ("texts/readme.md").replaceWithText ("# Hello");
    folder.getChildFile ("look.css").replaceWithText ("body { background: red; }");

    auto description = json (R"({"Assets": [
        {"Type": 3, "ID": "readme", "Filename": "texts/readme.md", "RelativePath": true},
        {"Type": 4, "ID": "look", "Filename": "look.css", "RelativePath": true}]})");
    // The second argument is the folder against which the relative file names of the two assets
    // are resolved.
    State s (description, folder);
    LogRecorder log (s);
    ASSERT_EQ (s.assets.size(), 2);

    EXPECT_EQ (s.loadStyleSheet ("Bright", "").toString(), createBuiltInStyleSheet (4, "").toString());
    // Built-in names are matched with their case: "Bright" is found, "dark" is not and gives an
    // empty sheet, just like an unknown reference.
    EXPECT_TRUE (s.loadStyleSheet ("dark", "").toString().isEmpty());
    EXPECT_TRUE (s.loadStyleSheet ("${missing}", "").toString().isEmpty());
    EXPECT_TRUE (s.loadStyleSheet ("${look}", "").toString().contains ("body"));

    EXPECT_EQ (s.loadText ("${readme}", false), "# Hello");
    EXPECT_EQ (s.loadText ("readme.md", false), "# Hello"); // by its file ending
    // A text that names neither an asset nor a file ending is taken as the text itself and comes
    // back unchanged, while "None" stands for no text at all.
    EXPECT_EQ (s.loadText ("nothing.md", false), "nothing.md");
    EXPECT_EQ (s.loadText ("None", false), "");

    // A reference must be closed: "${readme" finds nothing and says why.
    EXPECT_EQ (s.loadText ("${readme", false), "${readme");
    EXPECT_TRUE (log.entries.getLast().text.contains ("closing"));

    // The asset keeps the bytes it loaded, so a change on disk is not seen until the second
    // argument of loadText() asks for a reload.
    folder.getChildFile ("texts/readme.md").replaceWithText ("# Changed");
    EXPECT_EQ (s.loadText ("${readme}", false), "# Hello");
    EXPECT_EQ (s.loadText ("${readme}", true), "# Changed");

    // The list starts with "None" and then holds the references of the assets with the wanted
    // type, one per line. The CSS asset therefore shows up in neither list.
    EXPECT_EQ (s.getAssetReferenceList (Asset::Type::Image), "None\n");
    EXPECT_EQ (s.getAssetReferenceList (Asset::Type::Text), "None\n${readme}\n");
    // The asset exists but is a text, so it gives an invalid image. A font that is not found falls
    // back to one of height 13.
    EXPECT_FALSE (s.loadImage ("${readme}").isValid());
    EXPECT_EQ (s.loadFont ("${missing}").getHeight(), 13.0f);

    // Blanks around the reference are trimmed. The bare id in the next check is no reference, as
    // the ${...} form is required here.
    EXPECT_EQ (s.getAsset (json (R"({"Source": "  ${look} "})")), s.assets[1]);
    EXPECT_EQ (s.getAsset (json (R"({"Source": "look"})")), nullptr);

    const auto exported = s.getAssetsAsVar();
    // The name is exported as it was given, relative to the folder, so the description can move to
    // another place together with its files.
    EXPECT_EQ (exported[0]["Filename"].toString(), "texts/readme.md");
    folder.deleteRecursively();
}

TEST (MultipageState, UndoableValueChangesSetRemoveAndUndo)
{
    juce::UndoManager um;
    // A var holding an object shares it when copied, so the change an action makes to its own copy
    // shows in this one.
    auto target = json (R"({"name": "old"})");

    // The undo manager takes ownership of the action, so it is not deleted here.
    um.perform (new UndoableVarAction (target, "name", "new"));
    EXPECT_EQ (target["name"].toString(), "new");
    // Puts the two changes into separate transactions. Without it the first undo() would take back
    // both and give "old" where "new" is expected.
    um.beginNewTransaction();
    // A void value means that the property is removed, not set to void. Undoing it puts the
    // earlier value back.
    um.perform (new UndoableVarAction (target, "name", juce::var()));
    EXPECT_FALSE (target.hasProperty ("name"));
    um.undo();
    EXPECT_EQ (target["name"].toString(), "new");
    um.undo();
    EXPECT_EQ (target["name"].toString(), "old");

    // A target that is no object has nothing to set. The action must still be built and run: its
    // old value is void and perform() reports success.
    UndoableVarAction onNoObject (juce::var (5), "x", 1);
    EXPECT_TRUE (onNoObject.oldValue.isVoid());
    EXPECT_TRUE (onNoObject.perform());
}

TEST (MultipageAssets, TypesIdsAndTheirHashAsNodeComputesIt)
{
    struct Case
    {
        const char* name;
        Asset::Type type;
    };
    // The last ending decides, so "bundle.tar.gz" counts as gz. A dot in a folder name is no
    // ending: "my.folder/readme" is a plain File.
    const Case cases[] = {
        { "notes.TXT", Asset::Type::File }, { "readme.md", Asset::Type::Text }, { "logo.png", Asset::Type::Image },
        { "bundle.tar.gz", Asset::Type::File }, { "noextension", Asset::Type::File }, { "font.ttf", Asset::Type::Font },
        { "a/b.otf", Asset::Type::Font }, { "look.css", Asset::Type::CSS }, { "pack.zip", Asset::Type::Archive },
        { "my.folder/readme", Asset::Type::File }, { ".hidden", Asset::Type::File }, { "script.js", Asset::Type::Text },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) Asset::getTypeFromFile (c.name), (int) c.type) << c.name;

    // A path beyond ASCII tells hashing by code point from hashing by byte, and the empty path
    // gives the start value, "asset_0".
    const juce::StringArray paths { "/home/user/logo.png", "/home/user/Project Ä/data.bin", "" };

    // The hash takes h = h * 101 + code point, modulo 2^64. For "ab" that is 97 * 101 + 98 = 9895,
    // so "asset_9895". BigInt is needed because a plain JavaScript number is not exact over the
    // full 64 bits.
    juce::String script ("const paths = " + juce::JSON::toString (juce::var (paths), true) + ";\n"
                         "console.log(JSON.stringify(paths.map(p => { let h = 0n;"
                         " for (const ch of p) h = (h * 101n + BigInt(ch.codePointAt(0))) % (1n << 64n);"
                         " return 'asset_' + h.toString(); })));\n");
    juce::TemporaryFile js (".js");
    js.getFile().replaceWithText (script);
    juce::String output;

    if (test::runProgram ({ "node", js.getFile().getFullPathName() }, &output) != 0)
        GTEST_SKIP() << "node.js is not installed (scripts/setup.sh)";

    const auto expected = juce::JSON::parse (output);
    ASSERT_TRUE (expected.isArray()) << output;

    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ (Asset::getIdForPath (paths[i]), expected[i].toString()) << paths[i];
}

TEST (MultipageAssets, EmbeddedDataWritesInChunksThroughATemporaryFile)
{
    juce::MemoryBlock bytes (20000);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 7);

    auto asset = Asset::createFromData (compress (bytes), Asset::Type::File, "data.bin", "data");
    EXPECT_TRUE (asset->loadError.isEmpty());
    ASSERT_EQ (asset->data, bytes);

    const auto folder = test::createUniqueTemporaryFolder ("multipage-write");
    // The folder "out" does not exist yet; writeToFile() has to create it.
    const auto target = folder.getChildFile ("out/data.bin");
    std::vector<double> progress;
    EXPECT_TRUE (asset->writeToFile (target, [&] (double p) { progress.push_back (p); }));
    // Progress is reported before each chunk of 8192 bytes. 20000 bytes make chunks at 0, 8192 and
    // 16384, the last one 3616 bytes long, so there are three calls and none with 1.0.
    ASSERT_EQ (progress.size(), 3u);
    EXPECT_EQ (progress[0], 0.0);
    EXPECT_DOUBLE_EQ (progress[1], 8192.0 / 20000.0);
    EXPECT_DOUBLE_EQ (progress[2], 16384.0 / 20000.0);

    juce::MemoryBlock back;
    target.loadFileAsData (back);
    EXPECT_EQ (back, bytes);

    // A one-byte placeholder is for no system: the write fails and the old file stays.
    auto placeholder = Asset::createFromData (compress (juce::MemoryBlock (1)), Asset::Type::File, "x", "x");
    EXPECT_EQ (placeholder->operatingSystem, Asset::placeholderSystem);

    try
    {
        // The write must throw before it touches the target, which still holds the 20000 bytes
        // from above; these are compared again afterwards.
        placeholder->writeToFile (target, {});
        FAIL() << "the placeholder was written";
    }
    catch (const juce::Result& r)
    {
        EXPECT_EQ (r.getErrorMessage(), "Trying to access an asset that isn't included in the current OS");
    }

    juce::MemoryBlock again;
    target.loadFileAsData (again);
    EXPECT_EQ (again, bytes);

    // Bytes that are no zstd frame are kept, and the reason is reported.
    auto broken = Asset::createFromData (juce::MemoryBlock ("not zstd", 8), Asset::Type::Text, "t.txt", "t");
    EXPECT_TRUE (broken->loadError.contains ("does not expand"));
    // The data stays as it came in, so the text is still readable although loadError is set.
    EXPECT_EQ (broken->toText(), "not zstd");
    folder.deleteRecursively();
}

// An asset written onto a symbolic link goes to the file the link names and the link stays;
// a write cut by a full disk, or stopped because its thread should exit, keeps that file as
// it was and leaves nothing beside it.
TEST (MultipageAssets, AWriteOntoALinkGoesToTheNamedFileAndAFailedOneKeepsIt)
{
    juce::MemoryBlock bytes (20000);

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = (char) (i * 7);

    const auto asset = Asset::createFromData (compress (bytes), Asset::Type::File, "data.bin", "data");
    const auto folder = test::createUniqueTemporaryFolder ("multipage-write-link");
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    const auto named = elsewhere.getChildFile ("named.bin");
    const auto link = folder.getChildFile ("data.bin");
    ASSERT_TRUE (named.replaceWithText ("old"));
    // The link and its target lie in different folders, so a temporary file left beside either of
    // them can be found.
    ASSERT_TRUE (named.createSymbolicLink (link, true));

    /** Runs the write on a thread of its own; stopFirst asks the thread to exit before it starts. */
    struct WriteThread : juce::Thread
    {
        // A thread of its own is needed for the stop case: the exit request belongs to a
        // juce::Thread, and the test's main thread is none.
        WriteThread (const Asset& a, const juce::File& t, bool stop) : juce::Thread ("asset write"), asset (a), target (t), stopFirst (stop) {}

        void run() override
        {
            if (stopFirst)
                signalThreadShouldExit();

            try
            {
                written = asset.writeToFile (target, {});
            }
            catch (const juce::Result& r)
            {
                error = r.getErrorMessage();
            }

            // Set last on both paths, after a return and after an exception, so the wait in
            // runWrite ends in either case.
            done = true;
        }

        const Asset& asset;
        const juce::File target;
        const bool stopFirst;
        bool written = false;
        juce::String error;
        // Only this flag is read while the thread runs, so it is atomic. The result and the error
        // text are plain and are read after the thread has ended.
        std::atomic<bool> done { false };
    };

    const auto runWrite = [&] (bool stopFirst, bool diskFull)
    {
        auto thread = std::make_unique<WriteThread> (*asset, link, stopFirst);
        {
            // Exists only within the inner block, so the disk has room again before the results
            // are checked and before the next case. Without diskFull the pointer stays null and
            // nothing is limited.
            std::unique_ptr<test::FullDisk> full (diskFull ? new test::FullDisk (4096) : nullptr);
            EXPECT_TRUE (thread->startThread());
            EXPECT_TRUE (test::pumpUntil ([&] { return thread->done.load(); }, 30000));
        }
        // Waits without a limit: the thread must have ended before its fields are read and before
        // the unique pointer deletes it.
        thread->waitForThreadToExit (-1);
        return std::make_pair (thread->written, thread->error);
    };

    // Both failures run against the same link and the same old file, so the second case also shows
    // that the first left everything in place.
    for (const auto& [name, stopFirst, diskFull] : { std::make_tuple ("a full disk", false, true), std::make_tuple ("a stop", true, false) })
    {
        SCOPED_TRACE (name);
        const auto [written, error] = runWrite (stopFirst, diskFull);
        EXPECT_FALSE (written);
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (named.loadFileAsString(), "old");

        // The pattern ".*" finds names that begin with a dot, so a hidden temporary file left
        // behind is counted in both folders.
        for (const auto& f : { folder, elsewhere })
            EXPECT_EQ (f.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "nothing is left beside it";
    }

    // With neither hindrance the same call succeeds, which shows that the failures above came from
    // the full disk and the stop, not from writing through a link.
    const auto [written, error] = runWrite (false, false);
    EXPECT_TRUE (written) << error;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getNativeLinkedTarget(), named.getFullPathName());
    juce::MemoryBlock back;
    named.loadFileAsData (back);
    EXPECT_EQ (back, bytes);
    folder.deleteRecursively();
}

TEST (MultipageAssets, ExportStreamIsReadBackAndByAnOutsideWalkerWithZstd)
{
    const auto folder = test::createUniqueTemporaryFolder ("multipage-export");
    juce::MemoryBlock textBytes ("hello asset", 11);
    juce::MemoryBlock linuxBytes ("linux only", 10);

    auto assetEntry = [] (int type, const juce::String& id, const juce::MemoryBlock& data, int os) {
        auto* o = new juce::DynamicObject();
        o->setProperty ("Type", type);
        o->setProperty ("ID", id);
        o->setProperty ("Filename", id + ".txt");
        // Compressed as in a real description, because the Asset expands its data when it is
        // loaded.
        o->setProperty ("Data", juce::var (compress (data)));
        o->setProperty ("OperatingSystem", os);
        return juce::var (o);
    };

    auto description = json (R"({"Properties": {"Header": "Install"}, "GlobalState": {"x": 1}, "Children": [{"Type": "List", "Text": "é"}]})");
    State s (description);
    // Starts from no assets, so the indexes 0 and 1 checked after reading back belong to "a" and
    // "b".
    s.assets.clear();

    // Codes 0, 3 (this system) and 2 (another): two records are exported.
    for (auto [id, os] : { std::pair<const char*, int> { "a", 0 }, { "b", 3 }, { "c", 2 } })
    {
        auto a = Asset::fromJSON (assetEntry (3, id, juce::String (id) == "b" ? linuxBytes : textBytes, os), {});
        // Set by hand, so the code in the table holds whatever fromJSON() made of the entry.
        a->operatingSystem = os;
        s.assets.add (a);
    }

    FakeDialog dialog;
    // The fake gives this description out through exportAsJSON(). "GlobalState" is in it on
    // purpose, as the exported stream must leave it out.
    dialog.description = description;
    s.registerDialog (dialog);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (exportMonolith (s, out).wasOk());
    const auto file = folder.getChildFile ("dialog.bin");
    file.replaceWithData (out.getData(), out.getDataSize());

    // Read back: description without "GlobalState", the two assets with their data.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    const auto back = readMonolithJSON (in);
    EXPECT_EQ (back["Properties"]["Header"].toString(), "Install");
    EXPECT_EQ (back["Children"][0]["Text"].toString(), juce::CharPointer_UTF8 ("\xc3\xa9"));
    EXPECT_FALSE (back.hasProperty ("GlobalState"));
    ASSERT_EQ (back["Assets"].size(), 2);

    State readBack (back);
    ASSERT_EQ (readBack.assets.size(), 2);
    EXPECT_EQ (readBack.assets[0]->toText(), "hello asset");
    EXPECT_EQ (readBack.assets[1]->toText(), "linux only");

    // A Python walker over the markers expands each block with Debian's zstd.
    const juce::String walker = R"PY(
import struct, subprocess, sys, json
data = open(sys.argv[1], 'rb').read()
pos = 0
def i32():
    global pos
    v = struct.unpack_from('<i', data, pos)[0]; pos += 4; return v
def block():
    global pos
    n = struct.unpack_from('<q', data, pos)[0]; pos += 8
    b = data[pos:pos + n]; pos += n
    return subprocess.run(['zstd', '-d', '-c', '-q'], input=b, capture_output=True, check=True).stdout
out = {'markers': [], 'texts': []}
out['markers'] += [i32(), i32(), i32(), i32(), i32(), i32()]
t = block(); out['zero'] = t.endswith(b'\0'); out['texts'].append(json.loads(t[:-1].decode('utf-8')))
out['markers'] += [i32(), i32()]
while True:
    m = i32(); out['markers'].append(m)
    if m == 9132: break
    t = block(); out['texts'].append(json.loads(t[:-1].decode('utf-8')))
    out['markers'] += [i32(), i32()]
    out['texts'].append(block().decode('utf-8'))
    out['markers'].append(i32())
out['rest'] = len(data) - pos
print(json.dumps(out))
)PY";
    juce::TemporaryFile py (".py");
    py.getFile().replaceWithText (walker);
    juce::String output;

    // Skipped only where the tools are missing; a walker that fails on the file is a failure.
    if (! test::isProgramAvailable ({ "python3", "--version" }) || ! test::isProgramAvailable ({ "zstd", "--version" }))
    {
        // The skip below returns from the test at once, so the folder has to be deleted first. The
        // same holds for the ASSERT on the walker's exit code.
        folder.deleteRecursively();
        GTEST_SKIP() << "python3 or zstd missing (scripts/setup.sh installs them)";
    }

    const auto walkerExit = test::runProgram (test::pythonScriptCommand ("python3", py.getFile(), { file.getFullPathName() }), &output);

    if (walkerExit != 0)
        folder.deleteRecursively();

    ASSERT_EQ (walkerExit, 0) << output;

    const auto walked = juce::JSON::parse (output);
    ASSERT_TRUE (walked.isObject()) << output;
    // Six numbers stand before the description block and two after it. Each asset then has 9127,
    // its JSON block, 9128 and 9130, its data block and 9131. With two assets that makes 6 + 2 + 4
    // + 4 + 1 = 17 numbers; a third group would mean that "c" was exported as well.
    EXPECT_EQ (juce::JSON::toString (walked["markers"], true),
               "[9133, 1, 0, 0, 9134, 9124, 9125, 9126, 9127, 9128, 9130, 9131, 9127, 9128, 9130, 9131, 9132]");
    // The description text ends with a zero byte inside its block; the walker cuts it off before
    // parsing. The asset data has no such byte.
    EXPECT_TRUE ((bool) walked["zero"]);
    // Nothing may follow the end marker 9132.
    EXPECT_EQ ((int) walked["rest"], 0);
    EXPECT_EQ (walked["texts"][0]["Properties"]["Header"].toString(), "Install");
    // The texts are the description at 0, then two for each asset: JSON at 1 and data at 2 for
    // "a", JSON at 3 for "b".
    EXPECT_EQ (walked["texts"][1]["ID"].toString(), "a");
    EXPECT_EQ (walked["texts"][2].toString(), "hello asset");
    EXPECT_EQ (walked["texts"][3]["ID"].toString(), "b");
    folder.deleteRecursively();
}

TEST (MultipageAssets, ExportStreamCutOrDamagedAnywhereFailsWithAReason)
{
    State s (json (R"({"Children": [{"Type": "List"}]})"));
    s.assets.add (Asset::createFromData (compress (juce::MemoryBlock ("abc", 3)), Asset::Type::Text, "a.txt", "a"));
    FakeDialog dialog;
    dialog.description = json (R"({"Children": [{"Type": "List"}]})");
    s.registerDialog (dialog);

    juce::MemoryOutputStream out;
    ASSERT_TRUE (exportMonolith (s, out).wasOk());
    const auto size = (int) out.getDataSize();

    // Every cut shorter than the whole stream fails; the whole stream reads.
    for (int cut = 0; cut <= size; ++cut)
    {
        // Offers just the first cut bytes, so the end of the stream falls once at every position,
        // also within a marker, a length or a block.
        juce::MemoryInputStream in (out.getData(), (size_t) cut, false);
        juce::var d;
        const auto r = readMonolith (in, d);
        EXPECT_EQ (r.wasOk(), cut == size) << cut << ": " << r.getErrorMessage();
    }

    // A block claiming more bytes than the stream holds, and a zstd bomb header.
    juce::MemoryBlock damaged (out.getData(), out.getDataSize());
    // The six leading 32-bit numbers take bytes 0 to 23 and the block's 64-bit little-endian
    // length takes 24 to 31. Setting byte 30 to 0x7f adds 127 * 2^48 to it: still positive, but
    // far beyond the stream. The reader must compare the length with what is left before it
    // allocates.
    damaged[30] = (char) 0x7f;
    juce::MemoryInputStream in (damaged, false);
    juce::var d;
    EXPECT_TRUE (readMonolith (in, d).getErrorMessage().contains ("cannot hold"));

    juce::MemoryInputStream noHeader ("abcdefgh", 8, false);
    // readMonolithJSON() returns no reason: a stream it cannot read gives a void value, where
    // readMonolith() gives a failed result.
    EXPECT_TRUE (readMonolithJSON (noHeader).isVoid());

    State empty ({});
    juce::MemoryOutputStream none;
    // A State with neither a description nor a dialog has nothing to export, and this is a
    // failure, not an empty stream.
    EXPECT_TRUE (exportMonolith (empty, none).failed());
}

TEST (MultipageStyleSheets, EveryBuiltInSheetParsesHereAndInCssTree)
{
    juce::Array<juce::var> codes;

    for (int i = 0; i < 6; ++i)
    {
        const auto code = getBuiltInStyleSheetCode (i);
        // The sheets are checked twice, by this parser first and by css-tree below, so an error
        // that one of them tolerates can still be caught by the other.
        simple_css::Parser p (code);
        EXPECT_TRUE (p.parse().wasOk()) << i << ": " << p.parse().getErrorMessage();
        // The project's parser reads the per-side border shorthands without knowing their names.
        juce::StringArray warnings;
        for (const auto& w : p.getWarnings())
            if (! w.contains ("unsupported property: border-"))
                warnings.add (w);
        EXPECT_TRUE (warnings.isEmpty()) << i << ": " << warnings.joinIntoString ("\n");
        codes.add (code);
    }

    // The order is the index: Dark is 3 and Bright is 4, as the checks below and the loader test
    // rely on. A name put in between shifts them.
    EXPECT_EQ (getBuiltInStyleSheetNames().joinIntoString ("|"), "None|Property Editor|RawHTML|Dark|Bright|ModalPopup");
    // Bright is the whole Dark sheet followed by its own rules, which win by coming later. A
    // change to Dark therefore changes Bright too. The next check looks only at the part after
    // Dark's length.
    EXPECT_TRUE (getBuiltInStyleSheetCode (4).startsWith (getBuiltInStyleSheetCode (3)));
    EXPECT_TRUE (getBuiltInStyleSheetCode (4).substring (getBuiltInStyleSheetCode (3).length()).contains ("#cccccf"));
    EXPECT_FALSE (getBuiltInStyleSheetCode (0).contains ("#header"));
    // An index past the last sheet gives empty text, not an error.
    EXPECT_TRUE (getBuiltInStyleSheetCode (6).isEmpty());
    EXPECT_TRUE (createBuiltInStyleSheet (3, "#appended-rule { width: 123px; }").toString().contains ("appended-rule"));

    // The ending .cjs makes node read the script as CommonJS, which require() needs.
    juce::TemporaryFile input (".json"), script (".cjs");
    input.getFile().replaceWithText (juce::JSON::toString (juce::var (codes)));
    // Node reads NODE_PATH at start-up, so after setting it the script has to call _initPaths()
    // for the system's module folders to count. css-tree recovers from errors and goes on, so they
    // are collected through onParseError. A missing module prints MISSING and exits with 0, which
    // the test treats as a skip.
    script.getFile().replaceWithText (
        "process.env.NODE_PATH = '/usr/share/nodejs:/usr/lib/nodejs'; require('module').Module._initPaths();\n"
        "let csstree; try { csstree = require('css-tree'); } catch (e) { console.log('MISSING'); process.exit(0); }\n"
        "const codes = JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'));\n"
        "console.log(JSON.stringify(codes.map(c => { const errors = []; const ast = csstree.parse(c, { onParseError: e => errors.push(e.message) });"
        " let rules = 0; csstree.walk(ast, { visit: 'Rule', enter: () => rules++ }); return { errors, rules }; })));\n");
    juce::String output;

    if (test::runProgram ({ "node", script.getFile().getFullPathName(), input.getFile().getFullPathName() }, &output) != 0
        || output.trim() == "MISSING")
        GTEST_SKIP() << "node or node-css-tree missing (scripts/setup.sh)";

    const auto results = juce::JSON::parse (output);
    ASSERT_TRUE (results.isArray()) << output;

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (results[i]["errors"].size(), 0) << i << ": " << juce::JSON::toString (results[i]["errors"]);
        // A sheet that was read as nothing would also have no errors, so more than five rules are
        // required for each.
        EXPECT_GT ((int) results[i]["rules"], 5) << i;
    }
}
