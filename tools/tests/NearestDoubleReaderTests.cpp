// Every reader of numbers in outside text gives the double nearest to the number written:
// JUCE's number reader gave 0 for the subnormals (5e-324, 1e-310) and for any written
// exponent below -308 (1000e-310), infinity for one above 309 (0.01e310), and counted zeros
// after the point among the 18 digits it keeps (0.0000000000000000001 read as 0).
#include "tools/platform/OutsideData.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/DecimalCommaLocale.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace nearest_double_reader_tests
{

using namespace quor;

struct Row
{
    const char* text;
    double expected; // the compiler's reading of the same literal
};

constexpr double inf = std::numeric_limits<double>::infinity();

const Row rows[] = {
    { "5e-324", 5e-324 },
    { "4.9406564584124654e-324", 4.9406564584124654e-324 },
    { "3e-324", 3e-324 },
    { "1e-324", 0.0 },
    { "1e-310", 1e-310 },
    { "2.225073858507201e-308", 2.225073858507201e-308 },
    { "2.2e-308", 2.2e-308 },
    { "2.2250738585072014e-308", 2.2250738585072014e-308 },
    { "-1e-310", -1e-310 },
    { "1000e-310", 1000e-310 },
    { "0.0000000000000000001", 0.0000000000000000001 },
    { "0.000000000000000000123456", 0.000000000000000000123456 },
    { "0.01e310", 0.01e310 },
    { "9007199254740993.0000000000000001", 9007199254740993.0000000000000001 },
    { "-0.0", -0.0 },
    { "0.0", 0.0 },
    { "1e308", 1e308 },
    { "1.7976931348623157e308", 1.7976931348623157e308 },
    { "1e309", inf },
    { "-1e309", -inf },
    { "2.5", 2.5 },
    { "1.5e3", 1.5e3 },
    { "-12e-300", -12e-300 },
    { "0.1", 0.1 },
    { "123456.789e-3", 123456.789e-3 },
};

/** Same double, the sign of a zero too. */
void expectSame (double read, double expected, const juce::String& what)
{
    EXPECT_EQ (read, expected) << what;
    EXPECT_EQ (std::signbit (read), std::signbit (expected)) << what << " (sign)";
}

struct IndexedObjects final : public parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new juce::DynamicObject(); }
};

// Each reader that reads numbers through the shared reader, over each row: the nearest double.
TEST (NearestDoubleReader, EveryReaderGivesTheNearestDouble)
{
    const auto folder = test::createUniqueTemporaryFolder ("nearest_double");
    const IndexedObjects objects;

    // A JSON reader: the row as the one element of an array.
    using JsonRead = std::function<juce::Result (const juce::String&, juce::var&)>;
    const auto fromJson = [] (const JsonRead& read)
    {
        return [read] (const char* text)
        {
            juce::var parsed;
            const auto r = read ("[" + juce::String (text) + "]", parsed);
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            return parsed.isArray() && parsed.size() == 1 ? (double) parsed[0] : std::numeric_limits<double>::quiet_NaN();
        };
    };

    struct Reader { const char* name; std::function<double (const char*)> read; };
    const Reader readers[] = {
        { "parser_text::readDouble", [] (const char* text) { const juce::String s (text); auto p = s.getCharPointer(); return parser_text::readDouble (p); } },
        { "parser_text::readNumber", [] (const char* text) { return parser_text::readNumber (text); } },
        { "parser_text::readNumber with a unit", [] (const char* text) { return parser_text::readNumber (juce::String (text) + "px"); } },
        { "parser_text::toDouble", [] (const char* text) { return parser_text::toDouble (juce::var (text)); } },
        { "parser_text::parseJson", fromJson ([] (const juce::String& t, juce::var& v) { return parser_text::parseJson (t, 16, v); }) },
        { "parser_text::parseJson with an object maker",
          fromJson ([&objects] (const juce::String& t, juce::var& v) { return parser_text::parseJson (t, 16, v, &objects); }) },
        { "parser_text::readCheckedJson",
          fromJson ([&objects] (const juce::String& t, juce::var& v) { return parser_text::readCheckedJson (t, v, objects); }) },
        { "outside_data::parseJson", fromJson ([] (const juce::String& t, juce::var& v) { return outside_data::parseJson (t, 16, v); }) },
        { "outside_data::readJson", fromJson ([&folder] (const juce::String& t, juce::var& v)
          {
              const auto file = folder.getChildFile ("number.json");
              EXPECT_TRUE (file.replaceWithText (t));
              return outside_data::readJson (file, 1 << 16, 16, v);
          }) },
    };

    for (const auto& reader : readers)
        for (const auto& row : rows)
            expectSame (reader.read (row.text), row.expected, juce::String (reader.name) + ": " + row.text);

    // A double compares with a text as juce::var compares two doubles (within an epsilon),
    // the text read as its nearest double: 1e308 equals "0.01e310".
    for (const auto& row : rows)
    {
        if (std::isfinite (row.expected))
        {
            EXPECT_TRUE (parser_text::equals (row.expected, row.text)) << row.text;
        }
    }
}

// The reader moves past what JUCE's reader moves past, and gives the value JUCE's reader
// gives wherever that one is right: a normal number of at most 17 digits, the words, the
// texts that hold no number.
TEST (NearestDoubleReader, ReadsTheExtentAndTheNormalValuesJucesReaderReads)
{
    const char* texts[] = {
        "1.5", "  -12e-300", "+7", "-", "+", ".", "-.", ".5", "5.", "0", "-0", "00012.50", "1e", "1e+", "2.5E-x", "1.5e3px",
        "nan", "NaN", "-inf", "Infinity", "in", "nope", "x1", "", "  ", "1.2.3", "12e3e4", "-  1", "1,5", "0x1p3",
        "1.7976931348623157e308", "2.2250738585072014e-308", "1e-307", "123456789012345678", "0.000001", "98765.4321e-10",
    };

    for (const auto* text : texts)
    {
        const juce::String s (text);
        auto ours = s.getCharPointer();
        auto juces = s.getCharPointer();
        const auto value = parser_text::readDouble (ours);
        const auto expected = juce::CharacterFunctions::readDoubleValue (juces);

        EXPECT_EQ (ours.getAddress() - s.toRawUTF8(), juces.getAddress() - s.toRawUTF8()) << text;

        if (std::isnan (expected))
        {
            EXPECT_TRUE (std::isnan (value)) << text;
        }
        else
        {
            EXPECT_EQ (value, expected) << text; // "-0" is -0 here, as std::strtod reads it; JUCE's reader gave 0
        }
    }
}

/** The digits of 5^n: 2^-n is these digits times 10^-n, a text of the exact value. */
juce::String digitsOfPowerOfFive (int n)
{
    std::vector<int> digits { 1 }; // least significant first

    for (int i = 0; i < n; ++i)
    {
        int carry = 0;

        for (auto& d : digits)
        {
            const auto v = d * 5 + carry;
            d = v % 10;
            carry = v / 10;
        }

        if (carry > 0)
            digits.push_back (carry);
    }

    juce::String text;

    for (auto d = digits.rbegin(); d != digits.rend(); ++d)
        text << juce::String::charToString ((juce::juce_wchar) ('0' + *d));

    return text;
}

/** Texts of more digits than a double's rounding is decided in: the least subnormal 2^-1074
    written out in full, half of it (which rounds to even: 0), and half of it with a last
    digit 1 after a hundred zeros (just over half: the least subnormal). */
std::vector<std::pair<juce::String, double>> exactTexts()
{
    const auto least = digitsOfPowerOfFive (1074), half = digitsOfPowerOfFive (1075);
    const auto zeros = juce::String::repeatedString ("0", 100);

    return { { least + "e-1074", 5e-324 },
             { half + "e-1075", 0.0 },
             { half + zeros + "e-1175", 0.0 },
             { half + zeros + "1e-1176", 5e-324 },
             { "0." + least + "e" + juce::String (least.length() - 1074), 5e-324 } };
}

// A text of more digits than a double's rounding needs reads exactly, and the reading does
// not depend on the C locale's decimal point (a process may run under any locale).
TEST (NearestDoubleReader, ReadsExactlyUnderEveryLocale)
{
    const auto exact = exactTexts();

    const auto readAll = [&]
    {
        for (const auto& row : rows)
            expectSame (parser_text::readNumber (row.text), row.expected, row.text);

        for (const auto& [text, expected] : exact)
            expectSame (parser_text::readNumber (text), expected, text.substring (0, 24) + "... " + juce::String (text.length()) + " characters");
    };

    readAll();

    // A locale with a decimal comma, as a host may run with.
    const test::ScopedDecimalCommaLocale decimalComma;

    if (! decimalComma.wasSwitched())
        GTEST_SKIP() << decimalComma.getProblem();

    EXPECT_EQ (std::strtod ("0,5", nullptr), 0.5) << "the locale reads a decimal comma";

    readAll();
}

// Numbers are read where a thread must not allocate: no text, however long, makes the reader
// allocate.
TEST (NearestDoubleReader, ReadsWithoutAllocating)
{
    const juce::String texts[] = { "5e-324", "1e-310px", "0.0000000000000000001", juce::String::repeatedString ("7", 2000) + "e-2300",
                                   "0." + juce::String::repeatedString ("0", 3000) + "1e3000", "-1e309", "nan" };
    double results[std::size (texts)] {};

    {
        const test::ScopedAllocationCounter counter;

        for (size_t i = 0; i < std::size (texts); ++i)
            results[i] = parser_text::readNumber (texts[i]);

        EXPECT_EQ (counter.getNumAllocations(), 0);
    }

    for (size_t i = 0; i + 1 < std::size (texts); ++i)
        EXPECT_EQ (results[i], std::strtod (texts[i].toRawUTF8(), nullptr)) << texts[i].substring (0, 24);

    EXPECT_TRUE (std::isnan (results[std::size (texts) - 1]));
}

} // namespace nearest_double_reader_tests
