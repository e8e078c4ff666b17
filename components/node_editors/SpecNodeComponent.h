#pragma once

#include "components/node_graph/NodeComponent.h"
#include "node_network/nodes/analyse/SpecNode.h"
#include "tools/events/PooledUIUpdater.h"

namespace nodeflow::analyse
{

/** The box of a spec node: what the node's position receives as text rows (labels in Lato
    Bold, values in Consolas) in a dark text box; repainted on the pooled timer.

    Thread contract: the message thread; the node's numbers are its atomics. */
class SpecNodeComponent : public NodeComponent,
                          public quor::PooledUIUpdater::SimpleTimer
{
public:
    SpecNodeComponent (SpecNode* node, quor::PooledUIUpdater* updater);

    /** The box for a node (null when it is no spec node), with the engine's updater. */
    static juce::Component* createComponent (NodeBase* node);

    /** The rows of the node as one attributed text. */
    juce::AttributedString createText() const;

    void timerCallback() override { repaint(); }
    void paint (juce::Graphics& g) override;
};

} // namespace nodeflow::analyse
