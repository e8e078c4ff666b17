#pragma once

// Compiled inside JUCE's JSON writer and its XML writers of numbers (the mended copies of
// juce_JSON.cpp, juce_NamedValueSet.cpp and juce_XmlElement.cpp that juce_lib/CMakeLists.txt
// makes), after juce_core.h.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

/** The texts of a finite double that read back as the same double, for JSON and for XML.
    Each keeps JUCE's own text (juceText: serialiseDouble's, at most 16 significant digits)
    where it reads back, so that files and outputs that were right stay as they were; else it
    writes the shortest digits that read back, laid out as JavaScript writes a number: plain
    digits where the decimal exponent is from -7 to 20, else one digit, the others after a
    point and "e+" or "e-" with the exponent. -0.0 keeps its sign; an infinity or NaN is
    JUCE's text. Every text is one the readers of its format read before. */
namespace quor::double_text
{

namespace detail
{
/** JUCE's reader of numbers (CharacterFunctions::readDoubleValue, behind JSON::parse and
    String::getDoubleValue) keeps 18 digits after a point, the zeros right after it among
    them, and drops the rest. */
constexpr int digitsJuceReadsAfterPoint = 18;

inline int digitsAfterPoint (const char* text, const char* end) noexcept
{
    const auto* point = std::find (text, end, '.');
    const auto* exponent = std::find_if (text, end, [] (char c) { return c == 'e' || c == 'E'; });
    return point < exponent ? (int) (exponent - point - 1) : 0;
}

/** Whether the text is all one number that is the value, sign included. */
inline bool readsBack (double value, const juce::String& text, int maxDigitsAfterPoint)
{
    const auto* chars = text.toRawUTF8();
    const auto* end = chars + std::strlen (chars);
    double readBack = 0.0;
    const auto read = std::from_chars (chars, end, readBack);

    return read.ec == std::errc() && read.ptr == end && readBack == value && std::signbit (readBack) == std::signbit (value)
           && digitsAfterPoint (chars, end) <= maxDigitsAfterPoint;
}

/** The shortest digits that read back as |value| (no zeros at their end), and where the point
    goes: after `point` of them (before the first for 0, zeros before them for less). */
struct ShortestDigits
{
    std::string digits;
    int point = 0;

    explicit ShortestDigits (double value)
    {
        char scientific[32]; // d.ddde±x
        const auto written = std::to_chars (scientific, scientific + sizeof (scientific), std::abs (value), std::chars_format::scientific);
        const std::string text (scientific, written.ptr);
        const auto e = text.find ('e');
        digits = text.substr (0, e);
        digits.erase (std::remove (digits.begin(), digits.end(), '.'), digits.end());
        point = std::stoi (text.substr (e + 1)) + 1;
    }

    int count() const noexcept { return (int) digits.size(); }
    bool isWhole() const noexcept { return count() <= point; }
    int digitsAfterPoint() const noexcept { return count() - point; }

    /** As JavaScript lays them out, or with the exponent always. */
    juce::String text (bool negative, bool withExponent) const
    {
        std::string result = negative ? "-" : "";
        const auto k = count();
        const auto exponent = point - 1;

        if (withExponent || point > 21 || point <= -6)
            result += digits.substr (0, 1) + (k > 1 ? "." + digits.substr (1) : std::string())
                      + (exponent < 0 ? "e-" : "e+") + std::to_string (std::abs (exponent));
        else if (k <= point)
            result += digits + std::string ((size_t) (point - k), '0');
        else if (point > 0)
            result += digits.substr (0, (size_t) point) + "." + digits.substr ((size_t) point);
        else
            result += "0." + std::string ((size_t) -point, '0') + digits;

        return juce::String (juce::CharPointer_ASCII (result.c_str()));
    }
};
} // namespace detail

/** The JSON text. A whole number is written with its exponent, as from 1e21 on: JUCE's JSON
    reader (and the project's) reads digits without a point or an exponent as a 64-bit integer,
    so the double came back as an integer, or not at all from 2^63 on (JUCE's own texts of
    whole numbers, which read back below 1e16, have a point or an exponent already). So is a
    number whose plain digits run to more than 18 after the point (0.000012345678901234568),
    which JUCE's JSON::parse would read short. */
inline juce::String jsonText (double value, const juce::String& juceText)
{
    if (! std::isfinite (value) || detail::readsBack (value, juceText, detail::digitsJuceReadsAfterPoint))
        return juceText;

    const detail::ShortestDigits shortest (value);
    const auto withExponent = shortest.isWhole() || shortest.digitsAfterPoint() > detail::digitsJuceReadsAfterPoint;
    return shortest.text (std::signbit (value), withExponent);
}

/** The XML text (a value tree's property, an element's number attribute). A whole number is
    written with its exponent as JUCE writes every one from 1e6 on; other numbers keep their
    plain digits where JavaScript has them, as JUCE writes them, so that a reader made for
    JUCE's texts reads them as it did. JUCE's own reader of numbers reads the first 18 digits
    after a point, as it did JUCE's texts. */
inline juce::String xmlText (double value, const juce::String& juceText)
{
    if (! std::isfinite (value) || detail::readsBack (value, juceText, std::numeric_limits<int>::max()))
        return juceText;

    const detail::ShortestDigits shortest (value);
    return shortest.text (std::signbit (value), shortest.isWhole());
}

} // namespace quor::double_text
