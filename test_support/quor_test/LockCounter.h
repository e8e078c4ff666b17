#pragma once

namespace quor::test
{

/** Counts the blocking lock calls made by the calling thread while it exists, so that a
    test can show a real-time path never waits for a lock: pthread_mutex_lock (under every
    juce::CriticalSection, std::mutex and JUCE's string pool) and the blocking pthread_rwlock
    calls (std::shared_mutex). Try-locks are not counted (the audio thread may try the audio
    lock), nor are spin locks, which never enter the system.

    How: the test programs define these functions and forward them to the C library's own
    (the linker pulls the definitions in with this class). Under the address or thread
    sanitizer, which own these functions, nothing is counted: canCount() says so.

    Thread contract: the count is per thread; counters may nest.
*/
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;
    ~ScopedLockCounter() noexcept;

    /** The blocking lock calls made on this thread since this counter was created. */
    int getNumLocks() const noexcept;

    /** False in builds where locks cannot be counted (the sanitizers). */
    static bool canCount() noexcept;

private:
    const int startCount;
};

} // namespace quor::test
