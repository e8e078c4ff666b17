// Every file every program writes, named by a path where no file can be written (a FIFO, a
// link to /dev/zero, a folder, a name of 300 bytes, a path below a file): the run ends with a
// line that names the path and the reason, leaves what was at the path as it was and no
// sibling beside it. orvo-run's audio output said "Can't write" without a reason.
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct OutputRow
{
    const char* name;
    juce::StringArray arguments;   ///< "@" stands for the path under test; "%" for the inputs' folder
};

std::vector<OutputRow> outputRows()
{
    const juce::String bundle { QUOR_VST3_BUNDLE };

    return {
        { "quor-host render --output", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--seconds", "0.01", "--output", "@" } },
        { "quor-host render --state-out", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--seconds", "0.01", "--output", "%/out.wav", "--state-out", "@" } },
        { "quor-host state --state-out", { QUOR_HOST_PROGRAM, "state", bundle, "--state-out", "@" } },
        { "orvo-run --out", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.01", "--out", "@" } },
        { "orvo-run --telemetry", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.01", "--out", "%/out.wav", "--telemetry", "@" } },
        { "quor-vorc encode", { QUOR_VORC_PROGRAM, "encode", "%/in.wav", "@" } },
        { "quor-vorc decode", { QUOR_VORC_PROGRAM, "decode", "%/in.vorc", "@" } },
    };
}

TEST (ProgramOutputPaths, EveryOutputWhereNoFileCanBeWrittenIsRefusedNamingPathAndReason)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-output-paths");
    const auto inputs = folder.getChildFile ("inputs");
    ASSERT_TRUE (inputs.createDirectory());
    ASSERT_EQ (quor::test::runProgram ({ QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.05", "--out", inputs.getChildFile ("in.wav").getFullPathName() }), 0);
    ASSERT_EQ (quor::test::runProgram ({ QUOR_VORC_PROGRAM, "encode", inputs.getChildFile ("in.wav").getFullPathName(), inputs.getChildFile ("in.vorc").getFullPathName() }), 0);

    const auto targets = folder.getChildFile ("targets");
    ASSERT_TRUE (targets.createDirectory());
    const auto hostile = quor::test::HostilePaths::make (targets, "out.bin", 0);
    const std::vector<std::pair<juce::String, juce::File>> cases {
        { "a link to /dev/zero", hostile.deviceLink }, { "a FIFO", hostile.fifo }, { "a folder", hostile.folder }, { "a link loop", hostile.linkLoop },
        { "a name of 300 bytes", targets.getChildFile (juce::String::repeatedString ("n", 300)) },
        { "a path below a file", inputs.getChildFile ("in.wav").getChildFile ("out.bin") },
    };

    for (const auto& row : outputRows())
    {
        for (const auto& [how, path] : cases)
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + how);
            const auto before = quor::test::HostilePaths::describeEntry (path);
            const auto entriesBefore = targets.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size();
            juce::StringArray arguments;

            for (const auto& a : row.arguments)
                arguments.add (a == "@" ? path.getFullPathName() : a.replace ("%", inputs.getFullPathName()));

            juce::String output;
            const auto exitCode = quor::test::runProgram (arguments, &output, 30000);
            const auto refusal = output.fromFirstOccurrenceOf (path.getFullPathName(), false, false);

            EXPECT_EQ (exitCode, 1) << output;
            EXPECT_TRUE (refusal.startsWith (": ") || refusal.startsWith (" could not be written: ")) << output;
            EXPECT_EQ (quor::test::HostilePaths::describeEntry (path), before);
            EXPECT_EQ (targets.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size(), entriesBefore)
                << "no sibling is left";
        }
    }

    folder.deleteRecursively();
}
} // namespace
