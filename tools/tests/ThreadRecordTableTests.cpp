#include "tools/threading/ThreadRecordTable.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

// A thread that takes over an idle record of another thread (an audio thread among the ninth
// and later threads of a table) neither allocates nor frees: the old values move to the
// record's spare and are freed where releaseRetired() runs. Values of its own are kept.
TEST (ThreadRecordTable, TakingOverAnIdleRecordFreesNothingOnTheTakingThread)
{
    /** Counts its destruction on any thread but the one that made it. */
    struct Probe
    {
        explicit Probe (std::atomic<int>& c) : freedElsewhere (c) {}
        ~Probe() { if (std::this_thread::get_id() != maker) freedElsewhere.fetch_add (1); }
        std::atomic<int>& freedElsewhere;
        const std::thread::id maker = std::this_thread::get_id();
    };

    struct ValueRecord
    {
        std::shared_ptr<Probe> value;
        void resetForNewThread() { value.reset(); }
    };

    std::atomic<int> freedOffMain { 0 };
    ThreadRecordTable<ValueRecord, 4> table;

    // Four threads leave a value each in the four records, made here so that making it
    // is not counted on the threads.
    for (int i = 0; i < 4; ++i)
    {
        auto probe = std::make_shared<Probe> (freedOffMain);
        onNewThread ([&] { table.acquire()->value = std::move (probe); });
    }

    // The fifth to ninth threads take them over, one after the other.
    for (int i = 0; i < 5; ++i)
    {
        int allocations = -1;
        bool sawOldValue = true;

        onNewThread ([&]
        {
            test::ScopedAllocationCounter counter;
            auto h = table.acquire();
            sawOldValue = h->value != nullptr;
            allocations = counter.getNumAllocations();
        });

        EXPECT_EQ (allocations, 0) << "thread " << 5 + i;
        EXPECT_FALSE (sawOldValue) << "thread " << 5 + i;
        EXPECT_EQ (freedOffMain.load(), 0) << "thread " << 5 + i << " freed an old value";
    }

    EXPECT_EQ (table.getNumRetired(), 4);
    EXPECT_EQ (table.getNumGrownRecords(), 0);

    table.releaseRetired();
    EXPECT_EQ (table.getNumRetired(), 0);
    EXPECT_EQ (freedOffMain.load(), 0) << "the old values were freed here, where releaseRetired ran";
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
