// The graph canvas with its cables, in the same run (median of paired rounds, thread CPU time):
//   repainting a 300-node network with 200 modulation cables at zoom 1 (the canvas: boxes and
//   the cable pass) against painting the same boxes without the cables: the repaint of a
//   1280 x 1000 view onto the canvas, as the viewport asks for it (target at most 1.5), and
//   for comparison the whole 40,000-pixel-high canvas at once (no target);
//   one rebuild of the canvas after a 100-node paste into that network against one rebuild
//   of the network without the paste (target at most 2).
//
// Usage: bench_node_graph_cables [rounds, default 15]

#include "bench/BenchArguments.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace
{
using namespace nodeflow;
using testfamily::makeNetworkTree;
using testfamily::makeNodeTree;
namespace ids = PropertyIds;

/** 10 chains, each of 10 modulators that drive the next two gains: 300 nodes, 200 cables. */
juce::ValueTree cabledNetwork()
{
    juce::Array<juce::ValueTree> chains;

    for (int c = 0; c < 10; ++c)
    {
        juce::Array<juce::ValueTree> nodes;

        for (int m = 0; m < 10; ++m)
        {
            const auto prefix = "c" + juce::String (c) + "_" + juce::String (m);
            auto pma = makeNodeTree ("control.pma", "m" + prefix);
            juce::ValueTree targets (ids::ModulationTargets);

            for (int k = 0; k < 2; ++k)
            {
                juce::ValueTree connection (ids::Connection);
                connection.setProperty (ids::NodeId, "g" + prefix + "_" + juce::String (k), nullptr);
                connection.setProperty (ids::ParameterId, "Gain", nullptr);
                targets.appendChild (connection, nullptr);
            }

            pma.appendChild (targets, nullptr);
            nodes.add (pma);
            nodes.add (makeNodeTree ("core.gain", "g" + prefix + "_0"));
            nodes.add (makeNodeTree ("core.gain", "g" + prefix + "_1"));
        }

        chains.add (makeNodeTree ("container.chain", "c" + juce::String (c), nodes));
    }

    return makeNetworkTree ("net", chains);
}

/** A chain of 99 gains (100 nodes with the chain) to paste. */
juce::ValueTree pastedChain()
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 99; ++i)
        gains.add (makeNodeTree ("core.gain", "p" + juce::String (i)));

    return makeNodeTree ("container.chain", "pasted", gains);
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 15, 1);

    testfamily::Holder holder;
    DspNetwork::Ptr network = new DspNetwork (holder, cabledNetwork(), false);
    const auto numNodes = network->getRootNode()->getChildNodes (true).size();
    DspNetworkGraph graph (network.get());

    {
        juce::Image check (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
        juce::Graphics g (check);
        graph.paintEntireComponent (g, false);
    }

    const auto numCables = graph.getNumCablesDrawn();
    std::printf ("network: %d nodes, %d cables drawn, canvas %d x %d\n", numNodes, numCables, graph.getWidth(), graph.getHeight());

    if (numNodes < 300 || numCables != 200)
    {
        std::printf ("the network is not the one to measure\n");
        return 1;
    }

    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    auto* root = graph.getRootComponent();

    // The baseline paints what the canvas paints besides the cables: its background, then the boxes.
    const auto paintBoxes = [&] {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (DspNetworkGraph::backgroundColour));
        g.setOrigin (root->getPosition());
        root->paintEntireComponent (g, false);
    };
    const auto paintCanvas = [&] {
        juce::Graphics g (image);
        graph.paintEntireComponent (g, false);
    };

    const auto wholeRatio = quor::bench::medianPairedRatio (rounds, paintBoxes, paintCanvas);

    // The view: 1280 x 1000 pixels of the canvas around its middle.
    const auto view = juce::Rectangle<int> (0, graph.getHeight() / 2 - 500, 1280, 1000);
    juce::Image viewImage (juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
    const auto paintViewBoxes = [&] {
        juce::Graphics g (viewImage);
        g.setOrigin (-view.getPosition());
        g.reduceClipRegion (view);
        g.fillAll (juce::Colour (DspNetworkGraph::backgroundColour));
        g.setOrigin (root->getPosition());
        root->paintEntireComponent (g, false);
    };
    const auto paintViewCanvas = [&] {
        juce::Graphics g (viewImage);
        g.setOrigin (-view.getPosition());
        g.reduceClipRegion (view);
        graph.paintEntireComponent (g, false);
    };
    const auto viewRatio = quor::bench::medianPairedRatio (rounds, paintViewBoxes, paintViewCanvas);
    const auto cablesInView = graph.getNumCablesDrawn();
    // The cable ends are searched once and kept while nothing on the canvas changes.
    std::printf ("cable ends searched %d time(s) over %d paints\n", graph.getNumCableSceneBuilds(), 2 * (rounds + 1) + 1);

    std::printf ("%-52s canvas with cables / boxes %.3f (target <= 1.5), %d cables in the view\n", "repaint a view of 300 nodes, 200 cables at zoom 1",
                 viewRatio, cablesInView);
    std::printf ("%-52s canvas with cables / boxes %.3f (no target)\n", "repaint the whole canvas at once", wholeRatio);

    // The same network with 100 more nodes pasted in (new ids, as the paste makes them).
    DspNetwork::Ptr pastedNetwork = new DspNetwork (holder, cabledNetwork(), false);
    {
        juce::Array<DspNetwork::IdChange> changes;
        auto copy = pastedNetwork->copyTreeWithUniqueIds (pastedChain(), changes, true);
        pastedNetwork->getRootNode()->getValueTree().getChildWithName (ids::Nodes).appendChild (copy, nullptr);
    }
    const auto numPasted = pastedNetwork->getRootNode()->getChildNodes (true).size();
    DspNetworkGraph pastedGraph (pastedNetwork.get());

    const auto rebuildRatio = quor::bench::medianPairedRatio (rounds, [&] { graph.rebuildNodes(); }, [&] { pastedGraph.rebuildNodes(); });
    std::printf ("%-52s %d nodes, rebuild after paste / without %.3f (target <= 2)\n", "rebuild after a 100-node paste", numPasted, rebuildRatio);
    return 0;
}
