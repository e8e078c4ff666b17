#pragma once

#include <juce_events/juce_events.h>

namespace quor
{

/** Carries one status message at a time (a state number and a text) from any part of the
    engine to whatever shows it: the editor's deactivation overlay and the script error
    handler. Several posts before the message thread runs collapse into one delivery of the
    latest message.

    Once a critical error (state 8) was accepted it stays for the broadcaster's life; a later,
    different message is not delivered but handed to overlayMessageRejected, which logs it.

    Thread contract: postOverlayMessage from any thread (no blocking lock: a spin lock guards
    only the copy of the text); listeners are added, removed and called on the message
    thread, under a recursive lock so a listener may change the list while it is called.
*/
class OverlayMessageBroadcaster
{
public:
    enum State
    {
        AppDataDirectoryNotFound = 0,
        CriticalCustomErrorMessage = 8,
        SamplesNotInstalled = 9,
        SamplesNotFound = 10,
        IllegalBufferSize = 11,
        CustomErrorMessage = 12,
        CustomInformation = 13
    };

    class Listener
    {
    public:
        virtual ~Listener();
        virtual void overlayMessageSent (int state, const juce::String& message) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    OverlayMessageBroadcaster();
    virtual ~OverlayMessageBroadcaster();

    /** Stores the message and wakes the message thread; ignored (and logged) after a
        critical error. Any thread. */
    void postOverlayMessage (int state, const juce::String& message = {});

    void addOverlayListener (Listener* l);
    void removeOverlayListener (Listener* l);

    /** The fixed explanation of a state, or an empty text for states that carry their own. */
    static juce::String getOverlayTextMessage (int state);

    int getCurrentOverlayState() const noexcept { return currentState.load(); }

    /** Whether any post was accepted yet (the state and message above are then real). */
    bool hasAcceptedOverlayMessage() const noexcept { return anyAccepted.load(); }

    /** Whether the plug-in editor shows its overlay of these messages; off until the front
        end turns it on (the script error handler may turn it off again). */
    void setUseDefaultOverlay (bool shouldUse) noexcept { useDefaultOverlay.store (shouldUse); }
    bool isUsingDefaultOverlay() const noexcept { return useDefaultOverlay.load(); }
    juce::String getCurrentOverlayMessage() const;

    /** Messages that could not replace a latched critical error. */
    int getNumRejectedOverlayMessages() const noexcept { return numRejected.load(); }

protected:
    /** Called for a post that the latched critical error hides; writes it to the log. */
    virtual void overlayMessageRejected (int state, const juce::String& message);

private:
    struct InternalAsyncUpdater : public juce::AsyncUpdater
    {
        explicit InternalAsyncUpdater (OverlayMessageBroadcaster& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.deliver(); }
        OverlayMessageBroadcaster& owner;
    };

    void deliver();

    std::atomic<int> currentState { 0 };
    juce::String currentMessage;
    mutable juce::SpinLock messageLock;
    std::atomic<int> numRejected { 0 };
    std::atomic<bool> anyAccepted { false }, useDefaultOverlay { false };
    InternalAsyncUpdater internalUpdater { *this };
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (OverlayMessageBroadcaster)
};

} // namespace quor
