#pragma once

#include "tools/threading/ReadWriteSpinLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

namespace quor::valuetree
{

/** Stays on one value tree for its owner's life and passes the tree's own property changes
    on to listeners that come and go on other threads than the one writing.

    JUCE's tree keeps its listeners in a plain array: adding or removing one on the message
    thread while a script thread's property change walks that array frees or moves what the
    walk reads. Here the tree's list is touched twice only (construction and destruction of
    the relay); the relayed list is guarded by a lock that each delivery holds, so once
    removeListener returns the listener is never called again.

    The relay keeps a handle of its own to the tree, and listeners made and freed on another
    thread keep the relay by a shared pointer: an owner that goes first (a script object
    whose look outlives it) leaves a relay that still stands until its last listener goes.

    Thread contract: construct where the tree's owner is made; add, remove and property
    changes on any thread; the last pointer may go on any thread once no other thread writes
    the tree. Relayed listeners are called on the writing thread with the relay's list lock
    held; a listener may add or remove relayed listeners during its call (one added then is
    first told of the next change, one removed then is not called again).

    Where several owners come and go on one tree (a script component and the component of the
    same name that a recompile makes, both on the interface's tree for that name), forTree
    gives them one relay: the old owner, freed on the message thread while the new one's
    script writes the tree, then only lets go of its share and leaves the tree's own list
    alone.

    The tree's owner may give the relay the lock its writers hold (the write side, around each
    change): listeners that read the tree on another thread (a valuetree::PropertyListener's
    delivery) then read it under the read side. The lock is shared, so it stands as long as the
    relay does. A change made in a GuardedTreeWrite is relayed after the write has let the lock
    go, so a relayed listener never holds up the tree's readers on other threads.

    Relayed: the watched tree's own property changes and the changes of its parent (the tree
    moved to another parent, or its parent was freed).
*/
class PropertyChangeRelay : private juce::ValueTree::Listener,
                            public std::enable_shared_from_this<PropertyChangeRelay>
{
public:
    using Ptr = std::shared_ptr<PropertyChangeRelay>;

    explicit PropertyChangeRelay (const juce::ValueTree& treeToWatch);
    ~PropertyChangeRelay() override;

    /** The relay that stands on this tree for every owner asking by forTree, made on first
        use. Relays given out here go on and off their trees under one lock, so two owners
        of one tree never change the tree's list at the same time either. */
    static Ptr forTree (const juce::ValueTree& tree);

    void addListener (juce::ValueTree::Listener* l);
    void removeListener (juce::ValueTree::Listener* l);

    int getNumListeners() const;

    /** Gives the relay the lock that guards the watched tree; the first one given stays (the
        owners of one tree share one lock). Any thread. */
    void setTreeLock (std::shared_ptr<ReadWriteSpinLock> lockOfTheTree);

    /** The lock that guards the watched tree, or null when its owner gave none. Any thread. */
    std::shared_ptr<ReadWriteSpinLock> getTreeLock() const;

private:
    using Call = std::function<void (juce::ValueTree::Listener&, juce::ValueTree&)>;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeParentChanged (juce::ValueTree& tree) override;

    /** Relays at once, or at the end of the guarded write under way on this thread when the
        tree has a lock. */
    void relayOrDefer (Call call);
    void relay (const Call& call);

    juce::ValueTree watched;
    juce::CriticalSection lock;
    std::vector<juce::ValueTree::Listener*> listeners;

    mutable juce::SpinLock treeLockGuard;
    std::shared_ptr<ReadWriteSpinLock> treeLock;
};

} // namespace quor::valuetree
