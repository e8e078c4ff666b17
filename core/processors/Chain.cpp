/*
 * Keeps a chain's module factory and its two listener lists, and empties a chain without deleting
 * the children in place. Listeners are held as weak references, so a deleted one leaves a null
 * entry that notify skips.
 */
#include "core/processors/Chain.h"

#include "core/processors/Processor.h"
#include "core/processors/TreeServices.h"

namespace quor
{

void Chain::setFactoryType (FactoryType* newFactoryType)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the factory and keep a
    // dangling pointer.
    if (newFactoryType != factory.get())
        factory.reset (newFactoryType);
}

void Chain::Handler::ListenerList::add (Listener* l)
{
    const juce::ScopedLock sl (lock);

    for (const auto& existing : items)
        if (existing.get() == l)
            return;

    items.add (l);
}

void Chain::Handler::ListenerList::remove (Listener* l)
{
    const juce::ScopedLock sl (lock);

    // Runs backwards so that a removal doesn't shift entries still to be visited.
    for (int i = items.size(); --i >= 0;)
        if (items.getReference (i).get() == l)
            items.remove (i);
}

void Chain::Handler::ListenerList::notify (EventType t, Processor* p)
{
    const juce::ScopedLock sl (lock);

    // CriticalSection is re-entrant, so the lock doesn't stop a callback from changing this list,
    // which would break the iteration.
    for (const auto& l : items)
        if (auto* live = l.get())
            live->processorChanged (t, p);
}

void Chain::Handler::addListener (Listener* l) { listeners.add (l); }
void Chain::Handler::removeListener (Listener* l) { listeners.remove (l); }
void Chain::Handler::addSecondaryListener (Listener* l) { secondaryListeners.add (l); }
void Chain::Handler::removeSecondaryListener (Listener* l) { secondaryListeners.remove (l); }
void Chain::Handler::notifyListeners (EventType t, Processor* p) { listeners.notify (t, p); }
void Chain::Handler::notifySecondaryListeners (EventType t, Processor* p) { secondaryListeners.notify (t, p); }

int Chain::Handler::getNumListeners() const
{
    const juce::ScopedLock sl (listeners.lock);
    // Includes entries whose listener has been deleted.
    return listeners.items.size();
}

void Chain::Handler::clearAsync (Processor* parentProcessor)
{
    const int n = getNumProcessors();

    if (parentProcessor != nullptr)
    {
        tree_services::ScopedTreeChangeLock sl (*parentProcessor->getMainController(), parentProcessor->isLive());
        parentProcessor->setLiveFlagRecursive (false);
    }

    for (int i = 0; i < n; ++i)
    {
        // Each removal moves the rest down, so index 0 is the next child; n was read before the
        // count began to fall.
        auto* p = getProcessor (0);

        if (p == nullptr)
            continue;

        remove (p, false);
        tree_services::processorRemoved (p);
    }
}

} // namespace quor
