#pragma once

#include "node_network/core/NodeBase.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/properties/NodeProperty.h"

namespace nodeflow::math
{

/** The model chooser of a "neural" node: a box of the ids of the neural networks the
    engine holds, bound to the node's "Model" property (empty by default). A choice stores
    "Model" through the network's undo manager, which binds the node to that network.
    128 x 32; the box fills the editor.

    The ids are those registered when the chooser is made (a box made again lists new ones).

    Thread contract: the message thread only; the node is held weakly. */
class NeuralComp : public NodeflowExtraComponent<NodeBase>
{
public:
    NeuralComp (NodeBase* node, quor::PooledUIUpdater* updater);

    /** The neural node's box: the default box of a node with parameters, with a chooser
        made with the engine's pooled updater as its extra component. */
    static juce::Component* createNodeComponent (NodeBase* node);

    ComboBoxWithModeProperty& getModelSelector() noexcept { return selector; }

    void resized() override;

private:
    ComboBoxWithModeProperty selector { juce::String(), "Model" };
};

} // namespace nodeflow::math
