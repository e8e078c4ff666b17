#pragma once

// Networks of library nodes for the node-box tests, built with the node network's own
// test helpers (tree builders and a holder without a processor).
#include "node_network/tests/TestNodeFamily.h"
#include "quor_test/PixelCount.h"

namespace nodeflow::graphtest
{
namespace ids = PropertyIds;
using testfamily::makeNetworkTree;
using testfamily::makeNodeTree;

/** "net": a chain holding a control.pma "pma" and two core.gain nodes "g1" and "g2". */
inline juce::ValueTree chainWithModulatorAndGains()
{
    return makeNetworkTree ("net", { makeNodeTree ("control.pma", "pma"), makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") });
}

/** "net": a control.normaliser "pma" (a modulation node without an editor of its own: its box
    shows the bare drag source) and two core.gain nodes "g1" and "g2". */
inline juce::ValueTree chainWithBareModulatorAndGains()
{
    return makeNetworkTree ("net", { makeNodeTree ("control.normaliser", "pma"), makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2") });
}

/** "net": the first child, a split "sp" of the gains "a" and "b", a folded chain "f" holding
    the gain "fg", and the last child. */
inline juce::ValueTree chainWithSplitAndFoldedChain (const juce::ValueTree& first, const juce::ValueTree& last)
{
    auto folded = makeNodeTree ("container.chain", "f", { makeNodeTree ("core.gain", "fg") });
    folded.setProperty (ids::Folded, true, nullptr);
    juce::Array<juce::ValueTree> children { first, makeNodeTree ("container.split", "sp", { makeNodeTree ("core.gain", "a"), makeNodeTree ("core.gain", "b") }),
                                            folded };

    if (last.isValid())
        children.add (last);

    return makeNetworkTree ("net", children);
}

/** "net": its macro parameter "Depth" drives the bypass of the soft-bypass container "sb"
    (holding the gain "sg"); beside it the gain "g1". */
inline juce::ValueTree chainWithModulatedBypass()
{
    auto tree = makeNetworkTree ("net", { makeNodeTree ("container.soft_bypass", "sb", { makeNodeTree ("core.gain", "sg") }), makeNodeTree ("core.gain", "g1") });
    juce::ValueTree depth (ids::Parameter), connections (ids::Connections), connection (ids::Connection);
    depth.setProperty (ids::ID, "Depth", nullptr);
    depth.setProperty (ids::MinValue, 0.0, nullptr);
    depth.setProperty (ids::MaxValue, 1.0, nullptr);
    depth.setProperty (ids::Value, 1.0, nullptr);
    connection.setProperty (ids::NodeId, "sb", nullptr);
    connection.setProperty (ids::ParameterId, "Bypassed", nullptr);
    connections.appendChild (connection, nullptr);
    depth.appendChild (connections, nullptr);
    tree.getChild (0).getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (depth, nullptr);
    return tree;
}

/** The "ID"s of the children of a tree (a container's "Nodes"), in order. */
inline juce::StringArray nodeIdsOf (const juce::ValueTree& nodes)
{
    juce::StringArray s;
    for (const auto& c : nodes)
        s.add (c[ids::ID].toString());
    return s;
}

using quor::test::isNearColour;

/** A network of the tree with undo on. */
struct TestNetwork
{
    explicit TestNetwork (const juce::ValueTree& tree = chainWithModulatorAndGains())
    {
        network = new DspNetwork (holder, tree, false);
        network->setUndoEnabled (true);
    }

    NodeBase* node (const juce::String& id) const { return network->getNodeWithId (id); }

    testfamily::Holder holder;
    DspNetwork::Ptr network;
};

} // namespace nodeflow::graphtest
