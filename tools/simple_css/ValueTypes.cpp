/*
 * Classifies a value text by prefix, ending or keyword and rewrites colours and times into their
 * stored form. getValueType is the base: processValue asks it when the type is undefined, and
 * getShorthandSuffix uses it to choose the sub-property.
 */
#include "tools/simple_css/ValueTypes.h"

#include "tools/simple_css/Colours.h"
#include "tools/text/ParserTextCheck.h"

namespace quor::simple_css
{

namespace
{
const juce::StringArray& colourPrefixes()
{
    static const juce::StringArray prefixes { "#", "rgba(", "hsl(", "rgb(" };
    return prefixes;
}

const juce::StringArray& borderStyleKeywords()
{
    static const juce::StringArray keywords { "solid", "dotted", "outset", "dashed" };
    return keywords;
}

juce::String secondsText (const juce::String& value)
{
    // Milliseconds need their own branch for the division: "250ms" gives 250 / 1000.0 = 0.25.
    if (value.endsWith ("ms"))
        return juce::String (value.getIntValue() / 1000.0);

    const auto seconds = parser_text::readNumber (value);
    return juce::String (std::isfinite (seconds) ? seconds : 0.0);
}
} // namespace

juce::String toStoredColour (juce::uint32 argb)
{
    // Padding restores the leading zeros the conversion drops: 0x00ff0000 gives "ff0000", then
    // "00ff0000", then "0x00FF0000".
    return "0x" + juce::String::toHexString ((juce::int64) argb).paddedLeft ('0', 8).toUpperCase();
}

ValueType getValueType (const juce::String& value)
{
    if (value.startsWith ("var(--"))
        return ValueType::Variable;

    for (const auto& prefix : colourPrefixes())
        if (value.startsWith (prefix))
            return ValueType::Colour;

    if (value.endsWith ("px") || value.endsWithChar ('%') || value.endsWith ("em"))
        return ValueType::Size;

    if (getNamedColour (value).first)
        return ValueType::Colour;

    if (value.startsWith ("linear-gradient"))
        return ValueType::Gradient;

    // Comes after the unit test because "10px" starts with a digit too and must be a Size.
    if (juce::CharacterFunctions::isDigit (value[0]))
        return ValueType::Number;

    return ValueType::Undefined;
}

juce::String processValue (const juce::String& value, ValueType type)
{
    // getValueType never returns Time, so a caller wanting seconds must pass that type itself.
    if (type == ValueType::Undefined)
        type = getValueType (value);

    // The reference may sit inside a colour, as in "rgb(var(--r), 0, 0)"; parsing that now would
    // lose it.
    if (value.contains ("var(--"))
        return value;

    switch (type)
    {
        case ValueType::Colour: return toStoredColour (parseColour (value).getARGB());
        case ValueType::Time: return secondsText (value);
        default: return value;
    }
}

juce::String getColourSuffix (const juce::String& propertyName)
{
    return propertyName.endsWith ("-color") ? juce::String() : juce::String ("-color");
}

juce::String getShorthandSuffix (PropertyType kind, const juce::String& propertyName, juce::String& value)
{
    const auto t = getValueType (value);

    if (t == ValueType::Gradient)
        return getColourSuffix (propertyName);

    if (t == ValueType::Colour)
    {
        value = processValue (value, ValueType::Colour);
        // The value is already rewritten at this point, even where the suffix is empty.
        return (kind == PropertyType::Border || propertyName == "background") ? getColourSuffix (propertyName) : juce::String();
    }

    // Searching the whole text also finds units in "calc(100% - 4px)", which getValueType doesn't
    // class as a Size.
    if (value.contains ("px") || value.contains ("em") || value.containsChar ('%'))
        return kind == PropertyType::Border ? juce::String ("-width") : juce::String();

    if (borderStyleKeywords().contains (value))
        return "-style";

    return {};
}

} // namespace quor::simple_css
