// The shared check in front of JUCE's JSON and number readers: nesting counted with JUCE's
// own lexer rules, so no quoting hides it, and the numbers JUCE's readers overflow on refused.
#include "tools/text/ParserTextCheck.h"
#include "tools/text/ValueTextReading.h"

#include "quor_test/AllocationCounter.h"
#include "quor_test/SmallStackThread.h"
#include "quor_test/SourceCalls.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <limits>
#include <vector>

namespace parser_text_tests
{

using namespace quor;
using Fault = parser_text::Outcome::Fault;

juce::String repeated (const char* s, int n) { return juce::String::repeatedString (s, n); }

constexpr int deep = 1 << 20;

TEST (ParserTextCheck, NoQuotingHidesNesting)
{
    // Each text nests 2^20 levels: past the check, JUCE's reader would end the process.
    struct Case { const char* name; juce::String text; Fault fault; };
    const Case cases[] = {
        { "double-quoted decoy", "[\"" + repeated ("]", deep) + "\"," + repeated ("[", deep) + repeated ("]", deep) + "]", Fault::tooDeep },
        { "single-quoted decoy", "['" + repeated ("]", deep) + "'," + repeated ("[", deep) + repeated ("]", deep) + "]", Fault::tooDeep },
        { "escaped quote in a decoy", "['\\'" + repeated ("]", deep) + "'," + repeated ("[", deep) + repeated ("]", deep) + "]", Fault::tooDeep },
        { "leading stray closers", repeated ("]", deep) + repeated ("[", deep) + repeated ("]", deep), Fault::tooDeep },
        { "closers after a value", "[1]" + repeated ("}", deep) + repeated ("{\"a\":", deep) + "1" + repeated ("}", deep), Fault::tooDeep },
        { "a 100-digit integer inside", repeated ("[", deep) + repeated ("7", 100) + repeated ("]", deep), Fault::tooDeep },
    };

    for (const auto& c : cases)
    {
        const auto outcome = parser_text::checkJson (c.text, 256);
        EXPECT_EQ (outcome.fault, c.fault) << c.name;
        EXPECT_EQ (outcome.message, "nested deeper than 256 levels (line 1)") << c.name;
    }
}

TEST (ParserTextCheck, NumbersJuceReadsSafelyPassOthersAreNamed)
{
    struct Case { juce::String text; const char* fault; };
    const Case cases[] = {
        // What JUCE's writer produces, and the int64 edge, pass.
        { "[9223372036854775807, -9223372036854775807, 1.25e-7, 1e+308, 0.1000000000000000055511151231257827]", nullptr },
        { "[1.5E-0000000000012, 2e000999999]", nullptr },
        { "[" + repeated ("0", 60) + "1]", nullptr },
        { "[-  5, 'x', \"1e99999999999\", '" + repeated ("9", 100) + "']", nullptr },
        // Past the int64 JUCE accumulates an integer part in, or past the digit bounds.
        { "[9223372036854775808]", "an integer beyond the 64-bit range (line 1)" },
        { "[\n" + repeated ("1", 100) + "]", "an integer beyond the 64-bit range (line 2)" },
        { "[12345678901234567890.5]", "an integer beyond the 64-bit range (line 1)" },
        { "[1." + repeated ("5", 64) + "]", "a number of more than 64 digits (line 1)" },
        { "[1e9999999]", "an exponent of more than 6 digits (line 1)" },
        { "[1.5E+0001234567]", "an exponent of more than 6 digits (line 1)" },
        // JUCE reads the character after a '-' as a digit, whatever it is.
        { "[-x99999999999999999]", "a '-' without a number after it (line 1)" },
        { "[-]", "a '-' without a number after it (line 1)" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = parser_text::checkJson (c.text, 8);

        if (c.fault == nullptr)
        {
            EXPECT_TRUE (outcome.wasOk()) << c.text.substring (0, 80) << ": " << outcome.message;
            juce::var parsed;
            EXPECT_TRUE (parser_text::parseJson (c.text, 8, parsed).wasOk()) << c.text.substring (0, 80);
        }
        else
        {
            EXPECT_EQ (outcome.fault, Fault::badNumber) << c.text.substring (0, 80);
            EXPECT_EQ (outcome.message, c.fault) << c.text.substring (0, 80);
        }
    }
}

TEST (ParserTextCheck, AcceptedTextReadsAsJuceReadsIt)
{
    const juce::String text = "{\"list\": [1, -2, 3.5, 'four', \"five\\\"\", {\"six\": [true, false, null]}], \"big\": 1234567890123}";
    juce::var checked;
    ASSERT_TRUE (parser_text::parseJson (text, 4, checked).wasOk());
    EXPECT_EQ (juce::JSON::toString (checked, true), juce::JSON::toString (juce::JSON::parse (text), true));

    // Exactly at the limit passes, one level more does not; the result is left alone then.
    juce::var untouched ("kept");
    EXPECT_TRUE (parser_text::checkJson (repeated ("[", 4) + repeated ("]", 4), 4).wasOk());
    EXPECT_EQ (parser_text::parseJson (repeated ("[", 5) + repeated ("]", 5), 4, untouched).getErrorMessage(),
               "nested deeper than 4 levels (line 1)");
    EXPECT_EQ (untouched.toString(), "kept");

    // A text JUCE refuses is refused with JUCE's reason.
    EXPECT_TRUE (parser_text::parseJson ("[1, 2", 4, untouched).getErrorMessage().contains ("error:"));
}

TEST (ParserTextCheck, RefusalsNeedNoStack)
{
    // The check walks iteratively: a small thread refuses a deep text as the main thread does.
    quor::test::runOnThreadWithStack (512 * 1024, []
    {
        juce::var parsed;
        const auto text = "['" + repeated ("]", deep) + "'," + repeated ("[", deep) + repeated ("]", deep) + "]";
        EXPECT_TRUE (parser_text::parseJson (text, 256, parsed).failed());
        EXPECT_TRUE (parser_text::parseJson (repeated ("[", 200) + repeated ("]", 200), 256, parsed).wasOk());
    });
}

TEST (ParserTextCheck, NumberTextsForTheNumberReader)
{
    struct Case { std::string_view text; const char* fault; };
    const Case cases[] = {
        { "1.5", nullptr },
        { "  -12e-300", nullptr },
        { "abc", nullptr },
        { "", nullptr },
        { "1e999999", nullptr },
        { "1e-0000000000000999999", nullptr },
        { "1e9999999", "an exponent of more than 6 digits" },
        { "2.5E+1234567", "an exponent of more than 6 digits" },
        { "x 1111111111111111111111111111111111111111111111111111111111111111111", "a number of more than 64 digits" },
    };

    for (const auto& c : cases)
    {
        const auto outcome = parser_text::checkNumber (c.text);
        EXPECT_EQ (outcome.wasOk(), c.fault == nullptr) << c.text;

        if (c.fault != nullptr)
        {
            EXPECT_EQ (outcome.message, c.fault) << c.text;
        }
    }
}

TEST (ParserTextCheck, OutsideValuesAsNumbers)
{
    EXPECT_EQ (parser_text::toDouble ("2.5"), 2.5);
    EXPECT_EQ (parser_text::toDouble (juce::var (7)), 7.0);
    EXPECT_EQ (parser_text::toDouble ("1e400"), std::numeric_limits<double>::infinity()) << "read as JUCE reads it";
    EXPECT_EQ (parser_text::toDouble ("1e99999999999"), 0.0) << "no reading past the check";
    EXPECT_EQ (parser_text::toDouble ("x"), 0.0);

    // A style or value text's number: only its exponent is bounded, as String::getDoubleValue
    // keeps the first digits and counts the rest.
    EXPECT_EQ (parser_text::readNumber ("2.5px"), 2.5);
    EXPECT_EQ (parser_text::readNumber (juce::String::repeatedString ("0", 200) + "12px"), 12.0);
    EXPECT_EQ (parser_text::readNumber ("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ (parser_text::readNumber ("1e4294967306"), 0.0) << "no exponent summed past an int";
    EXPECT_EQ (parser_text::readNumber ("-3e-000000012"), -3e-12) << "leading zeros of an exponent are no digits";
    EXPECT_EQ (parser_text::readNumber ("x"), 0.0);
}

// The number readers are called where a thread must not allocate (a sound's properties read
// in noexcept code, values handed over on the audio thread): a refused text costs no message.
TEST (ParserTextCheck, OutsideValuesAreReadAsNumbersWithoutAllocating)
{
    const auto longText = juce::String::repeatedString ("7", 100);
    const juce::var values[] = { "1e4294967306", longText, "2.5", "x", 3.5, juce::var() };
    const double valuesRead[] = { 0.0, longText.getDoubleValue(), 2.5, 0.0, 3.5, 0.0 };
    const juce::String texts[] = { "1e4294967306", "-3e-000000012", "12px" };
    const double textsRead[] = { 0.0, -3e-12, 12.0 };

    double results[std::size (values) + std::size (texts)] {};
    const test::ScopedAllocationCounter counter;
    size_t n = 0;

    for (const auto& v : values)
        results[n++] = parser_text::toDouble (v);

    for (const auto& t : texts)
        results[n++] = parser_text::readNumber (t);

    EXPECT_EQ (counter.getNumAllocations(), 0);
    EXPECT_EQ (counter.getNumFrees(), 0);

    for (size_t i = 0; i < std::size (values); ++i)
        EXPECT_EQ (results[i], valuesRead[i]) << values[i].toString();

    for (size_t i = 0; i < std::size (texts); ++i)
        EXPECT_EQ (results[std::size (values) + i], textsRead[i]) << texts[i];
}

namespace
{
juce::var arrayOf (std::initializer_list<juce::var> elements)
{
    juce::Array<juce::var> values;

    for (const auto& e : elements)
        values.add (e);

    return values;
}

/** One value of each kind juce::var compares, with texts that read safely. */
std::vector<juce::var> valuesOfEveryKind()
{
    const juce::var sharedArray = arrayOf ({ 2.5, "x" });
    const juce::var object (new juce::DynamicObject());

    return { 0.0, 2.5, 1e10, -1.0,
             0, 2, -1,
             (juce::int64) 0, (juce::int64) 10000000000, (juce::int64) 2,
             true, false,
             "0", "2.5", "2", "1e10", "10000000000", "-1", "true", "x", "", " 2.5 ",
             juce::var(),
             sharedArray, sharedArray, arrayOf ({ 2.5, "x" }), arrayOf ({ "2.5", "x" }), arrayOf ({ 2.5 }), arrayOf ({}),
             arrayOf ({ arrayOf ({ 0.0 }) }), arrayOf ({ arrayOf ({ "0" }) }),
             object, object, juce::var (new juce::DynamicObject()) };
}

juce::String describe (const juce::var& v)
{
    if (v.isArray())
    {
        juce::StringArray parts;

        for (const auto& e : *v.getArray())
            parts.add (describe (e));

        return "[" + parts.joinIntoString (", ") + "]";
    }

    const auto kind = v.isDouble() ? "double" : v.isInt() ? "int" : v.isInt64() ? "int64" : v.isBool() ? "bool"
                    : v.isString() ? "text" : v.isVoid() ? "void" : v.isObject() ? "object" : "other";
    return juce::String (kind) + " '" + v.toString() + "'";
}
} // namespace

// Where every text reads safely, the comparison is juce::var's own, for every pair of kinds on
// either side (juce::var asks the left one's type, so the order matters).
TEST (ParserTextCheck, ValuesCompareAsJuceVarComparesThem)
{
    const auto values = valuesOfEveryKind();
    int pairs = 0, equalPairs = 0;

    for (const auto& a : values)
    {
        for (const auto& b : values)
        {
            const bool expected = a == b;
            EXPECT_EQ (parser_text::equals (a, b), expected) << describe (a) << " == " << describe (b);
            ++pairs;
            equalPairs += expected ? 1 : 0;
        }
    }

    EXPECT_EQ (pairs, (int) (values.size() * values.size()));
    EXPECT_GT (equalPairs, (int) values.size()) << "the table holds equal pairs of different kinds";
    EXPECT_LT (equalPairs, pairs / 2) << "and unequal ones";
}

// A text whose exponent JUCE cannot read reads as 0 where it meets a double, as toDouble reads
// it; where juce::var reads it as text or with an integer reader, the answer is its own.
TEST (ParserTextCheck, AnUnreadableExponentComparesAsZeroWithADouble)
{
    const juce::String unreadable = "1e4294967306";

    struct Row
    {
        juce::var a, b;
        bool expected;
        bool juceReadsItSafely; // no double on the left of the text, at any depth
    };

    const Row rows[] = {
        { 0.0, unreadable, true, false },
        { 1e10, unreadable, false, false },
        { 1.0, unreadable, false, false },
        { -0.0, unreadable, true, false },
        { 0.0, unreadable + "px", true, false },
        { 0.0, "-1e+000004294967306", true, false },
        { unreadable, 0.0, false, true },  // a text on the left compares as text
        { unreadable, 1e10, false, true },
        { 0, unreadable, false, true },    // an int or int64 on the left: as text
        { (juce::int64) 0, unreadable, false, true },
        { true, unreadable, true, true },  // a bool reads the text's leading integer
        { false, unreadable, false, true },
        { juce::var(), unreadable, false, true },
        { arrayOf ({ unreadable }), arrayOf ({ 0.0 }), true, false }, // the right element on the left
        { arrayOf ({ unreadable }), arrayOf ({ 1e10 }), false, false },
        { arrayOf ({ arrayOf ({ 0.0 }) }), arrayOf ({ arrayOf ({ unreadable }) }), true, false }, // the order turns at each depth
        { arrayOf ({ "x", arrayOf ({ unreadable }) }), arrayOf ({ "x", arrayOf ({ 0.0 }) }), false, true },
        { arrayOf ({ 0.0 }), arrayOf ({ unreadable }), false, true },
        { arrayOf ({ 0.0 }), unreadable, false, true },
    };

    for (const auto& row : rows)
    {
        EXPECT_EQ (parser_text::equals (row.a, row.b), row.expected) << describe (row.a) << " == " << describe (row.b);

        if (row.juceReadsItSafely)
        {
            EXPECT_EQ (row.a == row.b, row.expected) << describe (row.a) << " == " << describe (row.b);
        }
    }

    // The same comparison with a text that reads as 0 safely gives the same answer.
    EXPECT_EQ (parser_text::equals (0.0, unreadable), juce::var (0.0) == juce::var ("0"));
    EXPECT_EQ (parser_text::equals (1e10, unreadable), juce::var (1e10) == juce::var ("0"));
    EXPECT_EQ (parser_text::equals (arrayOf ({ unreadable }), arrayOf ({ 0.0 })), arrayOf ({ "0" }) == arrayOf ({ 0.0 }));
}

// The value sought is on the left of each comparison, as juce::Array::indexOf puts it.
TEST (ParserTextCheck, IndexOfFindsAsJuceArrayFinds)
{
    const juce::String unreadable = "1e4294967306";
    const auto values = valuesOfEveryKind();
    const juce::Array<juce::var> all (values.data(), (int) values.size());

    for (const auto& v : values)
        EXPECT_EQ (parser_text::indexOf (all, v), all.indexOf (v)) << describe (v);

    const juce::Array<juce::var> texts { "2", unreadable, "0" };
    EXPECT_EQ (parser_text::indexOf (texts, 0.0), 1) << "a double finds the unreadable text as 0";
    EXPECT_EQ (parser_text::indexOf (texts, 1e10), -1);
    EXPECT_EQ (parser_text::indexOf (texts, 0), 2) << "an int compares with a text as text";
    EXPECT_EQ (parser_text::indexOf (texts, unreadable), 1);
    EXPECT_EQ (parser_text::indexOf ({}, 0.0), -1);

    const juce::Array<juce::var> doubles { 2.5, 0.0 };
    EXPECT_EQ (parser_text::indexOf (doubles, unreadable), -1) << "a text sought compares as text";
    EXPECT_EQ (parser_text::indexOf (doubles, unreadable), doubles.indexOf (unreadable));
}

// A double against a text reads the text without allocating, as the number readers do (a text
// on the left against a number writes the number as text, as juce::var does, which allocates).
TEST (ParserTextCheck, ValuesCompareWithoutAllocating)
{
    const juce::String unreadable = "1e4294967306";
    const juce::var texts = arrayOf ({ "x", unreadable });
    const juce::var doubles = arrayOf ({ 1.0, 0.0 });
    const juce::Array<juce::var> list { "7", unreadable, 2.5 };
    const juce::var zero (0.0), text (unreadable), half (2.5);
    bool results[5] {};
    int index = -2, allocations = -1, frees = -1;

    {
        const test::ScopedAllocationCounter counter;
        results[0] = parser_text::equals (zero, text);
        results[2] = parser_text::equals (texts, doubles);
        results[3] = parser_text::equals (half, list.getReference (2));
        results[4] = parser_text::equals (list.getReference (0), list.getReference (0));
        index = parser_text::indexOf (list, zero);
        allocations = counter.getNumAllocations();
        frees = counter.getNumFrees();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    results[1] = parser_text::equals (text, zero);

    EXPECT_TRUE (results[0]);
    EXPECT_FALSE (results[1]);
    EXPECT_FALSE (results[2]) << "'x' against 1.0";
    EXPECT_TRUE (results[3]);
    EXPECT_TRUE (results[4]);
    EXPECT_EQ (index, 1);
}

// A juce::String ends at a NUL: JUCE's reader stops at "\u0000" with "Unexpected EOF in string
// constant", which reads as a cut-off file. The check names the NUL and its line instead.
TEST (ParserTextCheck, AStringHoldingANulIsRefusedWithItsReason)
{
    struct Case { const char* text; bool refused; };
    const Case cases[] = {
        { "[\"a\\u0000b.wav\"]", true },
        { "{\"\\u0000\": 1}", true },
        { "{\"FileName\": 'x\\u0000'}", true },
        { "[\"\\u00000\"]", true },
        { "[\"\n\", \"\\u0000\"]", true },
        { "[\"\\\\u0000\"]", false }, // an escaped backslash, then the letters u0000
        { "[\"\\u0001\", \"\\u00a0\"]", false },
        { "[\"u0000\", 0]", false },
    };

    for (const auto& c : cases)
    {
        const auto outcome = parser_text::checkJson (c.text, 16);
        EXPECT_EQ (outcome.fault == Fault::nulCharacter, c.refused) << c.text;

        juce::var parsed;
        EXPECT_EQ (parser_text::parseJson (c.text, 16, parsed).failed(), c.refused) << c.text;

        if (c.refused)
        {
            EXPECT_TRUE (outcome.message.startsWith ("a string holds a NUL character (\\u0000) (line ")) << outcome.message;
        }
    }

    EXPECT_EQ (parser_text::checkJson ("[\"x\", \"\\u0000\"]", 16).message, "a string holds a NUL character (\\u0000) (line 1)");
    EXPECT_EQ (parser_text::checkJson ("[\n\"\\u0000\"]", 16).message, "a string holds a NUL character (\\u0000) (line 2)");
}

// JUCE's number reader sums an exponent's digits in an int, so no text from outside may reach
// it unchecked (XmlElement's number attributes reach it too): every place that reads a number
// from a text calls readNumber or toDouble, or checks the text first (the places listed, each
// with checkNumber before its call).
TEST (ParserTextCheck, NoTextReachesJucesNumberReaderUnchecked)
{
    const auto root = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}));

    if (! root.getChildFile ("tools/text").isDirectory())
        GTEST_SKIP() << "QUOR_SOURCE_DIR is not set (run the test through ctest)";

    int filesRead = 0;
    const auto unchecked = quor::test::findCallsInSources (root, { "getDoubleValue()", "getFloatValue()", "getDoubleValue (", "getDoubleAttribute (",
                                                                   "getFloatAttribute (" },
                                                           { "tools/text/ParserTextCheck.cpp" }, false, filesRead);

    EXPECT_GT (filesRead, 1000) << "the walk found the sources";
    EXPECT_TRUE (unchecked.isEmpty()) << unchecked.joinIntoString ("\n");
}

// A value text is one number with at most its unit; a long text is walked once (indexing a
// juce::String counts from its start each time: 200,000 digits took tens of billions of steps).
TEST (ValueText, IsWholeNumberReadsOneNumberAndItsUnitInOneWalk)
{
    struct Case
    {
        const char* text;
        const char* unit;
        bool whole;
    };

    for (const auto& c : { Case { "6", "", true }, Case { " -3.5 ", "", true }, Case { "+.5", "", true }, Case { "1e-3", "", true },
                           Case { "6.0 dB", "dB", true }, Case { "-3DB", "dB", true }, Case { "6 dB", "", false },
                           Case { "12 dB dB", "dB", false }, Case { "3,5", "", false }, Case { "1e", "", false },
                           Case { ".", "", false }, Case { "", "", false }, Case { "nan", "", false }, Case { "loud", "dB", false } })
        EXPECT_EQ (quor::isWholeNumber (c.text, c.unit), c.whole) << c.text;

    const auto digits = juce::String::repeatedString ("7", 200000);
    EXPECT_TRUE (quor::isWholeNumber (digits));
    EXPECT_FALSE (quor::isWholeNumber (digits + "x"));
}

} // namespace parser_text_tests
