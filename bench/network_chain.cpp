// Cost of processing a chain of gain nodes as a node network (its root chain, the holder's
// lock, the error check, the per-node timing scope and bypass check), against calling the
// same compiled nodes one after the other directly. Prints the median of the paired ratios of
// the two times for 16 and 1 nodes at 512 and 64 samples; the target is at most 1.05 for 16
// nodes at 512.
//
// Usage: bench_network_chain [rounds, default 41]

#include "bench/BenchArguments.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/BenchSignalBlock.h"
#include "test_support/quor_test/ThreadCpuTime.h"
#include "bench/PairedRatio.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace network_chain_bench
{
using namespace nodeflow;

// The processor time of this thread: the figure holds on a machine busy with other work.
using quor::test::threadSecondsFor;

/** The ratios of one case: network / direct and holder entry / direct. */
struct Result
{
    double network = 0.0, holderEntry = 0.0;
};

using quor::bench::median;

/** Gains 0.5 and 2.0 in turn: exact, so the signal neither grows nor decays. */
double gainFor (int index) { return (index % 2 == 0) ? 0.5 : 2.0; }

Result measure (int numNodes, int blockSize, int rounds)
{
    testfamily::Holder holder;
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < numNodes; ++i)
        gains.add (testfamily::makeGainTree ("g" + juce::String (i), gainFor (i)));

    holder.restoreNetworks (testfamily::makeProcessorTree ({ testfamily::makeNetworkTree ("chain", gains) }));

    auto* network = holder.getActiveNetwork();
    network->setNumChannels (2);
    network->prepareToPlay (48000.0, blockSize);

    juce::OwnedArray<OpaqueNode> direct;

    for (int i = 0; i < numNodes; ++i)
    {
        auto* n = direct.add (new OpaqueNode());
        n->create<testfamily::Gain>();
        n->parameters[0].callback.call (gainFor (i));
        n->prepare ({ 48000.0, blockSize, 2, nullptr });
    }

    quor::bench::BenchSignalBlock stereo (blockSize);
    auto& block = stereo.block;

    // Each round times the three ways back to back (taking turns going first) and keeps the
    // two ratios of that round; the median over the rounds resists the load spikes of other
    // work on the machine, which a best-of figure of each way on its own does not.
    const int numBlocks = juce::jmax (200, 4000000 / (numNodes * blockSize));
    std::vector<double> networkRatios, holderRatios;

    auto time = [&] (int which) {
        return threadSecondsFor ([&] {
            for (int b = 0; b < numBlocks; ++b)
            {
                if (which == 0)
                    for (auto* n : direct)
                        n->process (block);
                else if (which == 1)
                    network->process (block);
                else
                    holder.processActiveNetwork (block);
            }
        });
    };

    time (0), time (1), time (2); // warm the caches and the branch predictors

    for (int round = 0; round < rounds; ++round)
    {
        double seconds[3] {};

        for (int i = 0; i < 3; ++i)
        {
            const int which = (round + i) % 3;
            seconds[which] = time (which);
        }

        networkRatios.push_back (seconds[1] / seconds[0]);
        holderRatios.push_back (seconds[2] / seconds[0]);
    }

    Result r;
    r.network = median (networkRatios);
    r.holderEntry = median (holderRatios);
    return r;
}
} // namespace network_chain_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    using namespace network_chain_bench;
    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = arguments.wholeNumber (1, 41, 1, 1000);

    std::printf ("node network chain / the same nodes called directly (stereo blocks, median of %d paired ratios):\n", rounds);

    for (const auto& c : { std::pair<int, int> { 16, 512 }, { 16, 64 }, { 1, 512 }, { 1, 64 } })
    {
        const auto r = measure (c.first, c.second, rounds);
        std::printf ("  %2d nodes, %3d samples: network %.3f, through the holder %.3f%s\n", c.first, c.second,
                     r.network, r.holderEntry,
                     (c.first == 16 && c.second == 512) ? "  (target: at most 1.05)" : "");
    }

    return 0;
}
