#include "UpdateDispatcher.h"

namespace quor
{

UpdateDispatcher::Listener::Listener (UpdateDispatcher* d) : dispatcher (d)
{
    // The master is made here, so triggers on other threads only copy a counted pointer.
    juce::WeakReference<Listener> self (this);
    juce::ignoreUnused (self);
}

UpdateDispatcher::Listener::~Listener()
{
    masterReference.clear();
}

void UpdateDispatcher::Listener::triggerAsyncUpdate()
{
    // Cleared before the pending test: a re-trigger of a cancelled, still queued update keeps it.
    cancelled.store (false);

    if (pending.exchange (true))
        return;

    auto* d = dispatcher.get();

    if (d == nullptr || ! d->push (this))
        pending.store (false);
}

bool UpdateDispatcher::Listener::cancelPendingUpdate()
{
    if (! pending.load())
        return cancelled.load();

    return cancelled.exchange (true);
}

UpdateDispatcher::UpdateDispatcher (void* ownerToUse) : owner (ownerToUse)
{
    juce::WeakReference<UpdateDispatcher> self (this);
    juce::ignoreUnused (self);
    startTimer (timerIntervalMs);
}

UpdateDispatcher::~UpdateDispatcher()
{
    juce::WeakReference<Listener> dropped;

    while (queue.pop (dropped))
        if (auto* l = dropped.get())
            l->pending.store (false);

    stopTimer();
    masterReference.clear();
}

bool UpdateDispatcher::push (Listener* l)
{
    if (! queue.push (juce::WeakReference<Listener> (l)))
        return false;

    numQueued.fetch_add (1);
    return true;
}

void UpdateDispatcher::setSuspended (bool shouldBeSuspended)
{
    if (shouldBeSuspended)
        stopTimer();
    else
        startTimer (timerIntervalMs);
}

void UpdateDispatcher::dispatchPendingUpdates()
{
    juce::WeakReference<Listener> next;

    // Only what was queued when the pass began: a listener that triggers itself again waits for the next tick.
    for (auto budget = numQueued.load(); budget > 0 && queue.pop (next); --budget)
    {
        numQueued.fetch_sub (1);
        auto* l = next.get();

        if (l == nullptr)
            continue;

        l->pending.store (false);

        if (! l->cancelled.load())
            l->handleAsyncUpdate();
    }

    numPasses.fetch_add (1);
}

} // namespace quor
