#pragma once

#include "tools/blur/ShadowParameters.h"
#include "tools/dispatch/DispatchTypes.h"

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

/** Script values that stand for a vector path (the Path object) and give its Base64 form. */
class Base64PathValue
{
public:
    virtual ~Base64PathValue() = default;
    virtual juce::String toBase64() const = 0;
};

/** "path" with a path value (Base64PathValue): its Base64 text; "color": "#AARRGGBB"; else
    unchanged. */
juce::var convertStyleSheetPropertyValue (const juce::var& value, const juce::String& type);

// Number cleaning of the graphics and path objects ===================================

/** The value as a 32-bit float, replaced by 0 unless it is a normal finite float (zero,
    subnormal, infinite and NaN all give 0). */
float cleanFloatFromVar (const juce::var& value) noexcept;
float cleanFloat (float f) noexcept;

/** The value as an int: NaN gives 0, numbers beyond the int range the nearest limit. */
int clampedIntFromVar (const juce::var& value) noexcept;

/** [x, y, width, height] with each element cleaned; no array of four elements gives the
    empty rectangle and "Rectangle data is not an array" / "Rectangle array needs 4
    elements". */
juce::Rectangle<float> getCleanedRectangleFromVar (const juce::var& value, juce::Result* result = nullptr);

/** [x, y] with each element cleaned; otherwise (0, 0) and "Point is not an array" / "Point
    array needs 2 elements". */
juce::Point<float> getCleanedPointFromVar (const juce::var& value, juce::Result* result = nullptr);

blur::ShadowParameters getShadowParametersFromVar (const juce::var& value, juce::Result* result = nullptr);

/** A key description ("shift + A") or an object {keyCode, shift, cmd/ctrl, alt, character}. */
juce::KeyPress getKeyPressFromVar (const juce::var& value, juce::Result* result = nullptr);

/** "" for a message that starts with "Line", else the text before the first "-", trimmed. */
juce::String getLocationFromErrorMessage (const juce::String& message);

/** A script object's validity as a bool; void for values that hold none. */
juce::var checkValidObjectFromVar (const juce::var& value);

} // namespace quor

namespace quor::ScriptingObjects
{

/** The index of the name among getMouseCursorNames (an exact match); an unknown name gives
    2 (the normal cursor) and, when an error text is given, sets it to "Unknown Cursor name.
    Use the JUCE enum as string". */
int getMouseCursorFromName (const juce::String& name, juce::String* errorText = nullptr);

/** [x, y] as two doubles. */
juce::var pointToVar (juce::Point<float> p);

} // namespace quor::ScriptingObjects

namespace quor::ScriptingApi
{

/** The global API class names the code tokenisers know: "Engine", "Console", "Content",
    "Colours", "Sampler", "Synth", "Math", "Settings", "Server", "FileSystem", "Message",
    "Date". */
juce::StringArray getApiClassNames();

} // namespace quor::ScriptingApi

namespace quor::dispatch
{

/** The dispatch type a script's notification argument asks for: 911 (SyncNotification) sync,
    912 (AsyncNotification) async, 913 (AsyncHiPriorityNotification) asyncHiPriority, compared
    by the value's integer form (911.5 counts as 911); any other true value sync; a false value
    dontDispatch when noNotificationForFalse is set, else async. */
DispatchType getDispatchTypeFromScriptArgument (const juce::var& value, bool noNotificationForFalse);

/** Whether the value asks for a synchronous notification (the flag clear). */
bool isSyncNotification (const juce::var& value);

/** The script value of a dispatch type: allQueues true, sync 911, async 912, asyncHiPriority
    913, anything else false. */
juce::var getScriptArgumentFromDispatchType (DispatchType type);

} // namespace quor::dispatch
