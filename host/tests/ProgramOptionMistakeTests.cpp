// Every program of the project given an option it does not know, an option without its value
// at the end of the line, or one file more than it takes: the run ends with a non-zero status
// and its first line names the argument and the mistake, before anything is opened. The
// programs read such an option as a file name ("Can't read --root"), dropped the file before
// it, or printed only their usage.
#include "quor_test/ExternalProgram.h"
#include "quor_test/FolderContents.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct MistakeRow
{
    const char* name;
    juce::StringArray arguments;   ///< "%" stands for the work folder
    // Matched as a part of the line, case included, so other words may stand before or after it.
    // The row for one file more ends at "verify does not take " because the path of the work
    // folder differs from run to run.
    const char* firstLine;         ///< what the first line of the output holds
};

std::vector<MistakeRow> mistakeRows()
{
    const juce::String bundle { QUOR_VST3_BUNDLE };

    // Where a value is missing, the option is the last argument. quor-network-run gets --frob both
    // with a "1" after it and as the last argument: there too it has to be reported as unknown,
    // not as an option without its value.
    return {
        { "quor-host, unknown option", { QUOR_HOST_PROGRAM, "render", bundle, "--output", "%/out.wav", "--frob", "1" }, "does not take --frob" },
        { "quor-host, no value", { QUOR_HOST_PROGRAM, "render", bundle, "--output", "%/out.wav", "--rate" }, "--rate needs a value" },
        { "orvo-run, unknown option", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%/out.wav", "--frob", "1" }, "Unknown option --frob" },
        { "orvo-run, no value", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out" }, "Missing value after --out" },
        { "quor-network-run, unknown option", { QUOR_NETWORK_RUNNER_PROGRAM, "--network", "%/net.xml", "--frob", "1" }, "unknown option --frob" },
        { "quor-network-run, no value", { QUOR_NETWORK_RUNNER_PROGRAM, "--network", "%/net.xml", "--rate" }, "--rate needs a value" },
        { "quor-network-run, unknown option last", { QUOR_NETWORK_RUNNER_PROGRAM, "--network", "%/net.xml", "--frob" }, "unknown option --frob" },
        { "quor-script, unknown option", { QUOR_SCRIPT_PROGRAM, "%/script.js", "--frob" }, "unknown option --frob" },
        { "quor-script, no value", { QUOR_SCRIPT_PROGRAM, "%/script.js", "--timeout" }, "--timeout needs its seconds after '='" },
        { "quor-script, two files", { QUOR_SCRIPT_PROGRAM, "%/script.js", "%/script.js" }, "one script file only" },
        { "quor-markdown, unknown option", { QUOR_MARKDOWN_PROGRAM, "%/page.md", "--frob" }, "unknown option --frob" },
        { "quor-markdown, no value", { QUOR_MARKDOWN_PROGRAM, "%/page.md", "--root" }, "--root needs a value" },
        { "quor-markdown, two files", { QUOR_MARKDOWN_PROGRAM, "%/page.md", "%/page.md" }, "one page file only" },
        { "quor-vorc, unknown option", { QUOR_VORC_PROGRAM, "encode", "%/in.wav", "%/out.vorc", "--frob", "1" }, "encode does not take --frob" },
        { "quor-vorc, no value", { QUOR_VORC_PROGRAM, "encode", "%/in.wav", "%/out.vorc", "--bits" }, "--bits needs a value" },
        { "quor-vorc, one file more", { QUOR_VORC_PROGRAM, "verify", "%/in.vorc", "%/in.vorc" }, "verify does not take " },
        { "quor-monolith, unknown option", { QUOR_MONOLITH_PROGRAM, "build", "%/map.xml", "%", "%/target", "--frob", "1" }, "build does not take --frob" },
        { "quor-monolith, no value", { QUOR_MONOLITH_PROGRAM, "build", "%/map.xml", "%", "%/target", "--split-frames" }, "--split-frames needs a value" },
        { "quor-studio, unknown option", { QUOR_STUDIO_PROGRAM, "--frob" }, "unknown option --frob" },
    };
}

TEST (ProgramOptionMistakes, AnUnknownOptionAMissingValueOrAFileTooManyIsNamedBeforeAnythingIsOpened)
{
    const auto work = quor::test::createUniqueTemporaryFolder ("program-option-mistakes");
    ASSERT_EQ (quor::test::runProgram ({ QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.05", "--out", work.getChildFile ("in.wav").getFullPathName() }), 0);
    // Reads the in.wav made by the run above, so the order matters. The verify row names this
    // encoded file twice, which leaves the surplus argument as its mistake.
    ASSERT_EQ (quor::test::runProgram ({ QUOR_VORC_PROGRAM, "encode", work.getChildFile ("in.wav").getFullPathName(), work.getChildFile ("in.vorc").getFullPathName() }), 0);
    ASSERT_TRUE (work.getChildFile ("net.xml").replaceWithText ("<Network ID=\"n\"><Node ID=\"n\" FactoryPath=\"container.chain\"/></Network>"));
    // The printed word is a marker: it shows up in the output only if the script was run, which
    // the loop checks for.
    ASSERT_TRUE (work.getChildFile ("script.js").replaceWithText ("print(\"script-ran\");"));
    ASSERT_TRUE (work.getChildFile ("page.md").replaceWithText ("# A page\n"));
    ASSERT_TRUE (work.getChildFile ("map.xml").replaceWithText ("<samplemap ID=\"m\"/>"));
    // An output that exists already, so the run has a file it could replace and not just one it
    // could create.
    ASSERT_TRUE (work.getChildFile ("out.wav").replaceWithText ("keep me"));
    // Taken after the last input is made and before the first row runs; a file added to the folder
    // below this line would count as a change in every row.
    const auto before = quor::test::describeFolderContents (work);

    for (const auto& row : mistakeRows())
    {
        SCOPED_TRACE (row.name);
        juce::StringArray arguments;

        // "%/in.wav" becomes the path of that file, and the bare "%" given to quor-monolith
        // becomes the folder itself.
        for (const auto& a : row.arguments)
            arguments.add (a.replace ("%", work.getFullPathName()));

        juce::String output;
        const auto exitCode = quor::test::runProgram (arguments, &output, 300000);

        // A negative result fails here as zero does.
        EXPECT_GT (exitCode, 0) << output;
        // Output without a line break counts as one line. A usage text printed ahead of the
        // message fails the row, even if the message follows further down.
        EXPECT_TRUE (output.upToFirstOccurrenceOf ("\n", false, false).contains (row.firstLine)) << output;
        // Searches the whole output, since a program could name the mistake first and still go on
        // to run the script or show the page.
        EXPECT_FALSE (output.contains ("script-ran") || output.contains ("A page")) << output;
        EXPECT_EQ (quor::test::describeFolderContents (work), before) << "nothing is written";
    }

    work.deleteRecursively();
}
} // namespace
