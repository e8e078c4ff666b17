#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quor::simple_css
{

/** A colour from "#rgb", "#rrggbb", "#aarrggbb", "rgb()/rgba()" (channels clamped to 0..255),
    "hsl()" (all three on a 0..255 scale) or a colour name; transparent black for anything else. */
juce::Colour parseColour (const juce::String& text);

/** The CSS named colours plus "transparent", exact and case-sensitive; (false, transparent black) when absent. */
std::pair<bool, juce::Colour> getNamedColour (const juce::String& name);

/** Number of entries in the named-colour table (the basic sixteen first, then every name). */
int getNumNamedColours();

/** Name and colour of a table entry. */
std::pair<juce::String, juce::Colour> getNamedColourEntry (int index);

/** A gradient over an area from the text inside "linear-gradient(...)"; always two stops or more. */
juce::ColourGradient parseGradient (juce::Rectangle<float> area, const juce::String& arguments);

/** "linear-gradient(<direction>, #argb, ...)": direction and colours only, no stop positions. */
juce::String gradientToString (juce::Rectangle<float> area, const juce::ColourGradient& gradient);

/** Splits at a delimiter that is not inside parentheses; parts are trimmed. */
juce::StringArray splitOutsideParentheses (const juce::String& text, juce::juce_wchar delimiter);

} // namespace quor::simple_css
