// A double a script writes as JSON reads back as the same double, as node.js writes it: JUCE's
// writer gave at most 16 significant digits, so JSON.stringify(0.1 + 0.2) was "0.3" and an
// object written to a file came back with other numbers. Where JUCE's text read back it is
// kept (1e21 stays "1.0e21"), so outputs that were right do not change.
#include "ApiTestTree.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/text/ParserTextCheck.h"

#include <cstring>

namespace quor::api_test
{

namespace
{
struct NumberCase
{
    const char* expression;   // the same in the engine's script and in JavaScript
    const char* keptAsJuceWrote = nullptr; // JUCE's text, where it read back and so stays
    // Where node writes plain digits that JSON readers misread: a whole number, taken for an
    // integer, or more than 18 digits after the point, which JUCE's reader reads short.
    const char* withExponent = nullptr;
};

const NumberCase numberCases[] = {
    { "0.1 + 0.2" },
    { "-(0.1 + 0.2)" },
    { "1 / 3" },
    { "2 / 3" },
    { "0.1 * 3" },
    { "123456789012345680" }, // an integer in both languages
    { "123456789012345680.0", nullptr, "1.2345678901234568e+17" },
    { "1e16 + 2", nullptr, "1.0000000000000002e+16" },
    { "-1e16 - 2", nullptr, "-1.0000000000000002e+16" },
    { "Math.pow(2, 63) - 1024", "9.223372036854775e18" },
    { "1.7976931348623157e308" },
    { "2.2250738585072014e-308" },
    { "0.000012345678901234567", nullptr, "1.2345678901234568e-5" },
    { "1e-7 + 1e-23" },
    { "4.35 * 100" },
    { "1 - 1e-16" },
    { "Math.PI" },
    { "Math.E * 1e10", "2.718281828459045e10" },
    { "5e-324", "4.940656458412465e-324" },
    { "1e21", "1.0e21" },
    { "Math.pow(2, 53) + 2", "9.007199254740994e15" },
};

/** The number in the text, alone or as the first element of (nested) arrays. */
double readNumber (const juce::String& json)
{
    juce::var parsed;
    EXPECT_TRUE (parser_text::parseJson ("[" + json + "]", 4, parsed).wasOk()) << json;

    auto v = parsed[0];

    while (v.isArray())
        v = v[0];

    return (double) v;
}

bool sameDouble (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}
} // namespace

TEST (ScriptJsonNumbers, StringifyWritesWhatNodeWritesWhereJucesTextDidNotReadBack)
{
    if (! test::isProgramAvailable ({ "node", "--version" }))
        GTEST_SKIP() << "node.js is not installed (scripts/setup.sh)";

    juce::StringArray expressions;

    for (const auto& c : numberCases)
        expressions.add (c.expression);

    juce::String output;
    ASSERT_EQ (test::runProgram ({ "node", "-e", "process.stdout.write([" + expressions.joinIntoString (", ")
                                                     + "].map(x => JSON.stringify(x)).join('\\n'))" }, &output), 0) << output;
    const auto nodeTexts = juce::StringArray::fromLines (output);
    ASSERT_EQ (nodeTexts.size(), expressions.size()) << output;

    ApiTreeFixture f;

    for (int i = 0; i < expressions.size(); ++i)
    {
        const auto& c = numberCases[i];
        const auto ours = f.eval ("JSON.stringify(" + expressions[i] + ")").toString();
        const auto value = (double) f.eval (expressions[i]);

        const auto* notAsNode = c.keptAsJuceWrote != nullptr ? c.keptAsJuceWrote : c.withExponent;
        EXPECT_EQ (ours, notAsNode != nullptr ? juce::String (notAsNode) : nodeTexts[i]) << c.expression;
        EXPECT_TRUE (sameDouble (readNumber (ours), value)) << c.expression << ": " << ours;
        EXPECT_TRUE (sameDouble (readNumber (nodeTexts[i]), value)) << c.expression << ": node gives " << nodeTexts[i];
    }
}

// Each way a script writes JSON gives back the same double: JSON.stringify and trace read by
// the JSON reader, and an object written to a file and loaded again by the script.
TEST (ScriptJsonNumbers, EveryWriterOfAScriptGivesBackTheSameDoubles)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_json_numbers");
    ApiTreeFixture f;
    f.fixture.engine.registerNativeObject ("numbersFile", juce::var (new ScriptingObjects::ScriptFile (f.script, folder.getChildFile ("numbers.json"))));

    for (const auto& c : numberCases)
    {
        const juce::String value (c.expression);
        const auto expected = (double) f.eval (value);

        EXPECT_TRUE (sameDouble (readNumber (f.eval ("JSON.stringify(" + value + ")").toString()), expected)) << value << ": JSON.stringify";
        EXPECT_TRUE (sameDouble (readNumber (f.eval ("trace([" + value + "])").toString()), expected)) << value << ": trace";

        ASSERT_EQ (f.fixture.run ("numbersFile.writeObject({ \"v\": " + value + " }); var loaded = numbersFile.loadAsObject().v;"), "") << value;
        EXPECT_TRUE (sameDouble ((double) f.eval ("loaded"), expected)) << value << ": File.writeObject, then loadAsObject";
    }

    folder.deleteRecursively();
}

/** Whole doubles from 10^15 to 2^63 and past it, each as the script makes it. */
const char* const wholeDoubleExpressions[] = {
    "1e15", "1e15 + 1", "1e16", "1e16 + 2", "-1e16 - 2", "123456789012345680.0", "Math.pow(2, 53) + 2",
    "Math.pow(2, 62)", "Math.pow(2, 63) - 1024", "Math.pow(2, 63)", "1e19", "1e300",
};

/** The first number in a value read from JSON, with its kind. */
juce::var firstNumberOf (juce::var v)
{
    while (v.isArray() || v.getDynamicObject() != nullptr)
        v = v.isArray() ? v[0] : v.getDynamicObject()->getProperties().getValueAt (0);

    return v;
}

// A whole double a script writes as JSON comes back a double of the same value through each of
// its writers, where digits alone came back as an integer (and from 2^63 on as none at all).
TEST (ScriptJsonNumbers, WholeDoublesComeBackAsDoublesThroughEveryWriter)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_json_whole_numbers");
    ApiTreeFixture f;
    f.fixture.engine.registerNativeObject ("numbersFile", juce::var (new ScriptingObjects::ScriptFile (f.script, folder.getChildFile ("numbers.json"))));

    for (const juce::String value : wholeDoubleExpressions)
    {
        const auto expected = (double) f.eval (value);
        ASSERT_TRUE (f.eval (value).isDouble()) << value;

        for (const auto& written : { f.eval ("JSON.stringify(" + value + ")").toString(), f.eval ("JSON.stringify({ \"v\": " + value + " })").toString(),
                                     f.eval ("trace([" + value + "])").toString() })
        {
            juce::var byProject, byJuce;
            ASSERT_TRUE (parser_text::parseJson ("[" + written + "]", 4, byProject).wasOk()) << written;
            ASSERT_TRUE (juce::JSON::parse ("[" + written + "]", byJuce).wasOk()) << written;

            for (const auto& read : { firstNumberOf (byProject), firstNumberOf (byJuce) })
                EXPECT_TRUE (read.isDouble() && sameDouble ((double) read, expected)) << value << ": " << written;
        }

        ASSERT_EQ (f.fixture.run ("numbersFile.writeObject({ \"v\": " + value + " }); var loaded = numbersFile.loadAsObject().v;"), "") << value;
        const auto loaded = f.eval ("loaded");
        EXPECT_TRUE (loaded.isDouble() && sameDouble ((double) loaded, expected)) << value << ": File.writeObject, then loadAsObject gave " << loaded.toString();
    }

    folder.deleteRecursively();
}

} // namespace quor::api_test
