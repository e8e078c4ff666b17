// The lock counter must see the locks JUCE and the standard library take, above all the one
// behind juce::Identifier's string pool, and none of the try-locks and spin locks.
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

namespace
{
using quor::test::ScopedLockCounter;

#define QUOR_SKIP_WITHOUT_LOCK_COUNTING()                                            \
    if (! ScopedLockCounter::canCount())                                             \
        GTEST_SKIP() << "the sanitizers own the lock functions: locks are not counted"

TEST (LockCounter, CountsEachBlockingLockOnce)
{
    QUOR_SKIP_WITHOUT_LOCK_COUNTING();

    juce::CriticalSection section;
    std::mutex mutex;
    std::shared_mutex shared;

    struct Case { const char* label; std::function<void()> lock; };
    const Case cases[] = {
        { "juce::CriticalSection", [&] { const juce::ScopedLock sl (section); } },
        { "std::mutex", [&] { const std::lock_guard<std::mutex> l (mutex); } },
        { "std::shared_mutex, shared", [&] { const std::shared_lock<std::shared_mutex> l (shared); } },
        { "std::shared_mutex, exclusive", [&] { const std::unique_lock<std::shared_mutex> l (shared); } },
    };

    for (const auto& c : cases)
    {
        const ScopedLockCounter counter;
        c.lock();
        EXPECT_EQ (counter.getNumLocks(), 1) << c.label;
    }
}

TEST (LockCounter, TryLocksAndSpinLocksAreNotCounted)
{
    QUOR_SKIP_WITHOUT_LOCK_COUNTING();

    juce::CriticalSection section;
    juce::SpinLock spin;
    std::mutex mutex;

    const ScopedLockCounter counter;
    {
        const juce::ScopedTryLock sl (section);
        EXPECT_TRUE (sl.isLocked());
    }
    {
        const juce::SpinLock::ScopedLockType sl (spin);
    }
    EXPECT_TRUE (mutex.try_lock());
    mutex.unlock();
    EXPECT_EQ (counter.getNumLocks(), 0);
}

TEST (LockCounter, SeesTheStringPoolLockOfANewIdentifier)
{
    QUOR_SKIP_WITHOUT_LOCK_COUNTING();

    const juce::String text ("isPlaying");
    const ScopedLockCounter counter;
    const juce::Identifier id (text);
    EXPECT_GE (counter.getNumLocks(), 1) << "juce::Identifier looks its text up in the global string pool under a lock";
    EXPECT_EQ (id.toString(), text);
}

TEST (LockCounter, CountsOnlyTheCallingThread)
{
    QUOR_SKIP_WITHOUT_LOCK_COUNTING();

    std::mutex mutex;
    std::thread other; // made before counting: starting a thread may lock
    const ScopedLockCounter counter;
    int countedThere = -1;

    other = std::thread ([&]
    {
        const ScopedLockCounter there;
        mutex.lock();
        mutex.unlock();
        countedThere = there.getNumLocks();
    });

    const int afterStart = counter.getNumLocks();
    other.join();
    EXPECT_EQ (countedThere, 1);
    EXPECT_EQ (counter.getNumLocks(), afterStart) << "the other thread's lock is not this thread's";
}
} // namespace
