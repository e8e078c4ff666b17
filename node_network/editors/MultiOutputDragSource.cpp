/*
 * Answers questions about a node's outputs straight from its value tree, going from SwitchTargets
 * to the child at the index and on to its Connections.
 */
#include "node_network/editors/MultiOutputDragSource.h"

#include "node_network/core/NodeBase.h"
#include "node_network/core/Parameter.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{
namespace ids = PropertyIds;

int MultiOutputDragSource::getNumOutputsInTree (const NodeBase* node)
{
    return node != nullptr ? node->getValueTree().getChildWithName (ids::SwitchTargets).getNumChildren() : 0;
}

bool MultiOutputDragSource::isOutputConnectedTo (const NodeBase* node, int index, const Parameter* p)
{
    if (p == nullptr)
        return false;

    for (const auto& c : getOutputConnectionsInTree (node, index))
        if (p->matchesConnection (c))
            return true;

    return false;
}

juce::ValueTree MultiOutputDragSource::getOutputConnectionsInTree (const NodeBase* node, int index)
{
    if (node == nullptr)
        return {};

    // A lookup on an invalid tree gives another invalid tree, so a missing list or an index out of
    // range needs no check, and isOutputConnectedTo() then loops over nothing.
    return node->getValueTree().getChildWithName (ids::SwitchTargets).getChild (index).getChildWithName (ids::Connections);
}

} // namespace nodeflow
