// The graph canvas on big networks: its first paint and a repaint after a connection change
// grow with the number of nodes, not with its square (every header's bypass source comes
// from one walk of the network, and what is outside the view is not visited for cables).
#include "NodeGraphScaleNetworks.h"
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
struct Costs
{
    double firstPaint = 0.0, editRepaint = 0.0;
    int cablesInView = 0;
};

void paintView (DspNetworkGraph& graph)
{
    juce::Image image (juce::Image::ARGB, 1280, 1000, true);
    juce::Graphics g (image);
    g.reduceClipRegion (0, 0, 1280, 1000);
    graph.paintEntireComponent (g, false);
}

Costs measure (int numNodes)
{
    TestNetwork t (groupedNetwork (numNodes));
    Costs c;
    std::unique_ptr<DspNetworkGraph> graph;
    c.firstPaint = quor::test::threadSecondsFor ([&] {
        graph = std::make_unique<DspNetworkGraph> (t.network.get());
        paintView (*graph);
    });
    c.cablesInView = graph->getNumCablesDrawn();

    // A new bypass connection: the update that follows looks every header's bypass source up
    // again (run here as the message loop would run it), then the canvas repaints.
    auto targets = t.node ("m0")->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
    c.editRepaint = quor::test::threadSecondsFor ([&] {
        juce::ValueTree connection (PropertyIds::Connection);
        connection.setProperty (PropertyIds::NodeId, "g0_1", nullptr);
        connection.setProperty (PropertyIds::ParameterId, PropertyIds::Bypassed.toString(), nullptr);
        targets.appendChild (connection, nullptr);
        graph->refreshBypassSources();
        paintView (*graph);
    });

    return c;
}

TEST (NodeGraphScale, PaintsGrowWithTheNodesNotTheirSquare)
{
    const auto small = measure (256);
    const auto big = measure (2048);

    EXPECT_GT (small.cablesInView, 0);
    EXPECT_GT (big.cablesInView, 0);

    // 8 times the nodes: linear growth is 8, the bound leaves room for a loaded machine.
    EXPECT_LT (big.firstPaint, 30.0 * small.firstPaint + 0.5) << small.firstPaint << " s -> " << big.firstPaint << " s";
    EXPECT_LT (big.editRepaint, 30.0 * small.editRepaint + 0.2) << small.editRepaint << " s -> " << big.editRepaint << " s";
}
TEST (NodeGraphScale, TheNodeCapAndAThousandLevelsOpenPaintAndTakePastes)
{
    testfamily::CreationErrors errors;

    // The node cap: the canvas is built and painted, and a pasted group gets ids of its own.
    {
        TestNetwork t (groupedNetwork (DspNetwork::maxNumNodes));
        DspNetworkGraph graph (t.network.get());
        paintView (graph);
        EXPECT_GT (graph.getNumCablesDrawn(), 0);

        juce::Array<DspNetwork::IdChange> changes;
        const auto copy = t.network->copyTreeWithUniqueIds (t.node ("c0")->getValueTree(), changes, true);
        EXPECT_EQ (changes.size(), 8);

        for (const auto& change : changes)
        {
            EXPECT_NE (change.first, change.second);
            EXPECT_EQ (t.network->getNodeWithId (change.second), nullptr) << change.second;
        }
    }

    // 1,000 levels of chains: the network refuses what is nested too deep and says so; the
    // canvas shows the rest.
    auto inner = makeNodeTree ("core.gain", "g1000");

    for (int level = 999; level >= 0; --level)
        inner = makeNodeTree ("container.chain", "c" + juce::String (level), { inner });

    TestNetwork deep (makeNetworkTree ("net", { inner }));
    EXPECT_FALSE (errors.get().isEmpty());
    DspNetworkGraph graph (deep.network.get());
    paintView (graph);
    EXPECT_LE (deep.network->getNodeList().size(), DspNetwork::maxNestingDepth + 1);

    juce::Array<DspNetwork::IdChange> changes;
    const auto copy = deep.network->copyTreeWithUniqueIds (inner, changes, true);
    EXPECT_EQ (copy[PropertyIds::ID].toString(), "c01"); // a trailing 0 is no number: one is appended
    juce::StringArray newIds;

    for (const auto& change : changes)
    {
        EXPECT_EQ (deep.network->getNodeWithId (change.second), nullptr) << change.second;
        newIds.addIfNotAlreadyThere (change.second);
    }

    EXPECT_EQ (newIds.size(), changes.size());
}
} // namespace
} // namespace nodeflow::graphtest
