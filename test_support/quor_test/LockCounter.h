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

    A counter made with the address of something in a shared object (a function it exports)
    counts only the calls made from that object's own code: a plug-in's locks apart from those of
    the host that calls it, or of the host's code the plug-in calls back.

    Thread contract: the count is per thread. Counters may nest, and a counter for one object
    leaves the others of its thread counting every call; a thread watches one object at a time.
*/
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;

    /** Counts only the calls made from the code of the object (executable or shared library)
        that holds this address. */
    explicit ScopedLockCounter (const void* addressInObject) noexcept;
    ~ScopedLockCounter() noexcept;

    /** The blocking lock calls made on this thread since this counter was created. */
    int getNumLocks() const noexcept;

    /** For a counter of one object's calls: false when the address lies in no loaded object
        (null, the heap, a stack), where it counts nothing at all. */
    bool hasFoundItsObject() const noexcept { return foundObject; }

    /** False in sanitizer builds, where the count stays 0. */
    static bool isAvailable() noexcept;

private:
    const int startCount;
    const void* const previousObject;
    const bool countsOneObject;
    bool foundObject = false;
};

} // namespace quor::test
