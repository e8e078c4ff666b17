// Cost of the hard-coded master effect around the clipper node against the same node run
// on its own, at 1x and 4x oversampling. Both run the same signal in the same process,
// interleaved; the best of several rounds is kept. Prints effect time / node time.

#include "core/main_controller/MainController.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "project/nodes/Factory.h"

#include <chrono>
#include <cstdio>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numBlocks = 400; // about 4.3 s of stereo audio per round

template <typename Fn>
double secondsFor (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

juce::AudioBuffer<float> makeSignal()
{
    juce::AudioBuffer<float> b (2, blockSize * numBlocks);
    juce::Random r (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 0.8f * std::sin ((float) i * 0.05f + (float) c) + 0.2f * (r.nextFloat() - 0.5f));

    return b;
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

    double best[2] = { 1e9, 1e9 };

    for (int r = 0; r < rounds; ++r)
    {
        best[0] = std::min (best[0], secondsFor (runNode));
        best[1] = std::min (best[1], secondsFor (runEffect));
    }

    node.destroyObject();
    return best[1] / best[0];
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    project::Factory::registerWithFrontendHost();
    const int rounds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 7;

    std::printf ("hardcoded master effect / clipper node alone, 1x oversampling: %.4f\n", measureRatio (0.0f, rounds));
    std::printf ("hardcoded master effect / clipper node alone, 4x oversampling: %.4f\n", measureRatio (2.0f, rounds));
    return 0;
}
