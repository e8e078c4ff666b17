#pragma once

#include "tools/simple_css/StyleTypes.h"

namespace quor::simple_css
{

/** The kind of a value text, as the parser classifies it before storing. */
enum class ValueType
{
    Undefined = 0,
    Colour,
    Gradient,
    Size,
    Number,
    Time,
    Variable
};

ValueType getValueType (const juce::String& value);

/** The stored form of a value: colours as "0x" + eight upper-case ARGB digits, times as seconds,
    anything holding a variable reference unchanged. Undefined asks getValueType first. */
juce::String processValue (const juce::String& value, ValueType type);

/** The sub-property a single shorthand value belongs to ("-color", "-width", "-style" or empty).
    Colours are recognised before units, so a colour name containing "em" stays a colour.
    May rewrite the value into its stored colour form. */
juce::String getShorthandSuffix (PropertyType kind, const juce::String& propertyName, juce::String& value);

/** "-color" unless the name already ends with it. */
juce::String getColourSuffix (const juce::String& propertyName);

/** "0x" followed by eight upper-case hexadecimal digits of the ARGB value. */
juce::String toStoredColour (juce::uint32 argb);

} // namespace quor::simple_css
