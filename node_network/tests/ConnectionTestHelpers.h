#pragma once

#include "NetworkTestFixture.h"

#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/containers/MacroParameter.h"

#include <utility>
#include <vector>

namespace nodeflow::testfamily
{

/** (node id, parameter id) pairs of connections. */
using Targets = std::vector<std::pair<juce::String, juce::String>>;

/** A "Parameter" tree with the range (written as stored files hold it: an inverted range
    has its ends exchanged) and the value. */
inline juce::ValueTree makeParameterTree (const juce::String& id, const InvertibleParameterRange& range, double value)
{
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    InvertibleParameterRange::storeInTree (range, p);
    p.setProperty (ids::Value, value, nullptr);
    return p;
}

inline juce::ValueTree makeConnectionTree (const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree c (ids::Connection);
    c.setProperty (ids::NodeId, nodeId, nullptr);
    c.setProperty (ids::ParameterId, parameterId, nullptr);
    return c;
}

/** A probe node tree ("test.probe", or another path) whose "Value" has the range. */
inline juce::ValueTree makeProbeTree (const juce::String& id, const InvertibleParameterRange& range = { 0.0, 1.0 },
                                      const juce::String& path = "test.probe")
{
    auto node = makeNodeTree (path, id);
    juce::ValueTree parameters (ids::Parameters);
    parameters.appendChild (makeParameterTree ("Value", range, range.rng.start), nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

/** A container tree (path) with one macro parameter "Macro" of the range and value whose
    connections go to the listed (node id, parameter id) pairs, and the children. */
inline juce::ValueTree makeMacroContainer (const juce::String& id, const InvertibleParameterRange& range, double value,
                                           const Targets& targets,
                                           const juce::Array<juce::ValueTree>& children = {},
                                           const juce::String& path = "container.chain")
{
    auto node = makeNodeTree (path, id, children);

    if (children.isEmpty())
        node.appendChild (juce::ValueTree (ids::Nodes), nullptr);

    auto macro = makeParameterTree ("Macro", range, value);
    juce::ValueTree connections (ids::Connections);

    for (const auto& [nodeId, parameterId] : targets)
        connections.appendChild (makeConnectionTree (nodeId, parameterId), nullptr);

    macro.appendChild (connections, nullptr);
    juce::ValueTree parameters (ids::Parameters);
    parameters.appendChild (macro, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

/** A network whose root chain "net" has the macro parameter (see makeMacroContainer). */
inline juce::ValueTree makeMacroNetwork (const InvertibleParameterRange& range, double value,
                                         const Targets& targets,
                                         const juce::Array<juce::ValueTree>& children)
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "net", nullptr);
    network.appendChild (makeMacroContainer ("net", range, value, targets, children), nullptr);
    return network;
}

/** The first (macro) parameter of the node as a macro parameter. */
inline NodeContainer::MacroParameter* macroOf (NodeBase* n)
{
    return n != nullptr ? dynamic_cast<NodeContainer::MacroParameter*> (n->getParameterFromIndex (0)) : nullptr;
}

inline double probeValue (NodeBase* n)
{
    auto* probe = dynamic_cast<ProbeNode*> (n);
    return probe != nullptr ? probe->getObject().value.load() : std::numeric_limits<double>::quiet_NaN();
}

inline bool isAutomated (NodeBase* n, const juce::String& parameterId = "Value")
{
    return n != nullptr && (bool) n->getValueTree().getChildWithName (ids::Parameters)
                                      .getChildWithProperty (ids::ID, parameterId)
                                      .getProperty (ids::Automated, false);
}

} // namespace nodeflow::testfamily
