#pragma once

#include "project/orvo_clip/ClipperEngine.h"
#include "quor_test/AudioFixtures.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace clipper_test
{
using project::orvo_clip::ClipperEngine;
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

/** A true-peak measurement independent of the clipper: ideal band-limited interpolation
    (8 times, by zero-padding the spectrum of the zero-padded signal), the reference that the
    4-times meters of BS.1770's annex approximate. Peaks within `margin` samples of either end
    are skipped: the cut edges ring in any band-limited reconstruction. */
inline double measureTruePeak (const float* x, int n, int margin = 256)
{
    constexpr int upFactor = 8;
    int order = 1;

    while ((1 << order) < 2 * n)
        ++order;

    const int size = 1 << order;
    const int upSize = size * upFactor;
    juce::dsp::FFT forward (order), inverse (order + 3);
    std::vector<juce::dsp::Complex<float>> spectrum ((size_t) size), time ((size_t) size), up ((size_t) upSize), upTime ((size_t) upSize);

    for (int i = 0; i < n; ++i)
        time[(size_t) i] = x[i];

    forward.perform (time.data(), spectrum.data(), false);

    // Positive and negative frequencies keep their place; the Nyquist bin is split in two.
    for (int k = 0; k < size / 2; ++k)
    {
        up[(size_t) k] = spectrum[(size_t) k];
        if (k > 0)
            up[(size_t) (upSize - k)] = spectrum[(size_t) (size - k)];
    }

    up[(size_t) (size / 2)] = spectrum[(size_t) (size / 2)] * 0.5f;
    up[(size_t) (upSize - size / 2)] = spectrum[(size_t) (size / 2)] * 0.5f;

    inverse.perform (up.data(), upTime.data(), true);

    double peak = 0.0;

    for (int i = margin * upFactor; i < (n - margin) * upFactor; ++i)
        peak = std::max (peak, (double) std::abs (upTime[(size_t) i].real()) * upFactor);

    return peak;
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
