// Cost of the script master effect ("ScriptFX") around the work it hosts:
// - a network of 16 test gain nodes inside the effect, against the same network run alone
//   (its holder's entry), at 512 and 64 samples; the target is at most 1.05 at 512;
// - the "processBlock" script `for (c in channels) c *= 0.5;`, against
//   juce::FloatVectorOperations::multiply on the same two channels (reported, no target).
// Each figure is the median of paired rounds of thread CPU time (measured / baseline).
//
// Usage: bench_script_modules [rounds, default 41]

#include "bench/BenchArguments.h"
#include "bench/BenchSignalBlock.h"
#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "node_network/tests/TestNodeFamily.h"
#include "scripting/processors/JavascriptMasterEffect.h"
#include "scripting/processors/ScriptingTypes.h"

#include <cstdio>
#include <thread>

namespace script_modules_bench
{
using namespace nodeflow;

/** The effect with the test node family in its networks. */
struct TestFX : public quor::JavascriptMasterEffect
{
    using JavascriptMasterEffect::JavascriptMasterEffect;
    ~TestFX() override { clearAllNetworks(); }

    void addExtraFactories (DspNetwork& n, juce::OwnedArray<NodeFactory>& factories) override
    {
        factories.add (new testfamily::Factory (&n));
    }
};

double gainFor (int index) { return (index % 2 == 0) ? 0.5 : 2.0; }

juce::ValueTree makeProcessorTreeOfGains (int numNodes)
{
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < numNodes; ++i)
        gains.add (testfamily::makeGainTree ("g" + juce::String (i), gainFor (i)));

    return testfamily::makeProcessorTree ({ testfamily::makeNetworkTree ("chain", gains) });
}

/** Runs f on a thread of its own (the effect's audio paths expect a thread other than the
    message thread) and waits for it. */
template <typename Function>
void onAudioThread (Function&& f)
{
    std::thread t (std::forward<Function> (f));
    t.join();
}

double networkRatio (quor::MainController& mc, int blockSize, int rounds)
{
    TestFX fx (&mc, "fx");
    fx.prepareToPlay (48000.0, blockSize);
    fx.restoreNetworks (makeProcessorTreeOfGains (16));
    fx.prepareToPlay (48000.0, blockSize);

    testfamily::Holder alone;
    alone.restoreNetworks (makeProcessorTreeOfGains (16));
    alone.getActiveNetwork()->setNumChannels (2);
    alone.getActiveNetwork()->prepareToPlay (48000.0, blockSize);

    quor::bench::BenchSignalBlock stereo (blockSize);
    auto& signal = stereo.signal;
    auto& block = stereo.block;

    const int numBlocks = juce::jmax (200, 4000000 / (16 * blockSize));
    double ratio = 0.0;

    onAudioThread ([&]
    {
        ratio = quor::bench::medianRepeatedRatio (rounds, numBlocks, [&] { alone.processActiveNetwork (block); },
                                                  [&] { fx.processWholeBuffer (signal); });
    });

    return ratio;
}

double scriptRatio (quor::MainController& mc, int blockSize, int rounds)
{
    TestFX fx (&mc, "fx");
    fx.prepareToPlay (48000.0, blockSize);
    fx.parseSnippetsFromString ("\nfunction prepareToPlay(sampleRate, blockSize)\n{\n}\n"
                                "function processBlock(channels)\n{\n\tfor (c in channels) c *= 0.5;\n}\n"
                                "function onControl(number, value)\n{\n}\n");
    fx.compileScript(); // at once: no audio block has run yet

    if (! fx.wasLastCompileOK())
        return -1.0;

    auto signal = quor::bench::makeBenchSignal (blockSize);
    const int numBlocks = juce::jmax (200, 2000000 / blockSize);
    double ratio = 0.0;

    // Halving 0 keeps it 0, so the signal is refreshed by doubling in both ways alike.
    onAudioThread ([&]
    {
        ratio = quor::bench::medianRepeatedRatio (
            rounds, numBlocks,
            [&] {
                for (int c = 0; c < 2; ++c)
                {
                    juce::FloatVectorOperations::multiply (signal.getWritePointer (c), 0.5f, blockSize);
                    juce::FloatVectorOperations::multiply (signal.getWritePointer (c), 2.0f, blockSize);
                }
            },
            [&] {
                fx.processWholeBuffer (signal);

                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::multiply (signal.getWritePointer (c), 2.0f, blockSize);
            });
    });

    return ratio;
}
} // namespace script_modules_bench

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    quor::registerScriptingTypes();

    const int rounds = arguments.wholeNumber (1, 41, 3);
    quor::MainController mc;

    using namespace script_modules_bench;

    for (int blockSize : { 512, 64 })
        std::printf ("ScriptFX hosting 16 test gain nodes / the network alone, %d samples: %.3f%s\n", blockSize,
                     networkRatio (mc, blockSize, rounds), blockSize == 512 ? " (target at most 1.05)" : "");

    for (int blockSize : { 512, 64 })
        std::printf ("ScriptFX processBlock 'for (c in channels) c *= 0.5;' / FloatVectorOperations::multiply, %d samples: %.2f\n",
                     blockSize, scriptRatio (mc, blockSize, rounds));

    return 0;
}
