/*
 * Exercises LambdaBroadcaster with synchronous, asynchronous and pooled delivery, and
 * SafeAsyncCall with targets that live or die before their call. Targets append what they get to
 * their own vector, so a test can compare both the values and their order. Registering through
 * listen already delivers the last values once, so tests either clear that entry or count it.
 * Asynchronous results appear only after the test has pumped messages.
 */
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/SafeAsyncCall.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace events_lambda_broadcaster_tests_testfile
{

using quor::LambdaBroadcaster;

namespace events_lambda_tests
{
struct Target
{
    std::vector<std::pair<int, juce::String>> received;
    // Lets a pending call or a registered lambda find out that its target has been destroyed.
    JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
};

using Broadcaster = LambdaBroadcaster<int, juce::String>;

// The lambda captures nothing and reaches the target through self, so it keeps no reference that
// could dangle. The target must stay at its address while it is registered.
void listen (Broadcaster& b, Target& t)
{
    b.addListener (t, [] (Target& self, int i, const juce::String& s) { self.received.emplace_back (i, s); });
}

using Received = std::vector<std::pair<int, juce::String>>;
} // namespace events_lambda_tests

using events_lambda_tests::Broadcaster;
using events_lambda_tests::listen;
using events_lambda_tests::Received;
using events_lambda_tests::Target;

TEST (EventsLambdaBroadcaster, NewListenerStartsFromTheLastValues)
{
    Broadcaster b;
    Target early;
    listen (b, early);
    EXPECT_EQ (early.received, (Received { { 0, "" } })); // value-initialised

    b.sendMessage (juce::sendNotificationSync, 1, "one");
    // Stores the values without calling anyone: early keeps its two entries, yet late starts from
    // 2, "two".
    b.sendMessage (juce::dontSendNotification, 2, "two");
    EXPECT_EQ (early.received.size(), 2u);

    Target late;
    listen (b, late);
    EXPECT_EQ (late.received, (Received { { 2, "two" } }));
}

TEST (EventsLambdaBroadcaster, AsynchronousSendsCollapseUnlessValuesAreQueued)
{
    for (const bool queued : { false, true })
    {
        Broadcaster b;
        Target t;
        listen (b, t);
        // Drops the entry from registration. Otherwise the wait below would end before any
        // asynchronous delivery.
        t.received.clear();

        if (queued)
            b.enableValueQueue();

        // All three sends happen before messages are pumped. Without the queue only the last
        // values survive, giving one call with 3, "c"; with it, each send gives its own call.
        b.sendMessage (juce::sendNotificationAsync, 1, "a");
        b.sendMessage (juce::sendNotificationAsync, 2, "b");
        b.sendMessage (juce::sendNotificationAsync, 3, "c");
        EXPECT_TRUE (t.received.empty());

        quor::test::pumpUntil ([&] { return ! t.received.empty(); });
        // The wait above ends at the first arrival. Pumping on gives a surplus delivery the chance
        // to show up and fail the comparison.
        quor::test::pumpMessages (20);

        if (queued)
            EXPECT_EQ (t.received, (Received { { 1, "a" }, { 2, "b" }, { 3, "c" } }));
        else
            EXPECT_EQ (t.received, (Received { { 3, "c" } }));
    }
}

TEST (EventsLambdaBroadcaster, DeadTargetsAreNeverCalledAndAreDropped)
{
    Broadcaster b;
    Target alive;
    auto dead = std::make_unique<Target>();
    listen (b, alive);
    listen (b, *dead);
    EXPECT_EQ (b.getNumListeners(), 2);

    // The target goes without being unregistered; after the next send its entry is no longer
    // counted.
    dead.reset();
    b.sendMessage (juce::sendNotificationSync, 5, "x");
    EXPECT_EQ (b.getNumListeners(), 1);
    EXPECT_EQ (alive.received.back(), std::make_pair (5, juce::String ("x")));
}

TEST (EventsLambdaBroadcaster, RemoveListenerRemovesEveryLambdaOfTheTarget)
{
    Broadcaster b;
    Target t, other;
    listen (b, t);
    listen (b, t);
    listen (b, other);

    // Removal goes by target, not by single lambda, so one call takes the count from three to one.
    EXPECT_TRUE (b.removeListener (t));
    EXPECT_EQ (b.getNumListeners(), 1);

    b.removeAllListeners();
    EXPECT_EQ (b.getNumListeners(), 0);
}

TEST (EventsLambdaBroadcaster, ListenersMayChangeTheListFromInsideTheirCallback)
{
    for (const bool copying : { false, true })
    {
        Broadcaster b;
        b.setCopyListenersBeforeCalling (copying);
        Target remover, removed, added;
        int removerCalls = 0;

        b.addListener (remover, [&] (Target&, int i, const juce::String&) {
            ++removerCalls;
            // Keeps the list changes to the first send: registration calls this lambda with 0 and
            // the second send with 2.
            if (i == 1)
            {
                b.removeListener (removed);
                // The new listener must get 1, "go" exactly once, not from its registration and
                // again from the delivery still running.
                listen (b, added);
            }
        });
        listen (b, removed);
        // Registration has already called this target once, so only after clearing does an empty
        // vector prove that no send reached it.
        removed.received.clear();

        b.sendMessage (juce::sendNotificationSync, 1, "go");
        EXPECT_TRUE (removed.received.empty()) << copying; // removed before its turn: never called
        EXPECT_EQ (added.received, (Received { { 1, "go" } })) << copying;
        EXPECT_EQ (b.getNumListeners(), 2) << copying;

        b.sendMessage (juce::sendNotificationSync, 2, "again");
        EXPECT_EQ (added.received.size(), 2u) << copying;
        EXPECT_TRUE (removed.received.empty()) << copying;
        // One call at registration plus one for each of the two sends.
        EXPECT_EQ (removerCalls, 3) << copying;
    }
}

TEST (EventsLambdaBroadcaster, PooledUpdaterDeliversOnItsTicksAndRunsOnlyWithListeners)
{
    // Declared before the broadcaster, so it is destroyed after the object that uses it.
    quor::PooledUIUpdater updater;
    Broadcaster b;

    b.usePooledUpdater (nullptr);
    EXPECT_FALSE (b.isLockfreeUpdaterRunning());

    b.usePooledUpdater (&updater);
    EXPECT_FALSE (b.isLockfreeUpdaterRunning()); // no listeners yet

    Target t;
    listen (b, t);
    EXPECT_TRUE (b.isLockfreeUpdaterRunning());

    std::thread ([&] {
        for (int i = 1; i <= 3; ++i)
            b.sendMessage (juce::sendNotificationAsync, i, "bg");
    }).join();

    // The thread is joined before any pumping, so its three sends collapse into one delivery. With
    // the entry from registration that makes two, the last being 3, "bg".
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return t.received.size() == 2; }));
    EXPECT_EQ (t.received.back(), std::make_pair (3, juce::String ("bg")));

    // Removing the last listener stops the updater again, though it stays set.
    b.removeListener (t);
    EXPECT_FALSE (b.isLockfreeUpdaterRunning());
}

TEST (EventsSafeAsyncCall, RunsLaterOnlyWhileTheTargetExists)
{
    auto kept = std::make_unique<Target>();
    auto dropped = std::make_unique<Target>();
    bool ranDropped = false;

    quor::SafeAsyncCall::call (*kept, [] (Target& t) { t.received.emplace_back (1, "later"); });
    quor::SafeAsyncCall::call (*dropped, [&] (Target&) { ranDropped = true; });
    EXPECT_TRUE (kept->received.empty()); // never runs at once

    // Destroys the target while its call is still pending.
    dropped.reset();
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return ! kept->received.empty(); }));
    // The dropped target's call was made second, so the wait may end before its turn. This extra
    // pumping gives it time to run wrongly.
    quor::test::pumpMessages (10);
    EXPECT_FALSE (ranDropped);
}

} // namespace events_lambda_broadcaster_tests_testfile
