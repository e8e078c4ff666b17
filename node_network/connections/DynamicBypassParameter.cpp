/*
 * Turns each sent value into a bypass state and hands it to the node while that exists.
 */
#include "node_network/connections/DynamicBypassParameter.h"

namespace nodeflow
{

NodeBase::DynamicBypassParameter::DynamicBypassParameter (NodeBase* targetNode, juce::Range<double>)
    : node (targetNode)
{
    if (targetNode != nullptr)
        savedBypassSource = targetNode->dynamicBypassSource;
}

NodeBase::DynamicBypassParameter::~DynamicBypassParameter()
{
    // The node is held weakly, so a target that outlives it skips the write-back.
    if (auto* n = node.get())
        n->dynamicBypassSource = savedBypassSource;
}

void NodeBase::DynamicBypassParameter::call (double value) noexcept
{
    lastValue.store (value);

    // For example, 0.5 gives false, while 1.2 and NaN give true.
    const auto shouldBypass = bypassesAt (value);
    lastBypassed.store (shouldBypass);

    if (auto* n = node.get())
        n->setBypassed (shouldBypass);
}

} // namespace nodeflow
