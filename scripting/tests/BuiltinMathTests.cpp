/*
 * Runs the script Math object by looking up a name to get a slot and an argument count, then
 * passing a plain array of values to that slot. callMath does both steps for one function, and
 * expectSame compares the type of a result along with its value. The tests built on them cover
 * number functions, range objects, random bounds and constants.
 */
#include <gtest/gtest.h>
#include "scripting_base/builtins/MathClass.h"

namespace builtin_math_tests
{

using Args = juce::Array<juce::var>;

juce::var callMath (const char* name, const Args& args = {})
{
    static quor::MathClass math;
    int slot = -1, numArgs = -1;
    EXPECT_TRUE (math.findFunction (name, slot, numArgs)) << name;
    EXPECT_EQ (numArgs, args.size()) << name;
    // A case may pass five arguments at most.
    juce::var buffer[5];

    for (int i = 0; i < args.size(); ++i)
        buffer[i] = args[i];

    return math.callFunction (slot, buffer, numArgs);
}

void expectSame (const juce::var& actual, const juce::var& expected, const char* what)
{
    // The type needs its own check because juce::var compares numbers across types: the int 2
    // equals the double 2.0.
    EXPECT_TRUE (actual.hasSameTypeAs (expected)) << what << ": " << actual.toString();

    // NaN is unequal to itself, so EXPECT_EQ could not pass for it.
    if (expected.isDouble() && std::isnan ((double) expected))
        EXPECT_TRUE (std::isnan ((double) actual)) << what;
    else
        EXPECT_EQ (actual, expected) << what;
}

TEST (BuiltinMath, RoundingAndIntegerPreservingFunctions)
{
    const double nan = std::nan ("");
    struct Case { const char* name; Args args; juce::var expected; };

    // Halves round to the even neighbour (2.5 to 2, 3.5 to 4) and come back as ints. min stays an
    // int if both arguments are ints, and with a NaN it gives its first argument. range follows
    // the type of its value, so 2 between 1.9 and 3.7 stays an int. smoothstep with reversed edges
    // gives 0.
    const Case cases[] = {
        { "round", { 2.5 }, 2 }, { "round", { 3.5 }, 4 }, { "round", { -2.5 }, -2 }, { "round", { 7 }, 7 }, { "round", { 2.4999 }, 2 },
        { "abs", { -3 }, 3 }, { "abs", { -3.5 }, 3.5 },
        { "min", { 1, 2.5 }, 1.0 }, { "min", { 1, 2 }, 1 }, { "min", { nan, 1 }, nan }, { "min", { 1, nan }, 1.0 },
        { "max", { 1, 2 }, 2 }, { "max", { 1.5, 2 }, 2.0 },
        { "range", { 5, 0, 3 }, 3 }, { "range", { 0.5, 1, 3 }, 1.0 }, { "range", { 2, 1.9, 3.7 }, 2 },
        { "sign", { -4 }, -1 }, { "sign", { -0.0 }, 0.0 }, { "sign", { nan }, 0.0 }, { "sign", { 2.5 }, 1.0 },
        { "smoothstep", { 5, 10, 0 }, 0.0 }, { "smoothstep", { 0.5, 0, 1 }, 0.5 }, { "smoothstep", { 2, 0, 1 }, 1.0 },
        { "wrap", { -1, 10 }, 9.0 }, { "wrap", { -10, 10 }, 0.0 }, { "wrap", { 12, 10 }, 2.0 },
        { "skew", { 0, 1, 0.25 }, 0.5 },
        { "sanitize", { 1e-310 }, 0.0 }, { "sanitize", { -2.0 }, -2.0 }, { "sanitize", { nan }, 0.0 },
        { "isnan", { nan }, true }, { "isinf", { -std::numeric_limits<double>::infinity() }, true },
        { "sqr", { 3 }, 9.0 }, { "fmod", { 7, 3 }, 1.0 }, { "ceil", { 1.2 }, 2.0 }, { "floor", { -1.2 }, -2.0 },
        { "pow", { 2, 10 }, 1024.0 },
    };

    for (const auto& c : cases)
        expectSame (callMath (c.name, c.args), c.expected, c.name);

    EXPECT_TRUE (std::isnan ((double) callMath ("sqrt", { -1 })));
}

TEST (BuiltinMath, RangeConversionsOfScriptRanges)
{
    auto range = [] (std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        auto* o = new juce::DynamicObject();
        for (auto& p : props) o->setProperty (p.first, p.second);
        return juce::var (o);
    };

    // With the usual power-curve skew, log(0.5) / log(0.1) is about 0.301, so 0.5 maps to 100 *
    // 0.5^(1 / 0.301) = 10.
    const auto centred = range ({ { "min", 0 }, { "max", 100 }, { "middlePosition", 10 } });
    EXPECT_NEAR ((double) callMath ("from0To1", { 0.5, centred }), 10.0, 1e-9);
    EXPECT_NEAR ((double) callMath ("to0To1", { 10, centred }), 0.5, 1e-9);

    const auto stepped = range ({ { "MinValue", 0 }, { "MaxValue", 10 }, { "StepSize", 1 } });
    // Steps snap downwards, not to the nearest: 0.37 is 3.7 on this range and gives 3. The way
    // back snaps first too, so 3.7 gives 0.3.
    EXPECT_DOUBLE_EQ ((double) callMath ("from0To1", { 0.37, stepped }), 3.0);
    EXPECT_DOUBLE_EQ ((double) callMath ("to0To1", { 3.7, stepped }), 0.3);

    const auto inverted = range ({ { "Start", 10 }, { "End", 20 }, { "Inverted", true } });
    // Inverting mirrors the normalised value: 0.25 becomes 0.75, and 10 + 0.75 * 10 = 17.5.
    EXPECT_DOUBLE_EQ ((double) callMath ("from0To1", { 0.25, inverted }), 17.5);
    EXPECT_DOUBLE_EQ ((double) callMath ("to0To1", { 17.5, inverted }), 0.25);

    // Not clamped, and anything else is the range 0 ... 1.
    EXPECT_DOUBLE_EQ ((double) callMath ("from0To1", { 1.5, stepped }), 15.0);
    EXPECT_DOUBLE_EQ ((double) callMath ("from0To1", { 0.25, 7 }), 0.25);
}

TEST (BuiltinMath, RandomNumbers)
{
    for (int i = 0; i < 200; ++i)
    {
        const double r = callMath ("random");
        EXPECT_GE (r, 0.0);
        EXPECT_LT (r, 1.0);

        // The upper bound is excluded; were 7 a fifth equally likely value, 200 draws would hardly
        // miss it.
        const int n = callMath ("randInt", { 3, 7 });
        EXPECT_GE (n, 3);
        EXPECT_LT (n, 7);

        // An empty or reversed span gives the first argument instead of an error.
        EXPECT_EQ (callMath ("randInt", { 5, 5 }), juce::var (5));
        EXPECT_EQ (callMath ("randInt", { 5, 2 }), juce::var (5));
    }
}

TEST (BuiltinMath, ConstantsAndConstantMethods)
{
    quor::MathClass math;
    EXPECT_EQ (math.getObjectName(), juce::Identifier ("Math"));

    struct Case { const char* name; double value; };
    for (auto c : { Case { "PI", 3.141592653589793 }, Case { "E", 2.718281828459045 }, Case { "SQRT2", 1.4142135623730951 },
                    Case { "SQRT1_2", 0.7071067811865476 }, Case { "LN2", 0.6931471805599453 }, Case { "LN10", 2.302585092994046 },
                    Case { "LOG2E", 1.4426950408889634 }, Case { "LOG10E", 0.4342944819032518 } })
        EXPECT_NEAR ((double) math.getConstantValue (math.findConstant (c.name)), c.value, 1e-15) << c.name;

    EXPECT_TRUE (math.isConstantMethod ("sin"));
    EXPECT_TRUE (math.isConstantMethod ("sanitize"));
    // The same arguments give a new result on each call, so these two must not count as constant.
    EXPECT_FALSE (math.isConstantMethod ("random"));
    EXPECT_FALSE (math.isConstantMethod ("randInt"));
}

} // namespace builtin_math_tests
