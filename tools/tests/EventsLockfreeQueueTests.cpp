#include "tools/events/LockfreeQueue.h"
#include "tools/events/QuorEvent.h"
#include "tools/threading/ConcurrentTaskQueue.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HeldHeap.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace events_lockfree_queue_tests_testfile
{

using quor::LockfreeQueue;

TEST (EventsLockfreeQueue, PopsInPushOrderAndReportsFullAndEmpty)
{
    LockfreeQueue<int> q (5); // rounded up to 8
    EXPECT_GE (q.getCapacity(), 5u);
    EXPECT_TRUE (q.isEmpty());

    int pushed = 0;
    while (q.push (pushed))
        ++pushed;
    EXPECT_EQ ((size_t) pushed, q.getCapacity());

    int value = -1;
    ASSERT_TRUE (q.pop (value));
    EXPECT_EQ (value, 0);
    EXPECT_TRUE (q.push (100)); // the freed cell is usable again

    std::vector<int> rest;
    while (q.pop (value))
        rest.push_back (value);

    ASSERT_EQ ((int) rest.size(), pushed);
    EXPECT_EQ (rest.front(), 1);
    EXPECT_EQ (rest.back(), 100);
    EXPECT_FALSE (q.pop (value));
    EXPECT_TRUE (q.isEmpty());
}

TEST (EventsLockfreeQueue, DestroysTheElementsStillInside)
{
    auto counted = std::make_shared<int> (0);

    {
        LockfreeQueue<std::shared_ptr<int>> q (4);
        q.push (counted);
        q.push (counted);
        std::shared_ptr<int> out;
        q.pop (out);
        out.reset();
        EXPECT_EQ (counted.use_count(), 2);
    }

    EXPECT_EQ (counted.use_count(), 1);
}

TEST (EventsLockfreeQueue, ManyProducersOneConsumerLoseNothing)
{
    constexpr int numProducers = 4;
    constexpr int perProducer = 20000;
    LockfreeQueue<int> q (256);

    std::atomic<int> rejected { 0 };
    std::vector<std::thread> producers;

    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&, p] {
            for (int i = 0; i < perProducer; ++i)
                while (! q.push (p * perProducer + i))
                {
                    rejected.fetch_add (1);
                    std::this_thread::yield();
                }
        });

    std::vector<int> lastSeen (numProducers, -1);
    int received = 0;
    bool inOrder = true;

    while (received < numProducers * perProducer)
    {
        int v;
        if (! q.pop (v))
        {
            std::this_thread::yield();
            continue;
        }

        const int producer = v / perProducer;
        inOrder = inOrder && (v % perProducer) == lastSeen[(size_t) producer] + 1;
        lastSeen[(size_t) producer] = v % perProducer;
        ++received;
    }

    for (auto& t : producers)
        t.join();

    EXPECT_TRUE (inOrder); // each producer's elements arrive in its own order
    for (int last : lastSeen)
        EXPECT_EQ (last, perProducer - 1);
    EXPECT_TRUE (q.isEmpty());
}

TEST (EventsLockfreeQueue, TheDeferredEventQueueHolds512EventsAndRefusesTheNext)
{
    // The deferred script processor's queue: 512 events of 16 bytes, full means dropped.
    static_assert (sizeof (quor::QuorEvent) == 16);
    LockfreeQueue<quor::QuorEvent> q (512);

    auto eventFor = [] (int i) {
        quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, (uint8_t) (i % 128), (uint8_t) (1 + i % 127), 1);
        e.setTimestamp (i);
        return e;
    };

    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (q.push (eventFor (i))) << i;

    EXPECT_FALSE (q.push (eventFor (999)));

    for (int i = 0; i < 512; ++i)
    {
        quor::QuorEvent e;
        ASSERT_TRUE (q.pop (e));
        EXPECT_TRUE (e == eventFor (i)) << i; // the refused push changed nothing
    }

    auto untouched = eventFor (7);
    EXPECT_FALSE (q.pop (untouched));
    EXPECT_TRUE (untouched == eventFor (7));
}

} // namespace events_lockfree_queue_tests_testfile

// The task queue of the script thread pool: it holds no memory until the first push, which
// reserves its whole initial capacity; until then every reader sees an empty queue.
namespace concurrent_task_queue_tests
{
using quor::ConcurrentTaskQueue;

TEST (ConcurrentTaskQueue, HoldsNoMemoryUntilTheFirstPushAndThenKeepsOrderFromEveryProducer)
{
    std::unique_ptr<ConcurrentTaskQueue<int>> queue;

    {
        const quor::test::ScopedAllocationCounter counter;
        queue = std::make_unique<ConcurrentTaskQueue<int>> (8192);
        // Only the object itself.
        EXPECT_EQ (counter.getNumAllocations(), 1);
    }

    // Reading a queue that was never pushed to: empty, and still nothing made.
    int element = -1;
    EXPECT_FALSE (queue->pop (element));
    EXPECT_FALSE (queue->hasItems());
    EXPECT_EQ (queue->sizeApprox(), 0u);
    int cleared = 0;
    queue->clear ([&cleared] (int&) { ++cleared; return quor::MultithreadedQueueHelpers::ReturnStatus::OK; });
    EXPECT_EQ (cleared, 0);
    EXPECT_FALSE (queue->isAllocated());

    // Producers that push at once make the queue once; each producer's elements keep their order.
    constexpr int numProducers = 4, perProducer = 3000;
    std::vector<std::thread> producers;
    std::atomic<int> failed { 0 };

    for (int p = 0; p < numProducers; ++p)
        producers.emplace_back ([&, p]
        {
            for (int i = 0; i < perProducer; ++i)
                if (! queue->push (p * perProducer + i))
                    ++failed;
        });

    for (auto& t : producers)
        t.join();

    EXPECT_EQ (failed.load(), 0);
    EXPECT_TRUE (queue->isAllocated());
    EXPECT_TRUE (queue->hasItems());

    std::vector<int> lastOf (numProducers, -1);
    int popped = 0;

    while (queue->pop (element))
    {
        const auto producer = element / perProducer;
        ASSERT_TRUE (producer >= 0 && producer < numProducers) << element;
        EXPECT_GT (element, lastOf[(size_t) producer]);
        lastOf[(size_t) producer] = element;
        ++popped;
    }

    EXPECT_EQ (popped, numProducers * perProducer);
    EXPECT_FALSE (queue->hasItems());
}
// The queue's memory comes as the producers need it: a first push holds one segment, far
// less than the capacity, and the capacity is still reached, in order, by later pushes.
TEST (ConcurrentTaskQueue, AFirstPushHoldsOneSegmentAndLaterPushesReachTheCapacityInOrder)
{

    // Elements of 1 KiB make the queue's share of the heap stand out from anything else.
    struct Job
    {
        int index = -1;
        char payload[1020] {};
    };

    constexpr size_t capacity = 8192;
    const auto fullReservation = (long long) (capacity * sizeof (Job));
    ConcurrentTaskQueue<Job> queue (capacity);
    EXPECT_EQ (queue.getCapacity(), capacity);

    const auto before = quor::test::heldHeapBytes();
    Job first;
    first.index = 0;
    ASSERT_TRUE (queue.push (std::move (first)));
    const auto afterFirstPush = quor::test::heldHeapBytes() - before;

    if (quor::test::heapIsGlibcs)
    {
        EXPECT_GT (afterFirstPush, 0);
        EXPECT_LE (afterFirstPush, (long long) (2 * ConcurrentTaskQueue<Job>::firstSegmentElements * sizeof (Job)));
        EXPECT_LT (afterFirstPush, fullReservation / 16);
    }

    for (int i = 1; i < (int) capacity; ++i)
    {
        Job job;
        job.index = i;
        std::memset (job.payload, i & 0x7f, sizeof (job.payload));
        ASSERT_TRUE (queue.push (std::move (job))) << i;
    }

    EXPECT_EQ (queue.sizeApprox(), capacity);

    if (quor::test::heapIsGlibcs)
    {
        EXPECT_GE (quor::test::heldHeapBytes() - before, fullReservation);
    }

    // Emptying and filling again reuses the blocks: no more memory than the first fill.
    const auto afterFill = quor::test::heldHeapBytes();
    Job out;

    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < (int) capacity; ++i)
        {
            ASSERT_TRUE (queue.pop (out));
            ASSERT_EQ (out.index, round == 0 ? i : (int) capacity + i);
            ASSERT_EQ (out.payload[7], (char) (out.index & 0x7f));

            if (round == 0)
            {
                Job again;
                again.index = (int) capacity + i;
                std::memset (again.payload, again.index & 0x7f, sizeof (again.payload));
                ASSERT_TRUE (queue.push (std::move (again)));
            }
        }
    }

    EXPECT_FALSE (queue.pop (out));

    if (quor::test::heapIsGlibcs)
    {
        EXPECT_LE (quor::test::heldHeapBytes(), afterFill + (long long) (64 * sizeof (Job)));
    }
}
} // namespace concurrent_task_queue_tests
