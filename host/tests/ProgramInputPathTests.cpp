// Every file argument every program reads, given a FIFO, a link to /dev/zero, a folder, a
// dangling link or a name that is too long: the run ends at once with a line that names the
// path and the reason, and writes nothing. orvo-run's network file and quor-vorc's input
// opened such a path as a file: the FIFO's open waited for a writer for ever, and /dev/zero
// was read until memory ran out.
#include "quor_test/ExternalProgram.h"
#include "quor_test/FolderContents.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct InputRow
{
    const char* name;
    juce::StringArray arguments;   ///< "@" stands for the path under test; "%" for the work folder
    int exitCode;                  ///< the status of a refusal
};

std::vector<InputRow> inputRows()
{
    const juce::String bundle { QUOR_VST3_BUNDLE };

    return {
        { "quor-host render --input", { QUOR_HOST_PROGRAM, "render", bundle, "--input", "@", "--output", "%/out.wav" }, 1 },
        { "quor-host state --state-in", { QUOR_HOST_PROGRAM, "state", bundle, "--state-in", "@", "--state-out", "%/out.bin" }, 1 },
        { "orvo-run --in", { QUOR_NODE_RUNNER_PROGRAM, "--in", "@", "--out", "%/out.wav" }, 1 },
        { "orvo-run --network", { QUOR_NODE_RUNNER_PROGRAM, "--network", "@", "--signal", "sine", "--out", "%/out.wav" }, 1 },
        // A harness of hostile files: a refused file is its outcome, with status 0.
        { "quor-network-run --network", { QUOR_NETWORK_RUNNER_PROGRAM, "--network", "@" }, 0 },
        { "quor-script", { QUOR_SCRIPT_PROGRAM, "@" }, 2 },
        { "quor-markdown", { QUOR_MARKDOWN_PROGRAM, "@" }, 2 },
        { "quor-vorc encode", { QUOR_VORC_PROGRAM, "encode", "@", "%/out.vorc" }, 1 },
        { "quor-vorc decode", { QUOR_VORC_PROGRAM, "decode", "@", "%/out.wav" }, 1 },
        { "quor-vorc verify", { QUOR_VORC_PROGRAM, "verify", "@" }, 1 },
        { "quor-vorc info", { QUOR_VORC_PROGRAM, "info", "@" }, 1 },
        { "quor-monolith verify", { QUOR_MONOLITH_PROGRAM, "verify", "@", "%" }, 1 },
        { "quor-monolith build", { QUOR_MONOLITH_PROGRAM, "build", "@", "%", "%/target" }, 1 },
    };
}

TEST (ProgramInputPaths, EveryFileArgumentThatIsNoRegularFileIsRefusedAtOnceNamingPathAndReason)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-input-paths");
    const auto work = folder.getChildFile ("work");
    ASSERT_TRUE (work.createDirectory());

    const auto hostile = quor::test::HostilePaths::make (folder, "input.bin", 0);
    auto cases = hostile.all();
    cases.removeIf ([] (const auto& c) { return c.first.contains ("over the cap"); }); // each reader's own cap is its own test's
    cases.add ({ "a dangling link", folder.getChildFile ("dangling") });
    ASSERT_TRUE (folder.getChildFile ("nowhere").createSymbolicLink (cases.getLast().second, true));
    cases.add ({ "a name of 300 bytes", folder.getChildFile (juce::String::repeatedString ("n", 300)) });
    cases.add ({ "a link to itself", hostile.linkLoop });

    const auto before = quor::test::describeFolderContents (work);

    for (const auto& row : inputRows())
    {
        for (const auto& [how, path] : cases)
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + how);
            juce::StringArray arguments;

            for (const auto& a : row.arguments)
                arguments.add (a == "@" ? path.getFullPathName() : a.replace ("%", work.getFullPathName()));

            // A program that waits on the FIFO is freed by the time-out, and fails the case.
            juce::String output;
            const auto exitCode = quor::test::runProgram (arguments, &output, 30000);

            EXPECT_EQ (exitCode, row.exitCode) << output;
            EXPECT_TRUE (output.contains (path.getFullPathName())) << output;
            // A link that leads nowhere is named as such, not as missing or as a file of the wrong kind.
            if (how == juce::String ("a dangling link"))
                EXPECT_TRUE (output.contains ("leads through a link to nothing")) << output;
            else if (how == juce::String ("a link to itself"))
                EXPECT_TRUE (output.contains ("leads round in a loop of links")) << output;
            else
                EXPECT_TRUE (output.contains ("not a regular file") || output.contains ("does not exist") || output.contains ("no file")
                             || output.contains ("File name too long") || output.contains ("too long"))
                    << output;
            EXPECT_EQ (quor::test::describeFolderContents (work), before) << "nothing is written";
        }
    }

    folder.deleteRecursively();
}

// A folder argument (the folder a page's links and images are found in, the folder a sample
// map's samples or monolith files are read from) that names a file, a FIFO, a device, a
// dangling link or nothing, or that cannot be looked at (a link loop, a name too long, a path
// through a file): refused naming the path and why before anything is read or written. The
// programs took such a path as a folder with nothing in it, and quor-monolith wrote the
// monoliths of a map without samples as a success.
TEST (ProgramInputPaths, EveryFolderArgumentThatIsNoFolderIsRefusedNamingThePath)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-folder-arguments");
    const auto work = folder.getChildFile ("work");
    ASSERT_TRUE (work.createDirectory());
    ASSERT_TRUE (work.getChildFile ("page.md").replaceWithText ("# A page\n"));
    ASSERT_TRUE (work.getChildFile ("map.xml").replaceWithText ("<samplemap ID=\"m\"/>"));

    const auto hostile = quor::test::HostilePaths::make (folder, "folder", 0);
    const auto file = folder.getChildFile ("a-file");
    ASSERT_TRUE (file.replaceWithText ("not a folder"));
    ASSERT_TRUE (folder.getChildFile ("nowhere").createSymbolicLink (folder.getChildFile ("dangling"), true));
    struct Case
    {
        const char* how;
        juce::File path;
        const char* reason; ///< said after "is not a folder: "
    };

    const Case cases[] = {
        { "a file", file, "it is a file" },
        { "a FIFO", hostile.fifo, "it is a FIFO, a device or a socket" },
        { "a link to /dev/zero", hostile.deviceLink, "it is a FIFO, a device or a socket" },
        { "a dangling link", folder.getChildFile ("dangling"), "it is a link that leads nowhere" },
        { "nothing", folder.getChildFile ("missing"), "nothing is there" },
        { "a link loop", hostile.linkLoop, "Too many levels of symbolic links" },
        { "a name longer than a folder takes", folder.getChildFile (juce::String::repeatedString ("n", 256)), "File name too long" },
        { "a path through a file", file.getChildFile ("inside"), "Not a directory" },
    };

    const std::vector<std::pair<const char*, juce::StringArray>> rows {
        { "quor-markdown --root", { QUOR_MARKDOWN_PROGRAM, "--root", "@", "%/page.md" } },
        { "quor-monolith build SOURCES", { QUOR_MONOLITH_PROGRAM, "build", "%/map.xml", "@", "%/target" } },
        { "quor-monolith verify SAMPLES", { QUOR_MONOLITH_PROGRAM, "verify", "%/map.xml", "@" } },
    };

    const auto before = quor::test::describeFolderContents (work);

    for (const auto& [name, rowArguments] : rows)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (name) + ", " + c.how);
            juce::StringArray arguments;

            for (const auto& a : rowArguments)
                arguments.add (a == "@" ? c.path.getFullPathName() : a.replace ("%", work.getFullPathName()));

            juce::String output;
            EXPECT_GT (quor::test::runProgram (arguments, &output, 30000), 0) << output;
            EXPECT_TRUE (output.contains (c.path.getFullPathName() + " is not a folder: " + c.reason)) << output;
            EXPECT_FALSE (output.contains ("A page")) << output;
            EXPECT_EQ (quor::test::describeFolderContents (work), before) << "nothing is written";
        }
    }

    folder.deleteRecursively();
}
} // namespace
