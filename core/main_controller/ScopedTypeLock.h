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
    ~ScopedTypeLock();

    /** True when this guard entered the section (and will leave it). */
    bool holdsLock() const noexcept { return holds; }

private:
    MainController* const mc;
    const int type;
    bool holds = false;
    juce::CriticalSection* section = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedTypeLock)
};

} // namespace quor
