// A double written as JSON reads back as the same double. JUCE's writer gave at most 16
// significant digits, so 0.1 + 0.2 was written "0.3" and many a stored value came back as
// another double; a text that read back stays as JUCE wrote it, so files that were right do
// not change.
#include "tools/text/ParserTextCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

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

TEST (JsonDoubleText, ATableOfDoublesReadsBackAsTheSameDoubles)
{
    const double values[] = {
        0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 5e-324, 1e21, -0.0, 123456789012345680.0,
        9007199254740994.0, // 2^53 + 2
        0.1, 4.35, 0.7, 1e23, 1e-7, 100.0, 1.7976931348623157e308, 2.2250738585072014e-308,
        -1.0 / 3.0, 1.0 - 1e-16, 0.1 * 3.0, 1234567.8901234567, 0.000012345678901234567,
    };

    for (const auto& writer : writers)
    {
        for (auto d : values)
        {
            const auto text = writer.write (d);
            EXPECT_TRUE (sameDouble (readBack (text), d)) << writer.name << ": " << text << " for " << juce::String (d, 17);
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
        { 123456789012345680.0, "123456789012345680" },
        { 1.0 - 1e-16, "0.9999999999999999" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" },
        { 1.7976931348623157e308, "1.7976931348623157e+308" },
        { 0.000012345678901234567, "0.000012345678901234568" },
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

} // namespace json_double_text_tests
