// Building the graph editor's boxes for a network against building the network itself from
// the same tree, in the same run (median of paired rounds, thread CPU time). The boxes are
// made for the root (every child box with its knobs, help and extra components) and laid out
// at the root's box size; the network is made from a copy of the tree. Three networks:
//   500 gain nodes in 25 chains of 20 (target at most 2);
//   2,000 gain nodes in 50 chains of 40 (target at most 2);
//   30 chains nested in each other, each holding one gain node beside the next chain (at most 2).
//
// Usage: bench_node_graph_boxes [rounds, default 15]

#include "bench/BenchArguments.h"
#include "components/node_graph/ContainerComponent.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace
{
using namespace nodeflow;
using testfamily::makeNetworkTree;
using testfamily::makeNodeTree;

juce::ValueTree chainsOfGains (int numChains, int perChain)
{
    juce::Array<juce::ValueTree> chains;

    for (int c = 0; c < numChains; ++c)
    {
        juce::Array<juce::ValueTree> gains;

        for (int i = 0; i < perChain; ++i)
            gains.add (makeNodeTree ("core.gain", "g" + juce::String (c) + "_" + juce::String (i)));

        chains.add (makeNodeTree ("container.chain", "c" + juce::String (c), gains));
    }

    return makeNetworkTree ("net", chains);
}

juce::ValueTree nestedChains (int depth)
{
    auto inner = makeNodeTree ("container.chain", "c" + juce::String (depth - 1), { makeNodeTree ("core.gain", "g" + juce::String (depth - 1)) });

    for (int level = depth - 2; level >= 0; --level)
        inner = makeNodeTree ("container.chain", "c" + juce::String (level), { makeNodeTree ("core.gain", "g" + juce::String (level)), inner });

    return makeNetworkTree ("net", { inner });
}

double measure (const char* name, const juce::ValueTree& tree, int rounds, int expectedNodes)
{
    testfamily::Holder holder;
    DspNetwork::Ptr shown = new DspNetwork (holder, tree.createCopy(), false);
    const auto numNodes = shown->getRootNode()->getChildNodes (true).size();

    if (numNodes != expectedNodes)
    {
        std::printf ("%s: the network has %d nodes, not %d\n", name, numNodes, expectedNodes);
        return -1.0;
    }

    int numBoxes = 0;

    const auto buildNetwork = [&] {
        testfamily::Holder h;
        DspNetwork::Ptr n = new DspNetwork (h, tree.createCopy(), false);
        n = nullptr;
    };

    const auto buildBoxes = [&] {
        auto root = ContainerComponent::createComponentForNode (shown->getRootNode());
        const auto size = ContainerComponent::getBoxSize (*shown->getRootNode());
        root->setSize (size.x, size.y);
        numBoxes = 0;
        std::function<void (juce::Component&)> count = [&] (juce::Component& c) {
            if (dynamic_cast<NodeComponent*> (&c) != nullptr)
                ++numBoxes;
            for (auto* child : c.getChildren())
                count (*child);
        };
        count (*root);
    };

    const auto ratio = quor::bench::medianPairedRatio (rounds, buildNetwork, buildBoxes);
    std::printf ("%-44s %5d boxes  boxes / network %.3f (target <= 2)\n", name, numBoxes, ratio);
    return ratio;
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 15, 1);

    measure ("500 gain nodes in 25 chains", chainsOfGains (25, 20), rounds, 525);
    measure ("2,000 gain nodes in 50 chains", chainsOfGains (50, 40), rounds, 2050);
    measure ("30 nested chains", nestedChains (30), rounds, 60);
    return 0;
}
