// Costs of the scripting support helpers against bare baselines measured in the same run:
// - the fading delay line (spin-locked, 65536 samples) against a bare masked ring buffer,
//   per block without a fade, per block with a fade always running, and per sample;
// - the smoother's block path against a bare one-pole loop;
// - a synchronous broadcaster send to 4 listeners (in place and with the copied list)
//   against calling the same 4 functions directly.
// Each figure is the median of 7 rounds, printed as a ratio (1.00 = as fast as the baseline).

#include "tools/audio/DelayLine.h"
#include "tools/audio/Smoother.h"
#include "tools/events/LambdaBroadcaster.h"
#include "bench/WallClock.h"
#include "bench/PairedRatio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr int numBlocks = 4000;
volatile float sink = 0.0f;

template <typename F, typename G>
double medianRatio (F&& measured, G&& baseline)
{
    std::vector<double> ratios;

    for (int round = 0; round < 7; ++round)
    {
        const double b = quor::bench::wallSecondsFor (baseline);
        const double m = quor::bench::wallSecondsFor (measured);
        ratios.push_back (m / b);
    }

    if (std::getenv ("QUOR_BENCH_VERBOSE") != nullptr)
        std::printf ("  (baseline %.3f ms, measured %.3f ms)\n", quor::bench::wallSecondsFor (baseline) * 1000.0, quor::bench::wallSecondsFor (measured) * 1000.0);

    return quor::bench::median (ratios);
}

/** The baseline: write, then read at a fixed distance, masked indices, no lock, no fade. */
struct BareRing
{
    static constexpr int size = 65536, mask = size - 1;
    std::vector<float> ring = std::vector<float> (size, 0.0f);
    int write = 0, read = 0;

    void setDelay (int d) { read = (write - d) & mask; }

    void process (float* data, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            ring[(size_t) write] = data[i];
            write = (write + 1) & mask;
            data[i] = ring[(size_t) read];
            read = (read + 1) & mask;
        }
    }
};

std::vector<float> makeNoise()
{
    std::vector<float> v (blockSize);
    juce::Random r (1);
    for (auto& s : v)
        s = r.nextFloat() - 0.5f;
    return v;
}

struct Owner
{
    float sum = 0.0f;
    JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
};
} // namespace

int main()
{
    const auto noise = makeNoise();
    std::vector<float> block (blockSize);

    auto line = std::make_unique<quor::DelayLine<65536>>();
    BareRing bare;
    line->setDelayTimeSamples (4410);
    bare.setDelay (4410);

    auto runBare = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            std::copy (noise.begin(), noise.end(), block.begin());
            bare.process (block.data(), blockSize);
            sink = sink + block[7];
        }
    };

    auto runLine = [&] (bool fading) {
        return [&, fading] {
            for (int b = 0; b < numBlocks; ++b)
            {
                if (fading && b % 2 == 0)
                    line->setDelayTimeSamples (4410 + (b % 64)); // a 1024-sample fade runs most of the time
                std::copy (noise.begin(), noise.end(), block.begin());
                line->processBlock (block.data(), blockSize);
                sink = sink + block[7];
            }
        };
    };

    auto runLinePerSample = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i)
                block[(size_t) i] = line->getDelayedValue (noise[(size_t) i]);
            sink = sink + block[7];
        }
    };

    std::printf ("delay line, block, no fade / bare ring:      %.2f\n", medianRatio (runLine (false), runBare));
    std::printf ("delay line, block, fade running / bare ring: %.2f\n", medianRatio (runLine (true), runBare));
    std::printf ("delay line, per sample / bare ring:          %.2f\n", medianRatio (runLinePerSample, runBare));

    quor::Smoother smoother;
    smoother.prepareToPlay (44100.0);
    smoother.setSmoothingTime (20.0f);
    const float x = std::exp (-6.2831855f * 50.0f / 44100.0f);
    float state = 0.0f;

    auto runBarePole = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            std::copy (noise.begin(), noise.end(), block.begin());
            for (auto& s : block)
                s = state = s * (1.0f - x) + x * state;
            sink = sink + block[7];
        }
    };

    auto runSmoother = [&] {
        for (int b = 0; b < numBlocks; ++b)
        {
            std::copy (noise.begin(), noise.end(), block.begin());
            smoother.smoothBuffer (block.data(), blockSize);
            sink = sink + block[7];
        }
    };

    std::printf ("smoother block / bare one-pole loop:         %.2f\n", medianRatio (runSmoother, runBarePole));

    constexpr int numListeners = 4;
    constexpr int numSends = 400000;
    Owner owners[numListeners];
    std::function<void (Owner&, int)> functions[numListeners];

    for (auto& f : functions)
        f = [] (Owner& o, int v) { o.sum += (float) v; };

    quor::LambdaBroadcaster<int> inPlace, copying;
    copying.setCopyListenersBeforeSending (true);

    for (int i = 0; i < numListeners; ++i)
    {
        inPlace.addListener (owners[i], functions[i], false);
        copying.addListener (owners[i], functions[i], false);
    }

    auto runDirect = [&] {
        for (int s = 0; s < numSends; ++s)
            for (int i = 0; i < numListeners; ++i)
                functions[i] (owners[i], s);
        sink = sink + owners[0].sum;
    };

    auto runSend = [&] (quor::LambdaBroadcaster<int>& b) {
        return [&] {
            for (int s = 0; s < numSends; ++s)
                b.sendMessage (juce::sendNotificationSync, s);
            sink = sink + owners[0].sum;
        };
    };

    std::printf ("broadcaster send, in place / direct calls:   %.2f\n", medianRatio (runSend (inPlace), runDirect));
    std::printf ("broadcaster send, copied / direct calls:     %.2f\n", medianRatio (runSend (copying), runDirect));
    return 0;
}
