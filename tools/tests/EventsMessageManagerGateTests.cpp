// The message manager gate: a thread that keeps posting while the message thread shuts JUCE's
// GUI side down (as a long-lived GTK thread does at the end of a program) is refused from the
// shutdown on, without touching the manager that goes, and a new manager opens it again.

#include "tools/events/MessageManagerGate.h"

#include "quor_test/HangGuard.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace events_message_manager_gate_tests
{
using quor::MessageManagerGate;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::fflush (stderr);
    std::_Exit (1);
}

/** Waits (spinning, yielding) until the condition holds; false after the hang time-out. */
template <typename Condition>
bool spinUntil (Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (quor::test::hangTimeoutMs);

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::yield();
    }

    return true;
}

/** Run in a process of its own (it ends JUCE's GUI side, which the other tests need). */
[[noreturn]] void shutDownWhileAThreadPosts()
{
    MessageManagerGate::open();

    if (! MessageManagerGate::isOpen())
        fail ("the gate did not open");

    std::atomic<int> ran { 0 }, accepted { 0 }, refused { 0 }, refusedWorkDestroyed { 0 };
    std::atomic<bool> stop { false }, shutDown { false };

    // What a refused post's work holds is destroyed, never run.
    struct Counted
    {
        std::atomic<int>* destroyed = nullptr;
        bool refusedCopy = false;
        ~Counted() { if (refusedCopy) destroyed->fetch_add (1); }
    };

    std::thread poster ([&]
    {
        while (! stop.load())
        {
            const bool late = shutDown.load();

            // At most 64 wait in the queue (a longer one takes the message thread ever longer
            // to pop from), so some are on their way when the shutdown starts.
            if (! late && accepted.load() - ran.load() >= 64)
            {
                std::this_thread::yield();
                continue;
            }

            auto counted = std::make_shared<Counted>();
            counted->destroyed = &refusedWorkDestroyed;
            counted->refusedCopy = late;

            const bool posted = MessageManagerGate::post ([&ran, counted] { ran.fetch_add (1); });
            (posted ? accepted : refused).fetch_add (1);

            if (late && posted)
                fail ("a post after the shutdown was accepted");
        }
    });

    // Posts run while the manager lives.
    if (! quor::test::pumpUntil ([&] { return ran.load() >= 200; }, quor::test::hangTimeoutMs))
        fail ("the posts did not run");

    // The message thread shuts down while the poster keeps posting.
    juce::shutdownJuce_GUI();
    shutDown.store (true);

    if (MessageManagerGate::isOpen())
        fail ("the gate stayed open after the shutdown");

    const int ranAtShutdown = ran.load();
    const int refusedAtShutdown = refused.load();

    if (! spinUntil ([&] { return refused.load() >= refusedAtShutdown + 2000 && refusedWorkDestroyed.load() >= 1000; }))
        fail ("the poster's late posts were not refused");

    stop.store (true);
    poster.join();

    if (ran.load() != ranAtShutdown)
        fail ("work ran after the shutdown");

    // A new message manager: the gate opens again and posts run.
    juce::initialiseJuce_GUI();

    if (MessageManagerGate::isOpen())
        fail ("the gate was open before the new manager opened it");

    MessageManagerGate::open();
    std::atomic<bool> ranAgain { false };

    if (! MessageManagerGate::post ([&] { ranAgain.store (true); }))
        fail ("the reopened gate refused a post");

    if (! quor::test::pumpUntil ([&] { return ranAgain.load(); }, quor::test::hangTimeoutMs))
        fail ("the post through the reopened gate did not run");

    std::fflush (stderr);
    std::_Exit (0);
}

TEST (EventsMessageManagerGate, APosterThatOutlivesTheMessageManagerIsRefusedFromItsShutdownOnAndANewManagerReopens)
{
    // The child process runs this program again up to this point, so it has a message manager
    // of its own to shut down.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (shutDownWhileAThreadPosts(), testing::ExitedWithCode (0), "");
}

TEST (EventsMessageManagerGate, PostsRunOnTheMessageThreadInTheirOrderFromAnyThread)
{
    MessageManagerGate::open();
    ASSERT_TRUE (MessageManagerGate::isOpen());

    std::vector<int> order;
    std::atomic<bool> wrongThread { false };

    std::thread worker ([&]
    {
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE (MessageManagerGate::post ([&, i]
            {
                wrongThread = wrongThread || ! juce::MessageManager::getInstance()->isThisTheMessageThread();
                order.push_back (i);
            }));
    });
    worker.join();

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return order.size() == 100; }));
    EXPECT_FALSE (wrongThread.load());

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (order[(size_t) i], i);
}

} // namespace events_message_manager_gate_tests
