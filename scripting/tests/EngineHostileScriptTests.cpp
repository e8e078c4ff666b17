/*
 * Runs scripts that recurse, nest, sort or refer to themselves in extreme ways and checks that
 * each ends in a result or an error with a location. The helpers turn a run into one text, with
 * errors and printed lines told apart by a prefix, and can do so on a thread of a chosen stack
 * size. Each run has its own fixture, so its values are also freed on that thread, which the tests
 * for deep nesting depend on. Later tests measure how deep recursion gets and how much stack the
 * budget holds back.
 */
#include "ScriptTestSupport.h"
#include "scripting_base/engine/ScriptStackBudget.h"
#include "quor_test/SmallStackThread.h"
#include <functional>

namespace quor::script_test
{

namespace
{
    using test::runOnThreadWithStack;

    /** "error: <located message>" or "printed: <lines>" after running the script. */
    juce::String outcomeOf (const juce::String& code)
    {
        // A new fixture per call keeps globals of one script from reaching the next. It is
        // destroyed on return, on the calling thread, so teardown of deep values uses that
        // thread's stack too.
        ScriptFixture f;
        auto error = f.run (code);
        return error.isNotEmpty() ? "error: " + error : "printed: " + f.printed.joinIntoString ("|");
    }

    juce::String outcomeOnScriptThread (const juce::String& code, size_t stackSize = ScriptStackBudget::scriptThreadStackSize)
    {
        juce::String outcome;
        // The result is written through a reference and read right after the call, so this relies
        // on runOnThreadWithStack returning only when the thread has finished.
        runOnThreadWithStack (stackSize, [&] { outcome = outcomeOf (code); });
        return outcome;
    }

    juce::String nestedBlocks (int depth, const juce::String& inner)
    {
        // With depth 2 and the inner text x; this gives {{x;}}, so column n of a script that
        // starts with these blocks is the nth brace.
        return juce::String::repeatedString ("{", depth) + inner + juce::String::repeatedString ("}", depth);
    }
}

// Every script here used to crash the host or take gigabytes; each must end with its
// located error or its result.
TEST (EngineHostileScripts, EachEndsWithItsLocatedErrorOrResult)
{
    struct Case { const char* name; juce::String code; juce::String expected; };

    // Columns count from 1 and point at the token that failed. In the throwing comparator, column
    // 56 is the bracket after z, and for the huge indices column 14 is the opening bracket after
    // a. With 1,001 blocks the error is at the 1,001st brace. Several printed values are separated
    // by spaces, and true prints as 1. The comparator that pushes into its own array still ends
    // with 1,2,3, so those pushes must not show in the sorted result.
    const Case cases[] = {
        { "shuffle comparator on three elements",
          "var a = [1, 2, 3]; for (i = 0; i < 200; i++) a.sort(function() { return Math.random() - 0.5; }); a.sort(); print(a.join(','));",
          "printed: 1,2,3" },
        { "comparator that always says less",
          "var a = [5, 1, 4, 2, 3, 9, 8]; a.sort(function(x, y) { return -1; }); print(a.length);",
          "printed: 7" },
        { "comparator that changes the array it sorts",
          "var a = [3, 1, 2]; a.sort(function(x, y) { a.push(0); return x - y; }); print(a.join(','));",
          "printed: 1,2,3" },
        { "comparator that throws",
          "var a = [3, 1, 2]; a.sort(function(x, y) { return x.y.z(); }); print(a.join(','));",
          "error: Line 1, column 56: Unknown function 'z'" },
        { "5,000 nested calls",
          "function f(n) { if (n == 0) return 0; return f(n - 1) + 1; } print(f(5000));",
          "printed: 5000" },
        { "nested blocks inside deep recursion",
          "function f(n) { if (n == 0) return 0; " + nestedBlocks (200, "var x = 1;") + " return f(n - 1) + 1; } print(f(2000));",
          "printed: 2000" },
        { "nested blocks within the parser's limit",
          nestedBlocks (900, "print(1);"), "printed: 1" },
        { "nested blocks past the parser's limit",
          nestedBlocks (1001, "print(1);"), "error: Line 1, column 1001: Script nesting too deep" },
        { "stringify of an array holding itself",
          "var a = [1]; a.push(a); var s = JSON.stringify(a);",
          "error: Line 1, column 47: JSON.stringify: the value refers to itself" },
        { "trace of an object holding itself",
          "var o = {}; o.self = o; trace(o);",
          "error: Line 1, column 30: JSON.stringify: the value refers to itself" },
        { "clone of an object reaching itself through an array",
          "var o = {list: []}; o.list.push(o); var c = o.clone();",
          "error: Line 1, column 52: clone: the value refers to itself" },
        { "equality of two arrays holding themselves",
          "var a = [1]; a.push(a); var b = [1]; b.push(b); var e = a == b;",
          "error: Line 1, column 59: Comparison: the value refers to itself" },
        { "indexOf with arrays holding themselves",
          "var a = [1]; a.push(a); var b = [1]; b.push(b); var l = [b]; var i = l.indexOf(a);",
          "error: Line 1, column 79: Comparison: the value refers to itself" },
        { "a shared value is no cycle",
          "var x = [1]; var a = [x, x, [x]]; print(JSON.stringify(a).length > 0, a == a, a.clone()[2][0][0]);",
          "printed: 1 1 1" },
        { "a huge index",
          "var a = []; a[1e8] = 1;",
          "error: Line 1, column 14: Array index out of range: 100000000" },
        { "a larger huge index",
          "var a = []; a[1e9] = 1;",
          "error: Line 1, column 14: Array index out of range: 1000000000" },
        { "indices beyond the int range and NaN are ignored",
          "var a = []; a[1e300] = 1; a[0/0 * 0] = 2; a[-5] = 3; print(a.length);",
          "printed: 0" },
        { "an index just below the padding cap",
          "var a = []; a[1000] = 1; print(a.length);",
          "printed: 1001" },
    };

    // Where a depth error is raised depends on the build's frame sizes: those cases give
    // only the message, and the outcome's location is checked for its form and dropped.
    for (const auto& c : cases)
    {
        // Runs with the stack size that real script threads get, because the cases with deep calls
        // or blocks depend on it.
        auto outcome = outcomeOnScriptThread (c.code);

        if (c.expected.startsWith ("error: ") && ! c.expected.contains ("Line "))
        {
            EXPECT_TRUE (outcome.startsWith ("error: Line ")) << c.name << ": " << outcome;
            outcome = "error: " + outcome.fromFirstOccurrenceOf (": ", false, false).fromFirstOccurrenceOf (": ", false, false);
        }

        EXPECT_EQ (outcome, c.expected) << c.name;
    }
}

TEST (EngineHostileScripts, AComparatorErrorLeavesTheArrayAsItWas)
{
    ScriptFixture f;
    EXPECT_TRUE (f.run ("var a = [3, 1, 2]; a.sort(function(x, y) { return x.y.z(); });").endsWith ("Unknown function 'z'"));
    // Evaluated in the same fixture after the failed run, whose globals are still there. The sort
    // may not store a partly ordered result before the comparator has finished without an error.
    EXPECT_EQ (f.eval ("a.join(',')").toString(), "3,1,2");
}

TEST (EngineHostileScripts, RandomComparatorsGiveAPermutation)
{
    // The fixed seed gives the same sizes and values in each test run. The script's own
    // Math.random may still differ, which does not matter because the expected text does not
    // depend on the first sort's order.
    juce::Random random (15);

    for (int run = 0; run < 60; ++run)
    {
        // Gives 1 to 40 elements, so arrays with a single element are possible and empty ones are
        // not.
        const int size = 1 + random.nextInt (40);
        juce::StringArray values;

        // Drawing from only ten digits makes duplicates common, so a sort that loses or doubles
        // one of several equal values shows up.
        for (int i = 0; i < size; ++i)
            values.add (juce::String (random.nextInt (10)));

        const juce::String comparators[] = { "Math.random() - 0.5", "Math.random() < 0.5 ? -1 : 1", "x - y", "y - x", "0", "-1", "1" };
        // The 60 runs go through the list in turn, so each comparator gets at least 8 different
        // arrays and the first four get 9.
        const auto& comparator = comparators[run % 7];
        // The first sort may leave any order. The plain sort after it puts the values in order
        // again, so the comparison fails only if the first one lost, added or changed an element.
        const auto code = "var a = [" + values.joinIntoString (",") + "];\n"
                          "a.sort(function(x, y) { return " + comparator + "; });\n"
                          "a.sort(); print(a.join(','));";

        auto expected = values;
        // Natural order equals numeric order here because the values are single digits.
        expected.sortNatural();
        EXPECT_EQ (outcomeOf (code), "printed: " + expected.joinIntoString (",")) << comparator;
    }
}

TEST (EngineHostileScripts, SortIsStable)
{
    // The elements with k 0 have i 1 and 3, those with k 1 have i 0, 2 and 4. Keeping the order
    // within equal keys gives 13024. The second print shows that natural order puts b9 before b10
    // and keeps both b9 entries.
    const auto code = "var a = [{k: 1, i: 0}, {k: 0, i: 1}, {k: 1, i: 2}, {k: 0, i: 3}, {k: 1, i: 4}];\n"
                      "a.sort(function(x, y) { return x.k - y.k; });\n"
                      "var r = ''; for (e in a) r += e.i; print(r);\n"
                      "var n = ['b10', 'b9', 'a2', 'b9']; n.sortNatural(); print(n.join(','));";
    EXPECT_EQ (outcomeOf (code), "printed: 13024|a2,b9,b9,b10");
}

TEST (EngineHostileScripts, ScriptThreadsGetAtLeastFiveThousandNestedCalls)
{
    // Each level adds 1 after its inner call returns, so the printed number equals the depth, and
    // a call skipped or cut short would change it.
    const auto code = "function f(n) { if (n == 0) return 0; return f(n - 1) + 1; } print(f(5000));";
    EXPECT_EQ (outcomeOnScriptThread (code), "printed: 5000");
}

// Each nested statement a call passes through takes a small, fixed part of the stack, so a
// recursion from inside nested statements goes as deep as it went before the error texts
// were joined in fixed storage (the depths it reached then are the floors).
TEST (EngineHostileScripts, RecursionInsideNestedStatementsKeepsItsDepth)
{
   #if defined(NDEBUG)
    constexpr size_t buildStackFactor = 1;
   #else
    constexpr size_t buildStackFactor = 4; // unoptimised frames
   #endif
    // The stack grows with the frame size of the build, so the same minimum depths can be used
    // with and without optimisation or a sanitizer.
    const size_t stackSize = ScriptStackBudget::scriptThreadStackSize * quor::test::sanitizerStackFactor * buildStackFactor;

    const auto nestedIfs = [] (int depth, const juce::String& inner)
    {
        // With depth 2 this gives two open ifs, the inner text and two closing braces. The
        // condition is always true, so the recursive call is reached through each level.
        return juce::String::repeatedString ("if (true) { ", depth) + inner + juce::String::repeatedString ("} ", depth);
    };

    const auto nestedLoops = [] (int depth, const juce::String& loopHead)
    {
        // The break after the inner text ends each loop after one pass if the call returns, so the
        // endless loop heads cannot repeat. The do case replaces this ending, because its loops
        // must close with a while condition.
        return juce::String::repeatedString (loopHead, depth) + "f(); " + juce::String::repeatedString ("break; } ", depth);
    };

    struct Case { const char* name; juce::String code; juce::String expected; int minimumDepth; };
    // The script raises depth as the first step of each call and keeps it in a global, so it tells
    // how far the recursion got even after an error. In the while case the condition already
    // holds, since depth is at least 1 by then. The last case runs from f(199) down to f(0), which
    // is 200 calls, and must finish without an error.
    const Case cases[] = {
        { "unbounded recursion from inside 10 nested ifs",
          "var depth = 0; function f() { depth = depth + 1; " + nestedIfs (10, "f();") + "} f();", "Stack overflow", 9981 },
        { "unbounded recursion from inside 50 nested ifs",
          "var depth = 0; function f() { depth = depth + 1; " + nestedIfs (50, "f();") + "} f();", "Stack overflow", 3907 },
        // A loop takes no more per level than an if did then.
        { "unbounded recursion from inside 50 nested for loops",
          "var depth = 0; function f() { depth = depth + 1; " + nestedLoops (50, "for (var k = 0; k < 1; k++) { ") + "} f();",
          "Stack overflow", 3907 },
        { "unbounded recursion from inside 50 nested while loops",
          "var depth = 0; function f() { depth = depth + 1; " + nestedLoops (50, "while (depth > 0) { ") + "} f();",
          "Stack overflow", 3907 },
        { "unbounded recursion from inside 50 nested do loops",
          "var depth = 0; function f() { depth = depth + 1; " + nestedLoops (50, "do { ").replace ("break; } ", "break; } while (true); ") + "} f();",
          "Stack overflow", 3907 },
        { "unbounded recursion from inside 50 nested for-in loops",
          "var depth = 0; var one = [1]; function f() { depth = depth + 1; " + nestedLoops (50, "for (x in one) { ") + "} f();",
          "Stack overflow", 3907 },
        { "200 calls from inside 900 nested blocks",
          "var depth = 0; function f(n) { depth = depth + 1; " + nestedBlocks (900, "if (n > 0) f(n - 1);") + "} f(199); print(depth);",
          "printed: 200", 200 },
    };

    for (const auto& c : cases)
    {
        juce::String outcome;
        int depth = 0;

        runOnThreadWithStack (stackSize, [&]
        {
            ScriptFixture f;
            const auto error = f.run (c.code);
            outcome = error.isNotEmpty() ? "error: " + error : "printed: " + f.printed.joinIntoString ("|");
            // Read inside the thread's function because the fixture ends with it. The global is
            // still there after a stack overflow error.
            depth = (int) f.eval ("depth");
        });

        // Only the end is compared, since an error text starts with a line and column that depend
        // on where the stack ran out.
        EXPECT_TRUE (outcome.endsWith (c.expected)) << c.name << ": " << outcome;
        // The depth is a lower limit and not an exact value. A change that makes statement frames
        // larger lowers the depth and fails here, even though the script still ends with the right
        // error.
        EXPECT_GE (depth, c.minimumDepth) << c.name;
    }
}

TEST (EngineHostileScripts, SmallStacksEndInAnErrorNotACrash)
{
    // A call's nested blocks may spend only half the reserve between two call checks, so the
    // same nesting needs the larger stack that the address sanitizer's frames take.
    const size_t smallStack = 512 * 1024 * quor::test::sanitizerStackFactor;

    struct Case { const char* name; juce::String code; juce::String message; };
    // Two kinds of limit are met: calls that never end run out of stack budget while running, and
    // deep source text is refused by the parser before anything is run. The 900 parentheses must
    // fail on this small stack, although 900 blocks are accepted on the script thread's stack
    // above. The comparator case checks that calls made from inside a native sort are counted too.
    const Case cases[] = {
        { "recursion",    "function down(n) { return down(n + 1); } down(0);", "Stack overflow" },
        { "mutual recursion", "function a(n) { return b(n); } function b(n) { return a(n); } a(0);", "Stack overflow" },
        { "recursion through a sort comparator", "function s(x, y) { [2, 1].sort(s); return 0; } [2, 1].sort(s);", "Stack overflow" },
        { "inline function recursion", "inline function f(a) { return f(a + 1); } var r = f(0);", "Stack overflow" },
        { "parentheses",  "var x = " + juce::String::repeatedString ("(", 900) + "1" + juce::String::repeatedString (")", 900) + ";",
                          "Script nesting too deep" },
        { "ifs",          juce::String::repeatedString ("if (1) ", 2000) + "print(1);", "Script nesting too deep" },
        { "recursion with nested blocks",
                          "function f(n) { " + nestedBlocks (100, "var x = 1;") + " return f(n + 1); } f(0);", "Stack overflow" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = outcomeOnScriptThread (c.code, smallStack);
        EXPECT_TRUE (outcome.startsWith ("error: Line 1, column ")) << c.name << ": " << outcome;
        EXPECT_TRUE (outcome.endsWith (c.message)) << c.name << ": " << outcome;
    }
}

TEST (EngineHostileScripts, TheBudgetKeepsItsReserve)
{
   #if defined(__SANITIZE_THREAD__)
    // The budget reads the thread's whole stack block, and under the thread sanitizer that
    // block also holds the runtime's per-thread state (some 800 KB of static TLS at its top,
    // see test::stackSizeFor): a 512 KB thread has a block of 1.3 MB there, so the reserve it
    // reads is a quarter of that, not the minimum this test checks for a 512 KB block.
    GTEST_SKIP() << "the stack block holds the thread sanitizer's per-thread state";
   #endif

    size_t reserve = 0, remaining = 0;

    // The budget is read inside the function because it describes the thread that asks. The values
    // are copied out and compared after the thread has ended.
    runOnThreadWithStack (512 * 1024, [&]
    {
        reserve = ScriptStackBudget::getReserveBytes();
        remaining = ScriptStackBudget::getRemainingBytes();
    });

    // For a 512 KB block the reserve is at its lower bound, so a larger minimum or a different
    // rule for small stacks shows up here.
    EXPECT_EQ (reserve, ScriptStackBudget::minimumReserve);
    EXPECT_GT (remaining, 256u * 1024u);
    // The remaining amount already leaves out the reserve. As the thread has used some stack
    // before asking, it must lie strictly below the block size less the reserve, and above half
    // the block.
    EXPECT_LT (remaining, 512u * 1024u - reserve);
}

TEST (EngineHostileScripts, AMillionDeepNestingIsFreedWithoutOverflow)
{
    struct Case { const char* name; const char* code; };
    // Each pass puts the former value inside a new one, so a million levels hang on one reference.
    // The three cases drop that reference at different times: when the engine is destroyed, at an
    // assignment while the script runs, and when a function's scope ends. Freeing one level per
    // nested call would need far more than 512 KB.
    const Case cases[] = {
        { "array kept until the engine goes", "var a = []; for (i = 0; i < 1000000; i++) a = [a];" },
        { "array dropped by an assignment",   "var a = []; for (i = 0; i < 1000000; i++) a = [a]; a = 0; print('dropped');" },
        { "object chain in a function scope", "function f() { var o = {}; for (i = 0; i < 1000000; i++) o = {next: o}; return 1; } print(f());" },
    };

    for (const auto& c : cases)
    {
        juce::String outcome;
        // The fixture lives inside outcomeOf, so the first case's array is also freed on this
        // small thread and not on the test's own.
        runOnThreadWithStack (512 * 1024, [&] { outcome = outcomeOf (c.code); });
        // The first case prints nothing and the others print different texts, so only the absence
        // of an error is compared. A stack overflow while freeing would end the whole process.
        EXPECT_FALSE (outcome.startsWith ("error")) << c.name << ": " << outcome;
    }
}

TEST (EngineHostileScripts, SharedValuesSurviveTheRelease)
{
    // Releasing a nested value may take apart only what nobody else holds. Dropping a frees its
    // outer array but not keep, whose path [0][1][0] still leads to 2. In f the local inner goes
    // away with the scope, but the returned array lives on in r and gives 3.
    const auto code = "var keep = [[1, [2]]]; var a = [keep]; a = 0; print(keep[0][1][0]);\n"
                      "function f() { var inner = [[3]]; return inner; } var r = f(); print(r[0][0]);";
    EXPECT_EQ (outcomeOf (code), "printed: 2|3");
}

} // namespace quor::script_test
