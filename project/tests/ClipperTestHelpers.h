#pragma once

#include "project/orvo_clip/ClipperEngine.h"
#include "project/tests/TruePeakReference.h"
#include "quor_test/AudioFixtures.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace clipper_test
{
using project::orvo_clip::ClipperEngine;
using true_peak_reference::measureTruePeak;
namespace P = project::orvo_clip;

/** Processes a copy of the input through the engine in blocks of the given sizes (cycled). */
inline juce::AudioBuffer<float> runBlocks (ClipperEngine& engine, const juce::AudioBuffer<float>& input, std::vector<int> blockSizes)
{
    juce::AudioBuffer<float> out (input);
    size_t which = 0;

    for (int pos = 0; pos < out.getNumSamples();)
    {
        const auto n = std::min (blockSizes[which++ % blockSizes.size()], out.getNumSamples() - pos);
        float* channels[2] = { out.getWritePointer (0, pos), out.getNumChannels() > 1 ? out.getWritePointer (1, pos) : nullptr };
        engine.process (channels, out.getNumChannels(), n);
        pos += n;
    }

    return out;
}

/** Processes numSamples of the buffer in place, from sample `from`, as one block. */
inline void processRange (ClipperEngine& engine, juce::AudioBuffer<float>& buffer, int from, int numSamples)
{
    float* channels[2] = { buffer.getWritePointer (0, from), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1, from) : nullptr };
    engine.process (channels, buffer.getNumChannels(), numSamples);
}

inline juce::AudioBuffer<float> run (ClipperEngine& engine, const juce::AudioBuffer<float>& input, int blockSize = 512)
{
    return runBlocks (engine, input, { blockSize });
}

/** A prepared engine, owned on the heap (it is large). */
inline std::unique_ptr<ClipperEngine> makeEngine (double rate = 48000.0, int blockSize = 512)
{
    auto engine = std::make_unique<ClipperEngine>();
    engine->prepare (rate, blockSize);
    return engine;
}

/** Phase delay in samples of out against in at a frequency, by single-bin DFT over [start, start + length). */
inline double phaseDelaySamples (const float* in, const float* out, int start, int length, double frequency, double rate)
{
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    std::complex<double> a, b;

    for (int i = start; i < start + length; ++i)
    {
        const auto e = std::polar (1.0, -w * i);
        a += (double) in[i] * e;
        b += (double) out[i] * e;
    }

    auto phase = std::arg (a) - std::arg (b);

    while (phase < 0.0)
        phase += juce::MathConstants<double>::twoPi;

    return phase / w;
}

/** A display buffer that records what the clipper writes. */
struct RecordingDisplay : public P::ClipDisplayBuffer
{
    explicit RecordingDisplay (int length = 512) : numSamples (length) {}

    bool isActive() const noexcept override { return active; }
    int getNumSamples() const noexcept override { return numSamples; }
    void setSampleRate (double rate) noexcept override { sampleRate = rate; }

    void write (const float* const* channels, int numChannels, int n) noexcept override
    {
        ++writes;
        lastWriteChannels = numChannels;
        lastWrite.assign (channels[0], channels[0] + n);
        all.insert (all.end(), channels[0], channels[0] + n);
    }

    bool active = true;
    int numSamples;
    double sampleRate = -1.0;
    int writes = 0, lastWriteChannels = 0;
    std::vector<float> lastWrite, all;
};

} // namespace clipper_test
