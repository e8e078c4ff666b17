#pragma once

#include <semaphore.h>

namespace quor
{

/** Wakes a worker thread from a thread that must not wait, the audio thread among them: a
    POSIX semaphore, whose post is an atomic increment and, when the worker sleeps on it, a
    futex wake. It takes no mutex, where juce::Thread::notify and juce::WaitableEvent::signal
    lock the event's mutex (a blocking lock the worker may hold).

    Each post lets one wait return; posts made while nobody waits are kept and let the next
    waits return at once, so a worker that looks for its work after every return misses none.

    Threads: post on any thread, the audio thread included (no lock, no allocation); wait on
    the worker alone.
*/
class WakeUpSemaphore
{
public:
    WakeUpSemaphore() noexcept;
    ~WakeUpSemaphore();

    void post() noexcept;

    /** Waits until a post or the time has passed; true when posted. */
    bool wait (int milliseconds) noexcept;

private:
    sem_t semaphore;

    WakeUpSemaphore (const WakeUpSemaphore&) = delete;
    WakeUpSemaphore& operator= (const WakeUpSemaphore&) = delete;
};

} // namespace quor
