/*
 * Decides whether a thread may take one of the engine's locks and words the refusal. The check
 * takes no lock itself: it compares the requested type with a snapshot of what the caller holds
 * and returns the first broken rule, whose message is built from the two name tables.
 */
#include "LockHelpers.h"

namespace quor
{

juce::Identifier LockHelpers::getLockName (int lockType)
{
    // Indexed by Type, so the order has to follow the enum.
    static const juce::Identifier names[] = { "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock" };

    if (lockType < 0 || lockType >= numLockTypes)
        return {};

    return names[lockType];
}

juce::String LockHelpers::getReasonText (int reason)
{
    static const char* texts[] = { "LockedBySameThread", "WhyULockMessageThread", "MessageThreadIsLocked",
                                   "PossibleDeadlock", "SampleLockWhileIterating" };

    if (reason < 0 || reason >= numReasons)
        return {};

    return texts[reason];
}

juce::String LockHelpers::BadLockException::getErrorMessage() const
{
    return "Error at acquiring " + getLockName (lockType).toString() + ": " + getReasonText (reason);
}

std::optional<LockHelpers::BadLockException> LockHelpers::findLockOrderViolation (int lockType, const CallerState& caller)
{
    if (lockType < 0 || lockType >= numLockTypes)
        return std::nullopt;

    const auto alreadyHeld = lockType == MessageLock ? (caller.isMessageThread || caller.holdsMessageManagerLock)
                                                     : caller.holds[(size_t) lockType];
    if (alreadyHeld)
        return BadLockException { lockType, LockedBySameThread };

    // Reached only when the caller doesn't hold the message lock, so a request for it never
    // passes.
    if (lockType == MessageLock)
        return BadLockException { lockType, WhyULockMessageThread };

    if (! caller.isMessageThread && caller.holdsMessageManagerLock)
        return BadLockException { lockType, MessageThreadIsLocked };

    if (lockType == IteratorLock)
    {
        // Only the sample lock matters here: holding the audio lock is fine.
        if (caller.holds[SampleLock])
            return BadLockException { lockType, SampleLockWhileIterating };

        return std::nullopt;
    }

    // Locks are taken in rising order: ScriptLock (1) is refused while AudioLock (4) is held, but
    // the reverse passes.
    for (int higher = lockType + 1; higher < numLockTypes; ++higher)
        if (caller.holds[(size_t) higher])
            return BadLockException { lockType, PossibleDeadlock };

    return std::nullopt;
}

} // namespace quor
