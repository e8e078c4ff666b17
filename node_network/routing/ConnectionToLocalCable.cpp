/*
 * Replaces a direct parameter connection by a named cable, working on the network's value tree.
 * The command first collects what it needs (owner kind, name, target parameter, scaling) and can
 * still return without having touched the connection; the edits follow in one undo transaction.
 * When a cable of the chosen name already exists, only a target side is added, so several targets
 * can hang on one source. The helpers above the command classify the owner, build the detached
 * cable nodes and find the list that feeds the source side.
 */
#include "node_network/routing/LocalCable.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/ModulationSourceNode.h"

// The connection-to-cable editing command of local_cable_base: one parameter connection
// becomes a pair of cable nodes of one name, the source side next to the source node and
// the target side right before the target node.

namespace nodeflow::routing
{

namespace
{
namespace ids = PropertyIds;

const juce::Identifier switchTargetId ("SwitchTarget");
const juce::Identifier switchTargetsId ("SwitchTargets");

enum class OwnerKind { Other = -1, MacroParameter = 0, ModulationOutput = 1, SwitchTarget = 2 };

// The owner is the connection's grandparent, the parent of the list it sits in: a parameter, a
// node with modulation targets, or one switch target.
OwnerKind kindOf (const juce::ValueTree& owner)
{
    if (owner.hasType (ids::Parameter)) return OwnerKind::MacroParameter;
    if (owner.hasType (ids::Node)) return OwnerKind::ModulationOutput;
    if (owner.hasType (switchTargetId)) return OwnerKind::SwitchTarget;
    return OwnerKind::Other;
}

juce::ValueTree nearestNode (juce::ValueTree t)
{
    // The parent of a root is an invalid tree, so a connection outside any node ends the loop with
    // an invalid result.
    while (t.isValid() && ! t.hasType (ids::Node))
        t = t.getParent();

    return t;
}

/** The first "Parameter" under the tree with the id whose node has the node id. */
juce::ValueTree findParameterTree (const juce::ValueTree& tree, const juce::String& nodeId, const juce::String& parameterId)
{
    juce::Array<juce::ValueTree> pending { tree };

    // Taking from the front and adding children at the back searches level by level, so a match
    // nearer the root wins over a deeper one.
    while (! pending.isEmpty())
    {
        auto t = pending.removeAndReturn (0);

        if (t.hasType (ids::Parameter) && t[ids::ID].toString() == parameterId
            && t.getParent().getParent()[ids::ID].toString() == nodeId)
            return t;

        for (const auto& c : t)
            pending.add (c);
    }

    return {};
}

juce::String defaultName (const juce::ValueTree& source, const juce::ValueTree& owner, OwnerKind kind, int ownerIndex)
{
    const auto sourceId = source[ids::ID].toString();

    // For a node "lfo1" the modulation output gives "lfo1_mod_v", its parameter "Rate" gives
    // "lfo1_Rate_v" and its switch target 2 gives "lfo1multi_2_v". The "_v" ending is what the
    // conversion replaces to form the ids of the two cable nodes, such as "lfo1_mod_source".
    switch (kind)
    {
        case OwnerKind::MacroParameter:   return sourceId + "_" + owner[ids::ID].toString() + "_v";
        case OwnerKind::ModulationOutput: return sourceId + "_mod_v";
        case OwnerKind::SwitchTarget:     return sourceId + "multi_" + juce::String (ownerIndex) + "_v";
        case OwnerKind::Other:            break;
    }

    return sourceId;
}

bool sourceNeedsScaledCable (DspNetwork& network, const juce::ValueTree& source, const juce::ValueTree& owner,
                             const juce::ValueTree& targetParameter, OwnerKind kind)
{
    if (kind != OwnerKind::MacroParameter)
    {
        auto* mod = dynamic_cast<ModulationSourceNode*> (network.getNodeForTree (source));
        return mod == nullptr || mod->isUsingNormalisedRange();
    }

    // A macro parameter goes unscaled only when its range equals the target's and is not the
    // identity: 20-20000 to 20-20000 is unscaled, while 0-1 to 0-1 or 0-10 to 20-20000 is scaled.
    const auto ownerRange = InvertibleParameterRange::fromTree (owner);
    return ownerRange.isIdentity() || ownerRange != InvertibleParameterRange::fromTree (targetParameter);
}

juce::ValueTree makeCableTree (const juce::String& id, const juce::String& name, bool scaled, const juce::ValueTree& targetParameter)
{
    juce::ValueTree node (ids::Node);
    node.setProperty (ids::ID, id, nullptr);
    node.setProperty (ids::FactoryPath, scaled ? "routing.local_cable" : "routing.local_cable_unscaled", nullptr);

    juce::ValueTree properties (ids::Properties);
    juce::ValueTree localId (ids::Property);
    localId.setProperty (ids::ID, "LocalId", nullptr);
    localId.setProperty (ids::Value, name, nullptr);
    properties.appendChild (localId, nullptr);
    node.appendChild (properties, nullptr);

    // "Value" starts as a copy of the target parameter, so an unscaled cable keeps the target's
    // range; the scaled one gets 0-1 below. Children and the automation mark belong to the
    // original and are dropped.
    auto value = targetParameter.createCopy();
    value.removeAllChildren (nullptr);
    value.setProperty (ids::ID, "Value", nullptr);
    value.removeProperty (ids::Automated, nullptr);

    if (scaled)
        InvertibleParameterRange::storeInTree (InvertibleParameterRange (0.0, 1.0), value);

    juce::ValueTree parameters (ids::Parameters);
    parameters.appendChild (value, nullptr);
    node.appendChild (parameters, nullptr);
    node.appendChild (juce::ValueTree (ids::ModulationTargets), nullptr);
    return node;
}

/** The connection list of the owner that the source cable connects from. */
juce::ValueTree ownerConnectionList (juce::ValueTree source, OwnerKind kind, int ownerIndex, juce::UndoManager* um)
{
    // ownerIndex is the owner's place among its siblings and picks the parameter or switch target
    // again; a modulation output does not use it.
    switch (kind)
    {
        case OwnerKind::ModulationOutput:
            return source.getOrCreateChildWithName (ids::ModulationTargets, um);
        case OwnerKind::MacroParameter:
            return source.getChildWithName (ids::Parameters).getChild (ownerIndex).getOrCreateChildWithName (ids::Connections, um);
        case OwnerKind::SwitchTarget:
            return source.getChildWithName (switchTargetsId).getChild (ownerIndex).getOrCreateChildWithName (ids::Connections, um);
        case OwnerKind::Other:
            break;
    }

    return {};
}
} // namespace

void local_cable_base::convertConnectionToLocalCable (DspNetwork* network, juce::ValueTree connection)
{
    if (network == nullptr || ! connection.isValid())
        return;

    // List and owner are fetched now, because the connection has no parent any more once it is
    // removed.
    auto connectionList = connection.getParent();
    auto owner = connectionList.getParent();
    const auto kind = kindOf (owner);
    const int ownerIndex = owner.getParent().indexOf (owner);

    network->clear (false, true); // nodes whose trees left the network go first

    auto source = nearestNode (connection);

    if (! source.isValid())
        return;

    const auto name = askForName (defaultName (source, owner, kind, ownerIndex),
                                  "Please enter the name of the local cable you want to create from this connection");

    if (name.isEmpty())
        return;

    const auto targetNodeId = connection[ids::NodeId].toString();
    auto targetParameter = findParameterTree (network->getValueTree(), targetNodeId, connection[ids::ParameterId].toString());

    if (! targetParameter.isValid())
        return;

    const bool scaled = sourceNeedsScaledCable (*network, source, owner, targetParameter, kind);
    // Counted before the new nodes are added, which would otherwise count themselves.
    const int numExisting = findCableTrees (network->getValueTree(), name).size();

    auto* um = network->getUndoManager();

    // A fresh transaction lets one undo take back the whole conversion without the edit before it.
    if (um != nullptr)
        um->beginNewTransaction();

    auto sourceCable = makeCableTree (name.replace ("_v", "_source"), name, scaled, targetParameter);
    auto targetCable = makeCableTree (name.replace ("_v", "_target"), name, scaled, targetParameter);

    const auto removed = connection.createCopy();
    connectionList.removeChild (connection, um);

    if (numExisting == 0)
    {
        // A macro parameter belongs to a container, so the cable goes inside it: the container is
        // not in its own "Nodes" list, indexOf gives -1 and the cable lands at 0. Otherwise it
        // becomes the next sibling, at 3 for a source at 2.
        auto list = kind == OwnerKind::MacroParameter ? source.getOrCreateChildWithName (ids::Nodes, um) : source.getParent();
        const int sourcePosition = list.indexOf (source);
        list.addChild (sourceCable, sourcePosition + 1, um); // at the start when the source is not in the list
    }

    auto targetNode = targetParameter.getParent().getParent();
    auto targetList = targetNode.getParent();
    // The index is read after the source cable went in, which may have shifted the target. With
    // source 0 and target 1 in one list, the source cable takes 1, the target moves to 2 and its
    // cable is inserted there, right before it.
    targetList.addChild (targetCable, targetList.indexOf (targetNode), um);

    if (numExisting == 0)
    {
        juce::ValueTree c (ids::Connection);
        c.setProperty (ids::NodeId, sourceCable[ids::ID], nullptr);
        c.setProperty (ids::ParameterId, "Value", nullptr);
        ownerConnectionList (source, kind, ownerIndex, um).appendChild (c, um);
    }

    // The copy still names the original node and parameter, so the target cable now drives what
    // the source drove directly.
    targetCable.getOrCreateChildWithName (ids::ModulationTargets, um).appendChild (removed, um);
}

} // namespace nodeflow::routing
