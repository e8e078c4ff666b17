// The updater destroyed on the message thread while timers use it from a worker: a timer
// that detaches (its destructor) or starts there must never reach the updater's memory once
// its destruction has run.
#include "tools/events/PooledUIUpdater.h"

#include "quor_test/MessagePump.h"
#include "quor_test/PooledTimerDoubles.h"
#include "quor_test/ThreadState.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <thread>

namespace events_pooled_updater_destruction_tests
{

using quor::PooledUIUpdater;

using quor::test::CallbackTimer;
using quor::test::ManualUpdater;

/** One round's state, on the heap: a worker that a use after free left stuck keeps using it
    after the test gave up, so a failed round leaks it instead of freeing it. The updater
    lives in storage that is filled with a pattern once it is destroyed, so a late use reads
    garbage (a lock that never opens, a list of nonsense) instead of a block that still looks
    alive. */
struct Round
{
    ManualUpdater* makeUpdater() { return new (storage) ManualUpdater(); }

    void destroyUpdater (ManualUpdater* u)
    {
        u->~ManualUpdater();
        std::memset (storage, 0xdd, sizeof (storage));
    }

    alignas (ManualUpdater) unsigned char storage[sizeof (ManualUpdater)];
    std::unique_ptr<CallbackTimer> timer;
    std::atomic<bool> tickInside { false }, workerDone { false }, stopUsing { false };
    std::atomic<int> numUses { 0 };
    std::thread worker;
};

struct Case
{
    const char* name;
    // What the worker does with its timer while the updater is destroyed.
    void (*use) (Round&);
    // The call waits for the tick's walk: the gate holds the tick until it does.
    bool waitsForTheWalk;
};

// Each round: a gate timer holds a tick until the worker is inside its call (a detach waits
// for the tick's walk; starts and stops, which never wait, repeat until told to end), the tick
// ends and the message thread destroys the updater at once, while the worker is still inside.
TEST (EventsPooledUpdaterDestruction, AWorkerInsideATimerCallWhileTheUpdaterIsDestroyedNeverTouchesIt)
{
    const Case cases[] = {
        { "a timer destroyed on the worker", [] (Round& r) { r.timer.reset(); }, true },
        { "a timer stopped and started on the worker", [] (Round& r)
          {
              while (! r.stopUsing.load())
              {
                  r.timer->stop();
                  r.timer->start();
                  r.numUses.fetch_add (1);
              }
          }, false },
    };

    constexpr int numRounds = 20;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (int i = 0; i < numRounds; ++i)
        {
            auto* round = new Round();
            auto* updater = round->makeUpdater();
            CallbackTimer gate (updater, false);
            gate.start();
            round->timer = std::make_unique<CallbackTimer> (updater, false);
            round->timer->start();

            gate.onTick = [round, updater, waits = c.waitsForTheWalk]
            {
                round->tickInside.store (true);
                quor::test::waitWhileOthersRun ([&]
                {
                    return (waits ? updater->getNumTimersWaitingToDetach() > 0 : round->numUses.load() > 100)
                           || round->workerDone.load();
                });
            };

            round->worker = std::thread ([round, use = c.use]
            {
                quor::test::waitWhileOthersRun ([&] { return round->tickInside.load(); });
                use (*round);
                round->workerDone.store (true);
            });

            updater->tick();
            gate.onTick = nullptr;
            round->destroyUpdater (updater);
            round->stopUsing.store (true);

            if (! quor::test::waitWhileOthersRun ([&] { return round->workerDone.load(); }))
            {
                round->worker.detach(); // stuck on the destroyed updater's lock: the round leaks
                FAIL() << "round " << i << ": the worker never finished its call on the destroyed updater";
            }

            round->worker.join();
            round->timer.reset();

            // Posted registrations of the destroyed updater are dropped.
            std::atomic<bool> marker { false };
            juce::MessageManager::callAsync ([&] { marker.store (true); });
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return marker.load(); }));
            delete round;
        }
    }
}

} // namespace events_pooled_updater_destruction_tests
