/*
 * Mirrors the "Nodes" and "Parameters" children of a container's value tree as live node and
 * parameter objects, and implements the serial chain container on top of that. Tree listeners
 * report each change synchronously; a node change leads to a complete rebuild of the child list,
 * which is then swapped in under the network's write lock. Two lists are kept in step: one owns
 * the children by reference count, the other holds the plain pointers that processing walks. A
 * derived container starts the mirroring at the end of its constructor and clears the lists in its
 * destructor.
 */
#include "nodeflow/network/containers/NodeContainer.h"

#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NetworkIds.h"

#include <unordered_map>
#include <vector>

namespace nodeflow
{

namespace container_detail
{
namespace ids = PropertyIds;

struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
};

/** The listed nodes by id, so that a container finds the nodes of its child trees
    without a search per child. */
class NodeIndex
{
public:
    explicit NodeIndex (const juce::ReferenceCountedArray<NodeBase>& list)
    {
        // Several nodes may share an id, so each id maps to a list instead of a single node.
        for (auto* n : list)
            byId[n->getId()].push_back (n);
    }

    NodeBase* find (const juce::ValueTree& tree) const
    {
        // The id narrows the search, and the tree comparison then picks the node. ValueTree
        // equality means the same underlying tree object, so a copy with equal properties does not
        // match.
        const auto it = byId.find (tree[ids::ID].toString());

        if (it != byId.end())
            for (auto* n : it->second)
                if (n->getValueTree() == tree)
                    return n;

        return nullptr;
    }

private:
    // Plain pointers without ownership: the index must not outlive the node list it was built
    // from. rebuildChildList keeps it as a local for that reason.
    std::unordered_map<juce::String, std::vector<NodeBase*>, StringHash> byId;
};
} // namespace container_detail

using namespace container_detail;

NodeContainer::NodeContainer (NodeBase& ownerNode) : owner (ownerNode) {}

NodeContainer::~NodeContainer()
{
    // Makes weak references to this container read as null from here on, before its members are
    // destroyed.
    masterReference.clear();
}

void NodeContainer::clearChildren()
{
    // The plain pointers go first, since the references in children may be the last ones keeping
    // those nodes alive.
    processList.clear();
    children.clear();
}

juce::ValueTree NodeContainer::getNodeTree()
{
    return owner.getValueTree().getOrCreateChildWithName (ids::Nodes, owner.getUndoManager());
}

juce::Array<NodeBase*> NodeContainer::getChildNodesRecursive() const
{
    juce::Array<NodeBase*> result;

    for (auto* c : processList)
    {
        result.add (c);

        // A cross cast from node to container; nodes that are not containers give null and count
        // as leaves.
        if (auto* inner = dynamic_cast<const NodeContainer*> (c))
            result.addArray (inner->getChildNodesRecursive());
    }

    return result;
}

void NodeContainer::initListeners (bool withParameterListener)
{
    using Mode = quor::valuetree::AsyncMode;
    auto nodeTree = getNodeTree();

    {
        // The existing children are reported at once: their nodes exist already, and the
        // list is built once afterwards.
        const juce::ScopedValueSetter<bool> initial (initialising, true);
        nodeListener.setCallback (nodeTree, Mode::Synchronously,
                                  [this] (juce::ValueTree child, bool wasAdded) { nodeAddedOrRemoved (child, wasAdded); });
    }

    // Stands in for the rebuilds that nodeAddedOrRemoved skipped while initialising was set.
    rebuildChildList();

    // The skipped callbacks would also have set the parent, so it is done here for the children
    // found at the start.
    for (auto* c : processList)
        c->setParentNode (&owner);

    if (withParameterListener)
    {
        auto parameterTree = owner.getValueTree().getOrCreateChildWithName (ids::Parameters, owner.getUndoManager());
        // No flag suppresses these callbacks, so each parameter tree that exists already gets its
        // Parameter object through the same path as one added later.
        parameterListener.setCallback (parameterTree, Mode::Synchronously,
                                       [this] (juce::ValueTree child, bool wasAdded) { parameterAddedOrRemoved (child, wasAdded); });
    }
}

void NodeContainer::nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    auto* network = owner.getRootNetwork();

    // During initListeners the callback does nothing; the list is built once after all children
    // have been reported.
    if (network == nullptr || initialising)
        return;

    if (wasAdded)
    {
        // Children are made before their container; a tree whose node was dropped (an undo
        // after the node was deleted) gets a new one.
        auto* node = network->getNodeForTree (child);

        if (node == nullptr)
            node = network->createFromValueTree (network->isPolyphonic(), child, true);

        // Leaves before the rebuild, so a tree for which no node can be made changes nothing in
        // the current list.
        if (node == nullptr)
            return;

        node->setParentNode (&owner);

        const auto specs = owner.getLastSpecs();

        // Preparation happens before the rebuild below, so processing does not meet an unprepared
        // child. In a network that is not prepared yet, the child is left for a later
        // prepareContainer.
        if (network->isPrepared() && specs.numChannels > 0)
        {
            try
            {
                node->prepare (specs);
                node->reset();
            }
            catch (const Error& e)
            {
                // The failure is recorded for the node and goes no further; the node still joins
                // the list below, which keeps the list in step with the tree.
                network->getErrorRegistry().addError (node, e);
            }
        }
    }

    // On removal this runs before the parent is cleared, so the node has already left the
    // processing list when it loses its parent.
    rebuildChildList();

    // The parent is cleared only if it is still this container. A node that has meanwhile been
    // given to another container keeps its new parent.
    if (! wasAdded)
        if (auto* node = network->getNodeForTree (child))
            if (node->getParentNode() == &owner)
                node->setParentNode (nullptr);
}

void NodeContainer::rebuildChildList()
{
    auto* network = owner.getRootNetwork();

    if (network == nullptr)
        return;

    // Both lists are filled before the lock is taken, which leaves two swaps as the only work done
    // under it.
    juce::ReferenceCountedArray<NodeBase> newChildren;
    juce::Array<NodeBase*> newList;
    const NodeIndex index (network->getCurrentNodeHolder()->getNodeList());

    for (const auto& childTree : getNodeTree())
    {
        // A tree without a node is passed over, so the list can be shorter than the tree. Example:
        // for trees A, B and C with no node for B, the result is A, C, still in tree order.
        if (auto* node = index.find (childTree))
        {
            newChildren.add (node);
            newList.add (node);
        }
    }

    {
        // Both swaps belong in one locked scope: each pointer in processList is then backed by a
        // reference in children whenever a reader gets in.
        const DspNetwork::ScopedLiveWrite sl (*network, owner.isActive (true));
        children.swapWith (newChildren);
        processList.swapWith (newList);
    }

    // newChildren now holds the children that left: released here, after the lock.
}

void NodeContainer::parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded)
{
    if (wasAdded)
    {
        auto* p = new Parameter (&owner, child);
        owner.addParameter (p);
        // Gives the new parameter a target at once, so it has one before any connection is made.
        p->setDynamicParameter (new parameter::dynamic_base());
        return;
    }

    for (int i = 0; i < owner.getNumParameters(); ++i)
    {
        // Found by tree and not by position, as the callback does not pass an index. The return
        // after removal also ends a loop whose indices have just shifted.
        if (owner.getParameterFromIndex (i)->getTreeWithValue() == child)
        {
            owner.removeParameter (i);
            return;
        }
    }
}

void NodeContainer::prepareContainer (const PlaybackSpecs& specs)
{
    for (auto* c : processList)
    {
        // Each child is reset right after its own prepare, so it starts with cleared state under
        // the new specification.
        c->prepare (specs);
        c->reset();
    }
}

void NodeContainer::resetChildren()
{
    for (auto* c : processList)
        c->reset();
}

//==============================================================================
ChainNode::ChainNode (DspNetwork* network, juce::ValueTree nodeTree)
    : NodeBase (network, nodeTree),
      NodeContainer (static_cast<NodeBase&> (*this))
{
    // Called in the constructor body because it needs both bases complete: it reads the tree
    // through NodeBase and hands this node to the children as their parent.
    initListeners (true);
}

ChainNode::~ChainNode()
{
    clearChildren();
}

void ChainNode::process (ProcessBlockData& d)
{
    // The children share one data block, so each works on what the previous one left. Example:
    // with A, B bypassed and C, the output of A goes to C unchanged.
    for (auto* c : getChildNodeList())
        if (! c->isBypassed())
            c->process (d);
}

void ChainNode::processFrame (FrameView& frame)
{
    for (auto* c : getChildNodeList())
        if (! c->isBypassed())
            c->processFrame (frame);
}

void ChainNode::prepare (PlaybackSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void ChainNode::handleEvent (quor::QuorEvent& e)
{
    // Bypassed children do not see events either, so a note that arrives during bypass is not
    // passed on later.
    for (auto* c : getChildNodeList())
        if (! c->isBypassed())
            c->handleEvent (e);
}

bool ChainNode::visitNodes (const std::function<bool (NodeBase&)>& predicate)
{
    // Tests this node first, then its children depth first, and stops at the first true. Unlike
    // the processing methods it also enters bypassed children, so searches cover the whole
    // subtree.
    if (predicate (*this))
        return true;

    for (auto* c : getChildNodeList())
        if (c->visitNodes (predicate))
            return true;

    return false;
}

//==============================================================================
NodeContainerFactory::NodeContainerFactory (DspNetwork* network) : NodeFactory (network)
{
    // The function captures nothing and receives the network on each call; the caller gets a newly
    // allocated node.
    registerNode (ChainNode::getStaticId(), [] (DspNetwork* n, juce::ValueTree tree) -> NodeBase* {
        return new ChainNode (n, tree);
    });
}

} // namespace nodeflow
