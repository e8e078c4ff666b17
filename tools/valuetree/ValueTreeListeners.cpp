/*
 * Turns value-tree notifications into callbacks that run at once or later on the message thread. A
 * setCallback stores the callback and the mode and registers the listener; the valueTree overrides
 * then filter each change and act by mode. Deferred changes go into a pending array under
 * pendingLock and handleAsyncUpdate empties it, except in RemoveListener, which has no array and
 * just triggers the update. The listeners that hold a callback cancel a pending update before they
 * unregister.
 */
#include "ValueTreeListeners.h"

#include "tools/valuetree/GuardedTreeWrite.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::valuetree
{

Base::~Base()
{
    // Runs after the derived destructor, so it also drops an update triggered between the derived
    // class's own cancel and its removeListener.
    cancelPendingUpdate();
}

void Base::callSynchronously (std::function<void()> call)
{
    // The stored call already holds its own pointer to the listener, so the Base reference handed
    // in is not needed.
    GuardedTreeWrite::deferWhileAlive (*this, [call = std::move (call)] (Base&) { call(); });
}

//==============================================================================
IterationProtector::IterationProtector (const juce::ValueTree& treeToProtect)
    : tree (treeToProtect)
{
    // JUCE keeps listeners per ValueTree handle, so the registration sits on this member and must
    // be removed from the same member.
    tree.addListener (this);
}

IterationProtector::~IterationProtector()
{
    tree.removeListener (this);
}

//==============================================================================
namespace value_tree_listeners_detail
{
// Copies the child handles, so callbacks can add, remove or reorder children while the caller
// loops over the copy.
juce::Array<juce::ValueTree> childrenOf (const juce::ValueTree& t)
{
    juce::Array<juce::ValueTree> children;
    for (const auto& c : t)
        children.add (c);
    return children;
}
} // namespace value_tree_listeners_detail

//==============================================================================
PropertyListener::~PropertyListener()
{
    // Cancelled while the members that handleAsyncUpdate reads still exist.
    cancelPendingUpdate();
    detach();
}

// The listener is registered either with the relay or with the tree, and a non-null relay tells
// which. Call it before relay or tree is overwritten, or the old registration can no longer be
// found.
void PropertyListener::detach()
{
    if (relay != nullptr)
        relay->removeListener (this);
    else
        tree.removeListener (this);

    relay = nullptr;
}

juce::Identifier PropertyListener::getCoallescatedId()
{
    static const juce::Identifier id ("Coallescated");
    return id;
}

void PropertyListener::setCallback (juce::ValueTree treeToWatch, const juce::Array<juce::Identifier>& idsToWatch,
                                    AsyncMode newMode, const Callback& newCallback)
{
    // Has to come before watch, which removes a registration from the tree but knows nothing of
    // the relay.
    detach();
    watch (tree, treeToWatch);

    ids = idsToWatch;
    callback = newCallback;
    mode = (int) newMode;

    // Comes last because it uses the tree, ids, callback and mode set above.
    sendMessageForAllProperties();
}

void PropertyListener::setCallback (PropertyChangeRelay::Ptr relayToUse, const juce::ValueTree& relayedTree,
                                    const juce::Array<juce::Identifier>& idsToWatch, AsyncMode newMode, const Callback& newCallback)
{
    detach();
    // Plain assignment instead of watch: changes arrive through the relay, and registering with
    // the tree as well would report each one twice.
    tree = relayedTree;
    ids = idsToWatch;
    callback = newCallback;
    mode = (int) newMode;
    relay = std::move (relayToUse);

    if (relay != nullptr)
        relay->addListener (this);

    sendMessageForAllProperties();
}

void PropertyListener::sendMessageForAllProperties()
{
    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
        {
            if (! callback)
                return;

            // The values are read first and reported after: a callback may write the tree.
            for (const auto& [id, value] : readProperties (ids))
                callback (id, value);

            return;
        }

        case AsyncMode::Asynchronously:
        {
            // Only the names: the delivery reads the values.
            juce::Array<juce::Identifier> present;

            {
                // The read lock is let go before queueChange takes pendingLock. A writer takes the
                // two in the opposite order, tree lock first, so holding both here could deadlock.
                const ScopedTreeRead read (relay);

                for (int i = 0; i < tree.getNumProperties(); ++i)
                {
                    const auto id = tree.getPropertyName (i);

                    if (ids.isEmpty() || ids.contains (id))
                        present.add (id);
                }
            }

            // Replaces whatever was queued; the names present now cover the initial report.
            queueChange ([&] { pending = present; });
            return;
        }

        case AsyncMode::Coallescated:
            queueChange ([this] { pending = { getCoallescatedId() }; });
            return;

        case AsyncMode::Unregistered:
        default:
            return;
    }
}

void PropertyListener::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& id)
{
    // JUCE also notifies about properties of trees further down, and those are filtered out here.
    if (changedTree != tree)
        return;

    if (! ids.isEmpty() && ! ids.contains (id))
        return;

    juce::var newValue;
    // Tells a removed property from one that holds a void value. A removal reads as void and skips
    // the comparison, so it is reported even when lastValue is void.
    bool held = false;

    {
        const ScopedTreeRead read (relay);
        newValue = tree[id];
        held = tree.hasProperty (id);
    }

    // A property read from outside may be a text where the last value was a double.
    if (held && parser_text::equals (lastValue, newValue))
        return;

    // Stored before the mode is looked at, so a later change is compared with this one even if its
    // callback has yet to run.
    lastValue = newValue;

    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
            // id and newValue are captured by value because the call may run after this
            // notification has returned. The callback is tested when the call runs, not when it is
            // stored.
            callSynchronously ([this, id, newValue]
            {
                if (callback)
                    callback (id, newValue);
            });
            break;

        case AsyncMode::Asynchronously:
            // Capturing by reference is enough, as queueChange runs the function before it
            // returns. Three writes to one property before a delivery leave one entry, and the
            // callback gets the value found at delivery.
            queueChange ([&] { pending.addIfNotAlreadyThere (id); });
            break;

        case AsyncMode::Coallescated:
            queueChange ([this] { pending.addIfNotAlreadyThere (getCoallescatedId()); });
            break;

        case AsyncMode::Unregistered:
        default:
            break;
    }
}

void PropertyListener::handleAsyncUpdate()
{
    // The queue is taken first and the tree read after, outside the queue's lock: a writer
    // holding the tree's lock queues its change under that lock while this reads.
    juce::Array<juce::Identifier> taken;

    {
        const juce::ScopedLock sl (pendingLock);
        // Leaves pending empty, so changes queued during the callbacks below go to the next
        // delivery.
        taken.swapWith (pending);
    }

    for (const auto& id : taken)
    {
        // Each value is read under its own short lock, which is released before the callback so
        // that the callback can write the tree.
        juce::var value;

        {
            const ScopedTreeRead read (relay);
            value = tree[id];
        }

        if (callback)
            callback (id, value);
    }
}

// entered is worked out from lock, so lock must stay declared first in the struct. Without a relay
// or a tree lock, entered is false and the destructor does nothing.
PropertyListener::ScopedTreeRead::ScopedTreeRead (const PropertyChangeRelay::Ptr& relayOfTheTree)
    : lock (relayOfTheTree != nullptr ? relayOfTheTree->getTreeLock() : nullptr),
      entered (lock != nullptr && lock->enterRead())
{
}

PropertyListener::ScopedTreeRead::~ScopedTreeRead()
{
    // Pairs with a successful enterRead; leaving a lock that was not entered would upset its count
    // of readers.
    if (entered)
        lock->exitRead();
}

std::vector<std::pair<juce::Identifier, juce::var>> PropertyListener::readProperties (const juce::Array<juce::Identifier>& listed) const
{
    std::vector<std::pair<juce::Identifier, juce::var>> values;
    // Held for the whole loop, so a writer that uses the tree lock cannot change one property
    // between the reads of two others.
    const ScopedTreeRead read (relay);

    if (! listed.isEmpty())
    {
        for (const auto& id : listed)
            values.emplace_back (id, tree[id]);
    }
    else
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto id = tree.getPropertyName (i);
            values.emplace_back (id, tree[id]);
        }
    }

    return values;
}

//==============================================================================
RecursivePropertyListener::~RecursivePropertyListener()
{
    cancelPendingUpdate();
    tree.removeListener (this);
}

void RecursivePropertyListener::setCallback (juce::ValueTree treeToWatch, const juce::Array<juce::Identifier>& idsToWatch,
                                             AsyncMode newMode, const Callback& newCallback)
{
    // Moves the registration first; from here on, changes anywhere below the new tree arrive at
    // valueTreePropertyChanged.
    watch (tree, treeToWatch);

    ids = idsToWatch;
    callback = newCallback;
    mode = (int) newMode;
}

void RecursivePropertyListener::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& id)
{
    if (! ids.contains (id))
        return;

    if (mode == (int) AsyncMode::Synchronously)
    {
        // Copies the tree handle, since the reference is good just for the notification and the
        // call may be put off until a GuardedTreeWrite ends.
        callSynchronously ([this, changed = changedTree, id]
        {
            if (callback)
                callback (changed, id);
        });
    }
    else if (mode == (int) AsyncMode::Asynchronously)
    {
        // Repeats are kept, unlike in PropertyListener: two writes to the same property give two
        // entries and two calls. An entry carries no value, so the callback reads the tree as it
        // is at delivery.
        queueChange ([&] { pending.add ({ changedTree, id }); });
    }
}

void RecursivePropertyListener::handleAsyncUpdate()
{
    deliverPending (pending, [this] (const Entry& e) {
        if (callback)
            callback (e.tree, e.id);
    });
}

//==============================================================================
ChildListener::~ChildListener()
{
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ChildListener::setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, const Callback& newCallback)
{
    mode = (int) newMode;
    watch (tree, treeToWatch);
    callback = newCallback;

    // Virtual, so the recursive variant sends its own initial report. It needs the tree, mode and
    // callback set above.
    sendAddMessageForAllChildren();
}

void ChildListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Additions deeper in the tree arrive here too; they pass just when allowAnyParent is set.
    if (! callback || (parent != tree && ! allowAnyParent))
        return;

    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
            // Set before the call so that the callback can ask getLastParent where the child went.
            lastParent = parent;
            callback (child, true);
            break;

        case AsyncMode::Asynchronously:
            queueChange ([&] { pending.add ({ child, true }); });
            break;

        case AsyncMode::Coallescated:
            // One entry for the whole tree, however many children arrive; it is
            // delivered like any other change rather than waiting for a removal.
            queueChange ([this] { pending.addIfNotAlreadyThere ({ tree, true }); });
            // Three additions in a row leave one entry holding the watched tree, and the delivery
            // then reports the children it finds.
            break;

        case AsyncMode::Unregistered:
        default:
            break;
    }
}

void ChildListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (! callback || (parent != tree && ! allowAnyParent))
        return;

    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
            // Index and parent are stored first because the callback can no longer get them from
            // the child, which is already detached.
            lastIndex = index;
            lastParent = parent;
            callback (child, false);
            break;

        case AsyncMode::Asynchronously:
        case AsyncMode::Coallescated:
            // Removals are queued one by one in both modes: a removed child cannot be found
            // through the tree later, so its entry has to keep the handle.
            queueChange ([&] { pending.add ({ child, false }); });
            break;

        case AsyncMode::Unregistered:
        default:
            break;
    }
}

void ChildListener::handleAsyncUpdate()
{
    deliverPending (pending, [this] (const Entry& e) {
        if (! callback)
            return;

        // An entry for the watched tree itself stands for all its children.
        if (e.tree == tree)
        {
            // Reports the children present at delivery, not those present when the entry was
            // queued.
            for (const auto& c : value_tree_listeners_detail::childrenOf (tree))
                callback (c, e.wasAdded);
        }
        else
        {
            callback (e.tree, e.wasAdded);
        }
    });
}

void ChildListener::sendAddMessageForAllChildren()
{
    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
        {
            if (! callback)
                return;

            // Stays registered on the tree until the loop is done; its overrides do nothing with
            // what they receive.
            IterationProtector protector (tree);

            for (const auto& c : value_tree_listeners_detail::childrenOf (tree))
                callback (c, true);

            return;
        }

        case AsyncMode::Asynchronously:
            queueChange ([this] {
                // The queue is emptied first, so a child added earlier and still waiting is not
                // reported twice.
                pending.clear();

                for (const auto& c : tree)
                    pending.addIfNotAlreadyThere ({ c, true });
            });
            return;

        case AsyncMode::Coallescated:
            // Replaces the queue with the single entry that stands for all children.
            queueChange ([this] { pending = { Entry { tree, true } }; });
            return;

        case AsyncMode::Unregistered:
        default:
            return;
    }
}

//==============================================================================
RecursiveTypedChildListener::RecursiveTypedChildListener()
{
    // Lets the base class pass on changes from any depth; the overrides below then filter by type.
    allowAnyParent = true;
}

void RecursiveTypedChildListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // The list is matched against the type of the child itself, not of its parent.
    if (parentTypes.contains (child.getType()))
        ChildListener::valueTreeChildAdded (parent, child);
}

void RecursiveTypedChildListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parentTypes.contains (child.getType()))
        ChildListener::valueTreeChildRemoved (parent, child, index);
}

void RecursiveTypedChildListener::sendAddMessageForAllChildren()
{
    // The walk through the subtree belongs to the synchronous mode; the other modes leave the
    // initial message to the base class.
    if (mode != (int) AsyncMode::Synchronously)
    {
        ChildListener::sendAddMessageForAllChildren();
        return;
    }

    if (callback)
        reportSubtree (tree);
}

// Reports a tree before its children. The children are copied after the callback for their parent
// has run, so those it has just added are walked too.
void RecursiveTypedChildListener::reportSubtree (const juce::ValueTree& t)
{
    lastParent = t.getParent();
    // Nothing was removed here, so no index applies.
    lastIndex = -1;

    if (parentTypes.contains (t.getType()))
        callback (t, true);

    for (const auto& c : value_tree_listeners_detail::childrenOf (t))
        reportSubtree (c);
}

//==============================================================================
RemoveListener::~RemoveListener()
{
    cancelPendingUpdate();
    listenedTree.removeListener (this);
    // Makes the weak reference held by a registration still waiting on the message thread return
    // null, so that the lambda does nothing.
    masterReference.clear();
}

void RemoveListener::setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, bool isRecursive, const Callback& newCallback)
{
    listenedTree.removeListener (this);

    // At this point listenedTree just decides between registering now and later; registerWith
    // works out the tree to listen to afresh.
    if (! listenedTree.isValid())
        listenedTree = treeToWatch.getParent();

    if (listenedTree.isValid())
    {
        registerWith (treeToWatch, newMode, isRecursive, newCallback);
        return;
    }

    // No parent yet: register once the message loop runs, by which time the
    // tree has usually been added somewhere.
    juce::WeakReference<RemoveListener> weakThis (this);

    // The lambda holds copies of the arguments and a weak reference, so it depends neither on the
    // caller nor on the listener still being there. There is one attempt, with the parents the
    // tree has by then.
    juce::MessageManager::callAsync ([weakThis, treeToWatch, newMode, isRecursive, newCallback]
    {
        if (auto* l = weakThis.get())
            l->registerWith (treeToWatch, newMode, isRecursive, newCallback);
    });
}

void RemoveListener::registerWith (const juce::ValueTree& treeToWatch, AsyncMode newMode, bool isRecursive, const Callback& newCallback)
{
    recursive = isRecursive;
    mode = (int) newMode;
    watchedTree = treeToWatch;

    // Removed before listenedTree is reassigned, because JUCE carries a handle's listeners along
    // when the handle is pointed at another tree.
    listenedTree.removeListener (this);

    if (recursive)
    {
        // A removal is announced to the parent it happened in and to that parent's ancestors, so
        // listening at the root catches one at any level above the watched tree.
        auto root = watchedTree;
        while (root.getParent().isValid())
            root = root.getParent();

        listenedTree = root;
    }
    else
    {
        listenedTree = watchedTree.getParent();
    }

    listenedTree.addListener (this);
    callback = newCallback;
}

void RemoveListener::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (recursive)
    {
        // The removed child is already detached, but the watched tree still lies below it, so the
        // ancestor test holds. With root > A > B > C and C watched, taking B out of A is reported
        // with B, while taking A out of the root is not.
        const auto removedWatchedOrAncestor = child == watchedTree || watchedTree.isAChildOf (child);

        // parent.isAChildOf (root): the root is among the parent's ancestors, so a
        // removal made directly from the root is not reported.
        if (! removedWatchedOrAncestor || ! parent.isAChildOf (listenedTree))
            return;
    }
    else if (parent != listenedTree || child != watchedTree)
    {
        return;
    }

    if (mode == (int) AsyncMode::Asynchronously)
    {
        // Nothing is queued: several removals before the delivery end in one call.
        triggerAsyncUpdate();
        return;
    }

    if (callback)
        callback (child);
}

void RemoveListener::handleAsyncUpdate()
{
    // Passes the watched tree itself, whereas the immediate call passes the removed child, which
    // in recursive mode may be an ancestor.
    if (callback)
        callback (watchedTree);
}

} // namespace quor::valuetree
