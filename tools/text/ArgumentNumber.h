#pragma once

#include <juce_core/juce_core.h>

namespace quor::argument_number
{

/** A number a program was given on its command line (or on an input line of its own), read
    whole. The text, blanks around it aside, must be one decimal number: an optional sign,
    digits with at most one point (at least one digit), and an optional exponent ("e" or "E",
    an optional sign, digits). Anything else ("", "-", "12abc", "1-2", "0x10", "1,5", "nan",
    "inf") is no number, where the readers of texts from files take the number at the start of
    a text and give 0 for none. The value is the nearest double (parser_text::readDouble) and
    must be finite and from minimum to maximum: "1e309" and "99999999999999999999" are out of
    every range a program takes.

    Each function fails with a line that names the argument and the reason, as a program
    prints it:
        "<name> needs a number, not '<text>'"
        "<name> needs a whole number, not '<text>'"
        "<name> must be between <minimum> and <maximum>, not <text>"
    and leaves value as it was. They allocate only for the failure's text. */
juce::Result read (const juce::String& name, const juce::String& text, double minimum, double maximum, double& value);

/** The same for a whole number ("1e3" is 1000; "2.5" is refused, never rounded). The range
    must lie within +-2^53, where every whole number is a double. */
juce::Result readWhole (const juce::String& name, const juce::String& text, juce::int64 minimum, juce::int64 maximum, juce::int64& value);

/** readWhole for an int. */
juce::Result readWhole (const juce::String& name, const juce::String& text, int minimum, int maximum, int& value);

/** True when the text, blanks around it aside, has the form of a decimal number given above
    (the range is not looked at). */
bool isDecimalNumber (const juce::String& text) noexcept;

} // namespace quor::argument_number
