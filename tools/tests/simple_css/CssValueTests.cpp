/*
 * Checks the readers that turn the text of a style value into lengths, value kinds, stored
 * strings, colours, gradients and timing. Nearly all tests are tables of text and expected result,
 * calling one reader directly; the transition cases at the end go through the whole parser
 * instead. Malformed text has a fixed fallback rather than an error, such as 0, the font size or a
 * transparent colour, and the tables pin these fallbacks as firmly as the ordinary results.
 */
#include <gtest/gtest.h>

#include "tools/simple_css/Colours.h"
#include "tools/simple_css/ExpressionParser.h"
#include "tools/simple_css/TimingFunctions.h"
#include "tools/simple_css/ValueTypes.h"
#include "tools/tests/simple_css/CssTestSupport.h"

namespace
{
using namespace quor::simple_css;

TEST (CssLengths, EvaluateAgainstTheirContext)
{
    struct Case { const char* text; bool useWidth; float expected; };
    // The flag picks the axis for percentages and auto, while vh uses the height even when the
    // width is chosen: 10vh of 80 is 8. clamp takes its lower limit, value and upper limit in that
    // order, so clamp(10px, 5px, 20px) is 10. Functions nest: min(50%, 30px) compares 100 with 30,
    // and adding 1px gives 31. Division by zero and a number too large for a double both give 0,
    // and a missing closing bracket is tolerated.
    const Case cases[] = {
        { "50%", true, 100.0f },               // 200 wide
        { "50%", false, 40.0f },               // 80 high
        { "2em", true, 32.0f },
        { "1.5rem", true, 24.0f },
        { "auto", true, 200.0f },
        { "auto", false, 80.0f },
        { "10vh", true, 8.0f },
        { "12px", true, 12.0f },
        { "-3px", true, -3.0f },
        { "7", true, 7.0f },
        { "calc(100% - 10px)", true, 190.0f },
        { "calc(10px / 0px)", true, 0.0f },
        { "calc(10px * 3)", true, 30.0f },
        { "calc(10px)", true, 10.0f },
        { "calc(10px, 4px, 6px)", true, 4.0f },
        { "max(-5px, -10px)", true, -5.0f },
        { "min(5px, 10px, 2px)", true, 2.0f },
        { "clamp(10px, 5px, 20px)", true, 10.0f },
        { "clamp(10px, 15px, 20px)", true, 15.0f },
        { "clamp(10px, 25px, 20px)", true, 20.0f },
        { "calc(min(50%, 30px) + 1px)", true, 31.0f },
        { "cover", true, 0.0f },
        { "mystery(1px)", true, 16.0f },       // unknown function: the font size
        { "calc", true, 0.0f },
        { "calc(1px", true, 1.0f },
        { "", true, 0.0f },
        { "1e400px", true, 0.0f },
    };

    for (const auto& c : cases)
    {
        const ExpressionParser::Context context { c.useWidth, { 0.0f, 0.0f, 200.0f, 80.0f }, 16.0f };
        EXPECT_FLOAT_EQ (ExpressionParser::evaluate (c.text, context), c.expected) << c.text;
    }

    // Angles come out in radians and need no area, which is empty here.
    const ExpressionParser::Context context { true, {}, 16.0f };
    EXPECT_NEAR (ExpressionParser::evaluate ("90deg", context), juce::MathConstants<float>::halfPi, 1e-6f);
}

TEST (CssLengths, DeepNestingEndsWithTheFontSizeNotACrash)
{
    // The brackets are left open on purpose of depth alone: 5000 levels have to end in a fallback
    // value instead of using up the call stack.
    juce::String text;
    for (int i = 0; i < 5000; ++i)
        text << "calc(";
    text << "1px";

    // A font size of 13 tells the fallback apart from both 0 and the innermost 1px.
    const ExpressionParser::Context context { true, {}, 13.0f };
    EXPECT_FLOAT_EQ (ExpressionParser::evaluate (text, context), 13.0f);
}

TEST (CssValueTypes, ClassificationTable)
{
    struct Case { const char* text; ValueType expected; };
    // A sign is accepted in front of a number with a unit but not in front of a bare one, and a
    // bare number must start with a digit. Colour names are matched by exact case, so "Red" is
    // Undefined. A variable is recognised before the text inside it is looked at: "var(--red)" is
    // no colour.
    const Case cases[] = {
        { "10px", ValueType::Size }, { "50%", ValueType::Size }, { "1.5em", ValueType::Size }, { "-2px", ValueType::Size },
        { "2", ValueType::Number }, { "0.5", ValueType::Number }, { "0xFFFF0000", ValueType::Number },
        { "-2", ValueType::Undefined }, { ".5", ValueType::Undefined }, { "hsla(0,0,0,1)", ValueType::Undefined },
        { "#fff", ValueType::Colour }, { "rgb(1,2,3)", ValueType::Colour }, { "rgba(0,0,0,0.5)", ValueType::Colour },
        { "hsl(10,20,30)", ValueType::Colour }, { "lemonchiffon", ValueType::Colour }, { "Red", ValueType::Undefined },
        { "linear-gradient(red, blue)", ValueType::Gradient }, { "var(--x)", ValueType::Variable },
        { "var(--red)", ValueType::Variable }, { "", ValueType::Undefined }, { "solid", ValueType::Undefined },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getValueType (c.text), c.expected) << c.text;
}

TEST (CssValueTypes, StoredForms)
{
    struct Case { const char* text; ValueType type; const char* expected; };
    // Colours are stored as eight hex digits with alpha first, so "#00f" becomes 0xFF0000FF. The
    // type passed in decides what an unknown word turns into: as a Colour it becomes transparent,
    // as Undefined it stays as written. Text that contains var() is kept whole whatever the type,
    // because its value is not known at this point.
    const Case cases[] = {
        { "red", ValueType::Undefined, "0xFFFF0000" },
        { "#00f", ValueType::Undefined, "0xFF0000FF" },
        { "transparent", ValueType::Colour, "0x00000000" },
        { "nosuchcolour", ValueType::Colour, "0x00000000" },
        { "var(--t)", ValueType::Time, "var(--t)" },
        { "calc(var(--a) + 1px)", ValueType::Undefined, "calc(var(--a) + 1px)" },
        { "10px", ValueType::Undefined, "10px" },
        { "Inherit", ValueType::Undefined, "Inherit" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processValue (c.text, c.type), juce::String (c.expected)) << c.text;

    struct TimeCase { const char* text; double seconds; };
    // Times are stored in seconds and a bare number already counts as seconds. Milliseconds are
    // taken as whole numbers, so 1.5ms is stored as 0.001.
    const TimeCase times[] = { { "150ms", 0.15 }, { "1.5ms", 0.001 }, { "0.5s", 0.5 }, { "2", 2.0 }, { "-1s", -1.0 } };

    for (const auto& t : times)
        EXPECT_DOUBLE_EQ (processValue (t.text, ValueType::Time).getDoubleValue(), t.seconds) << t.text;
}

TEST (CssValueTypes, ShorthandSuffixesTestColoursBeforeUnits)
{
    struct Case { PropertyType kind; const char* name; const char* value; const char* suffix; const char* stored; };
    // The suffix names the longhand property that a shorthand's value belongs to, and is empty
    // when the name is already complete, as with "border-color", or when the value fits no part,
    // as with "bold". A gradient gets "-color" even for a property of kind Other, where a plain
    // colour gets none.
    const Case cases[] = {
        { PropertyType::Border, "border", "2px", "-width", "2px" },
        { PropertyType::Border, "border", "dashed", "-style", "dashed" },
        { PropertyType::Border, "border-top", "red", "-color", "0xFFFF0000" },
        { PropertyType::Background, "background", "#fff", "-color", "0xFFFFFFFF" },
        { PropertyType::Other, "color", "red", "", "0xFFFF0000" },
        { PropertyType::Border, "border-color", "red", "", "0xFFFF0000" },
        { PropertyType::Layout, "padding", "4px", "", "4px" },
        { PropertyType::Border, "border", "bold", "", "bold" },
        { PropertyType::Background, "background", "linear-gradient(red, blue)", "-color", "linear-gradient(red, blue)" },
        { PropertyType::Other, "color", "linear-gradient(red, blue)", "-color", "linear-gradient(red, blue)" },
        // A colour name that contains "em" is a colour, not a width.
        { PropertyType::Border, "border", "lemonchiffon", "-color", "0xFFFFFACD" },
    };

    for (const auto& c : cases)
    {
        // The call rewrites its argument into the stored form, so each row needs its own String,
        // checked after the call. The value is converted even where the suffix is empty.
        juce::String value (c.value);
        EXPECT_EQ (getShorthandSuffix (c.kind, c.name, value), juce::String (c.suffix)) << c.name << " " << c.value;
        EXPECT_EQ (value, juce::String (c.stored)) << c.value;
    }
}

TEST (CssColours, ParseTable)
{
    struct Case { const char* text; juce::uint32 argb; };
    // Eight hex digits start with alpha, so "#80ff0000" is half-transparent red. An alpha argument
    // is limited to 0 to 1 and then scaled: 0.5 becomes 0x80 and 2 becomes 0xff. Missing channels
    // count as 0 while alpha stays full, so "rgb(10)" is 0xff0a0000 and even "rgb(" is opaque
    // black. Text that is no colour at all gives transparent black.
    const Case cases[] = {
        { "#fff", 0xffffffff }, { "#ff0000", 0xffff0000 }, { "#80ff0000", 0x80ff0000 }, { "#1234", 0x00ff1234 },
        { "rgb(255, 0, 0)", 0xffff0000 }, { "rgba(255, 0, 0, 0.5)", 0x80ff0000 }, { "rgba(0, 0, 0, 2)", 0xff000000 },
        { "rgba(0, 0, 0, -1)", 0x00000000 }, { "rgb(10)", 0xff0a0000 },
        // Channels clamp instead of wrapping (300 is not 44).
        { "rgb(300, 256, -4)", 0xffffff00 },
        { "hsl(0, 0, 255)", 0xffffffff }, { "hsl(0, 0, 0)", 0xff000000 }, { "hsla(0, 0, 0, 1)", 0xff000000 },
        { "transparent", 0x00000000 }, { "Red", 0x00000000 }, { "0xFFFF0000", 0x00000000 }, { "", 0x00000000 },
        { "rgb(", 0xff000000 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseColour (c.text).getARGB(), c.argb) << c.text;
}

TEST (CssColours, NamedTable)
{
    // The exact size is pinned, so adding or removing a name means changing this number too.
    EXPECT_EQ (getNumNamedColours(), 165);
    EXPECT_EQ (getNamedColour ("rebeccapurple"), std::make_pair (true, juce::Colour (0xff663399)));
    EXPECT_EQ (getNamedColour ("grey").second, getNamedColour ("gray").second);
    // Lookup is by exact case, and the first member of the pair tells a missing name from a colour
    // that happens to be transparent.
    EXPECT_FALSE (getNamedColour ("Gray").first);
    EXPECT_EQ (getNamedColourEntry (0).first, "black");
    EXPECT_EQ (getNamedColourEntry (15).first, "aqua");

    juce::StringArray names;
    // Entries 0 to 15, black to aqua, stand outside the alphabetical order, so the order is
    // checked from 16 on.
    for (int i = 16; i < getNumNamedColours(); ++i)
        names.add (getNamedColourEntry (i).first);

    // "transparent" sits between steelblue and tan, out of alphabetical order. Its place is
    // checked first and it is then removed, as the comparison with the sorted copy would fail on
    // it.
    const auto t = names.indexOf ("transparent");
    EXPECT_EQ (names[t - 1], "steelblue");
    EXPECT_EQ (names[t + 1], "tan");
    names.remove (t);

    auto sorted = names;
    sorted.sort (false);
    EXPECT_EQ (names, sorted);
}

TEST (CssGradients, DirectionsAndStops)
{
    // Width and height differ, so a mix-up of the two axes shows in the end points.
    const juce::Rectangle<float> area (0, 0, 100, 50);

    // A named direction runs along an edge or between corners: "to right" stays on y = 0.
    auto g = parseGradient (area, "to right, red, blue");
    EXPECT_EQ (g.point1, juce::Point<float> (0, 0));
    EXPECT_EQ (g.point2, juce::Point<float> (100, 0));
    ASSERT_EQ (g.getNumColours(), 2);
    EXPECT_EQ (g.getColour (0), juce::Colours::red);
    EXPECT_EQ (g.getColour (1), juce::Colour (0xff0000ff));
    EXPECT_EQ (g.getColourPosition (1), 1.0);

    // Without a direction the gradient runs from top to bottom, and a lone colour serves as both
    // ends.
    g = parseGradient (area, "red");
    EXPECT_EQ (g.point2, juce::Point<float> (0, 50));
    ASSERT_EQ (g.getNumColours(), 2);
    EXPECT_EQ (g.getColour (1), juce::Colours::red);

    g = parseGradient (area, "");
    ASSERT_EQ (g.getNumColours(), 2);
    EXPECT_EQ (g.getColour (0), juce::Colour());
    EXPECT_EQ (g.getColourPosition (0), 1.0);

    // One colour with two positions makes two stops, 0.2 and 0.8, which follow a stop at index 0.
    g = parseGradient (area, "to right, red 20% 80%");
    ASSERT_EQ (g.getNumColours(), 3);
    EXPECT_NEAR (g.getColourPosition (1), 0.2, 1e-9);
    EXPECT_NEAR (g.getColourPosition (2), 0.8, 1e-9);

    // Opposite directions cancel out and leave both points at the origin.
    g = parseGradient (area, "to top bottom, red, blue");
    EXPECT_EQ (g.point1, juce::Point<float>());
    EXPECT_EQ (g.point2, juce::Point<float>());

    // The commas inside rgba() must not split the stop; its alpha of 0.5 becomes 128.
    g = parseGradient (area, "to bottom left, rgba(0, 0, 0, 0.5), red");
    EXPECT_EQ (g.point1, juce::Point<float> (100, 0));
    EXPECT_EQ (g.point2, juce::Point<float> (0, 50));
    EXPECT_EQ (g.getColour (0).getAlpha(), 128);

    // An angle is measured clockwise from up and its line passes through the centre, so 90deg runs
    // along y = 50, unlike "to right". The points are computed from the angle, hence the
    // tolerance.
    g = parseGradient ({ 0, 0, 100, 100 }, "90deg, red, blue");
    EXPECT_NEAR (g.point1.x, 0.0f, 1e-3f);
    EXPECT_NEAR (g.point1.y, 50.0f, 1e-3f);
    EXPECT_NEAR (g.point2.x, 100.0f, 1e-3f);
    EXPECT_NEAR (g.point2.y, 50.0f, 1e-3f);
}

TEST (CssGradients, TextFormRoundTripsDirectionAndColours)
{
    const juce::Rectangle<float> area (0, 0, 100, 100);

    juce::ColourGradient up (juce::Colours::red, 0, 100, juce::Colour (0xff0000ff), 0, 0, false);
    EXPECT_EQ (gradientToString (area, up), "linear-gradient(to top, #ffff0000, #ff0000ff)");

    // A line down and to the right matches no named direction here, so it is written as an angle:
    // 135 degrees clockwise from up.
    juce::ColourGradient diagonal (juce::Colours::red, 0, 0, juce::Colour (0xff0000ff), 50, 50, false);
    EXPECT_EQ (gradientToString (area, diagonal), "linear-gradient(135deg, #ffff0000, #ff0000ff)");

    // parseGradient wants just the arguments, so the function name and the outer brackets are cut
    // off first.
    const auto back = parseGradient (area, gradientToString (area, up).fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false));
    EXPECT_EQ (back.point1, up.point1);
    EXPECT_EQ (back.point2, up.point2);
    EXPECT_EQ (back.getColour (1), up.getColour (1));
}

// JUCE's number reader adds up an exponent's digits in an int, so "1e4294967306" came out as
// 1e10 (a fuzzer found the overflow in a calc() literal). Every place a style text's number is
// read takes such a number as nothing, as it reads the same text with 0 in its place.
TEST (CssNumbers, AnExponentBeyondAnIntReadsAsZeroWhereverANumberIsRead)
{
    // The exponent is 2^32 + 10, which wraps round to 10 in 32 bits.
    const juce::String huge ("1e4294967306");
    const ExpressionParser::Context context { true, { 0.0f, 0.0f, 200.0f, 80.0f }, 16.0f };

    // What each reader makes of a text with the number in it, as a string to compare.
    struct Case { const char* what; const char* text; std::function<juce::String (const juce::String&)> read; };

    const auto transition = [] (bool delay)
    {
        // The flag is captured by value because the returned reader outlives this call.
        return [delay] (const juce::String& text)
        {
            // The number travels through a one-rule sheet, whose rule is then entry 0 of the
            // collection. parseSheet records a parse failure but does not stop the test.
            const auto collection = test::parseSheet ("div { opacity: 0.5; transition: " + text + "; }");
            const auto t = collection.list[0]->getPropertyValue ({ "opacity", 0 }).transition;
            return juce::String (delay ? t.delay : t.duration);
        };
    };

    const Case cases[] = {
        { "a length", "#px", [&] (const juce::String& t) { return juce::String (ExpressionParser::evaluate (t, context)); } },
        { "a calc() term", "calc(#px + 1px)", [&] (const juce::String& t) { return juce::String (ExpressionParser::evaluate (t, context)); } },
        { "an rgba() alpha", "rgba(10, 20, 30, #)", [] (const juce::String& t) { return juce::String::toHexString ((int) parseColour (t).getARGB()); } },
        { "a cubic-bezier() point", "cubic-bezier(0.5, #, 0.5, 1)",
          [] (const juce::String& t) { return juce::String (getTimingFunction (t) (0.25)); } },
        { "a transition's duration", "opacity #s", transition (false) },
        { "a transition's delay", "opacity 1s ease #s", transition (true) },
    };

    // "#" marks the place of the number. Each text is read twice, with the huge number and with 0,
    // and the two results are compared with each other, so no row needs an expected value.
    for (const auto& c : cases)
    {
        const juce::String text (c.text);
        EXPECT_EQ (c.read (text.replace ("#", huge)), c.read (text.replace ("#", "0"))) << c.what;
    }
}

} // namespace
