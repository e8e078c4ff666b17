#pragma once

// Compiled inside JUCE's JSON writer (the mended copy that juce_lib/CMakeLists.txt makes of
// juce_JSON.cpp), after juce_core.h.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

namespace quor::json_double_text
{

/** The JSON text of a finite double. JUCE's own text (juceText, at most 16 significant
    digits) where it reads back as the same double, so that files and outputs that were right
    stay as they were; else the shortest text that reads back, written as JavaScript writes a
    number: plain digits where the decimal exponent is from -7 to 20, else one digit, the
    others after a point and "e+" or "e-" with the exponent. One exception: a whole number is
    written with its exponent, as from 1e21 on, because JUCE's JSON reader (and the
    project's, which refuses what JUCE would overflow on) reads digits without a point or an
    exponent as a 64-bit integer, so the double would come back as an integer, or not at all
    from 2^63 on (JUCE's own texts of whole numbers, which read back up to 1e16, have a point
    or an exponent already). -0.0 keeps its sign. */
inline juce::String textThatReadsBack (double value, const juce::String& juceText)
{
    const auto* juceChars = juceText.toRawUTF8();
    const auto* juceEnd = juceChars + std::strlen (juceChars);
    double readBack = 0.0;
    const auto read = std::from_chars (juceChars, juceEnd, readBack);

    if (read.ec == std::errc() && read.ptr == juceEnd && readBack == value && std::signbit (readBack) == std::signbit (value))
        return juceText;

    // The shortest digits that read back, as d.ddde±x.
    char scientific[32];
    const auto written = std::to_chars (scientific, scientific + sizeof (scientific), std::abs (value), std::chars_format::scientific);
    const std::string text (scientific, written.ptr);
    const auto e = text.find ('e');
    std::string digits = text.substr (0, e);
    digits.erase (std::remove (digits.begin(), digits.end(), '.'), digits.end());
    const auto exponent = std::stoi (text.substr (e + 1));

    // JavaScript's Number::toString: the point goes after `point` digits.
    const auto k = (int) digits.size();
    const auto point = exponent + 1;
    std::string result = std::signbit (value) ? "-" : "";

    const auto isWhole = k <= point;
    const auto withExponent = point > 21 || point <= -6 || isWhole;

    if (withExponent)
        result += digits.substr (0, 1) + (k > 1 ? "." + digits.substr (1) : std::string())
                  + (exponent < 0 ? "e-" : "e+") + std::to_string (std::abs (exponent));
    else if (point > 0)
        result += digits.substr (0, (size_t) point) + "." + digits.substr ((size_t) point);
    else
        result += "0." + std::string ((size_t) -point, '0') + digits;

    return juce::String (juce::CharPointer_ASCII (result.c_str()));
}

} // namespace quor::json_double_text
