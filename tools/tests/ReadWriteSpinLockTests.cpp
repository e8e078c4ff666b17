/*
 * Checks who may enter a read/write spin lock, and when, from one thread and across several. The
 * tests watch three signals: entered, which says that a scope took the lock; ok(), which says that
 * reading may go ahead; and getNumReaders(). Entered and ok() can differ, as a try-read on a
 * disabled lock or inside the thread's own write section has ok() true without being counted.
 * Tests that need a second thread in a known state pair two atomic flags: one tells that the
 * thread is inside, the other lets it leave.
 */
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using quor::ReadWriteSpinLock;

TEST (ReadWriteSpinLock, DisabledLockLetsEveryoneThrough)
{
    ReadWriteSpinLock lock;
    lock.setEnabled (false);

    // On a disabled lock the scope is built but takes nothing, so w is still alive while the other
    // thread reads below and does not hold it up.
    ReadWriteSpinLock::ScopedWriteLock w (lock);
    EXPECT_FALSE (w.entered);
    EXPECT_FALSE (lock.writeAccessIsLocked());

    std::thread reader ([&] {
        ReadWriteSpinLock::ScopedReadLock r (lock);
        EXPECT_FALSE (r.entered);
        ReadWriteSpinLock::ScopedTryReadLock t (lock);
        // A try-read that took nothing still answers ok() here, because a disabled lock has nobody
        // to wait for. A caller that tested entered instead would skip its read.
        EXPECT_TRUE (t.ok());
    });
    reader.join();
}

TEST (ReadWriteSpinLock, WriterMayReadAndWriteAgainInsideItsSection)
{
    ReadWriteSpinLock lock;
    ReadWriteSpinLock::ScopedWriteLock outer (lock);
    ASSERT_TRUE (outer.entered);
    EXPECT_TRUE (lock.writeAccessIsLockedByCurrentThread());

    {
        ReadWriteSpinLock::ScopedReadLock r (lock); // would deadlock if counted
        EXPECT_FALSE (r.entered);
        ReadWriteSpinLock::ScopedTryReadLock t (lock);
        EXPECT_TRUE (t.ok());
        // Both read scopes are still open here, yet the count is 0: the writing thread's own reads
        // are let through without being counted.
        EXPECT_EQ (lock.getNumReaders(), 0);
    }

    {
        ReadWriteSpinLock::ScopedWriteLock nested (lock);
        EXPECT_FALSE (nested.entered);
    }

    // The nested holder released nothing: the outer write still holds.
    EXPECT_TRUE (lock.writeAccessIsLockedByCurrentThread());
}

TEST (ReadWriteSpinLock, TryReadFailsWhileAnotherThreadWrites)
{
    ReadWriteSpinLock lock;
    // The writer sets writing once it holds the lock and keeps it until release is set, so the
    // try-read below runs with the write section surely open.
    std::atomic<bool> writing { false }, release { false };

    std::thread writer ([&] {
        ReadWriteSpinLock::ScopedWriteLock w (lock);
        writing = true;
        while (! release)
            std::this_thread::yield();
    });

    while (! writing)
        std::this_thread::yield();

    {
        ReadWriteSpinLock::ScopedTryReadLock t (lock);
        EXPECT_FALSE (t.ok());
    }

    release = true;
    writer.join();

    // The join comes first: the writer's scope ended before its thread did, so the lock is free
    // and this try must both succeed and be counted.
    ReadWriteSpinLock::ScopedTryReadLock after (lock);
    EXPECT_TRUE (after.ok());
    EXPECT_TRUE (after.entered);
}

TEST (ReadWriteSpinLock, WriterWaitsForReadersToLeave)
{
    ReadWriteSpinLock lock;
    std::atomic<bool> writerDone { false };

    // Held through a pointer so that the read section can be ended in mid-test by reset() while
    // the test goes on.
    auto reader = std::make_unique<ReadWriteSpinLock::ScopedReadLock> (lock);
    ASSERT_TRUE (reader->entered);

    std::thread writer ([&] {
        ReadWriteSpinLock::ScopedWriteLock w (lock);
        writerDone = true;
    });

    // Gives the writer time to reach the lock. A slow start cannot make the next check fail, as
    // writerDone is set only after the write lock is taken.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (writerDone.load());

    reader.reset();
    // The join returns only once the writer has got in, so a lock that did not notice the reader
    // leaving would hang here.
    writer.join();
    EXPECT_TRUE (writerDone.load());
}

// Readers on several threads never see a half-written pair while writers on two
// threads update it: the lock must also keep a stray second writer out.
TEST (ReadWriteSpinLock, ConcurrentReadersAndWritersSeeConsistentData)
{
    ReadWriteSpinLock lock;
    // Plain ints on purpose: the lock alone keeps the threads apart. The two are equal outside a
    // write section, so a reader that meets a = 5 and b = 4 has been let in between the two
    // increments.
    int a = 0, b = 0;
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };

    std::vector<std::thread> threads;

    for (int i = 0; i < 3; ++i)
        threads.emplace_back ([&] {
            while (! stop)
            {
                ReadWriteSpinLock::ScopedReadLock r (lock);
                if (a != b)
                    ++torn;
            }
        });

    // The writers follow the three readers in the vector and so have the indexes 3 and 4, on which
    // the joins below rely.
    for (int w = 0; w < 2; ++w)
        threads.emplace_back ([&] {
            for (int i = 0; i < 20000; ++i)
            {
                ReadWriteSpinLock::ScopedWriteLock wl (lock);
                ++a;
                ++b;
            }
        });

    // The writers are joined before stop is set, so that readers keep checking for as long as
    // there are writes. Joining the readers first would never end, since they loop until stop.
    threads[3].join();
    threads[4].join();
    stop = true;
    for (int i = 0; i < 3; ++i)
        threads[(size_t) i].join();

    EXPECT_EQ (torn.load(), 0);
    // Two writers with 20000 rounds each give 40000. Two writers inside at once could lose an
    // increment and leave a sum short.
    EXPECT_EQ (a, 40000);
    EXPECT_EQ (b, 40000);
}

// Every way in to the read side, in every state the lock can be in for the reading thread:
// what it returns, and whether it counted the reader (and the count is back to none once the
// section ends). A blocking read while another thread writes waits, so it has no row here.
TEST (ReadWriteSpinLock, EachReadEntryInEachStateOfTheLock)
{
    enum class State { disabled, free, writtenHere, writtenElsewhere };
    enum class Entry { enterRead, tryEnterRead, scopedRead, scopedTryRead };

    struct Row
    {
        State state;
        Entry entry;
        bool taken;       // the read side was taken (the entry's result, entered for a scope)
        bool mayRead;     // ScopedTryReadLock::ok (the same as taken for the other entries)
    };

    // The taken and mayRead columns differ in two rows, the scoped try-read on a disabled lock and
    // the one under the thread's own write. mayRead is checked for the scoped try-read alone.
    const Row rows[] = {
        { State::disabled, Entry::enterRead, false, false },
        { State::disabled, Entry::tryEnterRead, false, false },
        { State::disabled, Entry::scopedRead, false, false },
        { State::disabled, Entry::scopedTryRead, false, true },
        { State::free, Entry::enterRead, true, true },
        { State::free, Entry::tryEnterRead, true, true },
        { State::free, Entry::scopedRead, true, true },
        { State::free, Entry::scopedTryRead, true, true },
        { State::writtenHere, Entry::enterRead, false, false },
        { State::writtenHere, Entry::tryEnterRead, false, false },
        { State::writtenHere, Entry::scopedRead, false, false },
        { State::writtenHere, Entry::scopedTryRead, false, true },
        { State::writtenElsewhere, Entry::tryEnterRead, false, false },
        { State::writtenElsewhere, Entry::scopedTryRead, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("state " + std::to_string ((int) row.state) + ", entry " + std::to_string ((int) row.entry));

        // A new lock for each row, so a reader left counted by one row cannot change the result of
        // the next.
        ReadWriteSpinLock lock;
        lock.setEnabled (row.state != State::disabled);

        std::atomic<bool> writing { false }, release { false };
        std::thread otherWriter;
        // Declared outside the branches so that the write section stays open through the switch,
        // and after the lock so that it is released before the lock is destroyed.
        std::optional<ReadWriteSpinLock::ScopedWriteLock> ownWrite;

        if (row.state == State::writtenElsewhere)
        {
            otherWriter = std::thread ([&] {
                ReadWriteSpinLock::ScopedWriteLock w (lock);
                writing = true;
                while (! release)
                    std::this_thread::yield();
            });

            while (! writing)
                std::this_thread::yield();
        }
        else if (row.state == State::writtenHere)
        {
            ownWrite.emplace (lock);
            ASSERT_TRUE (ownWrite->entered);
        }

        switch (row.entry)
        {
            case Entry::enterRead:
            case Entry::tryEnterRead:
            {
                const bool taken = row.entry == Entry::enterRead ? lock.enterRead() : lock.tryEnterRead();
                EXPECT_EQ (taken, row.taken);
                EXPECT_EQ (lock.getNumReaders(), row.taken ? 1 : 0);

                // exitRead pairs only with an entry that returned true; after a refused one there
                // is no counted reader to take away.
                if (taken)
                    lock.exitRead();
                break;
            }
            case Entry::scopedRead:
            {
                const ReadWriteSpinLock::ScopedReadLock r (lock);
                EXPECT_EQ (r.entered, row.taken);
                EXPECT_EQ (lock.getNumReaders(), row.taken ? 1 : 0);
                break;
            }
            case Entry::scopedTryRead:
            {
                const ReadWriteSpinLock::ScopedTryReadLock t (lock);
                EXPECT_EQ (t.entered, row.taken);
                EXPECT_EQ (t.ok(), row.mayRead);
                EXPECT_EQ (lock.getNumReaders(), row.taken ? 1 : 0);
                break;
            }
        }

        // The scopes ended with their case blocks and the raw entry was undone by exitRead, so a
        // count other than 0 means that an entry and its exit did not match.
        EXPECT_EQ (lock.getNumReaders(), 0);

        release = true;

        // Just the writtenElsewhere rows started a thread. It has to be joined before the next
        // row, because destroying a joinable std::thread ends the program and the thread still
        // uses this row's lock and flags.
        if (otherWriter.joinable())
            otherWriter.join();
    }
}
