// Every program of the project asked for help, as a user first tries it: "--help" or "-h",
// alone or after other arguments, prints the program's usage and ends with status 0, without
// reading the other arguments as files or values and without writing anything.
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct HelpRow
{
    const char* name;
    juce::String program;
    const char* usage;               ///< the start of the program's usage line
    juce::StringArray otherArguments; ///< what stands before the help request in the second run
};

/** Runs the program in the folder (its working folder) and returns its exit status. */
int runIn (const juce::File& folder, const juce::String& program, const juce::StringArray& args, juce::String& output)
{
    juce::StringArray line { "sh", "-c", "cd \"$1\" && shift && exec \"$@\"", "sh", folder.getFullPathName(), program };
    line.addArray (args);
    return quor::test::runProgram (line, &output, 300000);
}

TEST (ProgramHelp, EveryProgramAnswersAHelpRequestWithItsUsageAndWritesNothing)
{
    const juce::String bundle { QUOR_VST3_BUNDLE };

    const std::vector<HelpRow> rows {
        { "quor-host", QUOR_HOST_PROGRAM, "usage:\n  quor-host info", { "render", bundle, "--output", "out.wav" } },
        { "orvo-run", QUOR_NODE_RUNNER_PROGRAM, "usage: orvo-run", { "--signal", "sine", "--out", "out.wav" } },
        { "quor-network-run", QUOR_NETWORK_RUNNER_PROGRAM, "usage: quor-network-run", { "--network", "net.xml" } },
        { "quor-studio", QUOR_STUDIO_PROGRAM, "usage: quor-studio", { "--trust", "project" } },
        { "quor-script", QUOR_SCRIPT_PROGRAM, "usage: quor-script", { "script.js" } },
        { "quor-markdown", QUOR_MARKDOWN_PROGRAM, "usage: quor-markdown", { "--html", "page.md" } },
        { "quor-vorc", QUOR_VORC_PROGRAM, "usage: quor-vorc", { "pack", "folder", "out.qa1" } },
        { "quor-monolith", QUOR_MONOLITH_PROGRAM, "usage: quor-monolith", { "verify", "map.xml", "samples" } },
    };

    for (const auto& row : rows)
    {
        for (const auto* request : { "--help", "-h" })
        {
            for (const bool afterOthers : { false, true })
            {
                auto args = afterOthers ? row.otherArguments : juce::StringArray();
                args.add (request);
                SCOPED_TRACE (juce::String (row.name) + " " + args.joinIntoString (" "));

                const auto folder = quor::test::createUniqueTemporaryFolder ("program-help");
                juce::String output;
                EXPECT_EQ (runIn (folder, row.program, args, output), 0) << output;
                EXPECT_TRUE (output.contains (row.usage)) << output;
                EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
                folder.deleteRecursively();
            }
        }
    }
}
} // namespace
