#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace quor
{
/** A host parameter that tells the text it reads as a value from text it cannot read.

    JUCE's getValueForText has no answer for the second: it gives some value for any text. A
    VST3 host's text field asks the plug-in for the value of what the user typed, and the plug-in
    answers false for text it cannot read, so that the host keeps the value and can say so; the
    VST3 wrapper answers the host from this where a parameter offers it.

    Thread contract: as the parameter's getValueForText. */
class ValueTextReading
{
public:
    virtual ~ValueTextReading() = default;

    /** The normalised value the whole text names, or nothing when it names none. */
    virtual std::optional<float> readValueFromText (const juce::String& text) const = 0;
};

/** True when the text, blanks around it aside, is one number (a sign, digits with or without a
    point, an exponent) with nothing after it but the unit, if one is given: the value text a
    parameter shows, with or without the unit a host shows beside it ("6.0", "6.0 dB", "-3dB").
    The unit reads in either case. */
bool isWholeNumber (const juce::String& text, const juce::String& unit = {});

/** The text a user typed as a value, with a decimal comma turned into the point: "6,5" and
    "-0,5 dB" become "6.5" and "-0.5 dB". Keyboards in many locales write the comma, and every
    value reader (JUCE's getDoubleValue, the project's own) stops at it, so "6,5" was read as 6.
    Only a lone comma with a digit after it, in a text without a point, is taken as one;
    anything else ("1,000.5", "1,2,3", "a,b") comes back as it was. */
juce::String withDecimalPoint (const juce::String& typed);
} // namespace quor
