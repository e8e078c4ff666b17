#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using quor::ReadWriteSpinLock;

TEST (ReadWriteSpinLock, DisabledLockLetsEveryoneThrough)
{
    ReadWriteSpinLock lock;
    lock.setEnabled (false);

    ReadWriteSpinLock::ScopedWriteLock w (lock);
    EXPECT_FALSE (w.entered);
    EXPECT_FALSE (lock.writeAccessIsLocked());

    std::thread reader ([&] {
        ReadWriteSpinLock::ScopedReadLock r (lock);
        EXPECT_FALSE (r.entered);
        ReadWriteSpinLock::ScopedTryReadLock t (lock);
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

    ReadWriteSpinLock::ScopedTryReadLock after (lock);
    EXPECT_TRUE (after.ok());
    EXPECT_TRUE (after.entered);
}

TEST (ReadWriteSpinLock, WriterWaitsForReadersToLeave)
{
    ReadWriteSpinLock lock;
    std::atomic<bool> writerDone { false };

    auto reader = std::make_unique<ReadWriteSpinLock::ScopedReadLock> (lock);
    ASSERT_TRUE (reader->entered);

    std::thread writer ([&] {
        ReadWriteSpinLock::ScopedWriteLock w (lock);
        writerDone = true;
    });

    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (writerDone.load());

    reader.reset();
    writer.join();
    EXPECT_TRUE (writerDone.load());
}

// Readers on several threads never see a half-written pair while writers on two
// threads update it: the lock must also keep a stray second writer out.
TEST (ReadWriteSpinLock, ConcurrentReadersAndWritersSeeConsistentData)
{
    ReadWriteSpinLock lock;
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

    for (int w = 0; w < 2; ++w)
        threads.emplace_back ([&] {
            for (int i = 0; i < 20000; ++i)
            {
                ReadWriteSpinLock::ScopedWriteLock wl (lock);
                ++a;
                ++b;
            }
        });

    threads[3].join();
    threads[4].join();
    stop = true;
    for (int i = 0; i < 3; ++i)
        threads[(size_t) i].join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (a, 40000);
    EXPECT_EQ (b, 40000);
}
