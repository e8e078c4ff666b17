#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace quor
{

/** Numbers as text in the one notation every file, script and peer of the project expects,
    whatever locale the process runs under. std::snprintf and std::strtod follow the C
    library's LC_NUMERIC, which a host may set to its user's locale: under de_DE.UTF-8 "%g"
    writes "0,5" and std::strtod reads "0.5" as 0 (it stops at the point). These give what the
    two give under the "C" locale, character for character, through std::to_chars and
    std::from_chars, which the C++ standard defines as printf and strtod in the "C" locale.

    Texts of JUCE's own (juce::String (double), String::getDoubleValue) and the project's
    readers (parser_text::readDouble) never depended on the locale; these are for the places
    that need printf's notations or strtod's grammar.

    Thread contract: none; every function works on its arguments only. None allocates except
    toString, which makes the String.
*/
namespace number_text
{
/** printf's floating-point conversions: %f, %e and %g. */
enum class Notation { fixed, scientific, general };

/** The most digits a precision asks for; a larger precision counts as this one. */
constexpr int maxPrecision = 500;

/** Writes value as std::snprintf (buffer, size, "%.*f" / "%.*e" / "%.*g", precision, value)
    writes it under the "C" locale: the same text ("nan", "-inf" included), cut to size - 1
    characters and terminated as std::snprintf cuts it, and the same result, the length of
    the whole text. A negative precision counts as 0. */
int write (char* buffer, size_t size, double value, Notation notation, int precision) noexcept;

/** The whole text of write, as a String. */
juce::String toString (double value, Notation notation, int precision);

/** The number at the start of text, read as std::strtod reads it under the "C" locale:
    blanks, a sign, a decimal or "0x" hexadecimal number with a point and an exponent, "inf",
    "infinity" or "nan"; a value beyond the largest double is an infinity, one below the
    least a zero. end (when given) is set as strtod sets its end pointer: past the number,
    or to text itself when there is none (the value is 0 then). Unlike std::strtod it leaves
    errno as it was. */
double read (const char* text, const char** end = nullptr) noexcept;
} // namespace number_text

} // namespace quor
