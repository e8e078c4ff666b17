// The lock counter must see the blocking lock calls that std and JUCE make, or "never locks"
// tests pass while the audio thread waits on a mutex.
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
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

void lockHere (std::mutex& m) { const std::lock_guard<std::mutex> g (m); }

// A counter given an address counts the calls made from the code of the object holding it: a
// plug-in's own locks apart from its host's. std::atomic_load of a shared_ptr locks inside
// libstdc++ (its _Sp_locker), a std::mutex locks in the caller's code (here, the test program).
TEST (LockCounter, ACounterForOneObjectCountsOnlyTheCallsFromItsCode)
{
    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    const void* inLibstdcxx = dlsym (RTLD_DEFAULT, "_ZNSt10_Sp_lockerC1EPKv");
    ASSERT_NE (inLibstdcxx, nullptr);
    const void* inProgram = reinterpret_cast<const void*> (&lockHere);

    std::mutex m;
    auto shared = std::make_shared<int> (1);
    const auto lockInProgram = [&] { lockHere (m); };
    const auto lockInLibrary = [&] { EXPECT_EQ (*std::atomic_load (&shared), 1); };

    struct Case
    {
        const char* name;
        const void* object;
        std::function<void()> lock;
        int expected, all;
    };

    const auto both = [&] { lockInProgram(); lockInLibrary(); lockInProgram(); };

    const Case cases[] = {
        { "the program's lock, counting the program's", inProgram, lockInProgram, 1, 1 },
        { "the program's lock, counting the library's", inLibstdcxx, lockInProgram, 0, 1 },
        { "the library's lock, counting the library's", inLibstdcxx, lockInLibrary, 1, 1 },
        { "the library's lock, counting the program's", inProgram, lockInLibrary, 0, 1 },
        { "both, counting the library's", inLibstdcxx, both, 1, 3 },
        { "both, counting the program's", inProgram, both, 2, 3 },
    };

    for (const auto& c : cases)
    {
        const ScopedLockCounter all;
        {
            const ScopedLockCounter counter (c.object);
            EXPECT_TRUE (counter.hasFoundItsObject()) << c.name;
            c.lock();
            EXPECT_EQ (counter.getNumLocks(), c.expected) << c.name;
        }
        EXPECT_EQ (all.getNumLocks(), c.all) << c.name << ": a counter beside it counts every call";
    }
}

// A counter given an address that lies in no loaded object says so, as it can count nothing.
TEST (LockCounter, ACounterForAnAddressInNoObjectSaysItFoundNone)
{
    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    int onTheStack = 0;
    const auto onTheHeap = std::make_unique<int> (0);

    for (const void* address : { static_cast<const void*> (nullptr), static_cast<const void*> (&onTheStack), static_cast<const void*> (onTheHeap.get()) })
    {
        const ScopedLockCounter counter (address);
        EXPECT_FALSE (counter.hasFoundItsObject());
    }

    const ScopedLockCounter inProgram (reinterpret_cast<const void*> (&lockHere));
    EXPECT_TRUE (inProgram.hasFoundItsObject());
}

// The audio thread must never make a juce::Identifier from text: the string pool locks.
TEST (LockCounter, SeesTheStringPoolLockOfANewIdentifier)
{
    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns the lock functions";

    const juce::String text ("isPlaying");
    const ScopedLockCounter counter;
    const juce::Identifier id (text);
    EXPECT_GE (counter.getNumLocks(), 1) << "juce::Identifier looks its text up in the global string pool under a lock";
    EXPECT_EQ (id.toString(), text);
}
} // namespace
