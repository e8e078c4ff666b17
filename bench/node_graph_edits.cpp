// One edit on the graph canvas of a network of 4,096 nodes (the cap) against the same edit on
// one of 1,000 (median of paired rounds, thread CPU time): the edit made in the network's
// tree, the messages it posts delivered, then the part of a 1280 x 1000 view that the edit
// asked to repaint painted, as a window would.
//   a value change: one knob's "Value" set, as a drag step sets it (target at most 5);
//   a connection change: one modulation cable added or removed (target at most 5).
// The networks: groups of a chain with a modulator (driving a gain and the chain's bypass), a
// crossfader whose two outputs drive a gain each, and five gains (NodeGraphScaleNetworks.h).
//
// Usage: bench_node_graph_edits [rounds, default 9]

#include "bench/BenchArguments.h"
#include "bench/BenchReport.h"
#include "bench/PairedRatio.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "node_network/core/NetworkIds.h"
#include "components/tests/NodeGraphScaleNetworks.h"
#include "components/tests/RepaintRecordingView.h"

#include <cstdio>

namespace
{
using namespace nodeflow;
namespace ids = PropertyIds;

/** Delivers the messages an edit posted (tree listeners, the canvas's update). */
void deliverMessages()
{
    for (int i = 0; i < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

struct Canvas
{
    explicit Canvas (int numNodes) : network (new DspNetwork (holder, graphtest::faderGroupNetwork (numNodes), false)), graph (network.get())
    {
        numShownNodes = network->getRootNode()->getChildNodes (true).size() + 1;
        const auto k = juce::String ((network->getRootNode()->getChildNodes (false).size()) / 2);
        valueTree = network->getNodeWithId ("g" + k + "_3")->getParameterFromIndex (0)->getTreeWithValue();
        targets = network->getNodeWithId ("m" + k)->getValueTree().getChildWithName (ids::ModulationTargets);
        newConnection = graphtest::connectionTree ("g" + k + "_4", "Gain");

        // The view shows the middle group's gains, the edited knob among them.
        view.addAndMakeVisible (graph);
        auto* box = graph.findNodeComponent (network->getNodeWithId ("g" + k + "_3"));
        const auto onCanvas = graph.getLocalArea (box, box->getLocalBounds());
        graph.setTopLeftPosition (0, -juce::jmax (0, onCanvas.getY() - 500));
        deliverMessages();
        view.paintDirtyRegion();
    }

    /** The knob's value set, as one step of a drag does; the pixels repainted. */
    int changeValue()
    {
        value = 1.0 - value;
        valueTree.setProperty (ids::Value, value, nullptr);
        deliverMessages();
        return view.paintDirtyRegion();
    }

    /** The modulator's cable to the fifth gain added, or removed again. */
    int changeConnection()
    {
        if (newConnection.getParent().isValid())
            targets.removeChild (newConnection, nullptr);
        else
            targets.appendChild (newConnection, nullptr);

        deliverMessages();
        return view.paintDirtyRegion();
    }

    testfamily::Holder holder;
    DspNetwork::Ptr network;
    graphtest::RepaintRecordingView view { 1280, 1000 };
    DspNetworkGraph graph;
    juce::ValueTree valueTree, targets, newConnection;
    double value = 0.25;
    int numShownNodes = 0;
};
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 9, 1);

    Canvas small (1000), large (4096);
    std::printf ("networks of %d and %d nodes\n", small.numShownNodes, large.numShownNodes);

    int smallPixels = 0, largePixels = 0;
    const auto valueRatio = quor::bench::medianPairedRatio (
        rounds, [&] { smallPixels = small.changeValue(); }, [&] { largePixels = large.changeValue(); });
    std::printf ("value change: %d and %d pixels repainted\n", smallPixels, largePixels);

    const auto connectionRatio = quor::bench::medianPairedRatio (
        rounds, [&] { smallPixels = small.changeConnection(); }, [&] { largePixels = large.changeConnection(); });
    std::printf ("connection change: %d and %d pixels repainted\n", smallPixels, largePixels);

    const quor::bench::RatioRows row { 58, 1, true };
    row ("graph value change, 4,096 nodes / 1,000 nodes", valueRatio, 5.0);
    row ("graph connection change, 4,096 nodes / 1,000 nodes", connectionRatio, 5.0);
    return 0;
}
