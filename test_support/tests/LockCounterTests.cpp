// The lock counter must see the blocking lock calls that std and JUCE make, or "never locks"
// tests pass while the audio thread waits on a mutex.
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace
{
using quor::test::ScopedLockCounter;

TEST (LockCounter, EachBlockingLockCountsAndTryLocksDoNot)
{
    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    std::mutex stdMutex;
    std::shared_mutex shared;
    juce::CriticalSection section;
    juce::SpinLock spin;

    struct Case
    {
        const char* name;
        std::function<void()> lock;
        int expected;
    };

    const Case cases[] = {
        { "std::mutex", [&] { const std::lock_guard<std::mutex> g (stdMutex); }, 1 },
        { "std::shared_mutex, shared", [&] { const std::shared_lock<std::shared_mutex> g (shared); }, 1 },
        { "std::shared_mutex, unique", [&] { const std::unique_lock<std::shared_mutex> g (shared); }, 1 },
        { "juce::CriticalSection", [&] { const juce::ScopedLock sl (section); }, 1 },
        { "two nested CriticalSection locks", [&] { const juce::ScopedLock a (section); const juce::ScopedLock b (section); }, 2 },
        { "juce::ScopedTryLock", [&] { const juce::ScopedTryLock sl (section); }, 0 },
        { "std::mutex::try_lock", [&] { if (stdMutex.try_lock()) stdMutex.unlock(); }, 0 },
        { "juce::SpinLock", [&] { const juce::SpinLock::ScopedLockType sl (spin); }, 0 },
        { "nothing", [] {}, 0 },
    };

    for (const auto& c : cases)
    {
        const ScopedLockCounter counter;
        c.lock();
        EXPECT_EQ (counter.getNumLocks(), c.expected) << c.name;
    }
}

TEST (LockCounter, CountsOnlyItsOwnThreadAndNests)
{
    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    std::mutex m;
    const ScopedLockCounter outer;

    std::thread other ([&] { for (int i = 0; i < 10; ++i) { const std::lock_guard<std::mutex> g (m); } });
    other.join();
    EXPECT_EQ (outer.getNumLocks(), 0) << "another thread's locks";

    {
        const ScopedLockCounter inner;
        const std::lock_guard<std::mutex> g (m);
        EXPECT_EQ (inner.getNumLocks(), 1);
    }

    EXPECT_EQ (outer.getNumLocks(), 1);
}
} // namespace
