#include "tools/threading/ThreadRecordTable.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace quor::thread_record_table_tests
{

struct Record
{
    int value = 0;
    int owner = -1; // the test thread that wrote value
    void resetForNewThread() { value = 0; owner = -1; }
};

using Table = ThreadRecordTable<Record, 4>;

/** Runs f on a thread of its own and waits for it. */
template <typename F>
void onNewThread (F&& f)
{
    std::thread t (std::forward<F> (f));
    t.join();
}

// The first acquire on a new thread takes a prepared record: no allocation. A thread that
// let go finds its own values again; a thread that never had a record reads nothing.
TEST (ThreadRecordTable, ANewThreadTakesAPreparedRecordWithoutAllocatingAndKeepsItsValues)
{
    Table table;
    int allocations = -1;
    bool keptItsValue = false, strangerReadsNothing = false;

    onNewThread ([&]
    {
        test::ScopedAllocationCounter counter;

        {
            auto held = table.acquire();
            held->value = 7;
            EXPECT_EQ (table.findHeld(), &*held);

            auto nested = table.acquire();
            EXPECT_EQ (&*nested, &*held) << "a nested hold is the same record";
        }

        EXPECT_EQ (table.findHeld(), nullptr) << "let go";
        auto again = table.tryAcquireOwn();
        keptItsValue = again && again->value == 7;
        allocations = counter.getNumAllocations();
    });

    onNewThread ([&] { strangerReadsNothing = ! table.tryAcquireOwn(); });

    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (keptItsValue);
    EXPECT_TRUE (strangerReadsNothing);
    EXPECT_EQ (table.getNumGrownRecords(), 0);
}

// Once every record was used, a new thread takes an idle one (reset), without allocating;
// only more threads holding at the same moment than there are records grow the table.
TEST (ThreadRecordTable, IdleRecordsPassToNewThreadsAndOnlyConcurrentHoldersGrowTheTable)
{
    Table table;

    for (int i = 0; i < 4; ++i)
        onNewThread ([&, i] { auto h = table.acquire(); h->value = 100 + i; h->owner = i; });

    int allocations = -1;
    int valueSeen = -1;

    onNewThread ([&]
    {
        test::ScopedAllocationCounter counter;
        auto h = table.acquire();
        valueSeen = h->value;
        allocations = counter.getNumAllocations();
    });

    EXPECT_EQ (allocations, 0) << "an idle record of an ended thread was taken";
    EXPECT_EQ (valueSeen, 0) << "and reset first";
    EXPECT_EQ (table.getNumGrownRecords(), 0);

    // 12 threads hold at the same moment: 8 records are grown, each owned by one thread.
    constexpr int numThreads = 12;
    std::atomic<int> holding { 0 }, release { 0 }, sharedRecords { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < numThreads; ++i)
    {
        threads.emplace_back ([&, i]
        {
            auto h = table.acquire();
            h->owner = i;
            holding.fetch_add (1);

            while (release.load() == 0)
                std::this_thread::yield();

            if (h->owner != i)
                sharedRecords.fetch_add (1);
        });
    }

    while (holding.load() < numThreads)
        std::this_thread::yield();

    release = 1;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (sharedRecords.load(), 0) << "no record was held by two threads";
    EXPECT_EQ (table.getNumGrownRecords(), numThreads - 4);
}

// Many threads taking, letting go and stealing at once: a record is only ever used by one
// thread at a time (run under the thread sanitizer too).
TEST (ThreadRecordTable, ThreadsTakingAndStealingRecordsNeverShareOne)
{
    Table table;
    std::atomic<int> clashes { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 16; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < 2000; ++i)
            {
                auto h = table.acquire();
                h->owner = t;
                h->value += 1;
                std::this_thread::yield();

                if (h->owner != t)
                    clashes.fetch_add (1);
            }
        });
    }

    for (auto& th : threads)
        th.join();

    EXPECT_EQ (clashes.load(), 0);
    EXPECT_LE (table.getNumGrownRecords(), 12) << "at most one record per thread beyond the prepared ones";
}

} // namespace quor::thread_record_table_tests
