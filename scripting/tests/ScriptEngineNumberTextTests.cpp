// A text that a script hands where a number is read: JUCE's number reader sums an exponent's
// digits in an int without a check, so an exponent past that range must read as 0, as the text
// "0" does, wherever the engine, the built-ins or the value conversions take a number.

#include "ScriptTestSupport.h"
#include "scripting_base/api/ScriptValueConversions.h"
#include "tools/complex_data/VariantBuffer.h"

#include <functional>

namespace script_engine_number_text_tests
{

using quor::script_test::ScriptFixture;
using quor::script_test::describe;

const char* const overflowingText = "1e4294967306";

/** What the code leaves in r (or its located error), with every $ standing for the text. */
juce::String outcomeWithText (const juce::String& code, const char* text, const std::function<void (ScriptFixture&)>& prepare = {})
{
    ScriptFixture f;

    if (prepare)
        prepare (f);

    const auto error = f.run ("var r = 0; " + code.replace ("$", juce::String ("\"") + text + "\""));
    return error.isNotEmpty() ? "error: " + error : describe (f.eval ("r"));
}

TEST (ScriptNumberText, MathArgumentsReadAnOverflowingExponentAsTheTextZero)
{
    const char* const cases[] = {
        "r = Math.abs($);", "r = Math.toDegrees($);", "r = Math.toRadians($);",
        "r = Math.pow($, 2);", "r = Math.pow(2, $);", "r = Math.sqr($);", "r = Math.sqrt($);",
        "r = Math.ceil($);", "r = Math.floor($);", "r = Math.fmod($, 3);", "r = Math.fmod(7, $);",
        "r = Math.isinf($);", "r = Math.isnan($);", "r = Math.sanitize($);", "r = Math.round($);",
        "r = Math.min($, 5);", "r = Math.min(5, $);", "r = Math.max($, -5);", "r = Math.max(-5, $);",
        "r = Math.range($, -5, 5);", "r = Math.range(0.5, $, 5);", "r = Math.range(0.5, -5, $);",
        "r = Math.sign($);",
        "r = Math.smoothstep($, -1, 1);", "r = Math.smoothstep(0.5, $, 1);", "r = Math.smoothstep(0.5, -1, $);",
        "r = Math.wrap($, 7);", "r = Math.wrap(5, $);",
        "r = Math.skew($, 10, 5);", "r = Math.skew(0, $, 5);", "r = Math.skew(0, 10, $);",
        "r = Math.sin($);", "r = Math.cos($);", "r = Math.tan($);", "r = Math.atan($);", "r = Math.tanh($);",
        "r = Math.sinh($);", "r = Math.exp($);", "r = Math.log($);", "r = Math.log10($);",
        "r = Math.from0To1($, { min: 0, max: 10 });", "r = Math.to0To1($, { min: 0, max: 10 });",
        "r = Math.from0To1(0.5, { min: -10, max: $ });", "r = Math.from0To1(0.5, { min: $, max: 10 });",
        "r = Math.from0To1(0.5, { min: 0, max: 10, stepSize: $ });",
        "r = Math.from0To1(0.5, { min: -10, max: 10, middlePosition: $ });",
        "r = Math.from0To1(0.5, { MinValue: -10, MaxValue: $ });", "r = Math.from0To1(0.5, { MinValue: 0, MaxValue: 10, SkewFactor: $ });",
        "r = Math.to0To1(3, { Start: $, End: 10 });", "r = Math.to0To1(3, { Start: -10, End: $ });",
    };

    for (const auto* code : cases)
        EXPECT_EQ (outcomeWithText (code, overflowingText), outcomeWithText (code, "0")) << code;
}

// A sort's compare function may answer with a text: it is read as a number as everywhere else
// (JUCE's var comparison read it with its own reader, so "-1e4294967306" read as -1e10 and
// every pair as out of order both ways).
TEST (ScriptNumberText, ASortCompareFunctionAnsweringATextReadsItAsTheTextZero)
{
    for (const auto* answer : { "-1e4294967306", "1e4294967306" })
    {
        const juce::String code = "r = [3, 1, 2, 5, 4]; r.sort(function(a, b) { return $; }); r = r.join(',');";
        const juce::String zero = "\"0\"";
        EXPECT_EQ (outcomeWithText (code, answer), outcomeWithText (code.replace ("$", zero), "0")) << answer;
    }

    // A text answer that is a plain number orders as that number.
    EXPECT_EQ (outcomeWithText ("r = [3, 1, 2]; r.sort(function(a, b) { return a < b ? \"-1\" : \"1\"; }); r = r.join(',');", "0"),
               outcomeWithText ("r = [3, 1, 2]; r.sort(function(a, b) { return a < b ? -1 : 1; }); r = r.join(',');", "0"));
}

TEST (ScriptNumberText, SampleStoresAndBufferArithmeticReadAnOverflowingExponentAsTheTextZero)
{
    const auto withBuffer = [] (ScriptFixture& f)
    {
        auto* b = new quor::VariantBuffer (3);

        for (int i = 0; i < 3; ++i)
            (*b)[i] = (float) (i + 1);

        f.engine.registerNativeObject ("a", b);
    };

    const char* const cases[] = {
        "a[0] = $; r = a[0];",
        "a[1] = $; r = a[1] + a[0];",
        "for (s in a) s = $; r = a[2];",
        "a + $; r = a[0];",
        "a - $; r = a[1];",
        "a * $; r = a[2];",
        "a << $; r = a[0];",
    };

    for (const auto* code : cases)
        EXPECT_EQ (outcomeWithText (code, overflowingText, withBuffer), outcomeWithText (code, "0", withBuffer)) << code;
}

TEST (ScriptNumberText, ValueConversionsReadAnOverflowingExponentAsTheTextZero)
{
    using Read = std::function<juce::String (const juce::var& text)>;
    const auto array = [] (std::initializer_list<juce::var> values) { return juce::var (juce::Array<juce::var> (values)); };
    const auto object = [] (const char* name, const juce::var& value)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty (name, value);
        return juce::var (o);
    };
    const auto withResult = [] (const juce::String& value, const juce::Result& r) { return value + " / " + r.getErrorMessage(); };

    struct Case { const char* name; Read read; };
    const Case cases[] = {
        { "clean float", [] (const juce::var& t) { return juce::String (quor::cleanFloatFromVar (t)); } },
        { "clamped int", [] (const juce::var& t) { return juce::String (quor::clampedIntFromVar (t)); } },
        { "cleaned rectangle", [&] (const juce::var& t)
          {
              auto r = juce::Result::ok();
              return withResult (quor::getCleanedRectangleFromVar (array ({ 1, t, 2, 3 }), &r).toString(), r);
          } },
        { "cleaned point", [&] (const juce::var& t)
          {
              auto r = juce::Result::ok();
              return withResult (quor::getCleanedPointFromVar (array ({ t, 4 }), &r).toString(), r);
          } },
        { "shadow radius", [&] (const juce::var& t) { return juce::String (quor::getShadowParametersFromVar (object ("Radius", t)).radius); } },
        { "shadow spread", [&] (const juce::var& t) { return juce::String (quor::getShadowParametersFromVar (object ("Spread", t)).spread); } },
        { "key code", [&] (const juce::var& t)
          {
              auto r = juce::Result::ok();
              return withResult (juce::String (quor::getKeyPressFromVar (object ("keyCode", t), &r).getKeyCode()), r);
          } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.read (juce::var (overflowingText)), c.read (juce::var ("0"))) << c.name;
}

} // namespace script_engine_number_text_tests
