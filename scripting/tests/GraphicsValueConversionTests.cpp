/*
 * Checks how loose script values become JUCE rectangles, points, colours, cursors, shadows and key
 * presses, and what comes back when a value does not fit. For bad input the converters return a
 * fallback value and write a message into the optional juce::Result passed by pointer. The tests
 * reuse one Result and set it back to ok where an earlier failure would blur the next check.
 */
#include "scripting_base/api/ScriptValueConversions.h"

#include <gtest/gtest.h>
#include <limits>

using namespace quor;

namespace
{
    juce::var arr (std::initializer_list<juce::var> values) { return juce::Array<juce::var> (values); }
}

TEST (ScriptValueConversions, RectanglesAndPoints)
{
    struct Row { juce::var value; juce::Rectangle<int> expected; const char* error; };
    // Decimals are cut, not rounded: 3.9 gives 3. The 1.0e12 row is finite but beyond an int, and
    // is refused with the same message as infinity and NaN.
    const Row rows[] = {
        { arr ({ 10, 20, 30, 40 }), { 10, 20, 30, 40 }, "" },
        { arr ({ 1.7, 2.2, 3.9, 4.5 }), { 1, 2, 3, 4 }, "" },
        { arr ({ 10, 20, 30 }), {}, "Rectangle array needs 4 elements" },
        { 5, {}, "Rectangle data is not an array" },
        { arr ({ 0, 0, std::numeric_limits<double>::infinity(), 1 }), {}, "Rectangle values must be finite numbers" },
        { arr ({ 0, 0, 1.0e12, 1 }), {}, "Rectangle values must be finite numbers" },
        { arr ({ 0, 0, std::nan (""), 1 }), {}, "Rectangle values must be finite numbers" },
    };

    for (auto& r : rows)
    {
        auto result = juce::Result::ok();
        EXPECT_EQ (getIntRectangleFromVar (r.value, &result), r.expected) << r.value.toString();
        EXPECT_EQ (result.getErrorMessage(), r.error);
    }

    auto result = juce::Result::ok();
    EXPECT_EQ (getRectangleFromVar (arr ({ 0.5, 1, 2, 3 })), juce::Rectangle<float> (0.5f, 1, 2, 3));
    EXPECT_EQ (getPointFromVar (arr ({ 3.5 }), &result), juce::Point<float>());
    EXPECT_EQ (result.getErrorMessage(), "Point array needs 2 elements");
    EXPECT_EQ (getPointFromVar (arr ({ 1, std::nan ("") }), &result), juce::Point<float>());
    EXPECT_EQ (getPointFromVar (arr ({ 3, 4 })), juce::Point<float> (3, 4));
    EXPECT_EQ (rectangleToVar ({ 1, 2, 3, 4 }).size(), 4);
}

TEST (ScriptValueConversions, JustificationsColoursAndCursors)
{
    auto result = juce::Result::ok();
    // JUCE's flags add up: horizontally centred 4 plus vertically centred 32 is 36, and right 2
    // plus bottom 16 is 18.
    EXPECT_EQ (getJustificationFromVar ("centred", &result).getFlags(), 36);
    EXPECT_EQ (getJustificationFromVar ("bottomRight", &result).getFlags(), 18);
    EXPECT_TRUE (result.wasOk());
    // An unknown name falls back to centred, so the flags look like a success and only the result
    // tells the two apart.
    EXPECT_EQ (getJustificationFromVar ("centredLeft", &result).getFlags(), 36);
    EXPECT_EQ (result.getErrorMessage(), "Justification not found: centredLeft");
    result = juce::Result::ok();
    getJustificationFromVar ("Left", &result);
    EXPECT_TRUE (result.failed()) << "case matters";
    EXPECT_EQ (getJustificationNames().size(), 11);

    const juce::Colour expected (0xFF112233);
    // The cast keeps the value positive at 4279312947, which an int cannot hold. Read as signed 32
    // bits the same pattern is -15654349, the decimal text tested below.
    EXPECT_EQ (getColourFromVar ((juce::int64) 0xFF112233), expected);
    EXPECT_EQ (getColourFromVar ("0xFF112233"), expected);
    EXPECT_EQ (getColourFromVar ("-15654349"), expected);
    // The same number held as a double does not convert and gives transparent black.
    EXPECT_EQ (getColourFromVar ((double) 0xFF112233), juce::Colour (0u));
    // Short hex text ends up filled with F from the left to eight digits: 0xFF0000 becomes opaque
    // red, 0x12 becomes 0xFFFFFF12.
    EXPECT_EQ (getColourFromVar ("0xFF0000"), juce::Colour (0xFFFF0000));
    EXPECT_EQ (getColourFromVar ("0x12"), juce::Colour (0xFFFFFF12));
    // The limit 0x7FFFFFFFFFFFFFFF has its low 32 bits all set, hence opaque white.
    EXPECT_EQ (getColourFromVar ("99999999999999999999999"), juce::Colour ((juce::uint32) 0xFFFFFFFF)) << "held at the 64-bit limit";

    EXPECT_EQ (convertStyleSheetPropertyValue ((juce::int64) 0x80FF0000, "color").toString(), "#80FF0000");
    EXPECT_EQ ((int) convertStyleSheetPropertyValue (5, "path"), 5);

    const auto cursors = getMouseCursorNames();
    ASSERT_EQ (cursors.size(), 20);
    // The enum value is the index, so the names must stay in the order of JUCE's standard cursor
    // types.
    EXPECT_EQ (cursors[juce::MouseCursor::PointingHandCursor], "PointingHandCursor");
    EXPECT_EQ (cursors[juce::MouseCursor::BottomRightCornerResizeCursor], "BottomRightCornerResizeCursor");
}

TEST (ScriptValueConversions, ShadowsKeysAndLocations)
{
    // The var made from this raw pointer counts references and frees the object.
    auto* o = new juce::DynamicObject();
    o->setProperty ("Radius", 5);
    const auto shadow = getShadowParametersFromVar (juce::var (o));
    EXPECT_EQ (shadow.colour, juce::Colour (0xFF000000));
    EXPECT_EQ (shadow.radius, 5);
    EXPECT_EQ (shadow.offset, juce::Point<int>());
    EXPECT_FALSE (shadow.inner);

    auto result = juce::Result::ok();
    const auto failed = getShadowParametersFromVar ("text", &result);
    EXPECT_EQ (failed.radius, 1);
    EXPECT_EQ (result.getErrorMessage(), "shadowData needs to be a JSON object with the shadow parameters");

    auto* k = new juce::DynamicObject();
    k->setProperty ("keyCode", 65);
    k->setProperty ("shift", true);
    k->setProperty ("ctrl", true);
    result = juce::Result::ok();
    const auto key = getKeyPressFromVar (juce::var (k), &result);
    EXPECT_EQ (key.getKeyCode(), 65);
    // Shift is 1 and ctrl is 2 in JUCE's modifier flags, so both together give 3.
    EXPECT_EQ (key.getModifiers().getRawFlags(), 3);
    EXPECT_TRUE (result.wasOk());

    auto* c = new juce::DynamicObject();
    c->setProperty ("character", "x");
    // A character without a keyCode is kept in the key press, yet the result reports a failure.
    const auto charOnly = getKeyPressFromVar (juce::var (c), &result);
    EXPECT_EQ (charOnly.getKeyCode(), 0);
    EXPECT_EQ (charOnly.getTextCharacter(), 'x');
    EXPECT_EQ (result.getErrorMessage(), "not a valid key code");

    result = juce::Result::ok();
    getKeyPressFromVar (5, &result);
    EXPECT_EQ (result.getErrorMessage(), "invalid keypress information, use a JSON or a string");

    EXPECT_EQ (getLocationFromErrorMessage ("Line 3: oops"), "");
    // The location is the text in front of " - Line"; a message that starts with the line has
    // none.
    EXPECT_EQ (getLocationFromErrorMessage ("Main - Line 10"), "Main");
    EXPECT_TRUE (checkValidObjectFromVar (5).isVoid());
}
