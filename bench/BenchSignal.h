#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace quor::bench
{

/** The music-like stereo signal the engine benchmarks run: a loud sine with a little noise,
    the same for every run (seeded), so figures compare across runs and benches. */
inline juce::AudioBuffer<float> makeBenchSignal (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random r (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 0.8f * std::sin ((float) i * 0.05f + (float) c) + 0.2f * (r.nextFloat() - 0.5f));

    return b;
}

/** Copies signal into work (of the same size), then hands perBlock each of its first
    numBlocks stereo blocks of blockSize in turn, as (channels, blockSize): a fresh run of
    the same signal, as a host plays it. */
template <typename PerBlock>
void runInBlocks (const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& work, int blockSize, int numBlocks, PerBlock&& perBlock)
{
    work.makeCopyOf (signal, true);

    for (int b = 0; b < numBlocks; ++b)
    {
        float* ch[2] = { work.getWritePointer (0, b * blockSize), work.getWritePointer (1, b * blockSize) };
        perBlock (ch, blockSize);
    }
}

} // namespace quor::bench
