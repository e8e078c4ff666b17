// The sample manager's deferred queue: its cells are made on the first deferred function, not
// with every controller, and from then on it behaves as a queue reserved at once (global
// order, its bound, no allocation of its own after the first push).

#include "core/main_controller/MainController.h"
#include "quor_test/MessagePump.h"
#include "quor_test/HeldHeap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace quor;

namespace
{
/** A target whose revocation waits for a running call, as every owner of deferred work does. */
struct Target : Dispatchable
{
    ~Target() override { Dispatchable::BoundWork::revoke (*this); }
};

/** Holds the loading thread inside a call until released, so that pushes meanwhile stay queued. */
struct Gate : Target
{
    std::atomic<bool> entered { false }, release { false };

    static Dispatchable::Status hold (Dispatchable* d)
    {
        auto* g = static_cast<Gate*> (d);
        g->entered.store (true);

        while (! g->release.load())
            std::this_thread::yield();

        return Dispatchable::OK;
    }
};
} // namespace

// A controller that never defers a function (an instance with no samples to reload) holds
// none of the queue's 8192 cells: the manager's growth stays far below the least those cells
// take (a function object alone is 32 bytes). The first function, queued from a thread that is
// neither the message thread nor the audio thread, runs on the loading thread.
TEST (DeferredQueueMemory, TheQueueIsMadeOnTheFirstDeferredFunctionAndItRunsOnTheLoadingThread)
{
    MainController mc;
    const auto leastReservation = (long long) SampleManager::deferredQueueCapacity * 32;

    {
        const auto before = quor::test::heldHeapBytes();
        const SampleManager unused (mc);
        const auto grown = quor::test::heldHeapBytes() - before;

        if (quor::test::heapIsGlibcs)
        {
            EXPECT_LT (grown, leastReservation / 2) << "a manager without deferred work holds " << grown << " bytes";
        }
    }

    // The controller's own manager (the one its kill-state handler silences for) has not
    // deferred anything yet either.
    auto* manager = &mc.getSampleManager();

    Target target;
    std::atomic<bool> ran { false };
    std::atomic<juce::Thread::ThreadID> ranOn { nullptr };

    std::thread producer ([&]
    {
        EXPECT_TRUE (manager->addDeferredFunction (&target, [&] (Dispatchable*)
        {
            ranOn.store (juce::Thread::getCurrentThreadId());
            ran.store (true);
            return Dispatchable::OK;
        }));
    });
    producer.join();

    ASSERT_TRUE (test::pumpUntil ([&] { return ran.load(); }, 10000));
    EXPECT_EQ (ranOn.load(), manager->getLoadingThreadId());
    EXPECT_EQ (manager->getNumFailedFunctions(), 0);
}

// Producers whose first pushes race each other make one queue between them: every function of
// every producer runs exactly once, each producer's in the order it queued them.
TEST (DeferredQueueMemory, ProducersRacingToTheFirstPushShareOneQueue)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    constexpr int numProducers = 6, perProducer = 40;

    Target target;
    std::vector<std::vector<int>> ranInOrder (numProducers);
    std::atomic<int> numRan { 0 }, numRefused { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
    {
        producers.emplace_back ([&, p]
        {
            while (! go.load())
                std::this_thread::yield();

            for (int i = 0; i < perProducer; ++i)
            {
                // Only the loading thread writes the lists, one call after the other.
                const bool queued = manager.addDeferredFunction (&target, [&, p, i] (Dispatchable*)
                {
                    ranInOrder[(size_t) p].push_back (i);
                    numRan.fetch_add (1);
                    return Dispatchable::OK;
                });

                if (! queued)
                    numRefused.fetch_add (1);
            }
        });
    }

    go.store (true);

    for (auto& t : producers)
        t.join();

    ASSERT_EQ (numRefused.load(), 0);
    ASSERT_TRUE (test::pumpUntil ([&] { return numRan.load() == numProducers * perProducer; }, 20000)) << numRan.load();

    for (int p = 0; p < numProducers; ++p)
    {
        ASSERT_EQ ((int) ranInOrder[(size_t) p].size(), perProducer) << "producer " << p;

        for (int i = 0; i < perProducer; ++i)
            EXPECT_EQ (ranInOrder[(size_t) p][(size_t) i], i) << "producer " << p;
    }
}

// The bound is the one the queue always had: with the loading thread held, exactly
// deferredQueueCapacity functions are queued and the next one is refused; once released, all
// the queued ones run.
TEST (DeferredQueueMemory, TheMadeQueueKeepsItsBound)
{
    MainController mc;
    auto& manager = mc.getSampleManager();
    Gate gate;

    ASSERT_TRUE (manager.addDeferredFunction (&gate, &Gate::hold));
    ASSERT_TRUE (test::pumpUntil ([&] { return gate.entered.load(); }, 10000));

    Target target;
    std::atomic<int> numRan { 0 };
    const auto count = [&numRan] (Dispatchable*) { numRan.fetch_add (1); return Dispatchable::OK; };
    int queued = 0;

    while (queued <= SampleManager::deferredQueueCapacity && manager.addDeferredFunction (&target, count))
        ++queued;

    EXPECT_EQ (queued, SampleManager::deferredQueueCapacity);

    gate.release.store (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return numRan.load() == queued; }, 60000)) << numRan.load() << " of " << queued;
}
