#pragma once

#include "tools/events/PooledUIUpdater.h"

namespace quor
{

class SafeChangeBroadcaster;

/** Hears a SafeChangeBroadcaster, always on the message thread. Held weakly: it may be
    destroyed at any time on the message thread and is then dropped from both lists. */
class SafeChangeListener : public PooledUIUpdater::Listener
{
public:
    ~SafeChangeListener() override;

    /** Forwards a pooled delivery (null when the sender is not a SafeChangeBroadcaster). */
    void onPooledChange (PooledUIUpdater::Broadcaster* sender) override;

    virtual void changeListenerCallback (SafeChangeBroadcaster* sender) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeChangeListener)
};

/** A change broadcaster with a name and weakly held listeners, that delivers on the
    message thread synchronously, asynchronously (several sends collapse into one
    delivery) or through a PooledUIUpdater.

    Thread contract:
    - sendChangeMessage may be called from any thread but posts a system message; real-time
      code uses sendPooledChangeMessage instead, which takes no lock and allocates nothing.
    - The broadcaster's re-entrant lock guards the listener list and is held during a
      delivery, so another thread that adds or removes a listener waits until it ends.
    - The pooled listener list has no lock: listeners are added and removed on the message
      thread.
*/
class SafeChangeBroadcaster : public PooledUIUpdater::Broadcaster
{
public:
    explicit SafeChangeBroadcaster (const juce::String& name = {});
    ~SafeChangeBroadcaster() override;

    const juce::String& getName() const noexcept { return name; }

    /** Adds the listener once, to this list and to the pooled list. */
    void addChangeListener (SafeChangeListener* listener);

    /** Removes the listener from this list and from the pooled list. */
    void removeChangeListener (SafeChangeListener* listener);

    /** Cancels a pending asynchronous delivery and empties this list (not the pooled list). */
    void removeAllChangeListeners();

    /** Any thread: the listeners are called later on the message thread. */
    void sendChangeMessage();

    /** Calls the listeners at once on the message thread; from any other thread it
        behaves like sendChangeMessage. */
    void sendSynchronousChangeMessage();

    /** From now on sendPooledChangeMessage reaches the same listeners through the updater. */
    void setPooledUpdater (PooledUIUpdater* updater) { setHandler (updater); }

    int getNumListeners() const;

private:
    struct AsyncBroadcaster : juce::AsyncUpdater
    {
        explicit AsyncBroadcaster (SafeChangeBroadcaster& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.sendSynchronousChangeMessage(); }
        SafeChangeBroadcaster& owner;
    };

    bool isStillRegistered (SafeChangeListener* l) const;

    const juce::String name;
    AsyncBroadcaster dispatcher { *this };
    juce::CriticalSection lock;
    juce::Array<juce::WeakReference<SafeChangeListener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SafeChangeBroadcaster)
};

} // namespace quor
