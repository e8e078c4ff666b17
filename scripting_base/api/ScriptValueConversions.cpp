/*
 * Converts loosely typed script values into the geometry, colours, key presses, shadows and
 * dispatch types that native code works with, and some of them back. Script input can have the
 * wrong type, the wrong size or numbers that do not fit, so conversions check or clamp a double
 * before narrowing it. There are two policies for arrays: the strict readers reject the whole
 * array for one bad number, while the cleaned readers replace that number by zero. Failures go
 * into an optional result together with a fallback value; nothing here throws an error itself.
 */
#include "scripting_base/api/ScriptValueConversions.h"
#include "tools/text/ParserTextCheck.h"
#include "scripting_base/api/ScriptingObject.h"

#include <cmath>
#include <limits>

namespace quor
{

namespace
{
    // Callers may pass a null result when they only want the fallback value.
    void fail (juce::Result* result, const juce::String& message)
    {
        if (result != nullptr)
            *result = juce::Result::fail (message);
    }

    void succeed (juce::Result* result)
    {
        if (result != nullptr)
            *result = juce::Result::ok();
    }

    /** Reads the elements of an array of the expected size as doubles; false with the
        caller's messages when the value is no array, has another size or holds a number
        outside [-limit, limit] (non-finite numbers included). */
    template <size_t N>
    bool readNumberArray (const juce::var& value, double (&numbers)[N], double limit, juce::Result* result,
                          const char* notArray, const char* wrongSize, const char* notFinite)
    {
        // Elements written before a failure stay in numbers, so callers must ignore the buffer
        // when this returns false.
        auto* array = value.getArray();

        if (array == nullptr)
        {
            fail (result, notArray);
            return false;
        }

        if (array->size() != (int) N)
        {
            fail (result, wrongSize);
            return false;
        }

        for (size_t i = 0; i < N; ++i)
        {
            const auto& element = array->getReference ((int) i);
            // Text elements go through the parser's own number reading and other types through the
            // var's cast, so ["10", 20] and [10, 20] can both be accepted.
            numbers[i] = element.isString() ? quor::parser_text::readNumber (element.toString()) : (double) element;

            // The finite test is needed beside the limit because a NaN compares false with
            // everything and would pass the second test alone.
            if (! std::isfinite (numbers[i]) || std::abs (numbers[i]) > limit)
            {
                fail (result, notFinite);
                return false;
            }
        }

        return true;
    }

    constexpr auto rectangleNotArray = "Rectangle data is not an array";
    constexpr auto rectangleSize = "Rectangle array needs 4 elements";
    constexpr auto rectangleNotFinite = "Rectangle values must be finite numbers";
}

juce::Rectangle<int> getIntRectangleFromVar (const juce::var& value, juce::Result* result)
{
    double n[4];

    // The limit keeps the int casts below defined, as a double beyond the int range has no defined
    // int value. It is symmetric, so -2147483648 is rejected although an int could hold it.
    // Fractions are cut towards zero: 10.9 becomes 10.
    if (! readNumberArray (value, n, (double) std::numeric_limits<int>::max(), result,
                           rectangleNotArray, rectangleSize, rectangleNotFinite))
        return {};

    succeed (result);
    return { (int) n[0], (int) n[1], (int) n[2], (int) n[3] };
}

juce::Rectangle<float> getRectangleFromVar (const juce::var& value, juce::Result* result)
{
    double n[4];

    // Limits the numbers to the float range, so that narrowing cannot turn a large finite double
    // into infinity.
    if (! readNumberArray (value, n, (double) std::numeric_limits<float>::max(), result,
                           rectangleNotArray, rectangleSize, rectangleNotFinite))
        return {};

    succeed (result);
    return { (float) n[0], (float) n[1], (float) n[2], (float) n[3] };
}

// Gives the four-element array that getRectangleFromVar reads, in the order x, y, width, height.
juce::var rectangleToVar (juce::Rectangle<float> area)
{
    juce::Array<juce::var> a { (double) area.getX(), (double) area.getY(), (double) area.getWidth(), (double) area.getHeight() };
    return juce::var (a);
}

juce::Point<float> getPointFromVar (const juce::var& value, juce::Result* result)
{
    double n[2];

    if (! readNumberArray (value, n, (double) std::numeric_limits<float>::max(), result,
                           "Point is not an array", "Point array needs 2 elements", "Point values must be finite numbers"))
        return {};

    succeed (result);
    return { (float) n[0], (float) n[1] };
}

namespace
{
    // The two lists are matched by position: "centredTop" is entry 5 and therefore gives
    // values[5], which is 12. A new name needs its value at the same place and a larger array.
    struct JustificationTable
    {
        juce::StringArray names { "left", "right", "top", "bottom", "centred", "centredTop", "centredBottom",
                                  "topLeft", "topRight", "bottomLeft", "bottomRight" };
        int values[11] = { 1, 2, 8, 16, 36, 12, 20, 9, 10, 17, 18 };
    };

    const JustificationTable& justifications()
    {
        static const JustificationTable table;
        return table;
    }
}

juce::Justification getJustificationFromVar (const juce::String& name, juce::Result* result)
{
    const auto& t = justifications();
    // The search is case-sensitive, so "Left" is not found and falls back to centred.
    const auto index = t.names.indexOf (name, false);

    if (index < 0)
    {
        fail (result, "Justification not found: " + name);
        return juce::Justification::centred;
    }

    return t.values[index];
}

juce::StringArray getJustificationNames()
{
    return justifications().names;
}

juce::Colour getColourFromVar (const juce::var& value)
{
    // Keeps the low 32 bits as alpha, red, green and blue. A colour such as 0xFF000000 is too
    // large for a positive int, so it can arrive as an int64 or as a negative int; both give the
    // same bits.
    if (value.isInt() || value.isInt64())
        return juce::Colour ((juce::uint32) (juce::int64) value);

    // Other types, doubles and booleans among them, give fully transparent black.
    if (! value.isString())
        return juce::Colour (0u);

    const auto text = value.toString();

    if (text.startsWith ("0x"))
    {
        juce::uint64 v = 0;

        // The loop also passes over the prefix: the "x" is no hex digit and sets all bits, and the
        // digits after it push those bits upwards. Eight digits push them out of the low 32 bits,
        // so "0x80112233" gives 0x80112233. Six digits leave the top byte set, so "0x112233"
        // becomes the opaque 0xFF112233. Skipping the prefix would make short colours transparent.
        for (auto c : text)
        {
            v <<= 4;
            const auto digit = juce::CharacterFunctions::getHexDigitValue (c);

            if (digit >= 0)
                v += (juce::uint64) digit;
            else
                v = ~(juce::uint64) 0;
        }

        return juce::Colour ((juce::uint32) v);
    }

    // Decimal reading held at the 64-bit limits (getLargeIntValue would wrap).
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    bool negative = false;

    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::uint64 magnitude = 0;
    bool saturated = false;

    // Stops at the first character that is no digit, so "12abc" reads as 12 and a text without
    // digits as 0.
    while (p.isDigit())
    {
        const auto digit = (juce::uint64) (p.getAndAdvance() - '0');

        // Tests before multiplying, because the unsigned product would wrap silently. Once set,
        // saturated decides the result, whatever digits follow.
        if (magnitude > (std::numeric_limits<juce::uint64>::max() - digit) / 10)
            saturated = true;
        else
            magnitude = magnitude * 10 + digit;
    }

    juce::int64 v;
    constexpr auto maxMagnitude = (juce::uint64) std::numeric_limits<juce::int64>::max();

    // Held values end up as fixed colours: a too large positive number becomes the int64 maximum,
    // whose low 32 bits are all set, and a too large negative one the minimum, whose low 32 bits
    // are zero. In range, "4278190080" gives 0xFF000000.
    if (negative)
        v = (saturated || magnitude > maxMagnitude) ? std::numeric_limits<juce::int64>::min() : -(juce::int64) magnitude;
    else
        v = (saturated || magnitude > maxMagnitude) ? std::numeric_limits<juce::int64>::max() : (juce::int64) magnitude;

    return juce::Colour ((juce::uint32) (juce::uint64) v);
}

juce::StringArray getMouseCursorNames()
{
    // The order is that of JUCE's standard cursor enum, because getMouseCursorFromName returns the
    // position as the cursor type. "NormalCursor" must stay at position 2, and a name inserted in
    // the middle would shift the cursors after it.
    static const juce::StringArray names {
        "ParentCursor", "NoCursor", "NormalCursor", "WaitCursor", "IBeamCursor", "CrosshairCursor", "CopyingCursor",
        "PointingHandCursor", "DraggingHandCursor", "LeftRightResizeCursor", "UpDownResizeCursor",
        "UpDownLeftRightResizeCursor", "TopEdgeResizeCursor", "BottomEdgeResizeCursor", "LeftEdgeResizeCursor",
        "RightEdgeResizeCursor", "TopLeftCornerResizeCursor", "TopRightCornerResizeCursor",
        "BottomLeftCornerResizeCursor", "BottomRightCornerResizeCursor"
    };

    return names;
}

juce::var convertStyleSheetPropertyValue (const juce::var& value, const juce::String& type)
{
    // Writes the alpha byte first: a colour of 0xFF112233 becomes "#FF112233".
    if (type == "color")
        return "#" + getColourFromVar (value).toDisplayString (true);

    // A value that is no path object falls through and is returned unchanged, like values of other
    // types.
    if (type == "path")
        if (auto* p = dynamic_cast<Base64PathValue*> (value.getObject()))
            return p->toBase64();

    return value;
}

float cleanFloat (float f) noexcept
{
    // Infinities, NaN and denormal numbers become 0. Zero is not a normal number either and takes
    // the same branch, which turns -0 into +0.
    return std::isnormal (f) ? f : 0.0f;
}

float cleanFloatFromVar (const juce::var& value) noexcept
{
    const auto d = quor::parser_text::toDouble (value);

    // Doubles beyond the float range would become infinite (or undefined) when narrowed.
    if (! std::isfinite (d) || std::abs (d) > (double) std::numeric_limits<float>::max())
        return 0.0f;

    // Narrowing can still produce a denormal float from a tiny double such as 1e-40; cleanFloat
    // turns it into 0.
    return cleanFloat ((float) d);
}

int clampedIntFromVar (const juce::var& value) noexcept
{
    if (value.isInt())
        return (int) value;

    const auto d = quor::parser_text::toDouble (value);

    // NaN has to go first, since the clamp's comparisons would let it through to a cast with no
    // defined result. Infinities are left to the clamp: positive infinity gives 2147483647, and
    // 3.9 is cut to 3.
    if (std::isnan (d))
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
}

namespace
{
    template <size_t N>
    bool readCleanedArray (const juce::var& value, float (&numbers)[N], juce::Result* result,
                           const char* notArray, const char* wrongSize)
    {
        auto* array = value.getArray();

        // Only the container can fail here. An element that cannot be used becomes 0 and the rest
        // is kept, so 10, NaN, 5, 5 is read as 10, 0, 5, 5.
        if (array == nullptr || array->size() != (int) N)
        {
            fail (result, array == nullptr ? notArray : wrongSize);
            return false;
        }

        for (size_t i = 0; i < N; ++i)
            numbers[i] = cleanFloatFromVar (array->getReference ((int) i));

        succeed (result);
        return true;
    }
}

juce::Rectangle<float> getCleanedRectangleFromVar (const juce::var& value, juce::Result* result)
{
    float n[4];

    if (! readCleanedArray (value, n, result, rectangleNotArray, rectangleSize))
        return {};

    return { n[0], n[1], n[2], n[3] };
}

juce::Point<float> getCleanedPointFromVar (const juce::var& value, juce::Result* result)
{
    float n[2];

    if (! readCleanedArray (value, n, result, "Point is not an array", "Point array needs 2 elements"))
        return {};

    return { n[0], n[1] };
}

blur::ShadowParameters getShadowParametersFromVar (const juce::var& value, juce::Result* result)
{
    blur::ShadowParameters p;

    // The fallback is a shadow in a fully transparent colour, so a caller that ignores the result
    // still has set values for colour and radius.
    if (value.getDynamicObject() == nullptr)
    {
        fail (result, "shadowData needs to be a JSON object with the shadow parameters");
        p.colour = juce::Colour (0u);
        p.radius = 1;
        return p;
    }

    // The default applies only to a missing property. A Colour that is present but unusable goes
    // through getColourFromVar and ends transparent, not opaque black.
    auto read = [&value] (const char* name, const juce::var& defaultValue)
    {
        return value.hasProperty (name) ? value[name] : defaultValue;
    };

    // The cast to int64 keeps the default positive and in a type that getColourFromVar takes as a
    // number.
    p.colour = getColourFromVar (read ("Colour", (juce::int64) 0xFF000000));
    p.inner = (bool) read ("Inner", false);

    auto toInt = [] (const juce::var& v)
    {
        const auto d = quor::parser_text::toDouble (v);
        // Holds the value within one million either way before the cast: 2.9 becomes 2, 5e9
        // becomes 1000000, and NaN or an infinity becomes 0.
        return std::isfinite (d) ? (int) juce::jlimit (-1.0e6, 1.0e6, d) : 0;
    };

    // Held like the radius: a float beyond the int range has no defined int.
    const auto offset = getPointFromVar (read ("Offset", juce::Array<juce::var> { 0, 0 }));
    p.offset = { toInt ((double) offset.x), toInt ((double) offset.y) };

    p.radius = toInt (read ("Radius", 0));
    p.spread = toInt (read ("Spread", 0));
    return p;
}

juce::KeyPress getKeyPressFromVar (const juce::var& value, juce::Result* result)
{
    if (value.isString())
    {
        auto k = juce::KeyPress::createFromDescription (value.toString());

        // A description is refused only when it yields neither a key code nor a modifier. The
        // empty key press is still returned, so callers must look at the result.
        if (k.getModifiers().getRawFlags() == 0 && k.getKeyCode() == 0)
            fail (result, "not a valid key press");

        return k;
    }

    if (value.getDynamicObject() != nullptr)
    {
        int flags = 0;

        if ((bool) value["shift"])                        flags |= juce::ModifierKeys::shiftModifier;
        // "cmd" and "ctrl" both set JUCE's command modifier, which is the Command key on macOS and
        // Ctrl on other desktop systems.
        if ((bool) value["cmd"] || (bool) value["ctrl"])  flags |= juce::ModifierKeys::commandModifier;
        if ((bool) value["alt"])                          flags |= juce::ModifierKeys::altModifier;

        const auto d = quor::parser_text::toDouble (value["keyCode"]);
        // Clamped before the cast for the same reason as other numbers here. A missing or
        // non-finite code becomes 0, which is reported as invalid below.
        const int keyCode = std::isfinite (d) ? (int) juce::jlimit (-2147483647.0, 2147483647.0, d) : 0;

        if (keyCode == 0)
            fail (result, "not a valid key code");

        const auto characterText = value["character"].toString();
        // Only the first character of the text counts; 0 tells JUCE that the key press has no
        // particular character.
        const juce::juce_wchar character = characterText.isEmpty() ? 0 : characterText[0];

        return juce::KeyPress (keyCode, juce::ModifierKeys (flags), character);
    }

    fail (result, "invalid keypress information, use a JSON or a string");
    return {};
}

juce::String getLocationFromErrorMessage (const juce::String& message)
{
    // A message that starts with its line number names no callback or file, so there is no
    // location to return.
    if (message.startsWith ("Line"))
        return {};

    return message.upToFirstOccurrenceOf ("-", false, false).trimEnd();
}

juce::var checkValidObjectFromVar (const juce::var& value)
{
    // The value must hold a DynamicScriptingObject, whose own verifyObject then decides; numbers,
    // texts, plain JSON objects and null pointers give void.
    if (auto* o = dynamic_cast<DynamicScriptingObject*> (value.getObject()))
        return o->verifyObject();

    return {};
}

} // namespace quor

namespace quor::ScriptingObjects
{

int getMouseCursorFromName (const juce::String& name, juce::String* errorText)
{
    const auto index = getMouseCursorNames().indexOf (name);

    if (index >= 0)
        return index;

    // The error text is written only on failure, so a caller that reuses a string must clear it
    // beforehand to tell the two cases apart.
    if (errorText != nullptr)
        *errorText = "Unknown Cursor name. Use the JUCE enum as string";

    return (int) juce::MouseCursor::NormalCursor;
}

juce::var pointToVar (juce::Point<float> p)
{
    // Gives the two-element form that getPointFromVar reads back.
    return juce::Array<juce::var> { (double) p.x, (double) p.y };
}

} // namespace quor::ScriptingObjects

namespace quor::ScriptingApi
{

juce::StringArray getApiClassNames()
{
    // Has the same names in the same order as getGlobalApiClassNames; a class added to one list
    // must be added to the other to keep them equal.
    static const juce::StringArray names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth",
                                           "Math", "Settings", "Server", "FileSystem", "Message", "Date" };
    return names;
}

} // namespace quor::ScriptingApi

namespace quor::dispatch
{

namespace
{
// None of the three may be 0 or 1, as those are the numeric forms of false and true, which have
// their own meaning as arguments.
constexpr int syncNotification = 911, asyncNotification = 912, asyncHiPriorityNotification = 913;
}

DispatchType getDispatchTypeFromScriptArgument (const juce::var& value, bool noNotificationForFalse)
{
    // The named numbers are tested before the truth value, because 912 and 913 also count as true
    // and would otherwise come out as sync.
    switch (clampedIntFromVar (value))
    {
        case syncNotification: return DispatchType::sync;
        case asyncNotification: return DispatchType::async;
        case asyncHiPriorityNotification: return DispatchType::asyncHiPriority;
        default: break;
    }

    // A true or another non-zero number, such as 5, means sync. What false means depends on the
    // caller: no dispatch at all, or an asynchronous one.
    if ((bool) value)
        return DispatchType::sync;

    return noNotificationForFalse ? DispatchType::dontDispatch : DispatchType::async;
}

bool isSyncNotification (const juce::var& value)
{
    // The flag has no influence here, since it only chooses between two answers that are both not
    // sync.
    return getDispatchTypeFromScriptArgument (value, false) == DispatchType::sync;
}

// Not a full inverse of getDispatchTypeFromScriptArgument: allQueues becomes true, which reads
// back as sync, and the false given for dontDispatch reads back as dontDispatch only when
// noNotificationForFalse is set.
juce::var getScriptArgumentFromDispatchType (DispatchType type)
{
    switch (type)
    {
        case DispatchType::allQueues: return true;
        case DispatchType::sync: return syncNotification;
        case DispatchType::async: return asyncNotification;
        case DispatchType::asyncHiPriority: return asyncHiPriorityNotification;
        case DispatchType::dontDispatch:
        default: return false;
    }
}

} // namespace quor::dispatch
