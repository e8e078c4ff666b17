/*
 * Pins down how the script language evaluates expressions: precedence, result kinds, refused
 * operand kinds, evaluation order, assignment, captures and the special treatment of Console.
 * Table tests evaluate one expression per row in a new ScriptFixture, so no variable carries over
 * between rows. The other tests first run a script, then read its globals with eval on the same
 * fixture. Errors arrive in two ways: eval throws ScriptRoot::Error, while run returns a text that
 * is empty on success. Where the kind of a number matters, describe turns the value into text such
 * as "int64 7".
 */
#include "ScriptTestSupport.h"

namespace quor::script_test
{

TEST (ScriptExpressions, PrecedenceAndResultsFollowTheDialect)
{
    // The expected text names the kind as well as the value, because "int 2" and "int64 2" are
    // different results here although the numbers are equal.
    struct Case { const char* expression; const char* result; };
    // Some rows traced: 0x10 + 010 is 16 plus octal 8, so 24. 1 << 33 uses the shift count modulo
    // 32, so it is 1 << 1. In 2 << 1 + 1 the sum is made first, giving 2 << 2. 6 & 3 ^ 1 runs left
    // to right: 2, then 3. 3 > 2 > 1 compares true, which counts as 1, with 1 and is false. 1 ===
    // true fails because one side is a 64-bit integer and the other a 32-bit one.
    const Case cases[] = {
        // arithmetic and its kinds: integer literals and integer arithmetic are 64 bit
        { "1 + 2 * 3",            "int64 7" },
        { "2 - 3 - 4",            "int64 -5" },
        { "-2 * 3",               "int64 -6" },
        { "2 * 3 % 4",            "int64 2" },
        { "7 / 2",                "double 3.5" },
        { "6 / 2",                "double 3" },
        { "1.5 + 1",              "double 2.5" },
        { "7 % 2",                "int64 1" },
        { "-7 % 2",               "int64 -1" },
        { "7.5 % 2",              "int 0" },            // 7.5 rounds to 8
        { "6.5 % 4",              "int 2" },            // ties round to even: 6
        { "0x10 + 010",           "int64 24" },
        { "undefined + 1",        "int64 1" },
        // true and false are the integers 1 and 0
        { "true",                 "int 1" },
        { "false + 1",            "int64 1" },
        { "1 === true",           "bool false" },
        // shifts work on 32 bits, and their right operand is a whole expression
        { "1 << 33",              "int 2" },
        { "-1 >>> 0",             "int -1" },
        { "-8 >> 1",              "int -4" },
        { "1 + 2 << 1",           "int 6" },
        { "2 << 1 + 1",           "int 8" },
        { "8 >> 1 >> 1",          "int 8" },            // 8 >> (1 >> 1)
        { "1 << 2 == 4",          "int 1" },            // 1 << (2 == 4)
        // logical and bitwise operators share one level, below comparisons
        { "1 && 0 | 1",           "int64 1" },          // (1 && 0) | 1
        { "2 | 1 == 1",           "int64 3" },          // 2 | (1 == 1)
        { "0 || 2",               "bool true" },        // the result is a bool, not the operand
        { "0 || \"x\"",           "bool false" },       // texts convert to bool as numbers, "true" or "yes"
        { "0 || \"yes\"",         "bool true" },
        { "\"\" && 1",            "bool false" },
        { "6 & 3 ^ 1",            "int64 3" },
        // comparisons
        { "1 < 2 < 3",            "bool true" },
        { "3 > 2 > 1",            "bool false" },
        { "\"b\" > \"a\"",        "bool true" },
        { "5 == 5.0",             "bool true" },
        { "5 === 5.0",            "bool false" },
        { "\"1\" == 1",           "bool true" },
        { "undefined == 0",       "bool true" },
        { "undefined === undefined", "bool true" },
        { "null === undefined",   "bool false" },
        { "[1, 2].length === 2",  "bool false" },       // a length is a 32-bit int
        { "[1, 2].length == 2",   "bool true" },
        { "[1] == [1]",           "bool true" },
        { "{a: 1} == {a: 1}",     "bool false" },
        // unary and prefix forms
        { "!0",                   "bool true" },
        { "!5",                   "bool false" },
        { "!\"abc\"",             "bool false" },
        { "-(-3)",                "int64 3" },
        // strings
        { "\"a\" + 1",            "string a1" },
        { "1 + \"a\"",            "string 1a" },
        { "\"ab\".length",        "int 2" },
        // other expressions
        { "(1, 2)",               "void" },
        { "1 ? 2 : 3",            "int64 2" },
        { "0 ? 2 : 1 ? 4 : 5",    "int64 4" },
        { "isDefined(undefined)", "bool false" },
        { "isDefined(null)",      "bool false" },
        { "isDefined(0)",         "bool true" },
        { "isDefined(\"\")",      "bool true" },
        { "typeof 3.5",           "string number" },
        { "typeof \"s\"",         "string string" },
        { "typeof [1]",           "string object" },
        { "typeof null",          "string void" },
        { "typeof undefined",     "string undefined" },
        { "typeof function() {}", "string function" },
        { "{a: 1, a: 2}.a",       "int64 2" },
        { "[1, 2, 3][1]",         "int64 2" },
        { "[1][5]",               "void" },
        { "charToInt(\"A\")",     "int 65" },
        { "charToInt(\"\")",      "int 0" },
        { "eval(\"1 + 2\")",      "int64 3" },
    };

    for (auto& c : cases)
    {
        ScriptFixture f;

        try
        {
            EXPECT_EQ (describe (f.eval (c.expression)), juce::String (c.result)) << c.expression;
        }
        catch (const ScriptRoot::Error& e)
        {
            // A raised error is turned into a failure of this row, so the remaining rows still
            // run.
            ADD_FAILURE() << c.expression << " raised " << e.errorMessage;
        }
    }
}

TEST (ScriptExpressions, DivisionAndModuloByZeroGivePositiveInfinity)
{
    // The sign of the dividend is dropped: -7 / 0 gives positive infinity too, unlike ordinary
    // floating-point division. 7.2 % 0.4 belongs here because modulo rounds its operands to
    // integers first, and 0.4 becomes 0.
    for (auto* expression : { "7 / 0", "-7 / 0", "7.0 / 0", "7 % 0", "7.2 % 0.4" })
    {
        ScriptFixture f;
        auto v = f.eval (expression);
        EXPECT_TRUE (v.isDouble()) << expression;
        EXPECT_TRUE (std::isinf ((double) v) && (double) v > 0) << expression;
    }
}

TEST (ScriptExpressions, OperatorsRefuseUnsupportedKindsWithTheirTypeName)
{
    struct Case { const char* expression; const char* message; };
    // The message names the kind of the operand that does not support the operator. Support goes
    // by operator, not by kind alone: a text can be added but not subtracted, and arrays can be
    // compared with == but not with <.
    const Case cases[] = {
        { "\"a\" - 1",   "'-' is not allowed on the String type" },
        { "\"a\" * \"b\"", "'*' is not allowed on the String type" },
        { "1.5 & 1",     "'&' is not allowed on the Double type" },
        { "1.5 << 1",    "'<<' is not allowed on the Double type" },
        { "[1] + 1",     "'+' is not allowed on the Array type" },
        { "{a: 1} * 2",  "'*' is not allowed on the Object type" },
        { "[1] < [2]",   "'<' is not allowed on the Array type" },
        { "[1] / 2",     "'/' is not allowed on the Array type" },
    };

    for (auto& c : cases)
    {
        ScriptFixture f;

        try
        {
            f.eval (c.expression);
            // Reached when eval returns normally; without it, an expression that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "no error for " << c.expression;
        }
        catch (const ScriptRoot::Error& e)
        {
            EXPECT_EQ (e.errorMessage, juce::String (c.message)) << c.expression;
        }
    }
}

TEST (ScriptExpressions, OperandsAreEvaluatedInTheDialectsOrder)
{
    ScriptFixture f;
    // Both functions append their letter to the global order, so the text records which calls
    // happened and in what sequence.
    auto error = f.run (R"(
        var order = "";
        function a() { order += "a"; return 1; }
        function b() { order += "b"; return 1; }
        var t1 = a() === b();
        var t2 = a() == b();
        var t3 = (a(), b());
        var t4 = 0 && a();
        var t5 = 1 || a();
    )");

    ASSERT_EQ (error, "");
    // Traced: t1 adds "ba", t2 adds "ab", and t3, t4 and t5 add nothing.
    EXPECT_EQ (f.eval ("order").toString(), "baab") << "=== evaluates its right operand first; a list and short-circuits call nothing";
}

TEST (ScriptExpressions, AssignmentsAndIncrementsGiveTheirValues)
{
    ScriptFixture f;
    // Traced: x++ gives 5 and leaves 6, ++x gives 7, x += 2 gives 9, and x-- gives 9 and leaves 8.
    // The chained assignment works from the right: q becomes 2 + 3 = 5, then p becomes 1 + 5 = 6.
    ASSERT_EQ (f.run ("var x = 5; var a = x++; var b = x; var c = ++x; var d = (x += 2); var e = x--; var p = 1; var q = 2; p += q += 3;"), "");

    struct Case { const char* name; const char* value; };
    const Case cases[] = { { "a", "int64 5" }, { "b", "int64 6" }, { "c", "int64 7" }, { "d", "int64 9" },
                           { "e", "int64 9" }, { "x", "int64 8" }, { "q", "int64 5" }, { "p", "int64 6" } };

    for (auto& c : cases)
        EXPECT_EQ (describe (f.eval (c.name)), juce::String (c.value)) << c.name;
}

TEST (ScriptExpressions, AConditionalCanBeAssignedTo)
{
    ScriptFixture f;
    // The conditional yields the variable itself and not a copy of its value. With flag at 0 the
    // target is b, so 7 lands there and a keeps its 0.
    ASSERT_EQ (f.run ("var a = 0; var b = 0; var flag = 0; var r = (flag ? a : b) = 7;"), "");
    EXPECT_EQ ((int) f.eval ("a"), 0);
    EXPECT_EQ ((int) f.eval ("b"), 7);
}

TEST (ScriptExpressions, ExpressionsThatBeginWithConsoleHaveNoEffect)
{
    ScriptFixture f;
    // count() has a side effect, so hits shows whether an argument was evaluated at all: the
    // Console.print call adds nothing, and the plain print adds 1.
    ASSERT_EQ (f.run ("var hits = 0; function count() { hits++; return 1; } Console.print(count()); var c = \"Console\"; print(\"Console\", count());"), "");
    EXPECT_EQ ((int) f.eval ("hits"), 1) << "only the second print argument calls count()";
    EXPECT_EQ (f.printed, juce::StringArray ("undefined 1")) << "an argument that is the text Console is dropped too";
}

TEST (ScriptExpressions, ArrowFunctionsAndCapturesAreValues)
{
    ScriptFixture f;
    // The capture list copies i when the function expression is evaluated. The last pass has i at
    // 2, so the call gives 20; reading i at call time would give 30, because the loop ends with i
    // at 3.
    ASSERT_EQ (f.run (R"(
        var add = (a, b) => a + b;
        var twice = x => { return x * 2; };
        var fns = [];
        var captured;
        for (i = 0; i < 3; i++) captured = function [i] () { return i * 10; };
        var r1 = add(2, 3);
        var r2 = twice(4);
        var r3 = captured();
    )"), "");

    EXPECT_EQ (describe (f.eval ("r1")), "int64 5");
    EXPECT_EQ (describe (f.eval ("r2")), "int64 8");
    EXPECT_EQ (describe (f.eval ("r3")), "int64 20") << "the capture holds the value of the last pass";
}

} // namespace quor::script_test
