#include "tools/complex_data/ComplexDataUIBase.h"
#include "tools/dispatch/RootObject.h"
#include "tools/dispatch/Source.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/events/PooledUIUpdater.h"
#include "tools/events/SafeChangeBroadcaster.h"

#include "quor_test/MessagePump.h"
#include "quor_test/PooledTimerDoubles.h"
#include "quor_test/TimerDeathOnAWorker.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace events_pooled_updater_tests_testfile
{

using quor::PooledUIUpdater;
using quor::SafeChangeBroadcaster;
using quor::SafeChangeListener;

namespace events_pooled_tests
{
struct PooledRecordingListener : PooledUIUpdater::Listener
{
    void onPooledChange (PooledUIUpdater::Broadcaster* b) override
    {
        senders.push_back (b);
        if (onCall)
            onCall (b);
    }

    std::vector<PooledUIUpdater::Broadcaster*> senders;
    std::function<void (PooledUIUpdater::Broadcaster*)> onCall;
};

struct PooledCountingTimer : PooledUIUpdater::SimpleTimer
{
    using SimpleTimer::SimpleTimer;
    ~PooledCountingTimer() override { detachFromUpdater(); }
    void timerCallback() override
    {
        ++ticks;
        if (onTick)
            onTick();
    }

    int ticks = 0;
    std::function<void()> onTick;
};

struct RecordingChangeListener : SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster* b) override
    {
        senders.push_back (b);
        if (onCall)
            onCall();
    }

    std::vector<SafeChangeBroadcaster*> senders;
    std::function<void()> onCall;
};

// The updater ticks through its own timer too; tests that count exact deliveries stop it
// and drive the ticks by hand, so the message loop can still run callAsync work.
using quor::test::ManualUpdater;
} // namespace events_pooled_tests

using namespace events_pooled_tests;

TEST (EventsPooledUpdater, SendsBeforeATickCoalesceIntoOneCallPerListener)
{
    ManualUpdater updater;
    PooledUIUpdater::Broadcaster b;
    PooledRecordingListener l1, l2;
    b.setHandler (&updater);
    b.addPooledListener (&l1);
    b.addPooledListener (&l2);
    b.addPooledListener (&l1); // once only
    EXPECT_EQ (b.getNumPooledListeners(), 2);

    b.sendPooledChangeMessage();
    b.sendPooledChangeMessage();
    EXPECT_TRUE (b.isPending());
    updater.tick();

    EXPECT_EQ (l1.senders, std::vector<PooledUIUpdater::Broadcaster*> { &b });
    EXPECT_EQ (l2.senders.size(), 1u);
    EXPECT_FALSE (b.isPending());

    updater.tick();
    EXPECT_EQ (l1.senders.size(), 1u);
}

TEST (EventsPooledUpdater, DeadOrUnhandledBroadcastersAndDeadListenersAreSkipped)
{
    ManualUpdater updater;
    PooledRecordingListener l;

    auto queuedThenDestroyed = std::make_unique<PooledUIUpdater::Broadcaster>();
    queuedThenDestroyed->setHandler (&updater);
    queuedThenDestroyed->addPooledListener (&l);
    queuedThenDestroyed->sendPooledChangeMessage();
    queuedThenDestroyed.reset();

    PooledUIUpdater::Broadcaster withoutHandler;
    withoutHandler.addPooledListener (&l);
    withoutHandler.sendPooledChangeMessage();
    EXPECT_FALSE (withoutHandler.isPending());

    PooledUIUpdater::Broadcaster withDeadListener;
    withDeadListener.setHandler (&updater);
    {
        PooledRecordingListener gone;
        withDeadListener.addPooledListener (&gone);
    }
    withDeadListener.addPooledListener (&l);
    withDeadListener.sendPooledChangeMessage();

    updater.tick();
    EXPECT_EQ (l.senders, std::vector<PooledUIUpdater::Broadcaster*> { &withDeadListener });
}

TEST (EventsPooledUpdater, ResendFromInsideAListenerIsDeliveredOnTheNextTick)
{
    ManualUpdater updater;
    PooledUIUpdater::Broadcaster b;
    PooledRecordingListener l;
    b.setHandler (&updater);
    b.addPooledListener (&l);

    int resends = 1;
    l.onCall = [&] (PooledUIUpdater::Broadcaster* sender) {
        if (resends-- > 0)
            sender->sendPooledChangeMessage();
    };

    b.sendPooledChangeMessage();
    updater.tick();
    EXPECT_EQ (l.senders.size(), 1u);
    EXPECT_TRUE (b.isPending());

    updater.tick();
    EXPECT_EQ (l.senders.size(), 2u);
    updater.tick();
    EXPECT_EQ (l.senders.size(), 2u);
}

TEST (EventsPooledUpdater, AFullQueueDoesNotBlockTheSenderForever)
{
    ManualUpdater updater;
    PooledRecordingListener l;
    std::vector<std::unique_ptr<PooledUIUpdater::Broadcaster>> broadcasters;

    for (int i = 0; i <= PooledUIUpdater::queueCapacity; ++i)
    {
        broadcasters.push_back (std::make_unique<PooledUIUpdater::Broadcaster>());
        broadcasters.back()->setHandler (&updater);
        broadcasters.back()->sendPooledChangeMessage();
    }

    auto& refused = *broadcasters.back();
    refused.addPooledListener (&l);
    EXPECT_EQ (updater.getNumDroppedMessages(), 1);
    EXPECT_FALSE (refused.isPending()); // the mark was cleared, so it may send again

    updater.tick();
    refused.sendPooledChangeMessage();
    updater.tick();
    EXPECT_EQ (l.senders, std::vector<PooledUIUpdater::Broadcaster*> { &refused });
}

TEST (EventsPooledUpdater, SuspendedUpdaterHoldsMessagesUntilResumed)
{
    PooledUIUpdater updater;
    PooledUIUpdater::Broadcaster b;
    PooledRecordingListener l;
    PooledCountingTimer timer (&updater);
    b.setHandler (&updater);
    b.addPooledListener (&l);

    updater.setSuspended (true);
    b.sendPooledChangeMessage();
    quor::test::pumpMessages (100);
    EXPECT_TRUE (l.senders.empty());
    EXPECT_EQ (timer.ticks, 0);

    updater.setSuspended (false);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return l.senders.size() == 1 && timer.ticks > 0; }));
}

TEST (EventsPooledUpdater, SimpleTimerRegistersOnceAndFollowsStartOrStop)
{
    ManualUpdater updater;
    PooledCountingTimer timer (&updater, false);
    EXPECT_FALSE (timer.isTimerRunning());

    timer.start();
    timer.start();
    EXPECT_EQ (updater.getNumRegisteredTimers(), 1);
    updater.tick();
    EXPECT_EQ (timer.ticks, 1);

    timer.stop();
    updater.tick();
    EXPECT_EQ (timer.ticks, 1);

    // A callback that stops itself and starts another timer re-enters the updater's lock;
    // the timer it starts is called in that same tick (its stop skips no later entry).
    PooledCountingTimer other (&updater, false);
    timer.start();
    timer.onTick = [&] { timer.stop(); other.start(); };
    updater.tick();
    EXPECT_EQ (other.ticks, 1);
    updater.tick();
    EXPECT_EQ (timer.ticks, 2);
    EXPECT_EQ (other.ticks, 2);

    {
        PooledCountingTimer destroyed (&updater);
    }
    updater.tick();
    EXPECT_EQ (updater.getNumRegisteredTimers(), 1);
}

TEST (EventsPooledUpdater, StartFromAWorkerThreadTakesEffectOnTheMessageThread)
{
    ManualUpdater updater;
    PooledCountingTimer timer (&updater, false);

    std::thread ([&] { timer.start(); }).join();
    EXPECT_EQ (updater.getNumRegisteredTimers(), 0);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return updater.getNumRegisteredTimers() == 1; }));
    EXPECT_TRUE (timer.isTimerRunning());

    auto doomed = std::make_unique<PooledCountingTimer> (&updater, false);
    std::thread ([&] { doomed->start(); }).join();
    doomed.reset();
    quor::test::pumpMessages (20);
    EXPECT_EQ (updater.getNumRegisteredTimers(), 1);
}

// Timers made, started and destroyed on workers while the message thread runs the
// registrations they posted: each posted call checks its timer's weak reference while a
// worker may be clearing it, so the two are ordered (the thread sanitizer checks it here).
TEST (EventsPooledUpdater, TimersDyingOnWorkersWhileTheirRegistrationsRunAreSkipped)
{
    ManualUpdater updater;
    constexpr int numWorkers = 4;
    constexpr int timersPerWorker = 300;
    std::atomic<int> finishedWorkers { 0 };
    std::vector<std::thread> workers;

    for (int w = 0; w < numWorkers; ++w)
        workers.emplace_back ([&]
        {
            for (int i = 0; i < timersPerWorker; ++i)
            {
                PooledCountingTimer timer (&updater, false);
                timer.start(); // posted: this worker is not the message thread
                std::this_thread::yield();
            }

            finishedWorkers.fetch_add (1);
        });

    const bool allFinished = quor::test::pumpUntil ([&] { return finishedWorkers.load() == numWorkers; }, 60000);

    for (auto& t : workers)
        t.join();

    ASSERT_TRUE (allFinished);

    // Posted calls run in order: once this marker ran, every registration the workers
    // posted has been dropped.
    std::atomic<bool> marker { false };
    juce::MessageManager::callAsync ([&] { marker.store (true); });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return marker.load(); }, 10000));
    EXPECT_EQ (updater.getNumRegisteredTimers(), 0);
}

// A timer destroyed on a worker while the tick walks the timers: a gate timer before it
// holds the tick until the worker is inside the timer's destructor, whose members then take
// until the tick's end to go. The tick must not call the timer once its destructor began, and
// the destruction must not return while the tick walks.
TEST (EventsPooledUpdater, ATimerDyingOnAWorkerDuringATickIsNeverCalledOnceItsDestructorBegan)
{
    struct Record
    {
        std::atomic<bool> membersGone { false }, tickEnded { false }, calledWhileDying { false };
        std::atomic<int> calls { 0 };
    };

    struct DoomedTimer : PooledUIUpdater::SimpleTimer
    {
        DoomedTimer (PooledUIUpdater* u, Record& r) : SimpleTimer (u, false), record (r) {}

        ~DoomedTimer() override
        {
            detachFromUpdater();
            record.membersGone.store (true);

            // Members that take long to go: a tick reaching this timer now calls a dead part.
            quor::test::waitWhileOthersRun ([this] { return record.tickEnded.load(); });
        }

        void timerCallback() override
        {
            record.calls.fetch_add (1);

            if (record.membersGone.load())
                record.calledWhileDying.store (true);
        }

        Record& record;
    };

    ManualUpdater updater;
    Record record;
    PooledCountingTimer gate (&updater, false);
    auto doomed = std::make_unique<DoomedTimer> (&updater, record);
    gate.start();
    doomed->start();

    updater.tick();
    ASSERT_EQ (record.calls.load(), 1);

    std::atomic<bool> tickInside { false }, deleteReturned { false };
    bool deleteReturnedDuringTheWalk = false;

    gate.onTick = [&]
    {
        tickInside.store (true);
        quor::test::waitWhileOthersRun ([&]
        {
            return updater.getNumTimersWaitingToDetach() > 0 || record.membersGone.load();
        });
        deleteReturnedDuringTheWalk = deleteReturned.load();
    };

    std::thread worker ([&]
    {
        quor::test::waitWhileOthersRun ([&] { return tickInside.load(); });
        doomed.reset();
        deleteReturned.store (true);
    });

    updater.tick();
    record.tickEnded.store (true);
    worker.join();

    EXPECT_FALSE (record.calledWhileDying.load()) << "the tick called a timer whose destructor had begun";
    EXPECT_EQ (record.calls.load(), 1);
    EXPECT_FALSE (deleteReturnedDuringTheWalk) << "the destruction did not wait for the tick";
    EXPECT_EQ (updater.getNumTimersWaitingToDetach(), 0);

    updater.tick();
    EXPECT_EQ (updater.getNumRegisteredTimers(), 1);
}

// Every timer of this library whose owner may die on another thread than the message
// thread: destroyed on a worker while a tick walks the timers, it waits for the walk, from its
// own destructor, before any of its members go.
TEST (EventsPooledUpdater, EveryLibraryTimerDyingOnAWorkerWaitsForTheTickBeforeItsMembersGo)
{
    struct Case
    {
        const char* name;
        // Makes the owner on the message thread and returns its destruction; the owner's
        // timer is then the updater's only one.
        std::function<std::function<void()> (PooledUIUpdater&)> make;
    };

    struct Owner
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
    };

    struct Listener : quor::ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (quor::ComplexDataUIUpdaterBase::EventType, juce::var) override {}
    };

    const Case cases[] = {
        { "a lambda broadcaster's lock-free updater", [] (PooledUIUpdater& u) -> std::function<void()>
          {
              auto owner = std::make_shared<Owner>();
              auto b = std::make_shared<std::unique_ptr<quor::LambdaBroadcaster<int>>> (std::make_unique<quor::LambdaBroadcaster<int>>());
              (*b)->enableLockFreeUpdate (&u);
              (*b)->addListener (*owner, [] (Owner&, int) {}, false);
              return [b, owner] { b->reset(); };
          } },
        { "complex data's deferred-event updater", [] (PooledUIUpdater& u) -> std::function<void()>
          {
              auto listener = std::make_shared<Listener>();
              auto data = std::make_shared<std::unique_ptr<quor::ComplexDataUIUpdaterBase>> (std::make_unique<quor::ComplexDataUIUpdaterBase>());
              (*data)->setUpdater (&u);
              (*data)->addEventListener (listener.get());
              return [data, listener] { data->reset(); };
          } },
        { "a dispatch source manager", [] (PooledUIUpdater& u) -> std::function<void()>
          {
              auto root = std::make_shared<quor::dispatch::RootObject> (&u);
              auto manager = std::make_shared<std::unique_ptr<quor::dispatch::SourceManager>> (std::make_unique<quor::dispatch::SourceManager> (*root, "m"));
              return [manager, root] { manager->reset(); };
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ManualUpdater updater;
        auto destroy = c.make (updater);
        const auto registered = updater.getRegisteredTimers();
        ASSERT_EQ (registered.size(), 1u);

        EXPECT_EQ (quor::test::destroyOnAWorkerDuringATick (updater, *registered.front(), destroy), "");
        EXPECT_EQ (updater.getNumRegisteredTimers(), 0);
    }
}

TEST (EventsSafeChangeBroadcaster, ListenersAreAddedOnceAndRemovedFromBothLists)
{
    ManualUpdater updater;
    SafeChangeBroadcaster b ("name");
    RecordingChangeListener l;
    b.setPooledUpdater (&updater);
    b.addChangeListener (&l);
    b.addChangeListener (&l);
    EXPECT_EQ (b.getNumListeners(), 1);
    EXPECT_EQ (b.getNumPooledListeners(), 1);
    EXPECT_EQ (b.getName(), "name");

    b.sendSynchronousChangeMessage();
    b.sendPooledChangeMessage();
    updater.tick();
    EXPECT_EQ (l.senders, (std::vector<SafeChangeBroadcaster*> { &b, &b }));

    b.removeChangeListener (&l);
    EXPECT_EQ (b.getNumListeners(), 0);
    EXPECT_EQ (b.getNumPooledListeners(), 0);
}

TEST (EventsSafeChangeBroadcaster, AsynchronousSendsCollapseAndWorkerSendsArriveOnTheMessageThread)
{
    SafeChangeBroadcaster b;
    RecordingChangeListener l;
    b.addChangeListener (&l);

    bool onMessageThread = true;
    l.onCall = [&] { onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    b.sendChangeMessage();
    b.sendChangeMessage();
    std::thread ([&] { b.sendSynchronousChangeMessage(); }).join();
    EXPECT_TRUE (l.senders.empty());

    EXPECT_TRUE (quor::test::pumpUntil ([&] { return ! l.senders.empty(); }));
    quor::test::pumpMessages (30);
    EXPECT_EQ (l.senders.size(), 1u);
    EXPECT_TRUE (onMessageThread);
}

TEST (EventsSafeChangeBroadcaster, DestroyedOrRemovedListenersAreNeverCalled)
{
    SafeChangeBroadcaster b;
    RecordingChangeListener first, second, third;
    auto destroyed = std::make_unique<RecordingChangeListener>();

    b.addChangeListener (&first);
    b.addChangeListener (destroyed.get());
    b.addChangeListener (&second);
    b.addChangeListener (&third);
    destroyed.reset();

    // The first listener removes the second during the delivery.
    first.onCall = [&] { b.removeChangeListener (&second); };

    b.sendSynchronousChangeMessage();
    EXPECT_EQ (first.senders.size(), 1u);
    EXPECT_TRUE (second.senders.empty());
    EXPECT_EQ (third.senders.size(), 1u); // not skipped by the shift of the list
    EXPECT_EQ (b.getNumListeners(), 2);   // the dead entry was removed
}

TEST (EventsSafeChangeBroadcaster, RemoveAllCancelsAPendingDelivery)
{
    SafeChangeBroadcaster b;
    RecordingChangeListener l;
    b.addChangeListener (&l);
    b.sendChangeMessage();
    b.removeAllChangeListeners();
    quor::test::pumpMessages (50);
    EXPECT_TRUE (l.senders.empty());
    EXPECT_EQ (b.getNumPooledListeners(), 1); // the pooled list is left alone
}

} // namespace events_pooled_updater_tests_testfile
