// Every number every program of the project takes on its command line, given a text that is
// no number, one with more after the number, or a number out of the option's range: the run
// ends with a non-zero status and a line naming the option and the reason, before anything is
// written (an existing output keeps its bytes). The programs read the number at the start of
// the text before, so "12abc" ran as 12, "1-2" as 1 and "" or "-" as 0.
#include "quor_test/ExternalProgram.h"
#include "quor_test/FolderContents.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct NumberRow
{
    const char* name;
    juce::StringArray arguments;   ///< "@" stands for the text under test; "%" for the work folder
    juce::String named;            ///< what the refusal names: the option or the setting
    juce::StringArray outOfRange;  ///< numbers this option refuses, beside the texts every one does
};

/** Texts no option takes: no number, a number with more after it, or an infinite one. */
const juce::StringArray& textsNoOptionTakes()
{
    static const juce::StringArray texts { "", "-", ".", "12abc", "1-2", "1e", "0x10", "1,5", "nan", "inf", "1e309", "1e99999999999" };
    return texts;
}

std::vector<NumberRow> numberRows()
{
    const juce::String bundle { QUOR_VST3_BUNDLE };
    const juce::String hostOut = "%/out.wav";
    const juce::StringArray large { "99999999999999999999" };

    return {
        { "quor-host --seconds", { QUOR_HOST_PROGRAM, "render", bundle, "--seconds", "@", "--output", hostOut }, "--seconds", { "0", "-1", "3601" } },
        { "quor-host --rate", { QUOR_HOST_PROGRAM, "render", bundle, "--rate", "@", "--output", hostOut }, "--rate", { "0", "1", "10000000" } },
        { "quor-host --block", { QUOR_HOST_PROGRAM, "render", bundle, "--block", "@", "--output", hostOut }, "--block", { "0", "65537", "2.5" } },
        { "quor-host --channels", { QUOR_HOST_PROGRAM, "render", bundle, "--channels", "@", "--output", hostOut }, "--channels", { "0", "3", "1.5" } },
        { "quor-host --bits", { QUOR_HOST_PROGRAM, "render", bundle, "--bits", "@", "--output", hostOut }, "--bits", { "8", "20", "24.5" } },
        { "quor-host --gain-db", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--gain-db", "@", "--output", hostOut }, "--gain-db", { "25", "-201" } },
        { "quor-host --sine", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "@", "--output", hostOut }, "--sine", { "0", "-440" } },
        { "quor-host --set", { QUOR_HOST_PROGRAM, "render", bundle, "--set", "Clipper 1 Drive=@", "--output", hostOut }, "'Clipper 1 Drive'", { "-0.5", "1.5" } },
        { "quor-host state --set", { QUOR_HOST_PROGRAM, "state", bundle, "--set", "Clipper 1 Drive=@", "--state-out", "%/state.bin" }, "'Clipper 1 Drive'", { "2" } },
        { "quor-host screenshot --wait-ms", { QUOR_HOST_PROGRAM, "screenshot", bundle, "--wait-ms", "@", "--output", "%/shot.png" }, "--wait-ms", { "-1", "60001", "0.5" } },
        { "quor-host interactive --rate", { QUOR_HOST_PROGRAM, "interactive", bundle, "--rate", "@" }, "--rate", { "0", "7999" } },
        { "quor-host interactive --block", { QUOR_HOST_PROGRAM, "interactive", bundle, "--block", "@" }, "--block", { "0", "15", "8193", "16.5" } },
        { "orvo-run --freq", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--freq", "@", "--out", "%/out.wav" }, "--freq", { "0", "-1" } },
        { "orvo-run --level", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--level", "@", "--out", "%/out.wav" }, "--level", { "25", "-201" } },
        { "orvo-run --seconds", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "@", "--out", "%/out.wav" }, "--seconds", { "0", "3601" } },
        { "orvo-run --rate", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--rate", "@", "--out", "%/out.wav" }, "--rate", { "0", "999", "768001" } },
        { "orvo-run --block", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--block", "@", "--out", "%/out.wav" }, "--block", { "0", "65537", "2.5" } },
        { "orvo-run --set", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.01", "--set", "Drive=@", "--out", "%/out.wav" }, "Drive", {} },
        { "quor-network-run --rate", { QUOR_NETWORK_RUNNER_PROGRAM, "--network", "%/net.xml", "--rate", "@" }, "--rate", { "-1" } },
        { "quor-script --timeout", { QUOR_SCRIPT_PROGRAM, "--timeout=@", "%/script.js" }, "--timeout", { "0", "-1" } },
        { "quor-vorc encode --bits", { QUOR_VORC_PROGRAM, "encode", "%/in.wav", "%/out.vorc", "--bits", "@" }, "--bits", { "8", "20", "16.5" } },
        { "quor-vorc pack --part-size", { QUOR_VORC_PROGRAM, "pack", "%/pack", "%/out.qa1", "--part-size", "@" }, "--part-size", { "0", "-1", "1.5" } },
        { "quor-monolith build --split-frames", { QUOR_MONOLITH_PROGRAM, "build", "%/map.xml", "%", "%/target", "--split-frames", "@" }, "--split-frames", { "-1", "2.5" } },
    };
}

/** Runs the program through the shell, which passes an empty argument on as one. */
int runThroughShell (const juce::StringArray& arguments, juce::String& output)
{
    juce::StringArray quoted;

    for (const auto& a : arguments)
        quoted.add (quor::test::shellQuoted (a));

    return quor::test::runProgram ({ "sh", "-c", "exec " + quoted.joinIntoString (" ") + " </dev/null" }, &output, 300000);
}

/** The inputs every row reads and the outputs that exist already, in a new folder. */
void makeWorkFolder (const juce::File& work, const juce::File& wav)
{
    work.deleteRecursively();
    ASSERT_TRUE (work.getChildFile ("pack").createDirectory());
    ASSERT_TRUE (wav.copyFileTo (work.getChildFile ("in.wav")));
    ASSERT_TRUE (wav.copyFileTo (work.getChildFile ("pack/in.wav")));
    ASSERT_TRUE (work.getChildFile ("net.xml").replaceWithText ("<Network ID=\"n\"><Node ID=\"n\" FactoryPath=\"container.chain\"/></Network>"));
    ASSERT_TRUE (work.getChildFile ("script.js").replaceWithText ("print(\"ran\");"));
    ASSERT_TRUE (work.getChildFile ("map.xml").replaceWithText ("<samplemap ID=\"m\"/>"));

    // A refused run leaves these as they are.
    for (const auto* name : { "out.wav", "out.vorc", "out.qa1", "state.bin", "shot.png" })
        ASSERT_TRUE (work.getChildFile (name).replaceWithText ("keep me"));
}

TEST (ProgramNumberArguments, EveryNumberOptionRefusesWhatIsNoNumberOrOutOfItsRangeNamingItAndWritingNothing)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-number-arguments");
    const auto wav = folder.getChildFile ("sine.wav");
    ASSERT_EQ (quor::test::runProgram ({ QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.05", "--out", wav.getFullPathName() }), 0);
    const auto work = folder.getChildFile ("work");
    makeWorkFolder (work, wav);
    const auto before = quor::test::describeFolderContents (work);

    for (const auto& row : numberRows())
    {
        auto texts = textsNoOptionTakes();
        texts.addArray (row.outOfRange);

        for (const auto& text : texts)
        {
            SCOPED_TRACE (juce::String (row.name) + " '" + text + "'");
            juce::StringArray arguments;

            for (const auto& a : row.arguments)
                arguments.add (a.replace ("@", text).replace ("%", work.getFullPathName()));

            juce::String output;
            const auto exitCode = runThroughShell (arguments, output);
            const auto line = output.upToFirstOccurrenceOf ("\n", false, false);

            EXPECT_GT (exitCode, 0) << output;
            EXPECT_TRUE (line.contains (row.named)) << output;
            EXPECT_TRUE (line.contains (" needs a ") || line.contains (" must be ") || line.contains (" is not a number"))
                << output;

            if (const auto left = quor::test::describeFolderContents (work); left != before)
            {
                ADD_FAILURE() << "a run wrote or replaced a file:\n" << left;
                makeWorkFolder (work, wav);
            }
        }
    }

    folder.deleteRecursively();
}

// Each length and rate is in its option's range, but together they make more samples than a
// generated signal holds: the programs counted them in an int, which overflowed, and wrote a
// file of one sample (or none) as a success.
TEST (ProgramNumberArguments, AGeneratedSignalLongerThanTheGeneratorHoldsIsRefusedNamingBothOptions)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-signal-length");
    const auto out = folder.getChildFile ("out.wav");
    ASSERT_TRUE (out.replaceWithText ("keep me"));
    const juce::String bundle { QUOR_VST3_BUNDLE };

    for (const auto* seconds : { "2800", "3600" })
    {
        const std::vector<std::pair<const char*, juce::StringArray>> rows {
            { "quor-host", { QUOR_HOST_PROGRAM, "render", bundle, "--seconds", seconds, "--rate", "768000", "--output", out.getFullPathName() } },
            { "orvo-run", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", seconds, "--rate", "768000", "--out", out.getFullPathName() } },
        };

        for (const auto& [name, arguments] : rows)
        {
            SCOPED_TRACE (juce::String (name) + " " + seconds + " s");
            juce::String output;
            EXPECT_EQ (quor::test::runProgram (arguments, &output, 300000), 1) << output;
            EXPECT_TRUE (output.contains ("--seconds and --rate: " + juce::String (seconds) + " seconds at 768000 Hz are ")) << output;
            EXPECT_EQ (out.loadFileAsString(), "keep me");
        }
    }

    folder.deleteRecursively();
}
} // namespace
