// The graph canvas on networks of 100, 1,000 and 4,096 nodes (the cap), in the same run
// (median of rounds, thread CPU time): the first paint (the canvas built, then a 1280 x 1000
// view painted) and the repaint after a connection change, each as a ratio to the 100-node
// figure (target: growth at most linear, <= 45 at 4,096 nodes).
//
// Usage: bench_node_graph_scaling [rounds, default 3]

#include "bench/BenchArguments.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/tests/NodeGraphScaleNetworks.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace
{
using namespace nodeflow;

void paintView (DspNetworkGraph& graph)
{
    juce::Image image (juce::Image::ARGB, 1280, 1000, true);
    juce::Graphics g (image);
    g.reduceClipRegion (0, 0, 1280, 1000);
    graph.paintEntireComponent (g, false);
}

struct Figures
{
    double firstPaint = 0.0, editRepaint = 0.0;
};

Figures measure (int numNodes, int rounds)
{
    testfamily::Holder holder;
    std::vector<double> first, edit;

    for (int r = 0; r < rounds; ++r)
    {
        DspNetwork::Ptr network = new DspNetwork (holder, graphtest::groupedNetwork (numNodes), false);
        std::unique_ptr<DspNetworkGraph> graph;
        first.push_back (quor::test::threadSecondsFor ([&] {
            graph = std::make_unique<DspNetworkGraph> (network.get());
            paintView (*graph);
        }));

        auto targets = network->getNodeWithId ("m0")->getValueTree().getChildWithName (PropertyIds::ModulationTargets);
        edit.push_back (quor::test::threadSecondsFor ([&] {
            juce::ValueTree connection (PropertyIds::Connection);
            connection.setProperty (PropertyIds::NodeId, "g0_1", nullptr);
            connection.setProperty (PropertyIds::ParameterId, PropertyIds::Bypassed.toString(), nullptr);
            targets.appendChild (connection, nullptr);
            paintView (*graph);
        }));
    }

    return { quor::bench::median (first), quor::bench::median (edit) };
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 3, 1);
    const auto base = measure (100, rounds);
    std::printf ("100 nodes: first paint %.4f s, edit repaint %.4f s (the baseline)\n", base.firstPaint, base.editRepaint);

    for (int n : { 1000, 4096 })
    {
        const auto f = measure (n, rounds);
        std::printf ("%-40s first paint %.2f, edit repaint %.2f (%s)\n",
                     (juce::String (n) + " nodes / 100 nodes").toRawUTF8(),
                     f.firstPaint / base.firstPaint, f.editRepaint / base.editRepaint, n == 4096 ? "target <= 45" : "linear: 10");
    }

    return 0;
}
