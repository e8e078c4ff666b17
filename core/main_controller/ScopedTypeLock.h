#pragma once

#include "tools/locks/LockHelpers.h"

#include <juce_core/juce_core.h>

namespace quor
{

/** Takes one of the main controller's five locks by type for a scope
    (LockHelpers::Type: 1 "ScriptLock", 2 "SampleLock", 3 "IteratorLock", 4 "AudioLock").

    - Nothing happens when `enabled` is false or when the calling thread already holds the lock.
    - A request that breaks the lock order (a higher lock held, the iterator lock while holding
      the sample lock, any lock while a background thread holds the message-manager lock, or
      the message lock itself) runs its section without the lock; the refusal is logged in
      debug builds.
    - Re-entry is by thread: another thread of the same kind waits for the lock.

    Thread contract: any thread but the audio thread's per-block path (which only tries the
    audio section). The holder record is written only by the thread entering or leaving.
*/
class LockHelpers::ScopedTypeLock
{
public:
    ScopedTypeLock (MainController& mc, int lockType, bool enabled = true);
    ScopedTypeLock (MainController* mc, int lockType, bool enabled = true);

    /** The form that never waits: when another thread holds the lock the guard takes nothing
        and mayRun() is false (the caller leaves its work for later). */
    struct TryOnly {};
    ScopedTypeLock (MainController* mc, int lockType, TryOnly);
    ~ScopedTypeLock();

    /** True when this guard entered the section (and will leave it). */
    bool holdsLock() const noexcept { return holds; }

    /** False only for the TryOnly form when another thread held the lock: otherwise the
        section may run (the lock entered here or held by this thread before, or, as with the
        waiting form, a request that broke the lock order runs without it). */
    bool mayRun() const noexcept { return ! refusedBusy; }

private:
    void take (bool enabled, bool wait);

    MainController* const mc;
    const int type;
    bool holds = false, refusedBusy = false;
    juce::CriticalSection* section = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedTypeLock)
};

} // namespace quor
