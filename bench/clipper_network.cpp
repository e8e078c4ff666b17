// Cost of the clipper inside a node network against the same clipper as the master effect
// and as the bare node: as a node of a chain (an interpreted host) and as the compiled
// counterpart of a network named after it (project forwarding). All run the same signal
// in the same process, interleaved; prints the median of the paired ratios.

#include "bench/BareClipperNode.h"
#include "bench/BenchArguments.h"
#include "bench/BenchSignal.h"
#include "bench/PairedRatio.h"
#include "bench/WallClock.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "project/nodes/Factory.h"

#include <cstdio>
#include <functional>
#include <vector>

namespace
{
namespace ids = nodeflow::PropertyIds;

// One timed run covers 512 * 200 = 102,400 samples, a little over two seconds of audio at this
// rate.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200;

// Networks are cleared in this destructor and not left to the base class, because the override
// below still answers at this point. The controller is held by reference and must outlive the
// holder.
struct BenchHolder : public nodeflow::NetworkHolder
{
    explicit BenchHolder (quor::MainController& m) : mc (m) {}
    ~BenchHolder() override { clearAllNetworks(); }
    quor::MainController* getMainControllerForNetworks() const override { return &mc; }
    quor::MainController& mc;
};

// Builds one of two shapes. With the child, the root chain holds a clipper node for the
// interpreted host to run. Without it the chain is empty, and the id passed in is what ties the
// network to its compiled counterpart. The id goes on both the network and its root node.
juce::ValueTree makeNetwork (const juce::String& id, bool clipperAsChild)
{
    juce::ValueTree root (ids::Node);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    root.setProperty (ids::ID, id, nullptr);

    if (clipperAsChild)
    {
        juce::ValueTree clip (ids::Node);
        clip.setProperty (ids::FactoryPath, "project.orvo_clip_dsp", nullptr);
        clip.setProperty (ids::ID, "clip", nullptr);
        juce::ValueTree nodes (ids::Nodes);
        nodes.appendChild (clip, nullptr);
        root.appendChild (nodes, nullptr);
    }

    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, id, nullptr);
    network.appendChild (root, nullptr);
    return network;
}

/** Runs the signal through one processing function in blocks. */
using BlockFunction = std::function<void (float** channels, int numSamples)>;

// Sets up the same clipper four ways with Drive at 6, stereo, and the same rate and block size,
// then times them against each other. A setting changed on one side must be changed on all four,
// or the ratios compare different work.
void measure (int rounds)
{
    quor::MainController mc;
    BenchHolder holder (mc);

    // The effect is chosen before its Drive index is looked up by name, and the value is set
    // before the effect is prepared.
    quor::HardcodedMasterFX fx (&mc, "OrvoClipFX");
    fx.setEffect (project::Factory::clipperId, false);
    fx.setAttribute (fx.getAttributeIndex ("Drive"), 6.0f, quor::dispatch::DispatchType::dontDispatch);
    fx.prepareToPlay (sampleRate, blockSize);

    quor::bench::BareClipperNode node (sampleRate, blockSize, { { "Drive", 6.0 } });

    nodeflow::DspNetwork::Ptr chain = new nodeflow::DspNetwork (holder, makeNetwork ("chain", true), false);
    chain->getNodeWithId ("clip")->getParameterFromName ("Drive")->setValueNow (6.0);
    chain->setNumChannels (2);
    chain->prepareToPlay (sampleRate, blockSize);

    nodeflow::DspNetwork::Ptr forwarding = new nodeflow::DspNetwork (holder, makeNetwork (project::Factory::clipperId, false), false);
    // This parameter is addressed by position, not by name as on the other sides, so the index has
    // to follow any reordering of the clipper's parameters.
    forwarding->getActiveParameterHandler().setParameter (1, 6.0f);
    forwarding->setNumChannels (2);
    forwarding->prepareToPlay (sampleRate, blockSize);

    // The signal is const and processing happens in the work buffer, so no side can change the
    // input the next one gets.
    const auto signal = quor::bench::makeBenchSignal (blockSize * numBlocks);
    juce::AudioBuffer<float> work (2, signal.getNumSamples());

    auto run = [&] (const BlockFunction& f) {
        return quor::bench::wallSecondsFor ([&] { quor::bench::runInBlocks (signal, work, blockSize, numBlocks, f); });
    };

    const BlockFunction bare = [&] (float** ch, int n) { node.process (ch, n); };
    // The buffer only refers to the channel pointers it is given, so wrapping them neither copies
    // nor allocates samples and the effect processes them in place.
    const BlockFunction effect = [&] (float** ch, int n) { juce::AudioBuffer<float> b (ch, 2, n); fx.processWholeBuffer (b); };
    const BlockFunction inChain = [&] (float** ch, int n) { chain->process (ch, 2, n); };
    const BlockFunction forwarded = [&] (float** ch, int n) { forwarding->process (ch, 2, n); };

    // Ratios are taken within a round, so a slowdown that hits the whole round cancels out: 1.1 ms
    // over 1.0 ms and 2.2 ms over 2.0 ms both give 1.1. The median then keeps a round disturbed
    // halfway from moving the result much.
    std::vector<double> chainVsEffect, chainVsNode, forwardVsEffect, forwardVsNode;

    for (int r = 0; r < rounds; ++r)
    {
        // Alternating order, so no side always runs on a warmer cache.
        double tNode, tEffect, tChain, tForward;

        // Odd rounds run the exact reverse of even ones. With the default 21 rounds, 11 start with
        // the bare node and 10 with the forwarded network.
        if (r % 2 == 0)
        {
            tNode = run (bare); tEffect = run (effect); tChain = run (inChain); tForward = run (forwarded);
        }
        else
        {
            tForward = run (forwarded); tChain = run (inChain); tEffect = run (effect); tNode = run (bare);
        }

        chainVsEffect.push_back (tChain / tEffect);
        chainVsNode.push_back (tChain / tNode);
        forwardVsEffect.push_back (tForward / tEffect);
        forwardVsNode.push_back (tForward / tNode);
    }

    std::printf ("clipper in a network chain / master effect: %.4f\n", quor::bench::median (chainVsEffect));
    std::printf ("clipper in a network chain / bare node: %.4f\n", quor::bench::median (chainVsNode));
    std::printf ("clipper by project forwarding / master effect: %.4f\n", quor::bench::median (forwardVsEffect));
    std::printf ("clipper by project forwarding / bare node: %.4f\n", quor::bench::median (forwardVsNode));

    // Both networks were built on the holder, so these references are released while it and the
    // controller still exist; those two go at the end of the scope, holder first.
    chain = nullptr;
    forwarding = nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    // Lives until main returns, so JUCE stays initialised while everything created in the
    // measurement is destroyed.
    const juce::ScopedJuceInitialiser_GUI juce;
    // Registration comes before the measurement because the networks built there refer to the
    // project's clipper by its path and id.
    project::Factory::registerWithFrontendHost();
    measure (arguments.wholeNumber (1, 21, 1));
    return 0;
}
