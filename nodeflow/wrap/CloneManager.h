#pragma once

#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_core/juce_core.h>

namespace nodeflow::wrap
{

/** What a clone container tells the nodes that follow its clone count: listeners are kept
    weakly (a destroyed one is skipped) and hear the count when they are added and
    whenever it changes.

    Thread contract: listeners are added, removed and told on the message thread; the
    destructor empties the list under the lock (write access, re-entrant for its holder).
*/
class clone_manager
{
public:
    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }
        virtual void numClonesChanged (int newNumClones) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    virtual ~clone_manager()
    {
        {
            const quor::ReadWriteSpinLock::ScopedWriteLock sl (lock);
            listeners.clear();
        }

        masterReference.clear();
    }

    /** Adds the listener (once) and tells it the current count. */
    virtual void addNumClonesListener (Listener* l)
    {
        if (l == nullptr)
            return;

        bool present = false;

        for (const auto& w : listeners)
            present = present || w.get() == l;

        if (! present)
            listeners.add (l);

        l->numClonesChanged (numClones);
    }

    void removeNumClonesListener (Listener* l)
    {
        listeners.removeIf ([l] (const juce::WeakReference<Listener>& w) { return w.get() == l || w.get() == nullptr; });
    }

    /** Stores the count and tells every listener that still exists. */
    void setNumClones (int newNumClones)
    {
        numClones = newNumClones;

        for (const auto& w : listeners)
            if (auto* l = w.get())
                l->numClonesChanged (newNumClones);
    }

    int getNumClones() const noexcept { return numClones; }

protected:
    quor::ReadWriteSpinLock lock;
    int numClones = 1;
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (clone_manager)
};

} // namespace nodeflow::wrap
