// Sizes a script may ask for, the memory safety of the built-ins that change arrays and
// drop values, and the built-ins that build or search long texts. Each script here used
// to crash the process, hang its thread or silently give a wrong result.

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "ScriptTestSupport.h"
#include "quor_test/SmallStackThread.h"
#include "quor_test/ThreadCpuTime.h"
#include "scripting_base/engine/ScriptStackBudget.h"
#include "tools/helpers/ScriptSizeLimits.h"
#include "scripting_base/engine/ScriptTextFile.h"

#include <functional>
#include <thread>
#include <sys/stat.h>

namespace quor::script_test
{

namespace
{
    /** "error: <located message>" or "printed: <lines>" after running the script on a
        thread with the given stack. */
    juce::String outcomeWithStack (const juce::String& code, size_t stackSize)
    {
        struct WorkThread : public juce::Thread
        {
            // Under the thread sanitizer the thread's own state takes most of a small stack
            // block: the block is sized so that the frames get the size asked for.
            WorkThread (size_t size, const juce::String& c) : juce::Thread ("script test", quor::test::stackSizeFor (size)), code (c) {}

            void run() override
            {
                ScriptFixture f;
                const auto error = f.run (code);
                outcome = error.isNotEmpty() ? "error: " + error : "printed: " + f.printed.joinIntoString ("|");
            }

            juce::String code, outcome;
        };

        WorkThread thread (stackSize, code);
        EXPECT_TRUE (thread.startThread());
        thread.waitForThreadToExit (-1);
        return thread.outcome;
    }

    juce::String limitOutcomeOf (const juce::String& code)
    {
        return outcomeWithStack (code, ScriptStackBudget::scriptThreadStackSize);
    }

    /** An error's message without its location ("error: Line 1, column 14: m" -> "error: m"). */
    juce::String withoutLocation (const juce::String& outcome)
    {
        if (! outcome.startsWith ("error: Line "))
            return outcome;

        return "error: " + outcome.fromFirstOccurrenceOf (": ", false, false).fromFirstOccurrenceOf (": ", false, false);
    }

    /** Script text that leaves a string of 2^n "x" characters in the variable. */
    juce::String doubledString (const juce::String& name, int n)
    {
        return "var " + name + " = 'x'; for (var i_ = 0; i_ < " + juce::String (n) + "; i_++) " + name + " += " + name + ";\n";
    }

    /** Script text that defines deep(n): an array nested n levels. */
    const char* deepMaker = "function deep(n) { var d = []; for (var k = 0; k < n; k++) d = [d]; return d; }\n";
}

// Sizes asked for by a script are checked before anything is allocated, against the
// limits of ScriptSizeLimits; a refused size is a located error.
TEST (EngineRuntimeLimits, ScriptGivenSizesAreBoundedWithALocatedError)
{
    struct Case { const char* name; juce::String code; juce::String expected; };

    const auto requestLimit = juce::String (ScriptSizeLimits::requestedCount);

    const Case cases[] = {
        { "reserve far beyond the request limit",
          "var a = []; a.reserve(1300000000); a[0] = 1;", "error: Array size out of range: 1300000000" },
        { "reserve one past the request limit",
          "var a = []; a.reserve(" + juce::String (ScriptSizeLimits::requestedCount + 1) + ");",
          "error: Array size out of range: " + juce::String (ScriptSizeLimits::requestedCount + 1) },
        { "reserve at the request limit leaves the size",
          "var a = [1]; a.reserve(" + requestLimit + "); print(a.length);", "printed: 1" },
        { "reserve of a negative, NaN or infinite count does nothing",
          "var a = [1]; a.reserve(-5); a.reserve(0/0 * 0); a.reserve(1/0); print(a.length);", "printed: 1" },
        { "a read beyond the int range is outside the array",
          "var b = [7]; print(isDefined(b[4294967296]), isDefined(b[-4294967296]), b[4294967296 - 4294967296]);",
          "printed: 0 0 7" },
        { "parseAsJSON of a million nested brackets",
          "var s = '['; for (i = 0; i < 20; i++) s += s; var v = s.parseAsJSON();", "error: Script nesting too deep" },
        { "parseAsJSON of nesting within the limit",
          "var v = '[[[[1]]]]'.parseAsJSON(); print(v[0][0][0][0]);", "printed: 1" },
        { "parseAsJSON of broken text is void",
          "print(isDefined('{\"a\": '.parseAsJSON()));", "printed: 0" },
        { "doubling a string up to the limit",
          doubledString ("s", 40), "error: String too long" },
        { "join beyond the string limit",
          doubledString ("big", 20) + "var a = []; for (i = 0; i < 300; i++) a.push(big); var t = a.join('');",
          "error: String too long" },
        { "join just below the string limit",
          doubledString ("big", 20) + "var a = []; for (i = 0; i < 200; i++) a.push(big); print(a.join('').length);",
          "printed: " + juce::String (200 * (1 << 20)) },
        { "replace growing beyond the string limit",
          doubledString ("big", 20) + doubledString ("long", 9) + "var t = big.replace('x', long);",
          "error: String too long" },
        { "String.concat beyond the string limit",
          doubledString ("big", 26) + "var t = big.concat(big, big, big);", "error: String too long" },
        { "stringify beyond the string limit",
          doubledString ("big", 20) + "var a = []; for (i = 0; i < 300; i++) a.push(big); var t = JSON.stringify(a);",
          "error: String too long" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = limitOutcomeOf (c.code);

        if (c.expected.startsWith ("error: "))
        {
            EXPECT_TRUE (outcome.startsWith ("error: Line ")) << c.name << ": " << outcome;
        }

        EXPECT_EQ (withoutLocation (outcome), c.expected) << c.name;
    }
}

// An array never grows past its limit, whichever built-in grows it; JUCE's own growth
// rule would overflow above about 1.43e9 elements and free storage still in use.
TEST (EngineRuntimeLimits, ArraysStopAtTheirSizeLimit)
{
    ScriptFixture f;
    auto* root = f.engine.getRootObject();
    juce::Array<juce::var> full;
    full.resize (ScriptSizeLimits::arraySize);
    root->setProperty ("full", full);

    const auto onePast = "Array size out of range: " + juce::String (ScriptSizeLimits::arraySize + 1);
    const auto twoPast = "Array size out of range: " + juce::String (ScriptSizeLimits::arraySize + 2);

    struct Case { const char* code; juce::String message; };
    const Case cases[] = {
        { "full.push(1);", onePast },
        { "full.insert(0, 1, 2);", twoPast },
        { "full.pushIfNotAlreadyThere(5);", onePast },
        { "full.concat([1]);", onePast },
        { "full[full.length] = 1;", onePast },
    };

    for (const auto& c : cases)
    {
        const auto outcome = f.run (c.code);
        EXPECT_TRUE (outcome.endsWith (c.message)) << c.code << ": " << outcome;
        EXPECT_EQ ((int) f.eval ("full.length"), ScriptSizeLimits::arraySize) << c.code;
    }

    static_assert (ScriptSizeLimits::arraySize + ScriptSizeLimits::arraySize / 2 + 8 < std::numeric_limits<int>::max(),
                   "JUCE's growth of an array at the limit stays in int");
}

// Built-ins that append an array's own elements read them before the storage moves.
TEST (EngineRuntimeLimits, AppendingAnArraysOwnElementsIsSafe)
{
    struct Case { const char* name; const char* code; const char* expected; };

    const Case cases[] = {
        { "concat of the array with itself",
          "var a = [1, 2, 3, 4, 5, 6, 7, 8]; a.concat(a); print(a.length, a.join(','));",
          "printed: 16 1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8" },
        { "concat of the array with itself many times over",
          "var a = ['s']; for (i = 0; i < 10; i++) a.concat(a, a); print(a.length, a[a.length - 1]);",
          "printed: 1048576 s" }, // each argument appends as many elements as the array had when it came
        { "push of its own elements while it grows",
          "var a = [[1], 'x']; for (i = 0; i < 2000; i++) a.push(a[0], a[a.length - 1]); print(a.length, a[4000][0], a[4001]);",
          "printed: 4002 1 x" },
        { "insert of its own elements while it grows",
          "var a = ['first', 'last']; for (i = 0; i < 2000; i++) a.insert(1, a[0], a[a.length - 1]); print(a.length, a[1], a[2]);",
          "printed: 4002 first last" },
        { "pushIfNotAlreadyThere of its own element",
          "var a = [1, 2]; a.pushIfNotAlreadyThere(a[0], 3); print(a.join(','));",
          "printed: 1,2,3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (limitOutcomeOf (c.code), c.expected) << c.name;
}

// Every way a script drops a million-deep value frees it level by level, on the smallest
// stack a host gives a thread that runs scripts.
TEST (EngineRuntimeLimits, EveryDroppedDeepValueIsFreedWithoutOverflow)
{
    struct Case { const char* name; const char* code; };

    const Case cases[] = {
        { "subscript-key overwrite", "var o = {}; o['k'] = deep(1000000); o['k'] = 0;" },
        { "dot overwrite", "var o = {}; o.k = deep(1000000); o.k = 0;" },
        { "array element overwrite", "var b = [0]; b[0] = deep(1000000); b[0] = 0;" },
        { "pop", "var b = [deep(1000000)]; b.pop();" },
        { "clear", "var b = [deep(1000000)]; b.clear();" },
        { "removeElement", "var b = [deep(1000000)]; b.removeElement(0);" },
        { "remove", "var b = [deep(1000000)]; b.remove(b[0]);" },
        { "a dropped call result", "deep(1000000);" },
        { "a dropped argument", "function g(x) { return 0; } g(deep(1000000));" },
        { "an argument of a native method", "var t = [].indexOf(deep(1000000));" },
        { "for-in over a temporary", "function w() { return [deep(1000000)]; } for (x in w()) { }" },
        { "a captured value", "var f = 0; { var d = deep(1000000); f = function [d] () { return 1; }; d = 0; } f = 0;" },
        { "a local of a function", "function h() { var d = deep(1000000); return 1; } h();" },
        { "the value of a statement", "var q = 0; q = deep(1000000); q = 1;" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = outcomeWithStack (juce::String (deepMaker) + c.code + "\nprint('freed');", 512 * 1024);
        EXPECT_EQ (outcome, "printed: freed") << c.name;
    }
}

// Texts: replace is linear (200,000 occurrences took 65 s) and interruptible, searches
// with a long repetitive target take linear time, and the cut and search methods still
// give JUCE's answers. Linear means: four times the text takes about four times the thread
// time (quadratic work takes sixteen), on any machine and under a sanitizer alike.
TEST (EngineRuntimeLimits, LongTextsAreSearchedAndReplacedInLinearTime)
{
    ScriptFixture f;
    f.engine.maximumExecutionTime = 60.0;

    /** A text of n x characters, replaced and searched for its first half and a 'b'. */
    auto replaceAndSearch = [] (int n)
    {
        return "var a = 'x'; while (a.length < " + juce::String (n) + ") a += a;\n"
               "var b = a + a.substring(0, " + juce::String (n / 2) + ");\n"
               "var c = b.replace('x', 'bb');\n"
               "var target = a.substring(0, " + juce::String (n / 2) + ") + 'b';\n"
               "var found = [b.indexOf(target), b.contains(target), b.lastIndexOf(target),"
               " b.indexOf('xxb'), b.fromFirstOccurrenceOf(target).length];";
    };

    const auto r = f.engine.execute (replaceAndSearch (1 << 17)); // 196,608 x characters
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((int) f.eval ("c.length"), 393216);
    EXPECT_EQ (f.eval ("c.substring(0, 4)").toString(), "bbbb");
    EXPECT_EQ (juce::JSON::toString (f.eval ("found"), true), "[-1, false, -1, -1, 0]");

    const auto growth = quor::test::workGrowth ([&] (int n) { f.engine.execute (replaceAndSearch (n)); }, 1 << 15, 4);
    ::testing::Test::RecordProperty ("workGrowth", juce::String (growth, 2).toStdString());
    // Under the address sanitizer its memmem check adds work that grows with the text per call.
    EXPECT_LT (growth, 8.0 * quor::test::sanitizerSearchGrowthFactor)
        << "quadratic replace or search: four times the text took " << growth << " times the work";

    // The answers JUCE's own functions give, on texts with characters of several bytes.
    const juce::String text = juce::String::fromUTF8 ("\xc3\xa4" "b\xe2\x82\xac" "ab\xc3\xa4" "b");
    f.engine.getRootObject()->setProperty ("t", text);

    struct Query { const char* expression; juce::var expected; };
    const Query queries[] = {
        { "t.indexOf('b')", text.indexOf ("b") },
        { "t.lastIndexOf('b')", text.lastIndexOf ("b") },
        { "t.lastIndexOf('')", -1 },
        { "t.indexOf('')", 0 },
        { "t.contains('')", true },
        { "t.indexOf('zz')", -1 },
        { "t.fromFirstOccurrenceOf('ab')", text.fromFirstOccurrenceOf ("ab", false, false) },
        { "t.fromLastOccurrenceOf('b')", text.fromLastOccurrenceOf ("b", false, false) },
        { "t.upToFirstOccurrenceOf('b')", text.upToFirstOccurrenceOf ("b", false, false) },
        { "t.upToLastOccurrenceOf('b')", text.upToLastOccurrenceOf ("b", false, false) },
        { "t.fromFirstOccurrenceOf('')", text },
        { "t.upToFirstOccurrenceOf('')", juce::String() },
        { "t.fromLastOccurrenceOf('zz')", text },
        { "t.fromFirstOccurrenceOf('zz')", juce::String() },
        { "t.replace('b', 'BB')", text.replace ("b", "BB") },
        { "'banana'.replace('a', 'b')", "bbnbnb" },
        { "'aaa'.replace('aa', 'b')", "ba" },
        { "'abc'.replace('', 'x')", "abc" },
        { "'one two  three'.capitalize()", "One Two  Three" },
        { "'myVariableName'.splitCamelCase().join('|')", "my|Variable|Name" },
        { "'osc2Freq'.splitCamelCase().join('|')", "osc|2|Freq" },
        { "'a,,b'.split(',').length", 3 },
        { "t.split('b').join('|')", juce::StringArray::fromTokens (text, "b", "").joinIntoString ("|") },
    };

    for (const auto& q : queries)
    {
        const auto value = f.eval (q.expression);
        EXPECT_TRUE (value.equals (q.expected)) << q.expression << " gave " << value.toString() << ", not " << q.expected.toString();
    }
}

// Splitting and capitalising a long text cut it in pieces instead of building each piece
// character by character (which took quadratic time): the work grows as the text does.
TEST (EngineRuntimeLimits, LongPiecesAreCutInLinearTime)
{
    ScriptFixture f;

    /** A text of n x characters (a power of two), cut, capitalised and split. */
    auto cutInPieces = [] (int n)
    {
        return "var s = 'x'; while (s.length < " + juce::String (n) + ") s += s;\n"
               "var p = (s + ',' + s).split(','); var c = s.capitalize(); var w = s.splitCamelCase();";
    };

    EXPECT_EQ (f.run (cutInPieces (1 << 21)), "");
    EXPECT_EQ ((int) f.eval ("p.length"), 2);
    EXPECT_EQ ((int) f.eval ("p[1].length"), 1 << 21);
    EXPECT_EQ (f.eval ("c.substring(0, 3)").toString(), "Xxx");
    EXPECT_EQ ((int) f.eval ("w[0].length"), 1 << 21);

    // Four times the text takes about four times the thread time (quadratic work sixteen).
    const auto growth = quor::test::workGrowth ([&] (int n) { f.run (cutInPieces (n)); }, 1 << 18, 4);
    ::testing::Test::RecordProperty ("workGrowth", juce::String (growth, 2).toStdString());
    EXPECT_LT (growth, 8.0) << "four times the text took " << growth << " times the work";
}

// Array.remove took each equal element out on its own, moving every element after it: on four
// million elements of which one in a thousand matched it ran 18 s, past any time-out. It now
// keeps the others in one pass: the work grows as the array does, and the elements left are
// the others, in their order.
TEST (EngineRuntimeLimits, RemovingEveryEqualElementTakesLinearTime)
{
    ScriptFixture f;

    struct Case { const char* array; const char* removed; const char* left; };
    const Case cases[] = {
        { "[1, 2, 1, 3, 1]", "1", "[2, 3]" },
        { "[1, 1, 1]", "1", "[]" },
        { "[2, 3]", "1", "[2, 3]" },
        { "[[1, 2], 5, [1, 2], [1]]", "[1, 2]", "[5, [1]]" },
        { "[\"a\", 0, \"b\", \"a\"]", "\"a\"", "[0, \"b\"]" },
        { "[]", "1", "[]" },
    };

    for (const auto& c : cases)
    {
        ASSERT_EQ (f.run (juce::String ("var a = ") + c.array + "; a.remove(" + c.removed + "); var left = trace(a);"), "") << c.array;
        ASSERT_EQ (f.run (juce::String ("var expected = trace(") + c.left + ");"), "");
        EXPECT_EQ (f.eval ("left").toString(), f.eval ("expected").toString()) << c.array << " without " << c.removed;
    }

    // n elements, every tenth a -1: four times the elements take about four times the work
    // (each removal moving the rest, sixteen).
    auto removeEveryTenth = [] (int n)
    {
        return "var a = []; for (var i = 0; i < " + juce::String (n) + "; i++) a.push(i % 10 == 0 ? -1 : i);\n"
               "a.remove(-1);";
    };

    EXPECT_EQ (f.run (removeEveryTenth (1000)), "");
    EXPECT_EQ ((int) f.eval ("a.length"), 900);
    EXPECT_EQ ((int) f.eval ("a.indexOf(-1)"), -1);
    EXPECT_EQ ((int) f.eval ("a[0] + a[8] + a[9]"), 1 + 9 + 11);

    const auto growth = quor::test::workGrowth ([&] (int n) { f.run (removeEveryTenth (n)); }, 1 << 15, 4);
    ::testing::Test::RecordProperty ("workGrowth", juce::String (growth, 2).toStdString());
    EXPECT_LT (growth, 8.0) << "four times the elements took " << growth << " times the work";
}

// Every built-in that cuts a text into an array stops at the array limit with a located
// error, and stops with its run: splitCamelCase of a 128 MB text made 67 million words (four
// times the limit, 5 GB) and ran 10 s past a 1 s time-out.
TEST (EngineRuntimeLimits, CuttingATextStopsAtTheArrayLimit)
{
    const auto onePast = "error: Array size out of range: " + juce::String (ScriptSizeLimits::arraySize + 1);

    // texts of arraySize + 1 pieces: characters, pieces between blanks, and camel-case words
    struct Case { const char* name; const char* code; };
    const Case cases[] = {
        { "split into characters", "var s = 'x'; for (var i = 0; i < 24; i++) s += s; s += 'x'; var p = s.split('');" },
        { "split at a separator", "var s = 'a '; for (var i = 0; i < 24; i++) s += s; var p = s.split(' ');" },
        { "camel-case words", "var s = 'aB'; for (var i = 0; i < 24; i++) s += s; var p = s.splitCamelCase();" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (withoutLocation (limitOutcomeOf (c.code)), onePast) << c.name;

    // A cut that runs past the run's time-out ends with it (8 million words, within the
    // limit; the text is made first, in a run without a deadline).
    ScriptFixture f;
    ASSERT_EQ (f.run ("var s = 'aBcD'; for (var i = 0; i < 22; i++) s += s;"), "");
    f.engine.maximumExecutionTime = 0.05;
    juce::String located;
    const auto seconds = quor::test::threadSecondsFor ([&] {
        QuorJavascriptEngine::RunScope run (f.engine);
        located = f.run ("var w = s.splitCamelCase();");
    });

    EXPECT_TRUE (located.startsWith ("Line 1, column ")) << located;
    EXPECT_TRUE (located.endsWith (": Execution timed out")) << located;
    EXPECT_LT (seconds, 5.0);
}

// Included files get the checks of the main script file: a device that never ends, a
// folder, a missing file, NUL bytes, invalid UTF-8 and files past the size limit are
// located errors; nothing is cut short or silently left out.
TEST (EngineRuntimeLimits, IncludedFilesAreCheckedLikeTheMainFile)
{
    const auto folder = juce::File::createTempFile ("includes");
    ASSERT_TRUE (folder.createDirectory());

    auto write = [&] (const char* name, const void* data, size_t size)
    {
        const auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f.getFullPathName();
    };

    const char nul[] = "var a = 1;\0var b = 2;";
    const char broken[] = "var s = '\xc3\x28';";
    const char overlong[] = "var s = '\xc0\xaf';";
    const std::string huge (ScriptTextFile::maxBytes + 1, ' ');
    const char good[] = "var fromInclude = 'ok';";

    const auto fifo = folder.getChildFile ("Fifo.js");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    struct Case { juce::String path; juce::String message; };
    const Case cases[] = {
        { "/dev/zero", "include: zero: not a regular file" },
        { fifo.getFullPathName(), "include: Fifo.js: not a regular file" },
        { folder.getFullPathName(), "include: " + folder.getFileName() + ": not a regular file" },
        { folder.getChildFile ("Missing.js").getFullPathName(), "include: Missing.js: not found" },
        { write ("Nul.js", nul, sizeof (nul) - 1), "include: Nul.js: holds a NUL byte" },
        { write ("Broken.js", broken, sizeof (broken) - 1), "include: Broken.js: not valid UTF-8" },
        { write ("Overlong.js", overlong, sizeof (overlong) - 1), "include: Overlong.js: not valid UTF-8" },
        { write ("Huge.js", huge.data(), huge.size()), "include: Huge.js: larger than 16 MB" },
        { write ("Good.js", good, sizeof (good) - 1), "" },
    };

    for (const auto& c : cases)
    {
        ScriptFixture f;
        const auto outcome = f.run ("var before = 1;\ninclude(\"" + c.path + "\");");

        if (c.message.isEmpty())
        {
            EXPECT_EQ (outcome, "") << c.path;
            EXPECT_EQ (f.eval ("fromInclude").toString(), "ok");
        }
        else
        {
            EXPECT_TRUE (outcome.startsWith ("Line 2, column ")) << c.path << ": " << outcome;
            EXPECT_TRUE (outcome.endsWith (": " + c.message)) << c.path << ": " << outcome;
        }
    }

    folder.deleteRecursively();

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

} // namespace quor::script_test
