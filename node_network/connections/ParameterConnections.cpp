// The connection operations of node parameters and nodes: which connection drives a
// parameter, connecting and disconnecting it from scripts, and bypass connections.

#include "node_network/containers/MacroParameter.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

namespace parameterconnections_detail
{
namespace ids = PropertyIds;

// Both names stay empty when the parsed value is neither an object nor a text with a dot. The
// flags tell the callers where to look: addConnectionFrom reads isModulationOutput,
// connectToBypass reads isSwitchTarget.
struct SourceName
{
    juce::String nodeId, parameterId;
    bool isModulationOutput = false;
    bool isSwitchTarget = false;
};

// A source named as "node.parameter" (node before the first ".", parameter after the
// last ".") or as an object with "ID", "ParameterId" and the optional flags.
SourceName parseSourceName (const juce::var& v)
{
    SourceName s;

    if (v.isObject())
    {
        s.nodeId = v.getProperty (ids::ID, {}).toString();
        s.parameterId = v.getProperty (ids::ParameterId, {}).toString();
        s.isModulationOutput = (bool) v.getProperty (ids::Automated, false);
        s.isSwitchTarget = (bool) v.getProperty (ids::SwitchTarget, false);
    }
    else if (v.isString())
    {
        const auto text = v.toString();

        if (text.contains ("."))
        {
            // With more than one dot the middle is dropped: "a.b.c" gives node "a" and parameter
            // "c".
            s.nodeId = text.upToFirstOccurrenceOf (".", false, false);
            s.parameterId = text.fromLastOccurrenceOf (".", false, false);
        }
    }

    return s;
}

// An index text as int: only plain non-negative decimal numbers count.
int parseIndex (const juce::String& text)
{
    const auto trimmed = text.trim();

    // Nine digits at most keep the number inside int (999999999 is below 2147483647). The -1 for
    // other texts makes ValueTree::getChild return an invalid tree, so callers need no range check
    // of their own.
    if (trimmed.isEmpty() || trimmed.length() > 9 || ! trimmed.containsOnly ("0123456789"))
        return -1;

    return trimmed.getIntValue();
}

void appendConnectionsOf (const juce::ValueTree& connections, juce::Array<juce::ValueTree>& candidates)
{
    for (const auto& c : connections)
        candidates.add (c);
}
} // namespace parameterconnections_detail

using namespace parameterconnections_detail;

//==============================================================================
bool Parameter::isModulated() const
{
    // Reads only the stored marker and does not look for a connection, so addConnectionFrom has to
    // keep the marker in step with the connection trees.
    return (bool) data.getProperty (ids::Automated, false);
}

// Accepts two kinds of tree: a node tree, where the question is whether the parameter's node is
// that node or lies below it at any depth, and a connection, which is compared by its node and
// parameter ids.
bool Parameter::matchesConnection (const juce::ValueTree& t) const
{
    if (parent == nullptr)
        return false;

    const auto nodeTree = parent->getValueTree();

    if (t.hasType (ids::Node))
        return t == nodeTree || nodeTree.isAChildOf (t);

    return t[ids::NodeId].toString() == nodeTree[ids::ID].toString()
           && t[ids::ParameterId].toString() == getId();
}

// Without a search this returns the remembered tree as it is. A search collects the connections of
// the nodes connected to the root and remembers the first one that names this parameter; when none
// does, the result is an invalid tree and the remembered one stays.
juce::ValueTree Parameter::getConnectionSourceTree (bool search)
{
    if (! search)
        return lastConnectionTree;

    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (network == nullptr)
        return {};

    juce::Array<juce::ValueTree> candidates;

    // Container parameters are collected before the other sources, and the first match wins below,
    // so a macro connection takes precedence over a modulation output or a slot that names the
    // same parameter.
    for (auto* n : network->getNodeList())
    {
        if (dynamic_cast<NodeContainer*> (n) == nullptr || ! network->isConnectedToRoot (n))
            continue;

        for (const auto& p : n->getValueTree().getChildWithName (ids::Parameters))
            appendConnectionsOf (p.getChildWithName (ids::Connections), candidates);
    }

    // Modulation outputs and output slots of the other sources.
    for (auto* n : network->getNodeList())
    {
        if (dynamic_cast<NodeContainer*> (n) != nullptr || ! network->isConnectedToRoot (n))
            continue;

        const auto nodeTree = n->getValueTree();
        appendConnectionsOf (nodeTree.getChildWithName (ids::ModulationTargets), candidates);

        for (const auto& slot : nodeTree.getChildWithName (ids::SwitchTargets))
            appendConnectionsOf (slot.getChildWithName (ids::Connections), candidates);
    }

    for (const auto& c : candidates)
    {
        // The type check comes first because matchesConnection would treat a node tree as a
        // question about nesting.
        if (c.hasType (ids::Connection) && matchesConnection (c))
        {
            lastConnectionTree = c;
            return c;
        }
    }

    return {};
}

juce::Array<Parameter*> Parameter::getConnectedMacroParameters() const
{
    juce::Array<Parameter*> result;

    if (parent == nullptr)
        return result;

    // The walk starts at the parent of the parameter's own node and goes outwards, so the
    // innermost container's macros come first and macros of the node itself are not considered.
    for (auto* n = parent->getParentNode(); n != nullptr; n = n->getParentNode())
        for (int i = 0; i < n->getNumParameters(); ++i)
            if (auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (n->getParameterFromIndex (i)))
                if (macro->isConnectedTo (this))
                    result.add (macro);

    return result;
}

// An object connects; everything else, a text included, disconnects and returns a void value. The
// steps on the trees go through the network's undo manager.
juce::var Parameter::addConnectionFrom (const juce::var& source)
{
    auto* network = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (network == nullptr)
        return {};

    auto* um = network->getUndoManager();

    if (! source.isObject())
    {
        // Searches afresh, since the remembered tree may no longer be the connection in use.
        auto c = getConnectionSourceTree (true);

        if (c.isValid())
        {
            data.setProperty (ids::Automated, false, um);

            if (auto p = c.getParent(); p.isValid())
                p.removeChild (c, um);
        }

        lastConnectionTree = {};
        return {};
    }

    // A parameter takes one source at a time: the present connection has to be removed before
    // another is accepted.
    if (isModulated())
        return {};

    const auto name = parseSourceName (source);

    // A source that names this very parameter is no connection.
    if (! name.isModulationOutput && name.nodeId == parent->getId() && name.parameterId == getId())
        return {};

    juce::var result;
    NodeBase* sourceNode = nullptr;

    if (name.isModulationOutput)
    {
        for (auto* n : network->getNodeList())
            if (network->isConnectedToRoot (n) && n->getId() == name.nodeId && n->getValueTree().getChildWithName (ids::ModulationTargets).isValid())
                sourceNode = n;

        if (sourceNode != nullptr)
        {
            // The marker is set ahead of the connecting call, so the check on the result further
            // down has to take it back when the call returns nothing.
            data.setProperty (ids::Automated, true, um);
            result = sourceNode->addModulationConnection (0, this);
        }
    }
    else if ((sourceNode = network->getNodeWithId (name.nodeId)) != nullptr)
    {
        data.setProperty (ids::Automated, true, um);
        result = sourceNode->addModulationConnection (name.parameterId, this);
    }

    // A connection that was not made leaves no marker: a stale "Automated" would stop the
    // value being resent and refuse every later connection.
    if (result.isVoid() || result.isUndefined())
    {
        // The trees are searched again before the marker is cleared: if some connection still
        // names this parameter, the marker has to stay.
        if (sourceNode != nullptr && ! getConnectionSourceTree (true).isValid())
            data.setProperty (ids::Automated, false, um);

        return {};
    }

    return result;
}

//==============================================================================
juce::var NodeBase::addModulationConnection (const juce::var& source, Parameter* target)
{
    // Only containers connect here, through their macro parameters. For other nodes the void
    // result tells addConnectionFrom that no connection was made.
    if (auto* container = dynamic_cast<NodeContainer*> (this))
        return container->connectMacroParameter (source, target);

    return {};
}

// A source that resolves to a slot or a container parameter gets a new bypass connection. One that
// does not resolve, such as an empty value or an unknown name, removes the current bypass
// connection instead.
void NodeBase::connectToBypass (const juce::var& source)
{
    auto* network = getRootNetwork();

    if (network == nullptr)
        return;

    const auto name = parseSourceName (source);
    juce::ValueTree sourceTree;

    if (auto* sourceNode = network->getNodeWithId (name.nodeId))
    {
        // For a slot the parameter name is its zero-based index, so "2" picks the third slot. A
        // text that is no index gives -1, hence an invalid tree, and the call goes on to the
        // removal below.
        if (name.isSwitchTarget)
            sourceTree = sourceNode->getValueTree().getChildWithName (ids::SwitchTargets).getChild (parseIndex (name.parameterId));
        else if (dynamic_cast<NodeContainer*> (sourceNode) != nullptr)
            sourceTree = sourceNode->getParameterTree().getChildWithProperty (ids::ID, name.parameterId);
    }

    if (sourceTree.isValid())
    {
        auto connections = sourceTree.getChildWithName (ids::Connections);

        // A source was found but has no list to append to: nothing changes, and the current bypass
        // connection is not removed either.
        if (! connections.isValid())
            return;

        // The properties are set without the undo manager because the tree is not attached yet.
        // Only the append is recorded, so undoing it takes the whole connection away.
        juce::ValueTree c (ids::Connection);
        c.setProperty (ids::NodeId, getId(), nullptr);
        c.setProperty (ids::ParameterId, ids::Bypassed.toString(), nullptr);
        connections.appendChild (c, network->getUndoManager());
        return;
    }

    // No source: remove the current bypass connection.
    const auto current = getDynamicBypassSource (true);
    // Stays invalid when the current source cannot be resolved; the loop at the end then has no
    // children to visit.
    juce::ValueTree connections;

    if (current.contains ("."))
    {
        if (auto* n = network->getNodeWithId (current.upToFirstOccurrenceOf (".", false, false)))
            connections = n->getParameterTree()
                              .getChildWithProperty (ids::ID, current.fromFirstOccurrenceOf (".", false, false))
                              .getChildWithName (ids::Connections);
    }
    else if (current.contains ("["))
    {
        // The slot form carries its index in brackets: "sw[2]" means the node "sw" and its third
        // slot.
        if (auto* n = network->getNodeWithId (current.upToFirstOccurrenceOf ("[", false, false)))
            connections = n->getValueTree()
                              .getChildWithName (ids::SwitchTargets)
                              .getChild (parseIndex (current.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false)))
                              .getChildWithName (ids::Connections);
    }

    for (const auto& c : connections)
    {
        if (c[ids::NodeId].toString() == getId() && c[ids::ParameterId].toString() == ids::Bypassed.toString())
        {
            // Returning at once matters, as the removal changes the list being iterated. One
            // matching entry is removed per call.
            connections.removeChild (c, getUndoManager());
            return;
        }
    }
}

} // namespace nodeflow
