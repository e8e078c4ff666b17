#include "tools/text/NumberText.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace quor::number_text
{

namespace
{
/** Room for the longest text: a sign, the 309 digits of the largest double, the point and
    maxPrecision decimals. */
constexpr size_t maxLength = 1 + 309 + 1 + (size_t) maxPrecision + 16;

std::chars_format formatOf (Notation notation) noexcept
{
    switch (notation)
    {
        case Notation::fixed: return std::chars_format::fixed;
        case Notation::scientific: return std::chars_format::scientific;
        case Notation::general: break;
    }

    return std::chars_format::general;
}

/** The whole text into text (maxLength characters), its length returned. */
size_t writeWhole (char* text, double value, Notation notation, int precision) noexcept
{
    // printf takes a negative precision as none given: 6.
    const auto digits = precision < 0 ? 6 : juce::jmin (precision, maxPrecision);
    const auto written = std::to_chars (text, text + maxLength, value, formatOf (notation), digits);
    return written.ec == std::errc() ? (size_t) (written.ptr - text) : 0;
}

bool isBlank (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r'); // isspace of the "C" locale
}

bool isDigitOf (char c, bool hex) noexcept
{
    if (c >= '0' && c <= '9')
        return true;

    return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

/** Where strtod's hexadecimal number that starts at p (after "0x") ends: digits, a point and
    digits, and an exponent only when a digit follows its 'p' and sign. std::from_chars (as
    libstdc++ 12 has it) reads "1p+-2" as 1 times 2^-2. */
const char* endOfHexNumber (const char* p, const char* last) noexcept
{
    while (p < last && isDigitOf (*p, true))
        ++p;

    if (p < last && *p == '.')
        for (++p; p < last && isDigitOf (*p, true); ++p) {}

    if (p < last && (*p == 'p' || *p == 'P'))
    {
        auto* e = p + 1;

        if (e < last && (*e == '+' || *e == '-'))
            ++e;

        if (e < last && isDigitOf (*e, false))
        {
            while (e < last && isDigitOf (*e, false))
                ++e;

            p = e;
        }
    }

    return p;
}

/** Whether a number that std::from_chars found beyond a double's range (first to last: the
    digits with their point and exponent, no sign, no "0x") is at least 1, so an infinity
    rather than a zero: the place of its first non-zero digit plus its exponent. */
bool isAtLeastOne (const char* p, const char* last, bool hex) noexcept
{
    constexpr long long saturation = 1000000000000LL;
    long long place = 0; // > 0: digits before the point; <= 0: zeros after it
    bool seenNonZero = false;

    for (; p < last && isDigitOf (*p, hex); ++p)
    {
        if (seenNonZero || *p != '0')
        {
            seenNonZero = true;
            place = juce::jmin (place + 1, saturation);
        }
    }

    if (p < last && *p == '.')
    {
        for (++p; p < last && isDigitOf (*p, hex) && ! seenNonZero; ++p)
        {
            if (*p == '0')
                --place;
            else
                seenNonZero = true;
        }

        while (p < last && isDigitOf (*p, hex))
            ++p;
    }

    long long exponent = 0;

    if (p < last && (hex ? (*p == 'p' || *p == 'P') : (*p == 'e' || *p == 'E')))
    {
        ++p;
        const auto negative = p < last && *p == '-';

        if (p < last && (*p == '-' || *p == '+'))
            ++p;

        for (; p < last && *p >= '0' && *p <= '9'; ++p)
            exponent = juce::jmin (exponent * 10 + (*p - '0'), saturation);

        exponent = negative ? -exponent : exponent;
    }

    // A hexadecimal digit is 4 bits and its exponent one of 2.
    return (hex ? place * 4 : place) + exponent > 0;
}
} // namespace

int write (char* buffer, size_t size, double value, Notation notation, int precision) noexcept
{
    char text[maxLength];
    const auto length = writeWhole (text, value, notation, precision);

    if (size > 0)
    {
        const auto kept = juce::jmin (length, size - 1);
        std::memcpy (buffer, text, kept);
        buffer[kept] = 0;
    }

    return (int) length;
}

juce::String toString (double value, Notation notation, int precision)
{
    char text[maxLength];
    const auto length = writeWhole (text, value, notation, precision);
    return juce::String (juce::CharPointer_ASCII (text), length);
}

double read (const char* text, const char** end) noexcept
{
    const auto* p = text;

    while (isBlank (*p))
        ++p;

    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto* last = p + std::strlen (p);
    const auto hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const auto* digits = hex ? p + 2 : p;
    double magnitude = 0.0;
    std::from_chars_result found { digits, std::errc::invalid_argument };

    // std::from_chars takes a '-' of its own, which strtod does not after a sign, and "inf" or
    // "nan" in every format, which strtod does not after "0x": a hexadecimal number starts with
    // a digit or a point and a digit.
    const auto startsNumber = hex ? isDigitOf (*digits, true) || (*digits == '.' && isDigitOf (digits[1], true)) : *digits != '-';

    if (startsNumber)
        found = hex ? std::from_chars (digits, endOfHexNumber (digits, last), magnitude, std::chars_format::hex)
                    : std::from_chars (digits, last, magnitude, std::chars_format::general);

    if (found.ec == std::errc::invalid_argument)
    {
        // "0x" with no hexadecimal digits after it is the number 0 followed by an 'x'.
        if (end != nullptr)
            *end = hex ? p + 1 : text;

        return negative && hex ? -0.0 : 0.0;
    }

    if (found.ec == std::errc::result_out_of_range)
        magnitude = isAtLeastOne (digits, found.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;

    if (end != nullptr)
        *end = found.ptr;

    return negative ? -magnitude : magnitude;
}

} // namespace quor::number_text
