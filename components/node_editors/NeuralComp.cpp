/*
 * Puts a chooser of neural network ids into a node's default box, reaching the engine's controller
 * through the node's network.
 */
#include "NeuralComp.h"

#include "components/node_editors/EditorAttachmentTable.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "core/main_controller/MainController.h"
#include "node_network/core/DspNetwork.h"

namespace nodeflow::math
{

namespace
{
// Gives null for a null node or a node without a network, so callers have a single pointer to
// test. The chooser then gets no list from the engine, and createNodeComponent passes a null
// updater.
quor::MainController* controllerOf (NodeBase* node)
{
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    return network != nullptr ? network->getMainController() : nullptr;
}
} // namespace

NeuralComp::NeuralComp (NodeBase* node, quor::PooledUIUpdater* updater)
    : NodeflowExtraComponent<NodeBase> (node, updater)
{
    if (auto* mc = controllerOf (node))
        selector.initModes (mc->getNeuralNetworks().getIdList(), node);

    addAndMakeVisible (selector);

    // The size is looked up under this key; without a table row none is set here.
    if (auto* row = editors::findEditorSize ("math.neural"))
        setSize (row->width, row->height);
}

juce::Component* NeuralComp::createNodeComponent (NodeBase* node)
{
    auto* mc = controllerOf (node);
    auto* box = new DefaultParameterNodeComponent (node);
    box->setExtraComponent (new NeuralComp (node, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr));
    return box;
}

void NeuralComp::resized()
{
    selector.setBounds (getLocalBounds());
}

} // namespace nodeflow::math
