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

    // A new bypass connection: every header's bypass source is looked up again.
    auto targets = t.node ("m0")->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
    c.editRepaint = quor::test::threadSecondsFor ([&] {
        juce::ValueTree connection (PropertyIds::Connection);
        connection.setProperty (PropertyIds::NodeId, "g0_1", nullptr);
        connection.setProperty (PropertyIds::ParameterId, PropertyIds::Bypassed.toString(), nullptr);
        targets.appendChild (connection, nullptr);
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
} // namespace
} // namespace nodeflow::graphtest
