// Cost of the hard-coded master effect around the clipper node against the same node run
// on its own, at 1x and 4x oversampling. Both run the same signal in the same process,
// interleaved in pairs. Prints the median of effect time / node time over the pairs.

#include "bench/BareClipperNode.h"
#include "bench/BenchArguments.h"
#include "bench/BenchSignal.h"
#include "bench/PairedRatio.h"
#include "bench/WallClock.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/nodes/Factory.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 200; // about 2.1 s of stereo audio per run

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

    quor::bench::BareClipperNode node (sampleRate, blockSize, { { "Oversample", (double) oversample }, { "Drive", 6.0 } });

    const auto signal = makeSignal();
    juce::AudioBuffer<float> work (2, signal.getNumSamples());

    auto runNode = [&]
    {
        quor::bench::runInBlocks (signal, work, blockSize, numBlocks, [&node] (float** ch, int n) { node.process (ch, n); });
    };

    auto runEffect = [&]
    {
        quor::bench::runInBlocks (signal, work, blockSize, numBlocks, [&fx] (float** ch, int n)
        {
            juce::AudioBuffer<float> block (ch, 2, n);
            fx.processWholeBuffer (block);
        });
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
            node = quor::bench::wallSecondsFor (runNode);
            effect = quor::bench::wallSecondsFor (runEffect);
        }
        else
        {
            effect = quor::bench::wallSecondsFor (runEffect);
            node = quor::bench::wallSecondsFor (runNode);
        }

        ratios.push_back (effect / node);
    }

    return quor::bench::median (ratios);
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
