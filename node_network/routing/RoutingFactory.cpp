/*
 * Fills the "routing" node family by giving the base factory one or two creator functions per node
 * id. The templates ahead of the constructor produce most of these creators: each returns a lambda
 * that makes a node from a network and a value tree, then attaches an editor or a drag source
 * where the node needs one. listedUnder wraps such a creator, so the property entries are written
 * before the node is built. The constructor only passes the lambdas on; the network and tree a
 * node belongs to arrive as arguments when a lambda is called.
 */
#include "node_network/routing/RoutingFactory.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/instances/NodeCreation.h"
#include "node_network/nodes/InterpretedNode.h"
#include "node_network/routing/DynamicMatrix.h"
#include "node_network/routing/EventDataReader.h"
#include "node_network/routing/EventDataWriter.h"
#include "node_network/routing/GlobalRoutingNodes.h"
#include "node_network/routing/LocalCable.h"
#include "node_network/routing/MidSide.h"
#include "node_network/routing/PublicMod.h"
#include "node_network/routing/Selector.h"
#include "node_network/routing/SendReceive.h"

namespace nodeflow::routing
{

namespace
{
/** The editors of these nodes belong to the graph editor: the host asks the editor
    registry by its factory path (none without an entry). */
template <typename Host>
NodeBase* withRegisteredEditor (Host* host)
{
    // A null host skips the attachment and is returned as null, so the caller of the creator sees
    // the failed creation.
    if (host != nullptr)
        instances::NoEditor::attachTo (*host);
    return host;
}

template <typename T>
NodeFactory::CreateFunction interpreted()
{
    return [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* {
        // The static_cast is unchecked, so the class it names has to fit the createNode that made
        // the node; the cast gives attachTo the concrete host type instead of NodeBase.
        return withRegisteredEditor (static_cast<InterpretedNode*> (InterpretedNode::createNode<T> (n, t)));
    };
}

/** A modulation node whose extra component is the drag source of its output. */
template <typename T>
NodeFactory::CreateFunction interpretedModWithDragSource()
{
    return [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* {
        auto* node = static_cast<InterpretedModNode*> (InterpretedModNode::createNode<T> (n, t));
        node->setExtraComponentCreator (&ModulationSourceEditor::createExtraComponent);
        return node;
    };
}

template <typename T>
NodeFactory::CreateFunction cable()
{
    return [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* {
        // locateOutput is handed over as a function pointer and not called here.
        auto* node = InterpretedCableNode::createNode<T> (n, t, &local_cable_base::locateOutput);
        return withRegisteredEditor (static_cast<InterpretedCableNode*> (node));
    };
}

/** A creator that first lists the node id under the node properties. */
NodeFactory::CreateFunction listedUnder (const juce::String& nodeId, juce::StringArray properties, NodeFactory::CreateFunction f)
{
    // Everything is captured by value because the creator outlives this call, while nodeId may
    // refer to a temporary made from a literal.
    return [nodeId, properties, f] (DspNetwork* n, juce::ValueTree t) -> NodeBase* {
        auto registry = NodePropertyRegistry::get();

        // Runs at each creation and ahead of f, so code in the node's constructor already finds
        // the entries; "event_data_reader" gets two of them, "selector" one.
        for (const auto& p : properties)
            registry->addNodeIdToProperty (nodeId, p);

        return f (n, t);
    };
}

const juce::StringArray polyphonic { "IsPolyphonic" };
const juce::StringArray eventNode { "IsPolyphonic", "IsProcessingQuorEvent" };
} // namespace

Factory::Factory (DspNetwork* network) : NodeFactory (network)
{
    NodePropertyRegistry::get()->addNodeIdToProperty ("public_mod", "IsPublicMod");

    registerNode ("matrix", interpreted<dynamic_matrix>());
    registerNode ("send", interpreted<send<cable::dynamic>>());
    registerNode ("receive", interpreted<receive<cable::dynamic>>());
    registerNode ("ms_encode", interpreted<ms_encode>());
    registerNode ("ms_decode", interpreted<ms_decode>());
    registerNode ("public_mod", listedUnder ("public_mod", { "IsPublicMod" }, interpreted<public_mod>()));
    // The 256-voice creator comes first and the single-voice one second. Both have the same type,
    // so swapping them would still compile. The id is also repeated inside listedUnder and has to
    // match the registered one, or the properties land on another id.
    registerPolyNode ("selector", listedUnder ("selector", polyphonic, interpreted<selector<256>>()),
                                  listedUnder ("selector", polyphonic, interpreted<selector<1>>()));

    registerNode ("global_send", [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* { return new GlobalSendNode (n, t); });
    registerPolyNode ("global_receive",
                      [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* { return new GlobalReceiveNode<256> (n, t); },
                      [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* { return new GlobalReceiveNode<1> (n, t); });
    registerNode ("global_cable", [] (DspNetwork* n, juce::ValueTree t) -> NodeBase* { return withRegisteredEditor (new GlobalCableNode (n, t)); });

    registerNode ("local_cable", cable<local_cable>());
    registerNode ("local_cable_unscaled", cable<local_cable_unscaled>());

    registerPolyNode ("event_data_reader", listedUnder ("event_data_reader", eventNode, interpretedModWithDragSource<event_data_reader<256>>()),
                                           listedUnder ("event_data_reader", eventNode, interpretedModWithDragSource<event_data_reader<1>>()));
    registerPolyNode ("event_data_writer", listedUnder ("event_data_writer", eventNode, interpreted<event_data_writer<256>>()),
                                           listedUnder ("event_data_writer", eventNode, interpreted<event_data_writer<1>>()));
}

} // namespace nodeflow::routing
