// A number a script saves as XML (its controls in a preset file, an object in an XML file)
// loads back as the same double, bit for bit: JUCE wrote at most 16 significant digits, and
// a double needs 17, so 0.1 + 0.2 was saved as 0.3 and a float value 0.1 as another double.
#include "ApiTestTree.h"
#include "ContentTestProcessor.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "scripting/api_objects/ScriptFile.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/NumberText.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using namespace quor;

bool sameDouble (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** Doubles that need all their digits, floats as a double holds them, a value one ulp above a
    round number, the smallest and largest normal doubles, and -0.0. */
const double xmlValues[] = {
    (double) 0.1f, 0.1 + 0.2, 1.0 / 3.0, (double) (1.0f / 3.0f), -2.0 / 3.0, 1.0 + 2.220446049250313e-16,
    100.00000762939453, 2.2250738585072014e-308, 1.7976931348623157e308, 3.4028234663852886e38, -0.0,
    1e16 + 2.0, 0.000012345678901234567, 1234567.8901234567, 0.7,
};

/** The double as a script literal that reads back as it (a double literal, -0.0 too). */
juce::String literalOf (double d)
{
    return number_text::toString (d, number_text::Notation::scientific, 16);
}
} // namespace

// Content.storeAllControlsAsPreset writes each control's value so that the preset file, read
// by the project's reader, holds the value the control held.
TEST (ScriptXmlNumbers, ControlValuesStoredAsAPresetReadBackBitForBit)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_xml_numbers");
    content_test::ContentTestProcessor p;
    p.presetFolder = folder;
    ASSERT_TRUE (p.compile ("const var drive = Content.addKnob(\"Drive\", 10, 20);\n"
                            "drive.set(\"min\", -1e308); drive.set(\"max\", 1e308); drive.set(\"stepSize\", 0);\n")
                    .wasOk());

    for (auto d : xmlValues)
    {
        juce::var held;
        juce::Result r = juce::Result::ok();

        p.runOnScriptThread ([&]
        {
            p.component ("Drive")->setValue (d);
            held = p.component ("Drive")->getValue();
            r = p.getContent().storeAllControlsAsPreset ("numbers.xml");
        });

        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        const auto text = folder.getChildFile ("numbers.xml").loadFileAsString();
        juce::ValueTree preset;
        ASSERT_TRUE (outside_data::parseXmlTree (text, outside_data::defaultXmlLimits, preset).wasOk()) << text;
        const auto saved = preset.getChild (0).getChildWithProperty ("id", "Drive")["value"];
        EXPECT_TRUE (sameDouble (parser_text::toDouble (saved), parser_text::toDouble (held))) << juce::String (d, 17) << ": " << text;
    }

    folder.deleteRecursively();
}

// File.writeAsXmlFile writes an object's numbers so that loadFromXmlFile, and the project's
// reader of the file, give the same doubles back.
TEST (ScriptXmlNumbers, AnObjectWrittenAsAnXmlFileReadsBackBitForBit)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_xml_file_numbers");
    api_test::ApiTreeFixture f;
    const auto file = folder.getChildFile ("numbers.xml");
    f.fixture.engine.registerNativeObject ("numbersFile", juce::var (new ScriptingObjects::ScriptFile (f.script, file)));

    for (auto d : xmlValues)
    {
        const auto literal = literalOf (d);
        ASSERT_EQ (f.fixture.run ("numbersFile.writeAsXmlFile({ \"v\": " + literal + " }, \"Numbers\"); var loaded = numbersFile.loadFromXmlFile().v;"), "") << literal;
        EXPECT_TRUE (sameDouble (parser_text::toDouble (f.eval ("loaded")), d)) << literal << ": " << file.loadFileAsString();

        juce::ValueTree tree;
        ASSERT_TRUE (outside_data::parseXmlTree (file.loadFileAsString(), outside_data::defaultXmlLimits, tree).wasOk());
        EXPECT_TRUE (sameDouble (parser_text::toDouble (tree["v"]), d)) << literal << ": " << file.loadFileAsString();
    }

    folder.deleteRecursively();
}

// A number the XML writer gives with an exponent (a whole number from 1e16 on, one below 1e-6,
// JUCE's own text of 1e7) loads back through loadFromXmlFile as a number, not as its text, in
// an object's attribute and as an array's element alike.
TEST (ScriptXmlNumbers, NumbersWrittenWithAnExponentLoadBackAsNumbers)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_xml_exponent_numbers");
    api_test::ApiTreeFixture f;
    const auto file = folder.getChildFile ("exponents.xml");
    f.fixture.engine.registerNativeObject ("numbersFile", juce::var (new ScriptingObjects::ScriptFile (f.script, file)));

    const double values[] = { 1e7, 1.5e7, 1e16, 1e21, -1.2345678901234567e22, 1e-7, -2.5e-10, 5e-324,
                              2.2250738585072014e-308, 1.7976931348623157e308, 1e300, 123456789e-20 };

    for (auto d : values)
    {
        const auto literal = literalOf (d);
        ASSERT_EQ (f.fixture.run ("numbersFile.writeAsXmlFile({ \"v\": " + literal + ", \"list\": [" + literal + ", 1] }, \"Numbers\");"
                                  " var loaded = numbersFile.loadFromXmlFile();"),
                   "")
            << literal;

        const auto written = file.loadFileAsString();
        const auto loaded = f.eval ("loaded.v");
        EXPECT_TRUE (loaded.isDouble() && sameDouble ((double) loaded, d)) << literal << " came back as '" << loaded.toString() << "': " << written;

        const auto element = f.eval ("loaded.list[0]");
        EXPECT_TRUE (element.isDouble() && sameDouble ((double) element, d)) << literal << " came back as '" << element.toString() << "': " << written;
    }

    folder.deleteRecursively();
}

// An XML file's attribute reaches the script as a number only where its whole text is one
// decimal number; any other text, however much of a number it starts with, stays the text.
TEST (ScriptXmlNumbers, AttributeTextsLoadAsNumbersOnlyWhereTheWholeTextIsOne)
{
    const auto folder = test::createUniqueTemporaryFolder ("script_xml_attribute_texts");
    api_test::ApiTreeFixture f;
    const auto file = folder.getChildFile ("texts.xml");
    f.fixture.engine.registerNativeObject ("textsFile", juce::var (new ScriptingObjects::ScriptFile (f.script, file)));

    struct Case { const char* text; juce::var out; };
    const Case cases[] = { { "1.0e7", 1e7 }, { "1e+07", 1e7 }, { "1.0e16", 1e16 }, { "1e-7", 1e-7 }, { "-2.5E-10", -2.5e-10 },
                           { ".5", 0.5 }, { "-0.0", -0.0 }, { "42", 42 }, { "-7", -7 }, { "3000000000", (juce::int64) 3000000000LL },
                           { "1e", "1e" }, { "e5", "e5" }, { "0x10", "0x10" }, { " 1", " 1" }, { "1 ", "1 " }, { "1.2.3", "1.2.3" },
                           { "inf", "inf" }, { "-inf", "-inf" }, { "nan", "nan" }, { "1e400", "1e400" }, { "-", "-" },
                           { "1-2", "1-2" }, { "gain", "gain" }, { "", "" } };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<Root v=\"" + juce::String (c.text) + "\" w=\"1\"/>\n"));
        ASSERT_EQ (f.fixture.run ("var loaded = textsFile.loadFromXmlFile().v;"), "") << c.text;
        const auto v = f.eval ("loaded");
        EXPECT_TRUE (v.hasSameTypeAs (c.out)) << c.text << " gave '" << v.toString() << "'";
        EXPECT_TRUE (c.out.isDouble() ? sameDouble ((double) v, (double) c.out) : v == c.out) << c.text << " gave '" << v.toString() << "'";
    }

    folder.deleteRecursively();
}
