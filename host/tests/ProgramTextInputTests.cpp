// Every program of the project over arguments and input lines that are not UTF-8: the bytes
// reach each program through the shell, as a user's would. An argument that is not
// well-formed UTF-8 (quor_test/MalformedUtf8.h) is refused with "argument N is not UTF-8
// text" and exit status 2 before anything is opened or written; a well-formed one with
// two- and three-byte characters names the same file as before. An input line that is not
// UTF-8 gets an error answer naming its line, and the session goes on.
#include "quor_test/ExternalProgram.h"
#include "quor_test/MalformedUtf8.h"
#include "quor_test/MessagePump.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/text/InputLines.h"

#include <gtest/gtest.h>

namespace
{
/** printf's form of the bytes: each as an octal escape. */
juce::String printfEscapes (const std::string& bytes)
{
    juce::String escaped;

    for (auto byte : bytes)
        escaped << "\\" << juce::String::formatted ("%03o", (unsigned) (unsigned char) byte);

    return escaped;
}

using quor::test::shellQuoted;

/** The names in a folder (recursively), sorted: what a run left there. */
juce::StringArray contentsOf (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));

    names.sort (false);
    return names;
}

enum class Made
{
    nothing,    ///< the argument names a file the program writes
    copy,       ///< the argument names a copy of the row's source file
    folder      ///< the argument names an empty folder
};

struct ProgramRow
{
    const char* name;
    juce::String program;
    juce::StringArray arguments;   ///< "@" stands for the name under test
    const char* suffix;            ///< after the bytes under test, in the name
    Made made;
    const char* source;            ///< the copied file's text (Made::copy)
    int wellFormedExitCode;
    const char* wellFormedOutput;  ///< a text the run with the well-formed name prints ("" for none)
    bool writesTheName;            ///< the well-formed run makes a file of that name
};

struct Run
{
    int exitCode = -1;
    juce::String output;
};

/** Runs the row's program with "@" replaced by work/<bytes><suffix> (made as the row says
    first), and "quit" on its standard input. */
Run runRow (const ProgramRow& row, const juce::File& work, const juce::File& inputs, const std::string& bytes)
{
    auto script = juce::String ("name=\"$1/$(printf '") + printfEscapes (bytes) + "')" + row.suffix + "\"; ";

    if (row.made == Made::copy)
        script << "cp " << shellQuoted (inputs.getChildFile ("source").getFullPathName()) << " \"$name\" || exit 90; ";
    else if (row.made == Made::folder)
        script << "mkdir \"$name\" || exit 90; ";

    script << "printf 'quit\\n' | exec " << shellQuoted (row.program);

    for (const auto& a : row.arguments)
        script << " " << (a == "@" ? juce::String ("\"$name\"") : shellQuoted (a));

    Run run;
    run.exitCode = quor::test::runProgram ({ "sh", "-c", script, "sh", work.getFullPathName() }, &run.output, 300000);
    return run;
}

int argumentNumber (const ProgramRow& row)
{
    return row.arguments.indexOf ("@") + 1;
}

TEST (ProgramTextInput, EveryProgramRefusesAnArgumentThatIsNotUtf8BeforeOpeningAnything)
{
    const auto inputs = quor::test::createUniqueTemporaryFolder ("program-arguments-inputs");
    const auto wav = inputs.getChildFile ("in.wav");
    ASSERT_EQ (quor::test::runProgram ({ QUOR_NODE_RUNNER_PROGRAM, "--signal", "sine", "--seconds", "0.05", "--out", wav.getFullPathName() }), 0);

    const juce::String bundle { QUOR_VST3_BUNDLE };

    const std::vector<ProgramRow> rows {
        { "quor-host", QUOR_HOST_PROGRAM, { "render", bundle, "--sine", "440", "--seconds", "0.05", "--output", "@" }, ".wav",
          Made::nothing, "", 0, "", true },
        { "orvo-run", QUOR_NODE_RUNNER_PROGRAM, { "--signal", "sine", "--seconds", "0.05", "--out", "@" }, ".wav",
          Made::nothing, "", 0, "", true },
        { "quor-network-run", QUOR_NETWORK_RUNNER_PROGRAM, { "--network", "@" }, ".xml",
          Made::copy, "<Network ID=\"argument_net\"><Node ID=\"argument_net\" FactoryPath=\"container.chain\"/></Network>", 0, "finite=1", false },
        { "quor-studio", QUOR_STUDIO_PROGRAM, { "--trust", "@" }, "",
          Made::folder, "", 0, "bye", false },
        { "quor-script", QUOR_SCRIPT_PROGRAM, { "@" }, ".js",
          Made::copy, "print(\"read\");", 0, "read", false },
        { "quor-markdown", QUOR_MARKDOWN_PROGRAM, { "--html", "@" }, ".md",
          Made::copy, "# A page\n", 0, "A page", false },
        { "quor-vorc", QUOR_VORC_PROGRAM, { "encode", wav.getFullPathName(), "@" }, ".vorc",
          Made::nothing, "", 0, "", true },
        { "quor-monolith", QUOR_MONOLITH_PROGRAM, { "verify", "@", "@" }, ".xml",
          Made::copy, "not a map", 1, "", false },
    };

    for (const auto& row : rows)
    {
        ASSERT_TRUE (inputs.getChildFile ("source").replaceWithText (row.source));

        for (const auto& c : quor::test::utf8Cases())
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + c.name);
            const auto work = quor::test::createUniqueTemporaryFolder ("program-arguments");
            const auto run = runRow (row, work, inputs, c.bytes);
            const auto left = contentsOf (work);

            if (c.wellFormed)
            {
                EXPECT_EQ (run.exitCode, row.wellFormedExitCode) << run.output;
                EXPECT_FALSE (run.output.contains ("is not UTF-8 text")) << run.output;
                EXPECT_TRUE (run.output.contains (row.wellFormedOutput)) << run.output;

                if (row.writesTheName)
                {
                    EXPECT_TRUE (work.getChildFile (c.text() + row.suffix).existsAsFile()) << left.joinIntoString (", ");
                }
            }
            else
            {
                EXPECT_EQ (run.exitCode, 2) << run.output;
                EXPECT_TRUE (run.output.contains ("argument " + juce::String (argumentNumber (row)) + " is not UTF-8 text (invalid UTF-8 at byte "))
                    << run.output;
                // Nothing was written beside what the test made: the program stopped at its arguments.
                EXPECT_EQ (left.size(), row.made == Made::nothing ? 0 : 1) << left.joinIntoString (", ");
                EXPECT_FALSE (run.output.contains ("ready")) << run.output;
            }

            work.deleteRecursively();
        }
    }

    inputs.deleteRecursively();
}

struct SessionRow
{
    const char* name;
    juce::StringArray commandLine;
    const char* laterCommand;   ///< a command after the bad line, and the start of its answer
    const char* laterAnswer;
};

/** Every program with an interactive session; the studio's trust folder is folder. */
std::vector<SessionRow> sessionRows (const juce::File& folder)
{
    return {
        { "quor-host interactive", { QUOR_HOST_PROGRAM, "interactive", QUOR_VST3_BUNDLE }, "blocks", "blocks " },
        { "quor-studio", { QUOR_STUDIO_PROGRAM, "--trust", folder.getFullPathName() }, "trust", "trust yes" },
    };
}

/** The number of the output's lines that start with the answer. */
int countAnswers (const juce::String& output, const juce::String& answer)
{
    int answers = 0;

    for (const auto& line : juce::StringArray::fromLines (output))
        answers += line.startsWith (answer) ? 1 : 0;

    return answers;
}

TEST (ProgramTextInput, AnInputLineThatIsNotUtf8IsAnsweredAsSuchAndTheSessionGoesOn)
{
    QUOR_SKIP_WITHOUT_DISPLAY(); // one of the sessions is quor-host's, which opens the editor's window
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-input-lines");

    for (const auto& row : sessionRows (folder))
    {
        for (const auto& c : quor::test::utf8Cases())
        {
            SCOPED_TRACE (juce::String (row.name) + ", " + c.name);

            // The line under test comes second, after a command the session answers.
            auto script = juce::String ("printf '") + row.laterCommand + "\\n" + printfEscapes (c.bytes) + "\\n" + row.laterCommand
                          + "\\nquit\\n' | exec";

            for (const auto& a : row.commandLine)
                script << " " << shellQuoted (a);

            juce::String output;
            const auto exitCode = quor::test::runProgram ({ "sh", "-c", script }, &output, 300000);
            EXPECT_EQ (exitCode, 0) << output;

            EXPECT_EQ (countAnswers (output, row.laterAnswer), 2) << output;
            EXPECT_TRUE (output.contains ("bye")) << output;

            if (c.wellFormed)
            {
                EXPECT_TRUE (output.contains (c.text())) << output;
            }
            else
            {
                EXPECT_TRUE (output.contains ("error line 2 is not UTF-8 text (invalid UTF-8 at byte ")) << output;
            }
        }
    }

    folder.deleteRecursively();
}

// A wait whose time is no whole number of milliseconds from 0 to 60000 is answered with the
// reason, and the session goes on: the studio waited for the digits before the first other
// character ("wait 12abc" as 12 ms, "wait abc" as none) and answered ok, and quor-host waited
// 60 seconds for any longer time.
TEST (ProgramTextInput, AWaitThatIsNoNumberOfMillisecondsIsAnsweredAsSuchAndTheSessionGoesOn)
{
    QUOR_SKIP_WITHOUT_DISPLAY(); // one of the sessions is quor-host's, which opens the editor's window
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-wait-lines");
    const std::vector<std::pair<const char*, const char*>> waits {
        { "wait 12abc", "error wait needs a whole number, not '12abc'" },
        { "wait abc", "error wait needs a whole number, not 'abc'" },
        { "wait -1", "error wait must be between 0 and 60000, not -1" },
        { "wait 60001", "error wait must be between 0 and 60000, not 60001" },
        { "wait 2.5", "error wait needs a whole number, not '2.5'" },
    };

    for (const auto& row : sessionRows (folder))
    {
        SCOPED_TRACE (row.name);
        auto script = juce::String ("printf '");

        for (const auto& w : waits)
            script << w.first << "\\n";

        script << "wait 5\\n" << row.laterCommand << "\\nquit\\n' | exec";

        for (const auto& a : row.commandLine)
            script << " " << shellQuoted (a);

        juce::String output;
        const auto exitCode = quor::test::runProgram ({ "sh", "-c", script }, &output, 300000);
        EXPECT_EQ (exitCode, 0) << output;

        for (const auto& w : waits)
            EXPECT_EQ (countAnswers (output, w.second), 1) << w.first << "\n" << output;

        EXPECT_EQ (countAnswers (output, "ok"), 1) << "wait 5\n" << output;
        EXPECT_EQ (countAnswers (output, row.laterAnswer), 1) << output;
        EXPECT_TRUE (output.contains ("bye")) << output;
    }

    folder.deleteRecursively();
}

// A line of megabytes (a file sent to the session by mistake, or a hostile pipe) is answered
// as too long, without its text, and the session goes on with the next line.
TEST (ProgramTextInput, AnInputLineAboveTheBoundIsAnsweredAsSuchAndTheSessionGoesOn)
{
    QUOR_SKIP_WITHOUT_DISPLAY(); // one of the sessions is quor-host's, which opens the editor's window
    const auto folder = quor::test::createUniqueTemporaryFolder ("program-long-line");
    const std::string longLine ((size_t) 3 << 20, 'x');

    for (const auto& row : sessionRows (folder))
    {
        SCOPED_TRACE (row.name);
        const auto input = folder.getChildFile ("input.txt");
        const auto bytes = std::string (row.laterCommand) + "\n" + longLine + "\n" + row.laterCommand + "\nquit\n";
        ASSERT_TRUE (input.replaceWithData (bytes.data(), bytes.size()));

        auto script = juce::String ("exec");

        for (const auto& a : row.commandLine)
            script << " " << shellQuoted (a);

        script << " < " << shellQuoted (input.getFullPathName());

        juce::String output;
        const auto exitCode = quor::test::runProgram ({ "sh", "-c", script }, &output, 300000);
        EXPECT_EQ (exitCode, 0) << output.substring (0, 2000);
        EXPECT_EQ (countAnswers (output, row.laterAnswer), 2) << output.substring (0, 2000);
        EXPECT_TRUE (output.contains ("error line 2 is longer than " + juce::String (quor::InputLines::maxLineBytes) + " bytes"))
            << output.substring (0, 2000);
        EXPECT_FALSE (output.contains ("xxxxxxxx")) << "the line's text is not answered";
        EXPECT_TRUE (output.contains ("bye")) << output.substring (0, 2000);
    }

    folder.deleteRecursively();
}
} // namespace
