#pragma once

#include "tools/dispatch/RootObject.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace quor
{

class MainController;
class Processor;

/** Tells interface parts on the message thread that the processor list changed (processors
    created, or the module tree cleared). Several sends before the message thread runs
    collapse into one notification that carries the last processor and event type.

    Thread contract: sendProcessorChangeMessage from any thread (two atomic stores and an
    async trigger); listeners are added, removed and called on the message thread, with the
    listener lock held and every notification of the controller's dispatch root suspended,
    so a listener must not wait for a thread that dispatches.
*/
class ProcessorChangeHandler : public juce::AsyncUpdater
{
public:
    enum EventType
    {
        treeChanged = 2,
        treeCleared = 3,
        noEvent = 4
    };

    class Listener : public dispatch::ListenerOwner
    {
    public:
        ~Listener() override;
        virtual void processorListChanged (Processor* changedProcessor, EventType type) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    explicit ProcessorChangeHandler (MainController& owner);
    ~ProcessorChangeHandler() override;

    /** Stores the processor and type and triggers the update; with synchronous set (message
        thread only) the listeners are told before this returns. */
    void sendProcessorChangeMessage (Processor* changedProcessor, EventType type, bool synchronous = false);

    void addProcessorChangeListener (Listener* l);
    void removeProcessorChangeListener (Listener* l);

    Processor* getPendingProcessor() const noexcept { return pendingProcessor.load(); }
    EventType getPendingEventType() const noexcept { return (EventType) pendingType.load(); }

    void handleAsyncUpdate() override;

private:
    MainController& mc;
    std::atomic<Processor*> pendingProcessor { nullptr };
    std::atomic<int> pendingType { noEvent };
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE (ProcessorChangeHandler)
};

} // namespace quor
