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
    if (node == nullptr || p == nullptr)
        return false;

    const auto output = node->getValueTree().getChildWithName (ids::SwitchTargets).getChild (index);

    for (const auto& c : output.getChildWithName (ids::Connections))
        if (p->matchesConnection (c))
            return true;

    return false;
}

} // namespace nodeflow
