/*
 * Mirrors the children of a source's connections tree as listener objects and asks for a rebuild
 * when a child or a target parameter's range changes. startListening hooks the tree watcher, which
 * hands added and removed children to connectionChanged; that creates or drops a
 * CableRemoveListener and requests the rebuild. A listener goes live once its source and target
 * node trees are found, marks the target parameter as Automated, and takes its connection out of
 * the tree when either node is removed, which leads back into connectionChanged. Requests made
 * inside nested changes are folded into one rebuildConnections call. Work that has to wait for
 * nodes is queued on the network as a post-init function.
 */
#include "node_network/connections/ConnectionSourceManager.h"

#include "node_network/connections/ConnectionBase.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeTreeIndex.h"

namespace nodeflow
{

namespace connectionids = PropertyIds;

namespace sourcemanager_detail
{
// Tests t itself before climbing, so a Node tree returns itself; the result is invalid when the
// climb passes the root without meeting one.
juce::ValueTree findSourceNodeTree (juce::ValueTree t)
{
    for (; t.isValid(); t = t.getParent())
        if (t.hasType (connectionids::Node))
            return t;

    return {};
}
} // namespace sourcemanager_detail

//==============================================================================
ConnectionSourceManager::ConnectionSourceManager (DspNetwork* n, const juce::ValueTree& tree)
    : network (n),
      connectionsTree (tree)
{
    if (n != nullptr)
        n->addConnectionSource (this);
}

ConnectionSourceManager::~ConnectionSourceManager()
{
    // Leaving the network's list first means this source's remaining listeners no longer count as
    // marks when each of them is released below.
    if (auto* n = network.get())
        n->removeConnectionSource (this);

    // Set before the listeners go, because releasing them writes Automated into trees, and a
    // callback that leads back here must not start a rebuild.
    destroying = true;
    listeners.clear();
    retired.clear();
    masterReference.clear();
}

DspNetwork* ConnectionSourceManager::getNetwork() const
{
    return network.get();
}

void ConnectionSourceManager::clearCycleErrors()
{
    auto* n = network.get();

    for (const auto& ref : cycleErrorNodes)
    {
        auto* node = ref.get();

        if (n == nullptr || node == nullptr)
            continue;

        // Only when present: every removal also clears the registry's custom text.
        const auto e = n->getErrorRegistry().getError (node);

        // The sub kind is compared too, so a connection warning of another kind on the same node
        // stays in place.
        if (e.code == Error::ConnectionWarning && e.actual == Error::connectionCycleSubKind)
            n->getErrorRegistry().removeError (node, Error::ConnectionWarning);
    }

    cycleErrorNodes.clear();
}

NodeBase* ConnectionSourceManager::getFirstTargetNode() const
{
    auto* n = getNetwork();

    if (n == nullptr || connectionsTree.getNumChildren() == 0)
        return nullptr;

    return n->getNodeWithId (connectionsTree.getChild (0)[PropertyIds::NodeId].toString());
}

void ConnectionSourceManager::startListening()
{
    // Requests made while the callback is being set are folded: three reported children raise
    // numRebuilds by one, not three.
    const ScopedRebuildFolding folding (*this);

    childWatcher.setCallback (connectionsTree, quor::valuetree::AsyncMode::Synchronously,
                              [this] (juce::ValueTree child, bool wasAdded) { connectionChanged (child, wasAdded); });
}

ConnectionSourceManager::ScopedRebuildFolding::ScopedRebuildFolding (ConnectionSourceManager& m) : manager (m)
{
    ++manager.foldingDepth;
}

ConnectionSourceManager::ScopedRebuildFolding::~ScopedRebuildFolding()
{
    // Only the outermost scope rebuilds: going from depth 2 to 1 leaves the pending flag alone,
    // going from 1 to 0 acts on it. The flag is cleared before the rebuild, so a request folded
    // during that rebuild is kept for its own scope and not wiped afterwards.
    if (--manager.foldingDepth == 0 && manager.rebuildPending && ! manager.destroying)
    {
        manager.rebuildPending = false;
        ++manager.numRebuilds;
        manager.rebuildConnections();
    }
}

void ConnectionSourceManager::requestRebuild()
{
    if (destroying)
        return;

    if (foldingDepth > 0)
    {
        rebuildPending = true;
        return;
    }

    ++numRebuilds;
    rebuildConnections();
}

// Covers listeners whose target tree exists while the node object for it does not: live is decided
// on trees, but a rebuild needs the node itself.
void ConnectionSourceManager::rebuildAfterInitIfTargetsAreMissing()
{
    auto* n = network.get();

    if (n == nullptr || retryQueued)
        return;

    bool missing = false;

    for (auto* l : listeners)
        if (l->isLive() && n->getNodeWithId (l->getConnectionTree()[connectionids::NodeId].toString()) == nullptr)
            missing = true;

    if (! missing)
        return;

    retryQueued = true;
    // The source may be deleted before the network runs its queue, so the function holds a weak
    // reference.
    juce::WeakReference<ConnectionSourceManager> weakThis (this);

    n->addPostInitFunction ([weakThis]() {
        if (auto* m = weakThis.get())
        {
            // Reset before the rebuild, so that a rebuild which still finds targets missing can
            // queue another try.
            m->retryQueued = false;
            m->requestRebuild();
        }

        return true;
    });
}

void ConnectionSourceManager::connectionChanged (juce::ValueTree child, bool wasAdded)
{
    if (destroying)
        return;

    // Declared first and so closed last: the request at the end only sets the pending flag, and
    // the rebuild runs after the retired listeners are purged.
    const ScopedRebuildFolding folding (*this);

    if (wasAdded)
    {
        // A child that is reported twice (re-added during an undo) keeps one listener.
        for (auto* l : listeners)
            if (l->getConnectionTree() == child)
                return;

        listeners.add (new CableRemoveListener (*this, child, sourcemanager_detail::findSourceNodeTree (connectionsTree)));
    }
    else
    {
        for (int i = 0; i < listeners.size(); ++i)
        {
            auto* l = listeners.getUnchecked (i);

            if (l->getConnectionTree() != child)
                continue;

            if (l->callbackDepth > 0)
            {
                // The listener's own removal watcher removed the connection: it may not be
                // deleted inside its callback. It lets go of everything now and goes later.
                l->release();
                // removeAndReturn passes ownership on without deleting, so the listener survives
                // until its callback has returned.
                retired.add (listeners.removeAndReturn (i));
            }
            else
            {
                // Deletes the listener; its destructor calls release, which clears the Automated
                // mark if no other live listener needs it.
                listeners.remove (i);
            }

            break;
        }
    }

    requestRebuild();
    purgeRetiredListeners();
}

// Looks through every source of the network, since several can drive one parameter. With two
// connections to it, releasing the first leaves Automated on and releasing the second clears it.
bool ConnectionSourceManager::isMarkedByAnotherListener (const juce::ValueTree& parameterTree, const CableRemoveListener& except) const
{
    const auto marks = [&] (const ConnectionSourceManager& source)
    {
        for (auto* l : source.listeners)
            if (l != &except && l->live && ! l->released && l->targetParameterTree == parameterTree)
                return true;

        return false;
    };

    auto* n = network.get();

    if (n == nullptr)
        return marks (*this);

    for (auto* source : n->getConnectionSources())
        if (source != nullptr && marks (*source))
            return true;

    return false;
}

// A listener retired in the current call still has a callbackDepth above 0 and is skipped here; a
// later change or the destructor deletes it.
void ConnectionSourceManager::purgeRetiredListeners()
{
    for (int i = retired.size(); --i >= 0;)
        if (retired.getUnchecked (i)->callbackDepth == 0)
            retired.remove (i);
}

bool ConnectionSourceManager::isListenerLive (int index) const
{
    // OwnedArray returns null for an index out of range, so any index may be passed.
    auto* l = listeners[index];
    return l != nullptr && l->isLive();
}

// Goes by the tree's children, so a connection whose listener is not live yet counts as well.
bool ConnectionSourceManager::isConnectedTo (const Parameter* p) const
{
    if (p == nullptr)
        return false;

    for (const auto& c : connectionsTree)
        if (p->matchesConnection (c))
            return true;

    return false;
}

juce::ValueTree ConnectionSourceManager::getOrCreateConnection (juce::ValueTree tree, const juce::String& nodeId,
                                                                const juce::String& parameterId, juce::UndoManager* um)
{
    for (const auto& c : tree)
        if (c[connectionids::NodeId].toString() == nodeId && c[connectionids::ParameterId].toString() == parameterId)
            return c;

    juce::ValueTree c (connectionids::Connection);
    // Both ids are set before the append because listeners read them as soon as the child arrives.
    // They bypass the undo manager, which leaves the append as the one undoable step.
    c.setProperty (connectionids::NodeId, nodeId, nullptr);
    c.setProperty (connectionids::ParameterId, parameterId, nullptr);
    tree.appendChild (c, um);
    return c;
}

juce::var ConnectionSourceManager::addTarget (Parameter* target)
{
    auto* n = network.get();

    if (target == nullptr || n == nullptr || target->getParentNode() == nullptr)
        return {};

    auto* um = n->getUndoManager();
    target->getTreeWithValue().setProperty (connectionids::Automated, true, um);

    auto c = getOrCreateConnection (connectionsTree, target->getParentNode()->getId(), target->getId(), um);
    return juce::var (new ConnectionBase (n, c));
}

//==============================================================================
ConnectionSourceManager::CableRemoveListener::CableRemoveListener (ConnectionSourceManager& p, const juce::ValueTree& connection,
                                                                   const juce::ValueTree& source)
    : connectionTree (connection),
      sourceNodeTree (source),
      parent (p)
{
    juce::ValueTree target;

    if (auto* n = parent.getNetwork())
        target = findTargetNodeTree (*n, connectionTree);

    // With either tree missing, the initListeners call below returns false and changes nothing;
    // the queued call makes the connection live later.
    if (! sourceNodeTree.isValid() || ! target.isValid())
    {
        if (auto* n = parent.getNetwork())
        {
            juce::WeakReference<CableRemoveListener> weakThis (this);

            n->addPostInitFunction ([weakThis]() {
                if (auto* l = weakThis.get())
                    return l->initListeners();

                return true;
            });
        }
    }

    initListeners();
}

ConnectionSourceManager::CableRemoveListener::~CableRemoveListener()
{
    release();
    masterReference.clear();
}

juce::UndoManager* ConnectionSourceManager::CableRemoveListener::getUndoManager() const
{
    if (auto* n = parent.getNetwork())
        return n->getUndoManager();

    return nullptr;
}

void ConnectionSourceManager::CableRemoveListener::release()
{
    if (released)
        return;

    // Both flags change before any tree is touched, so callbacks caused by the steps below find
    // the listener already out of use, and a second release returns at once.
    released = true;
    live = false;

    targetNodeTree.removeListener (this);
    sourceNodeTree.removeListener (this);
    rangeWatcher.setCallback (juce::ValueTree(), juce::Array<juce::Identifier>(), quor::valuetree::AsyncMode::Unregistered, nullptr);

    if (targetParameterTree.isValid() && ! parent.isMarkedByAnotherListener (targetParameterTree, *this))
        targetParameterTree.setProperty (connectionids::Automated, false, getUndoManager());
}

// Searches trees, not node objects, so a target can be found before its node has been created.
juce::ValueTree ConnectionSourceManager::CableRemoveListener::findTargetNodeTree (DspNetwork& network,
                                                                                  const juce::ValueTree& connection)
{
    const auto nodeId = connection[connectionids::NodeId].toString();
    const auto parameterId = connection[connectionids::ParameterId].toString();
    const bool isBypass = parameterId == connectionids::Bypassed.toString();
    const auto root = network.getValueTree().getChildWithName (connectionids::Node);

    // The first node of the id in depth-first order that has the parameter (or any, for the
    // bypass): the index holds them in that order.
    for (const auto& t : network.getNodeTreeIndex().findNodeTrees (root, nodeId))
        if (isBypass || t.getChildWithName (connectionids::Parameters).getChildWithProperty (connectionids::ID, parameterId).isValid())
            return t;

    return {};
}

// Returns false while a node tree is missing, which means another try is needed, and true once the
// listener is live or has nothing left to do.
bool ConnectionSourceManager::CableRemoveListener::initListeners()
{
    if (released)
        return true;

    auto* n = parent.getNetwork();

    if (n == nullptr)
        return true;

    const auto target = findTargetNodeTree (*n, connectionTree);

    if (! target.isValid() || ! sourceNodeTree.isValid())
        return false;

    const ScopedRebuildFolding folding (parent);
    auto* um = getUndoManager();

    InvertibleParameterRange::removeRangeProperties (connectionTree, um);

    // JUCE ties a listener to the ValueTree object it was added to, so the members themselves are
    // registered here and unregistered in release. Detaching comes before the assignment so that
    // no earlier target stays hooked.
    targetNodeTree.removeListener (this);
    sourceNodeTree.removeListener (this);
    targetNodeTree = target;
    targetNodeTree.addListener (this);
    sourceNodeTree.addListener (this);

    const auto parameterId = connectionTree[connectionids::ParameterId].toString();

    // A bypass connection has no parameter tree: targetParameterTree stays invalid, and release
    // then skips the Automated mark.
    if (parameterId != connectionids::Bypassed.toString())
    {
        targetParameterTree = targetNodeTree.getChildWithName (connectionids::Parameters)
                                  .getChildWithProperty (connectionids::ID, parameterId);
        targetParameterTree.setProperty (connectionids::Automated, true, um);

        rangeWatcher.setCallback (targetParameterTree,
                                  { connectionids::MinValue, connectionids::MaxValue, connectionids::StepSize, connectionids::SkewFactor },
                                  quor::valuetree::AsyncMode::Synchronously,
                                  [this] (juce::Identifier, juce::var) { parent.requestRebuild(); });
    }

    // Set last: until here parent changes are ignored and the listener does not count as a mark
    // for others.
    live = true;
    return true;
}

void ConnectionSourceManager::CableRemoveListener::valueTreeParentChanged (juce::ValueTree& tree)
{
    // The listener sits on the two node trees themselves: a tree reports a new parent when it
    // is taken out of its list (then it has none) or put into one, and also when one of its
    // containers moves (then its own parent stays). Only its own removal ends the connection.
    // A listener on the lists that hold the nodes would also hear every property change of
    // every node below them, for each connection: a network's build would grow as the square
    // of its connections.
    if (! live || released || tree.getParent().isValid())
        return;

    // ValueTree equality means the same underlying tree, not equal contents.
    if (tree == targetNodeTree || tree == sourceNodeTree)
        removeCable (tree);
}

void ConnectionSourceManager::CableRemoveListener::removeCable (juce::ValueTree& removedTree)
{
    if (released)
        return;

    auto* n = parent.getNetwork();

    if (n == nullptr)
        return;

    auto* node = n->getNodeForTree (removedTree, true);

    // Moving a node to another container also takes its tree out of a parent for a moment; the
    // connection has to survive that.
    if (node == nullptr || node->isNodeOrParentBeingReparented())
        return;

    auto connectionParent = connectionTree.getParent();

    if (! connectionParent.isValid())
        return;

    // removeChild calls connectionChanged synchronously. The raised depth makes it retire this
    // listener instead of deleting it, so the decrement afterwards still works on a living object.
    ++callbackDepth;
    connectionParent.removeChild (connectionTree, getUndoManager());
    --callbackDepth;
}

} // namespace nodeflow
