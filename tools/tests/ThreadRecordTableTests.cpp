#include "tools/threading/ThreadRecordTable.h"
#include "quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    bool resetFreesNothing() const noexcept { return true; }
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
    EXPECT_EQ (table.getNumRefused(), 0);
}

// Once every record was used, a new thread takes an idle one (reset), without allocating.
TEST (ThreadRecordTable, IdleRecordsPassToNewThreadsWithoutAllocating)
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
        valueSeen = h ? h->value : -1;
        allocations = counter.getNumAllocations();
    });

    EXPECT_EQ (allocations, 0) << "an idle record of an ended thread was taken";
    EXPECT_EQ (valueSeen, 0) << "and reset first";
    EXPECT_EQ (table.getNumRefused(), 0);
}

/** Threads that hold a record of the table until released. */
template <typename TableType>
struct HoldingThreads
{
    HoldingThreads (TableType& table, int numThreads)
    {
        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([this, &table, i]
            {
                auto h = table.acquire();

                if (h)
                    h->owner = i;

                holding.fetch_add (1);

                while (release.load() == 0)
                    std::this_thread::yield();

                if (! h || h->owner != i)
                    withoutOwnRecord.fetch_add (1);
            });

        while (holding.load() < numThreads)
            std::this_thread::yield();
    }

    ~HoldingThreads() { letGo(); }

    void letGo()
    {
        release = 1;

        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

    std::atomic<int> holding { 0 }, release { 0 }, withoutOwnRecord { 0 };
    std::vector<std::thread> threads;
};

// A thread that comes while every record is held (more threads at once than the table has
// records) is refused: it allocates nothing, no holder loses its record, and the refusal
// is counted. Once a holder lets go, a new thread takes its idle record.
TEST (ThreadRecordTable, MoreThreadsHoldingAtOnceThanRecordsAreRefusedWithoutAllocating)
{
    Table table;
    HoldingThreads<Table> holders (table, 4);

    int allocations = -1;
    bool refused = false;

    onNewThread ([&]
    {
        test::ScopedAllocationCounter counter;
        auto h = table.acquire();
        refused = ! h;
        allocations = counter.getNumAllocations();
    });

    EXPECT_TRUE (refused);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (table.getNumRefused(), 1);

    holders.letGo();
    EXPECT_EQ (holders.withoutOwnRecord.load(), 0) << "every holder kept its own record";

    bool tookOne = false;
    onNewThread ([&] { tookOne = (bool) table.acquire(); });
    EXPECT_TRUE (tookOne);
    EXPECT_EQ (table.getNumRefused(), 1);
}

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
    bool resetFreesNothing() const noexcept { return value == nullptr; }
};

// A thread that takes over an idle record of another thread (an audio thread among the ninth
// and later threads of a table) neither allocates nor frees: the old values move to an empty
// spare and are freed where releaseRetired() runs. Once every spare waits, a taker still frees
// nothing: it reuses an idle record in place only when that record holds nothing to free, and
// is refused (counted, every record left as it was) when each idle record holds values. After a
// release new threads are served again. Threads one after the other, as a host's pool of audio
// threads comes to a script.
TEST (ThreadRecordTable, TakingOverAnIdleRecordFreesNothingOnTheTakingThread)
{
    std::atomic<int> freedOffMain { 0 };
    ThreadRecordTable<ValueRecord, 4> table;

    /** A new thread takes a record, counting its allocations and frees; when it gets one it
        leaves the probe (made here, so that making it is not counted) in it, if asked. */
    struct Taker { bool tookOne = false, sawOldValue = true; int allocations = -1, frees = -1; };

    auto takeOnNewThread = [&] (bool leaveValue)
    {
        Taker result;
        auto probe = std::make_shared<Probe> (freedOffMain);

        onNewThread ([&]
        {
            test::ScopedAllocationCounter counter;

            if (auto h = table.acquire())
            {
                result.tookOne = true;
                result.sawOldValue = h->value != nullptr;

                if (leaveValue)
                    h->value = std::move (probe);
            }

            result.allocations = counter.getNumAllocations();
            result.frees = counter.getNumFrees();
        });

        return result;
    };

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (takeOnNewThread (true).tookOne) << "a record no thread used yet";

    // The fifth to eighth threads take over the four records, one after the other, and fill
    // the four spares.
    for (int i = 0; i < 4; ++i)
    {
        const auto t = takeOnNewThread (true);
        EXPECT_TRUE (t.tookOne) << "thread " << 5 + i;
        EXPECT_EQ (t.allocations, 0) << "thread " << 5 + i;
        EXPECT_FALSE (t.sawOldValue) << "thread " << 5 + i;
        EXPECT_EQ (freedOffMain.load(), 0) << "thread " << 5 + i << " freed an old value";
    }

    EXPECT_EQ (table.getNumRetired(), 4);

    // The ninth to sixteenth find no empty spare and every idle record holding a value: each is
    // refused, freeing and allocating nothing, and the records keep their values.
    for (int i = 0; i < 8; ++i)
    {
        const auto t = takeOnNewThread (true);
        EXPECT_FALSE (t.tookOne) << "thread " << 9 + i;
        EXPECT_EQ (t.allocations, 0) << "thread " << 9 + i;
        EXPECT_EQ (t.frees, 0) << "thread " << 9 + i;
    }

    EXPECT_EQ (freedOffMain.load(), 0) << "no taker freed what a thread before it left";
    EXPECT_EQ (table.getNumRefused(), 8);
    EXPECT_EQ (table.getNumClearedInPlace(), 0);
    EXPECT_EQ (table.getNumRetired(), 4);

    table.releaseRetired();
    EXPECT_EQ (table.getNumRetired(), 0);
    EXPECT_EQ (freedOffMain.load(), 0) << "the spares' old values were freed here, where releaseRetired ran";

    // After the release: four takeovers park in the spares again; the next thread, finding a
    // record that holds nothing (its thread left no value), reuses it in place.
    for (int i = 0; i < 4; ++i)
    {
        const auto t = takeOnNewThread (i != 3);
        EXPECT_TRUE (t.tookOne) << "after the release, thread " << i;
        EXPECT_EQ (t.frees, 0) << "after the release, thread " << i;
    }

    const auto reused = takeOnNewThread (false);
    EXPECT_TRUE (reused.tookOne) << "an idle record that holds nothing is reused";
    EXPECT_FALSE (reused.sawOldValue);
    EXPECT_EQ (reused.allocations, 0);
    EXPECT_EQ (reused.frees, 0);
    EXPECT_EQ (table.getNumClearedInPlace(), 1);
    EXPECT_EQ (table.getNumRefused(), 8);
    EXPECT_EQ (freedOffMain.load(), 0) << "nothing was freed off the thread that made it";
}

/** Rounds of many threads taking over idle records at once, each round on a new table:
    first every record is used by a thread of its own, which lets go (its record idles);
    then more takers than records start together and hold what they got until all have
    tried, and the table's counts are read. The threads stay for all rounds, so a round
    costs no thread start and the takers meet closely. */
template <int numRecords, int numSpares>
struct TakeoverRounds
{
    static constexpr int numTakers = 3 * numRecords + 2;

    explicit TakeoverRounds (int numRounds)
    {
        std::vector<std::thread> threads;

        for (int i = 0; i < numRecords; ++i)
            threads.emplace_back ([this, numRounds]
            {
                for (int round = 0; round < numRounds; ++round)
                {
                    waitForPhase (round, usePhase);
                    table->acquire();
                    used.fetch_add (1);
                }
            });

        for (int i = 0; i < numTakers; ++i)
            threads.emplace_back ([this, numRounds]
            {
                for (int round = 0; round < numRounds; ++round)
                {
                    waitForPhase (round, takePhase);

                    {
                        auto h = table->acquire();
                        (h ? taken : refused).fetch_add (1);
                        tried.fetch_add (1);
                        waitForPhase (round, letGoPhase);
                    }

                    doneWithTable.fetch_add (1);
                }
            });

        for (int round = 0; round < numRounds; ++round)
        {
            table = std::make_unique<ThreadRecordTable<Record, numRecords, numSpares>>();

            for (auto* counter : { &used, &taken, &refused, &tried, &doneWithTable })
                counter->store (0);

            startPhase (round, usePhase);
            waitFor (used, numRecords);
            startPhase (round, takePhase);
            waitFor (tried, numTakers);

            constexpr int expectedCleared = std::max (0, numRecords - numSpares);

            if (taken.load() != numRecords || refused.load() != numTakers - numRecords)
                ++roundsWithWrongCounts;

            if (table->getNumClearedInPlace() != expectedCleared || table->getNumRetired() != numRecords - expectedCleared)
                ++roundsWithExtraClears;

            startPhase (round, letGoPhase);
            waitFor (doneWithTable, numTakers);
        }

        for (auto& t : threads)
            t.join();
    }

    int roundsWithExtraClears = 0, roundsWithWrongCounts = 0;

private:
    enum Phase { usePhase = 1, takePhase, letGoPhase };

    void startPhase (int round, Phase p) { phase.store (round * 4 + p); }

    void waitForPhase (int round, Phase p) const
    {
        while (phase.load() < round * 4 + p)
            std::this_thread::yield();
    }

    static void waitFor (const std::atomic<int>& counter, int value)
    {
        while (counter.load() < value)
            std::this_thread::yield();
    }

    std::unique_ptr<ThreadRecordTable<Record, numRecords, numSpares>> table;
    std::atomic<int> phase { 0 }, used { 0 }, taken { 0 }, refused { 0 }, tried { 0 }, doneWithTable { 0 };
};

// Many threads at once take over idle records (a host's pool of threads coming to a script
// together): each taker that gets a record uses an empty spare while one is left, so no
// record is reused in place while a spare was free; only the takers beyond the spares reuse
// records in place (records of numbers, whose clearing frees nothing). Tables of the shape the scripts use (8 records
// and spares), smaller ones and ones with fewer spares than records.
TEST (ThreadRecordTable, TakersAtOnceUseEveryFreeSpareBeforeClearingInPlace)
{
    auto check = [] (const char* what, auto&& rounds)
    {
        EXPECT_EQ (rounds.roundsWithWrongCounts, 0) << what << ": takers were refused although records idled, or served twice";
        EXPECT_EQ (rounds.roundsWithExtraClears, 0) << what << ": records were cleared in place while spares were free";
    };

    check ("1 record, 1 spare", TakeoverRounds<1, 1> (300));
    check ("2 records, 1 spare", TakeoverRounds<2, 1> (300));
    check ("2 records, 2 spares", TakeoverRounds<2, 2> (200));
    check ("4 records, 4 spares", TakeoverRounds<4, 4> (100));
    check ("8 records, 3 spares", TakeoverRounds<8, 3> (50));
    check ("8 records, 8 spares", TakeoverRounds<8, 8> (50));
}

/** A record that notes a visit of forEachRecord made while releaseRetired() clears it. */
struct ClearedRecord
{
    static inline std::atomic<const ClearedRecord*> beingCleared { nullptr };
    static inline std::atomic<int> visitsWhileCleared { 0 }, clearsStarted { 0 };

    void resetForNewThread()
    {
        beingCleared.store (this);
        clearsStarted.fetch_add (1);

        // Gives a visitor that does not wait for the clear ample room to show itself: the
        // clear goes on until the visit came or many passes went by.
        for (int i = 0; i < 20000 && visitsWhileCleared.load() == 0; ++i)
            std::this_thread::yield();

        beingCleared.store (nullptr);
        value = 0;
    }

    int value = 0;
};

// forEachRecord() (a parser entering a name into every record) and releaseRetired() on
// another thread both write spares: a spare is touched by one of them at a time.
TEST (ThreadRecordTable, ReleasingSparesAndVisitingEveryRecordNeverTouchOneSpareAtOnce)
{
    ClearedRecord::visitsWhileCleared = 0;
    ClearedRecord::clearsStarted = 0;
    ThreadRecordTable<ClearedRecord, 2> table;

    for (int i = 0; i < 4; ++i)
        onNewThread ([&] { table.acquire()->value = 1; }); // the last two take over: two spares wait

    ASSERT_EQ (table.getNumRetired(), 2);

    std::thread releaser ([&] { table.releaseRetired(); });

    while (ClearedRecord::clearsStarted.load() == 0)
        std::this_thread::yield();

    int visited = 0;
    table.forEachRecord ([&] (ClearedRecord& r)
    {
        if (ClearedRecord::beingCleared.load() == &r)
            ClearedRecord::visitsWhileCleared.fetch_add (1);

        ++visited;
    });

    releaser.join();

    EXPECT_EQ (ClearedRecord::visitsWhileCleared.load(), 0);
    EXPECT_EQ (visited, 4) << "two records and two spares";

    // A spare the visit had claimed when the releaser came to it waits for the next release.
    table.releaseRetired();
    EXPECT_EQ (table.getNumRetired(), 0);
}

// Many threads taking, letting go, taking over and being refused at once, while another
// thread releases the spares: a record is only ever used by one thread at a time (run under
// the thread sanitizer too).
TEST (ThreadRecordTable, ThreadsTakingAndStealingRecordsNeverShareOne)
{
    Table table;
    std::atomic<int> clashes { 0 }, taken { 0 }, refused { 0 }, takersLeft { 16 };
    std::vector<std::thread> threads;

    std::thread releaser ([&]
    {
        while (takersLeft.load() > 0)
        {
            table.releaseRetired();
            std::this_thread::yield();
        }
    });

    for (int t = 0; t < 16; ++t)
    {
        threads.emplace_back ([&, t]
        {
            for (int i = 0; i < 2000; ++i)
            {
                auto h = table.acquire();

                if (! h)
                {
                    refused.fetch_add (1);
                    continue;
                }

                taken.fetch_add (1);
                h->owner = t;
                h->value += 1;
                std::this_thread::yield();

                if (h->owner != t)
                    clashes.fetch_add (1);
            }

            takersLeft.fetch_sub (1);
        });
    }

    for (auto& th : threads)
        th.join();

    releaser.join();

    EXPECT_EQ (clashes.load(), 0);
    EXPECT_EQ (taken.load() + refused.load(), 16 * 2000);
    EXPECT_EQ (refused.load(), table.getNumRefused());
    EXPECT_GT (taken.load(), 0);
}

} // namespace quor::thread_record_table_tests
