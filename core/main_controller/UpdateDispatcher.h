#pragma once

#include "tools/events/LockfreeQueue.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace quor
{

/** Serves many message-thread updates with one 30 ms timer instead of one message per
    receiver: a triggered listener puts a weak reference to itself into a lock-free queue
    once, and the timer calls every live, uncancelled listener in queue order.

    Thread contract: Listener::triggerAsyncUpdate and cancelPendingUpdate from any thread
    (a push takes no lock and never allocates); the timer, setSuspended, construction and
    destruction on the message thread. Listeners are destroyed on the message thread.
*/
class UpdateDispatcher : private juce::Timer
{
public:
    static constexpr int timerIntervalMs = 30;
    static constexpr int queueCapacity = 8192;

    class Listener
    {
    public:
        explicit Listener (UpdateDispatcher* dispatcher);
        virtual ~Listener();

        /** Called on the message thread at the next tick after a trigger. */
        virtual void handleAsyncUpdate() = 0;

        /** Queues the listener once; a trigger after a cancel revives the queued update. */
        void triggerAsyncUpdate();

        /** Withdraws a queued update; returns whether it was already cancelled. */
        bool cancelPendingUpdate();

        bool isPending() const noexcept { return pending.load(); }

    private:
        friend class UpdateDispatcher;

        std::atomic<bool> cancelled { false };
        std::atomic<bool> pending { false };
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        juce::WeakReference<UpdateDispatcher> dispatcher;
    };

    explicit UpdateDispatcher (void* owner = nullptr);
    ~UpdateDispatcher() override;

    /** True stops the timer (nobody is called); false restarts it. */
    void setSuspended (bool shouldBeSuspended);

    /** One pass over the queue (the timer's work); public for tests that pump by hand. */
    void dispatchPendingUpdates();

    /** Passes over the queue so far (a test hook: tests wait for a number of ticks). */
    int getNumPasses() const noexcept { return numPasses.load(); }

    void* getOwner() const noexcept { return owner; }

private:
    void timerCallback() override { dispatchPendingUpdates(); }
    bool push (Listener* l);

    LockfreeQueue<juce::WeakReference<Listener>> queue { queueCapacity };
    void* owner;
    std::atomic<int> numQueued { 0 };
    std::atomic<int> numPasses { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateDispatcher)
    JUCE_DECLARE_NON_COPYABLE (UpdateDispatcher)
};

} // namespace quor
