// Dialog background tasks: queueing, running on the job thread, failing once, retry and stop,
// taking a job over by ID, and the simple task types (test wait, lambda, composite, command line,
// asset and file copies); plus the launch, script and clipboard actions.
#include <gtest/gtest.h>

#include "components/tests/MultipageTaskFixture.h"
#include "components/multipage/factory/Actions.h"
#include "components/multipage/factory/BoundedChildProcess.h"
#include "components/multipage/factory/Displays.h"
#include "components/multipage/factory/Inputs.h"
#include "components/multipage/factory/SimpleTasks.h"
#include "test_support/quor_test/ClipboardLock.h"
#include "test_support/quor_test/EscapingDescendants.h"
#include "test_support/quor_test/ExternalProgram.h"
#include "test_support/quor_test/HangGuard.h"
#include "test_support/quor_test/HostilePaths.h"
#include "test_support/quor_test/MessagePump.h"
#include "test_support/quor_test/UniqueTemporaryFolder.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace quor;
using namespace quor::multipage;
using factory::BackgroundTask;

using namespace quor::multipage::test_support;

// Runs the same task with different step counts, waits and fail indexes. Time is checked only from
// below, because a busy machine may take longer but the waits cannot take less.
TEST (MultipageTasks, DummyWaitFailsOnceAfterItsFailIndexOrSucceedsAfterAllSteps)
{
    struct Case
    {
        int numTodo, waitTime, failIndex;
        bool fails;
        int minimumMilliseconds; // the steps cannot take less
    };

    // The minimum is the number of waits times their length: failing at index 3 means waits 0 to
    // 3, so 4 * 100 = 400; three waits raised to 30 ms give 90. With four steps the index runs
    // from 0 to 3, so a fail index of 4 is never reached.
    const Case cases[] = {
        { 10, 100, 3, true, 400 },   // fails after the fourth wait
        { 10, 5, 0, false, 50 },     // 0: never fails
        { 3, 2, 0, false, 90 },      // a wait below 4 ms means 30 ms
        { 4, 5, 4, false, 20 },      // a fail index of n or more never fails
        { 4, 5, -1, false, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.numTodo) + "/" + juce::String (c.waitTime) + "/" + juce::String (c.failIndex));
        TaskFixture f (pages ({ juce::String (R"({"Type": "DummyWait", "ID": "w", "Text": "Waiting", "EventTrigger": "OnCall", "NumTodo": )")
                                + juce::String (c.numTodo) + R"(, "WaitTime": )" + juce::String (c.waitTime) + R"(, "FailIndex": )"
                                + juce::String (c.failIndex) + "}" }));
        auto* t = f.find();
        ASSERT_NE (t, nullptr);
        EXPECT_EQ (t->getLabelText(), "Waiting");

        // The clock starts before the task is queued and stops after the end-of-queue step, so the
        // measured time includes all waits plus some overhead.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        t->perform();
        ASSERT_TRUE (f.waitForJobs());
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_GE (elapsed, c.minimumMilliseconds);

        EXPECT_EQ (f.count ("Background task: Dummy Wait"), 1);

        if (c.fails)
        {
            EXPECT_TRUE (t->getJob().failed);
            // Logged and shown once, so its help popup stays open.
            EXPECT_EQ (f.count ("ERROR: " + factory::DummyWait::lostConnectionText), 1);
            // The popup is opened on the message thread after the job has failed, so it has to be
            // pumped for.
            ASSERT_TRUE (test::pumpUntil ([&] { return t->getOpenPopup() != nullptr; }, test::hangTimeoutMs));
            EXPECT_EQ (f.dialog->getCurrentErrorElement(), t);
            EXPECT_TRUE (isShown (*t, t->getRetryButton()));
            EXPECT_FALSE (isShown (*t, t->getStopButton()));
            EXPECT_LT (t->getJob().progress.load(), 1.0);
            // A failed job must stay out of the finished list, since a finished job is refused
            // when it is queued again and a retry would do nothing.
            EXPECT_FALSE (f.state->getFinishedJobs().contains (&t->getJob()));
            EXPECT_TRUE (f.dialog->nextButton.isEnabled()) << "a failed task started by a call does not hold the page";
        }
        else
        {
            ASSERT_TRUE (test::pumpUntil ([&] { return t->isFinished(); }, test::hangTimeoutMs));
            EXPECT_EQ (t->getJob().progress.load(), 1.0);
            EXPECT_TRUE (f.state->getFinishedJobs().contains (&t->getJob()));
            EXPECT_FALSE (f.hasLineStartingWith ("ERROR"));
            EXPECT_FALSE (isShown (*t, t->getRetryButton()));
            EXPECT_FALSE (isShown (*t, t->getStopButton()));
        }
    }
}

// Follows one job through failure, retry and success, then tries two ways to run it once more. The
// count of start lines tells how often it really ran.
TEST (MultipageTasks, RetryRunsTheFailedJobAgainAndAFinishedJobIsNeverRunTwice)
{
    // With a fail index of 1, the first run ends after the second of its three waits.
    TaskFixture f (pages ({ R"({"Type": "DummyWait", "ID": "w", "EventTrigger": "OnCall", "NumTodo": 3, "WaitTime": 5, "FailIndex": 1})" }));
    auto* t = f.find();
    ASSERT_NE (t, nullptr);
    t->perform();
    ASSERT_TRUE (f.waitForJobs());
    ASSERT_TRUE (t->getJob().failed);

    // The retry runs the same job: make it succeed this time.
    t->getJob().description.getDynamicObject()->setProperty ("FailIndex", 0);
    // The retry clears the dialog's error element at once, before the job has run again, so this
    // is checked without waiting.
    t->retry();
    EXPECT_EQ (f.dialog->getCurrentErrorElement(), nullptr);
    ASSERT_TRUE (f.waitForJobs());
    ASSERT_TRUE (test::pumpUntil ([&] { return t->isFinished(); }, test::hangTimeoutMs));
    // Both runs log the same start line: one from the failed run and one from the retry.
    EXPECT_EQ (f.count ("Background task: Dummy Wait"), 2);

    // Rebuilding the page makes a new element that takes the finished job over by its ID.
    auto* job = &t->getJob();
    f.dialog->refreshCurrentPage();
    auto* rebuilt = f.find();
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (&rebuilt->getJob(), job);
    EXPECT_TRUE (rebuilt->isFinished());
    rebuilt->perform();
    f.state->addJob (job); // the State refuses a finished job as well
    // The result of this wait is not used. It only gives a wrongly started thread the time to run,
    // so that the count below would show a third start.
    test::pumpUntil ([&] { return ! f.state->isThreadRunning(); }, test::hangTimeoutMs);
    EXPECT_EQ (f.count ("Background task: Dummy Wait"), 2);
}

// The steps would take 100000 * 50 ms, well over an hour, so the job can only end through the stop
// button.
TEST (MultipageTasks, StopEndsAPollingTaskAndOffersARetry)
{
    TaskFixture f (pages ({ R"({"Type": "DummyWait", "ID": "w", "EventTrigger": "OnCall", "NumTodo": 100000, "WaitTime": 50})" }));
    auto* t = f.find();
    ASSERT_NE (t, nullptr);
    t->perform();
    // Both conditions are needed: the job must be the one running, and its stop button must
    // already be shown, which happens on the message thread.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.state->getCurrentJob().get() == &t->getJob() && isShown (*t, t->getStopButton()); }, test::hangTimeoutMs));

    t->getStopButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return t->getOpenPopup() != nullptr; }, test::hangTimeoutMs));
    // By the time the popup is open, the thread has ended and no job is current. The stop counts
    // as a failure, so the element offers a retry and the dialog allows going back.
    EXPECT_FALSE (f.state->isThreadRunning());
    EXPECT_EQ (f.state->getCurrentJob(), nullptr);
    EXPECT_TRUE (t->getJob().failed);
    EXPECT_EQ (f.count ("ERROR: This action was cancelled by the user"), 1);
    EXPECT_TRUE (isShown (*t, t->getRetryButton()));
    EXPECT_FALSE (isShown (*t, t->getStopButton()));
    EXPECT_TRUE (f.dialog->prevButton.isEnabled());
}

// Unlike a task started by a call, a submit task ties the page to its result. The second page
// holds only a spacer and exists so that the dialog has somewhere to go.
TEST (MultipageTasks, AnOnSubmitTaskHoldsThePageUntilItsJobEndsThenTheDialogMovesOn)
{
    for (const bool fails : { false, true })
    {
        SCOPED_TRACE (fails ? "fails" : "succeeds");
        TaskFixture f (pages ({ juce::String (R"({"Type": "DummyWait", "ID": "w", "EventTrigger": "OnSubmit", "NumTodo": 3, "WaitTime": 5, "FailIndex": )")
                                    + (fails ? "1" : "0") + "}",
                                R"({"Type": "Spacer"})" }));
        auto* t = f.find();
        ASSERT_NE (t, nullptr);
        EXPECT_TRUE (t->hasPendingJob());

        // Navigating forward returns false because it starts the pending job instead of changing
        // the page. The next button stays disabled while the job runs.
        EXPECT_FALSE (f.dialog->navigate (true));
        EXPECT_FALSE (f.dialog->nextButton.isEnabled());
        ASSERT_TRUE (f.waitForJobs());

        if (fails)
        {
            // After a failure the page index is still 0 and only the way back is open, so the user
            // can retry or leave but not skip the task.
            EXPECT_EQ (f.state->currentPageIndex, 0);
            EXPECT_FALSE (f.dialog->nextButton.isEnabled()) << "a failed submit task keeps the page";
            EXPECT_TRUE (f.dialog->prevButton.isEnabled());
        }
        else
        {
            // The test does not navigate a second time: the dialog finishes the first request by
            // itself once the job has succeeded.
            ASSERT_TRUE (test::pumpUntil ([&] { return f.state->currentPageIndex == 1; }, test::hangTimeoutMs));
        }
    }
}

// The switch is the task's own value in the State. It is read twice, when the task is performed
// and when its job comes up in the queue, and each part of the test reaches one of these checks.
TEST (MultipageTasks, ASwitchedOffTaskIsSkippedWhenPerformedAndWhenItsTurnComes)
{
    TaskFixture f (pages ({ R"({"Type": "DummyWait", "ID": "w", "EventTrigger": "OnSubmit", "NumTodo": 2, "WaitTime": 5})" }));
    auto* t = f.find();
    ASSERT_NE (t, nullptr);

    // Performing a switched-off task logs the skip, greys out its progress bar and leaves nothing
    // pending, so it cannot hold up the page.
    t->storeValue (false);
    t->perform();
    EXPECT_EQ (f.count ("Skip deactivated action: Dummy Wait"), 1);
    EXPECT_EQ (t->getProgressBarText(), "This step is inactive");
    EXPECT_FALSE (t->getProgressBar().isEnabled());
    EXPECT_FALSE (t->hasPendingJob());
    EXPECT_TRUE (f.state->getJobs().isEmpty());

    // Queued while on, switched off before the thread reaches it.
    t->storeValue (true);
    // Queues the job directly, which passes by the check made when the task is performed.
    f.state->addJob (&t->getJob());
    t->storeValue (false);
    ASSERT_TRUE (f.waitForJobs());
    // No start line means that the job was dropped before its work began, while the queue still
    // came to its normal end.
    EXPECT_EQ (f.count ("Background task: Dummy Wait"), 0);
}

// Three tasks cover the possible outcomes: a returned value, an undefined result and a name to
// which nothing is bound.
TEST (MultipageTasks, LambdaTasksCallTheirFunctionAndStoreWhatItReturns)
{
    TaskFixture f (onePage ({ R"({"Type": "LambdaTask", "ID": "answer", "EventTrigger": "OnCall", "Function": "compute"})",
                            R"({"Type": "LambdaTask", "ID": "nothing", "EventTrigger": "OnCall", "Function": "undefinedResult"})",
                            R"({"Type": "LambdaTask", "ID": "unbound", "EventTrigger": "OnCall", "Function": "noSuchCallback"})" }));
    juce::var seenThis;
    f.state->bindCallback ("compute", [&] (const juce::var::NativeFunctionArgs& a) { seenThis = a.thisObject; return juce::var (42); });
    f.state->bindCallback ("undefinedResult", [] (const juce::var::NativeFunctionArgs&) { return juce::var::undefined(); });

    // Each task is waited for before the next one starts, so its log line and its value are
    // complete when they are checked.
    for (auto* id : { "answer", "nothing", "unbound" })
    {
        auto* t = f.find (id);
        ASSERT_NE (t, nullptr) << id;
        t->perform();
        ASSERT_TRUE (f.waitForJobs());
        EXPECT_EQ (f.count (juce::String ("Call lambda ") + id), 1) << id;
    }

    EXPECT_EQ ((int) f.global ("answer"), 42);
    // The function's this object is the global state itself, not a copy, so a callback can read
    // and write the dialog's values through it.
    EXPECT_EQ (seenThis.getDynamicObject(), f.state->globalState.getDynamicObject());
    // An undefined result leaves the global state untouched, so the property does not even exist.
    // The unbound name below differs: its property is created and holds a void value.
    EXPECT_FALSE (f.state->globalState.hasProperty ("nothing"));
    EXPECT_TRUE (f.hasLineStartingWith ("Firing custom callback: noSuchCallback"));
    EXPECT_TRUE (f.state->globalState.hasProperty ("unbound"));
    EXPECT_TRUE (f.global ("unbound").isVoid());
}

// Covers the ways a command can end. A failing program reports its output as the error, or its
// exit code when it printed nothing; a missing program and a blank line have messages of their
// own.
TEST (MultipageTasks, CommandLinesRunAsWordListsAndFailWithTheirOutput)
{
    struct Case
    {
        const char* code;
        bool ok;
        const char* message;     // failure text or a logged output line
    };

    // Output lines are logged with their line break, so "hello\n" is the exact entry. In the last
    // case the line is split into the two words echo and $HOME;rm, and echo prints the second one
    // unchanged.
    const Case cases[] = {
        { "sh -c 'echo hello; exit 0'", true, "hello\n" },
        { "sh -c \"echo bad; exit 1\"", false, "bad\n" },
        { "sh -c 'exit 3'", false, "Exit code 3" },
        { "quor-no-such-program-here --version", false, "command wasn't found" },
        { "   ", false, "Command is empty" },
        { "echo $HOME;rm", true, "$HOME;rm\n" }, // no shell: the words reach the program as written
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.code);
        TaskFixture f (pages ({ R"({"Type": "CommandLineTask", "ID": "cmd", "EventTrigger": "OnCall", "Code": )" + quoted (c.code) + "}" }));
        auto* t = f.find();
        ASSERT_NE (t, nullptr);
        t->perform();
        ASSERT_TRUE (f.waitForJobs());
        EXPECT_EQ (t->getJob().failed.load(), ! c.ok);

        if (c.ok)
        {
            EXPECT_EQ (f.count (c.message), 1);
        }
        else
        {
            EXPECT_EQ (f.count (juce::String ("ERROR: ") + c.message), 1);
        }

        // A blank command fails before anything is started, so it has no "Run command line" entry
        // to look for.
        if (juce::String (c.code).trim().isNotEmpty())
        {
            EXPECT_EQ (f.count (juce::String ("Run command line: ") + c.code), 1) << "every command line is logged";
        }
    }

    {
        TaskFixture f (pages ({ R"({"Type": "CommandLineTask", "EventTrigger": "OnCall"})" }));
        EXPECT_EQ (f.find()->getDescription()["Code"].toString(), "") << "the key is written when missing";
    }
}

// The first part stops a program that prints nothing and would run for 1000 seconds, so the task
// cannot depend on output arriving to notice the stop. The second part calls the runner directly
// to check its output limit and the word splitting.
TEST (MultipageTasks, ACommandThatNeverEndsIsKilledByStopAndHugeOutputIsCut)
{
    TaskFixture f (pages ({ R"({"Type": "CommandLineTask", "ID": "c", "EventTrigger": "OnCall", "Code": "sleep 1000"})" }));
    auto* t = f.find();
    t->perform();
    ASSERT_TRUE (test::pumpUntil ([&] { return isShown (*t, t->getStopButton()); }, test::hangTimeoutMs));
    t->stop();
    EXPECT_FALSE (f.state->isThreadRunning());
    EXPECT_EQ (f.count ("ERROR: This action was cancelled by the user"), 1);

    // The command prints 3,000,000 characters against a limit of 1000. The exit code 0 matters as
    // well: the pipeline could write everything, so the output beyond the limit is read and
    // dropped instead of blocking or breaking the program.
    const auto outcome = BoundedChildProcess::run ({ "sh", "-c", "head -c 3000000 /dev/zero | tr '\\0' x" }, 1000, {});
    EXPECT_TRUE (outcome.started);
    EXPECT_EQ (outcome.exitCode, 0);
    EXPECT_EQ (outcome.output.length(), 1000);
    EXPECT_TRUE (outcome.truncated);

    EXPECT_EQ (BoundedChildProcess::splitCommandLine (R"(a "b c" 'd "e"' f\ g "h\"i")"),
               juce::StringArray ({ "a", "b c", "d \"e\"", "f g", "h\"i" }));
}

namespace
{
/** Whether a process (not a zombie) runs whose command line holds the word. */
bool anyProcessWithArgument (const juce::String& word)
{
    return ! test::processesWithArgument (word).isEmpty();
}

/** The number in the command-line task's log line of a stop, or -1 when there is none. */
int endedCountLogged (const TaskFixture& f)
{
    for (auto& l : f.lines)
        if (l.startsWith ("Stopped the command line: ended "))
            return l.fromFirstOccurrenceOf ("ended ", false, false).getIntValue();

    return -1;
}

// The number is both the duration and the mark by which the process is found in the process list.
// It lies between 500000 and 899999 seconds, at least five days, so a sleep that disappears was
// ended and did not run out.
juce::String uniqueSleepSeconds()
{
    return juce::String (500000 + juce::Random::getSystemRandom().nextInt (400000));
}
} // namespace

// Three blocks check one rule from different sides: the lifetime of the started program decides
// when a command ends, and what is left in its group ends with it.
TEST (MultipageTasks, CommandLinesRunInTheirOwnGroupAndEndWithTheProgramNotWithItsOutput)
{
    // Stop ends the program and everything it started.
    {
        const auto a = uniqueSleepSeconds(), b = uniqueSleepSeconds();
        // The shell starts one sleep in the background and waits for the other in the foreground,
        // so a stop has to reach the shell and both of its children.
        TaskFixture f (pages ({ R"({"Type": "CommandLineTask", "ID": "c", "EventTrigger": "OnCall", "Code": "sh -c 'sleep )" + a + " & sleep " + b + R"('"})" }));
        auto* t = f.find();
        t->perform();
        // Stopping earlier could come before the sleeps exist, and the check that they are gone
        // would then pass without showing anything.
        ASSERT_TRUE (test::pumpUntil ([&] { return anyProcessWithArgument (a) && anyProcessWithArgument (b); }, test::hangTimeoutMs));
        t->stop();
        EXPECT_TRUE (test::pumpUntil ([&] { return ! anyProcessWithArgument (a) && ! anyProcessWithArgument (b); }, test::hangTimeoutMs));
        EXPECT_FALSE (f.state->isThreadRunning());
    }

    // A program that leaves a process behind holding its output ends the task when it exits.
    {
        const auto a = uniqueSleepSeconds();
        // The shell exits right after the echo, but the sleep inherits its output and keeps the
        // pipe open. Waiting for the end of the output would take days, so the task has to notice
        // the exit of the shell.
        TaskFixture f (pages ({ R"({"Type": "CommandLineTask", "ID": "c", "EventTrigger": "OnCall", "Code": "sh -c 'echo detached; sleep )" + a + R"( &'"})" }));
        auto* t = f.find();
        t->perform();
        ASSERT_TRUE (f.waitForJobs (20000)) << "the task waited for the left-behind process";
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");
        // The line is accepted with or without its line break.
        EXPECT_TRUE (f.lines.contains ("detached\n") || f.lines.contains ("detached")) << f.lines.joinIntoString ("\n");
        EXPECT_TRUE (test::pumpUntil ([&] { return ! anyProcessWithArgument (a); }, test::hangTimeoutMs)) << "what it left in its group ends with it";
    }

    // The same straight through the runner, with its stop check.
    {
        const auto a = uniqueSleepSeconds(), b = uniqueSleepSeconds();
        std::atomic<bool> stop { false };
        // The runner blocks the calling thread until it is done, so the stop has to come from
        // another thread, through an atomic flag. After 20 seconds the flag is set even if the
        // sleeps never appeared, so the runner still returns.
        std::thread stopper ([&] {
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;

            while (! (anyProcessWithArgument (a) && anyProcessWithArgument (b)) && juce::Time::getMillisecondCounter() < deadline)
                juce::Thread::sleep (5);

            stop = true;
        });
        const auto outcome = BoundedChildProcess::run ({ "sh", "-c", "sleep " + a + " & sleep " + b }, 1000, [&] { return stop.load(); });
        stopper.join();
        EXPECT_TRUE (outcome.started);
        EXPECT_TRUE (outcome.stopped);
        // Checked at once, without polling: when the runner returns, both processes must already
        // be gone.
        EXPECT_FALSE (anyProcessWithArgument (a));
        EXPECT_FALSE (anyProcessWithArgument (b));

        const auto started = BoundedChildProcess::run ({ "no-such-program-here" }, 1000, {});
        EXPECT_FALSE (started.started);
    }
}

// A stop leaves no descendant of a command line behind: not one in a session of its own (a
// group kill misses it), not one behind a double fork, not one that ignores SIGTERM; the task
// logs how many processes it ended. The same through the runner with its stop check.
TEST (MultipageTasks, StoppingACommandLineEndsEveryDescendantAlsoInANewSession)
{
    // Each case runs twice, once through a task in a dialog and once through the runner alone.
    // Each run has its own marker, so processes of one run cannot be mistaken for those of the
    // other.
    for (const auto& c : test::escapingCases)
    {
        SCOPED_TRACE (c.name);

        {
            const test::SleepMarker marker;
            TaskFixture f (pages ({ R"({"Type": "CommandLineTask", "ID": "c", "EventTrigger": "OnCall", "Code": )"
                                    + quoted ("sh -c '" + test::withMarker (c, marker.text) + "'") + "}" }));
            auto* t = f.find();
            t->perform();
            // Waits until the marked processes of the case are under way, because the stop is only
            // a test of them once they have been started.
            ASSERT_TRUE (test::pumpUntil ([&] { return marker.allUnderWay (c); }, test::hangTimeoutMs));
            t->stop();
            EXPECT_TRUE (test::pumpUntil ([&] { return ! marker.anyLeft(); }, test::hangTimeoutMs)) << "no descendant is left";
            EXPECT_FALSE (f.state->isThreadRunning());
            // Before the line is logged the helper returns -1, so the wait goes on. The comparison
            // allows more than the marked processes, since others belonging to the command, such
            // as its shell, may be counted too.
            EXPECT_TRUE (test::pumpUntil ([&] { return endedCountLogged (f) >= c.numMarked; }, test::hangTimeoutMs))
                << f.lines.joinIntoString ("\n");
        }

        {
            const test::SleepMarker marker;
            std::atomic<bool> stop { false };
            // Sets the flag when the processes are under way, or after the timeout if they never
            // are, so the runner below always gets its stop.
            std::thread stopper ([&] {
                test::pollUntil ([&] { return marker.allUnderWay (c); }, test::hangTimeoutMs);
                stop = true;
            });
            const auto outcome = BoundedChildProcess::run ({ "sh", "-c", test::withMarker (c, marker.text) }, 1000, [&] { return stop.load(); });
            // The thread uses the marker and the flag by reference and must have ended before they
            // go out of scope.
            stopper.join();
            EXPECT_TRUE (outcome.stopped);
            EXPECT_GE (outcome.endedProcesses, c.numMarked);
            EXPECT_TRUE (test::pollUntil ([&] { return ! marker.anyLeft(); }, test::hangTimeoutMs)) << "no descendant is left";
        }
    }
}

// Builds a source tree full of traps: links to a folder and a file outside, a link back to the
// top, two links pointing at each other, a second way to the same folder, and a FIFO. Only the one
// real file may arrive in the target.
TEST (MultipageTasks, CopySiblingFileFollowsNoLinkOutOfItsSourceEndsOnLoopsAndStops)
{
    TempFolder tmp;
    const auto root = tmp.getFolder();
    const auto source = root.getChildFile ("Source");
    const auto outside = root.getChildFile ("Outside");
    ASSERT_TRUE (source.getChildFile ("inner").createDirectory().wasOk());
    ASSERT_TRUE (outside.createDirectory().wasOk());
    source.getChildFile ("inner/kept.txt").replaceWithText ("kept");
    outside.getChildFile ("secret.txt").replaceWithText ("secret");

    // The first argument is what the link points to, the second is where the link is created. The
    // result is true on success, so each call can be asserted.
    auto link = [] (const juce::File& to, const juce::File& at) { return ::symlink (to.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()) == 0; };
    ASSERT_TRUE (link (outside, source.getChildFile ("out-folder")));
    ASSERT_TRUE (link (outside.getChildFile ("secret.txt"), source.getChildFile ("out-file.txt")));
    ASSERT_TRUE (link (source, source.getChildFile ("inner/up")));                         // back to the top
    ASSERT_TRUE (link (source.getChildFile ("loop-b"), source.getChildFile ("loop-a")));   // two links to each other
    ASSERT_TRUE (link (source.getChildFile ("loop-a"), source.getChildFile ("loop-b")));
    ASSERT_TRUE (link (source.getChildFile ("inner"), source.getChildFile ("same-inner")));
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and here
    // nobody does, so the copy has to leave it out without opening it that way.
    ASSERT_EQ (::mkfifo (source.getChildFile ("fifo").getFullPathName().toRawUTF8(), 0600), 0);

    const auto target = root.getChildFile ("Target");
    ASSERT_TRUE (target.createDirectory().wasOk());

    // Should the copy's worker block in the FIFO's open after all, the guard lets it go on, so
    // the fixture's end (which waits for the worker) comes and the test fails instead of hanging.
    const auto fifo = source.getChildFile ("fifo");
    // Declared outside the fixture's block, so it is still active while the fixture's destructor
    // waits for the job thread.
    test::HangGuard guard ([fifo] { test::HostilePaths::releaseFifoReaders (fifo); });

    {
        TaskFixture f (pages ({ R"({"Type": "CopySiblingFile", "ID": "c", "EventTrigger": "OnCall", "Source": )" + quoted (source.getFullPathName())
                                + R"(, "Target": )" + quoted (target.getFullPathName()) + "}" }));
        auto* t = f.find();
        ASSERT_NE (t, nullptr);
        t->perform();
        ASSERT_TRUE (f.waitForJobs (30000));
        EXPECT_FALSE (t->getJob().failed.load()) << f.lines.joinIntoString ("\n");

        juce::StringArray copied;

        // Lists the files of the target recursively, as paths relative to it, so the comparison
        // covers the place of each file as well as its name.
        for (const auto& file : target.findChildFiles (juce::File::findFiles, true, "*"))
            copied.add (file.getRelativePathFrom (target));

        copied.sort (false);
        // The folder reached by two ways is copied once, under the way met first.
        ASSERT_EQ (copied.size(), 1) << copied.joinIntoString (", ");
        // Both paths are accepted because the order in which a folder lists its entries is not
        // fixed: either inner itself or the link to it may be met first.
        EXPECT_TRUE (copied[0] == "Source/inner/kept.txt" || copied[0] == "Source/same-inner/kept.txt") << copied[0];
        EXPECT_TRUE (f.hasLineStartingWith ("Skipped link that leads outside the source: " + source.getChildFile ("out-folder").getFullPathName()));
    }

    // A stop request ends the walk at the next entry.
    int asked = 0;
    // The check answers no to the first two questions and yes from the third on. The source has
    // more entries than that, so the walk is cut short and reports "aborted".
    const auto stopped = factory::CopySiblingFile::copyFolder (source, root.getChildFile ("Stopped"), [&] { return ++asked > 2; }, {});
    EXPECT_EQ (stopped.getErrorMessage(), "aborted");

    // Never into itself.
    EXPECT_TRUE (factory::CopySiblingFile::copyFolder (source, source.getChildFile ("inner/copy"), {}, {}).failed());

    guard.dismiss();
    EXPECT_FALSE (guard.hasFired()) << "a copy waited for a writer of the FIFO";
}

// All cases share one target folder. The first two fill it, the others must fail, and the
// resulting tree is compared only after the loop.
TEST (MultipageTasks, CopySiblingFileCopiesFilesAndWholeFoldersIntoTheTarget)
{
    TempFolder tmp;
    const auto root = tmp.getFolder();
    const auto source = root.getChildFile ("A");
    source.createDirectory();
    source.getChildFile ("one.txt").replaceWithText ("1");
    // Creating the file first also creates its parent folder sub, which the text written next
    // needs.
    source.getChildFile ("sub/two.txt").create();
    source.getChildFile ("sub/two.txt").replaceWithText ("2");
    source.getChildFile ("sub/deeper/three.bin").create();
    const auto target = root.getChildFile ("T");
    target.createDirectory();
    const auto aFile = root.getChildFile ("single.txt");
    aFile.replaceWithText ("single");

    struct Case
    {
        juce::String source, target;
        juce::String error; // empty: ok
    };

    // The third case names a file as the target. The fourth has a relative source and expects a
    // message without the path. The last one has no text here because its message contains a path
    // known only at run time, which is filled in inside the loop.
    const Case cases[] = {
        { source.getFullPathName(), target.getFullPathName(), {} },
        { aFile.getFullPathName(), target.getFullPathName(), {} },
        { aFile.getFullPathName(), aFile.getFullPathName(), "Target is not a directory: " + aFile.getFullPathName() },
        { "relative/path", target.getFullPathName(), "Can't find source file " },
        { root.getChildFile ("missing").getFullPathName(), target.getFullPathName(), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        TaskFixture f (pages ({ R"({"Type": "CopySiblingFile", "EventTrigger": "OnCall", "ID": "copy", "Source": )" + quoted (c.source)
                                + R"(, "Target": )" + quoted (c.target) + "}" }));
        auto* t = f.find();
        t->perform();
        ASSERT_TRUE (f.waitForJobs());

        auto expectedError = juce::String (c.error);

        // Without this line the empty error text of the missing file would count as an expected
        // success.
        if (c.source.endsWith ("missing"))
            expectedError = "Can't find source file " + c.source;

        EXPECT_EQ (t->getJob().failed.load(), expectedError.isNotEmpty());

        if (expectedError.isNotEmpty())
        {
            EXPECT_EQ (f.count ("ERROR: " + expectedError), 1);
        }
    }

    // The folder arrived as "A" inside the target, with every file at its relative place.
    EXPECT_EQ (target.getChildFile ("A/one.txt").loadFileAsString(), "1");
    EXPECT_EQ (target.getChildFile ("A/sub/two.txt").loadFileAsString(), "2");
    EXPECT_TRUE (target.getChildFile ("A/sub/deeper/three.bin").existsAsFile());
    EXPECT_EQ (target.getChildFile ("single.txt").loadFileAsString(), "single");

    // diff -r agrees that the two trees are the same.
    juce::String differences;
    // diff returns 0 only when the trees are equal. Its output is collected so that a failure
    // shows what differs.
    EXPECT_EQ (quor::test::runProgram ({ "diff", "-r", source.getFullPathName(), target.getChildFile ("A").getFullPathName() }, &differences), 0)
        << differences;
}

// The asset is named by a reference with "${...}" around its ID. Each case builds a new dialog
// over the same project folder, against which the asset's file name is resolved.
TEST (MultipageTasks, CopyAssetWritesTheNamedAssetIntoTheTargetFolder)
{
    TempFolder tmp;
    const auto project = tmp.getFolder().getChildFile ("project");
    project.getChildFile ("licence.txt").create();
    project.getChildFile ("licence.txt").replaceWithText ("the licence text");
    // Neither out nor deeper exists yet, so the task has to create the folders before it writes
    // the file.
    const auto target = tmp.getFolder().getChildFile ("out/deeper");

    struct Case
    {
        juce::String source, target, error;
    };

    // Only the first case succeeds. The bare ID without "${...}" is treated like an unknown asset,
    // and a relative target gives the same error as an empty one.
    const Case cases[] = {
        { "${licence}", target.getFullPathName(), "" },
        { "licence", target.getFullPathName(), "Can't find asset" },
        { "${other}", target.getFullPathName(), "Can't find asset" },
        { "${licence}", "relative/folder", "No target directory specified" },
        { "${licence}", "", "No target directory specified" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source + " -> " + c.target);
        const auto text = R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 1, "ID": "licence", "Filename": "licence.txt"}],)"
                          R"( "Children": [{"Type": "List", "Children": [{"Type": "CopyAsset", "ID": "c", "EventTrigger": "OnCall", "Source": )"
                          + quoted (c.source) + R"(, "Target": )" + quoted (c.target) + "}]}]}";
        TaskFixture f (text, project);
        ASSERT_EQ (f.state->assets.size(), 1);
        // The asset's data is loaded explicitly here, before the task is performed and needs
        // something to write.
        f.state->assets[0]->loadFromFile();
        auto* t = f.find();
        ASSERT_NE (t, nullptr);
        t->perform();
        ASSERT_TRUE (f.waitForJobs());
        EXPECT_EQ (t->getJob().failed.load(), c.error.isNotEmpty());

        if (c.error.isNotEmpty())
        {
            EXPECT_EQ (f.count ("ERROR: " + c.error), 1);
        }
        else
        {
            EXPECT_EQ (target.getChildFile ("licence.txt").loadFileAsString(), "the licence text");
            EXPECT_TRUE (f.hasLineStartingWith ("Trying to write asset licence to " + target.getChildFile ("licence.txt").getFullPathName()));
            // "... Done" is logged in addition to the line naming the target, so the two lines
            // frame the writing.
            EXPECT_EQ (f.count ("... Done"), 1);
        }
    }
}

// The composite runs its children one after the other on the job thread, as parts of its own job.
// The test follows their effects, their log lines and the state of their own jobs.
TEST (MultipageTasks, ACompositeTaskRunsItsChildrenInOneJobAndSkipsSwitchedOffOnes)
{
    TempFolder tmp;
    const auto written = tmp.getFolder().getChildFile ("written.txt");
    // Of the five children, one is an immediate action, two are background tasks (the second to be
    // skipped), one has an unknown type and one is an element that does nothing. The last two must
    // not become actions.
    const auto children = juce::String ("[")
        + R"({"Type": "FileAction", "ID": "write", "Text": "Writing", "EventTrigger": "OnCall", "ActionType": "WriteString", "Source": "from the child", "Target": )" + quoted (written.getFullPathName()) + "},"
        + R"({"Type": "LambdaTask", "ID": "lambda", "Text": "Calling", "Function": "childWork"},)"
        + R"({"Type": "LambdaTask", "ID": "skipped", "Text": "Skipped", "SkipIfTrue": true, "Function": "neverCalled"},)"
        + R"({"Type": "NotARegisteredType"},)"
        + R"({"Type": "Spacer"})"
        + "]";
    TaskFixture f (pages ({ R"({"Type": "CoallascatedTask", "ID": "all", "Text": "Everything", "EventTrigger": "OnCall", "Children": )" + children + "}" }));
    // With SkipIfTrue the meaning of the switch is reversed: a true value under the child's ID
    // skips it. The value has to be set before the composite is performed.
    f.setGlobal ("skipped", true);

    // The callbacks run on the job thread while the test reads the results on the message thread,
    // hence the atomics.
    std::atomic<bool> calledOnJobThread { false };
    std::atomic<int> neverCalled { 0 };
    f.state->bindCallback ("childWork", [&] (const juce::var::NativeFunctionArgs&) {
        calledOnJobThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        return juce::var ("child value");
    });
    f.state->bindCallback ("neverCalled", [&] (const juce::var::NativeFunctionArgs&) { ++neverCalled; return juce::var(); });

    auto* t = f.find<factory::CoallascatedTask> ("all");
    ASSERT_NE (t, nullptr);
    ASSERT_EQ (t->childActions.size(), 3) << "elements that are no actions are left out";

    t->perform();
    ASSERT_TRUE (f.waitForJobs());
    ASSERT_TRUE (test::pumpUntil ([&] { return t->isFinished(); }, test::hangTimeoutMs));

    EXPECT_EQ (written.loadFileAsString(), "from the child");
    EXPECT_TRUE (calledOnJobThread.load());
    EXPECT_EQ (f.global ("lambda").toString(), "child value") << "the child's value lands under its own ID";
    EXPECT_EQ (neverCalled.load(), 0);

    const auto order = juce::StringArray ({ "Perform child action write", "Perform child action lambda", "Skip child action skipped" });
    int last = -1;

    // Each line must come after the one before it. A missing line has the index -1, which is never
    // greater than the starting value of -1, so it fails as well.
    for (auto& line : order)
    {
        const auto index = f.lines.indexOf (line);
        EXPECT_GT (index, last) << line;
        last = index;
    }

    // One start line for the composite shows that its children were not started as jobs of their
    // own. The child with index 1 is the lambda task, which did run but is still absent from the
    // finished jobs.
    EXPECT_EQ (f.count ("Background task: CoallascatedTask"), 1);
    EXPECT_EQ (t->getJob().getMessage(), "Done");
    EXPECT_FALSE (f.state->getFinishedJobs().contains (&static_cast<BackgroundTask*> (t->childActions[1])->getJob()))
        << "the children's own jobs are never queued";
}

// A failing immediate child does not stop the composite task: its failure is logged once, by
// the child, and the next child still runs.
TEST (MultipageTasks, AFailingImmediateChildIsLoggedOnceAndTheCompositeTaskGoesOn)
{
    TempFolder tmp;
    const auto missing = tmp.getFolder().getChildFile ("missing.txt");
    const auto copy = tmp.getFolder().getChildFile ("copy.txt");
    const auto children = juce::String ("[")
        + R"({"Type": "FileAction", "ID": "copy", "Text": "Copying", "EventTrigger": "OnCall", "ActionType": "CopyFile", "Source": )"
        + quoted (missing.getFullPathName()) + R"(, "Target": )" + quoted (copy.getFullPathName()) + "},"
        + R"({"Type": "LambdaTask", "ID": "lambda", "Text": "Calling", "Function": "childWork"})"
        + "]";
    TaskFixture f (pages ({ R"({"Type": "CoallascatedTask", "ID": "all", "Text": "Everything", "EventTrigger": "OnCall", "Children": )" + children + "}" }));
    f.state->bindCallback ("childWork", [] (const juce::var::NativeFunctionArgs&) { return juce::var ("after the failure"); });

    auto* t = f.find<factory::CoallascatedTask> ("all");
    ASSERT_NE (t, nullptr);
    t->perform();
    ASSERT_TRUE (f.waitForJobs());
    ASSERT_TRUE (test::pumpUntil ([&] { return t->isFinished(); }, test::hangTimeoutMs));

    EXPECT_EQ (f.count ("ERROR: Couldn't copy file: there is no file " + missing.getFullPathName()), 1) << f.lines.joinIntoString ("\n");
    EXPECT_EQ (f.global ("lambda").toString(), "after the failure") << "the next child ran";
    // The composite reports "Done" and counts as finished although its first child failed, so the
    // failure is visible only in the log.
    EXPECT_EQ (t->getJob().getMessage(), "Done");
    EXPECT_FALSE (copy.exists());
}

// Nothing real is opened: a script named like the desktop's opener is put first on PATH and writes
// down how it was called. The recorded program name tells whether the opener or the program itself
// was started.
TEST (MultipageActions, LaunchOpensURLsFoldersAndFilesThroughTheOpenerAndNeverExpandsAProgramPath)
{
    TempFolder tmp;
    const auto bin = tmp.getFolder().getChildFile ("bin");
    bin.createDirectory();
    const auto record = tmp.getFolder().getChildFile ("record.txt");

    // A fake opener on PATH records its arguments; a program does the same for its own.
    const auto script = "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" >> '" + record.getFullPathName() + "'\necho >> '" + record.getFullPathName() + "'\n";
    // The line ending is given because JUCE writes "\r\n" by default, and a carriage return after
    // /bin/sh would make the system look for an interpreter of another name.
    bin.getChildFile ("xdg-open").replaceWithText (script, false, false, "\n");
    bin.getChildFile ("xdg-open").setExecutePermission (true);
    const auto program = tmp.getFolder().getChildFile ("program.sh");
    program.replaceWithText (script, false, false, "\n");
    program.setExecutePermission (true);

    const juce::String oldPath (std::getenv ("PATH"));
    // The fake folder goes in front of the old value, so it is found before an installed opener
    // while sh and the other tools remain reachable. The old value is put back at the end of the
    // test.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    struct Case
    {
        juce::String text, args;
        juce::String recorded; // the line the fake programs record; empty: nothing runs
        const char* error;
    };

    // A file without arguments goes to the opener; with arguments it is started directly, and they
    // are trimmed and expanded, so "  --who=$name  " arrives as --who=world. A plain word or a
    // relative path starts nothing and reports no error, unlike a missing absolute path.
    const Case cases[] = {
        { "https://example.com/$name", "", bin.getChildFile ("xdg-open").getFullPathName() + "|https://example.com/world|", "" },
        { tmp.getFolder().getFullPathName(), "", bin.getChildFile ("xdg-open").getFullPathName() + "|" + tmp.getFolder().getFullPathName() + "|", "" },
        { program.getFullPathName(), "", bin.getChildFile ("xdg-open").getFullPathName() + "|" + program.getFullPathName() + "|", "" },
        { program.getFullPathName(), "  --who=$name  ", program.getFullPathName() + "|--who=world|", "" },
        { "plainword", "", "", "" },
        { "relative/program.sh", "", "", "" },
        { tmp.getFolder().getChildFile ("missing").getFullPathName(), "", "", "The file does not exist" },
        { "$dir/program.sh", "", "", "" }, // a "$" name never chooses the program
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The scripts append to the record, so it is removed before each case to hold one call
        // only.
        record.deleteFile();
        TaskFixture f (pages ({ R"({"Type": "Launch", "EventTrigger": "OnCall", "Text": )" + quoted (c.text) + R"(, "Args": )" + quoted (c.args) + "}" }));
        f.setGlobal ("name", "world");
        f.setGlobal ("dir", tmp.getFolder().getFullPathName());
        auto* a = f.find<factory::Launch>();
        ASSERT_NE (a, nullptr);
        a->perform();
        EXPECT_EQ (a->getLastResult().getErrorMessage(), c.error);

        if (c.recorded.isNotEmpty())
        {
            // The launched program runs on its own, so the result is available right after the
            // call, but the record has to be waited for.
            ASSERT_TRUE (test::pumpUntil ([&] { return record.loadFileAsString().contains ("\n"); }, 10000)) << f.lines.joinIntoString ("\n");
            EXPECT_EQ (record.loadFileAsString().trim(), c.recorded);
            EXPECT_TRUE (f.hasLineStartingWith ("Launch ")) << "every launch is logged";
        }
        else
        {
            EXPECT_FALSE (f.hasLineStartingWith ("Launch "));
            EXPECT_FALSE (record.exists());
        }
    }

    setenv ("PATH", oldPath.toRawUTF8(), 1);
}

// The same action either evaluates its code as page script or, with a BIND reference, calls a
// native function. Both paths end in a result that the test reads from the action.
TEST (MultipageActions, JavascriptFunctionsRunPageScriptOrABoundCallback)
{
    TaskFixture f (onePage ({ R"({"Type": "JavascriptFunction", "ID": "script", "EventTrigger": "OnCall", "Code": "state.sum = 1 + 2;"})",
                            R"({"Type": "JavascriptFunction", "ID": "broken", "EventTrigger": "OnCall", "Code": "this is not script"})",
                            R"({"Type": "JavascriptFunction", "ID": "bound", "EventTrigger": "OnCall", "Code": "{BIND::native}"})",
                            R"({"Type": "JavascriptFunction", "ID": "throws", "EventTrigger": "OnCall", "Code": "{BIND::thrower"})" }));
    juce::var seenId, seenState;
    // The native function gets the ID of the element and the global state as its arguments.
    f.state->bindCallback ("native", [&] (const juce::var::NativeFunctionArgs& a) {
        seenId = a.arguments[0];
        seenState = a.arguments[1];
        return juce::var();
    });
    // A thrown Result is how native code reports a failure: the action catches it and takes it
    // over as its own result, message included.
    f.state->bindCallback ("thrower", [] (const juce::var::NativeFunctionArgs&) -> juce::var { throw juce::Result::fail ("native failure"); });

    // The result can be read directly after the call, because the script or the callback has run
    // by the time perform returns.
    auto run = [&] (const char* id) {
        auto* a = f.find<factory::JavascriptFunction> (id);
        EXPECT_NE (a, nullptr) << id;
        a->perform();
        return a->getLastResult();
    };

    EXPECT_TRUE (run ("script").wasOk());
    // The script wrote to its state object and the value appears in the global state: the two are
    // the same data.
    EXPECT_EQ ((int) f.global ("sum"), 3);
    EXPECT_TRUE (run ("broken").failed());
    EXPECT_TRUE (run ("bound").wasOk());
    EXPECT_EQ (seenId.toString(), "bound");
    EXPECT_EQ (seenState.getDynamicObject(), f.state->globalState.getDynamicObject());
    EXPECT_EQ (run ("throws").getErrorMessage(), "native failure");
}

TEST (MultipageActions, ClipboardLoaderStoresTheClipboardTextAndRefreshesTheTargetElement)
{
    QUOR_SKIP_WITHOUT_DISPLAY();
    // The clipboard is shared by all programs of the desktop session, so the lock is held for the
    // whole test to keep other tests from changing the text in between.
    test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("pasted text");

    TaskFixture f (onePage ({ R"({"Type": "ClipboardLoader", "EventTrigger": "OnCall", "Target": "field"})",
                            R"({"Type": "ClipboardLoader", "EventTrigger": "OnCall", "Target": ""})",
                            R"({"Type": "TextInput", "ID": "field", "Text": "Field"})" }));
    // The two loaders have no ID to search for, so they are collected in page order: index 0 has
    // the target "field", index 1 the empty one. Returning false keeps the walk going to the end.
    factory::ClipboardLoader* loaders[2] = {};
    int n = 0;
    Dialog::PageBase::callRecursive (f.dialog.get(), [&] (Dialog::PageBase* p) {
        if (auto* l = dynamic_cast<factory::ClipboardLoader*> (p); l != nullptr && n < 2)
            loaders[n++] = l;
        return false;
    });
    ASSERT_EQ (n, 2);

    loaders[1]->perform();
    EXPECT_FALSE (f.state->globalState.hasProperty ("")) << "an empty target does nothing";

    loaders[0]->perform();
    EXPECT_EQ (f.global ("field").toString(), "pasted text");
    // Reading the value from the element as well shows that the input was refreshed, not only that
    // the State changed.
    auto* input = f.find<Dialog::PageBase> ("field");
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->readValue().toString(), "pasted text");
}

// The button and the task are linked by nothing but their common ID "go". The button is found by
// its type, because the ID alone would not tell the two apart.
TEST (MultipageActions, ATriggerButtonPerformsTheActionThatSharesItsId)
{
    TaskFixture f (onePage ({ R"({"Type": "Button", "ID": "go", "Text": "Go", "Trigger": true})",
                              R"({"Type": "LambdaTask", "ID": "go", "EventTrigger": "OnCall", "Function": "work"})" }));
    std::atomic<int> calls { 0 };
    f.state->bindCallback ("work", [&] (const juce::var::NativeFunctionArgs&) { ++calls; return juce::var(); });

    factory::Button* button = nullptr;
    Dialog::PageBase::callRecursive (f.dialog.get(), [&] (Dialog::PageBase* p) {
        // The pointer is overwritten for each element visited, but the walk ends at the first
        // successful cast, so it is either the button or null.
        button = dynamic_cast<factory::Button*> (p);
        return button != nullptr;
    });
    ASSERT_NE (button, nullptr);

    button->getButton().triggerClick();
    // The click is delivered later through the message loop, so this wait may end before a job has
    // been queued. The wait for the call count below is the one that makes sure the task ran.
    ASSERT_TRUE (f.waitForJobs());
    ASSERT_TRUE (test::pumpUntil ([&] { return calls.load() == 1; }, test::hangTimeoutMs));
    EXPECT_FALSE (button->getButton().getToggleState()) << "a trigger is a momentary button";
}

// A script that never ends, run as a child of a composite task (on the job thread, under the
// message thread's lock): it ends at the State's one-second time-out, so the dialog can close
// within about a second instead of fifteen; the log shows the script's position, and the task
// goes on (an immediate child's result is not used).
TEST (MultipageScripts, ALoopingScriptInATaskEndsWithinASecondAndLogsItsPosition)
{
    const auto children = juce::String (R"([{"Type": "JavascriptFunction", "ID": "loop", "EventTrigger": "OnCall", "Code": "var i = 0;\nwhile (true) { i++; }"}])");
    TaskFixture f (pages ({ R"({"Type": "CoallascatedTask", "ID": "all", "Text": "Everything", "EventTrigger": "OnCall", "Children": )" + children + "}" }));
    auto* t = f.find<factory::CoallascatedTask> ("all");
    ASSERT_NE (t, nullptr);

    // The time-outs are the clock's: this wait, ten times the State's and below JUCE's 15 s,
    // tells the one from the other however busy the machine is.
    t->perform();
    // The start line shows that the child was reached, and the ended thread shows that its script
    // did not keep the job alive.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.lines.contains ("Perform child action loop") && ! f.state->isThreadRunning(); }, 10000))
        << "the script ran past the State's time-out\n" << f.lines.joinIntoString ("\n");

    // Closing now waits for nothing: the job thread ended with the script (above).
    f.state->stopJobThread();

    // The time-out message and its position must be in the same log line. The test pumps for it,
    // since the line may arrive after the job thread has ended.
    ASSERT_TRUE (test::pumpUntil ([&] {
        int located = 0;
        for (const auto& l : f.lines)
            located += l.contains ("Line 2, column") && l.contains ("Execution timed-out") ? 1 : 0;
        return located > 0;
    }, test::hangTimeoutMs)) << f.lines.joinIntoString ("\n");
    EXPECT_EQ (t->getJob().getMessage(), "Done") << "the task goes on after its child timed out";
}

// Closing the dialog while a composite task's looping child script runs: the child holds the
// message thread (it runs under its lock) until the State's one-second time-out ends it, then
// the close returns without waiting for anything more and the job thread has ended. (The task
// does not use its immediate child's result, so it may have reported done before the close.)
TEST (MultipageScripts, ClosingWhileAChildScriptLoopsReturnsWithinASecond)
{
    const auto children = juce::String (R"([{"Type": "JavascriptFunction", "ID": "loop", "EventTrigger": "OnCall", "Code": "while (true) {}"}])");
    TaskFixture f (pages ({ R"({"Type": "CoallascatedTask", "ID": "all", "Text": "Everything", "EventTrigger": "OnCall", "Children": )" + children + "}" }));
    auto* t = f.find<factory::CoallascatedTask> ("all");
    ASSERT_NE (t, nullptr);

    // As above: ten seconds tell the State's time-out from JUCE's 15 s however busy the machine.
    t->perform();
    // As the script holds the message thread while it runs, this pump may not get its turn again
    // until the script has timed out, which is the reason for the long limit.
    ASSERT_TRUE (test::pumpUntil ([&] { return f.lines.contains ("Perform child action loop"); }, 10000))
        << "the message thread was held past the State's time-out\n" << f.lines.joinIntoString ("\n");

    {
        // Should the close hang on the script after all, the guard stops the engine from outside,
        // so that the test fails with a message instead of blocking.
        test::HangGuard guard ([&] {
            if (auto* e = f.state->javascriptEngine.get())
                e->stop();
        });
        f.state->close();
        EXPECT_FALSE (guard.hasFired()) << "the close waited for a script";
    }

    // The close must have ended the job thread itself; no stop is requested by the test before
    // this check.
    EXPECT_FALSE (f.state->isThreadRunning());
    EXPECT_TRUE (test::pumpUntil ([&] { return f.hasLineStartingWith ("ERROR: JavascriptFunction \"loop\""); }, test::hangTimeoutMs))
        << "the child's time-out was not logged\n" << f.lines.joinIntoString ("\n");
}

// A looping script on the message thread ends at the State's script time-out; the log gets
// the time-out with the line and column the script had reached.
TEST (MultipageScripts, ALoopingPageScriptLogsItsTimeOutWithItsPosition)
{
    TaskFixture f (onePage ({ R"({"Type": "JavascriptFunction", "ID": "loop", "EventTrigger": "OnCall", "Code": "var i = 0;\nwhile (true) { i++; }"})" }));
    auto* action = f.find<factory::JavascriptFunction> ("loop");
    ASSERT_NE (action, nullptr);

    // The script runs on this thread, so the call returns only after the time-out. The log is
    // complete by then and is searched without pumping.
    action->perform();

    bool logged = false;

    for (const auto& l : f.lines)
        logged = logged || (l.contains ("Execution timed-out") && l.contains ("Line 2, column"));

    EXPECT_TRUE (logged) << f.lines.joinIntoString ("\n");
}

// An image whose asset cannot be shown says why where the image would be (its help popup, the
// dialog's error element) and in the log: a reference to no asset, an unclosed reference, an
// asset refused at loading, an asset whose data is no image.
TEST (MultipageAssets, AnImageShowsWhyItsAssetCannotBeShownWhereItIsUsed)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("multipage-image-assets");
    folder.getChildFile ("notes.txt").replaceWithText ("not an image");

    // The expected texts are compared as beginnings of log lines, so the case of the outside asset
    // can leave out the reason that follows the colon.
    const struct { const char* source; const char* expected; } cases[] = {
        { "${missing}", "No asset ${missing}" },
        { "${open", "Asset reference without closing \"}\": ${open" },
        { "${outside}", "The asset outside was not loaded: " },
        { "${notes}", "The asset ${notes} is not an image that can be read" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        // The asset "outside" has a relative path that leads out of the project folder and is
        // refused. "notes" lies inside and loads, but its text cannot be decoded as an image.
        const auto text = juce::String (R"({"Properties": {"Header": "T"}, "Assets": [)")
                        + R"({"Type": 0, "ID": "outside", "Filename": "../elsewhere.png", "RelativePath": true},)"
                        + R"({"Type": 0, "ID": "notes", "Filename": "notes.txt", "RelativePath": true}],)"
                        + R"("Children": [{"Type": "List", "Children": [{"Type": "Image", "ID": "picture", "Source": ")" + c.source + R"("}]}]})";
        TaskFixture f (text, folder);
        auto* image = f.find<factory::Image> ("picture");
        ASSERT_NE (image, nullptr);
        // Nothing is performed here: the problem is already shown when the fixture has built the
        // page.
        EXPECT_NE (image->getOpenPopup(), nullptr) << "the problem is shown at the image";
        EXPECT_EQ (f.dialog->getCurrentErrorElement(), image);
        EXPECT_TRUE (f.hasLineStartingWith (juce::String ("ERROR: ") + c.expected)) << f.lines.joinIntoString ("\n");
    }

    // A loadable image asset shows no problem.
    juce::Image png (juce::Image::RGB, 4, 4, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (png, out);
    folder.getChildFile ("ok.png").replaceWithData (out.getData(), out.getDataSize());
    TaskFixture fine (R"({"Properties": {"Header": "T"}, "Assets": [{"Type": 0, "ID": "ok", "Filename": "ok.png", "RelativePath": true}],)"
                      R"("Children": [{"Type": "List", "Children": [{"Type": "Image", "ID": "picture", "Source": "${ok}"}]}]})", folder);
    auto* image = fine.find<factory::Image> ("picture");
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getOpenPopup(), nullptr);
    EXPECT_FALSE (fine.hasLineStartingWith ("ERROR: ")) << fine.lines.joinIntoString ("\n");
}
