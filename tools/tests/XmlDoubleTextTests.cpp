// A float or double written as XML text (a value tree's property, an element's number
// attribute) reads back as the same double, bit for bit. JUCE wrote at most 16 significant
// digits, and a double needs 17: 0.1 + 0.2 was written "0.3", and a float control's value
// such as 0.1f came back as another double. A text that read back stays as JUCE wrote it, so
// files that were right keep their bytes, and the readers are the ones they were.
#include "tools/platform/OutsideData.h"
#include "tools/text/ParserTextCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

namespace xml_double_text_tests
{

bool sameDouble (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

/** Doubles that need all their digits, floats as a double holds them, a value one ulp above a
    round number, the smallest and largest of both, and -0.0. */
std::vector<double> hardValues()
{
    return {
        (double) 0.1f, 0.1, 1.0 / 3.0, (double) (1.0f / 3.0f), -1.0 / 3.0, 0.1 + 0.2, 2.0 / 3.0,
        std::nextafter (1.0, 2.0), (double) std::nextafter (100.0f, 200.0f), std::nextafter (0.5, 0.0),
        5e-324, 1e-310, 2.2250738585072014e-308, (double) std::numeric_limits<float>::denorm_min(),
        (double) std::numeric_limits<float>::min(), 1.7976931348623157e308, (double) std::numeric_limits<float>::max(),
        -0.0, 1e16 + 2.0, (double) 1e16f, 1234567.8901234567, 0.000012345678901234567, 4.35, 0.7, (double) 0.7f,
        -(double) 12.0004f, 1e-7 + 1e-23,
    };
}

using Write = std::function<juce::String (double)>;
using Read = std::function<double (const juce::String&)>;
struct Path { const char* name; Write write; Read read; bool byJuce = false; };

/** The tree the project's XML reader makes of the text, its one property read as a number as
    the preset readers read a text property (parser_text::toDouble). */
double readTreeProperty (const juce::String& text)
{
    juce::ValueTree tree;
    EXPECT_TRUE (quor::outside_data::parseXmlTree (text, quor::outside_data::defaultXmlLimits, tree).wasOk()) << text;
    return quor::parser_text::toDouble (tree["value"]);
}

/** Whether JUCE's reader of numbers (String::getDoubleValue) can give the value of the text
    back: it reads a subnormal as 0 whatever its text, and only 18 digits after a point (the
    zeros right after it among them), as it read JUCE's own texts. The project's readers read
    every text as the nearest double. */
bool juceReads (double d, const juce::String& text)
{
    const auto attribute = text.fromFirstOccurrenceOf ("value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    const auto afterPoint = attribute.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("e", false, true);
    return std::fpclassify (d) != FP_SUBNORMAL && afterPoint.length() <= 18;
}

juce::ValueTree treeWith (double d)
{
    juce::ValueTree tree ("Control");
    tree.setProperty ("value", d, nullptr);
    return tree;
}

const Path paths[] = {
    { "ValueTree::createXml", [] (double d) { return treeWith (d).createXml()->toString(); }, readTreeProperty },
    { "ValueTree::toXmlString", [] (double d) { return treeWith (d).toXmlString(); }, readTreeProperty },
    { "ValueTree::toXmlString, read by JUCE", [] (double d) { return treeWith (d).toXmlString(); },
      [] (const juce::String& text)
      {
          const auto xml = juce::parseXML (text);
          return xml != nullptr ? (double) juce::ValueTree::fromXml (*xml)["value"] : std::nan ("");
      },
      true },
    { "XmlElement::setAttribute (double)", [] (double d)
      {
          juce::XmlElement e ("Control");
          e.setAttribute ("value", d);
          return e.toString();
      },
      [] (const juce::String& text)
      {
          const auto xml = juce::parseXML (text);
          return xml != nullptr ? xml->getDoubleAttribute ("value") : std::nan ("");
      },
      true },
    { "XmlElement::setAttribute (double), read by the project", [] (double d)
      {
          juce::XmlElement e ("Control");
          e.setAttribute ("value", d);
          return e.toString();
      },
      readTreeProperty },
};

TEST (XmlDoubleText, ATableOfDoublesReadsBackBitForBitThroughEveryWriter)
{
    for (const auto& path : paths)
    {
        for (auto d : hardValues())
        {
            const auto text = path.write (d);

            if (path.byJuce && ! juceReads (d, text))
                continue;

            EXPECT_TRUE (sameDouble (path.read (text), d)) << path.name << ": " << text << " for " << juce::String (d, 17);
        }
    }
}

// Doubles and floats of random bits, all of them finite: every one reads back.
TEST (XmlDoubleText, RandomDoublesAndFloatsReadBackAsTheSameValues)
{
    juce::Random random (20270104);
    int changedDoubles = 0, changedFloats = 0, tried = 0;

    while (tried < 2000)
    {
        const auto bits = (juce::uint64) random.nextInt64();
        double d;
        float f;
        std::memcpy (&d, &bits, sizeof (d));
        std::memcpy (&f, &bits, sizeof (f));

        if (! std::isfinite (d) || ! std::isfinite (f))
            continue;

        ++tried;

        for (const auto& path : paths)
        {
            const auto doubleText = path.write (d);
            const auto floatText = path.write ((double) f);

            if (! path.byJuce || juceReads (d, doubleText))
                changedDoubles += sameDouble (path.read (doubleText), d) ? 0 : 1;

            if (! path.byJuce || juceReads ((double) f, floatText))
                changedFloats += sameDouble (path.read (floatText), (double) f) ? 0 : 1;
        }
    }

    EXPECT_EQ (changedDoubles, 0) << "of " << tried << " through each of " << std::size (paths) << " paths";
    EXPECT_EQ (changedFloats, 0) << "of " << tried << " through each of " << std::size (paths) << " paths";
}

// A text of JUCE's that read back is kept (files that were right do not change), so whole
// numbers keep their point; the others get the shortest digits that read back, in a form the
// readers took before.
TEST (XmlDoubleText, TextsThatReadBackAreKeptAndOthersAreTheShortest)
{
    const std::pair<double, const char*> cases[] = {
        { 0.5, "0.5" },
        { 3.0, "3.0" },
        { 100.0, "100.0" },
        { 1e7, "1.0e7" },
        { -2.25, "-2.25" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { (double) 0.1f, "0.10000000149011612" },
        { std::nextafter (1.0, 2.0), "1.0000000000000002" },
        { 1e16 + 2.0, "1.0000000000000002e+16" },
        { 0.000012345678901234567, "0.000012345678901234568" }, // plain, as the tree readers take numbers
        { (double) 1e16f, "1.0000000272564224e+16" },
    };

    for (const auto& [d, text] : cases)
    {
        EXPECT_EQ (treeWith (d).createXml()->getStringAttribute ("value"), text) << juce::String (d, 17);

        juce::XmlElement e ("Control");
        e.setAttribute ("value", d);
        EXPECT_EQ (e.getStringAttribute ("value"), text) << juce::String (d, 17);
    }

    // Integers and texts are written as before.
    juce::ValueTree tree ("Control");
    tree.setProperty ("int", 42, nullptr);
    tree.setProperty ("int64", (juce::int64) 1 << 60, nullptr);
    tree.setProperty ("text", "0.1", nullptr);
    const auto xml = tree.createXml();
    EXPECT_EQ (xml->getStringAttribute ("int"), "42");
    EXPECT_EQ (xml->getStringAttribute ("int64"), "1152921504606846976");
    EXPECT_EQ (xml->getStringAttribute ("text"), "0.1");
}

} // namespace xml_double_text_tests
