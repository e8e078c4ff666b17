#pragma once

#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/containers/NodeContainer.h"

namespace nodeflow
{

/** A container's parameter that is a connection source: its connections tree is the child
    "Connections" of its own parameter tree. Its run-time target is its own holder, so a
    value set on it flows through the holder into the scaled chain built from its
    connections (rebuilt when a connection or a target range changes, and when its own
    "MinValue", "MaxValue", "StepSize" or "SkewFactor" changes).

    A connection that would make the parameter drive itself (directly or through other
    sources, ConnectionLoopCheck) is left out when the chain is built, and the container
    (the owner of the connection that closes the loop) gets a connection error that names it.

    Thread contract: as Parameter and ConnectionSourceManager (tree-editing thread); the
    holder's call runs on whatever thread sends the value.
*/
class NodeContainer::MacroParameter : public Parameter,
                                      public ConnectionSourceManager
{
public:
    MacroParameter (NodeBase* parentNode, const juce::ValueTree& parameterTree);
    ~MacroParameter() override;

    void rebuildConnections() override;

    /** A value set on the parameter goes on to its connections at once. */
    const void* getValueOrigin() const override { return static_cast<const Parameter*> (this); }

    parameter::dynamic_base_holder& getHolder() noexcept { return *holder; }

    /** Whether the graph editor shows the parameter's knob in connection-editing mode (the
        container's macro toolbar switches it; the knob reads it when it is made again).
        Message thread only; not stored in the tree. */
    bool isEditEnabled() const noexcept { return editEnabled; }
    void setEditEnabled (bool shouldBeEnabled) noexcept { editEnabled = shouldBeEnabled; }

private:
    static juce::ValueTree getOrCreateConnectionsTree (juce::ValueTree parameterTree);

    parameter::dynamic_base_holder::Ptr holder;
    quor::valuetree::PropertyListener ownRangeWatcher;
    bool editEnabled = false;

    JUCE_DECLARE_NON_COPYABLE (MacroParameter)
};

} // namespace nodeflow
