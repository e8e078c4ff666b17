#pragma once

#include "tools/blur/ShadowParameters.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Turns the loose values scripts pass (numbers, texts, arrays, objects) into geometry,
    colours, justifications, cursors, key presses and shadow parameters, so that every
    script entry point accepts the same forms and reports the same messages.

    Functions that take a juce::Result* write a failure into it (when given) and still
    return a defined default; the caller decides whether to raise it as a script error.

    Safety: rectangle and point arrays whose numbers are not finite, or (for integer
    rectangles) outside the int range, are refused with "Rectangle values must be finite
    numbers" / "Point values must be finite numbers" and the empty default, since the
    narrowing casts would be undefined.

    Threads: no shared mutable state; the name lists are function-local statics built
    once under the compiler's initialisation guard, then only read.
*/

juce::Rectangle<int> getIntRectangleFromVar (const juce::var& value, juce::Result* result = nullptr);
juce::Rectangle<float> getRectangleFromVar (const juce::var& value, juce::Result* result = nullptr);

/** An array of four doubles x, y, width, height. */
juce::var rectangleToVar (juce::Rectangle<float> area);

juce::Point<float> getPointFromVar (const juce::var& value, juce::Result* result = nullptr);

/** The flags of one of the 11 names ("left" ... "bottomRight"); an unknown name gives
    centred (36) and "Justification not found: <name>". Case matters. */
juce::Justification getJustificationFromVar (const juce::String& name, juce::Result* result = nullptr);
juce::StringArray getJustificationNames();

/** Integers: their low 32 bits; "0x..." texts read digit by digit (missing leading
    digits read as F); other texts as decimal integers; anything else transparent black. */
juce::Colour getColourFromVar (const juce::var& value);

/** The 20 names in the order of juce::MouseCursor::StandardCursorType. */
juce::StringArray getMouseCursorNames();

/** "path" with a path object: its text form; "color": "#AARRGGBB"; else unchanged. The
    path object is not built yet, so "path" passes every value unchanged for now. */
juce::var convertStyleSheetPropertyValue (const juce::var& value, const juce::String& type);

blur::ShadowParameters getShadowParametersFromVar (const juce::var& value, juce::Result* result = nullptr);

/** A key description ("shift + A") or an object {keyCode, shift, cmd/ctrl, alt, character}. */
juce::KeyPress getKeyPressFromVar (const juce::var& value, juce::Result* result = nullptr);

/** "" for a message that starts with "Line", else the text before the first "-", trimmed. */
juce::String getLocationFromErrorMessage (const juce::String& message);

/** A script object's validity as a bool; void for values that hold none. */
juce::var checkValidObjectFromVar (const juce::var& value);

} // namespace quor
