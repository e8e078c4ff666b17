// Every program that reads files and writes others, told to write over one of the files it
// reads (by the same name, through a symbolic link or as a second hard link) or to write two
// outputs into one file: the run is refused with a line naming both arguments, and every file
// keeps its bytes. The programs wrote the output over the input they had read, so the input
// was lost (and quor-host then printed the rendered file's levels as the input's).
#include "quor_test/ExternalProgram.h"
#include "quor_test/FolderContents.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace
{
struct SameFileRow
{
    const char* name;
    juce::StringArray arguments;   ///< "@" stands for the name under test; "%" for the work folder
    const char* target;            ///< the file "@" names, in the work folder ("" for the folder itself)
    juce::StringArray named;       ///< the arguments the refusal names
};

/** The files the rows read, made once. */
struct Inputs
{
    explicit Inputs (const juce::File& f) : folder (f)
    {
        EXPECT_EQ (quor::test::runProgram ({ QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.05", "--out", wav.getFullPathName() }), 0);
        EXPECT_EQ (quor::test::runProgram ({ QUOR_VORC_PROGRAM, "encode", wav.getFullPathName(), vorc.getFullPathName() }), 0);
        EXPECT_EQ (quor::test::runProgram ({ QUOR_HOST_PROGRAM, "state", QUOR_VST3_BUNDLE, "--state-out", state.getFullPathName() }), 0);
    }

    /** A new work folder with a copy of each. */
    void copyInto (const juce::File& work) const
    {
        work.deleteRecursively();
        ASSERT_TRUE (work.createDirectory());
        ASSERT_TRUE (wav.copyFileTo (work.getChildFile ("in.wav")));
        ASSERT_TRUE (vorc.copyFileTo (work.getChildFile ("in.vorc")));
        ASSERT_TRUE (state.copyFileTo (work.getChildFile ("state.bin")));
        ASSERT_TRUE (work.getChildFile ("net.xml").replaceWithText ("<Network ID=\"n\"><Node ID=\"n\" FactoryPath=\"container.chain\"/></Network>"));
        ASSERT_TRUE (work.getChildFile ("map.xml").replaceWithText ("<samplemap ID=\"m\"/>"));
        ASSERT_TRUE (work.getChildFile ("out.wav").replaceWithText ("keep me"));
    }

    juce::File folder;
    juce::File wav = folder.getChildFile ("sine.wav"), vorc = folder.getChildFile ("sine.vorc"), state = folder.getChildFile ("sine.state");
};

/** Runs the program, which must refuse the run with "<named[0]> is the same file as
    <named[1]>" on its first line and leave every file in the work folder as it was. */
void expectRefusedAsOneFile (const juce::StringArray& arguments, const juce::StringArray& named, const juce::File& work)
{
    const auto before = quor::test::describeFolderContents (work);

    juce::String output;
    const auto exitCode = quor::test::runProgram (arguments, &output, 300000);
    const auto line = output.upToFirstOccurrenceOf ("\n", false, false);

    EXPECT_GT (exitCode, 0) << output;
    EXPECT_TRUE (line.contains (named[0] + " is the same file as " + named[1])) << output;
    EXPECT_EQ (quor::test::describeFolderContents (work), before) << "every file keeps its bytes and nothing is made";
}

/** A run that names one file twice, with the arguments the refusal names. */
struct RefusedRow
{
    const char* name;
    juce::StringArray arguments; ///< with stand-ins for the folders, replaced by each test
    juce::StringArray named;
};

std::vector<SameFileRow> sameFileRows()
{
    const juce::String bundle { QUOR_VST3_BUNDLE };

    return {
        { "quor-host render", { QUOR_HOST_PROGRAM, "render", bundle, "--input", "%/in.wav", "--output", "@" }, "in.wav", { "--output", "--input" } },
        { "quor-host render over its state", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--state-in", "%/state.bin", "--output", "@" },
          "state.bin", { "--output", "--state-in" } },
        { "quor-host render, state over audio", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--output", "%/out.wav", "--state-out", "@" },
          "out.wav", { "--state-out", "--output" } },
        { "quor-host render, state over the input", { QUOR_HOST_PROGRAM, "render", bundle, "--input", "%/in.wav", "--output", "%/out.wav", "--state-out", "@" },
          "in.wav", { "--state-out", "--input" } },
        { "orvo-run", { QUOR_NODE_RUNNER_PROGRAM, "--in", "%/in.wav", "--out", "@" }, "in.wav", { "--out", "--in" } },
        { "orvo-run, telemetry over audio", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%/out.wav", "--telemetry", "@" },
          "out.wav", { "--telemetry", "--out" } },
        { "orvo-run, telemetry over the input", { QUOR_NODE_RUNNER_PROGRAM, "--in", "%/in.wav", "--out", "%/out.wav", "--telemetry", "@" },
          "in.wav", { "--telemetry", "--in" } },
        { "orvo-run over its network", { QUOR_NODE_RUNNER_PROGRAM, "--network", "%/net.xml", "--signal", "sine", "--out", "@" },
          "net.xml", { "--out", "--network" } },
        { "quor-vorc encode", { QUOR_VORC_PROGRAM, "encode", "%/in.wav", "@" }, "in.wav", { "OUT", "IN" } },
        { "quor-vorc decode", { QUOR_VORC_PROGRAM, "decode", "%/in.vorc", "@" }, "in.vorc", { "OUT", "IN" } },
        // The map is written into the target folder under its own name.
        { "quor-monolith build", { QUOR_MONOLITH_PROGRAM, "build", "%/map.xml", "%", "@" }, "", { "the map written into TARGET", "MAP.xml" } },
    };
}

TEST (ProgramOutputIsInput, AnOutputThatIsAFileTheProgramReadsOrWritesAlreadyIsRefusedAndEveryFileKept)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-output-is-input");
    const Inputs inputs { folder };
    const auto work = folder.getChildFile ("work");

    // The ways a second name can lead to the file.
    const std::vector<std::pair<const char*, std::function<juce::String (const juce::File&)>>> names {
        { "its name", [] (const juce::File& f) { return f.getFullPathName(); } },
        { "its name with a ./ and a //", [] (const juce::File& f) { return f.getParentDirectory().getFullPathName() + "/.//" + f.getFileName(); } },
        { "a symbolic link", [] (const juce::File& f) {
              const auto link = f.getSiblingFile ("symbolic-link");
              return f.createSymbolicLink (link, true) ? link.getFullPathName() : juce::String(); } },
        { "a hard link", [] (const juce::File& f) {
              const auto link = f.getSiblingFile ("hard-link");
              return ::link (f.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0 ? link.getFullPathName() : juce::String(); } },
    };

    for (const auto& row : sameFileRows())
    {
        for (const auto& [how, nameOf] : names)
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + how);
            inputs.copyInto (work);
            const auto target = work.getChildFile (row.target);

            if (target.isDirectory() && juce::String (how) == "a hard link")
                continue; // a folder has no second hard link

            const auto name = nameOf (target);
            ASSERT_TRUE (name.isNotEmpty());

            juce::StringArray arguments;

            for (const auto& a : row.arguments)
                arguments.add (a == "@" ? name : a.replace ("%", work.getFullPathName()));

            expectRefusedAsOneFile (arguments, row.named, work);
        }
    }

    // The same pair of names for files that differ is no mistake.
    inputs.copyInto (work);
    EXPECT_EQ (quor::test::runProgram ({ QUOR_VORC_PROGRAM, "encode", work.getChildFile ("in.wav").getFullPathName(),
                                         work.getChildFile ("in.wav.vorc").getFullPathName() }), 0);

    folder.deleteRecursively();
}

// Two outputs that do not exist yet, one named through a link to the other's folder, are one
// file: the run is refused with both arguments named and makes nothing. Their names differed
// as text, so both were written, the second over the first.
TEST (ProgramOutputIsInput, TwoOutputsNotMadeYetThatLeadToOneNameThroughALinkedFolderAreRefused)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-outputs-linked-folder");
    const Inputs inputs { folder };
    const auto work = folder.getChildFile ("work");
    const juce::String bundle { QUOR_VST3_BUNDLE };

    // "%" stands for the work folder, "%link" for a link to it.
    const RefusedRow rows[] = {
        { "quor-host render, state through the link", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--output", "%/new.out", "--state-out", "%link/new.out" },
          { "--state-out", "--output" } },
        { "quor-host render, audio through the link", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--output", "%link/new.out", "--state-out", "%/new.out" },
          { "--state-out", "--output" } },
        { "orvo-run, telemetry through the link", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%/new.out", "--telemetry", "%link/new.out" },
          { "--telemetry", "--out" } },
        { "orvo-run, in a folder not made yet", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%link/sub/new.out", "--telemetry", "%/sub/new.out" },
          { "--telemetry", "--out" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        inputs.copyInto (work);
        const auto link = folder.getChildFile ("work-link");
        link.deleteFile();
        ASSERT_TRUE (work.createSymbolicLink (link, true));

        juce::StringArray arguments;

        for (const auto& a : row.arguments)
            arguments.add (a.replace ("%link", link.getFullPathName()).replace ("%", work.getFullPathName()));

        expectRefusedAsOneFile (arguments, row.named, work);
    }

    folder.deleteRecursively();
}

// A symbolic link that names nothing yet, given to a program beside the name it leads to: the
// run is refused with both arguments named and makes nothing, and the link still leads nowhere.
// The check compared the link's own name, so both were let through: one output was written
// through the link and the other over it (or an input that was not there was read first).
TEST (ProgramOutputIsInput, ALinkThatLeadsNowhereYetAndTheNameItLeadsToAreRefusedAsOneFile)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-outputs-dangling-link");
    const Inputs inputs { folder };
    const auto work = folder.getChildFile ("work");
    const juce::String bundle { QUOR_VST3_BUNDLE };

    // "%" stands for the work folder, "%link" for links/new.out there, a link to ../new.out, and
    // "%later" for links/later.out, a link to ../later/new.out (no folder later yet).
    const RefusedRow rows[] = {
        { "quor-host render, state through the link", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--output", "%/new.out", "--state-out", "%link" },
          { "--state-out", "--output" } },
        { "quor-host render, audio through the link", { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--output", "%link", "--state-out", "%/new.out" },
          { "--state-out", "--output" } },
        // The first output's write makes the folder, the second's through the link replaced it.
        { "quor-host render, state through a link into a folder not made yet",
          { QUOR_HOST_PROGRAM, "render", bundle, "--sine", "100", "--output", "%/later/new.out", "--state-out", "%later" }, { "--state-out", "--output" } },
        { "quor-host render, input through the link", { QUOR_HOST_PROGRAM, "render", bundle, "--input", "%link", "--output", "%/new.out" },
          { "--output", "--input" } },
        { "quor-host screenshot, state through the link", { QUOR_HOST_PROGRAM, "screenshot", bundle, "--state-in", "%link", "--output", "%/new.out" },
          { "--output", "--state-in" } },
        { "orvo-run, telemetry through the link", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%/new.out", "--telemetry", "%link" },
          { "--telemetry", "--out" } },
        { "orvo-run, audio through the link", { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%link", "--telemetry", "%/new.out" },
          { "--telemetry", "--out" } },
        { "orvo-run, telemetry through a link into a folder not made yet",
          { QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--out", "%/later/new.out", "--telemetry", "%later" }, { "--telemetry", "--out" } },
        { "orvo-run, input through the link", { QUOR_NODE_RUNNER_PROGRAM, "--in", "%link", "--out", "%/new.out" }, { "--out", "--in" } },
        { "orvo-run, network through the link", { QUOR_NODE_RUNNER_PROGRAM, "--network", "%link", "--signal", "sine", "--out", "%/new.out" },
          { "--out", "--network" } },
        { "quor-vorc encode, input through the link", { QUOR_VORC_PROGRAM, "encode", "%link", "%/new.out" }, { "OUT", "IN" } },
        { "quor-vorc decode, input through the link", { QUOR_VORC_PROGRAM, "decode", "%link", "%/new.out" }, { "OUT", "IN" } },
        // The map is written into the target folder under its own name, the name the link leads to.
        { "quor-monolith build, map through the link", { QUOR_MONOLITH_PROGRAM, "build", "%link", "%", "%" }, { "the map written into TARGET", "MAP.xml" } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        inputs.copyInto (work);
        const auto link = work.getChildFile ("links/new.out");
        ASSERT_TRUE (link.getParentDirectory().createDirectory());
        ASSERT_EQ (::symlink ("../new.out", link.getFullPathName().toRawUTF8()), 0);
        const auto later = work.getChildFile ("links/later.out");
        ASSERT_EQ (::symlink ("../later/new.out", later.getFullPathName().toRawUTF8()), 0);

        juce::StringArray arguments;

        for (const auto& a : row.arguments)
            arguments.add (a.replace ("%link", link.getFullPathName()).replace ("%later", later.getFullPathName()).replace ("%", work.getFullPathName()));

        expectRefusedAsOneFile (arguments, row.named, work);
        EXPECT_FALSE (work.getChildFile ("new.out").exists() || work.getChildFile ("later").exists()) << "the links still lead nowhere";
    }

    folder.deleteRecursively();
}
} // namespace
