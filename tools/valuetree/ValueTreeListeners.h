#pragma once

#include "tools/valuetree/PropertyChangeRelay.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

namespace quor::valuetree
{

/** When a listener's callback runs. */
enum class AsyncMode
{
    Unregistered = 0, ///< after construction: nothing is reported (a RemoveListener still calls at once)
    Synchronously,    ///< inside the tree's change notification, on the thread that changed the tree (at the end of a GuardedTreeWrite under way on that thread)
    Asynchronously,   ///< later on the message thread, one call per queued change
    Coallescated      ///< later on the message thread, a burst of changes folded into one entry
};

/** The common base of the listeners below: a value-tree listener with an async
    updater for the deferred modes.

    Thread contract: synchronous callbacks run on whatever thread changes the
    tree, without a lock; during a GuardedTreeWrite on that thread they run once
    the write has let its lock go (a listener freed meanwhile is skipped). Queued changes are added under `pendingLock` from any
    thread and delivered on the message thread while that lock is held, so a
    queued callback must not wait for another thread that changes the same tree.
    The watched tree, the ids and the mode are set by the owner on one thread.

    Owners keep listeners as members: a listener registers itself in setCallback
    and unregisters in its destructor, after cancelling any pending delivery.
*/
class Base : public juce::ValueTree::Listener,
             public juce::AsyncUpdater
{
public:
    ~Base() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    AsyncMode getMode() const noexcept { return (AsyncMode) mode; }

protected:
    Base() = default;

    /** Moves this listener's registration from the tree it watched to another. */
    void watch (juce::ValueTree& watchedTree, const juce::ValueTree& newTree)
    {
        if (watchedTree.isValid())
            watchedTree.removeListener (this);

        watchedTree = newTree;
        watchedTree.addListener (this);
    }

    /** A synchronous callback: at once, or at the end of the GuardedTreeWrite under way on
        this thread. The call sees the listener's members as they are then. */
    void callSynchronously (std::function<void()> call);

    /** Runs the function that adds to the pending queue under the lock, then
        starts a delivery. Any thread. */
    template <typename AddFunction>
    void queueChange (AddFunction&& addToPending)
    {
        const juce::ScopedLock sl (pendingLock);
        addToPending();
        triggerAsyncUpdate();
    }

    /** Message thread: takes the pending queue under the lock and calls the
        function with each entry in order, still holding the lock. Entries that
        the calls queue go to the next delivery. */
    template <typename EntryType, typename CallFunction>
    void deliverPending (juce::Array<EntryType>& pending, CallFunction&& call)
    {
        const juce::ScopedLock sl (pendingLock);
        juce::Array<EntryType> taken;
        taken.swapWith (pending);

        for (const auto& e : taken)
            call (e);
    }

    juce::CriticalSection pendingLock;
    int mode = (int) AsyncMode::Unregistered;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Base)
    JUCE_DECLARE_NON_COPYABLE (Base)
};

/** Listens to a tree for the length of a loop over its children. */
class IterationProtector : public Base
{
public:
    explicit IterationProtector (const juce::ValueTree& treeToProtect);
    ~IterationProtector() override;

    void handleAsyncUpdate() override {}

private:
    juce::ValueTree tree;
};

/** Reports changes of listed properties of one tree (not of its children).

    All properties share one remembered last value: a change to the value the
    previous reported change had is not reported, whatever its property. In
    Coallescated mode the callback gets the identifier "Coallescated" (and
    usually a void value) once per delivery and reads the tree itself.

    Watching through a relay whose tree has a lock (PropertyChangeRelay::setTreeLock), every
    read of the tree here takes the lock's read side, only for the read: callbacks run
    outside it, so they may write the tree.
*/
class PropertyListener : public Base
{
public:
    using Callback = std::function<void (juce::Identifier, juce::var)>;

    PropertyListener() = default;
    ~PropertyListener() override;

    /** Watches the tree's properties with these ids (empty: every property) and
        reports their current values at once (see sendMessageForAllProperties). */
    void setCallback (juce::ValueTree treeToWatch, const juce::Array<juce::Identifier>& idsToWatch,
                      AsyncMode newMode, const Callback& newCallback);

    /** The same for the relay's tree, registered with the relay instead of the tree: for a
        listener made and freed on another thread than the one writing the tree. The listener
        keeps the relay until it goes or watches something else. */
    void setCallback (PropertyChangeRelay::Ptr relayToUse, const juce::ValueTree& relayedTree,
                      const juce::Array<juce::Identifier>& idsToWatch, AsyncMode newMode, const Callback& newCallback);

    /** Reports the current values: Synchronously every listed id (also ids the
        tree lacks, with a void value) or every property; Asynchronously only the
        listed properties the tree has; Coallescated one "Coallescated" call. */
    void sendMessageForAllProperties();

    static juce::Identifier getCoallescatedId();

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    void detach();

    /** The read side of the relay's tree lock for its length, when the relay has one: the
        tree's writers on other threads hold the write side. */
    struct ScopedTreeRead
    {
        explicit ScopedTreeRead (const PropertyChangeRelay::Ptr& relayOfTheTree);
        ~ScopedTreeRead();

        const std::shared_ptr<ReadWriteSpinLock> lock;
        const bool entered;
    };

    /** The listed properties' values (every property when none is listed), read together
        under the tree lock. */
    std::vector<std::pair<juce::Identifier, juce::var>> readProperties (const juce::Array<juce::Identifier>& listed) const;

    Callback callback;
    juce::ValueTree tree;
    PropertyChangeRelay::Ptr relay;
    juce::Array<juce::Identifier> ids;
    juce::Array<juce::Identifier> pending;
    juce::var lastValue;
};

/** Reports changes of listed properties of a tree and of every tree below it.
    An empty id list reports nothing. Coallescated mode reports nothing either. */
class RecursivePropertyListener : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree, juce::Identifier)>;

    RecursivePropertyListener() = default;
    ~RecursivePropertyListener() override;

    /** Starts watching; sends no initial message. */
    void setCallback (juce::ValueTree treeToWatch, const juce::Array<juce::Identifier>& idsToWatch,
                      AsyncMode newMode, const Callback& newCallback);

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

private:
    struct Entry
    {
        juce::ValueTree tree;
        juce::Identifier id;
    };

    juce::ValueTree tree;
    Callback callback;
    juce::Array<juce::Identifier> ids;
    juce::Array<Entry> pending;
};

/** Reports children added to or removed from a tree, with the child and whether
    it was added.

    Coallescated mode folds a burst of additions into one entry for the whole
    tree; its delivery reports every current child as added. Setting the
    callback reports the existing children as added.
*/
class ChildListener : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree, bool)>;

    ChildListener() = default;
    ~ChildListener() override;

    void setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, const Callback& newCallback);

    /** The parent of the last child reported synchronously. */
    juce::ValueTree getLastParent() const { return lastParent; }

    /** The index of the last child removed synchronously (-1 after a synchronous
        initial message of the recursive variant). */
    int getLastIndex() const noexcept { return lastIndex; }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

protected:
    virtual void sendAddMessageForAllChildren();

    struct Entry
    {
        juce::ValueTree tree;
        bool wasAdded;

        bool operator== (const Entry& other) const noexcept { return tree == other.tree && wasAdded == other.wasAdded; }
    };

    /** When set, changes anywhere below the watched tree are reported. */
    bool allowAnyParent = false;
    juce::Array<Entry> pending;
    juce::ValueTree tree;
    Callback callback;
    juce::ValueTree lastParent;
    int lastIndex = 0;
};

/** A ChildListener for the whole subtree that only reports children of the
    listed types (an empty list reports nothing). Its synchronous initial message
    walks the whole subtree, the watched tree itself included. */
class RecursiveTypedChildListener : public ChildListener
{
public:
    RecursiveTypedChildListener();

    void setTypesToWatch (const juce::Array<juce::Identifier>& types) { parentTypes = types; }

    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

protected:
    void sendAddMessageForAllChildren() override;

private:
    void reportSubtree (const juce::ValueTree& t);

    juce::Array<juce::Identifier> parentTypes;
};

/** Reports when a tree is removed from its parent or, in recursive mode, when it
    or one of its ancestors is removed from a tree below the root.

    A tree that has no parent yet is registered later on the message thread, so
    it can be watched once it has been added somewhere; a listener destroyed in
    between simply never registers. Asynchronously delivers on the message
    thread; every other mode (Unregistered included) calls at once.
*/
class RemoveListener : public Base
{
public:
    using Callback = std::function<void (juce::ValueTree&)>;

    RemoveListener() = default;
    ~RemoveListener() override;

    void setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, bool isRecursive, const Callback& newCallback);

    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void handleAsyncUpdate() override;

private:
    void registerWith (const juce::ValueTree& treeToWatch, AsyncMode newMode, bool isRecursive, const Callback& newCallback);

    bool recursive = false;
    Callback callback;
    juce::ValueTree listenedTree; ///< the parent of the watched tree, or its root in recursive mode
    juce::ValueTree watchedTree;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RemoveListener)
};

} // namespace quor::valuetree
