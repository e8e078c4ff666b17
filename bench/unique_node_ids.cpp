// The id a paste gets after many deleted copies (they stay listed for undo): copying g0 into a
// network that lists g0 ... g3999 against one that lists g0 ... g399, in the same run (median
// of paired rounds, thread CPU time). The search gathers the taken ids once and then tries
// one number after the other, so the ratio follows the node count (target: at most 15 for
// 10 times the nodes; a look-up of the node list per candidate made it about 100).
//
// Usage: bench_unique_node_ids [rounds, default 5]

#include "bench/BenchArguments.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace unique_node_ids_bench
{
using namespace nodeflow;

DspNetwork::Ptr makeNetwork (testfamily::Holder& holder, int numNodes)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < numNodes; ++i)
        gains.add (testfamily::makeNodeTree ("test.gain", "g" + juce::String (i)));

    return new DspNetwork (holder, testfamily::makeNetworkTree ("net", gains), false);
}

int run (int rounds)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testfamily::Holder holder;
    const auto small = makeNetwork (holder, 400), big = makeNetwork (holder, 4000);

    const auto paste = [] (DspNetwork& network)
    {
        return [&network]
        {
            const auto original = network.getNodeWithId ("g0")->getValueTree();

            for (int i = 0; i < 20; ++i)
            {
                juce::Array<DspNetwork::IdChange> changes;
                (void) network.copyTreeWithUniqueIds (original, changes, true);
            }
        };
    };

    const auto ratio = quor::bench::medianPairedRatio (rounds, paste (*small), paste (*big));
    std::printf ("%-60s %.2f (target <= 15)\n", "paste id: 4,000 listed copies / 400", ratio);
    return 0;
}
} // namespace unique_node_ids_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    return unique_node_ids_bench::run (arguments.wholeNumber (1, 5, 1));
}
