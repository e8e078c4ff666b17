/*
 * Reads numbers from a program's arguments in stages: the form of the whole text is checked, then
 * the value is converted, then the range is tested. The caller's value is written last, so a
 * failure at any stage leaves it alone. The int version of readWhole passes through the 64-bit one
 * and keeps no rules of its own.
 */
#include "tools/text/ArgumentNumber.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor::argument_number
{

namespace
{
bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

/** Moves past a run of digits; false when there was none. */
bool skipDigits (juce::String::CharPointerType& p) noexcept
{
    const auto start = p;

    while (isDigit (*p))
        ++p;

    return p != start;
}

juce::String quoted (const juce::String& text) { return "'" + text + "'"; }

juce::Result outOfRange (const juce::String& name, const juce::String& minimum, const juce::String& maximum, const juce::String& text)
{
    return juce::Result::fail (name + " must be between " + minimum + " and " + maximum + ", not " + text.trim());
}
} // namespace

bool isDecimalNumber (const juce::String& text) noexcept
{
    // The text ends in a null character, which matches none of the tests below, so no step needs a
    // length check.
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '+' || *p == '-')
        ++p;

    const bool integerDigits = skipDigits (p);
    bool fractionDigits = false;

    if (*p == '.')
    {
        ++p;
        fractionDigits = skipDigits (p);
    }

    // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
    if (! integerDigits && ! fractionDigits)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        if (! skipDigits (p))
            return false;
    }

    return p.findEndOfWhitespace().isEmpty();
}

juce::Result read (const juce::String& name, const juce::String& text, double minimum, double maximum, double& value)
{
    if (! isDecimalNumber (text))
        return juce::Result::fail (name + " needs a number, not " + quoted (text));

    auto p = text.getCharPointer();
    const auto v = parser_text::readDouble (p);

    // Both comparisons are false for a NaN, so the range test alone would let it through.
    if (! std::isfinite (v) || v < minimum || v > maximum)
        return outOfRange (name, juce::String (minimum), juce::String (maximum), text);

    value = v;
    return juce::Result::ok();
}

juce::Result readWhole (const juce::String& name, const juce::String& text, juce::int64 minimum, juce::int64 maximum, juce::int64& value)
{
    // Above 2^53 neighbouring whole numbers share a double, and the limits could no longer be
    // compared exactly. The assertion acts in debug builds only.
    jassert (std::abs ((double) minimum) <= 9007199254740992.0 && std::abs ((double) maximum) <= 9007199254740992.0);

    if (! isDecimalNumber (text))
        return juce::Result::fail (name + " needs a whole number, not " + quoted (text));

    auto p = text.getCharPointer();
    const auto v = parser_text::readDouble (p);

    // The range comes before the whole-number test, so "2.5" with a range of 5 to 9 is reported as
    // out of range. It also ensures that the cast below fits.
    if (! std::isfinite (v) || v < (double) minimum || v > (double) maximum)
        return outOfRange (name, juce::String (minimum), juce::String (maximum), text);

    if (v != std::floor (v))
        return juce::Result::fail (name + " needs a whole number, not " + quoted (text));

    value = (juce::int64) v;
    return juce::Result::ok();
}

juce::Result readWhole (const juce::String& name, const juce::String& text, int minimum, int maximum, int& value)
{
    juce::int64 v = 0;
    const auto r = readWhole (name, text, (juce::int64) minimum, (juce::int64) maximum, v);

    // The limits were ints, so a value that passed them fits an int.
    if (r.wasOk())
        value = (int) v;

    return r;
}

} // namespace quor::argument_number
