// Cost of the reconfigurable containers (stereo, 512-sample blocks at 44.1 kHz), each as a
// node network against a bare loop that does the same work on the same compiled nodes:
// - oversample4x around a gain of 1: bare, juce::dsp::Oversampling up, the gain, down
//   (target: at most 1.05);
// - repitch at factor 1.5 around a gain of 1: bare, the cubic interpolator to the
//   stretched block, the gain, the interpolator back (at most 1.1);
// - fix32_block around 4 gains: bare, the gains called on every 32-sample chunk (at most 1.1);
// - clone in Copy mode with 4 clones of one gain: bare, the copies, calls and sums written
//   out (at most 1.2).
// Prints the median of the paired ratios (network / bare).
//
// Usage: bench_reconfigurable_containers [rounds, default 21] [name: only that case, e.g. fix32_block]

#include "bench/BenchArguments.h"
#include "node_network/instances/RepitchInterpolators.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/BenchSignalBlock.h"
#include "bench/PairedRatio.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace reconfigurable_containers_bench
{
using namespace nodeflow;

// The bare fixed-block loop steps by 32 up to this size, so it must stay a multiple of 32: 512
// gives 16 whole chunks, while 500 would make the last chunk run past the end of the channels.
constexpr int blockSize = 512, numChannels = 2;

enum class Kind { oversample, repitch, fixedBlock, cloneCopy };

// The limit for the ratio network / bare, and the number of gains built on both sides. For
// cloneCopy, numGains is the number of clones, with one gain in each.
struct Setup
{
    const char* name;
    double target;
    int numGains;
};

Setup setupOf (Kind kind)
{
    switch (kind)
    {
        case Kind::oversample: return { "oversample4x", 1.05, 1 };
        case Kind::repitch: return { "repitch 1.5", 1.1, 1 };
        case Kind::fixedBlock: return { "fix32_block", 1.1, 4 };
        case Kind::cloneCopy: return { "clone copy x4", 1.2, 4 };
    }

    return { "", 0.0, 0 };
}

// Builds the container under the id "c", by which measure() finds it again to set its parameters.
// The clones get a gain of 0.25, so four summed copies give 4 x 0.25 = 1 and the level holds when
// the same block is processed over and over.
juce::ValueTree makeContainer (Kind kind, int numGains)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < numGains; ++i)
        gains.add (testfamily::makeGainTree ("g" + juce::String (i), 1.0));

    switch (kind)
    {
        case Kind::oversample: return testfamily::makeNodeTree ("container.oversample4x", "c", gains);
        case Kind::repitch: return testfamily::makeNodeTree ("container.repitch", "c", gains);
        case Kind::fixedBlock: return testfamily::makeNodeTree ("container.fix32_block", "c", gains);
        case Kind::cloneCopy:
        {
            juce::Array<juce::ValueTree> clones;

            for (int i = 0; i < numGains; ++i)
                clones.add (testfamily::makeNodeTree ("container.chain", "clone" + juce::String (i), { testfamily::makeGainTree ("cg" + juce::String (i), 0.25) }));

            return testfamily::makeNodeTree ("container.clone", "c", clones);
        }
    }

    return {};
}

// Prepares the network and a set of directly called gain nodes with the same values, then times
// both on one stereo block. Whatever changes in makeContainer() or in the parameters set here must
// change in the bare loop too, or the two sides no longer do the same work.
double measure (Kind kind, int rounds)
{
    const auto setup = setupOf (kind);
    testfamily::Holder holder;

    holder.restoreNetworks (testfamily::makeProcessorTree ({ testfamily::makeNetworkTree ("net", { makeContainer (kind, setup.numGains) }) }));

    auto* network = holder.getActiveNetwork();

    // Set before prepareToPlay, and equal to the 1.5f written out in the bare repitch branch.
    if (kind == Kind::repitch)
        network->getNodeWithId ("c")->getParameterFromName ("RepitchFactor")->setValueInTree (1.5);

    if (kind == Kind::cloneCopy)
        network->getNodeWithId ("c")->getParameterFromName ("NumClones")->setValueInTree ((double) setup.numGains);

    network->setNumChannels (numChannels);
    network->prepareToPlay (44100.0, blockSize);

    if (network->getErrorRegistry().getNumErrors() != 0)
    {
        std::printf ("  %s: the network did not prepare\n", setup.name);
        return 0.0;
    }

    // The largest block a gain will be handed: 2048 samples for oversampling, and 1024 as an upper
    // bound for repitch, where a factor of 1.5 passes just 341.
    const int childBlockSize = kind == Kind::oversample ? 4 * blockSize : (kind == Kind::repitch ? 2 * blockSize : blockSize);
    juce::OwnedArray<OpaqueNode> direct;

    for (int i = 0; i < setup.numGains; ++i)
    {
        auto* n = direct.add (new OpaqueNode());
        n->create<testfamily::Gain>();
        // Sets the gain through the parameter's callback, without a network or value tree. The
        // values must match those in makeContainer().
        n->parameters[0].callback.call (kind == Kind::cloneCopy ? 0.25 : 1.0);
        n->prepare ({ 44100.0, childBlockSize, numChannels, nullptr });
    }

    static_assert (numChannels == 2, "the bench block is stereo");
    quor::bench::BenchSignalBlock io (blockSize);
    auto& channels = io.channels;
    auto& block = io.block;

    // The second argument is the exponent of the factor, so 2 means 2^2 = 4 times. initProcessing
    // allocates the buffers for the largest input block and has to run before the first block.
    juce::dsp::Oversampling<float> oversampler (numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    oversampler.initProcessing (blockSize);

    // Indices 0 and 1 serve the way in and 2 and 3 the way back, one per channel, so no
    // interpolator is shared between two signals.
    instances::RepitchInterpolator interpolators[4];
    std::vector<float> work ((size_t) (numChannels * 2 * blockSize + 3)), copy ((size_t) (numChannels * blockSize));

    auto bare = [&] {
        switch (kind)
        {
            case Kind::oversample:
            {
                juce::dsp::AudioBlock<float> b (channels, numChannels, blockSize);
                // The returned block refers to the oversampler's own memory. The gain changes
                // those 2048 samples per channel in place, and processSamplesDown then reads them
                // from there, so the three steps can't be reordered.
                auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (b));
                float* upChannels[] = { up.getChannelPointer (0), up.getChannelPointer (1) };
                ProcessBlockData u { upChannels, nullptr, (int) up.getNumSamples(), 0, numChannels };
                direct[0]->process (u);
                oversampler.processSamplesDown (b);
                break;
            }
            case Kind::repitch:
            {
                // The stretched length is rounded to whole samples, 512 / 1.5 = 341.33 to 341, and
                // the ratio is taken again from it: 341 / 512 = 0.666. The way in thus steps by
                // 512 / 341 = 1.5015 and uses up the 512 input samples exactly, where a step of
                // 1.5 would leave a small remainder per block.
                const int m = (int) std::round ((float) blockSize / 1.5f);
                const double ratio = (double) m / blockSize;
                float* w[] = { work.data(), work.data() + m };

                for (int c = 0; c < numChannels; ++c)
                    interpolators[c].process (1.0 / ratio, channels[c], w[c], m, blockSize);

                ProcessBlockData inner { w, nullptr, m, 0, numChannels };
                direct[0]->process (inner);

                for (int c = 0; c < numChannels; ++c)
                    interpolators[2 + c].process (ratio, w[c], channels[c], blockSize, m);

                break;
            }
            case Kind::fixedBlock:
            {
                for (int offset = 0; offset < blockSize; offset += 32)
                {
                    // The pointers lead into the block itself, so the gains work in place. All
                    // four run on one chunk before the next chunk begins.
                    float* chunk[] = { channels[0] + offset, channels[1] + offset };
                    ProcessBlockData d { chunk, nullptr, 32, 0, numChannels };

                    for (auto* n : direct)
                        n->process (d);
                }

                break;
            }
            case Kind::cloneCopy:
            {
                // Both channels lie one after the other, in the same layout as copy, which lets a
                // single memcpy below refill the two.
                float* w[] = { work.data(), work.data() + blockSize };

                // The input is saved before the channels are cleared, because they collect the sum
                // while the clones still need the original samples.
                for (int c = 0; c < numChannels; ++c)
                {
                    std::memcpy (copy.data() + c * blockSize, channels[c], sizeof (float) * blockSize);
                    juce::FloatVectorOperations::clear (channels[c], blockSize);
                }

                for (auto* n : direct)
                {
                    // process() works in place on work, so the input is copied afresh for the next
                    // clone; otherwise the gains would run in series instead of side by side.
                    std::memcpy (work.data(), copy.data(), sizeof (float) * (size_t) (numChannels * blockSize));
                    ProcessBlockData d { w, nullptr, blockSize, 0, numChannels };
                    n->process (d);

                    for (int c = 0; c < numChannels; ++c)
                        juce::FloatVectorOperations::add (channels[c], w[c], blockSize);
                }

                break;
            }
        }
    };

    const int numBlocks = 1000;

    // Both sides process the memory of io in place, so each carries on with the samples the other
    // left there.
    return quor::bench::medianRepeatedRatio (rounds, numBlocks, bare, [&] { network->process (block); });
}
} // namespace reconfigurable_containers_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    using namespace reconfigurable_containers_bench;
    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = arguments.wholeNumber (1, 21, 1, 1000);

    std::printf ("Reconfigurable containers, network / bare loop (median of %d paired ratios):\n", rounds);

    // The comparison below needs the whole name, spaces included, so "repitch 1.5" has to be
    // quoted in a shell. A name that fits no case leaves just the heading.
    const juce::String only = juce::String (arguments.word (2));

    for (const auto kind : { Kind::oversample, Kind::repitch, Kind::fixedBlock, Kind::cloneCopy })
    {
        const auto setup = setupOf (kind);

        if (only.isNotEmpty() && only != setup.name)
            continue;

        const double ratio = measure (kind, rounds);
        std::printf ("  %-14s %.3f (target <= %.2f, %s)\n", setup.name, ratio, setup.target, ratio <= setup.target ? "met" : "not met");
    }

    return 0;
}
