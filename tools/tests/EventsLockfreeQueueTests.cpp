#include "tools/events/LockfreeQueue.h"
#include "tools/events/QuorEvent.h"

#include <atomic>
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
