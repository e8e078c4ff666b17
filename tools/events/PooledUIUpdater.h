#pragma once

#include "tools/containers/WeakRegistrationList.h"
#include "tools/events/LockfreeQueue.h"
#include "tools/events/SuspendableTimer.h"

#include <atomic>
#include <memory>
#include <vector>

namespace quor
{

/** One message-thread timer per engine instance that ticks every 30 ms.

    Each tick first calls every registered SimpleTimer (editors, displays, the
    notification library's flush), then delivers the change messages that
    Broadcasters queued since the last tick, each broadcaster once.

    Thread contract:
    - The tick, every SimpleTimer callback and every onPooledChange run on the message thread.
    - Broadcaster::sendPooledChangeMessage may be called from any thread, the audio thread
      included: it takes no lock and allocates nothing (the queue is a LockfreeQueue of
      weak references, filled by any thread and emptied by the message thread alone).
    - `timers` is guarded by the updater's (re-entrant) lock, which is held while the
      SimpleTimer callbacks run.
    - Broadcasters, listeners and timers are held weakly: any of them may be destroyed at
      any time on the message thread. A timer that dies on another thread detaches first
      (SimpleTimer::detachFromUpdater), which waits for a tick that is walking the timers:
      that thread must not hold anything a timer callback waits for meanwhile.
    - The updater itself dies on the message thread, never from inside one of its own ticks.
      A timer on another thread uses it only through the updater's lifetime block (below):
      the destructor waits for those uses to end before any of its members go.
*/
class PooledUIUpdater : public SuspendableTimer
{
    struct Lifetime; // below, with the private members

public:
    static constexpr int tickIntervalMilliseconds = 30;
    static constexpr int queueCapacity = 8192;

    class Broadcaster;

    /** Receives pooled change messages on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener();
        virtual void onPooledChange (Broadcaster* sender) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    /** The sender of pooled change messages. However often it sends between two ticks,
        each of its listeners is called once on the next tick. */
    class Broadcaster
    {
    public:
        Broadcaster();
        virtual ~Broadcaster();

        /** Message thread. The updater that delivers this broadcaster's messages (null clears it). */
        void setHandler (PooledUIUpdater* updater);

        /** Any thread, lock- and allocation-free. Queues the broadcaster once with its
            updater; does nothing while it is already queued or when it has no live updater. */
        void sendPooledChangeMessage() noexcept;

        /** Message thread. Adds the listener unless it is already there (constant time). */
        void addPooledListener (Listener* l);

        /** Message thread, also from inside onPooledChange: the listener is not called again,
            the others of the delivery still are (constant time). */
        void removePooledListener (Listener* l);

        /** Counts the live listeners by walking the list (linear; for tests and diagnostics). */
        int getNumPooledListeners() const { return pooledListeners.size(); }
        bool isPending() const noexcept { return pending.load(); }

    private:
        friend class PooledUIUpdater;

        std::atomic<bool> pending { false };
        WeakRegistrationList<Listener> pooledListeners;
        juce::WeakReference<PooledUIUpdater> handler;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcaster)
        JUCE_DECLARE_NON_COPYABLE (Broadcaster)
    };

    /** A callback on every tick of an updater, instead of a juce::Timer of its own. */
    class SimpleTimer
    {
    public:
        /** Registers with the updater at once when it exists and shouldStart is true. A
            derived timer made off the message thread passes false and calls start() at the
            end of its own constructor: a registration posted from here may run, and the tick
            call timerCallback, before the derived part exists. */
        explicit SimpleTimer (PooledUIUpdater* updater, bool shouldStart = true);
        virtual ~SimpleTimer();

        /** Registers (true) or unregisters (false), in constant time. On the message thread
            (or with the message-manager lock held) it takes effect at once; from any other
            thread it is posted to the message thread and dropped if this timer is gone by
            then. A timer stopped during a tick is not called again by it; one started during
            a tick is called by it unless that tick called it already (a timer that stops and
            starts itself in its callback waits for the next tick). Timers are called in the
            order they were (re)started. */
        void startOrStop (bool shouldStart);
        void start() { startOrStop (true); }
        void stop() { startOrStop (false); }

        bool isTimerRunning() const noexcept { return isRunning.load(); }

        /** Unregisters this timer for good, from any thread, and returns once no tick is
            inside its callback: a tick walking the timers on the message thread finishes that
            walk first (without calling this timer again), and no later tick nor a
            registration posted earlier reaches it. Every derived timer calls it first in its
            destructor, before any of its members go: the base destructor calls it too, but
            only once the derived part is gone. */
        void detachFromUpdater();

        virtual void timerCallback() = 0;

    private:
        friend class PooledUIUpdater;

        void applyRegistration (bool shouldStart);

        std::atomic<bool> isRunning { false };
        std::atomic<bool> detached { false }; // the tick skips a timer once this is set
        juce::WeakReference<PooledUIUpdater> updater;
        std::shared_ptr<Lifetime> updaterLifetime; // for the detach off the message thread

        // Weak references to the timer, written out instead of JUCE_DECLARE_WEAK_REFERENCEABLE:
        // detachFromUpdater clears them, under the updater's timer lock when it runs off the
        // message thread (the tick's walk and posted registrations read them under that lock),
        // and the macro's master would clear them a second time from the destructor, outside it.
        juce::WeakReference<SimpleTimer>::Master masterReference;
        friend class juce::WeakReference<SimpleTimer>;

        JUCE_DECLARE_NON_COPYABLE (SimpleTimer)
    };

    /** Allocates the queue (std::bad_alloc when that fails) and starts ticking. */
    PooledUIUpdater();
    ~PooledUIUpdater() override;

    void timerCallback() override;

    /** Messages that were lost because the queue was full (the sender may send again). */
    int getNumDroppedMessages() const noexcept { return numDroppedMessages.load(); }

    /** Counts the live timers by walking the list (linear; for tests and diagnostics). */
    int getNumRegisteredTimers() const;

    /** The live timers in calling order (for tests and diagnostics). */
    std::vector<SimpleTimer*> getRegisteredTimers() const;

    /** Timers whose detachFromUpdater waits on another thread for a tick to end its walk
        (for tests and diagnostics). */
    int getNumTimersWaitingToDetach() const noexcept { return numTimersWaitingToDetach.load(); }

private:
    /** Shared by the updater and its timers, so that a timer on another thread than the
        message thread can learn whether the updater lives without reading it: such a use
        counts itself in, then reads `updater`; the destructor clears `updater`, then waits
        until no use is counted. A use that saw the updater ends before it is destroyed, and
        one that starts later sees null. */
    struct Lifetime
    {
        std::atomic<PooledUIUpdater*> updater { nullptr };
        std::atomic<int> usesInProgress { 0 };
    };

    bool enqueue (Broadcaster& b) noexcept;

    const std::shared_ptr<Lifetime> lifetime;

    juce::CriticalSection timerLock;
    WeakRegistrationList<SimpleTimer> timers;
    LockfreeQueue<juce::WeakReference<Broadcaster>> pendingBroadcasters { queueCapacity };
    std::atomic<int> numDroppedMessages { 0 };
    std::atomic<int> numQueued { 0 }; // counted after each successful push
    std::atomic<int> numTimersWaitingToDetach { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PooledUIUpdater)
    JUCE_DECLARE_NON_COPYABLE (PooledUIUpdater)
};

} // namespace quor
