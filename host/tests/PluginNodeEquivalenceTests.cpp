// The whole product (VST3 wrapper, front end, engine, interface script, master effect)
// must add nothing to the sound of the clipper node it runs: the same controls and the
// same signal give the node runner's output, sample for sample, once each side's own
// latency is taken off.
#include "PluginUnderTest.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using namespace acceptance;

// The outcome of one node run. A failure is not thrown but shows in the fields: the output stays
// empty, the latency stays at -1 and the log says why. The test asserts on the first two before it
// compares any sound.
struct NodeRun
{
    juce::AudioBuffer<float> output;
    int latency = -1;
    juce::String log;
};

/** Runs the node runner program over a file with every control's plain value. */
NodeRun runNode (const juce::File& folder, const juce::AudioBuffer<float>& input, double sampleRate, int blockSize,
                 const std::map<juce::String, float>& plainValues)
{
    NodeRun result;
    const auto in = folder.getChildFile ("node-in.wav"), out = folder.getChildFile ("node-out.wav"), telemetry = folder.getChildFile ("telemetry.txt");

    if (! quor::test::fixtures::writeAudioFile (in, input, sampleRate))
    {
        result.log = "cannot write the input";
        return result;
    }

    juce::StringArray args { QUOR_NODE_RUNNER_PROGRAM, "--in", in.getFullPathName(), "--block", juce::String (blockSize),
                             "--out", out.getFullPathName(), "--telemetry", telemetry.getFullPathName() };

    // The map must hold every product parameter, as at() throws for a missing id. Values travel as
    // text with three decimals (-1.5 becomes "-1.500"), so a case value finer than 0.001 would
    // reach the node rounded while the plug-in gets it in full.
    for (auto& row : productParameters())
        args.addArray ({ "--set", juce::String (row.attribute) + "=" + juce::String (plainValues.at (row.id), 3) });

    const auto exitCode = quor::test::runProgram (args, &result.log, 300000);

    // A negative code replaces the log with this message; a positive one keeps the log as it is.
    // Both return below with an empty output.
    if (exitCode < 0)
        result.log = "cannot start " + args[0] + ", or it did not end within 300 s";

    if (exitCode != 0)
        return result;

    result.output = quor::test::fixtures::readAudioFile (out);

    // A line "latencySamples 130" gives 130, the number after its first space. Without such a line
    // the latency stays at -1, which the test refuses.
    for (auto& line : juce::StringArray::fromLines (telemetry.loadFileAsString()))
        if (line.startsWith ("latencySamples "))
            result.latency = juce::roundToInt (line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue());

    return result;
}
} // namespace

TEST (PluginInHost, SoundsExactlyLikeTheClipperNodeAlone)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> controls;
        float signalPeak;
    };

    // Each case lists only the controls that differ from their stored values; signalPeak is the
    // gain applied to the shared input.
    const Case cases[] = {
        { "as shipped", {}, 1.0f },
        { "driven hard at 8x", { { "knbDrive", 9.0f }, { "knbOs", 3.0f }, { "knbMode2", 1.0f } }, 1.4f },
        { "both stages shaped, unlinked, minimum phase",
          { { "knbDrive", 6.0f }, { "knbStage2", 3.0f }, { "knbStage1", -3.0f }, { "knbCeiling", -1.5f }, { "knbKnee", 40.0f },
            { "knbKnee1", 20.0f }, { "knbCharacter", 60.0f }, { "knbMode1", 2.0f }, { "btnStereoLink", 0.0f },
            { "btnPhaseLin", 0.0f }, { "knbOs", 1.0f } }, 1.2f },
        { "mixed, trimmed, no auto gain, no guard",
          { { "knbInput", 4.0f }, { "knbMix", 50.0f }, { "knbOutput", -3.0f }, { "btnAutoGain", 0.0f }, { "knbGuard", 0.0f } }, 1.0f },
        { "one stage, delta listen", { { "btnDualStage", 0.0f }, { "btnDelta", 1.0f }, { "knbDrive", 8.0f } }, 1.0f },
        { "soft bypass", { { "btnBypass", 1.0f }, { "knbDrive", 8.0f } }, 1.0f },
    };

    const auto folder = quor::test::createUniqueTemporaryFolder ("plugin-node-equivalence");
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const auto input = musicLikeSignal (48000, rate, 1.0f);

    for (const auto& c : cases)
    {
        std::map<juce::String, float> plain;

        // The node is told every control, so the map starts from the stored values and the case's
        // own replace them. The plug-in is sent only the latter and relies on a fresh instance for
        // the rest.
        for (auto& row : productParameters())
            plain[row.id] = row.stored;

        for (auto& [id, value] : c.controls)
            plain[id] = value;

        // A copy, because applyGain works in place and the next case needs the input unscaled.
        auto signal = input;
        signal.applyGain (c.signalPeak);

        const auto node = runNode (folder, signal, rate, block, plain);
        // A failed run has 0 samples against the signal's 48000, so it stops here with the node's
        // log.
        ASSERT_EQ (node.output.getNumSamples(), signal.getNumSamples()) << c.name << "\n" << node.log;
        ASSERT_GE (node.latency, 0) << c.name << ": the node reports no latency\n" << node.log;

        PluginUnderTest plugin (rate, block);

        for (auto& [id, value] : c.controls)
            plugin.setPlain (id, value);

        // The controls are set before this call, and the latency is read after it.
        plugin.prepare (rate, block);
        const auto pluginLatency = plugin.instance().getLatencySamples();
        const auto out = plugin.process (signal, block);

        // Both outputs lined up with the input: each side's latency taken off its own output.
        const auto length = signal.getNumSamples() - juce::jmax (pluginLatency, node.latency);
        EXPECT_EQ (pluginLatency, node.latency) << c.name << ": the engine around the node must add no delay";
        // Each output is read from its own latency onwards, and length stops at the later one's
        // end: at 130 samples on both sides, 47870 are compared. The tolerance is zero.
        EXPECT_EQ (largestDifference (out, pluginLatency, node.output, node.latency, length), 0.0f) << c.name;
        // Two silent outputs would also be equal, so the first channel must carry a signal.
        EXPECT_GT (out.getRMSLevel (0, 0, out.getNumSamples()), 0.01f) << c.name << ": the comparison must be of sound";
    }

    folder.deleteRecursively();
}
