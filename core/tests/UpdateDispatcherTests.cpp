/*
 * Checks that triggers queue a listener at most once and that the queue is delivered later, either
 * by dispatchPendingUpdates called directly or by the dispatcher's own tick while messages are
 * pumped. Listeners may trigger from any thread, and a cancel, a suspension or the death of either
 * side must not lead to a stray call. The property listener builds on the same queue: it gathers
 * changed tree and property pairs and hands them over in one pass.
 */
#include "core/main_controller/AsyncValueTreePropertyListener.h"
#include "core/main_controller/UpdateDispatcher.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using namespace quor;

namespace
{
struct CountingUpdateListener : public UpdateDispatcher::Listener
{
    using Listener::Listener;
    // The count goes up before the hook runs, so a hook that triggers again is already counted as
    // one delivery.
    void handleAsyncUpdate() override { ++calls; if (onCall) onCall(); }
    int calls = 0;
    std::function<void()> onCall;
};

struct AsyncPropertyRecorder : public AsyncValueTreePropertyListener
{
    using AsyncValueTreePropertyListener::AsyncValueTreePropertyListener;

    void asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override
    {
        EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
        changes.add (tree.getType().toString() + "." + id.toString());
    }

    juce::StringArray changes;
};
} // namespace

TEST (UpdateDispatcher, TriggersCoalesceIntoOneCallPerTick)
{
    UpdateDispatcher d;
    CountingUpdateListener a (&d), b (&d);

    for (int i = 0; i < 10; ++i)
        a.triggerAsyncUpdate();

    // Joining first guarantees that both triggers are queued before the count is read. It is still
    // zero because delivery needs the message loop, which has not been pumped yet.
    std::thread ([&] { b.triggerAsyncUpdate(); a.triggerAsyncUpdate(); }).join();
    EXPECT_EQ (a.calls + b.calls, 0);

    ASSERT_TRUE (test::pumpUntil ([&] { return a.calls + b.calls == 2; }, 1000));
    // Pumping on after the expected calls gives a wrongly queued second delivery the time to show
    // up.
    test::pumpMessages (70);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);

    a.triggerAsyncUpdate();
    ASSERT_TRUE (test::pumpUntil ([&] { return a.calls == 2; }, 1000)) << "a trigger after the tick queues it again";
}

TEST (UpdateDispatcher, CancelWithdrawsAndAReTriggerRevives)
{
    UpdateDispatcher d;
    CountingUpdateListener l (&d);

    EXPECT_FALSE (l.cancelPendingUpdate()) << "nothing pending";
    l.triggerAsyncUpdate();
    // The result says whether a cancel was already in force, not whether something was withdrawn:
    // it is false for this first cancel of a pending update and true for the repeat below.
    EXPECT_FALSE (l.cancelPendingUpdate());
    EXPECT_TRUE (l.cancelPendingUpdate()) << "already cancelled";
    d.dispatchPendingUpdates();
    EXPECT_EQ (l.calls, 0) << "a cancelled update is not delivered";
    EXPECT_FALSE (l.isPending());

    // Cancel, then trigger again before the tick: the later trigger wins.
    l.triggerAsyncUpdate();
    l.cancelPendingUpdate();
    l.triggerAsyncUpdate();
    d.dispatchPendingUpdates();
    EXPECT_EQ (l.calls, 1);
    d.dispatchPendingUpdates();
    EXPECT_EQ (l.calls, 1) << "queued once only";
}

TEST (UpdateDispatcher, DeadListenersAndADeadDispatcherAreHarmless)
{
    auto d = std::make_unique<UpdateDispatcher>();
    CountingUpdateListener survivor (d.get());
    auto doomed = std::make_unique<CountingUpdateListener> (d.get());

    doomed->triggerAsyncUpdate();
    survivor.triggerAsyncUpdate();
    // The listener dies while its trigger is still queued, ahead of the survivor's, so the pass
    // has to step over it and go on.
    doomed.reset();
    d->dispatchPendingUpdates();
    EXPECT_EQ (survivor.calls, 1);

    survivor.triggerAsyncUpdate();
    d.reset();
    EXPECT_FALSE (survivor.isPending()) << "the dispatcher's destructor drains without calling";
    survivor.triggerAsyncUpdate();
    test::pumpMessages (50);
    EXPECT_EQ (survivor.calls, 1);
}

TEST (UpdateDispatcher, SuspendedCallsNobodyThenDeliversOnce)
{
    UpdateDispatcher d;
    CountingUpdateListener l (&d);
    d.setSuspended (true);
    l.triggerAsyncUpdate();
    l.triggerAsyncUpdate();
    test::pumpMessages (90);
    EXPECT_EQ (l.calls, 0);

    d.setSuspended (false);
    ASSERT_TRUE (test::pumpUntil ([&] { return l.calls == 1; }, 1000));
    test::pumpMessages (70);
    EXPECT_EQ (l.calls, 1);
}

TEST (UpdateDispatcher, SelfRetriggerWaitsForTheNextPass)
{
    UpdateDispatcher d;
    CountingUpdateListener l (&d);
    l.onCall = [&] { l.triggerAsyncUpdate(); };
    l.triggerAsyncUpdate();
    // The hook triggers during the pass, so that trigger has to stay queued for the next one: two
    // passes give exactly two calls.
    d.dispatchPendingUpdates();
    EXPECT_EQ (l.calls, 1) << "a pass never spins on a listener that re-queues itself";
    d.dispatchPendingUpdates();
    EXPECT_EQ (l.calls, 2);
    l.onCall = {};
}

TEST (UpdateDispatcher, ManyThreadsTriggeringDeliverEveryListenerOnce)
{
    UpdateDispatcher d;
    std::vector<std::unique_ptr<CountingUpdateListener>> listeners;

    for (int i = 0; i < 64; ++i)
        listeners.push_back (std::make_unique<CountingUpdateListener> (&d));

    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&] {
            // Each listener is triggered 4 x 50 = 200 times from competing threads, yet a single
            // pass after the joins may call it just once.
            for (int round = 0; round < 50; ++round)
                for (auto& l : listeners)
                    l->triggerAsyncUpdate();
        });

    for (auto& t : threads)
        t.join();

    d.dispatchPendingUpdates();

    for (auto& l : listeners)
        EXPECT_EQ (l->calls, 1);
}

TEST (AsyncValueTreePropertyListener, ChangesAreCollectedWithoutDuplicatesInFirstChangeOrder)
{
    UpdateDispatcher d;
    juce::ValueTree component ("Button");
    juce::ValueTree child ("Child");
    component.appendChild (child, nullptr);
    AsyncPropertyRecorder recorder (component, &d);

    for (int i = 0; i < 10; ++i)
        component.setProperty ("text", i, nullptr);

    child.setProperty ("text", 1, nullptr);
    component.setProperty ("x", 1, nullptr);
    // Button.text is already recorded, so this later change keeps its first place in the list
    // instead of moving behind Button.x.
    component.setProperty ("text", 99, nullptr);

    d.dispatchPendingUpdates();
    EXPECT_EQ (recorder.changes, juce::StringArray ({ "Button.text", "Child.text", "Button.x" }));

    // A change made on another thread must still reach the recorder on the message thread, which
    // its callback asserts. It is the fourth entry after the three above.
    std::thread ([&] { component.setProperty ("y", 2, nullptr); }).join();
    ASSERT_TRUE (test::pumpUntil ([&] { return recorder.changes.size() == 4; }, 1000));
    EXPECT_EQ (recorder.changes[3], "Button.y");
}
