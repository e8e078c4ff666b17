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

    /** Work bound to targets that runs on another thread (the loading thread's deferred
        functions). The weak references it keeps to targets are made, read and cleared under
        one process-wide lock, so that a destructor on the message thread never clears a
        reference while that thread reads it; and a target can be revoked, which waits for the
        call of it that runs.

        Thread contract: every function may be called from any thread; only revoke waits.
    */
    struct BoundWork
    {
        /** A weak reference to the target, made under the lock. */
        static juce::WeakReference<Dispatchable> refer (Dispatchable* target);

        /** The reference's target, read under the lock (null when it is gone). */
        static Dispatchable* get (const juce::WeakReference<Dispatchable>& ref);

        /** The live target of the reference, now running on this thread until release; null
            (and nothing to release) when it is gone or waiting for deletion. */
        static Dispatchable* claim (const juce::WeakReference<Dispatchable>& ref);
        static void release (Dispatchable* claimed);

        /** Clears every weak reference to the target and returns once no thread but the
            caller runs a call claimed for it. A target whose work may run on another thread
            calls it first in its destructor, while it is whole. */
        static void revoke (Dispatchable& target);
    };

private:
    // Declared by hand rather than with JUCE_DECLARE_WEAK_REFERENCEABLE: its member clears the
    // references once more after the destructor, outside the lock that BoundWork reads under.
    juce::WeakReference<Dispatchable>::Master masterReference;
    friend class juce::WeakReference<Dispatchable>;
};

} // namespace quor
