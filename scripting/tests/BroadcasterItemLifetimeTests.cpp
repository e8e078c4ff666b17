// The broadcaster's items across threads: a removed item dies outside the items' lock, a send
// on another thread keeps the targets it calls alive, the debugger's switch is read by sends
// on any thread, and the realtime path keeps its result without touching the heap.
#include "BroadcasterTestFixture.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PooledTimerDoubles.h"
#include "quor_test/ThreadState.h"
#include "scripting/api_objects/ScriptBroadcaster.h"
#include "tools/events/PooledUIUpdater.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace quor::broadcaster_test
{
namespace
{
using test::CallbackTimer;
using test::ManualUpdater;

/** A script-visible object that owns a timer of the updater (as a panel or a data object of
    the interface does): destroying it off the message thread waits for the updater's tick. */
struct TimerOwningObject : public juce::ReferenceCountedObject
{
    explicit TimerOwningObject (PooledUIUpdater& u) : timer (&u) {}
    CallbackTimer timer;
};

/** A C++ target: counts its calls and runs `duringCall` inside each; the record outlives it
    and tells whether it died while a call was inside it. */
struct Record
{
    std::atomic<int> calls { 0 };
    std::atomic<bool> inCall { false }, destroyed { false }, destroyedDuringACall { false };
};

struct RecordingTarget : public ScriptBroadcaster::TargetBase
{
    RecordingTarget (const char* id, Record& r, const juce::var& object = {})
        : TargetBase (object, ScriptBroadcaster::Metadata (juce::var (id), true)), record (r)
    {
    }

    ~RecordingTarget() override
    {
        record.destroyedDuringACall.store (record.inCall.load());
        record.destroyed.store (true);
    }

    juce::Identifier getItemId() const override { return "Recorder"; }

    juce::Result callSync (const juce::Array<juce::var>&) override
    {
        // Locals only from here on: a target deleted under its call must not be read again.
        auto& r = record;
        const auto f = duringCall;
        const auto text = failText;
        r.calls.fetch_add (1);
        r.inCall.store (true);

        if (f)
            f();

        r.inCall.store (false);
        // A text of its own for each failure, held by nothing else once the result goes.
        return text.isEmpty() ? juce::Result::ok() : juce::Result::fail (juce::String (text.toRawUTF8()));
    }

    Record& record;
    std::function<void()> duringCall;
    juce::String failText; // fails with this text unless empty
};

/** A broadcaster made by C++ (its last reference is the test's): one argument "value", 0. */
ScriptBroadcaster::Ptr makeBroadcaster (ContentTestProcessor& processor)
{
    auto* definition = new juce::DynamicObject();
    definition->setProperty ("value", 0);
    return new ScriptBroadcaster (&processor, juce::var (definition));
}
} // namespace

// A tick holds the updater's timer lock while its timers run, and the debugger's display, one
// of them, reads the targets under the items' lock. An item removed on the script thread may
// hold the last reference to an object with a timer of that updater, whose destructor waits
// for the tick: the item must die after the items' lock is released, or the tick and the
// removal wait for each other. Every way that removes items is covered.
TEST_F (BroadcasterFixture, ARemovedTargetOwningATimerDiesOutsideTheItemLockWhileATickReadsTheTargets)
{
    struct Case
    {
        const char* name;
        void (*remove) (ScriptBroadcaster::Ptr&);
    };

    const Case cases[] = {
        { "removeListener", [] (ScriptBroadcaster::Ptr& b) { EXPECT_TRUE (b->removeListener ("doomed")); } },
        { "removeAllListeners", [] (ScriptBroadcaster::Ptr& b) { b->removeAllListeners(); } },
        { "the broadcaster's destruction", [] (ScriptBroadcaster::Ptr& b) { b = nullptr; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualUpdater updater;
        Record record;
        auto b = makeBroadcaster (processor);
        auto* raw = b.get();
        raw->appendTargetUnsorted (new RecordingTarget ("doomed", record, juce::var (new TimerOwningObject (updater))));
        ASSERT_EQ (updater.getNumRegisteredTimers(), 1);

        std::atomic<bool> tickInside { false }, removed { false };
        bool sawTheDetachWait = false, readTheTargets = false;
        CallbackTimer reader (&updater);

        // The display's read: under the items' lock, while the tick holds the timer lock. The
        // lock is tried until the hang time-out so that a deadlock fails instead of hanging.
        reader.onTick = [&]
        {
            tickInside.store (true);
            sawTheDetachWait = quor::test::waitWhileOthersRun ([&] { return updater.getNumTimersWaitingToDetach() > 0 || removed.load(); })
                               && ! removed.load();
            readTheTargets = quor::test::waitWhileOthersRun ([&]
            {
                if (! raw->getItemLock().tryEnter())
                    return false;

                raw->getNumTargets();
                raw->getItemLock().exit();
                return true;
            });
        };

        std::thread scriptThread ([&]
        {
            quor::test::waitWhileOthersRun ([&] { return tickInside.load(); });
            c.remove (b);
            removed.store (true);
        });

        updater.tick();
        reader.onTick = nullptr;
        scriptThread.join();

        EXPECT_TRUE (sawTheDetachWait) << "the removed target's timer did not wait for the tick";
        EXPECT_TRUE (readTheTargets) << "deadlock: the removal held the items' lock while the target's timer waited for the tick";
        EXPECT_TRUE (record.destroyed.load());
        EXPECT_EQ (updater.getNumRegisteredTimers(), 1) << "only the reader is left";
    }
}

// Targets called on another thread than the script thread (a component's callback, the
// debugger's reset button) while the script thread removes them: the target being called stays
// alive until its call returned, and one removed meanwhile is not called any more. Every send
// that runs off the script thread is covered.
TEST_F (BroadcasterFixture, ASendOffTheScriptThreadKeepsItsTargetsAliveWhileTheyAreRemoved)
{
    struct Case
    {
        const char* name;
        void (*send) (ScriptBroadcaster&);
    };

    const Case cases[] = {
        { "a synchronous send", [] (ScriptBroadcaster& b) { b.sendMessageInternal (juce::var (1), true); } },
        { "a call as a component's callback", [] (ScriptBroadcaster& b)
          {
              const juce::var value (1);
              b.call (nullptr, juce::var::NativeFunctionArgs (juce::var(), &value, 1), nullptr);
          } },
        { "the debugger's reset", [] (ScriptBroadcaster& b) { b.sendToTargets (b.getDefaultValues()); } },
        { "reset", [] (ScriptBroadcaster& b) { b.reset(); } },
        { "a dot assignment", [] (ScriptBroadcaster& b) { b.assignToDotProperty ("value", 1); } },
        { "a forced synchronous resend", [] (ScriptBroadcaster& b)
          {
              b.setForceSynchronousExecution (true);
              b.resendLastMessage ({});
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Record first, second;
        auto b = makeBroadcaster (processor);
        auto* calledFirst = new RecordingTarget ("first", first);
        b->appendTargetUnsorted (calledFirst);
        b->appendTargetUnsorted (new RecordingTarget ("second", second));

        std::atomic<bool> inside { false }, removed { false };
        bool removalReturned = false;
        calledFirst->duringCall = [&]
        {
            inside.store (true);
            removalReturned = quor::test::waitWhileOthersRun ([&] { return removed.load(); });
        };

        std::thread scriptThread ([&]
        {
            quor::test::waitWhileOthersRun ([&] { return inside.load(); });
            b->removeAllListeners();
            removed.store (true);
        });

        c.send (*b);
        scriptThread.join();

        EXPECT_TRUE (removalReturned) << "the removal waited for the send";
        EXPECT_EQ (first.calls.load(), 1);
        EXPECT_FALSE (first.destroyedDuringACall.load()) << "the target was deleted while the send was inside it";
        EXPECT_TRUE (first.destroyed.load()) << "the removed target is released once the send is done";
        EXPECT_EQ (second.calls.load(), 0) << "a target removed during the send is not called";
        EXPECT_TRUE (second.destroyed.load());
        EXPECT_EQ (b->getNumTargets(), 0);
    }
}

// The debugger's switch is flipped on the message thread while sends run on another: once
// the switch has been turned off, no send that starts later calls the target.
TEST_F (BroadcasterFixture, ATargetSwitchedOffOnTheMessageThreadHearsNoLaterSendOfAnotherThread)
{
    Record record;
    auto b = makeBroadcaster (processor);
    auto* target = new RecordingTarget ("switched", record);
    b->appendTargetUnsorted (target);
    b->setRealtimeMode (true);

    std::atomic<bool> stop { false };
    std::atomic<int> sendsStarted { 0 };

    std::thread sender ([&]
    {
        for (int i = 1; ! stop.load(); ++i)
        {
            sendsStarted.fetch_add (1);
            b->sendMessageInternal (juce::var (i), true);
        }
    });

    ASSERT_TRUE (quor::test::waitWhileOthersRun ([&] { return record.calls.load() > 50; }));

    {
        // What the display's switch does: under the items' lock, read by the sends without it.
        const juce::ScopedLock sl (b->getItemLock());
        target->enabled = false;
    }

    const int callsWhenOff = record.calls.load();
    const int sendsWhenOff = sendsStarted.load();
    ASSERT_TRUE (quor::test::waitWhileOthersRun ([&] { return sendsStarted.load() > sendsWhenOff + 50; }));
    stop.store (true);
    sender.join();

    // At most the send running when the switch flipped still reached the target.
    EXPECT_LE (record.calls.load(), callsWhenOff + 1);
}

// The realtime path runs on the audio thread: keeping its result must neither allocate nor
// free, even when it replaces a failure whose text only the kept result still held.
TEST_F (BroadcasterFixture, TheRealtimePathKeepsItsResultWithoutTouchingTheHeap)
{
    Record record;
    auto b = makeBroadcaster (processor);
    auto* target = new RecordingTarget ("failing", record);
    b->appendTargetUnsorted (target);

    const juce::String longText = juce::String ("the target refused: ") + juce::String::repeatedString ("x", 200);
    target->failText = longText;

    // A failure kept by an ordinary send: afterwards only the broadcaster holds its text.
    EXPECT_TRUE (b->sendMessageInternal (juce::var (1), true).failed());
    EXPECT_EQ (b->getLastResult().getErrorMessage(), longText);

    target->failText = {};
    b->setRealtimeMode (true);
    const juce::var next (2);
    int allocations = -1, frees = -1;
    bool wasOk = false;

    std::thread audioThread ([&]
    {
        const quor::test::ScopedAllocationCounter counter;
        wasOk = b->sendMessageInternal (next, true).wasOk();
        allocations = counter.getNumAllocations();
        frees = counter.getNumFrees();
    });

    audioThread.join();

    EXPECT_TRUE (wasOk);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0) << "the audio thread freed the text of the result it replaced";
    EXPECT_TRUE (b->getLastResult().wasOk()) << "the latest result is the one kept";

    // A failure on the realtime path is kept with its text too.
    target->failText = "refused on the audio thread";
    EXPECT_TRUE (b->sendMessageInternal (juce::var (3), true).failed());
    EXPECT_EQ (b->getLastResult().getErrorMessage(), "refused on the audio thread");
}

} // namespace quor::broadcaster_test
