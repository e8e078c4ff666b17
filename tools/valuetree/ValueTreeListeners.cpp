#include "ValueTreeListeners.h"

namespace quor::valuetree
{

Base::~Base()
{
    cancelPendingUpdate();
}

//==============================================================================
IterationProtector::IterationProtector (const juce::ValueTree& treeToProtect)
    : tree (treeToProtect)
{
    tree.addListener (this);
}

IterationProtector::~IterationProtector()
{
    tree.removeListener (this);
}

//==============================================================================
namespace value_tree_listeners_detail
{
// Takes the queue out under the lock, so that callbacks which change the tree
// queue their changes for the next delivery instead of invalidating this loop.
template <typename T>
juce::Array<T> takePending (juce::Array<T>& pending)
{
    juce::Array<T> taken;
    taken.swapWith (pending);
    return taken;
}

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
    cancelPendingUpdate();
    tree.removeListener (this);
}

juce::Identifier PropertyListener::getCoallescatedId()
{
    static const juce::Identifier id ("Coallescated");
    return id;
}

void PropertyListener::setCallback (juce::ValueTree treeToWatch, const juce::Array<juce::Identifier>& idsToWatch,
                                    AsyncMode newMode, const Callback& newCallback)
{
    if (tree.isValid())
        tree.removeListener (this);

    tree = treeToWatch;
    tree.addListener (this);

    ids = idsToWatch;
    callback = newCallback;
    mode = (int) newMode;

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

            if (! ids.isEmpty())
            {
                for (const auto& id : ids)
                    callback (id, tree[id]);
            }
            else
            {
                for (int i = 0; i < tree.getNumProperties(); ++i)
                {
                    const auto id = tree.getPropertyName (i);
                    callback (id, tree[id]);
                }
            }
            return;
        }

        case AsyncMode::Asynchronously:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.clear();

            for (int i = 0; i < tree.getNumProperties(); ++i)
            {
                const auto id = tree.getPropertyName (i);
                if (ids.isEmpty() || ids.contains (id))
                    pending.add (id);
            }

            triggerAsyncUpdate();
            return;
        }

        case AsyncMode::Coallescated:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.clear();
            pending.add (getCoallescatedId());
            triggerAsyncUpdate();
            return;
        }

        case AsyncMode::Unregistered:
        default:
            return;
    }
}

void PropertyListener::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& id)
{
    if (changedTree != tree)
        return;

    if (! ids.isEmpty() && ! ids.contains (id))
        return;

    auto newValue = tree[id];

    if (tree.hasProperty (id) && lastValue == newValue)
        return;

    lastValue = newValue;

    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
            if (callback)
                callback (id, newValue);
            break;

        case AsyncMode::Asynchronously:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.addIfNotAlreadyThere (id);
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coallescated:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.addIfNotAlreadyThere (getCoallescatedId());
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Unregistered:
        default:
            break;
    }
}

void PropertyListener::handleAsyncUpdate()
{
    const juce::ScopedLock sl (pendingLock);
    const auto toDeliver = value_tree_listeners_detail::takePending (pending);

    if (callback)
        for (const auto& id : toDeliver)
            callback (id, tree[id]);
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
    if (tree.isValid())
        tree.removeListener (this);

    tree = treeToWatch;
    tree.addListener (this);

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
        if (callback)
            callback (changedTree, id);
    }
    else if (mode == (int) AsyncMode::Asynchronously)
    {
        const juce::ScopedLock sl (pendingLock);
        pending.add ({ changedTree, id });
        triggerAsyncUpdate();
    }
}

void RecursivePropertyListener::handleAsyncUpdate()
{
    const juce::ScopedLock sl (pendingLock);
    const auto toDeliver = value_tree_listeners_detail::takePending (pending);

    if (callback)
        for (const auto& e : toDeliver)
            callback (e.tree, e.id);
}

//==============================================================================
ChildListener::~ChildListener()
{
    cancelPendingUpdate();
    tree.removeListener (this);
}

void ChildListener::setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, const Callback& newCallback)
{
    if (tree.isValid())
        tree.removeListener (this);

    mode = (int) newMode;
    tree = treeToWatch;
    tree.addListener (this);
    callback = newCallback;

    sendAddMessageForAllChildren();
}

void ChildListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (! callback || (parent != tree && ! allowAnyParent))
        return;

    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
            lastParent = parent;
            callback (child, true);
            break;

        case AsyncMode::Asynchronously:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.add ({ child, true });
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Coallescated:
        {
            // One entry for the whole tree, however many children arrive; it is
            // delivered like any other change rather than waiting for a removal.
            const juce::ScopedLock sl (pendingLock);
            pending.addIfNotAlreadyThere ({ tree, true });
            triggerAsyncUpdate();
            break;
        }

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
            lastIndex = index;
            lastParent = parent;
            callback (child, false);
            break;

        case AsyncMode::Asynchronously:
        case AsyncMode::Coallescated:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.add ({ child, false });
            triggerAsyncUpdate();
            break;
        }

        case AsyncMode::Unregistered:
        default:
            break;
    }
}

void ChildListener::handleAsyncUpdate()
{
    const juce::ScopedLock sl (pendingLock);
    const auto toDeliver = value_tree_listeners_detail::takePending (pending);

    if (! callback)
        return;

    for (const auto& e : toDeliver)
    {
        if (e.tree == tree)
        {
            for (const auto& c : value_tree_listeners_detail::childrenOf (tree))
                callback (c, e.wasAdded);
        }
        else
        {
            callback (e.tree, e.wasAdded);
        }
    }
}

void ChildListener::sendAddMessageForAllChildren()
{
    switch ((AsyncMode) mode)
    {
        case AsyncMode::Synchronously:
        {
            if (! callback)
                return;

            IterationProtector protector (tree);

            for (const auto& c : value_tree_listeners_detail::childrenOf (tree))
                callback (c, true);

            return;
        }

        case AsyncMode::Asynchronously:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.clear();

            for (const auto& c : tree)
                pending.addIfNotAlreadyThere ({ c, true });

            triggerAsyncUpdate();
            return;
        }

        case AsyncMode::Coallescated:
        {
            const juce::ScopedLock sl (pendingLock);
            pending.clear();
            pending.add ({ tree, true });
            triggerAsyncUpdate();
            return;
        }

        case AsyncMode::Unregistered:
        default:
            return;
    }
}

//==============================================================================
RecursiveTypedChildListener::RecursiveTypedChildListener()
{
    allowAnyParent = true;
}

void RecursiveTypedChildListener::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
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
    if (mode != (int) AsyncMode::Synchronously)
    {
        ChildListener::sendAddMessageForAllChildren();
        return;
    }

    if (callback)
        reportSubtree (tree);
}

void RecursiveTypedChildListener::reportSubtree (const juce::ValueTree& t)
{
    lastParent = t.getParent();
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
    masterReference.clear();
}

void RemoveListener::setCallback (juce::ValueTree treeToWatch, AsyncMode newMode, bool isRecursive, const Callback& newCallback)
{
    listenedTree.removeListener (this);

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

    listenedTree.removeListener (this);

    if (recursive)
    {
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
        triggerAsyncUpdate();
        return;
    }

    if (callback)
        callback (child);
}

void RemoveListener::handleAsyncUpdate()
{
    if (callback)
        callback (watchedTree);
}

} // namespace quor::valuetree
