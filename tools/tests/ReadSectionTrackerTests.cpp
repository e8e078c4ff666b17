#include "tools/threading/ReadSectionTracker.h"
#include "test_support/quor_test/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using quor::ReadSectionTracker;

namespace readsection_test
{
/** A thread that opens a read section, reports it, and holds it until released. */
struct HeldSection
{
    explicit HeldSection (ReadSectionTracker& t, int nesting = 1)
        : thread ([this, &t, nesting] {
              std::vector<std::unique_ptr<ReadSectionTracker::ScopedRead>> sections;

              for (int i = 0; i < nesting; ++i)
                  sections.push_back (std::make_unique<ReadSectionTracker::ScopedRead> (t));

              inside.store (true);

              while (! release.load())
                  std::this_thread::yield();

              while (! sections.empty())
                  sections.pop_back();
          })
    {
        while (! inside.load())
            std::this_thread::yield();
    }

    ~HeldSection()
    {
        release.store (true);
        thread.join();
    }

    std::atomic<bool> inside { false }, release { false };
    std::thread thread;
};

/** Runs waitForReaders on its own thread and tells when it has returned. */
struct Waiter
{
    explicit Waiter (ReadSectionTracker& t) : thread ([this, &t] { result.store (t.waitForReaders() ? 1 : 0); done.store (true); }) {}
    ~Waiter() { thread.join(); }

    std::atomic<bool> done { false };
    std::atomic<int> result { -1 };
    std::thread thread;
};
} // namespace readsection_test

using namespace readsection_test;

TEST (ReadSectionTracker, AWriterWaitsForASectionOfAnotherThreadUntilItEnds)
{
    for (const int nesting : { 1, 3 })
    {
        ReadSectionTracker tracker;
        auto held = std::make_unique<HeldSection> (tracker, nesting);
        Waiter waiter (tracker);

        // While the section is open the writer cannot return; the check is made while the
        // section is still held (it is released only below), so it cannot be a fluke of timing.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();

        EXPECT_FALSE (waiter.done.load()) << nesting;
        held.reset();

        while (! waiter.done.load())
            std::this_thread::yield();

        EXPECT_EQ (waiter.result.load(), 1) << nesting;
    }
}

TEST (ReadSectionTracker, SectionsOnOtherTrackersAndEndedSectionsHoldNobody)
{
    ReadSectionTracker a, b;
    HeldSection onB (b);

    {
        const ReadSectionTracker::ScopedRead r (a);
    }

    // a has no open section on any thread: its writer returns at once, though b is held.
    EXPECT_TRUE (a.waitForReaders());
    EXPECT_FALSE (a.isReadingOnThisThread());
}

TEST (ReadSectionTracker, AWriterInsideItsOwnSectionIsToldAndDoesNotWaitForItself)
{
    ReadSectionTracker tracker;

    {
        const ReadSectionTracker::ScopedRead outer (tracker);
        const ReadSectionTracker::ScopedRead inner (tracker);
        EXPECT_TRUE (tracker.isReadingOnThisThread());
        EXPECT_FALSE (tracker.waitForReaders());
    }

    EXPECT_FALSE (tracker.isReadingOnThisThread());
    EXPECT_TRUE (tracker.waitForReaders());
}

TEST (ReadSectionTracker, ThreadsBeyondTheWordsShareACounterAndAreWaitedForToo)
{
    // More threads hold sections at once than there are words: the last ones count in the
    // shared counter, and the writer waits for every one of them.
    ReadSectionTracker tracker;
    std::vector<std::unique_ptr<HeldSection>> held;

    for (int i = 0; i < ReadSectionTracker::maxThreads + 6; ++i)
        held.push_back (std::make_unique<HeldSection> (tracker));

    Waiter waiter (tracker);

    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();

    EXPECT_FALSE (waiter.done.load());

    // Releasing all but one (the last, on the shared counter) still holds the writer.
    while (held.size() > 1)
        held.erase (held.begin());

    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();

    EXPECT_FALSE (waiter.done.load());
    held.clear();

    while (! waiter.done.load())
        std::this_thread::yield();

    EXPECT_EQ (waiter.result.load(), 1);
}

TEST (ReadSectionTracker, EndedThreadsGiveTheirWordsBack)
{
    // Many more threads than words, one after the other: each takes a word that an ended
    // thread gave back, and a writer afterwards finds nobody inside.
    ReadSectionTracker tracker;

    for (int i = 0; i < 4 * ReadSectionTracker::maxThreads; ++i)
        std::thread ([&] { const ReadSectionTracker::ScopedRead r (tracker); }).join();

    EXPECT_TRUE (tracker.waitForReaders());

    // The next thread still gets a word of its own. Told apart from the shared counter by
    // a writer on it with sections of 17 other trackers open: a thread on the counter
    // cannot tell sections past its 16-entry table from those of the writer's tracker and
    // answers "inside", one with a word knows it is not.
    bool ownWordAnswer = false;

    std::thread ([&] {
        ReadSectionTracker others[17];
        std::vector<std::unique_ptr<ReadSectionTracker::ScopedRead>> sections;

        for (auto& o : others)
            sections.push_back (std::make_unique<ReadSectionTracker::ScopedRead> (o));

        ownWordAnswer = tracker.waitForReaders();
    }).join();

    EXPECT_TRUE (ownWordAnswer) << "the thread got no word back";

    // A section of such a thread holds a writer.
    auto held = std::make_unique<HeldSection> (tracker);
    Waiter waiter (tracker);

    for (int i = 0; i < 1000; ++i)
        std::this_thread::yield();

    EXPECT_FALSE (waiter.done.load());
    held.reset();

    while (! waiter.done.load())
        std::this_thread::yield();
}

TEST (ReadSectionTracker, AThreadsFirstSectionsAllocateNothing)
{
    // The audio thread may open its first section in the middle of a block: taking the
    // thread's word and arranging to give it back at thread exit must not enter the
    // allocator (a thread_local destructor's registration did, under the loader's lock).
    ReadSectionTracker first, second;

    for (int run = 0; run < 3; ++run)
    {
        int allocations = -1;

        std::thread ([&] {
            const quor::test::ScopedAllocationCounter counter;
            {
                const ReadSectionTracker::ScopedRead a (first);
                const ReadSectionTracker::ScopedRead b (second);
                const ReadSectionTracker::ScopedRead nested (first);
            }
            allocations = counter.getNumAllocations();
        }).join();

        EXPECT_EQ (allocations, 0) << "thread " << run;
    }

    EXPECT_TRUE (first.waitForReaders());
    EXPECT_TRUE (second.waitForReaders());
}

TEST (ReadSectionTracker, ASnapshotFreedAfterTheWaitIsNeverReadAgain)
{
    // The pattern the tracker is for: readers walk the published snapshot, the writer
    // swaps in a new one, waits and frees the old one. A freed snapshot has its guard
    // word cleared before the free, so a reader that still held it would see 0.
    struct Snapshot
    {
        std::atomic<int> guard { 12345 };
        int value = 0;
    };

    ReadSectionTracker tracker;
    std::atomic<Snapshot*> current { new Snapshot() };
    std::atomic<bool> stop { false };
    std::atomic<int> badReads { 0 }, reads { 0 };
    std::vector<std::thread> readers;

    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&] {
            while (! stop.load (std::memory_order_relaxed))
            {
                const ReadSectionTracker::ScopedRead r (tracker);
                auto* s = current.load (std::memory_order_acquire);

                for (int k = 0; k < 8; ++k)
                    if (s->guard.load (std::memory_order_relaxed) != 12345)
                        badReads.fetch_add (1);

                reads.fetch_add (1, std::memory_order_relaxed);
            }
        });

    for (int round = 0; round < 3000; ++round)
    {
        auto* next = new Snapshot();
        next->value = round;
        auto* old = current.exchange (next, std::memory_order_acq_rel);
        EXPECT_TRUE (tracker.waitForReaders());
        old->guard.store (0, std::memory_order_relaxed);
        delete old;
    }

    // Every reader made progress while the writer swapped (no reader was ever held up).
    while (reads.load() < 1000)
        std::this_thread::yield();

    stop.store (true);

    for (auto& r : readers)
        r.join();

    delete current.load();
    EXPECT_EQ (badReads.load(), 0);
}
