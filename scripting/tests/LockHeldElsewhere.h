#pragma once

#include "quor_test/HangGuard.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace quor::test
{

/** Holds a lock (a processor's script lock, the controller's) on a thread of its own until
    released (or, should a call wait for the lock after all, until the guard gives up, so the
    test fails instead of hanging); isHolding() tells whether it still holds it. */
struct LockHeldElsewhere
{
    explicit LockHeldElsewhere (const juce::CriticalSection& lock)
        : holder ([this, &lock]
          {
              const juce::ScopedLock sl (lock);
              holding = true;
              lockTaken.signal();
              releaseEvent.wait (hangTimeoutMs);
              holding = false;
          })
    {
        taken = lockTaken.wait (hangTimeoutMs);
    }

    bool isHolding() const noexcept { return holding.load(); }

    ~LockHeldElsewhere() { release(); }

    void release()
    {
        releaseEvent.signal();

        if (holder.joinable())
            holder.join();
    }

    juce::WaitableEvent lockTaken, releaseEvent;
    std::atomic<bool> holding { false };
    std::thread holder;
    bool taken = false;
};

} // namespace quor::test
