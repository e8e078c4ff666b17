#pragma once

#include "bench/BenchSignal.h"
#include "nodeflow/core/PlaybackSpecs.h"

namespace quor::bench
{

/** One stereo block of the bench signal and the block data a node processes it through. */
struct BenchSignalBlock
{
    explicit BenchSignalBlock (int numSamples) : signal (makeBenchSignal (numSamples))
    {
        block.data = channels;
        block.numChannels = 2;
        block.numSamples = numSamples;
    }

    BenchSignalBlock (const BenchSignalBlock&) = delete; // the block points into this one
    BenchSignalBlock& operator= (const BenchSignalBlock&) = delete;

    juce::AudioBuffer<float> signal;
    float* channels[2] = { signal.getWritePointer (0), signal.getWritePointer (1) };
    nodeflow::ProcessBlockData block;
};

} // namespace quor::bench
