// Cost of loading a network file of 100,000 sibling nodes (capped at 4096 nodes, one
// message for the rest) against loading a file of 4096 nodes. The refused nodes are only
// counted, so the ratio stays at or below the ratio of the node counts (100000 / 4096,
// about 24.4); the target is at most 25.
//
// Usage: bench_capped_network_load [rounds, default 5]

#include "bench/BenchArguments.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace capped_network_load_bench
{
using namespace nodeflow;

juce::ValueTree makeSiblings (int numNodes)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < numNodes; ++i)
        gains.add (testfamily::makeNodeTree ("test.gain", "g" + juce::String (i)));

    return testfamily::makeNetworkTree ("big", gains);
}

int run (int rounds)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DspNetwork::setCreationErrorFunction ([] (const juce::String&) {});
    testfamily::Holder holder;

    const auto capped = makeSiblings (100000);
    const auto full = makeSiblings (DspNetwork::maxNumNodes);

    const auto load = [&holder] (const juce::ValueTree& tree)
    {
        return [&holder, &tree]
        {
            DspNetwork::Ptr n = new DspNetwork (holder, tree.createCopy(), false);
            n = nullptr;
        };
    };

    const auto ratio = quor::bench::medianPairedRatio (rounds, load (full), load (capped));
    std::printf ("load of 100000 sibling nodes (capped at %d) / load of %d nodes: %.2f (target <= 25)\n",
                 DspNetwork::maxNumNodes, DspNetwork::maxNumNodes, ratio);
    DspNetwork::setCreationErrorFunction (nullptr);
    return 0;
}
} // namespace capped_network_load_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const int rounds = arguments.wholeNumber (1, 5, 1);
    return capped_network_load_bench::run (rounds);
}
