// Cost of the up-down compressor node (RMS on, both thresholds active) against JUCE's
// dsp::Compressor on the same stereo signal. The pair runs interleaved in one process; the
// median of node time / JUCE time is printed.

#include "bench/BenchRatio.h"
#include "nodeflow/nodes/dynamics/UpDownComp.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>

int main()
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512, numBlocks = 400, rounds = 15;

    nodeflow::dynamics::updown_comp node;
    nodeflow::ParameterDataList list;
    node.createParameters (list);

    for (auto& p : list)
        p.callback.call (p.defaultValue);

    node.setLowThreshold (-40.0);
    node.setLowRatio (2.0);
    node.setHighThreshold (-12.0);
    node.setHighRatio (4.0);

    nodeflow::PlaybackSpecs specs;
    specs.sampleRate = sampleRate;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    node.prepare (specs);
    node.reset();

    juce::dsp::Compressor<float> juceCompressor;
    juceCompressor.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    juceCompressor.setThreshold (-12.0f);
    juceCompressor.setRatio (4.0f);
    juceCompressor.setAttack (50.0f);
    juceCompressor.setRelease (50.0f);

    const quor::bench::BlockFunction ours = [&] (juce::AudioBuffer<float>& b) {
        nodeflow::ProcessBlockData d;
        d.data = const_cast<float**> (b.getArrayOfWritePointers());
        d.numChannels = 2;
        d.numSamples = b.getNumSamples();
        node.process (d);
    };

    const quor::bench::BlockFunction theirs = [&] (juce::AudioBuffer<float>& b) {
        juce::dsp::AudioBlock<float> block (b);
        juceCompressor.process (juce::dsp::ProcessContextReplacing<float> (block));
    };

    const double ratio = quor::bench::medianBlockRatio (ours, theirs, blockSize, numBlocks, rounds);
    std::printf ("%-56s %6.3f (target at most 2.0)\n", "updown_comp / dsp::Compressor, block 512", ratio);
    return 0;
}
