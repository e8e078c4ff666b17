#pragma once

#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/nodes/WrapperNode.h"

namespace nodeflow
{

/** The base of every node that produces a control value (envelopes, control nodes, the
    interpreted modulation and cable nodes).

    Its targets are the "Connection" children of the node tree's "ModulationTargets"
    (made when missing). Whenever the list changes, a target's range changes or the node
    is prepared, the targets become one run-time chain (createChainFromConnections, scaled
    when the output is normalised) installed in the node's output holder. No chain is
    built before the first prepare: loading a tree with stored targets builds nothing.

    Thread contract: construction, prepare and the rebuilds run on the thread that edits
    or prepares the network; the holder swaps its target under its own write lock while
    the audio thread may send values through it.
*/
class ModulationSourceNode : public WrapperNode,
                             public ConnectionSourceManager
{
public:
    ModulationSourceNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~ModulationSourceNode() override;

    /** Whether the output is 0..1, so that the chain scales it into each target's range. */
    virtual bool isUsingNormalisedRange() const = 0;

    /** The node's output holder; null here. */
    virtual parameter::dynamic_base_holder* getParameterHolder() { return nullptr; }

    /** The node base's prepare, then the prepared mark and a rebuild. */
    void prepare (PlaybackSpecs specs) override;

    /** Through the switch targets when the node has them, else a new modulation target. */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** Builds the chain from "ModulationTargets" and installs it in the holder, with the
        node of the first target (nothing before the first prepare or without holder). */
    void rebuildConnections() override;

    /** The node itself when its parameters send its output at once (control nodes). */
    const void* getValueOrigin() const override;

    bool isPrepared() const noexcept { return prepared; }

    /** The node that makes the value a node passes on: itself unless it is a cable node;
        for a cable node whose first parameter is driven, the real source of the first
        root-connected modulation source that drives it; else null. A cycle of cable nodes
        gives null. */
    static NodeBase* getRealSource (NodeBase* node);

    // The other cable-end function, findCommonParent, is ConnectionBase::findCommonParent.

private:
    bool prepared = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulationSourceNode)
    JUCE_DECLARE_NON_COPYABLE (ModulationSourceNode)
};

} // namespace nodeflow
