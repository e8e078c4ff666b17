#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

/** Something that deferred work can be bound to (usually a processor). Work queued for a
    Dispatchable holds it by weak reference and is dropped when the target is gone.

    Thread contract: the weak-reference master is created on the thread that first makes a
    weak reference and cleared by the destructor; targets are destroyed on the message
    thread (or while the audio is suspended), so the queues that hold them never race it.
*/
class Dispatchable
{
public:
    /** The result of a dispatched function, of a job and of a processor-bound call. */
    enum Status
    {
        OK = 0,
        NotExecuted,
        Aborted,
        Cancelled
    };

    using Function = std::function<Status (Dispatchable*)>;

    virtual ~Dispatchable();

    /** True once the target was handed over for deletion: bound work then does not run
        (processors answer their waiting-for-deletion flag). */
    virtual bool isWaitingForDeletion() const noexcept { return false; }

private:
    // Clears the weak references under its own lock, for a target whose work runs on the
    // loading thread (SampleManager::revokeBoundWork).
    friend class SampleManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Dispatchable)
};

} // namespace quor
