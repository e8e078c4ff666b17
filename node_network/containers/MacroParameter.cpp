/*
 * Sends a container parameter's value on to the targets in its connections tree. The parameter
 * keeps one holder as its run-time target for life, and a rebuild only exchanges the chain inside
 * that holder, so senders need not know that the connections changed.
 */
#include "node_network/containers/MacroParameter.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

juce::ValueTree NodeContainer::MacroParameter::getOrCreateConnectionsTree (juce::ValueTree parameterTree)
{
    // A missing list is a default, added without undo.
    return parameterTree.getOrCreateChildWithName (PropertyIds::Connections, nullptr);
}

NodeContainer::MacroParameter::MacroParameter (NodeBase* parentNode, const juce::ValueTree& parameterTree)
    : Parameter (parentNode, parameterTree),
      ConnectionSourceManager (parentNode->getRootNetwork(), getOrCreateConnectionsTree (parameterTree)),
      holder (new parameter::dynamic_base_holder())
{
    setDynamicParameter (holder.get());

    const ScopedRebuildFolding folding (*this);

    namespace ids = PropertyIds;
    // A chain is built with this parameter as its source, so a change to its own range needs a new
    // chain as much as a change to a target does.
    ownRangeWatcher.setCallback (data, { ids::MinValue, ids::MaxValue, ids::StepSize, ids::SkewFactor },
                                 quor::valuetree::AsyncMode::Synchronously,
                                 [this] (juce::Identifier, juce::var) { requestRebuild(); });

    startListening();
}

NodeContainer::MacroParameter::~MacroParameter() = default;

void NodeContainer::MacroParameter::rebuildConnections()
{
    auto chain = parameter::createChainFromConnections (parent, connectionsTree, true, this);

    // A null chain is handed over too, so connections that are gone do not stay behind in the
    // holder.
    holder->setParameter (getFirstTargetNode(), chain);

    if (chain == nullptr)
        rebuildAfterInitIfTargetsAreMissing();

    if (getDynamicParameter() != holder.get())
        setDynamicParameter (holder.get());
}

} // namespace nodeflow
