#pragma once

#include "bench/BenchSignal.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace quor::bench
{

using BlockFunction = std::function<void (juce::AudioBuffer<float>&)>;

/** The median over rounds of (time of ours / time of baseline), each running a fresh copy
    of the bench signal in stereo blocks of blockSize, the two interleaved. */
inline double medianBlockRatio (const BlockFunction& ours, const BlockFunction& baseline, int blockSize, int numBlocks, int rounds)
{
    const auto signal = makeBenchSignal (blockSize * numBlocks);
    juce::AudioBuffer<float> work (2, signal.getNumSamples());

    const auto run = [&] (const BlockFunction& perBlock)
    {
        const auto start = std::chrono::steady_clock::now();
        work.makeCopyOf (signal, true);

        for (int b = 0; b < numBlocks; ++b)
        {
            float* ch[2] = { work.getWritePointer (0, b * blockSize), work.getWritePointer (1, b * blockSize) };
            juce::AudioBuffer<float> view (ch, 2, blockSize);
            perBlock (view);
        }

        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };

    std::vector<double> ratios;

    for (int i = 0; i < rounds; ++i)
    {
        const double e = run (ours);
        const double b = run (baseline);
        ratios.push_back (e / std::max (1.0e-9, b));
    }

    std::sort (ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace quor::bench
