/*
 * Carries pool changes to listeners through a single pending slot. sendChangeMessage fills the
 * slot, then either triggers the notifier, whose callback runs deliverPendingChange on the message
 * thread, or calls it directly. As there is one slot, changes posted before a delivery overwrite
 * each other and listeners get the last one.
 */
#include "compression/pools/PoolBase.h"

namespace quor
{

PoolBase::PoolBase (PoolHost& h, const FileHandlerBase& handler)
    : host (h), fileHandler (handler)
{
}

PoolBase::~PoolBase()
{
    // An update still queued would otherwise call back into a pool being destroyed.
    notifier.cancelPendingUpdate();
    masterReference.clear();
}

void PoolBase::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void PoolBase::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void PoolBase::sendChangeMessage (ChangeKind kind, juce::NotificationType type, const PoolReference& reference)
{
    const bool async = type == juce::sendNotificationAsync;

    // Returns before the slot is written, so a suspended change is lost rather than delayed;
    // synchronous ones still go out.
    if (notificationsSuspended && async)
        return;

    {
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        pendingKind = kind;
        pendingReference = reference;
    }

    if (async)
        notifier.triggerAsyncUpdate();
    else if (type != juce::dontSendNotification)
        deliverPendingChange();
}

void PoolBase::postChange (ChangeKind kind, const PoolReference& reference)
{
    sendChangeMessage (kind, juce::sendNotificationAsync, reference);
}

void PoolBase::deliverPendingChange()
{
    ChangeKind kind;
    PoolReference reference;
    {
        // Held for the copy alone, so a loading thread can post again while listeners run.
        const juce::SpinLock::ScopedLockType sl (pendingLock);
        kind = pendingKind;
        reference = pendingReference;
    }

    const juce::ScopedLock sl (listenerLock);

    // A copy, so that a listener may add or remove listeners from its callback.
    const auto currentListeners = listeners;

    for (auto& l : currentListeners)
    {
        // Null once the listener has been deleted, even by an earlier callback in this loop.
        auto* listener = l.get();

        if (listener == nullptr)
            continue;

        switch (kind)
        {
            case ChangeKind::EntryAdded:    listener->onEntryAdded (this); break;
            case ChangeKind::EntryRemoved:  listener->onEntryRemoved (this); break;
            case ChangeKind::EntryChanged:  listener->onEntryChanged (this, reference); break;
            case ChangeKind::EntryReloaded: listener->onEntryReloaded (this, reference); break;
        }
    }
}

} // namespace quor
