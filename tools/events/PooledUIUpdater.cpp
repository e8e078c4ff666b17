#include "tools/events/PooledUIUpdater.h"

#include <thread>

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

PooledUIUpdater::SimpleTimer::SimpleTimer (PooledUIUpdater* u, bool shouldStart)
    : updater (u), updaterLifetime (u != nullptr ? u->lifetime : nullptr)
{
    masterReference.getSharedPointer (this);

    if (u != nullptr && shouldStart)
        startOrStop (true);
}

PooledUIUpdater::SimpleTimer::~SimpleTimer()
{
    // Derived timers have detached already (see detachFromUpdater): this catches the rest,
    // for its own part at least.
    detachFromUpdater();
}

void PooledUIUpdater::SimpleTimer::detachFromUpdater()
{
    if (detached.exchange (true))
        return;

    isRunning.store (false);

    // On the message thread (or with it held by the message-manager lock) no tick runs beside
    // this call, and the updater, which dies on this thread, is alive while the weak reference
    // says so; a tick that this call runs inside skips the timer from now on.
    if (updaterLifetime == nullptr || juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        if (auto* u = updater.get())
        {
            const juce::ScopedLock sl (u->timerLock);
            u->timers.remove (this);
        }

        masterReference.clear();
    }
    else
    {
        // Another thread: the message thread may destroy the updater meanwhile, so it is read
        // only while this use is counted in its lifetime block (its destructor waits for the
        // count). The thread waits for the tick's walk, which holds the timer lock; once the
        // lock is taken no tick is inside this timer, and its reference dies under the lock
        // that the tick's walk and the posted registrations read it under.
        auto& life = *updaterLifetime;
        life.usesInProgress.fetch_add (1);

        if (auto* u = life.updater.load())
        {
            u->numTimersWaitingToDetach.fetch_add (1);
            const juce::ScopedLock sl (u->timerLock);
            u->numTimersWaitingToDetach.fetch_sub (1);
            u->timers.remove (this);
            masterReference.clear();
        }
        else
        {
            masterReference.clear();
        }

        life.usesInProgress.fetch_sub (1);
    }

    updater = nullptr;
    updaterLifetime.reset();
}

void PooledUIUpdater::SimpleTimer::startOrStop (bool shouldStart)
{
    if (detached.load())
        return;

    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        // Off the message thread the weak reference is never read: the message thread may
        // destroy the updater and clear it meanwhile. The lifetime block's atomic says
        // whether the updater lives (only the pointer's value is read here, never the
        // updater).
        if (updaterLifetime == nullptr || updaterLifetime->updater.load() == nullptr)
            return;

        // The posted call checks the timer under the timer lock, under which a timer that
        // detaches on another thread clears its reference: it registers only a live timer.
        // The updater itself dies on the message thread, which is the one running the call.
        // The reference is copied, not made from the pointer: that would read the updater,
        // which the message thread may be destroying meanwhile.
        juce::WeakReference<SimpleTimer> safeThis (this);
        juce::WeakReference<PooledUIUpdater> safeUpdater (updater);

        juce::MessageManager::callAsync ([safeThis, safeUpdater, shouldStart]() {
            auto* target = safeUpdater.get();

            if (target == nullptr)
                return;

            const juce::ScopedLock sl (target->timerLock);

            if (auto* t = safeThis.get())
                t->applyRegistration (shouldStart);
        });

        return;
    }

    if (updater.get() == nullptr)
        return;

    applyRegistration (shouldStart);
}

void PooledUIUpdater::SimpleTimer::applyRegistration (bool shouldStart)
{
    auto* u = updater.get();

    if (u == nullptr || detached.load())
        return;

    isRunning.store (shouldStart);

    const juce::ScopedLock sl (u->timerLock);

    if (shouldStart)
        u->timers.add (this);
    else
        u->timers.remove (this);
}

PooledUIUpdater::PooledUIUpdater() : lifetime (std::make_shared<Lifetime>())
{
    lifetime->updater.store (this);
    masterReference.getSharedPointer (this);
    startTimer (tickIntervalMilliseconds);
}

PooledUIUpdater::~PooledUIUpdater()
{
    // No use from another thread starts now; the ones in progress end soon (a detach waits for
    // the timer lock, which no tick holds: ticks run on this thread) and must end before any
    // member goes.
    lifetime->updater.store (nullptr);

    while (lifetime->usesInProgress.load() > 0)
        std::this_thread::yield();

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

std::vector<PooledUIUpdater::SimpleTimer*> PooledUIUpdater::getRegisteredTimers() const
{
    const juce::ScopedLock sl (timerLock);
    return timers.getLive();
}

void PooledUIUpdater::timerCallback()
{
    {
        const juce::ScopedLock sl (timerLock);
        // A timer that began to detach (its destructor runs on another thread and waits for
        // this walk) is not called any more.
        timers.forEach ([] (SimpleTimer& t)
        {
            if (! t.detached.load())
                t.timerCallback();
        });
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
