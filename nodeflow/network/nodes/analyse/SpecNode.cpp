/*
 * Adds this node's id to the property registry whenever an instance is constructed, so the entry
 * is made by creating a node, not by program start.
 */
#include "nodeflow/network/nodes/analyse/SpecNode.h"

#include "nodeflow/core/NodePropertyRegistry.h"

namespace nodeflow::analyse
{

SpecNode::SpecNode (DspNetwork* network, juce::ValueTree tree) : NodeBase (network, tree)
{
    static const juce::Identifier uncompileable ("UncompileableNode");
    NodePropertyRegistry::get()->addNodeIdToProperty (getStaticId().toString(), uncompileable);
}

juce::Identifier SpecNode::getStaticId()
{
    static const juce::Identifier id ("specs");
    return id;
}

} // namespace nodeflow::analyse
