#include "ScriptTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostilePaths.h"
#include "tools/platform/OutsideData.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <sys/resource.h>

// The corpus in tests/corpus runs through the quor-script runner.
//
// Scripts without an ".expected" file use only what the dialect shares with JavaScript;
// their output is compared with node.js running the same text (with a print() that
// writes like the runner's). Scripts with an ".expected" file (and an ".error" file for
// the runner's error line) show where the dialect deliberately differs:
//
//  - true and false are the numbers 1 and 0; typeof true is "number".
//  - Integer literals and integer arithmetic are 64-bit integers; 0-prefixed literals are octal.
//  - Division and modulo by zero give +Infinity (also -7 / 0); a double modulo rounds both
//    operands to integers first (7.5 % 2 is 0).
//  - === compares exact value kinds (an int64 literal, a double and a 32-bit length differ)
//    and uses the engine's value equality, which lets doubles differ by a tiny tolerance.
//  - The right operand of <<, >> and >>> is a whole expression (1 << 2 == 4 is 1 << (2 == 4));
//    shifts work on 32-bit ints, so -1 >>> 0 is -1.
//  - && and || give a bool, never an operand; a text converts to bool as a number, "true" or "yes".
//  - ! compares with the number 0, so !"" is false.
//  - A parenthesised list (a, b) is void and evaluates neither member.
//  - null, a missing member and a function without return are void (typeof gives "void").
//  - Arrays are == when their elements are equal.
//  - switch has no fall-through: a case without break lets later cases be tested, then the default runs.
//  - for-in over an array gives its elements; assigning to the loop variable writes the element
//    (over an object: the current property's value).
//  - Assigning to an undeclared name is an error; no semicolon is inserted automatically.
//  - A text minus a number is an error instead of NaN.
//  - const var, reg, global, local, namespaces, inline functions and scoped statements (.set) exist.
//  - sort() without a function orders numbers by value; join() without a separator adds no
//    comma; concat() appends in place and gives nothing back; find/findIndex without a
//    match give void (not undefined or -1).
//  - replace() changes every occurrence; substring() with one argument gives the empty text.
//  - Math.round rounds halves to the even neighbour; parseInt reads a leading 0 as octal.
//  - A function literal may capture values: function [a](x) {...} takes a's value each time
//    the literal runs and gives the same function object every time.
//  - Inline functions keep their parameters and locals across nested and recursive calls.

namespace quor::script_test
{
namespace corpus_tests
{
    struct ProcessResult
    {
        juce::String output;
        int exitCode = -1;
    };

    using Streams = ProcessGroupChild::Streams;

    /** The exit code is -1 when the program could not start or did not end within 60 s. */
    ProcessResult runProcess (const juce::StringArray& arguments, Streams streams)
    {
        ProcessResult result;
        result.exitCode = test::runProgram (arguments, &result.output, 60000, streams);
        return result;
    }

    juce::String normalise (const juce::String& text)
    {
        return text.replace ("\r\n", "\n").trimEnd();
    }

    juce::File corpusFolder() { return juce::File (QUOR_SCRIPT_CORPUS); }
    juce::String runnerPath() { return QUOR_SCRIPT_RUNNER; }

    juce::Array<juce::File> corpusScripts()
    {
        auto files = corpusFolder().findChildFiles (juce::File::findFiles, false, "*.js");
        files.sort();
        return files;
    }

    bool hasNode()
    {
        return runProcess ({ "node", "--version" }, Streams::outputOnly).exitCode == 0;
    }

    // The dialect reads JSON text with a text's parseAsJSON(), JavaScript with JSON.parse.
    const char* const nodePrelude = "function print(...a) { console.log(a.map(v => String(v)).join(\" \")); }\n"
                                    "String.prototype.parseAsJSON = function() { return JSON.parse(this); };\n";

    /** The processor time of the ended children this process waited for: a runner's, read
        after its exit code. A loaded machine stretches its wall-clock time, not its work. */
    double reapedChildSeconds()
    {
        rusage usage {};
        getrusage (RUSAGE_CHILDREN, &usage);
        return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1.0e-6 * (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
} // namespace corpus_tests

using namespace corpus_tests;

TEST (ScriptCorpus, HasScriptsOfBothKinds)
{
    int shared = 0, dialect = 0;

    for (auto& script : corpusScripts())
        (script.withFileExtension ("expected").existsAsFile() ? dialect : shared)++;

    EXPECT_GE (shared, 3);
    EXPECT_GE (dialect, 3);
}

TEST (ScriptCorpus, DialectScriptsPrintTheirWrittenExpectations)
{
    for (auto& script : corpusScripts())
    {
        auto expectedFile = script.withFileExtension ("expected");

        if (! expectedFile.existsAsFile())
            continue;

        auto out = runProcess ({ runnerPath(), script.getFullPathName() }, Streams::outputOnly);
        EXPECT_EQ (normalise (out.output), normalise (expectedFile.loadFileAsString())) << script.getFileName();

        auto errorFile = script.withFileExtension ("error");

        if (errorFile.existsAsFile())
        {
            auto err = runProcess ({ runnerPath(), script.getFullPathName() }, Streams::errorsOnly);
            EXPECT_EQ (err.exitCode, 1) << script.getFileName();
            EXPECT_EQ (normalise (err.output), normalise (errorFile.loadFileAsString())) << script.getFileName();
        }
        else
        {
            EXPECT_EQ (out.exitCode, 0) << script.getFileName();
        }
    }
}

TEST (ScriptCorpus, SharedScriptsPrintWhatNodeJsPrints)
{
    if (! hasNode())
        GTEST_SKIP() << "node.js is not installed: the corpus scripts shared with JavaScript are not compared";

    auto tempFolder = quor::test::createUniqueTemporaryFolder ("quor_corpus");
    ASSERT_TRUE (tempFolder.isDirectory());

    for (auto& script : corpusScripts())
    {
        if (script.withFileExtension ("expected").existsAsFile())
            continue;

        auto ours = runProcess ({ runnerPath(), script.getFullPathName() }, Streams::outputAndErrors);
        EXPECT_EQ (ours.exitCode, 0) << script.getFileName() << ": " << ours.output;
        EXPECT_TRUE (ours.output.isNotEmpty()) << script.getFileName();

        auto nodeScript = tempFolder.getChildFile (script.getFileName());
        ASSERT_TRUE (nodeScript.replaceWithText (nodePrelude + script.loadFileAsString()));
        auto node = runProcess ({ "node", nodeScript.getFullPathName() }, Streams::outputAndErrors);

        EXPECT_EQ (node.exitCode, 0) << script.getFileName() << ": " << node.output;
        EXPECT_EQ (normalise (ours.output), normalise (node.output)) << script.getFileName();
    }

    tempFolder.deleteRecursively();
}

TEST (ScriptCorpus, RunnerReportsAMissingFile)
{
    auto result = runProcess ({ runnerPath(), "/nonexistent/folder/script.js" }, Streams::errorsOnly);
    EXPECT_EQ (result.exitCode, 2);
    EXPECT_TRUE (result.output.startsWith ("Cannot read")) << result.output;

    juce::TemporaryFile notText (".js");
    ASSERT_TRUE (notText.getFile().replaceWithData ("print(1);\xff\xfe", 11));
    auto refused = runProcess ({ runnerPath(), notText.getFile().getFullPathName() }, Streams::errorsOnly);
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains ("is not readable UTF-8 text")) << refused.output;
}

TEST (ScriptCorpus, RunnerRefusesAScriptArgumentThatIsNotASmallRegularFileAtOnce)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_arguments");
    const auto hostile = test::HostilePaths::make (folder, "script.js", outside_data::defaultMaxTextBytes);
    auto cases = hostile.all();
    cases.add ({ "a link loop", hostile.linkLoop });

    for (const auto& [name, file] : cases)
    {
        // A runner that waited on the FIFO or read /dev/zero would be ended at runProcess's
        // time-out (exit code -1), not hang the suite.
        auto refused = runProcess ({ runnerPath(), file.getFullPathName() }, Streams::errorsOnly);
        EXPECT_EQ (refused.exitCode, 2) << name << ": " << refused.output;
        EXPECT_TRUE (refused.output.startsWith ("Cannot read " + file.getFullPathName() + ": ")) << name << ": " << refused.output;
    }

    // 0 bytes and 1 byte are scripts.
    for (const char* content : { "", ";" })
    {
        const auto script = folder.getChildFile ("small.js");
        script.replaceWithText (content);
        EXPECT_EQ (runProcess ({ runnerPath(), script.getFullPathName() }, Streams::errorsOnly).exitCode, 0) << content;
    }

    folder.deleteRecursively();
}

TEST (ScriptCorpus, RunnerRefusesANulByte)
{
    juce::TemporaryFile withNul (".js");
    ASSERT_TRUE (withNul.getFile().replaceWithData ("print(1);\0print(2);", 19));
    auto refused = runProcess ({ runnerPath(), withNul.getFile().getFullPathName() }, Streams::outputAndErrors);
    EXPECT_EQ (refused.exitCode, 2);
    EXPECT_TRUE (refused.output.contains ("contains a NUL byte")) << refused.output;
    EXPECT_FALSE (refused.output.contains ("1\n")) << "nothing of the file runs";
}

TEST (ScriptCorpus, RunnerPrintsTraceAndPrintOneLineEach)
{
    juce::TemporaryFile script (".js");
    ASSERT_TRUE (script.getFile().replaceWithText ("print(\"a\", 1);\nvar t = trace({ \"x\": [1, 2], \"y\": \"z\" });\nprint(t.length > 0);\n"));
    auto result = runProcess ({ runnerPath(), script.getFile().getFullPathName() }, Streams::outputOnly);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.output, "a 1\n{\"x\": [1, 2], \"y\": \"z\"}\ntrue\n");
}

// print writes every double as JavaScript's String() does, those beyond the 64-bit integers
// included (they were cast to one, which is undefined and printed -9223372036854775808).
TEST (ScriptCorpus, RunnerPrintsEveryDoubleAsJavaScriptDoes)
{
    struct Case { const char* expression; const char* text; };
    const Case cases[] = {
        { "1.0 / 0.0",                  "Infinity" },
        { "-(1.0 / 0.0)",               "-Infinity" },
        { "Math.sqrt(-1.0)",            "NaN" },
        { "-0.0",                       "0" },
        { "Math.pow(2.0, 63.0)",        "9223372036854776000" },
        { "-Math.pow(2.0, 63.0)",       "-9223372036854776000" },
        { "Math.pow(2.0, 64.0)",        "18446744073709552000" },
        { "1.0e20",                     "100000000000000000000" },
        { "1.0e21",                     "1e+21" },
        { "1.0e300",                    "1e+300" },
        { "-1.5e300",                   "-1.5e+300" },
        { "1.7976931348623157e308",     "1.7976931348623157e+308" },
        { "1.0e-300",                   "1e-300" },
        { "0.000001",                   "0.000001" },
        { "0.0000001",                  "1e-7" },
        { "0.1 + 0.2",                  "0.30000000000000004" },
        { "123456789.125",              "123456789.125" },
        { "4.0",                        "4" },
        { "-2.5",                       "-2.5" },
    };

    juce::String code, expected;

    for (const auto& c : cases)
    {
        code << "print(" << c.expression << ");\n";
        expected << c.text << "\n";
    }

    juce::TemporaryFile script (".js");
    ASSERT_TRUE (script.getFile().replaceWithText (code));
    auto result = runProcess ({ runnerPath(), script.getFile().getFullPathName() }, Streams::outputOnly);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.output, expected);
}

// print writes an array as String() does, its elements joined by commas at every level: an
// array inside itself (at any depth) adds the empty text, as in JavaScript, and an array
// nested deeper than the stack allows ends the script with a located error. Both recursed
// until the runner's stack overflowed.
TEST (ScriptCorpus, RunnerPrintsArraysThatHoldThemselvesOrNestDeeply)
{
    struct Case { const char* name; const char* code; const char* output; int exitCode; };
    const Case cases[] = {
        { "nested arrays",        "print([1, [2, [3, []]], 4]);",                                   "1,2,3,,4\n",      0 },
        { "one array twice",      "var b = [1, 2];\nprint([b, b], b);",                           "1,2,1,2 1,2\n",   0 },
        { "an object element",    "var o = {};\no.self = o;\nprint([o]);",                       "[object Object]\n", 0 },
        { "itself",               "var a = [1];\na.push(a);\nprint(a);",                          "1,\n",            0 },
        { "itself, twice",        "var a = [1];\na.push(a, 2, a);\nprint(a, [a]);",               "1,,2, 1,,2,\n",   0 },
        { "through another",      "var a = [1];\nvar b = [a, 2];\na.push(b);\nprint(a, b);",     "1,,2 1,,2\n",     0 },
        { "deep below a cycle",   "var a = [];\nvar b = [[[a]]];\na.push(b, 3);\nprint(a);",     ",3\n",            0 },
        { "too deep",             "print(\"before\");\nvar a = [];\nfor (var i = 0; i < 20000; i++)\n    a = [a];\nprint(a);\nprint(\"after\");",
                                  "before\nLine 5, column 6: Script nesting too deep\n", 1 },
    };

    for (const auto& c : cases)
    {
        juce::TemporaryFile script (".js");
        ASSERT_TRUE (script.getFile().replaceWithText (c.code));
        auto result = runProcess ({ runnerPath(), script.getFile().getFullPathName() }, Streams::outputAndErrors);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.name << ": " << result.output;
        EXPECT_EQ (result.output, juce::String (c.output)) << c.name;
    }
}

TEST (ScriptCorpus, RunnerStopsAnEndlessScriptAtItsTimeout)
{
    juce::TemporaryFile script (".js");
    ASSERT_TRUE (script.getFile().replaceWithText ("print(\"before\");\nvar i = 0;\nwhile (true)\n{\n    i++;\n}\n"));

    const auto before = reapedChildSeconds();
    auto result = runProcess ({ runnerPath(), "--timeout=0.3", script.getFile().getFullPathName() }, Streams::outputAndErrors);
    const auto seconds = reapedChildSeconds() - before;

    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.startsWith ("before\n")) << result.output;
    EXPECT_TRUE (result.output.contains ("Line 3, column 7: Execution timed out")) << result.output;
    EXPECT_GT (seconds, 0.0) << "the runner's time was not counted";
    EXPECT_LT (seconds, 5.0) << "processor seconds of the runner";
}

// print of arrays that share their parts ([d, d] nested 60 levels: 2^60 elements) stops at the
// run's time-out, and a printed text at the engine's string limit: the print ran on past any
// time-out, and a text past 2 GB would overflow JUCE's lengths.
TEST (ScriptCorpus, RunnerStopsPrintingWithoutEndAtItsTimeoutOrTheStringLimit)
{
    struct Case { const char* name; const char* code; const char* timeout; const char* error; };
    const Case cases[] = {
        { "shared parts", "print(\"before\");\nvar d = [];\nfor (var i = 0; i < 60; i++)\n    d = [d, d];\nprint(d);\n",
          "--timeout=0.3", "Line 5, column 6: Execution timed out" },
        { "300 MB", "print(\"before\");\nvar s = 'x';\nfor (var i = 0; i < 20; i++) s += s;\nvar a = []; for (i = 0; i < 300; i++) a.push(s);\nprint(a);\n",
          "--timeout=30", "Line 5, column 6: String too long" },
    };

    for (const auto& c : cases)
    {
        juce::TemporaryFile script (".js");
        ASSERT_TRUE (script.getFile().replaceWithText (c.code));

        const auto before = reapedChildSeconds();
        auto result = runProcess ({ runnerPath(), c.timeout, script.getFile().getFullPathName() }, Streams::outputAndErrors);
        const auto seconds = reapedChildSeconds() - before;

        EXPECT_EQ (result.exitCode, 1) << c.name;
        EXPECT_TRUE (result.output == "before\n" + juce::String (c.error) + "\n") << c.name << ": " << result.output.substring (0, 200);
        EXPECT_LT (seconds, 10.0) << c.name << ": processor seconds of the runner";
    }
}

} // namespace quor::script_test
