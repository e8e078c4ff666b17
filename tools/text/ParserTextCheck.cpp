#include "tools/text/ParserTextCheck.h"

#include "tools/text/JsonTextReader.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace quor::parser_text
{

namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/** A fault; the line is named when there is one (0: a single value). */
Outcome fail (Outcome::Fault fault, const juce::String& what, int line)
{
    return { fault, line > 0 ? what + " (line " + juce::String (line) + ")" : what };
}

/** True when the digits (no sign) are an integer that fits an int64. */
bool fitsInt64 (const char* digits, const char* end) noexcept
{
    while (digits < end && *digits == '0')
        ++digits;

    static constexpr std::string_view largest = "9223372036854775807";
    const auto length = (size_t) (end - digits);
    return length < largest.size() || (length == largest.size() && std::string_view (digits, length) <= largest);
}

/** The end of a run of digits. */
const char* skipDigits (const char* p, const char* end) noexcept
{
    while (p < end && isDigit (*p))
        ++p;

    return p;
}

/** The number at p (a digit), as JUCE's JSON reader takes it in: integer digits, then a
    fraction and an exponent when they follow. Returns where it ends, or null with the fault. */
const char* scanJsonNumber (const char* p, const char* end, int line, Outcome& outcome)
{
    const auto* integerEnd = skipDigits (p, end);
    auto digits = integerEnd - p;

    if (! fitsInt64 (p, integerEnd))
    {
        outcome = fail (Outcome::Fault::badNumber, "an integer beyond the 64-bit range", line);
        return nullptr;
    }

    auto* q = integerEnd;

    if (q < end && *q == '.')
    {
        const auto* fractionEnd = skipDigits (q + 1, end);
        digits += fractionEnd - (q + 1);
        q = fractionEnd;
    }

    if (digits > maxDigits)
    {
        outcome = fail (Outcome::Fault::badNumber, "a number of more than " + juce::String (maxDigits) + " digits", line);
        return nullptr;
    }

    if (q < end && (*q == 'e' || *q == 'E'))
    {
        auto* exponent = q + 1;

        if (exponent < end && (*exponent == '+' || *exponent == '-'))
            ++exponent;

        const auto* exponentEnd = skipDigits (exponent, end);

        // JUCE's reader skips the exponent's leading zeros before it accumulates.
        while (exponent < exponentEnd && *exponent == '0')
            ++exponent;

        if (exponentEnd - exponent > maxExponentDigits)
        {
            outcome = fail (Outcome::Fault::badNumber, "an exponent of more than " + juce::String (maxExponentDigits) + " digits", line);
            return nullptr;
        }

        q = exponentEnd;
    }

    return q;
}
} // namespace

Outcome checkJson (const juce::String& text, int maxDepth, int maxDistinctNames)
{
    // Every character that matters here is ASCII, and no byte of a multi-byte character is:
    // the bytes are walked one by one.
    const auto* p = text.toRawUTF8();
    const auto* const end = p + std::strlen (p);
    int depth = 0, line = 1;
    char quote = 0;
    Outcome outcome;

    // Where the reader takes a string as a property name: the kind of each open container
    // (true: an object), whether the next string is in a name's place, and the string being
    // walked (where it starts, whether it is a name).
    std::vector<bool> inObject;
    bool atName = false, stringIsName = false;
    const char* stringStart = nullptr;
    DistinctNames names (maxDistinctNames);

    for (; p < end; ++p)
    {
        const char c = *p;

        if (c == '\n')
            ++line;

        if (quote != 0)
        {
            if (c == '\\' && p + 1 < end)
            {
                if (*++p == '\n')
                    ++line;

                // A juce::String cannot hold a NUL: the refusal names it (JUCE's says "EOF").
                if (*p == 'u' && end - p > 4 && std::string_view (p + 1, 4) == "0000")
                    return fail (Outcome::Fault::nulCharacter, "a string holds a NUL character (\\u0000)", line);
            }
            else if (c == quote)
            {
                quote = 0;

                if (stringIsName && ! names.add (std::string_view (stringStart, (size_t) (p - stringStart))))
                    return fail (Outcome::Fault::tooManyNames, names.describeExcess(), line);
            }

            continue;
        }

        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                stringStart = p + 1;
                stringIsName = atName && c == '"'; // a single-quoted name is a syntax error there
                atName = false;
                break;

            case '[':
            case '{':
                if (++depth > maxDepth)
                    return fail (Outcome::Fault::tooDeep, "nested deeper than " + juce::String (maxDepth) + " levels", line);

                inObject.push_back (c == '{');
                atName = c == '{';
                break;

            case ']':
            case '}':
                depth = juce::jmax (0, depth - 1);

                if (! inObject.empty())
                    inObject.pop_back();

                atName = false;
                break;

            case ',':
                atName = ! inObject.empty() && inObject.back();
                break;

            case '-':
            {
                // JUCE skips blanks after the sign and reads the next character as a digit.
                auto* q = p + 1;

                for (; q < end && isBlank (*q); ++q)
                    if (*q == '\n')
                        ++line;

                if (q == end || ! isDigit (*q))
                    return fail (Outcome::Fault::badNumber, "a '-' without a number after it", line);

                p = q - 1;
                break;
            }

            default:
                if (isDigit (c))
                {
                    const auto* numberEnd = scanJsonNumber (p, end, line, outcome);

                    if (numberEnd == nullptr)
                        return outcome;

                    p = numberEnd - 1;
                }
                break;
        }
    }

    return outcome;
}

juce::Result parseJson (const juce::String& text, int maxDepth, juce::var& result, const JsonObjectMaker* objects,
                        int maxDistinctNames)
{
    if (const auto check = checkJson (text, maxDepth, maxDistinctNames); ! check.wasOk())
        return check.toResult();

    // Without a maker the objects are juce::DynamicObjects, as juce::JSON::parse makes them;
    // its own reader is not used, as its numbers go through JUCE's number reader (readDouble).
    struct PlainObjects final : public JsonObjectMaker
    {
        juce::DynamicObject* makeObject() const override { return new juce::DynamicObject(); }
    };

    static const PlainObjects plainObjects;
    juce::var parsed;

    if (const auto r = readCheckedJson (text, parsed, objects != nullptr ? *objects : plainObjects); r.failed())
        return r;

    result = parsed;
    return juce::Result::ok();
}

namespace
{
/** What a text's digit runs hold that JUCE's number readers cannot take. */
enum class DigitRunFault
{
    none,
    longExponent, ///< an exponent of more than maxExponentDigits significant digits
    longNumber    ///< another run of more than maxDigits digits (only with boundMantissa)
};

/** The digit runs of a text as JUCE's number readers see them, wherever a reader starts:
    every exponent's significant digits bounded, and with boundMantissa every other run's
    digits too (the JSON reader sums an integer part in an int64; String::getDoubleValue only
    counts the digits past the ones it keeps). It builds no text, so the number readers below
    allocate nothing for a refused text. */
DigitRunFault findDigitRunFault (std::string_view text, bool boundMantissa) noexcept
{
    const auto* p = text.data();
    const auto* const end = p + text.size();

    while (p < end)
    {
        if (! isDigit (*p))
        {
            ++p;
            continue;
        }

        const auto* runEnd = skipDigits (p, end);
        const bool isExponent = p > text.data() && (p[-1] == 'e' || p[-1] == 'E'
                                                    || ((p[-1] == '+' || p[-1] == '-') && p - 1 > text.data() && (p[-2] == 'e' || p[-2] == 'E')));
        const auto* significant = p;

        while (isExponent && significant < runEnd && *significant == '0')
            ++significant;

        if (isExponent && runEnd - significant > maxExponentDigits)
            return DigitRunFault::longExponent;

        if (boundMantissa && ! isExponent && runEnd - p > maxDigits)
            return DigitRunFault::longNumber;

        p = runEnd;
    }

    return DigitRunFault::none;
}

std::string_view bytesOf (const juce::String& text) noexcept
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

Outcome checkNumber (std::string_view text)
{
    // Wherever the reader starts, it reads one run of digits per part: bounding every run
    // bounds what it reads.
    switch (findDigitRunFault (text, true))
    {
        case DigitRunFault::longExponent:
            return fail (Outcome::Fault::badNumber, "an exponent of more than " + juce::String (maxExponentDigits) + " digits", 0);
        case DigitRunFault::longNumber:
            return fail (Outcome::Fault::badNumber, "a number of more than " + juce::String (maxDigits) + " digits", 0);
        case DigitRunFault::none:
            break;
    }

    return {};
}

double toDouble (const juce::var& value)
{
    // A text reads as String::getDoubleValue reads it, which is what juce::var does with it.
    return value.isString() ? readNumber (value.toString()) : (double) value;
}

double readNumber (const juce::String& text)
{
    auto start = text.getCharPointer();
    return findDigitRunFault (bytesOf (text), false) == DigitRunFault::none ? readDouble (start) : 0.0;
}

double readDouble (juce::String::CharPointerType& text) noexcept
{
    constexpr auto inf = std::numeric_limits<double>::infinity();

    const auto endOfWhitespace = text.findEndOfWhitespace();
    text = endOfWhitespace;
    bool isNegative = false;

    if (*text == '-' || *text == '+')
        isNegative = text.getAndAdvance() == '-';

    // "nan" and "inf" in any case, as JUCE's reader takes them; another word is no number.
    const auto matchesWord = [&text] (const char* lower)
    {
        for (int i = 0; i < 3; ++i)
            if (juce::CharacterFunctions::toLowerCase (text[i]) != (juce::juce_wchar) lower[i])
                return false;

        return true;
    };

    if (const auto first = juce::CharacterFunctions::toLowerCase (*text); first == 'n' || first == 'i')
    {
        if (! matchesWord (first == 'n' ? "nan" : "inf"))
        {
            text = endOfWhitespace;
            return 0.0;
        }

        text += 3;
        return first == 'n' ? std::numeric_limits<double>::quiet_NaN() : (isNegative ? -inf : inf);
    }

    // The significant digits (leading zeros skipped, before the point and after it), the first
    // maxKept of them kept: a double's rounding is decided within its first 768 significant
    // digits, so a dropped digit matters only as being 0 or not, which a last kept '1' stands
    // for. place is the power of ten after the first significant digit's place: the number is
    // 0.d1d2d3... times 10^place.
    constexpr int maxKept = 800;
    char buffer[maxKept + 1 + 24];
    int numKept = 0;
    bool anyDigit = false, pointFound = false, droppedNonZero = false;
    juce::int64 place = 0;

    for (;;)
    {
        if (text.isDigit())
        {
            const auto digit = (char) text.getAndAdvance();
            anyDigit = true;

            if (numKept == 0 && digit == '0')
            {
                if (pointFound)
                    --place;

                continue;
            }

            if (! pointFound)
                ++place;

            if (numKept < maxKept)
                buffer[numKept++] = digit;
            else
                droppedNonZero = droppedNonZero || digit != '0';
        }
        else if (! pointFound && *text == '.')
        {
            ++text;
            pointFound = true;
        }
        else
        {
            break;
        }
    }

    if (! anyDigit)
    {
        text = endOfWhitespace;
        return 0.0;
    }

    // An exponent; without digits after it (and its sign) the 'e' is no part of the number.
    juce::int64 exponent = 0;

    if (*text == 'e' || *text == 'E')
    {
        const auto startOfExponent = text;
        bool negativeExponent = false;

        if (*++text == '-' || *text == '+')
            negativeExponent = text.getAndAdvance() == '-';

        const auto startOfDigits = text;

        while (text.isDigit())
        {
            const auto digit = (int) text.getAndAdvance() - '0';

            // Held at a bound far past every double's range, so no exponent overflows.
            if (exponent < 1000000000)
                exponent = exponent * 10 + digit;
        }

        if (text == startOfDigits)
            text = startOfExponent;

        if (negativeExponent)
            exponent = -exponent;
    }

    const auto zero = isNegative ? -0.0 : 0.0;

    if (numKept == 0)
        return zero;

    // 0.d1d2... times 10^place: from 10^310 on it is beyond the largest double, below
    // 10^-330 under half the smallest one.
    place += exponent;

    if (place > 310)
        return isNegative ? -inf : inf;

    if (place < -330)
        return zero;

    if (droppedNonZero)
        buffer[numKept++] = '1';

    // The kept digits as an integer with an exponent: no decimal point, so the C locale's
    // decimal separator plays no part in what std::strtod reads.
    auto* end = buffer + numKept;
    *end++ = 'e';
    auto power = place - numKept;

    if (power < 0)
    {
        *end++ = '-';
        power = -power;
    }

    char reversed[24];
    int numPowerDigits = 0;

    do
    {
        reversed[numPowerDigits++] = (char) ('0' + power % 10);
        power /= 10;
    } while (power > 0);

    while (numPowerDigits > 0)
        *end++ = reversed[--numPowerDigits];

    *end = 0;
    const auto value = std::strtod (buffer, nullptr);
    return isNegative ? -value : value;
}

namespace
{
    /** How often a comparison asks whether to stop: after this many element pairs. */
    constexpr int pairsBetweenStopChecks = 4096;

    struct ComparisonStop
    {
        bool (*shouldStop)() = nullptr;
        int pairsUntilCheck = pairsBetweenStopChecks;
        bool stopped = false;

        /** Counts one element pair; true once the comparison is to end. */
        bool countPair()
        {
            if (stopped || shouldStop == nullptr || --pairsUntilCheck > 0)
                return stopped;

            pairsUntilCheck = pairsBetweenStopChecks;
            stopped = shouldStop();
            return stopped;
        }
    };

    bool equalsWithStop (const juce::var& a, const juce::var& b, ComparisonStop& stop);
}

bool equals (const juce::var& a, const juce::var& b)
{
    ComparisonStop neverStops;
    return equalsWithStop (a, b, neverStops);
}

bool equals (const juce::var& a, const juce::var& b, bool (*shouldStop)())
{
    ComparisonStop stop { shouldStop };
    return equalsWithStop (a, b, stop) && ! stop.stopped;
}

namespace
{
bool equalsWithStop (const juce::var& a, const juce::var& b, ComparisonStop& stop)
{
    // The one pair where juce::var reads a text with the double reader.
    if (a.isDouble() && b.isString())
        return std::abs (readNumber (b.toString()) - (double) a) < std::numeric_limits<double>::epsilon();

    // juce::var compares two arrays as Array<var> does, with the right one on the left, so an
    // element of either may hold a double that meets a text.
    if (a.isArray() && b.isArray())
    {
        const auto* left = a.getArray();
        const auto* right = b.getArray();

        if (left == right)
            return true;

        if (left == nullptr || right == nullptr || left->size() != right->size())
            return false;

        for (int i = 0; i < left->size(); ++i)
            if (stop.countPair() || ! equalsWithStop (right->getReference (i), left->getReference (i), stop))
                return false;

        return true;
    }

    return a.equals (b);
}
} // namespace

int indexOf (const juce::Array<juce::var>& values, const juce::var& value)
{
    for (int i = 0; i < values.size(); ++i)
        if (equals (value, values.getReference (i)))
            return i;

    return -1;
}

} // namespace quor::parser_text
