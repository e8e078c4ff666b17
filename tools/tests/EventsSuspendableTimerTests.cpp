/*
 * Checks the timer and the async updater under suspension, cancellation and destruction by
 * counting their callbacks while messages are pumped. The timer cases run short step strings and
 * compare the final state, while the others wait for an expected callback or pump on to show that
 * none comes.
 */
#include "tools/events/LockfreeAsyncUpdater.h"
#include "tools/events/SuspendableTimer.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace events_suspendable_timer_tests_testfile
{

namespace events_timer_tests
{
struct SuspendableCountingTimer : quor::SuspendableTimer
{
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

struct CountingAsyncUpdater : quor::LockfreeAsyncUpdater
{
    void handleAsyncUpdate() override { ++calls; }
    int calls = 0;
};
} // namespace events_timer_tests

using namespace events_timer_tests;

TEST (EventsSuspendableTimer, SuspensionKeepsTheLastRequestTable)
{
    // Steps: "s50" start 50 ms, "x" stop, "S" suspend, "R" resume.
    struct Case { std::string steps; bool running; int interval; bool suspended; };

    // An interval of -1 means that no start request is held. Suspending keeps the request, so "S
    // s50" reports 50 without running, while a stop during suspension drops it, so "s20 S x R"
    // resumes to nothing.
    const std::vector<Case> cases {
        { "s50", true, 50, false },
        { "s50 x", false, -1, false },
        { "S s50", false, 50, true },
        { "S s50 R", true, 50, false },
        { "s20 S x R", false, -1, false },
        { "s20 S S", false, 20, true },
        { "s20 R", true, 20, false },
        { "s20 S R R", true, 20, false },
        { "S R", false, -1, false },
    };

    for (const auto& c : cases)
    {
        SuspendableCountingTimer t;
        juce::StringArray steps;
        steps.addTokens (c.steps, " ", "");

        for (const auto& s : steps)
        {
            // The comparison is case-sensitive, so "S" does not match here. "s50" loses its first
            // character and gives 50.
            if (s.startsWith ("s")) t.startTimer (s.substring (1).getIntValue());
            if (s == "x") t.stopTimer();
            if (s == "S") t.setSuspended (true);
            if (s == "R") t.setSuspended (false);
        }

        EXPECT_EQ (t.isTimerRunning(), c.running) << c.steps;
        EXPECT_EQ (t.getRequestedInterval(), c.interval) << c.steps;
        EXPECT_EQ (t.isSuspended(), c.suspended) << c.steps;
    }
}

TEST (EventsSuspendableTimer, TicksOnlyWhileNotSuspended)
{
    SuspendableCountingTimer t;
    t.setSuspended (true);
    t.startTimer (5);
    // Suspended before the start, so the request must be stored without a single tick.
    quor::test::pumpMessages (60);
    EXPECT_EQ (t.ticks, 0);

    t.setSuspended (false);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return t.ticks >= 2; }));
}

TEST (EventsLockfreeAsyncUpdater, TriggersCollapseAndCancelPreventsTheCall)
{
    CountingAsyncUpdater u;
    u.triggerAsyncUpdate();
    u.triggerAsyncUpdate();
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return u.calls > 0; }));
    // Pumping on after the first call gives a second, uncollapsed call the chance to show up.
    quor::test::pumpMessages (80);
    EXPECT_EQ (u.calls, 1);

    u.triggerAsyncUpdate();
    u.cancelPendingUpdate();
    quor::test::pumpMessages (80);
    EXPECT_EQ (u.calls, 1);
}

TEST (EventsLockfreeAsyncUpdater, SuspendedUpdaterKeepsTheTriggerPending)
{
    CountingAsyncUpdater u;
    u.suspend (true);
    u.triggerAsyncUpdate();
    quor::test::pumpMessages (80);
    EXPECT_EQ (u.calls, 0);
    // The trigger is held back rather than lost, which lets the resume below deliver it without a
    // new trigger.
    EXPECT_TRUE (u.isUpdatePending());

    u.suspend (false);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return u.calls == 1; }));
    EXPECT_FALSE (u.isUpdatePending());
}

TEST (EventsLockfreeAsyncUpdater, DestroyingAfterATriggerCallsNothing)
{
    int calls = 0;

    struct Probe : quor::LockfreeAsyncUpdater
    {
        explicit Probe (int& c) : count (c) {}
        void handleAsyncUpdate() override { ++count; }
        // A reference to the test's own variable, because the count is read after the probe is
        // gone.
        int& count;
    };

    {
        Probe p (calls);
        p.triggerAsyncUpdate();
    }

    // The probe died with its trigger still undelivered, so a message left behind would run during
    // this pumping.
    quor::test::pumpMessages (80);
    EXPECT_EQ (calls, 0);
}

} // namespace events_suspendable_timer_tests_testfile
