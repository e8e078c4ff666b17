// A script's numbers, in its source and in the texts it reads, are the doubles nearest to what
// is written: JUCE's number reader, which the engine read them with, gave 0 for the
// subnormals (5e-324, 1e-310) and for any written exponent below -308, infinity for one above
// 309, and counted zeros after the point among the 18 digits it keeps.
#include "ScriptTestSupport.h"
#include "scripting/graphics/RLottieAnimation.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace quor::script_test
{

namespace
{
struct Row
{
    const char* text; // unsigned: a literal's '-' is an operator
    double expected;  // the compiler's reading of the same literal
};

const Row rows[] = {
    { "5e-324", 5e-324 },
    { "4.9406564584124654e-324", 4.9406564584124654e-324 },
    { "3e-324", 3e-324 },
    { "1e-310", 1e-310 },
    { "0.5e-323", 0.5e-323 },
    { "2.2e-308", 2.2e-308 },
    { "2.2250738585072014e-308", 2.2250738585072014e-308 },
    { "1000e-310", 1000e-310 },
    { "0.0000000000000000001", 0.0000000000000000001 },
    { "0.01e310", 0.01e310 },
    { "9007199254740993.0000000000000001", 9007199254740993.0000000000000001 },
    { "1e308", 1e308 },
    { "1.7976931348623157e308", 1.7976931348623157e308 },
    { "1e309", std::numeric_limits<double>::infinity() },
    { "2.5", 2.5 },
    { "1.5e3", 1.5e3 },
    { "0.1", 0.1 },
};

/** The value the expression gives, or NaN with a failed expectation on an error. */
double valueOf (const juce::String& expression)
{
    ScriptFixture f;
    const auto error = f.run ("var r = " + expression + ";");
    EXPECT_EQ (error, "") << expression;
    return error.isEmpty() ? (double) f.eval ("r") : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

// Each reader of numbers in the engine, over each row: a literal in the source (read by the
// tokenizer), a text read by parseFloat, by a text's parseAsJSON and as a Math argument, each
// signed where the reader takes a sign.
TEST (EngineNearestDouble, EveryReaderGivesTheNearestDouble)
{
    struct Reader { const char* name; const char* pattern; double sign; };
    const Reader readers[] = {
        { "literal", "TEXT", 1.0 },
        { "literal in an array", "[1, TEXT][1]", 1.0 },
        { "parseFloat", "parseFloat(\"TEXT\")", 1.0 },
        { "parseFloat of a negative", "parseFloat(\"-TEXT\")", -1.0 },
        { "parseFloat with a unit", "parseFloat(\"TEXTpx\")", 1.0 },
        { "parseAsJSON", "\"[TEXT]\".parseAsJSON()[0]", 1.0 },
        { "parseAsJSON of a negative", "\"{\\\"v\\\": -TEXT}\".parseAsJSON().v", -1.0 },
        { "Math.abs of a text", "Math.abs(\"TEXT\")", 1.0 },
    };

    for (const auto& reader : readers)
        for (const auto& row : rows)
            EXPECT_EQ (valueOf (juce::String (reader.pattern).replace ("TEXT", row.text)), reader.sign * row.expected)
                << reader.name << ": " << row.text;

    EXPECT_EQ (valueOf (".5e-323"), 5e-324) << "a literal starting at its point";

    // A negative zero keeps its sign where the reader takes the sign with the number.
    for (auto* expression : { "parseFloat(\"-0.0\")", "\"[-0.0]\".parseAsJSON()[0]" })
    {
        const auto zero = valueOf (expression);
        EXPECT_EQ (zero, 0.0) << expression;
        EXPECT_TRUE (std::signbit (zero)) << expression;
    }
}

// Lottie data is read and written again in one line when it is compressed: each number is
// written as the writer writes its double (15 significant digits); a subnormal was written
// back as 0.
TEST (EngineNearestDouble, CompressedLottieDataKeepsItsNumbers)
{
    for (const auto& row : rows)
    {
        if (! std::isfinite (row.expected))
            continue;

        const auto compressed = RLottieAnimation::compressJson ("{\"v\": " + juce::String (row.text) + "}");
        ASSERT_TRUE (compressed.isNotEmpty()) << row.text;
        juce::var back;
        ASSERT_TRUE (parser_text::parseJson (RLottieAnimation::decode (compressed), 16, back).wasOk()) << row.text;
        const auto written = juce::JSON::toString (juce::var (row.expected), true, 15);
        EXPECT_EQ ((double) back["v"], std::strtod (written.toRawUTF8(), nullptr)) << row.text << " written as " << written;
        EXPECT_EQ ((double) back["v"] == 0.0, row.expected == 0.0) << row.text;
    }
}

} // namespace quor::script_test
