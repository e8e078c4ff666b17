// Cost of the containers' processing instances themselves (stereo, 512-sample blocks),
// each against the same work written out by hand on the same child nodes:
// - fixed-block chunking (64 samples, 4 events per block) against calling the children on
//   the same chunks with the same events directly (target: at most 1.05);
// - midichain event splitting (4 events per block) against cutting the block at the same
//   positions by hand and handing each child the events (at most 1.05);
// - the oversampling wrapper (4x) against juce::dsp::Oversampling up, the children, down
//   (at most 1.05);
// - cubic repitch at factor 1.5 against a bare Catmull-Rom loop over both directions (at
//   most 1.2).
// The children are two gain nodes of the test family in a chain. Prints the median of the
// paired ratios (instance / hand-written).
//
// Usage: bench_container_instances [rounds, default 21]

#include "bench/BenchArguments.h"
#include "node_network/containers/RepitchNode.h"
#include "node_network/instances/FixedBlockInstances.h"
#include "node_network/tests/TestNodeFamily.h"
#include "nodeflow/wrap/OversampleBase.h"

#include "bench/BenchSignal.h"
#include "bench/PairedRatio.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace container_instances_bench
{
using namespace nodeflow;

// Each round of a row runs this many blocks through both sides, except oversampling, which runs a
// quarter of them because its children see four times the samples.
constexpr int blockSize = 512, numChannels = 2, numBlocks = 2000;
// Ascending order matters: the hand-written loops walk the events once and never look back.
// Position 0 falls on the block's first sample, and 300 and 301 are one sample apart, so cutting
// at the events gives an empty piece and a piece of one sample. In chunks of 64 the events fall
// into chunks 0, 1, 4 and 4.
constexpr int eventPositions[] = { 0, 100, 300, 301 };

// Gives both sides of a comparison the same child nodes: the instances take processor, the
// hand-written loops walk nodes, so the ratio leaves only the cost of the wrapping.
struct Children
{
    // childBlockSize and sampleRate are what the children see inside the container, not what the
    // outer block has: 64 for fixed blocks, 2048 at 176400 Hz for 4x oversampling.
    Children (int childBlockSize, double sampleRate)
    {
        const auto chainTree = testfamily::makeNodeTree ("container.chain", "c", { testfamily::makeGainTree ("g1", 0.9), testfamily::makeGainTree ("g2", 1.1) });
        holder.restoreNetworks (testfamily::makeProcessorTree ({ testfamily::makeNetworkTree ("net", { chainTree }) }));

        auto* network = holder.getActiveNetwork();
        chain = network->getNodeWithId ("c");
        chain->prepare ({ sampleRate, childBlockSize, numChannels, &network->getVoiceIndexHandler() });
        processor.initialise (chain);

        // Collected after initialise, which gives the processor its chain. The pointers are
        // borrowed and are not deleted here.
        for (auto* n : processor.getChildren())
            nodes.push_back (n);
    }

    testfamily::Holder holder;
    NodeBase* chain = nullptr;
    SerialNode::DynamicSerialProcessor processor;
    std::vector<NodeBase*> nodes;
};

// Holds the audio, the events and the view of them that the instances process. data points into
// this object's own arrays, so a copied Block would still refer to the channels and events of the
// first one.
struct Block
{
    Block() : signal (quor::bench::makeBenchSignal (blockSize))
    {
        channels[0] = signal.getWritePointer (0);
        channels[1] = signal.getWritePointer (1);
        data.data = channels;
        data.numChannels = numChannels;
        data.numSamples = blockSize;

        for (int i = 0; i < 4; ++i)
        {
            events[i] = quor::QuorEvent (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
            // Timestamps are sample positions within the block, from 0 up to blockSize - 1.
            events[i].setTimestamp (eventPositions[i]);
        }
    }

    // Called only by the rows that measure event handling; the oversampling and repitch rows hand
    // their children no events in the manual loops.
    void withEvents()
    {
        data.events = events;
        data.numEvents = 4;
    }

    juce::AudioBuffer<float> signal;
    float* channels[2];
    quor::QuorEvent events[4];
    ProcessBlockData data;
};

double fixedBlock (int rounds)
{
    Children children (64, 44100.0);
    Block block;
    block.withEvents();

    auto byHand = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int offset = 0, e = 0; offset < blockSize; offset += 64)
            {
                // Events first to e - 1 belong to this chunk. e carries on into the next chunk, so
                // each event is handed out once per block.
                const int first = e;

                // Timestamps become relative to the chunk: the event at 300 lies in the chunk
                // starting at 256 and is passed on as 44.
                while (e < 4 && block.events[e].getTimestamp() < offset + 64)
                    block.events[e++].addToTimestamp (-offset);

                float* chunk[] = { block.channels[0] + offset, block.channels[1] + offset };
                // A chunk without events gets a null pointer and a count of 0, as the chunk at 128
                // does.
                ProcessBlockData d { chunk, e > first ? block.events + first : nullptr, 64, e - first, numChannels };

                for (auto* n : children.nodes)
                    n->process (d);

                // Puts the block positions back, since the same events serve the next block.
                // Without this the event at 100 would stay at 36 and land in the first chunk next
                // time.
                for (int k = first; k < e; ++k)
                    block.events[k].addToTimestamp (offset);
            }
        }
    };

    auto instance = [&] {
        for (int b = 0; b < numBlocks; ++b)
            instances::processFixedBlock<64> (children.processor, block.data);
    };

    return quor::bench::medianPairedRatio (rounds, byHand, instance);
}

double midichain (int rounds)
{
    Children children (blockSize, 44100.0);
    Block block;
    block.withEvents();

    auto byHand = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            // Start of the audio not yet processed; run moves it forward to each cut.
            int position = 0;

            // Processes the samples from position up to end. An empty piece is skipped, as for the
            // event at 0, so the cuts at 0, 100, 300 and 301 give pieces of 100, 200, 1 and 211
            // samples, 512 in all.
            auto run = [&] (int end) {
                if (end <= position)
                    return;

                float* chunk[] = { block.channels[0] + position, block.channels[1] + position };
                ProcessBlockData d { chunk, nullptr, end - position, 0, numChannels };

                for (auto* n : children.nodes)
                    n->process (d);

                position = end;
            };

            for (auto& e : block.events)
            {
                // The audio before the event goes first, so the event takes effect from its own
                // sample on.
                run (e.getTimestamp());

                for (auto* n : children.nodes)
                    n->handleEvent (e);
            }

            // The remainder after the last event, 211 samples here; without it the tail of the
            // block would stay unprocessed.
            run (blockSize);
        }
    };

    auto instance = [&] {
        for (int b = 0; b < numBlocks; ++b)
            children.processor.processSplit (block.data);
    };

    return quor::bench::medianPairedRatio (rounds, byHand, instance);
}

double oversampling (int rounds)
{
    Children children (4 * blockSize, 4 * 44100.0);
    Block block;

    // The wrapper is prepared with the outer rate and block size, while the children were prepared
    // for four times both.
    wrap::oversample_base wrapper (4);
    wrapper.prepare ({ 44100.0, blockSize, numChannels, nullptr });

    // The second argument is an exponent: 2 stages of doubling give the factor 4.
    juce::dsp::Oversampling<float> alone (numChannels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    alone.initProcessing (blockSize);

    auto byHand = [&] {
        // 500 blocks of 2048 upsampled samples give the children as many samples as 2000 blocks of
        // 512.
        for (int b = 0; b < numBlocks / 4; ++b)
        {
            juce::dsp::AudioBlock<float> audio (block.channels, numChannels, blockSize);
            // The returned block refers to the oversampler's own buffer. The children must work on
            // it in place, because processSamplesDown reads that buffer to fill audio.
            auto up = alone.processSamplesUp (juce::dsp::AudioBlock<const float> (audio));
            float* upChannels[] = { up.getChannelPointer (0), up.getChannelPointer (1) };
            ProcessBlockData u { upChannels, nullptr, (int) up.getNumSamples(), 0, numChannels };

            for (auto* n : children.nodes)
                n->process (u);

            alone.processSamplesDown (audio);
        }
    };

    auto instance = [&] {
        for (int b = 0; b < numBlocks / 4; ++b)
            wrapper.process (children.processor, block.data);
    };

    return quor::bench::medianPairedRatio (rounds, byHand, instance);
}

/** Catmull-Rom resampling of a whole block written out: output i reads the input at
    i * step (samples before 0 and past the end read 0). */
void catmullRom (const float* in, int numIn, float* out, int numOut, double step)
{
    // The bounds check is needed at both ends: the first output asks for sample -1, and the last
    // ones reach past numIn - 1 through k + 1 and k + 2.
    auto at = [in, numIn] (int k) { return k >= 0 && k < numIn ? in[k] : 0.0f; };

    for (int i = 0; i < numOut; ++i)
    {
        const double position = (double) i * step;
        // Truncation equals rounding down because positions are not negative, so f stays from 0 up
        // to 1. With a step of 1.5, output 3 reads position 4.5: k is 4 and f is 0.5.
        const int k = (int) position;
        const float f = (float) (position - k);
        const float x0 = at (k - 1), x1 = at (k), x2 = at (k + 1), x3 = at (k + 2);
        // The cubic in Horner form. At f = 0 it gives x1 and as f nears 1 it approaches x2, so
        // neighbouring segments join without a jump.
        out[i] = (((-0.5f * x0 + 1.5f * x1 - 1.5f * x2 + 0.5f * x3) * f + (x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3)) * f
                  + (0.5f * x2 - 0.5f * x0)) * f + x1;
    }
}

double repitch (int rounds)
{
    // Room for two blocks, so the children can take a stretched length m of up to 1024 samples.
    Children children (2 * blockSize, 44100.0);
    Block block;

    wrap::resampler resampler;
    resampler.prepare (blockSize, numChannels);
    resampler.setRepitchFactor (1.5);

    // Read after the factor is set, so that the manual loop stretches to the length the resampler
    // reports for it.
    const int m = resampler.getStretchedLength (blockSize);
    std::vector<float> work ((size_t) (numChannels * m));

    auto byHand = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            // Both channels share one vector: the second starts m samples in.
            float* w[] = { work.data(), work.data() + m };

            // The step is input length over output length. If m is 768, it is 2/3 on the way in
            // and 1.5 on the way back.
            for (int c = 0; c < numChannels; ++c)
                catmullRom (block.channels[c], blockSize, w[c], m, (double) blockSize / m);

            ProcessBlockData inner { w, nullptr, m, 0, numChannels };

            for (auto* n : children.nodes)
                n->process (inner);

            // Reads from work and writes to the block, so no input sample is overwritten before it
            // is read.
            for (int c = 0; c < numChannels; ++c)
                catmullRom (w[c], m, block.channels[c], blockSize, (double) m / blockSize);
        }
    };

    auto instance = [&] {
        for (int b = 0; b < numBlocks; ++b)
            resampler.process (children.processor, block.data);
    };

    return quor::bench::medianPairedRatio (rounds, byHand, instance);
}
} // namespace container_instances_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    using namespace container_instances_bench;
    const juce::ScopedJuceInitialiser_GUI juce;
    const int rounds = arguments.wholeNumber (1, 21, 1, 1000);

    std::printf ("Container instances, instance / the same work by hand (median of %d paired ratios):\n", rounds);

    // A new row needs a function that takes the rounds and returns instance time over manual time,
    // since the target is an upper limit on that ratio.
    const struct { const char* name; double target; double (*measure) (int); } rows[] = {
        { "fixed block 64", 1.05, &fixedBlock },
        { "midichain split", 1.05, &midichain },
        { "oversample 4x", 1.05, &oversampling },
        { "repitch cubic", 1.2, &repitch },
    };

    // A missed target only changes the printed word; the exit code stays 0.
    for (const auto& row : rows)
    {
        const double ratio = row.measure (rounds);
        std::printf ("  %-16s %.3f (target <= %.2f, %s)\n", row.name, ratio, row.target, ratio <= row.target ? "met" : "not met");
    }

    return 0;
}
