// "-x" is a negation: it changes the sign of a double zero. The parser built it as 0 - x,
// which gives +0 for x = 0.0, so -0.0 was +0 wherever it was written: Math.pow(-0.0, -1) gave
// Infinity and a value handed to the host as -0.0 lost its sign. Division does not show it:
// a zero divisor gives +Infinity whatever its sign (see ScriptExpressionTests).
#include "ScriptTestSupport.h"

#include <cmath>

namespace quor::script_test
{

TEST (ScriptNegation, EveryNegationKeepsTheSignOfZero)
{
    struct Row
    {
        const char* name;
        const char* setup;      // run first
        const char* expression; // gives a double zero
        bool negative;
    };

    const Row rows[] = {
        { "a literal", "", "-0.0", true },
        { "a literal in parentheses", "", "-(0.0)", true },
        { "a negated negative zero", "", "-(-0.0)", false },
        { "twice", "", "- -0.0", false },
        { "three times", "", "-(-(-0.0))", true },
        { "a variable", "var z = 0.0;", "-z", true },
        { "a variable holding a negative zero", "var z = -0.0;", "-z", false },
        { "a variable, in a product", "var z = 0.0;", "-z * 2", true },
        { "a variable, as an operand of a product", "var z = 0.0;", "2 * -z", true },
        { "a reg variable", "reg r = 0.0;", "-r", true },
        { "a constant", "const var C = -0.0;", "C", true },
        { "a constant's negation", "const var C = 0.0;", "-C", true },
        { "an inline function's parameter", "inline function neg(x) { return -x; }", "neg(0.0)", true },
        { "an inline function's local", "inline function neg(x) { local y = -x; return y; }", "neg(0.0)", true },
        { "a function's parameter", "function neg(x) { return -x; }", "neg(0.0)", true },
        { "a call's result", "", "-Math.abs(0.0)", true },
        { "an array element", "", "[1, -0.0][1]", true },
        { "an object value", "", "{v: -0.0}.v", true },
        { "a conditional's branch", "", "1 ? -0.0 : 1", true },
        { "a statement that begins with '-'", "var s = 1; -(s = -0.0);", "s", true },
        { "a value stored by an assignment", "var t = 1; t = -0.0;", "t", true },
        { "a compound assignment's operand", "var u = 0.0; u *= -1.0; u = -u; u = -u;", "u", true },
    };

    for (const auto& row : rows)
    {
        ScriptFixture f;
        ASSERT_EQ (f.run (row.setup), "") << row.name;

        try
        {
            const auto v = f.eval (row.expression);
            ASSERT_TRUE (v.isDouble()) << row.name << ": " << describe (v);
            EXPECT_EQ ((double) v, 0.0) << row.name;
            EXPECT_EQ (std::signbit ((double) v), row.negative) << row.name << ": " << row.expression;

            // What a script sees of the sign: 1 / x gives +Infinity for either zero.
            const auto reciprocal = (double) f.eval (juce::String ("Math.pow(") + row.expression + ", -1)");
            EXPECT_TRUE (std::isinf (reciprocal)) << row.name;
            EXPECT_EQ (reciprocal < 0, row.negative) << row.name << ": Math.pow(" << row.expression << ", -1)";
        }
        catch (const ScriptRoot::Error& e)
        {
            ADD_FAILURE() << row.name << " raised " << e.errorMessage;
        }
    }
}

// The negation is 0 - x for every other value: integers stay integers, a text is refused.
TEST (ScriptNegation, OtherValuesAreNegatedAsBefore)
{
    struct Row { const char* expression; const char* result; };
    const Row rows[] = {
        { "-0",          "int64 0" },
        { "-(0)",        "int64 0" },
        { "-3",          "int64 -3" },
        { "-(-3)",       "int64 3" },
        { "-2.5",        "double -2.5" },
        { "-true",       "int64 -1" },
        { "-undefined",  "int64 0" },
        { "-9223372036854775807 - 1", "int64 -9223372036854775808" },
    };

    for (const auto& row : rows)
    {
        ScriptFixture f;

        try
        {
            EXPECT_EQ (describe (f.eval (row.expression)), juce::String (row.result)) << row.expression;
        }
        catch (const ScriptRoot::Error& e)
        {
            ADD_FAILURE() << row.expression << " raised " << e.errorMessage;
        }
    }

    ScriptFixture f;

    try
    {
        f.eval ("-\"3\"");
        ADD_FAILURE() << "no error for a negated text";
    }
    catch (const ScriptRoot::Error& e)
    {
        EXPECT_EQ (e.errorMessage, "'-' is not allowed on the String type");
    }
}

} // namespace quor::script_test
