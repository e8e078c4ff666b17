#include "project/nodes/NodeRunner.h"

#include "quor_test/AudioFixtures.h"

#include <gtest/gtest.h>

namespace
{
using project::NodeRunOptions;

struct NodeRunnerTest : public ::testing::Test
{
    juce::File folder = juce::File::createTempFile ("orvo-run");

    NodeRunnerTest() { folder.createDirectory(); }
    ~NodeRunnerTest() override { folder.deleteRecursively(); }

    NodeRunOptions parse (juce::StringArray args)
    {
        NodeRunOptions options;
        const auto result = project::parseNodeRunArguments (args, options);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        return options;
    }
};

TEST_F (NodeRunnerTest, RejectsIncompleteOrFaultyArguments)
{
    const struct { juce::StringArray args; const char* messageStart; } cases[] = {
        { { "--signal", "sine" }, "No output file" },
        { { "--out", "a.wav" }, "Give either" },
        { { "--in", "a.wav", "--signal", "sine", "--out", "b.wav" }, "Give either" },
        { { "--signal", "square", "--out", "a.wav" }, "Unknown signal" },
        { { "--signal", "sine", "--rate", "fast", "--out", "a.wav" }, "The value of --rate" },
        { { "--signal", "sine", "--block", "0", "--out", "a.wav" }, "Unknown option or value out of range" },
        { { "--signal", "sine", "--set", "Drive", "--out", "a.wav" }, "--set needs" },
        { { "--signal", "sine", "--out" }, "Missing value" },
        { { "stray", "--out", "a.wav" }, "Unexpected argument" },
    };

    for (const auto& c : cases)
    {
        NodeRunOptions options;
        const auto result = project::parseNodeRunArguments (c.args, options);
        EXPECT_TRUE (result.failed()) << c.args.joinIntoString (" ");
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.messageStart)) << result.getErrorMessage();
    }
}

TEST_F (NodeRunnerTest, RunsTheClipperOverAGeneratedImpulse)
{
    const auto out = folder.getChildFile ("impulse.wav");
    const auto telemetry = folder.getChildFile ("telemetry.txt");
    auto options = parse ({ "--signal", "impulse", "--level", "-12", "--seconds", "0.05", "--rate", "44100", "--block", "100",
                            "--set", "Oversample=3", "--set", "LinearPhase=1", "--out", out.getFullPathName(),
                            "--telemetry", telemetry.getFullPathName() });

    const auto result = project::runNode (options);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    double rate = 0.0;
    const auto audio = quor::test::fixtures::readAudioFile (out, &rate);
    EXPECT_EQ (rate, 44100.0);
    EXPECT_EQ (audio.getNumSamples(), 2205);
    EXPECT_EQ (quor::test::measure::peakPosition (audio, 0), 130);

    juce::StringArray lines;
    lines.addLines (telemetry.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 16);
    EXPECT_EQ (lines[0], "present 1.0000");
    EXPECT_EQ (lines[14], "sampleRate 44100.0000");
    EXPECT_EQ (lines[15], "latencySamples 130.0000");
}

TEST_F (NodeRunnerTest, ProcessesAWavFileAndReportsUnknownNames)
{
    const auto in = folder.getChildFile ("in.wav");
    ASSERT_TRUE (quor::test::fixtures::writeAudioFile (in, quor::test::fixtures::sine (2, 4800, 48000.0, 440.0, 0.2f), 48000.0));
    const auto out = folder.getChildFile ("out.wav");

    auto options = parse ({ "--in", in.getFullPathName(), "--set", "Oversample=0", "--out", out.getFullPathName() });
    ASSERT_TRUE (project::runNode (options).wasOk());
    const auto audio = quor::test::fixtures::readAudioFile (out);
    EXPECT_NEAR (audio.getSample (0, 1130), 0.2f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * 1000 / 48000.0), 1.0e-6f);

    options.parameters.set ("Drvie", "3");
    EXPECT_TRUE (project::runNode (options).getErrorMessage().startsWith ("Unknown parameter Drvie"));

    options.parameters.clear();
    options.nodeId = "nothing";
    EXPECT_TRUE (project::runNode (options).getErrorMessage().startsWith ("Unknown node nothing"));

    options.nodeId = "orvo_clip_dsp";
    options.inputFile = folder.getChildFile ("missing.wav");
    EXPECT_TRUE (project::runNode (options).getErrorMessage().startsWith ("Can't read"));
}

} // namespace
