// Cost of the hard-coded master effect around the clipper node against the same node run
// on its own, at 1x and 4x oversampling. Both run the same signal in the same process,
// interleaved in pairs. Prints the median of effect time / node time over the pairs.

#include "bench/BenchArguments.h"
#include "bench/BenchSignal.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/nodes/Factory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200; // about 2.1 s of stereo audio per run

template <typename Fn>
double secondsFor (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

juce::AudioBuffer<float> makeSignal()
{
    return quor::bench::makeBenchSignal (blockSize * numBlocks);
}

double measureRatio (float oversample, int rounds)
{
    quor::MainController mc;
    quor::HardcodedMasterFX fx (&mc, "OrvoClipFX");
    fx.setEffect (project::Factory::clipperId, false);
    fx.setAttribute (fx.getAttributeIndex ("Oversample"), oversample, quor::dispatch::DispatchType::dontDispatch);
    fx.setAttribute (fx.getAttributeIndex ("Drive"), 6.0f, quor::dispatch::DispatchType::dontDispatch);
    fx.prepareToPlay (sampleRate, blockSize);

    project::Factory factory;
    nodeflow::OpaqueNode node;
    factory.initOpaqueNode (&node, 0, false);

    for (const auto& p : node.parameters)
        p.callback.call (p.getName() == "Oversample" ? oversample : p.getName() == "Drive" ? 6.0 : (double) p.defaultValue);

    // The same display buffers as the effect gives its node, so both do the same work.
    juce::ReferenceCountedArray<quor::SimpleRingBuffer> rings;

    for (int i = 0; i < node.numDataObjects[(int) sigex::ExternalData::DataType::DisplayBuffer]; ++i)
    {
        auto* ring = rings.add (new quor::SimpleRingBuffer());
        ring->setRingBufferSize (1, 512);
        node.setExternalData (sigex::ExternalData (ring), i);
    }

    node.prepare ({ sampleRate, blockSize, 2, nullptr });

    const auto signal = makeSignal();
    juce::AudioBuffer<float> work (2, signal.getNumSamples());

    auto runNode = [&]
    {
        work.makeCopyOf (signal, true);

        for (int b = 0; b < numBlocks; ++b)
        {
            float* ch[2] = { work.getWritePointer (0, b * blockSize), work.getWritePointer (1, b * blockSize) };
            nodeflow::ProcessBlockData d { ch, nullptr, blockSize, 0, 2 };
            node.process (d);
        }
    };

    auto runEffect = [&]
    {
        work.makeCopyOf (signal, true);

        for (int b = 0; b < numBlocks; ++b)
        {
            float* ch[2] = { work.getWritePointer (0, b * blockSize), work.getWritePointer (1, b * blockSize) };
            juce::AudioBuffer<float> block (ch, 2, blockSize);
            fx.processWholeBuffer (block);
        }
    };

    // Pairs of adjacent runs in alternating order, so neither side always runs on a
    // warmer cache or clock; the median of the pair ratios resists load spikes of other
    // processes better than a ratio of two separate minima.
    std::vector<double> ratios;

    for (int r = 0; r < rounds; ++r)
    {
        double node = 0.0, effect = 0.0;

        if (r % 2 == 0)
        {
            node = secondsFor (runNode);
            effect = secondsFor (runEffect);
        }
        else
        {
            effect = secondsFor (runEffect);
            node = secondsFor (runNode);
        }

        ratios.push_back (effect / node);
    }

    std::sort (ratios.begin(), ratios.end());

    node.destroyObject();
    rings.clear();
    return ratios[ratios.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    project::Factory::registerWithFrontendHost();
    const int rounds = arguments.wholeNumber (1, 21, 1);

    std::printf ("hardcoded master effect / clipper node alone, 1x oversampling: %.4f\n", measureRatio (0.0f, rounds));
    std::printf ("hardcoded master effect / clipper node alone, 4x oversampling: %.4f\n", measureRatio (2.0f, rounds));
    return 0;
}
