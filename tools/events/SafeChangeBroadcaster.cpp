/*
 * Delivers change notifications to weakly held listeners. An asynchronous send triggers the
 * dispatcher, whose callback on the message thread runs sendSynchronousChangeMessage, so both
 * kinds of send share one delivery loop. Adding or removing a listener updates the locked list
 * here and the pooled list of the base class.
 */
#include "tools/events/SafeChangeBroadcaster.h"

namespace quor
{

SafeChangeListener::~SafeChangeListener()
{
    // Turns weak references to this listener null before its base class is destroyed.
    masterReference.clear();
}

void SafeChangeListener::onPooledChange (PooledUIUpdater::Broadcaster* sender)
{
    changeListenerCallback (dynamic_cast<SafeChangeBroadcaster*> (sender));
}

SafeChangeBroadcaster::SafeChangeBroadcaster (const juce::String& n) : name (n) {}

SafeChangeBroadcaster::~SafeChangeBroadcaster()
{
    // The dispatcher calls back through a reference to this object, so no update may stay pending.
    dispatcher.cancelPendingUpdate();
    masterReference.clear();
}

void SafeChangeBroadcaster::addChangeListener (SafeChangeListener* listener)
{
    {
        const juce::ScopedLock sl (lock);

        bool present = false;
        for (const auto& l : listeners)
            present = present || l.get() == listener;

        if (! present)
            listeners.add (listener);
    }

    // Runs after the lock's scope has closed; the lock covers only this class's own list.
    addPooledListener (listener);
}

void SafeChangeBroadcaster::removeChangeListener (SafeChangeListener* listener)
{
    {
        const juce::ScopedLock sl (lock);
        listeners.removeIf ([listener] (const juce::WeakReference<SafeChangeListener>& l) { return l.get() == listener; });
    }

    removePooledListener (listener);
}

void SafeChangeBroadcaster::removeAllChangeListeners()
{
    dispatcher.cancelPendingUpdate();

    const juce::ScopedLock sl (lock);
    listeners.clear();
    listeners.minimiseStorageOverheads();
}

void SafeChangeBroadcaster::sendChangeMessage()
{
    dispatcher.triggerAsyncUpdate();
}

bool SafeChangeBroadcaster::isStillRegistered (SafeChangeListener* l) const
{
    for (const auto& r : listeners)
        if (r.get() == l)
            return true;

    return false;
}

void SafeChangeBroadcaster::sendSynchronousChangeMessage()
{
    // The dispatcher's callback arrives on the message thread and passes this check, so a
    // redirected send is delivered there and not posted again.
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        dispatcher.triggerAsyncUpdate();
        return;
    }

    // Being re-entrant, the lock lets a callback add or remove listeners during the delivery. One
    // added then is not in the snapshot and first hears the next send.
    const juce::ScopedLock sl (lock);

    // Dead entries go first; then each listener of a snapshot is called only while it is
    // still registered, so one removed by an earlier callback is never called.
    listeners.removeIf ([] (const juce::WeakReference<SafeChangeListener>& l) { return l.get() == nullptr; });
    const auto snapshot = listeners;

    for (const auto& ref : snapshot)
    {
        auto* l = ref.get();

        if (l != nullptr && isStillRegistered (l))
            l->changeListenerCallback (this);
    }
}

int SafeChangeBroadcaster::getNumListeners() const
{
    const juce::ScopedLock sl (lock);
    // Destroyed listeners still count until the next delivery purges their entries.
    return listeners.size();
}

} // namespace quor
