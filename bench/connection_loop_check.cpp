// Cost of the connection-loop check: building and preparing a line of N control nodes, each
// driving the next one's "Value", against the same N nodes without connections, at 100, 400
// and 1,600 nodes. The check walks each place at most once per connection it checks, and a
// prepare does not check live connections again, so the ratio stays well below the node
// count; the target at 1,600 nodes is under 20.
//
// Usage: bench_connection_loop_check [rounds, default 5]

#include "bench/BenchArguments.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace connection_loop_check_bench
{
using namespace nodeflow;

juce::ValueTree makeConnection (const juce::String& nodeId)
{
    juce::ValueTree c (PropertyIds::Connection);
    c.setProperty (PropertyIds::NodeId, nodeId, nullptr);
    c.setProperty (PropertyIds::ParameterId, "Value", nullptr);
    return c;
}

juce::ValueTree makeLine (int numNodes, bool connected)
{
    juce::Array<juce::ValueTree> nodes;

    for (int i = 0; i < numNodes; ++i)
    {
        auto n = testfamily::makeNodeTree ("control.pma", "p" + juce::String (i));

        if (connected && i < numNodes - 1)
        {
            juce::ValueTree targets (PropertyIds::ModulationTargets);
            targets.appendChild (makeConnection ("p" + juce::String (i + 1)), nullptr);
            n.appendChild (targets, nullptr);
        }

        nodes.add (n);
    }

    return testfamily::makeNetworkTree ("line", nodes);
}

int run (int rounds)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testfamily::Holder holder;

    std::printf ("build and prepare of a line of connected control nodes / the same nodes unconnected (median of %d paired ratios):\n", rounds);

    for (const int numNodes : { 100, 400, 1600 })
    {
        const auto connected = makeLine (numNodes, true);
        const auto unconnected = makeLine (numNodes, false);

        const auto buildAndPrepare = [&holder] (const juce::ValueTree& tree)
        {
            return [&holder, &tree]
            {
                DspNetwork::Ptr n = new DspNetwork (holder, tree.createCopy(), false);
                n->setNumChannels (2);
                n->prepareToPlay (44100.0, 512.0);
                n->prepareToPlay (48000.0, 256.0);
                n = nullptr;
            };
        };

        const auto ratio = quor::bench::medianPairedRatio (rounds, buildAndPrepare (unconnected), buildAndPrepare (connected));
        std::printf ("  %5d nodes: %.2f%s\n", numNodes, ratio, numNodes == 1600 ? "  (target: under 20)" : "");
    }

    return 0;
}
} // namespace connection_loop_check_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const int rounds = arguments.wholeNumber (1, 5, 1);
    return connection_loop_check_bench::run (rounds);
}
