// Cost of the containers around 8 gain nodes (stereo, 512-sample blocks), each as a node
// network against a bare loop that makes the same calls on the same compiled nodes:
// - chain: the nodes one after the other; bare: the same process calls in a loop;
// - split: every node on a copy of the input, the outputs summed; bare: the same copies,
//   calls and sums written out;
// - frame2_block: the nodes on one stereo frame per sample; bare: the same frame calls.
// Prints the median of the paired ratios (network / bare); targets: at most 1.1 for chain
// and split, at most 1.3 for frame2_block. For frame2_block a second figure takes as its
// baseline the same frame calls on the network's own nodes (their virtual frame entry, as
// the container makes them): the container's own cost without that of hosting the nodes.
// A last frame2_block figure runs 8 library "math.mul" nodes (the hosts of the product's
// networks, InterpretedNode) against the same frame calls on their compiled objects.
//
// Usage: bench_network_containers [rounds, default 31] [container path: only that case]

#include "bench/BenchArguments.h"
#include "node_network/tests/TestNodeFamily.h"
#include "nodeflow/nodes/math/OpNode.h"

#include "bench/BenchSignalBlock.h"
#include "bench/PairedRatio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace network_containers_bench
{
using namespace nodeflow;

constexpr int numNodes = 8, blockSize = 512, numChannels = 2;

enum class Kind { chain, split, frame2, frame2OnNetworkNodes, frame2OfLibraryNodes };

using LibraryMul = math::OpNode<math::Operations::mul, 1>;

/** Gains that keep the signal's level exactly: 0.5 and 2 in turn in series, 1/8 each in
    the split (eight equal parts add up to the input). */
double gainFor (Kind kind, int index)
{
    if (kind == Kind::split)
        return 0.125;

    if (kind == Kind::frame2OfLibraryNodes)
        return 1.0; // the operand's range is 0..1

    return (index % 2 == 0) ? 0.5 : 2.0;
}

const char* pathOf (Kind kind)
{
    switch (kind)
    {
        case Kind::chain: return "container.chain";
        case Kind::split: return "container.split";
        case Kind::frame2:
        case Kind::frame2OnNetworkNodes:
        case Kind::frame2OfLibraryNodes: return "container.frame2_block";
    }

    return "";
}

double measure (Kind kind, int rounds)
{
    testfamily::Holder holder;
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < numNodes; ++i)
    {
        const auto id = "g" + juce::String (i);

        if (kind == Kind::frame2OfLibraryNodes)
        {
            auto node = testfamily::makeNodeTree ("math.mul", id);
            juce::ValueTree parameters ("Parameters"), p ("Parameter");
            p.setProperty ("ID", "Value", nullptr);
            p.setProperty ("MinValue", 0.0, nullptr);
            p.setProperty ("MaxValue", 1.0, nullptr);
            p.setProperty ("Value", gainFor (kind, i), nullptr);
            parameters.appendChild (p, nullptr);
            node.appendChild (parameters, nullptr);
            gains.add (node);
        }
        else
        {
            gains.add (testfamily::makeGainTree (id, gainFor (kind, i)));
        }
    }

    holder.restoreNetworks (testfamily::makeProcessorTree ({ testfamily::makeNetworkTree ("net", { testfamily::makeNodeTree (pathOf (kind), "c", gains) }) }));

    auto* network = holder.getActiveNetwork();
    network->setNumChannels (numChannels);
    network->prepareToPlay (48000.0, blockSize);

    if (network->getErrorRegistry().getNumErrors() != 0)
    {
        std::printf ("  %s: the network did not prepare\n", pathOf (kind));
        return 0.0;
    }

    const bool frames = kind == Kind::frame2 || kind == Kind::frame2OnNetworkNodes || kind == Kind::frame2OfLibraryNodes;
    const int childBlockSize = frames ? 1 : blockSize;
    juce::Array<NodeBase*> networkNodes;

    for (int i = 0; i < numNodes; ++i)
        networkNodes.add (network->getNodeWithId ("g" + juce::String (i)));
    juce::OwnedArray<OpaqueNode> direct;

    for (int i = 0; i < numNodes; ++i)
    {
        auto* n = direct.add (new OpaqueNode());

        if (kind == Kind::frame2OfLibraryNodes)
            n->create<LibraryMul>();
        else
            n->create<testfamily::Gain>();

        n->parameters[0].callback.call (gainFor (kind, i));
        n->prepare ({ 48000.0, childBlockSize, numChannels, nullptr });
    }

    static_assert (numChannels == 2, "the bench block is stereo");
    quor::bench::BenchSignalBlock io (blockSize);
    auto& channels = io.channels;
    auto& block = io.block;

    // The bare split's buffers, as the container keeps them.
    std::vector<float> inputCopy (numChannels * blockSize), work (numChannels * blockSize);
    float* workChannels[] = { work.data(), work.data() + blockSize };

    auto bare = [&] {
        if (kind == Kind::chain)
        {
            for (auto* n : direct)
                n->process (block);
        }
        else if (kind == Kind::split)
        {
            for (int c = 0; c < numChannels; ++c)
                std::memcpy (inputCopy.data() + c * blockSize, channels[c], sizeof (float) * blockSize);

            direct[0]->process (block);

            for (int i = 1; i < numNodes; ++i)
            {
                std::memcpy (work.data(), inputCopy.data(), sizeof (float) * (size_t) (numChannels * blockSize));
                ProcessBlockData w = block;
                w.data = workChannels;
                direct[i]->process (w);

                for (int c = 0; c < numChannels; ++c)
                    juce::FloatVectorOperations::add (channels[c], workChannels[c], blockSize);
            }
        }
        else if (kind == Kind::frame2 || kind == Kind::frame2OfLibraryNodes)
        {
            for (int s = 0; s < blockSize; ++s)
            {
                StereoFrame frame { channels[0][s], channels[1][s] };

                for (auto* n : direct)
                    n->processStereoFrame (frame);

                channels[0][s] = frame[0];
                channels[1][s] = frame[1];
            }
        }
        else
        {
            for (int s = 0; s < blockSize; ++s)
            {
                float frame[2] = { channels[0][s], channels[1][s] };
                FrameView view { 2, frame };

                for (auto* n : networkNodes)
                    n->processFrame (view);

                channels[0][s] = frame[0];
                channels[1][s] = frame[1];
            }
        }
    };

    const int numBlocks = 4000;

    return quor::bench::medianRepeatedRatio (rounds, numBlocks, bare, [&] { network->process (block); });
}
} // namespace network_containers_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    using namespace network_containers_bench;
    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = arguments.wholeNumber (1, 31, 1, 1000);

    std::printf ("containers of 8 gain nodes / a bare loop making the same calls (stereo, 512 samples, median of %d paired ratios):\n", rounds);

    const std::pair<Kind, const char*> cases[] = { { Kind::chain, "(target: at most 1.1)" }, { Kind::split, "(target: at most 1.1)" },
                                                   { Kind::frame2, "(target: at most 1.3)" },
                                                   { Kind::frame2OnNetworkNodes, "against the network's nodes called per frame" },
                                                   { Kind::frame2OfLibraryNodes, "library math.mul nodes (target: at most 1.3)" } };

    const juce::String only = juce::String (arguments.word (2));

    for (const auto& [kind, note] : cases)
        if (only.isEmpty() || only == pathOf (kind))
            std::printf ("  %-24s %.3f  %s\n", pathOf (kind), measure (kind, rounds), note);

    return 0;
}
