/*
 * Gathers processor changes into one pending pair and hands it to weakly held listeners. A send
 * overwrites the pair, then triggers the async update or runs the handler directly; the handler
 * takes the pair, leaving null and noEvent behind, and walks the list under the lock.
 */
#include "ProcessorChangeHandler.h"

#include "core/main_controller/MainController.h"

namespace quor
{

ProcessorChangeHandler::Listener::~Listener()
{
    masterReference.clear();
}

ProcessorChangeHandler::ProcessorChangeHandler (MainController& owner) : mc (owner) {}

ProcessorChangeHandler::~ProcessorChangeHandler()
{
    cancelPendingUpdate();
}

void ProcessorChangeHandler::sendProcessorChangeMessage (Processor* changedProcessor, EventType type, bool synchronous)
{
    pendingType.store (type);
    pendingProcessor.store (changedProcessor);

    // A synchronous request from another thread falls back to the async path.
    if (synchronous && juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void ProcessorChangeHandler::addProcessorChangeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (auto& existing : listeners)
        if (existing.get() == l)
            return;

    listeners.add (l);
}

void ProcessorChangeHandler::removeProcessorChangeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void ProcessorChangeHandler::handleAsyncUpdate()
{
    const dispatch::RootObject::ScopedGlobalSuspender suspender (mc.getRootDispatcher(), "processor added / removed");

    // Taken before the calls, so a send from a listener starts a fresh notification.
    auto* processor = pendingProcessor.exchange (nullptr);
    const auto type = (EventType) pendingType.exchange (noEvent);

    // Nothing is pending when an earlier run has already taken the pair.
    if (processor == nullptr)
        return;

    const juce::ScopedLock sl (listenerLock);

    for (int i = 0; i < listeners.size();)
    {
        if (auto* l = listeners.getReference (i).get())
        {
            l->processorListChanged (processor, type);

            // The lock is re-entrant, so a listener may remove itself during its call. The index
            // advances only if the slot still holds l: when B of A, B, C leaves, C slides into
            // slot 1 and is called next.
            if (i < listeners.size() && listeners.getReference (i).get() == l)
                ++i;
        }
        else
        {
            listeners.remove (i);
        }
    }
}

} // namespace quor
