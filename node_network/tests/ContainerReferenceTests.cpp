// Container networks checked against numpy: a reference script computes, in float32, what
// the networks must make of a stored two-channel input (node_network/tests/fixtures/
// containers), and the test compares the engine's output with it.

#include "NetworkTestFixture.h"

#include "node_network/containers/SoftBypassNode.h"
#include "quor_test/ExternalProgram.h"

namespace nodeflow::testfamily
{
namespace
{

// Both the stored input and the reference script are found through this folder, so the tests
// depend on the QUOR_SOURCE_DIR environment variable. If input.txt can't be read, the input buffer
// ends up 0 by 0 and each test stops at its channel count assertion.
juce::File referenceFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
        .getChildFile ("node_network/tests/fixtures/containers");
}

/** The stored input: one line per sample, one column per channel ('#' lines are comments). */
juce::AudioBuffer<float> readReferenceInput()
{
    juce::StringArray lines;
    lines.addLines (referenceFolder().getChildFile ("input.txt").loadFileAsString());
    lines.removeEmptyStrings();

    juce::Array<juce::StringArray> rows;

    // Columns must be separated by exactly one space: a doubled space yields an empty token, which
    // reads as 0 and shifts the values after it. A '#' counts only in the first column of a line.
    for (const auto& l : lines)
        if (! l.startsWith ("#"))
            rows.add (juce::StringArray::fromTokens (l, " ", ""));

    // The first data row fixes the channel count. Later rows with fewer columns are filled with 0,
    // and extra columns are ignored.
    juce::AudioBuffer<float> audio (rows.isEmpty() ? 0 : rows[0].size(), rows.size());

    for (int i = 0; i < rows.size(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.setSample (c, i, rows[i][c].getFloatValue());

    return audio;
}

/** A test node tree with one parameter set. */
juce::ValueTree makeParameterNode (const juce::String& path, const juce::String& id, const juce::String& parameter,
                                   double value, double min, double max)
{
    auto node = makeNodeTree (path, id);
    juce::ValueTree parameters (ids::Parameters), p (ids::Parameter);
    p.setProperty (ids::ID, parameter, nullptr);
    p.setProperty (ids::MinValue, min, nullptr);
    p.setProperty (ids::MaxValue, max, nullptr);
    p.setProperty (ids::Value, value, nullptr);
    parameters.appendChild (p, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

struct ContainerReference : public NetworkFixture
{
    /** Runs the network over the input in blocks; beforeBlock (start sample) runs first. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize,
                                     const std::function<void (int)>& beforeBlock = {})
    {
        // Processing happens in place, so the network works on a copy and the caller's input stays
        // intact for the next rate or block size.
        juce::AudioBuffer<float> audio (input);

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            if (beforeBlock)
                beforeBlock (start);

            // Two channels are assumed here; the tests assert that before they render.
            float* channels[2] = { audio.getWritePointer (0, start), audio.getWritePointer (1, start) };
            ProcessBlockData d;
            d.data = channels;
            d.numChannels = 2;
            // The last block may be shorter: 2048 samples in blocks of 100 give 20 full blocks and
            // one of 48 starting at 2000, while blocks of 512 divide evenly.
            d.numSamples = juce::jmin (blockSize, audio.getNumSamples() - start);
            network->process (d);
        }

        return audio;
    }

    /** The reference script's verdict on the output ({"maxError", "samples", "channels"}). */
    juce::var compare (const juce::String& referenceCase, double sampleRate, const juce::AudioBuffer<float>& output)
    {
        // The file is deleted when this object goes out of scope, so it has to outlive the
        // script's run.
        juce::TemporaryFile file (".txt");
        juce::String text;

        // Nine decimal places keep the rounding of the text below 1e-9, far under the 1e-6
        // tolerance of the tests.
        for (int i = 0; i < output.getNumSamples(); ++i)
            text << juce::String (output.getSample (0, i), 9) << " " << juce::String (output.getSample (1, i), 9) << "\n";

        // An empty result is not an object, so the caller's isObject assertion reports the
        // failure.
        if (! file.getFile().replaceWithText (text))
            return {};

        juce::String out;
        const int exitCode = quor::test::runProgram ({ "/usr/bin/python3", referenceFolder().getChildFile ("reference.py").getFullPathName(),
                                                       referenceCase, juce::String (sampleRate),
                                                       referenceFolder().getChildFile ("input.txt").getFullPathName(),
                                                       file.getFile().getFullPathName() },
                                                     &out, 120000);
        // An ASSERT macro can't be used in a function that returns a value, so a failed run is
        // recorded here and the output is still parsed.
        EXPECT_EQ (exitCode, 0) << out;
        return juce::JSON::parse (out);
    }
};

TEST_F (ContainerReference, ANestedTreeOfContainersMatchesNumpyAtEveryRateAndBlockSize)
{
    const auto input = readReferenceInput();
    ASSERT_EQ (input.getNumChannels(), 2) << "run through ctest (QUOR_SOURCE_DIR)";
    ASSERT_EQ (input.getNumSamples(), 2048);

    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const int blockSize : { 512, 100 })
        {
            // The script is told only the case name, the rate and the two files, so the
            // frequencies and gains here must agree with what it computes for "nested".
            build (makeNetworkTree ("net", {
                makeNodeTree ("container.split", "sp", {
                    makeNodeTree ("container.chain", "a", { makeParameterNode ("test.onepole", "lp1", "Frequency", 1000.0, 20.0, 20000.0),
                                                            makeGainTree ("ga", 0.5) }),
                    makeNodeTree ("container.midichain", "mc", { makeNodeTree ("test.shaper", "sh"), makeGainTree ("gb", 0.8) }) }),
                makeNodeTree ("container.multi", "mu", {
                    makeNodeTree ("container.framex_block", "fx", { makeParameterNode ("test.onepole", "lp2", "Frequency", 3000.0, 20.0, 20000.0) }),
                    makeNodeTree ("container.frame2_block", "f2", { makeGainTree ("gc", 1.5) }) }) }));

            prepare (rate, blockSize, 2);
            ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0) << rate << " " << blockSize;

            const auto output = render (input, blockSize);
            // The block size is not passed on, so both block sizes are held to the same reference.
            const auto verdict = compare ("nested", rate, output);

            // This has to stop the test first: a missing maxError converts to 0 and would pass the
            // tolerance check below.
            ASSERT_TRUE (verdict.isObject()) << "python3 with numpy gave no answer";
            EXPECT_EQ ((int) verdict["samples"], 2048);
            EXPECT_LE ((double) verdict["maxError"], 1.0e-6) << rate << " Hz, blocks of " << blockSize;
        }
    }
}

TEST_F (ContainerReference, TheSoftBypassFadeMatchesNumpy)
{
    const auto input = readReferenceInput();
    ASSERT_EQ (input.getNumChannels(), 2) << "run through ctest (QUOR_SOURCE_DIR)";

    for (const double rate : { 44100.0, 48000.0 })
    {
        build (makeNetworkTree ("net", { makeNodeTree ("container.soft_bypass", "sb", { makeNodeTree ("test.shaper", "sh"),
                                                                                      makeGainTree ("g", 0.7) }) }));
        prepare (rate, 100, 2);
        ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

        // Each rate builds its own network, so the node is looked up again after the build.
        auto* sb = node<SoftBypassNode> ("sb");
        // The switches rely on block starts being multiples of 100; with blocks of 512 neither
        // start would ever match. They lie 700 samples apart, about 15.9 ms at 44.1 kHz and 14.6
        // ms at 48 kHz, so the fade must last longer than that for the second to interrupt it.
        const auto output = render (input, 100, [sb] (int start) {
            if (start == 300)
                sb->setBypassed (true);

            if (start == 1000)
                sb->setBypassed (false); // during the fade-out
        });

        const auto verdict = compare ("fade:100", rate, output);
        ASSERT_TRUE (verdict.isObject()) << "python3 with numpy gave no answer";
        EXPECT_LE ((double) verdict["maxError"], 1.0e-6) << rate << " Hz";
    }
}

} // namespace
} // namespace nodeflow::testfamily
