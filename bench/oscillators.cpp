// Cost of the oscillator node per waveform through the opaque node's callback table,
// against juce::dsp::Oscillator running a sine from a 2048-point lookup table, both adding
// their output to the same mono buffer. Prints the median of the paired ratios; the targets
// are at most 1.2 for the sine and 2.5 for the band-limited saw, triangle and square.
//
// Usage: bench_oscillators [rounds, default 41]

#include "bench/BenchArguments.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/nodes/core/Oscillator.h"

#include "bench/PairedRatio.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>

namespace oscillators_bench
{
using namespace nodeflow;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 4000;
constexpr float frequency = 440.0f;

double measure (int mode, int rounds)
{
    juce::dsp::Oscillator<float> reference;
    reference.initialise ([] (float x) { return std::sin (x); }, 2048);
    reference.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
    reference.setFrequency (frequency, true);

    VoiceIndexHandler voices (false);
    OpaqueNode node;
    node.create<core::oscillator<1>>();

    for (auto& p : node.parameters)
    {
        if (p.getName() == "Mode") p.callback.call ((double) mode);
        if (p.getName() == "Frequency") p.callback.call ((double) frequency);
    }

    node.prepare ({ sampleRate, blockSize, 1, &voices });

    juce::AudioBuffer<float> buffer (1, blockSize);
    buffer.clear();
    float* channels[] = { buffer.getWritePointer (0) };
    ProcessBlockData block;
    block.data = channels;
    block.numChannels = 1;
    block.numSamples = blockSize;

    const auto baseline = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            auto* d = channels[0];

            for (int i = 0; i < blockSize; ++i)
                d[i] = reference.processSample (d[i]);

            buffer.clear(); // both sides add to a silent block
        }
    };

    const auto ours = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            node.process (block);
            buffer.clear();
        }
    };

    const auto ratio = quor::bench::medianPairedRatio (rounds, baseline, ours);
    node.destroyObject();
    return ratio;
}

int run (int rounds)
{
    std::printf ("oscillator node, %d blocks of %d samples (mono) at %.0f Hz, median of %d paired rounds\n", numBlocks, blockSize,
                 sampleRate, rounds);
    std::printf ("%-9s %8s   (node / juce::dsp::Oscillator with a 2048-point table; target)\n", "mode", "ratio");

    bool ok = true;
    const char* names[] = { "Sine", "Saw", "Triangle", "Square" };

    for (int mode = 0; mode < 4; ++mode)
    {
        const auto target = mode == 0 ? 1.2 : 2.5;
        const auto ratio = measure (mode, rounds);
        std::printf ("%-9s %8.3f   (<= %.1f)\n", names[mode], ratio, target);
        ok = ok && ratio <= target;
    }

    std::printf ("%s\n", ok ? "all within target" : "ABOVE TARGET");
    return 0;
}
} // namespace oscillators_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    return oscillators_bench::run (arguments.wholeNumber (1, 41, 3));
}
