/*
 * Turns the stored targets of a modulation source into the run-time chain its output holder sends
 * values through, and traces a cable back to the node that drives it. The target list must exist
 * before the connection manager is constructed on it, so the initialiser list makes it first.
 * Rebuilds then stay without effect until prepare has set its mark, after which each one replaces
 * what the holder sends to.
 */
#include "node_network/nodes/ModulationSourceNode.h"

#include "node_network/connections/ConnectionLoopCheck.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/InterpretedNode.h"

namespace nodeflow
{

namespace
{
// Called from the initialiser list, so a null network has to be tolerated here; a missing child is
// then added without undo.
juce::ValueTree getOrMakeModulationTargets (DspNetwork* network, juce::ValueTree nodeTree)
{
    auto* um = network != nullptr ? network->getUndoManager() : nullptr;
    return nodeTree.getOrCreateChildWithName (PropertyIds::ModulationTargets, um);
}
} // namespace

ModulationSourceNode::ModulationSourceNode (DspNetwork* network, juce::ValueTree nodeTree)
    : WrapperNode (network, nodeTree),
      ConnectionSourceManager (network, getOrMakeModulationTargets (network, nodeTree))
{
    startListening();
}

ModulationSourceNode::~ModulationSourceNode()
{
    masterReference.clear();
}

void ModulationSourceNode::prepare (PlaybackSpecs specs)
{
    WrapperNode::prepare (specs);
    // Set before the rebuild, which would otherwise return at once and leave the holder without a
    // chain.
    prepared = true;
    rebuildConnections();
}

juce::var ModulationSourceNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    if (data.getChildWithName (PropertyIds::SwitchTargets).isValid())
        return WrapperNode::addModulationConnection (source, target);

    return addTarget (target);
}

void ModulationSourceNode::rebuildConnections()
{
    if (! prepared)
        return;

    auto* holder = getParameterHolder();

    if (holder == nullptr)
        return;

    auto chain = parameter::createChainFromConnections (this, connectionsTree, isUsingNormalisedRange(), this);

    // Stays null when the list is empty, but the holder is still set below, so the chain of a
    // removed last target does not linger.
    NodeBase* firstTargetNode = nullptr;

    if (auto* n = network.get())
        if (connectionsTree.getNumChildren() > 0)
            firstTargetNode = n->getNodeWithId (connectionsTree.getChild (0)[PropertyIds::NodeId].toString());

    holder->setParameter (firstTargetNode, chain);
}

const void* ModulationSourceNode::getValueOrigin() const
{
    return ConnectionLoopCheck::getNodeOrigin (this);
}

NodeBase* ModulationSourceNode::getRealSource (NodeBase* node)
{
    // Each step moves to the node that drives the current cable node; a chain longer than
    // the network's node count can only be a cycle.
    for (int step = 0; node != nullptr; ++step)
    {
        if (dynamic_cast<InterpretedCableNode*> (node) == nullptr)
            return node;

        auto* network = node->getRootNetwork();

        // With 3 nodes listed, steps 0 to 3 pass and step 4 gives null. The parameter count is
        // tested here because index 0 is read next.
        if (network == nullptr || step > network->getNodeList().size() || node->getNumParameters() == 0)
            return nullptr;

        auto* input = node->getParameterFromIndex (0);

        if (! input->isModulated())
            return nullptr;

        NodeBase* driver = nullptr;

        for (auto* candidate : network->getNodeList())
        {
            auto* source = dynamic_cast<ModulationSourceNode*> (candidate);

            if (source != nullptr && network->isConnectedToRoot (candidate) && source->isConnectedTo (input))
            {
                driver = candidate;
                break;
            }
        }

        // Null when the input is modulated but no source connected to the root drives it; the loop
        // condition then ends the walk.
        node = driver;
    }

    return nullptr;
}

} // namespace nodeflow
