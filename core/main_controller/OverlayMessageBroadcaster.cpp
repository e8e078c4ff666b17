/*
 * Keeps the latest status message and passes it to listeners on the message thread. A post stores
 * state and text under messageLock, then triggers an async update, which ends in deliver; that
 * copies the pair and calls the live listeners. The locks nest in one order, listenerLock before
 * messageLock, and messageLock is released before a listener or the rejection hook runs, so both
 * may post or read the message.
 */
#include "OverlayMessageBroadcaster.h"

namespace quor
{

OverlayMessageBroadcaster::Listener::~Listener()
{
    // Nulls the weak references to this listener, so deliver finds an empty entry and drops it
    // when the listener was not removed first.
    masterReference.clear();
}

OverlayMessageBroadcaster::OverlayMessageBroadcaster() = default;

OverlayMessageBroadcaster::~OverlayMessageBroadcaster()
{
    // Comes first, so no queued update calls deliver on a broadcaster that is being torn down.
    internalUpdater.cancelPendingUpdate();
    const juce::ScopedLock sl (listenerLock);
    listeners.clear();
}

void OverlayMessageBroadcaster::postOverlayMessage (int state, const juce::String& message)
{
    bool accepted = false, rejected = false;

    {
        // State and text change together, so a delivery never pairs one post's state with another's text.
        const juce::SpinLock::ScopedLockType sl (messageLock);

        // Posting the latched error again with the same text leaves both flags false: it is
        // neither delivered again nor counted as rejected.
        if (currentState.load() == CriticalCustomErrorMessage)
            rejected = state != CriticalCustomErrorMessage || message != currentMessage;
        else
        {
            currentState.store (state);
            currentMessage = message;
            accepted = true;
            anyAccepted.store (true);
        }
    }

    if (accepted)
        internalUpdater.triggerAsyncUpdate();

    if (rejected)
    {
        // Runs on the posting thread, after messageLock is released: the spin lock is not
        // re-entrant, and an override may ask for the current message.
        numRejected.fetch_add (1);
        overlayMessageRejected (state, message);
    }
}

juce::String OverlayMessageBroadcaster::getCurrentOverlayMessage() const
{
    const juce::SpinLock::ScopedLockType sl (messageLock);
    return currentMessage;
}

void OverlayMessageBroadcaster::overlayMessageRejected (int state, const juce::String& message)
{
    juce::Logger::writeToLog ("Overlay message hidden by a critical error (state " + juce::String (state) + "): "
                              + (message.isNotEmpty() ? message : getOverlayTextMessage (state)));
}

void OverlayMessageBroadcaster::addOverlayListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void OverlayMessageBroadcaster::removeOverlayListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Walks backwards, so a removal does not shift entries still to be checked.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void OverlayMessageBroadcaster::deliver()
{
    const juce::ScopedLock sl (listenerLock);
    int state;
    juce::String message;

    {
        const juce::SpinLock::ScopedLockType ml (messageLock);
        state = currentState.load();
        message = currentMessage;
    }

    // With A, B, C, when A removes itself B moves to index 0, the check fails and B is called
    // next. A listener deleted in its own callback leaves a null entry, removed on the next pass.
    for (int i = 0; i < listeners.size();)
    {
        if (auto* l = listeners.getReference (i).get())
        {
            l->overlayMessageSent (state, message);

            // A listener that removed itself leaves its successor at this index.
            if (i < listeners.size() && listeners.getReference (i).get() == l)
                ++i;
        }
        else
        {
            listeners.remove (i);
        }
    }
}

juce::String OverlayMessageBroadcaster::getOverlayTextMessage (int state)
{
    switch (state)
    {
        case AppDataDirectoryNotFound:
            return "The application directory is not found. (The installation seems to be broken. Please reinstall this software.)";
        case SamplesNotInstalled:
            return "Please click below to install the samples from the downloaded archive or point to the location where you've already installed the samples.";
        case SamplesNotFound:
            return "The sample directory could not be located. \nClick below to choose the sample folder.";
        case IllegalBufferSize:
            return "The audio buffer size should be a multiple of " + juce::String (1) + ". Please adjust your audio settings";
        default:
            return {};
    }
}

} // namespace quor
