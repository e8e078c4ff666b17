#pragma once

namespace quor::test
{

/** Counts the blocking lock calls made by the calling thread while it exists, so that a
    test can show a real-time path never waits on a lock.

    Counted: pthread_mutex_lock (std::mutex, juce::CriticalSection, juce::WaitableEvent and
    everything else built on a pthread mutex), pthread_rwlock_rdlock and pthread_rwlock_wrlock.
    Try-locks are not counted: they never wait. juce::SpinLock is not counted either (it
    spins on an atomic and never enters the C library).

    How: the test programs that link the test support define those C functions and forward
    them to the C library's own (glibc keeps them under their __pthread_* names); the linker
    pulls the definitions in with this class. Under a sanitizer, which intercepts the same
    functions, nothing is counted and isAvailable() is false.

    Thread contract: the count is per thread. Counters may nest.
*/
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;
    ~ScopedLockCounter() noexcept;

    /** The blocking lock calls made on this thread since this counter was created. */
    int getNumLocks() const noexcept;

    /** False in sanitizer builds, where the count stays 0. */
    static bool isAvailable() noexcept;

private:
    const int startCount;
};

} // namespace quor::test
