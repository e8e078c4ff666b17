// A double written as JSON reads back as the same double. JUCE's writer gave at most 16
// significant digits, so 0.1 + 0.2 was written "0.3" and many a stored value came back as
// another double; a text that read back stays as JUCE wrote it, so files that were right do
// not change.
#include "tools/text/ParserTextCheck.h"

#include "quor_test/ExternalProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace json_double_text_tests
{

bool sameDouble (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** The double the project's JSON reader gives for the only number in the text. */
double readBack (const juce::String& json)
{
    juce::var parsed;
    EXPECT_TRUE (quor::parser_text::parseJson (json, 8, parsed).wasOk()) << json;

    auto v = parsed;

    while (v.isArray() || v.getDynamicObject() != nullptr)
        v = v.isArray() ? v[0] : v.getDynamicObject()->getProperties().getValueAt (0);

    return (double) v;
}

using Write = std::function<juce::String (double)>;
struct Writer { const char* name; Write write; };

const Writer writers[] = {
    { "JSON::toString, one line", [] (double d) { return juce::JSON::toString (juce::Array<juce::var> { d }, true, 15); } },
    { "JSON::toString, indented", [] (double d)
      {
          auto* o = new juce::DynamicObject();
          o->setProperty ("value", d);
          return juce::JSON::toString (juce::var (o), false, 15);
      } },
    { "JSON::writeToStream", [] (double d)
      {
          juce::MemoryOutputStream out;
          juce::JSON::writeToStream (out, juce::Array<juce::var> { d }, false, 8);
          return out.toString();
      } },
};

/** A value read from JSON text: its kind and its double. */
struct ReadValue
{
    bool isDouble = false;
    double value = 0.0;
};

ReadValue firstValueOf (juce::var v)
{
    while (v.isArray() || v.getDynamicObject() != nullptr)
        v = v.isArray() ? v[0] : v.getDynamicObject()->getProperties().getValueAt (0);

    return { v.isDouble(), (double) v };
}

TEST (JsonDoubleText, ATableOfDoublesReadsBackAsTheSameDoubles)
{
    const double values[] = {
        0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 5e-324, 1e21, -0.0, 123456789012345680.0,
        9007199254740994.0, // 2^53 + 2
        0.1, 4.35, 0.7, 1e23, 1e-7, 100.0, 1.7976931348623157e308, 2.2250738585072014e-308,
        -1.0 / 3.0, 1.0 - 1e-16, 0.1 * 3.0, 1234567.8901234567, 0.000012345678901234567,
        0.00012345678901234567, 0.0012345678901234567, 1e-5 + 1e-21, 1e-4 / 3.0, 1e-3 / 3.0,
    };

    for (const auto& writer : writers)
    {
        for (auto d : values)
        {
            const auto text = writer.write (d);
            EXPECT_TRUE (sameDouble (readBack (text), d)) << writer.name << ": " << text << " for " << juce::String (d, 17);

            // JUCE's reader reads a subnormal as 0 whatever its text.
            if (std::fpclassify (d) == FP_SUBNORMAL)
                continue;

            juce::var byJuce;
            ASSERT_TRUE (juce::JSON::parse (text, byJuce).wasOk()) << text;
            EXPECT_TRUE (sameDouble (firstValueOf (byJuce).value, d)) << writer.name << ", JSON::parse: " << text << " for " << juce::String (d, 17);
        }
    }
}

// Doubles made of random bits, all of them finite: every one reads back.
TEST (JsonDoubleText, RandomDoublesReadBackAsTheSameDoubles)
{
    juce::Random random (20270103);
    int changed = 0, tried = 0;

    while (tried < 20000)
    {
        const auto bits = (juce::uint64) random.nextInt64();
        double d;
        std::memcpy (&d, &bits, sizeof (d));

        if (! std::isfinite (d))
            continue;

        ++tried;
        changed += sameDouble (readBack (juce::JSON::toString (juce::Array<juce::var> { d }, true)), d) ? 0 : 1;
    }

    EXPECT_EQ (changed, 0) << "of " << tried;
}

// Where JUCE's text reads back it is kept; elsewhere the text is the shortest that reads
// back, as JavaScript writes it (node gives these texts for the same doubles).
TEST (JsonDoubleText, TextsThatReadBackAreKeptAndOthersAreTheShortest)
{
    const std::pair<double, const char*> cases[] = {
        { 364.0, "364.0" },
        { 1e7, "1.0e7" },
        { 0.1, "0.1" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 5e-324, "4.940656458412465e-324" },
        { 1e21, "1.0e21" },
        { -0.0, "-0.0" },
        { 9007199254740994.0, "9.007199254740994e15" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { -(0.1 + 0.2), "-0.30000000000000004" },
        { 123456789012345680.0, "1.2345678901234568e+17" }, // digits alone read as an integer
        { 1e16 + 2.0, "1.0000000000000002e+16" },
        { 1.0 - 1e-16, "0.9999999999999999" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" },
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
        { 0.000012345678901234567, "1.2345678901234568e-5" }, // JUCE's reader keeps 18 digits after the point
        { 14062012796638263000.0, "1.4062012796638263e+19" }, // a whole number a 64-bit integer cannot hold
        { 1.0e-7 + 1.0e-23, "1.0000000000000001e-7" },
    };

    for (const auto& [d, text] : cases)
        EXPECT_EQ (juce::JSON::toString (d), text) << juce::String (d, 17);

    EXPECT_EQ (juce::JSON::toString (juce::var (3)), "3");
    EXPECT_EQ (juce::JSON::toString (juce::var ((juce::int64) 1 << 60)), "1152921504606846976");
    EXPECT_EQ (juce::JSON::toString (std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ (juce::JSON::toString (std::numeric_limits<double>::infinity()), "null");
}

/** Whole doubles from 10^15 to 2^63 and a few past it, which a reader takes for 64-bit
    integers when they are written as digits alone. */
std::vector<double> wholeDoubles()
{
    return {
        1e15, 1e15 + 1.0, 1e16, 1e16 + 2.0, -(1e16 + 2.0), (double) 1e16f, 123456789012345680.0,
        9007199254740994.0, 4611686018427387904.0, 9223372036854774784.0, // the largest double below 2^63
        9223372036854775808.0, 1e19, (double) std::numeric_limits<float>::max(), 1e300,
    };
}

// Each JSON writer writes such a double so that JUCE's reader and the project's take it as a
// double of the same value, where digits alone were read as an integer (and past 2^63 did not
// fit one).
TEST (JsonDoubleText, WholeDoublesStayDoublesOfTheSameValue)
{
    for (const auto& writer : writers)
    {
        for (auto d : wholeDoubles())
        {
            const auto text = writer.write (d);

            juce::var byJuce;
            ASSERT_TRUE (juce::JSON::parse (text, byJuce).wasOk()) << text;
            const auto juceValue = firstValueOf (byJuce);
            EXPECT_TRUE (juceValue.isDouble && sameDouble (juceValue.value, d)) << writer.name << ", JSON::parse: " << text;

            juce::var byProject;
            ASSERT_TRUE (quor::parser_text::parseJson (text, 8, byProject).wasOk()) << text;
            const auto projectValue = firstValueOf (byProject);
            EXPECT_TRUE (projectValue.isDouble && sameDouble (projectValue.value, d)) << writer.name << ", parseJson: " << text;
        }
    }
}

// node reads every such text as JSON and as the same number (it prints the shortest text
// that reads back, which is read here again).
TEST (JsonDoubleText, NodeReadsWholeDoublesAsTheSameNumbers)
{
    if (! quor::test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node is not installed (scripts/setup.sh)";

    juce::Array<juce::var> values;

    for (auto d : wholeDoubles())
        values.add (d);

    const auto text = juce::JSON::toString (values, true);
    juce::TemporaryFile file (".json");
    ASSERT_TRUE (file.getFile().replaceWithText (text));

    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "node", "-e",
                                         "const v = JSON.parse(require('fs').readFileSync(process.argv[1], 'utf8'));"
                                         "console.log(v.map(x => typeof x === 'number' ? String(x) : 'not a number').join(' '));",
                                         file.getFile().getFullPathName() },
                                       &output),
               0)
        << output;

    const auto read = juce::StringArray::fromTokens (output.trim(), " ", "");
    ASSERT_EQ (read.size(), values.size()) << output;

    for (int i = 0; i < values.size(); ++i)
        EXPECT_TRUE (sameDouble (read[i].getDoubleValue(), (double) values[i])) << read[i] << " in " << text;
}

} // namespace json_double_text_tests
