// The task and handler objects a script makes through the Engine: thread-safe storage, the
// error handler and the background task, each on the real script processor and thread pool.
#include "ScriptObjectFixture.h"
#include "ContentTestProcessor.h"
#include "scripting/api_objects/ScriptBackgroundTask.h"
#include "scripting/api_objects/ScriptThreadSafeStorage.h"
#include "tools/platform/ProcessGroupChild.h"
#include "quor_test/EscapingDescendants.h"
#include "quor_test/MessagePump.h"
#include "quor_test/HangGuard.h"

#include <csignal>
#include <memory>
#include <thread>

namespace quor::script_processor_test
{
namespace
{

//==============================================================================
TEST_F (ScriptObjectFixture, StorageSharesOrCopiesValuesAndTryLoadNeverWaits)
{
    ASSERT_TRUE (run ("const var s = Engine.createThreadSafeStorage(); var a = [1, 2];").wasOk());
    EXPECT_TRUE (eval ("s.load()").isVoid());

    struct Case { const char* statements; const char* expression; juce::var expected; };
    const Case cases[] = {
        { "s.store(a); a.push(3);", "s.load().length", 3 },              // shared with the script
        { "s.storeWithCopy(a); a.push(4);", "s.load().length", 3 },      // a separate copy
        { "s.storeWithCopy({\"k\": [5]}); ", "s.load().k[0]", 5 },
        { "s.storeWithCopy(\"text\");", "s.load()", "text" },
        { "s.store(7);", "s.tryLoad(5)", 7 },
        { "s.clear();", "s.load() == undefined", true },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (run (c.statements).wasOk()) << c.statements;
        EXPECT_EQ (eval (c.expression), c.expected) << c.statements;
    }

    // A value that holds itself cannot be copied: a located error, the stored value stays.
    ASSERT_TRUE (run ("s.store(9); var cyclic = {}; cyclic.self = cyclic;").wasOk());
    const auto r = run ("s.storeWithCopy(cyclic);");
    EXPECT_TRUE (r.failed() && r.getErrorMessage().contains ("storeWithCopy")) << r.getErrorMessage();
    EXPECT_EQ (eval ("s.load()"), juce::var (9));

    // While native code holds the write side, tryLoad returns its default at once.
    auto* storage = dynamic_cast<ScriptingObjects::ScriptThreadSafeStorage*> (eval ("s").getObject());
    ASSERT_NE (storage, nullptr);

    // The reader returns while the write side is still held: the hold ends only after the
    // reader has returned, or after the wait for it gave up.
    {
        auto held = std::make_unique<ReadWriteSpinLock::ScopedWriteLock> (storage->getLock());
        std::atomic<bool> readerReturned { false };
        juce::var fromOtherThread;

        std::thread reader ([&]
        {
            fromOtherThread = storage->tryLoad (5);
            readerReturned = true;
        });

        EXPECT_TRUE (test::pumpUntil ([&] { return readerReturned.load(); }, test::hangTimeoutMs)) << "tryLoad waited for the writer";
        EXPECT_EQ (storage->tryLoad (5), juce::var (9)) << "the writer reads its own value";
        held.reset();
        reader.join();
        EXPECT_EQ (fromOtherThread, juce::var (5));
    }
}

// Two writers and two readers: every value read is one whole array that a writer stored.
TEST (ScriptThreadSafeStorage, FourThreadsSeeWholeValues)
{
    ScriptingObjects::ScriptThreadSafeStorage storage (nullptr);
    std::atomic<int> torn { 0 }, arraysRead { 0 };

    auto makeArray = [] (int value)
    {
        juce::Array<juce::var> a;

        for (int k = 0; k < 8; ++k)
            a.add (value);

        return juce::var (a);
    };

    storage.store (makeArray (0));

    auto writer = [&] (int id)
    {
        for (int i = 0; i < 2000; ++i)
        {
            if (i % 2 == 0)
                storage.store (makeArray (id * 100000 + i));
            else
                storage.storeWithCopy (makeArray (id * 100000 + i));
        }
    };

    auto reader = [&] (bool useTry)
    {
        for (int i = 0; i < 4000; ++i)
        {
            const auto v = useTry ? storage.tryLoad (juce::var()) : storage.load();

            if (auto* a = v.getArray())
            {
                for (auto& e : *a)
                    if (e != a->getFirst())
                        ++torn;

                ++arraysRead;
            }
        }
    };

    std::thread r1 (reader, false), r2 (reader, true), w1 (writer, 1), w2 (writer, 2);
    r1.join();
    r2.join();
    w1.join();
    w2.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (arraysRead.load(), 4000) << "every load() finds a whole array";
}

//==============================================================================
TEST_F (ScriptObjectFixture, ErrorHandlerTracksTheLowestStateAndNotifiesTheScript)
{
    ASSERT_TRUE (run ("const var eh = Engine.createErrorHandler();"
                      "eh.setErrorCallback(function(state, message) { Test.hit(\"err\", [state, message]); });").wasOk());

    EXPECT_EQ (eval ("[eh.getCurrentErrorLevel(), eh.getNumActiveErrors(), eh.getErrorMessage()]"), juce::var (juce::Array<juce::var> { -1, 0, "" }));

    const auto samplesText = OverlayMessageBroadcaster::getOverlayTextMessage (10);
    ASSERT_TRUE (samplesText.isNotEmpty());

    clearHits();
    mc.postOverlayMessage (10);
    ASSERT_TRUE (waitForHits ("err", 1, test::hangTimeoutMs));
    mc.postOverlayMessage (13, "info");
    ASSERT_TRUE (waitForHits ("err", 2, test::hangTimeoutMs));

    for (auto& h : p.hitsNamed ("err"))
    {
        EXPECT_EQ (h.value, juce::var (juce::Array<juce::var> { 10, samplesText })) << "the most important state is reported";
        EXPECT_EQ (h.threadName, "Javascript Thread");
    }

    EXPECT_EQ (eval ("[eh.getCurrentErrorLevel(), eh.getNumActiveErrors(), eh.getErrorMessage()]"),
               juce::var (juce::Array<juce::var> { 10, 2, samplesText }));

    // A custom text per state; an empty one restores the default.
    ASSERT_TRUE (run ("eh.setCustomMessageToShow(10, \"mine\"); eh.setCustomMessageToShow(20, \"twenty\");").wasOk());
    EXPECT_EQ (eval ("eh.getErrorMessage()").toString(), "mine");
    ASSERT_TRUE (run ("eh.setCustomMessageToShow(10, \"\");").wasOk());
    EXPECT_EQ (eval ("eh.getErrorMessage()").toString(), samplesText);

    // Clearing 10 reports 13 with its text; clearing the last state reports nothing.
    clearHits();
    ASSERT_TRUE (run ("eh.clearErrorLevel(10);").wasOk());
    ASSERT_TRUE (waitForHits ("err", 1, test::hangTimeoutMs));
    EXPECT_EQ (p.hitsNamed ("err")[0].value, juce::var (juce::Array<juce::var> { 13, "info" }));
    ASSERT_TRUE (run ("eh.clearErrorLevel(13); Test.hit(\"marker\", 0);").wasOk());
    test::pumpMessages (50);
    EXPECT_EQ (p.hitsNamed ("err").size(), 1);
    EXPECT_EQ (eval ("eh.getCurrentErrorLevel()"), juce::var (-1));

    // A simulated buffer-size error arrives with the broadcaster's text.
    clearHits();
    ASSERT_TRUE (run ("eh.simulateErrorEvent(11);").wasOk());
    ASSERT_TRUE (waitForHits ("err", 1, test::hangTimeoutMs));
    EXPECT_EQ (p.hitsNamed ("err")[0].value,
               juce::var (juce::Array<juce::var> { 11, "The audio buffer size should be a multiple of 1. Please adjust your audio settings" }));

    // State 20 is active with an empty text (its own text is kept apart from state 14's).
    ASSERT_TRUE (run ("eh.clearAllErrors(); eh.setCustomMessageToShow(20, \"\"); eh.simulateErrorEvent(20);").wasOk());
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) eval ("eh.getCurrentErrorLevel()") == 20; }, test::hangTimeoutMs));
    EXPECT_EQ (eval ("eh.getErrorMessage()").toString(), "");

    // Bad states are located errors; a number or text as callback keeps the old one.
    for (auto* bad : { "eh.simulateErrorEvent(Math.sqrt(-1));", "eh.setCustomMessageToShow(100000, \"x\");", "eh.simulateErrorEvent(-1);" })
        EXPECT_TRUE (run (bad).failed()) << bad;

    ASSERT_TRUE (run ("eh.setErrorCallback(5); eh.setErrorCallback(\"f\");").wasOk());
    clearHits();
    mc.postOverlayMessage (12, "custom");
    ASSERT_TRUE (waitForHits ("err", 1, test::hangTimeoutMs));

    // After a critical message nothing more is simulated.
    mc.postOverlayMessage (8, "critical");
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) eval ("eh.getCurrentErrorLevel()") == 8; }, test::hangTimeoutMs));
    ASSERT_TRUE (run ("eh.clearAllErrors(); eh.simulateErrorEvent(9);").wasOk());
    test::pumpMessages (50);
    EXPECT_EQ (eval ("eh.getNumActiveErrors()"), juce::var (0));
}

//==============================================================================
TEST_F (ScriptObjectFixture, ProcessOutputReachesTheLogFunctionLineByLine)
{
    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"worker\");"
                      "t.setFinishCallback(function(finished, cancelled) { Test.hit(\"finish\", [finished, cancelled]); });"
                      "function log(task, finished, value) { Test.hit(\"log\", [task == t, finished, value]); }").wasOk());

    clearHits();
    ASSERT_TRUE (run ("t.runProcess(\"/bin/sh\", [\"-c\", \"printf 'a\\\\nb'; exit 3\"], log);").wasOk());
    ASSERT_TRUE (waitForHits ("finish", 2, test::hangTimeoutMs));

    const auto logs = p.hitsNamed ("log");
    ASSERT_EQ (logs.size(), 3);
    EXPECT_EQ (logs[0].value, juce::var (juce::Array<juce::var> { true, false, "a\n" }));
    EXPECT_EQ (logs[1].value, juce::var (juce::Array<juce::var> { true, false, "b" }));
    EXPECT_EQ (logs[2].value, juce::var (juce::Array<juce::var> { true, true, 3 }));

    for (auto& l : logs)
        EXPECT_EQ (l.threadName, "worker");

    const auto finishes = p.hitsNamed ("finish");
    EXPECT_EQ (finishes[0].value, juce::var (juce::Array<juce::var> { false, false }));
    EXPECT_EQ (finishes[1].value, juce::var (juce::Array<juce::var> { true, false }));
    EXPECT_EQ (finishes[1].threadName, "Javascript Thread");

    // A program that cannot be found gives only the final call with 0.
    clearHits();
    ASSERT_TRUE (run ("t.runProcess(\"/no/such/program\", \"x\", log);").wasOk());
    ASSERT_TRUE (waitForHits ("finish", 2, test::hangTimeoutMs));
    ASSERT_EQ (p.hitsNamed ("log").size(), 1);
    EXPECT_EQ (p.hitsNamed ("log")[0].value, juce::var (juce::Array<juce::var> { true, true, 0 }));

    // A program that leaves a process behind, which holds its output open, ends the run when it
    // exits itself: the task does not wait for the end of the output.
    clearHits();
    ASSERT_TRUE (run ("t.runProcess(\"/bin/sh\", [\"-c\", \"echo left; sleep 600 & exit 4\"], log);").wasOk());
    ASSERT_TRUE (waitForHits ("finish", 2, test::hangTimeoutMs));
    const auto detached = p.hitsNamed ("log");
    ASSERT_EQ (detached.size(), 2);
    EXPECT_EQ (detached[0].value, juce::var (juce::Array<juce::var> { true, false, "left\n" }));
    EXPECT_EQ (detached[1].value, juce::var (juce::Array<juce::var> { true, true, 4 }));
}

// A stop of runProcess leaves no descendant behind: not one in a session of its own (a group
// kill misses it), not one behind a double fork, not one that ignores SIGTERM; the run reports
// its end as cancelled.
TEST_F (ScriptObjectFixture, StoppingARunProcessEndsEveryDescendantAlsoInANewSession)
{
    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"worker\");"
                      "t.setFinishCallback(function(finished, cancelled) { Test.hit(\"finish\", [finished, cancelled]); });").wasOk());

    for (const auto& c : test::escapingCases)
    {
        SCOPED_TRACE (c.name);
        const test::SleepMarker marker;
        clearHits();
        ASSERT_TRUE (run ("t.runProcess(\"/bin/sh\", [\"-c\", " + juce::JSON::toString (test::withMarker (c, marker.text)) + "], function(task, finished, value) {});").wasOk());
        ASSERT_TRUE (test::pumpUntil ([&] { return marker.allUnderWay (c); }, test::hangTimeoutMs));
        ASSERT_TRUE (run ("t.sendAbortSignal(false);").wasOk());
        EXPECT_TRUE (test::pumpUntil ([&] { return ! marker.anyLeft(); }, test::hangTimeoutMs)) << "no descendant is left";
        ASSERT_TRUE (waitForHits ("finish", 2, test::hangTimeoutMs));
        EXPECT_EQ (p.hitsNamed ("finish")[1].value, juce::var (juce::Array<juce::var> { true, true }));
    }
}

TEST (ScriptBackgroundTask, CommandLinesKeepArrayEntriesAndSplitTexts)
{
    using T = ScriptingObjects::ScriptBackgroundTask;

    struct Case { juce::var args; juce::StringArray expected; };
    const Case cases[] = {
        { juce::Array<juce::var> { "a b", " c ", "" }, { "cmd", "a b", "c" } },
        { "-x  'one two' \"three\" four", { "cmd", "-x", "one two", "three", "four" } },
        { "say=\"hi there\"", { "cmd", "say=\"hi there\"" } },
        { "'a'b'", { "cmd", "'a'b'" } },
        { "", { "cmd" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (T::buildCommandLine ("cmd", c.args), c.expected) << c.args.toString();
}

TEST_F (ScriptObjectFixture, LongOutputWithoutLineBreaksArrivesInBoundedPieces)
{
    // The log function runs on the task's worker, beside the scripting thread: the test reads
    // the totals only after the worker's last call said so through the (locked) hit log, which
    // orders the worker's writes before the reads.
    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"worker\"); var total = 0; var longest = 0;"
                      "function log(task, finished, value) { if (finished) { Test.hit(\"done\", 0); return; }"
                      "  total += value.length; longest = Math.max(longest, value.length); }").wasOk());

    const int numBytes = 8 * 1024 * 1024;
    ASSERT_TRUE (run ("t.runProcess(\"/bin/sh\", [\"-c\", \"head -c " + juce::String (numBytes) + " /dev/zero | tr '\\\\0' a\"], log);").wasOk());
    ASSERT_TRUE (waitForHits ("done", 1, 60000));
    EXPECT_EQ ((int) eval ("total"), numBytes);
    EXPECT_EQ ((int) eval ("longest"), ScriptingObjects::ScriptBackgroundTask::maxLinePieceBytes);
}

TEST_F (ScriptObjectFixture, BackgroundRunsReportProgressPropertiesAndAborts)
{
    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"worker\");"
                      "t.setFinishCallback(function(finished, cancelled) { Test.hit(\"finish\", [finished, cancelled]); });").wasOk());

    struct Case { const char* statements; const char* expression; juce::var expected; };
    const Case cases[] = {
        { "t.setProgress(1.5);", "t.getProgress()", 1.0 },
        { "t.setProgress(-1);", "t.getProgress()", 0.0 },
        { "t.setStatusMessage(\"half\");", "t.getStatusMessage()", "half" },
        { "t.setProperty(\"k\", [1]);", "t.getProperty(\"k\")[0]", 1 },
        { "", "t.getProperty(\"unknown\") == undefined", true },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (run (c.statements).wasOk()) << c.statements;
        EXPECT_EQ (eval (c.expression), c.expected) << c.statements;
    }

    EXPECT_TRUE (run ("t.setProgress(Math.sqrt(-1));").failed());

    // A polling run is stopped by a second run: (false, false) for the new one, (true, true)
    // for the old one, and the new one runs to its end.
    clearHits();
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { Test.hit(\"first\", 0); while (!task.shouldAbort()) {} });").wasOk());
    ASSERT_TRUE (waitForHits ("first", 1, test::hangTimeoutMs));
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { Test.hit(\"second\", 0); });").wasOk());
    ASSERT_TRUE (waitForHits ("finish", 4, test::hangTimeoutMs));
    ASSERT_TRUE (waitForHits ("second", 1, test::hangTimeoutMs));

    juce::Array<juce::var> finishes;

    for (auto& h : p.hitsNamed ("finish"))
        finishes.add (h.value);

    const juce::var starting (juce::Array<juce::var> { false, false });
    EXPECT_EQ (finishes.size(), 4);
    EXPECT_EQ (finishes.getFirst(), starting);
    EXPECT_TRUE (finishes.contains (juce::var (juce::Array<juce::var> { true, true }))) << "the first run was cancelled";
    // Each worker reports its end from its own thread, so the old run's report and the new
    // run's may reach the script in either order.
    EXPECT_TRUE (finishes.contains (juce::var (juce::Array<juce::var> { true, false }))) << "the second run ended normally";

    // A blocking abort from inside the function is refused with its text and returns at once.
    content_test::ErrorLog errors;
    clearHits();
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { task.sendAbortSignal(true); Test.hit(\"after\", task.shouldAbort()); });").wasOk());
    ASSERT_TRUE (waitForHits ("after", 1, test::hangTimeoutMs));
    EXPECT_EQ (p.hitsNamed ("after")[0].value, juce::var (true));
    EXPECT_TRUE (errors.contains ("Can't stop with blocking on the worker thread"));

    // A blocking abort from the script thread stops a polling run within the time-out (a
    // long one: the run must see the signal and end even on a loaded machine).
    clearHits();
    ASSERT_TRUE (run ("t.setTimeOut(10000);").wasOk());
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { Test.hit(\"poll\", 0); while (!task.shouldAbort()) {} });").wasOk());
    ASSERT_TRUE (waitForHits ("poll", 1, test::hangTimeoutMs));
    ASSERT_TRUE (run ("t.sendAbortSignal(true); Test.hit(\"stopped\", 0);").wasOk());
    auto* task = dynamic_cast<ScriptingObjects::ScriptBackgroundTask*> (eval ("t").getObject());
    ASSERT_NE (task, nullptr);
    EXPECT_FALSE (task->isThreadRunning());
}

// A function that never polls cannot be stopped cooperatively: a stop asks and reports, the
// thread is never killed, and the run ends when the engine stops its runs; the task stays usable.
TEST_F (ScriptObjectFixture, AFunctionThatNeverPollsIsAskedButNeverKilled)
{
    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"worker\"); t.setTimeOut(0);"
                      "t.setFinishCallback(function(finished, cancelled) { Test.hit(\"finish\", [finished, cancelled]); });").wasOk());

    content_test::ErrorLog errors;
    clearHits();
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { Test.hit(\"spin\", 0); var n = 0; while (true) { n++; } });").wasOk());
    ASSERT_TRUE (waitForHits ("spin", 1, test::hangTimeoutMs));
    ASSERT_TRUE (run ("t.sendAbortSignal(true);").wasOk());
    EXPECT_TRUE (errors.contains ("did not stop within 0 ms")) << "time-out 0: asked, not killed";

    auto* task = dynamic_cast<ScriptingObjects::ScriptBackgroundTask*> (eval ("t").getObject());
    ASSERT_NE (task, nullptr);
    EXPECT_TRUE (task->isThreadRunning());
    EXPECT_TRUE (run ("t.callOnBackgroundThread(function(task) {});").failed()) << "a new run waits for the old one";

    // The engine's abort waits for the worker before it returns.
    p.getScriptEngine()->abortEverything();
    EXPECT_FALSE (task->isThreadRunning());
    test::pumpMessages (200);

    clearHits();
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { Test.hit(\"again\", 0); });").wasOk());
    ASSERT_TRUE (waitForHits ("again", 1, test::hangTimeoutMs));
}

TEST_F (ScriptObjectFixture, AFunctionThatNeverPollsEndsByTheEnginesTimeOut)
{
    // A short engine time-out that the callbacks of this test keep.
    auto* engine = p.getScriptEngine();
    engine->setKeepsTimeout (true);
    engine->maximumExecutionTime = 0.5;

    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"spinner\");"
                      "t.setFinishCallback(function(finished, cancelled) { Test.hit(\"finish\", [finished, cancelled]); });").wasOk());

    content_test::ErrorLog errors;
    clearHits();
    ASSERT_TRUE (run ("t.callOnBackgroundThread(function(task) { Test.hit(\"spin\", 0); var n = 0; while (true) { n++; } });").wasOk());
    ASSERT_TRUE (waitForHits ("spin", 1, test::hangTimeoutMs));

    // Nobody asks it to stop: the run's own deadline ends the loop and the worker returns.
    ASSERT_TRUE (waitForHits ("finish", 2, 20000)) << "the start of a run posts (false, false), its end (true, cancelled)";
    EXPECT_EQ (juce::JSON::toString (p.hitsNamed ("finish")[1].value, true), "[true, false]");

    auto* task = dynamic_cast<ScriptingObjects::ScriptBackgroundTask*> (eval ("t").getObject());
    ASSERT_NE (task, nullptr);
    EXPECT_TRUE (test::pumpUntil ([task] { return ! task->isThreadRunning(); }, test::hangTimeoutMs)) << "the worker ended by itself";
    engine->setKeepsTimeout (false);
}

TEST_F (ScriptObjectFixture, KillVoicesAndCallRunsOnTheLoadingThreadWithTheAudioSuspended)
{
    ASSERT_TRUE (run ("const var t = Engine.createBackgroundTask(\"worker\");"
                      "var ranAtOnce = t.killVoicesAndCall(function() { Test.hit(\"killed\", Engine.getSampleRate()); });"
                      "var notAFunction = t.killVoicesAndCall(5);").wasOk());

    ASSERT_TRUE (waitForHits ("killed", 1, test::hangTimeoutMs));
    EXPECT_FALSE ((bool) eval ("ranAtOnce")) << "queued for the loading thread";
    EXPECT_FALSE ((bool) eval ("notAFunction"));

    const auto hit = p.hitsNamed ("killed")[0];
    EXPECT_NE (hit.threadName, "Javascript Thread");
    EXPECT_NE (hit.threadName, "worker");
    EXPECT_NE (hit.threadName, "<main>");
}

// A task whose processor goes away while it runs stops before the engine is gone.
TEST (ScriptBackgroundTask, ATaskOutlivingItsProcessorNeverCallsIntoADeadEngine)
{
    MainController mc;
    AudioHarness audio (mc);
    juce::var task;

    {
        InterfaceProcessor p (&mc);
        p.parseSnippetsFromString (makeScript ("const var t = Engine.createBackgroundTask(\"worker\");\n"
                                 "t.callOnBackgroundThread(function(task) { Test.hit(\"running\", 0); while (true) { var x = [1, 2, 3]; } });\n"
                                 "Test.hit(\"task\", t);\n"));
        ASSERT_TRUE (compileAndWait (p).r.wasOk());
        ASSERT_TRUE (test::pumpUntil ([&] { return p.hitsNamed ("running").size() == 1; }, test::hangTimeoutMs));
        task = p.hitsNamed ("task")[0].value;
        p.clearHits();
    }

    auto* t = dynamic_cast<ScriptingObjects::ScriptBackgroundTask*> (task.getObject());
    ASSERT_NE (t, nullptr);
    EXPECT_FALSE (t->isThreadRunning()) << "the engine's destruction waited for the worker";
    task = juce::var();
}

/** Whether the process runs (a zombie that waits to be reaped counts as ended). */
bool isProcessRunning (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto afterName = stat.lastIndexOfChar (')');
    return afterName > 0 && ! stat.substring (afterName + 1).trim().startsWithChar ('Z');
}

// A processor whose script started programs (one that sleeps, one shell that forked a
// grandchild) is unloaded: neither program nor any process of their groups is left. The
// programs would run for ten minutes: only the unloading can end them before the wait gives up.
TEST (ScriptBackgroundTask, UnloadingTheProcessorEndsItsProgramsAndTheirChildren)
{
    struct Case { const char* name; const char* shellCommand; int numPids; };
    const Case cases[] = {
        { "sleep", "echo $$; exec sleep 600", 1 },
        { "shell with a grandchild", "sleep 600 & echo $!; echo $$; wait", 2 },
    };

    for (const auto& c : cases)
    {
        MainController mc;
        AudioHarness audio (mc);
        juce::Array<int> pids;
        auto p = std::make_unique<InterfaceProcessor> (&mc);
        p->parseSnippetsFromString (makeScript (juce::String ("const var t = Engine.createBackgroundTask(\"worker\");\n"
                                                              "t.runProcess(\"/bin/sh\", [\"-c\", \"") + c.shellCommand + "\"], "
                                                "function(task, finished, value) { if (!finished) Test.hit(\"pid\", value); });\n"));
        ASSERT_TRUE (compileAndWait (*p).r.wasOk()) << c.name;
        ASSERT_TRUE (test::pumpUntil ([&] { return p->hitsNamed ("pid").size() == c.numPids; }, 10000)) << c.name;

        for (auto& h : p->hitsNamed ("pid"))
            pids.add (h.value.toString().trim().getIntValue());

        for (auto pid : pids)
            ASSERT_TRUE (isProcessRunning (pid)) << c.name << " " << pid;

        const auto groupId = pids.getLast(); // a group the shell would lead, were it not under its launcher
        p.reset();

        const bool ended = test::pumpUntil ([&] {
            for (auto pid : pids)
                if (isProcessRunning (pid))
                    return false;

            return ! ProcessGroupChild::isGroupRunning (groupId);
        }, test::hangTimeoutMs);
        EXPECT_TRUE (ended) << c.name;

        if (! ended)
            ::killpg (groupId, SIGKILL); // what the unloading left behind goes with the test
    }
}


//==============================================================================
// A started task whose last script reference goes away lives until its run has ended,
// whoever drops that reference and whenever: in a timer callback, in another task's log
// function (on that task's worker), in a background function, or by unloading the
// processor; before the worker has started, while its program runs, or after the run
// ended. No round crashes and every program started ends.
TEST (ScriptBackgroundTask, TheLastReferenceMayGoOnAnyThreadAtAnyTime)
{
    enum class Dropper { timerCallback, otherTasksLogFunction, backgroundFunction, unload };
    enum class When { beforeTheWorkerStarts, whileItsProgramRuns, afterTheRunEnded };

    // begin(when, keep): starts a new task; with keep the script's only reference is held
    // in `held`, else the local goes at the end of the caller. release() drops `held`.
    // `action` runs once in the dropper's callback.
    const juce::String script =
        "var held = []; var action = undefined;\n"
        "function begin(when, keep) {\n"
        "  var t = Engine.createBackgroundTask(\"dropped\");\n"
        "  t.setFinishCallback(function(finished, cancelled) { if (finished) Test.hit(\"done\", 0); });\n"
        "  if (when == 1) t.runProcess(\"/bin/sh\", [\"-c\", \"echo $$; exec sleep 1\"],"
        "    function(task, finished, value) { if (!finished) Test.hit(\"pid\", value); });\n"
        "  else t.callOnBackgroundThread(function(task) { Test.hit(\"ran\", 0); });\n"
        "  if (keep) held.push(t);\n"
        "}\n"
        "function release() { held = []; }\n"
        "function runAction() { if (isDefined(action)) { var a = action; action = undefined; a(); Test.hit(\"acted\", 0); } }\n"
        "const var timer = Engine.createTimerObject();\n"
        "timer.setTimerCallback(function() { if (dropper == 0) runAction(); });\n"
        "const var other = Engine.createBackgroundTask(\"other\");\n"
        "var dropper = 0;\n"
        // The other task's functions write no global but `held` (through release), so they
        // never race the scripting thread on the same value.
        "function startAndDrop(task) { begin(0, false); Test.hit(\"acted\", 0); }\n"
        "function releaseAll(task) { release(); Test.hit(\"acted\", 0); }\n"
        "function startAndDropLog(task, finished, value) { if (finished) startAndDrop(task); }\n"
        "function releaseAllLog(task, finished, value) { if (finished) releaseAll(task); }\n"
        "function viaOtherTask(startNew) {\n"
        "  if (dropper == 1) other.runProcess(\"/bin/echo\", [\"x\"], startNew ? startAndDropLog : releaseAllLog);\n"
        "  if (dropper == 2) other.callOnBackgroundThread(startNew ? startAndDrop : releaseAll);\n"
        "}\n";

    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("QUOR_STRESS_ROUNDS", "100").getIntValue());
    MainController mc;
    AudioHarness audio (mc);
    juce::Array<int> pids;

    auto runOn = [] (InterfaceProcessor& p, const juce::String& code)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        auto result = std::make_shared<juce::Result> (juce::Result::ok());
        p.getMainController()->getJavascriptThreadPool().addJob (JavascriptThreadPool::Task::HighPriorityCallback, &p,
                                                                 [code, done, result] (JavascriptProcessor* jp)
        {
            *result = jp->getScriptEngine()->execute (code, false);
            done->store (true);
            return *result;
        });

        EXPECT_TRUE (test::pumpUntil ([done] { return done->load(); }, 20000)) << code;
        return *result;
    };

    auto numHits = [] (InterfaceProcessor& p, const char* name) { return p.hitsNamed (name).size(); };

    auto collectPids = [&] (InterfaceProcessor& p)
    {
        for (auto& h : p.hitsNamed ("pid"))
            pids.addIfNotAlreadyThere (h.value.toString().trim().getIntValue());
    };

    for (auto dropper : { Dropper::timerCallback, Dropper::otherTasksLogFunction, Dropper::backgroundFunction, Dropper::unload })
    {
        for (auto when : { When::beforeTheWorkerStarts, When::whileItsProgramRuns, When::afterTheRunEnded })
        {
            const auto name = juce::String ("dropper ") + juce::String ((int) dropper) + ", when " + juce::String ((int) when);
            const int w = (int) when;
            std::unique_ptr<InterfaceProcessor> p;

            auto makeProcessor = [&]
            {
                p = std::make_unique<InterfaceProcessor> (&mc);
                p->parseSnippetsFromString (makeScript (script));
                return compileAndWait (*p).r.wasOk();
            };

            if (dropper != Dropper::unload)
            {
                ASSERT_TRUE (makeProcessor()) << name;
                ASSERT_TRUE (runOn (*p, "dropper = " + juce::String ((int) dropper) + "; timer.startTimer(11);").wasOk());
            }

            for (int round = 0; round < rounds; ++round)
            {
                if (dropper == Dropper::unload)
                {
                    ASSERT_TRUE (makeProcessor()) << name;
                    ASSERT_TRUE (runOn (*p, "begin(" + juce::String (w) + ", true);").wasOk()) << name;
                }
                else
                {
                    p->clearHits();
                }

                // What must have happened before the reference goes.
                auto reached = [&, when]
                {
                    if (when == When::whileItsProgramRuns)
                        return numHits (*p, "pid") >= 1;

                    if (when == When::afterTheRunEnded)
                        return numHits (*p, "done") >= 1;

                    return true;
                };

                if (dropper == Dropper::unload)
                {
                    ASSERT_TRUE (test::pumpUntil (reached, 20000)) << name << " round " << round;
                    collectPids (*p);
                    p.reset();
                    continue;
                }

                const bool startNew = when == When::beforeTheWorkerStarts;
                const juce::String action = startNew ? "function() { begin(0, false); }" : "release";

                if (when != When::beforeTheWorkerStarts)
                {
                    ASSERT_TRUE (runOn (*p, "begin(" + juce::String (w) + ", true);").wasOk()) << name;
                    ASSERT_TRUE (test::pumpUntil (reached, 20000)) << name << " round " << round;
                }

                const auto trigger = dropper == Dropper::timerCallback ? "action = " + action + ";"
                                                                       : juce::String ("viaOtherTask(") + (startNew ? "true" : "false") + ");";
                ASSERT_TRUE (runOn (*p, trigger).wasOk()) << name;
                ASSERT_TRUE (test::pumpUntil ([&] { return numHits (*p, "acted") >= 1; }, 20000))
                    << name << " round " << round << ": the dropper ran";

                // The dropped task still runs to its end.
                ASSERT_TRUE (test::pumpUntil ([&] { return when == When::whileItsProgramRuns ? numHits (*p, "pid") >= 1 : numHits (*p, "done") >= 1; }, 20000))
                    << name << " round " << round;
                collectPids (*p);
            }

            p.reset();
        }
    }

    // Every program ends (each sleeps one second; the unloaded ones were ended at once).
    EXPECT_FALSE (pids.isEmpty());
    EXPECT_TRUE (test::pumpUntil ([&] {
        for (auto pid : pids)
            if (isProcessRunning (pid))
                return false;

        return true;
    }, 30000));
}

} // namespace
} // namespace quor::script_processor_test
