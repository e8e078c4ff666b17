#include "tools/events/PooledUIUpdater.h"

namespace quor
{

PooledUIUpdater::Listener::~Listener()
{
    masterReference.clear();
}

PooledUIUpdater::Broadcaster::Broadcaster()
{
    // Create the weak-reference holder now, so that sending from the audio thread never
    // allocates and two threads never race to create it.
    masterReference.getSharedPointer (this);
}

PooledUIUpdater::Broadcaster::~Broadcaster()
{
    masterReference.clear(); // a queued entry of this broadcaster is skipped by the tick
}

void PooledUIUpdater::Broadcaster::setHandler (PooledUIUpdater* newUpdater)
{
    handler = newUpdater;
}

void PooledUIUpdater::Broadcaster::sendPooledChangeMessage() noexcept
{
    if (pending.load())
        return;

    auto* updater = handler.get();

    if (updater == nullptr)
        return;

    if (pending.exchange (true))
        return; // another thread queued it in the meantime

    // A full queue must not leave the mark set, or this broadcaster would never be queued again.
    if (! updater->enqueue (*this))
        pending.store (false);
}

void PooledUIUpdater::Broadcaster::addPooledListener (Listener* l)
{
    pooledListeners.add (l);
}

void PooledUIUpdater::Broadcaster::removePooledListener (Listener* l)
{
    pooledListeners.remove (l);
}

namespace
{
    /** Orders a timer's death on another thread against the message thread's check of a
        registration posted for it: the weak reference's pointer is a plain member, so the
        posted call reads it, and registers the timer, under this lock, and a timer dying off
        the message thread clears it under this lock. It is held for a pointer check and one
        list change, never across a wait: the updater's timer lock, taken inside, is only held
        by the message thread (which is the one running the posted call) or by a thread that
        holds the message-manager lock (which keeps the posted call from running at all). */
    juce::SpinLock& postedRegistrationLock()
    {
        static juce::SpinLock lock;
        return lock;
    }
}

PooledUIUpdater::SimpleTimer::SimpleTimer (PooledUIUpdater* u, bool shouldStart) : updater (u)
{
    masterReference.getSharedPointer (this);

    if (u != nullptr && shouldStart)
        startOrStop (true);
}

PooledUIUpdater::SimpleTimer::~SimpleTimer()
{
    // The derived part is already gone: a tick on the message thread must not reach this
    // timer from here on, so the weak reference dies first (the tick drops dead entries).
    // Off the message thread a registration posted earlier may be checking that reference
    // right now: it is cleared under the lock that check holds.
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        masterReference.clear();
    }
    else
    {
        const juce::SpinLock::ScopedLockType sl (postedRegistrationLock());
        masterReference.clear();
    }

    startOrStop (false);
    updater = nullptr;
}

void PooledUIUpdater::SimpleTimer::startOrStop (bool shouldStart)
{
    if (updater.get() == nullptr)
        return;

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        juce::WeakReference<SimpleTimer> safeThis (this);

        juce::MessageManager::callAsync ([safeThis, shouldStart]() {
            const juce::SpinLock::ScopedLockType sl (postedRegistrationLock());

            if (auto* t = safeThis.get())
                t->applyRegistration (shouldStart);
        });

        return;
    }

    applyRegistration (shouldStart);
}

void PooledUIUpdater::SimpleTimer::applyRegistration (bool shouldStart)
{
    auto* u = updater.get();

    if (u == nullptr)
        return;

    isRunning.store (shouldStart);

    const juce::ScopedLock sl (u->timerLock);

    if (shouldStart)
        u->timers.add (this);
    else
        u->timers.remove (this);
}

PooledUIUpdater::PooledUIUpdater()
{
    masterReference.getSharedPointer (this);
    startTimer (tickIntervalMilliseconds);
}

PooledUIUpdater::~PooledUIUpdater()
{
    masterReference.clear();
    stopTimer();
}

bool PooledUIUpdater::enqueue (Broadcaster& b) noexcept
{
    if (pendingBroadcasters.push (juce::WeakReference<Broadcaster> (&b)))
    {
        numQueued.fetch_add (1);
        return true;
    }

    numDroppedMessages.fetch_add (1);
    return false;
}

int PooledUIUpdater::getNumRegisteredTimers() const
{
    const juce::ScopedLock sl (timerLock);
    return timers.size();
}

void PooledUIUpdater::timerCallback()
{
    {
        const juce::ScopedLock sl (timerLock);
        timers.forEach ([] (SimpleTimer& t) { t.timerCallback(); });
    }

    // Only the entries queued before this point are delivered now: one that a listener
    // queues again waits for the next tick, so a listener that always resends cannot keep
    // the message thread inside this loop.
    const int numToDeliver = numQueued.load();
    int numPopped = 0;
    juce::WeakReference<Broadcaster> next;

    while (numPopped < numToDeliver && pendingBroadcasters.pop (next))
    {
        ++numPopped;
        auto* b = next.get();

        if (b == nullptr)
            continue;

        // Cleared first: a listener that sends again is queued for the next tick.
        b->pending.store (false);

        // A listener may remove listeners or destroy the broadcaster (the walk then stops).
        b->pooledListeners.forEach ([b] (Listener& l) { l.onPooledChange (b); });
    }

    numQueued.fetch_sub (numPopped);
}

} // namespace quor
