#pragma once

#include "bench/BenchSignal.h"
#include "bench/PairedRatio.h"

#include <functional>

namespace quor::bench
{

using BlockFunction = std::function<void (juce::AudioBuffer<float>&)>;

/** medianPairedRatio of ours against baseline, each running a fresh copy of the bench
    signal in stereo blocks of blockSize. */
inline double medianBlockRatio (const BlockFunction& ours, const BlockFunction& baseline, int blockSize, int numBlocks, int rounds)
{
    const auto signal = makeBenchSignal (blockSize * numBlocks);
    juce::AudioBuffer<float> work (2, signal.getNumSamples());

    const auto runner = [&] (const BlockFunction& perBlock)
    {
        return [&signal, &work, &perBlock, blockSize, numBlocks]
        {
            runInBlocks (signal, work, blockSize, numBlocks, [&perBlock] (float** ch, int n)
            {
                juce::AudioBuffer<float> view (ch, 2, n);
                perBlock (view);
            });
        };
    };

    return medianPairedRatio (rounds, runner (baseline), runner (ours));
}

/** The layout of the effect benches that need no other: 48 kHz, 200 stereo blocks of 512
    samples, the median of 15 paired rounds. */
namespace standard_blocks
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200;
constexpr int rounds = 15;

inline double medianRatio (const BlockFunction& ours, const BlockFunction& baseline)
{
    return medianBlockRatio (ours, baseline, blockSize, numBlocks, rounds);
}
} // namespace standard_blocks

} // namespace quor::bench
