#pragma once

// Stand-in: the least container family the network needs before the containers land
// ("container" with only "chain"). The containers replace this header and its source.

#include "nodeflow/factory/NodeFactory.h"
#include "nodeflow/network/core/NodeBase.h"

namespace nodeflow
{

/** The part every container shares: the child nodes mirrored from the container's "Nodes"
    tree (in its order) and, for containers with macro controls, one parameter per child
    of "Parameters".

    Stand-in with the operations the network relies on (child lists, the "Nodes" tree,
    preparing and resetting children). Its parameters are plain: each has a target that
    only keeps its value, since connections do not exist yet.

    Thread contract: the lists change on the thread that edits the tree (the listeners are
    synchronous). The list the audio thread walks is swapped under the write side of the
    network holder's lock while the network is live; a new child is prepared before it is
    swapped in, and children that leave are released after the lock.
*/
class NodeContainer
{
public:
    virtual ~NodeContainer();

    /** The child nodes in the order of the "Nodes" tree. */
    const juce::Array<NodeBase*>& getChildNodeList() const noexcept { return processList; }

    /** Every node below the container, depth first, parents before their children. */
    juce::Array<NodeBase*> getChildNodesRecursive() const;

    /** The "Nodes" child of the container's tree (made through the undo manager when missing). */
    juce::ValueTree getNodeTree();

    NodeBase& asNode() noexcept { return owner; }

protected:
    explicit NodeContainer (NodeBase& ownerNode);

    /** Starts mirroring "Nodes" (and "Parameters" when asked): existing children are taken
        at once. Call at the end of the container's constructor. */
    void initListeners (bool withParameterListener);

    /** Prepares and resets every child with the specification. */
    void prepareContainer (const PlaybackSpecs& specs);

    void resetChildren();

    /** Releases the children (called by the derived destructor before its members go). */
    void clearChildren();

private:
    void nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    void parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    void rebuildChildList();

    NodeBase& owner;
    juce::ReferenceCountedArray<NodeBase> children;
    juce::Array<NodeBase*> processList; // what process walks; swapped under the lock
    quor::valuetree::ChildListener nodeListener, parameterListener;
    bool initialising = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeContainer)
};

/** "container.chain": processes its children one after the other in place (bypassed
    children are skipped). */
class ChainNode : public NodeBase,
                  public NodeContainer
{
public:
    ChainNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~ChainNode() override;

    static juce::Identifier getStaticId() { return "chain"; }

    void process (ProcessBlockData& data) override;
    void processFrame (FrameView& frame) override;
    void prepare (PlaybackSpecs specs) override;
    void reset() override { resetChildren(); }
    void handleEvent (quor::QuorEvent& e) override;
    bool visitNodes (const std::function<bool (NodeBase&)>& predicate) override;
    juce::String getKindDescription() const override { return "A container for serial processing of nodes"; }
};

/** The node family "container" (only "chain" until the containers land). */
class NodeContainerFactory : public NodeFactory
{
public:
    explicit NodeContainerFactory (DspNetwork* network);
    juce::Identifier getId() const override { return "container"; }
};

} // namespace nodeflow
