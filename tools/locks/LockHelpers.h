#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace quor
{

class MainController;

/** The names of the engine's five lock types, the value thrown when a lock
    request breaks the lock order, and the order rules themselves.

    The main controller keeps one lock per type and checks every request against
    these rules before it locks; the catchers (its scoped type lock, the script
    language's lock statement) continue without the lock and report the message.
*/
struct LockHelpers
{
    /** Lock types: the index into the main controller's lock table. */
    enum Type
    {
        MessageLock = 0,
        ScriptLock,
        SampleLock,
        IteratorLock,
        AudioLock,
        numLockTypes
    };

    enum Reason
    {
        LockedBySameThread = 0,
        WhyULockMessageThread,
        MessageThreadIsLocked,
        PossibleDeadlock,
        SampleLockWhileIterating,
        numReasons
    };

    /** "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock";
        the empty identifier for any other value. */
    static juce::Identifier getLockName (int lockType);

    /** The reason's text ("LockedBySameThread", ...); empty for an unknown reason. */
    static juce::String getReasonText (int reason);

    /** Thrown by the lock-order check. */
    struct BadLockException
    {
        int lockType = 0;
        int reason = 0;

        /** "Error at acquiring " + lock name + ": " + reason text. */
        juce::String getErrorMessage() const;
    };

    /** What the lock-order check knows about the calling thread. */
    struct CallerState
    {
        bool isMessageThread = false;
        bool holdsMessageManagerLock = false;
        std::array<bool, numLockTypes> holds {}; ///< the lock types the caller's thread kind holds
    };

    /** The first rule a request for the lock type breaks, in the order the rules
        are checked, or nothing when the request may lock. */
    static std::optional<BadLockException> findLockOrderViolation (int lockType, const CallerState& caller);

    // The main controller's side, defined in core/main_controller/ScopedTypeLock.h:

    /** Takes a lock of the main controller by type for a scope. */
    class ScopedTypeLock;

    /** True when the calling thread holds the lock type of the controller (for "MessageLock":
        the caller is the message thread or holds the message-manager lock). */
    static bool isLockedBySameThread (const MainController& mc, int lockType);

    /** True on the message thread; elsewhere unless the caller holds the message-manager lock. */
    static bool isMessageLockFree();
};

} // namespace quor
