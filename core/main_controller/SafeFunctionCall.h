#pragma once

#include "core/main_controller/Dispatchable.h"

namespace quor
{

/** A function bound to a processor by weak reference: it is never called for a target
    that is gone or waiting for deletion.

    Thread contract: call runs on whichever thread executes the deferred work (message,
    loading or scripting thread); the target is only deleted on the message thread after
    its waiting-for-deletion flag was set, so a live, unflagged target stays valid for the
    call when the deleting side waits for silence first.
*/
class SafeFunctionCall
{
public:
    enum Status
    {
        OK = Dispatchable::OK,
        cancelled = Dispatchable::Cancelled,
        processorGone = 2, ///< a target was given but no longer exists
        noProcessor = 3    ///< no target, or the target is waiting for deletion
    };

    SafeFunctionCall() = default;
    SafeFunctionCall (Dispatchable* target, Dispatchable::Function f);

    /** Calls the function with the target and returns its status, or processorGone /
        noProcessor without calling it. */
    int call() const;

    /** Calls the function with a target that the caller has resolved from this call's target
        and keeps alive for the call (the weak reference is not read again). */
    int callWithTarget (Dispatchable* resolvedTarget) const;

    bool hasTarget() const noexcept { return hadTarget; }

private:
    Dispatchable::Function function;
    juce::WeakReference<Dispatchable> target;
    bool hadTarget = false;
};

} // namespace quor
