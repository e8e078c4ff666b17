/*
 * Each constructor goes through take(), which enters one controller lock and records the calling
 * thread as its holder in the kill-state handler; the destructor undoes both, but only for a guard
 * that really entered. The two query functions answer from that holder record, or from JUCE's
 * message manager where the message lock is concerned.
 */
#include "ScopedTypeLock.h"

#include "core/main_controller/MainController.h"

#include <juce_events/juce_events.h>

namespace quor
{

LockHelpers::ScopedTypeLock::ScopedTypeLock (MainController& m, int lockType, bool enabled)
    : ScopedTypeLock (&m, lockType, enabled)
{
}

LockHelpers::ScopedTypeLock::ScopedTypeLock (MainController* m, int lockType, bool enabled)
    : mc (m), type (lockType)
{
    take (enabled, true);
}

LockHelpers::ScopedTypeLock::ScopedTypeLock (MainController* m, int lockType, TryOnly)
    : mc (m), type (lockType)
{
    take (true, false);
}

void LockHelpers::ScopedTypeLock::take (bool enabled, bool wait)
{
    if (! enabled || mc == nullptr || type < 0 || type >= numLockTypes)
        return;

    auto& handler = mc->getKillStateHandler();

    // A nested guard leaves holds false, so its destructor neither clears the record nor exits the
    // section that the outer guard still relies on.
    if (handler.isLockHeldByCurrentThread (type))
        return;

    try
    {
        section = &mc->getLockForType (type);
    }
    catch (const BadLockException& e)
    {
        juce::ignoreUnused (e);
        DBG (e.getErrorMessage());
        return;
    }

    if (! wait)
    {
        if (! section->tryEnter())
        {
            refusedBusy = true;
            return;
        }
    }
    else
    {
        section->enter();
    }

    // Recorded only once the section is entered, so a thread still waiting is not listed as the
    // holder.
    handler.setLockState (type, true);
    holds = true;
}

LockHelpers::ScopedTypeLock::~ScopedTypeLock()
{
    if (! holds)
        return;

    // Marked free before the section is left, so the next holder never sees a stale entry.
    mc->getKillStateHandler().setLockState (type, false);
    section->exit();
}

bool LockHelpers::isLockedBySameThread (const MainController& mc, int lockType)
{
    if (lockType == MessageLock)
        return juce::MessageManager::existsAndIsCurrentThread() || juce::MessageManager::existsAndIsLockedByCurrentThread();

    return mc.getKillStateHandler().isLockHeldByCurrentThread (lockType);
}

bool LockHelpers::isMessageLockFree()
{
    // The message thread itself counts as free; false is left for another thread that has locked
    // the message manager.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return true;

    return ! juce::MessageManager::existsAndIsLockedByCurrentThread();
}

} // namespace quor
