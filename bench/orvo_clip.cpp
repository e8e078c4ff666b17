// The clipper node's processing cost and sound at every oversampling setting.
//
// Cost: CPU time per second of stereo audio, as a ratio to a baseline measured in the
// same run: JUCE's dsp::Oversampling with the same stages around a plain std::tanh.
// Sound: the aliasing of an 8.5 kHz stereo sine driven 6 dB over the ceiling (the energy
// below 20 kHz that is not a harmonic of 8.5 kHz, relative to the output) and the
// output's true peak against the ceiling (ideal band-limited interpolation, 8 times, the
// same reference measurement the tests use).
//
// Usage: bench_orvo_clip [seconds of audio per measurement, default 4]

#include "project/orvo_clip/ClipperEngine.h"
#include "project/tests/TruePeakReference.h"

#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace orvo_clip_bench
{
using project::orvo_clip::ClipperEngine;
namespace P = project::orvo_clip;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct Setting
{
    int oversample;
    int linearPhase;
    const char* name;
};

const Setting settings[] = {
    { 0, 0, "1x" }, { 1, 0, "2x IIR" }, { 1, 1, "2x FIR" }, { 2, 0, "4x IIR" }, { 2, 1, "4x FIR" },
    { 3, 0, "8x IIR" }, { 3, 1, "8x FIR" }, { 4, 0, "16x IIR" }, { 4, 1, "16x FIR" },
};

juce::AudioBuffer<float> makeNoise (int numSamples, float amplitude)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random r (7);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (c, i, amplitude * (2.0f * r.nextFloat() - 1.0f));

    return b;
}

template <typename Fn>
double secondsFor (juce::AudioBuffer<float>& buffer, Fn&& processBlock)
{
    const auto start = std::chrono::steady_clock::now();

    for (int pos = 0; pos + blockSize <= buffer.getNumSamples(); pos += blockSize)
    {
        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        processBlock (channels);
    }

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** The baseline: the same oversampler stages around std::tanh. */
double baselineSeconds (const Setting& s, const juce::AudioBuffer<float>& input)
{
    using OS = juce::dsp::Oversampling<float>;
    std::unique_ptr<OS> os;

    if (s.oversample > 0)
    {
        os = std::make_unique<OS> (2);
        os->clearOversamplingStages();

        for (int stage = 0; stage < s.oversample; ++stage)
        {
            const auto width = stage == 0 ? 0.06f : 0.14f;
            os->addOversamplingStage (s.linearPhase ? OS::filterHalfBandFIREquiripple : OS::filterHalfBandPolyphaseIIR, width, -110.0f, width, -108.0f);
        }

        os->initProcessing (blockSize);
    }

    auto buffer = input;

    return secondsFor (buffer, [&os] (float** channels) {
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) blockSize);
        auto up = os != nullptr ? os->processSamplesUp (block) : block;

        for (size_t c = 0; c < 2; ++c)
        {
            auto* x = up.getChannelPointer (c);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                x[i] = std::tanh (x[i]);
        }

        if (os != nullptr)
            os->processSamplesDown (block);
    });
}

std::unique_ptr<ClipperEngine> makeClipper (const Setting& s)
{
    auto engine = std::make_unique<ClipperEngine>();
    engine->prepare (rate, blockSize);
    engine->parameters().set (P::Oversample, s.oversample);
    engine->parameters().set (P::LinearPhase, s.linearPhase);
    return engine;
}

double clipperSeconds (const Setting& s, const juce::AudioBuffer<float>& input)
{
    auto engine = makeClipper (s);
    auto buffer = input;
    return secondsFor (buffer, [&engine] (float** channels) { engine->process (channels, 2, blockSize); });
}

/** Blackman-Harris windowed power spectrum of one channel, from `start`. */
std::vector<double> powerSpectrum (const float* x, int order)
{
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) (2 * n), 0.0f);

    for (int i = 0; i < n; ++i)
    {
        const auto t = juce::MathConstants<double>::twoPi * i / n;
        const auto w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        data[(size_t) i] = (float) (x[i] * w);
    }

    fft.performFrequencyOnlyForwardTransform (data.data());
    std::vector<double> power ((size_t) (n / 2));

    for (int k = 0; k < n / 2; ++k)
        power[(size_t) k] = (double) data[(size_t) k] * data[(size_t) k];

    return power;
}

double aliasingDb (const std::vector<double>& power, int order)
{
    const int n = 1 << order;
    const auto binHz = rate / n;
    double total = 0.0, alias = 0.0;

    for (size_t k = 0; k < power.size(); ++k)
    {
        const auto f = k * binHz;
        total += power[k];

        if (f >= 20000.0)
            continue;

        const auto nearestHarmonic = std::round (f / 8500.0) * 8500.0; // 0 (DC), 8.5 and 17 kHz
        const bool harmonic = std::abs (f - nearestHarmonic) <= 10.0 * binHz;

        if (! harmonic)
            alias += power[k];
    }

    return 10.0 * std::log10 (std::max (alias, 1.0e-30) / total);
}

void measureSound (const Setting& s, double& aliasing, double& truePeakDb)
{
    constexpr int order = 15;
    const int settle = 8192, n = 1 << order;
    auto engine = makeClipper (s);
    engine->parameters().set (P::Oversample, s.oversample);

    juce::AudioBuffer<float> buffer (2, settle + n);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v = 2.0f * (float) std::sin (juce::MathConstants<double>::twoPi * 8500.0 * i / rate); // +6 dB over 0 dBFS
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }

    secondsFor (buffer, [&engine] (float** channels) { engine->process (channels, 2, blockSize); });

    aliasing = aliasingDb (powerSpectrum (buffer.getReadPointer (0, settle), order), order);
    truePeakDb = juce::Decibels::gainToDecibels (true_peak_reference::measureTruePeak (buffer.getReadPointer (0, settle), n - blockSize));
}
} // namespace orvo_clip_bench

int main (int argc, char** argv)
{
    using namespace orvo_clip_bench;
    const double seconds = argc > 1 ? std::max (0.5, std::atof (argv[1])) : 4.0;
    const auto input = makeNoise ((int) (seconds * rate), 0.5f);

    std::printf ("orvo_clip: %.1f s of stereo noise at 48 kHz in blocks of %d, default settings\n", seconds, blockSize);
    std::printf ("%-8s %14s %14s %8s %12s %14s\n", "setting", "clipper cpu/s", "baseline cpu/s", "ratio", "aliasing dB", "true peak dBTP");

    for (const auto& s : settings)
    {
        // Best of three, alternating, so a busy neighbour skews both sides alike.
        double clipper = 1.0e9, baseline = 1.0e9;

        for (int run = 0; run < 3; ++run)
        {
            baseline = std::min (baseline, baselineSeconds (s, input));
            clipper = std::min (clipper, clipperSeconds (s, input));
        }

        double aliasing = 0.0, peak = 0.0;
        measureSound (s, aliasing, peak);
        std::printf ("%-8s %14.5f %14.5f %8.2f %12.1f %14.2f\n", s.name, clipper / seconds, baseline / seconds, clipper / baseline, aliasing, peak);
    }

    std::printf ("ceiling 0 dBFS, CeilingGuard 2; ratio = clipper cpu / baseline cpu (JUCE oversampling around std::tanh)\n");
    return 0;
}
