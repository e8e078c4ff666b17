#pragma once

#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace quor::valuetree
{

/** A change of a tree that readers on other threads read under a ReadWriteSpinLock: the write
    side is held for the change itself, and the tree's listeners that take part are told after
    it is let go.

    JUCE's tree stores a change and tells its listeners in one call, so the write side would
    otherwise be held across every listener's work: a reader on another thread (a script on the
    audio thread) then waits for the whole listener chain, and a listener that waits for
    another lock (the script lock) while that lock's holder reads the tree never returns. The
    listeners that take part (PropertyChangeRelay, PropertyListener, RecursivePropertyListener
    and the content's layout watcher) hand their call to deferDelivery while a guarded write is
    under way on their thread; the outermost guarded write on the thread delivers them, in the
    order they came, once its lock is released. Each call sees the tree as it is then: with one
    change per guarded write, the value that change stored.

    Nested writes on the same thread (a listener that writes the tree, or a write inside a
    write) pass through the lock as before; their calls join the outer queue. A listener that
    writes during a delivery starts a guarded write of its own, delivered at its end, inside
    the listener's call, as the tree would have told it.

    A listener registered on the tree itself that does not take part still runs inside the
    write (the tree calls it directly).

    Thread contract: the queue is the thread's own (thread local); a guarded write and its
    deliveries run on the writing thread. Not for the audio thread: a deferred call is kept in
    a std::function.
*/
class GuardedTreeWrite
{
public:
    explicit GuardedTreeWrite (ReadWriteSpinLock& lockOfTheTree);

    /** Lets the lock go, then (outermost only) delivers the deferred calls. A call that
        throws ends the delivery; the calls after it are dropped, as the tree drops the
        listeners after one that throws. */
    ~GuardedTreeWrite() noexcept (false);

    /** Whether a guarded write is under way on the calling thread. */
    static bool isDeferring() noexcept;

    /** Keeps the call for the end of the outermost guarded write on this thread; calls at
        once when none is under way. */
    static void deferDelivery (std::function<void()> deliver);

    /** deferDelivery for a call on an object that may go before the write ends (a listener
        freed by another listener's call): the call is made if the object still lives then.
        Object is juce::WeakReference-able; the check runs on the writing thread. */
    template <typename Object, typename Call>
    static void deferWhileAlive (Object& object, Call&& call)
    {
        if (! isDeferring())
        {
            call (object);
            return;
        }

        deferDelivery ([self = juce::WeakReference<Object> (&object), call = std::forward<Call> (call)]() mutable
        {
            if (auto* o = self.get())
                call (*o);
        });
    }

    GuardedTreeWrite (const GuardedTreeWrite&) = delete;
    GuardedTreeWrite& operator= (const GuardedTreeWrite&) = delete;

private:
    std::optional<ReadWriteSpinLock::ScopedWriteLock> write;
};

} // namespace quor::valuetree
