#pragma once

#include "core/processors/FactoryType.h"

#include <memory>

namespace quor
{

class Processor;

/** The second base (beside Processor) of processors that hold an ordered, changeable list
    of children of one family: modulator, effect and MIDI-processor chains, synth chains
    and synth groups. It gives access to the chain's handler and its module factory. */
class Chain
{
public:
    /** Adds, removes, moves, counts and clears the children of a chain and tells its
        listeners: after an addition, before a removal, at the start of a clear.

        Thread contract: each listener list has its own lock, so listeners may be added,
        removed and told from any thread; listeners run on the thread that changed the
        chain, with the list's lock held, and must not change the same list from the
        callback. Changes of the children themselves take the main controller's iterator
        lock and then its audio lock while the chain is live.
    */
    class Handler
    {
    public:
        enum EventType
        {
            ProcessorAdded = 0,
            ProcessorDeleted = 1,
            ProcessorBypassChanged = 2,
            Cleared = 3
        };

        class Listener
        {
        public:
            virtual ~Listener() = default;

            /** The processor is null for Cleared. */
            virtual void processorChanged (EventType t, Processor* p) = 0;

        private:
            JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
        };

        virtual ~Handler() = default;

        /** Inserts before the sibling when the sibling is in the chain, else at the end;
            sets the new child's parent and gives its subtree the chain's live state. */
        virtual void add (Processor* newProcessor, Processor* siblingToInsertBefore) = 0;

        /** Takes the processor out (it is no longer live) and deletes it when asked. */
        virtual void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) = 0;

        virtual Processor* getProcessor (int processorIndex) = 0;
        virtual const Processor* getProcessor (int processorIndex) const = 0;

        /** The base does nothing; the effect chain reorders. */
        virtual void moveProcessor (Processor* /*processorInChain*/, int /*delta*/) {}

        virtual int getNumProcessors() const = 0;

        /** Removes every child and tells the listeners (Cleared first). */
        virtual void clear() = 0;

        /** Takes every child out at once and hands each to deferred deletion on the message
            thread. With a parent, first clears the live flag of the parent's subtree under
            the iterator and audio locks (each only while the parent is live). */
        void clearAsync (Processor* parentProcessor = nullptr);

        /** Adding a listener that is already there changes nothing. */
        void addListener (Listener* l);
        void removeListener (Listener* l);
        void addSecondaryListener (Listener* l);
        void removeSecondaryListener (Listener* l);

        /** Calls every live listener in list order under the list's lock. */
        void notifyListeners (EventType t, Processor* p);
        void notifySecondaryListeners (EventType t, Processor* p);

        int getNumListeners() const;

    private:
        struct ListenerList
        {
            juce::CriticalSection lock;
            juce::Array<juce::WeakReference<Listener>> items;

            void add (Listener* l);
            void remove (Listener* l);
            void notify (EventType t, Processor* p);
        };

        ListenerList listeners;
        ListenerList secondaryListeners;
    };

    virtual ~Chain() = default;

    /** The processor that owns the chain (null for synth chains and synth groups). */
    virtual Processor* getParentProcessor() = 0;
    virtual const Processor* getParentProcessor() const = 0;

    virtual Handler* getHandler() = 0;
    virtual const Handler* getHandler() const = 0;

    /** Takes ownership; the previous factory is deleted (the same factory again changes nothing). */
    virtual void setFactoryType (FactoryType* newFactoryType);
    virtual FactoryType* getFactoryType() const { return factory.get(); }

private:
    std::unique_ptr<FactoryType> factory;
};

} // namespace quor
