// Every shared reader of outside bytes that makes Identifiers of the names it meets (XML
// element and attribute names, binary value-tree types and property names, JSON keys) stops
// at the shared bound of distinct names, which keeps what one document adds to JUCE's global
// pool of names (where JUCE's own sorted pool held the reading thread, and every thread making
// an Identifier, for minutes over a document of a million new names). The bound counts names,
// not uses: a document that uses a few names far more often than the bound reads.
#include "tools/platform/OutsideData.h"
#include "tools/containers/NameIndexedObject.h"
#include "tools/text/DistinctNames.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/valuetree/ValueConversions.h"

#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace distinct_name_bound_tests
{

using namespace quor;

constexpr int bound = defaultMaxDistinctNames;

/** How a document uses its names. */
struct Shape
{
    int numDistinct;  ///< the distinct names of the whole document, fixed ones included
    bool fewNamesOften; ///< four names used in every element or object instead
};

constexpr int namesPerElement = 100;

/** Elements (or objects, or child trees) with their names: either numNames names n0, n1, ...
    a hundred to an element, or four names a, b, c, d in each of 30,000 elements (120,000
    uses, far more than the bound). */
std::vector<std::vector<std::string>> elementNames (int numNames, bool fewNamesOften)
{
    std::vector<std::vector<std::string>> elements;

    if (fewNamesOften)
    {
        elements.assign (30000, { "a", "b", "c", "d" });
        return elements;
    }

    for (int i = 0; i < numNames; i += namesPerElement)
    {
        elements.emplace_back();

        for (int j = i; j < std::min (numNames, i + namesPerElement); ++j)
            elements.back().push_back ("n" + std::to_string (j));
    }

    return elements;
}

/** <r><e n0="0" .../>...</r>: the element names r and e count too. */
std::string xmlDocument (Shape shape)
{
    std::string text = "<?xml version=\"1.0\"?>\n<r>";

    for (const auto& names : elementNames (shape.numDistinct - 2, shape.fewNamesOften))
    {
        text += "<e";

        for (const auto& n : names)
            text += " " + n + "=\"1\"";

        text += "/>";
    }

    return text + "</r>";
}

/** [{"n0": 1, ...}, ...] */
std::string jsonDocument (Shape shape)
{
    std::string text = "[";

    for (const auto& names : elementNames (shape.numDistinct, shape.fewNamesOften))
    {
        text += text.size() > 1 ? ",{" : "{";

        for (size_t i = 0; i < names.size(); ++i)
            text += (i > 0 ? ",\"" : "\"") + names[i] + "\": 1";

        text += "}";
    }

    return text + "]";
}

void writeCompressedInt (std::string& bytes, int value)
{
    juce::MemoryOutputStream out;
    out.writeCompressedInt (value);
    bytes.append (static_cast<const char*> (out.getData()), out.getDataSize());
}

/** The binary form of a tree r whose children e hold the names as int properties, written
    byte by byte (a tree built to write it would make every name here first). */
std::string treeBytes (Shape shape)
{
    const auto elements = elementNames (shape.numDistinct - 2, shape.fewNamesOften);
    std::string bytes ("r", 2);
    writeCompressedInt (bytes, 0);
    writeCompressedInt (bytes, (int) elements.size());

    for (const auto& names : elements)
    {
        bytes.append ("e", 2);
        writeCompressedInt (bytes, (int) names.size());

        for (const auto& n : names)
        {
            bytes.append (n.c_str(), n.size() + 1);
            writeCompressedInt (bytes, 5);
            bytes.append ("\x01\x01\x00\x00\x00", 5);
        }

        writeCompressedInt (bytes, 0);
    }

    return bytes;
}

/** The tree's text form: the binary form, zlib-compressed, in Base64. */
juce::String base64Tree (Shape shape)
{
    const auto bytes = treeBytes (shape);
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (bytes.data(), bytes.size());
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

void collectNames (const juce::ValueTree& tree, std::set<juce::String>& names)
{
    names.insert (tree.getType().toString());

    for (int i = 0; i < tree.getNumProperties(); ++i)
        names.insert (tree.getPropertyName (i).toString());

    for (const auto& child : tree)
        collectNames (child, names);
}

void collectNames (const juce::XmlElement& e, std::set<juce::String>& names)
{
    names.insert (e.getTagName());

    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.insert (e.getAttributeName (i));

    for (auto* child : e.getChildIterator())
        collectNames (*child, names);
}

void collectNames (const juce::var& v, std::set<juce::String>& names)
{
    if (auto* a = v.getArray())
        for (const auto& element : *a)
            collectNames (element, names);

    if (auto* o = v.getDynamicObject())
    {
        for (const auto& p : o->getProperties())
        {
            names.insert (p.name.toString());
            collectNames (p.value, names);
        }
    }
}

/** What one read gave: its result, the distinct names of what it read, and whether the
    output it was handed holds what it held before. */
struct Outcome
{
    juce::Result result = juce::Result::ok();
    int namesRead = 0;
    bool outputUntouched = false;
};

const juce::Identifier untouchedType ("Untouched");

Outcome fromTree (juce::Result r, const juce::ValueTree& tree)
{
    std::set<juce::String> names;

    if (r.wasOk())
        collectNames (tree, names);

    return { r, (int) names.size(), tree.hasType (untouchedType) };
}

Outcome fromXml (juce::Result r, const std::unique_ptr<juce::XmlElement>& xml)
{
    std::set<juce::String> names;

    if (xml != nullptr)
        collectNames (*xml, names);

    return { r, (int) names.size(), xml == nullptr };
}

Outcome fromVar (juce::Result r, const juce::var& v)
{
    std::set<juce::String> names;
    collectNames (v, names);
    return { r, (int) names.size(), v == juce::var ("untouched") };
}

struct IndexedObjects final : public parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new NameIndexedObject(); }
};

/** Keeps what is logged while it lives (a reader that logs its refusal and returns nothing). */
struct LogCapture final : public juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { logged << message << "\n"; }
    juce::String logged;
};

struct Case
{
    const char* reader;
    int fixedNames; ///< the names every document of the reader holds besides its elements' (r and e)
    std::function<Outcome (Shape)> read;
};

// Each reader, through its default limits: a document of one name more than the bound is
// refused with the reason and its output left as it was; a document at the bound reads
// whole; one of four names used 120,000 times reads.
TEST (DistinctNameBound, EveryReaderOfOutsideNamesStopsAtTheBoundOfDistinctNames)
{
    const auto folder = test::createUniqueTemporaryFolder ("distinct_names");
    const IndexedObjects objects;
    const auto& xmlLimits = outside_data::defaultXmlLimits;
    const auto& treeLimits = outside_data::defaultTreeLimits;

    auto file = [&] (const std::string& bytes)
    {
        auto f = folder.getChildFile ("document");
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    };

    auto untouchedTree = [] { return juce::ValueTree (untouchedType); };
    auto text = [] (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); };

    auto json = [&] (Shape shape, const parser_text::JsonObjectMaker* maker)
    {
        juce::var v ("untouched");
        const auto r = parser_text::parseJson (text (jsonDocument (shape)), 256, v, maker);
        return fromVar (r, v);
    };

    auto outsideJsonFile = [&] (Shape shape, const parser_text::JsonObjectMaker* maker)
    {
        juce::var v ("untouched");
        const auto r = outside_data::readJson (file (jsonDocument (shape)), outside_data::defaultMaxTextBytes, 256, v, maker);
        return fromVar (r, v);
    };

    const Case cases[] = {
        { "BoundedXmlReader::parse", 2, [&] (Shape shape) {
              std::unique_ptr<juce::XmlElement> xml;
              const auto r = BoundedXmlReader::parse (text (xmlDocument (shape)), xmlLimits, xml);
              return fromXml (r, xml);
          } },
        { "BoundedXmlReader::parseBytes", 2, [&] (Shape shape) {
              const auto bytes = xmlDocument (shape);
              std::unique_ptr<juce::XmlElement> xml;
              const auto r = BoundedXmlReader::parseBytes (bytes.data(), bytes.size(), xmlLimits, xml);
              return fromXml (r, xml);
          } },
        { "BoundedXmlReader::readTree", 2, [&] (Shape shape) {
              const auto bytes = xmlDocument (shape);
              auto tree = untouchedTree();
              const auto r = BoundedXmlReader::readTree (bytes.data(), bytes.size(), xmlLimits, treeLimits, tree);
              return fromTree (r, tree);
          } },
        { "BoundedXmlReader::elementToTree of an element made elsewhere", 2, [&] (Shape shape) {
              // Parsed under a larger bound, as an element built by other code would be.
              auto generous = xmlLimits;
              generous.maxDistinctNames = 2 * bound;
              std::unique_ptr<juce::XmlElement> xml;
              const auto parsed = BoundedXmlReader::parse (text (xmlDocument (shape)), generous, xml);
              EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
              auto tree = untouchedTree();
              const auto r = xml != nullptr ? BoundedXmlReader::elementToTree (*xml, treeLimits, tree) : parsed;
              return fromTree (r, tree);
          } },
        { "outside_data::parseXml", 2, [&] (Shape shape) {
              std::unique_ptr<juce::XmlElement> xml;
              const auto r = outside_data::parseXml (text (xmlDocument (shape)), xmlLimits, xml);
              return fromXml (r, xml);
          } },
        { "outside_data::readXml", 2, [&] (Shape shape) {
              std::unique_ptr<juce::XmlElement> xml;
              const auto r = outside_data::readXml (file (xmlDocument (shape)), xmlLimits, xml);
              return fromXml (r, xml);
          } },
        { "BoundedValueTreeReader::read", 2, [&] (Shape shape) {
              const auto bytes = treeBytes (shape);
              auto tree = untouchedTree();
              const auto r = BoundedValueTreeReader::read (bytes.data(), bytes.size(), tree);
              return fromTree (r, tree);
          } },
        { "valueTreeFromBase64", 2, [&] (Shape shape) {
              // It logs its refusal and gives no tree.
              const auto form = base64Tree (shape);
              LogCapture log;
              const auto tree = valueTreeFromBase64 (form);
              return fromTree (tree.isValid() ? juce::Result::ok() : juce::Result::fail (log.logged), tree.isValid() ? tree : untouchedTree());
          } },
        { "parser_text::checkJson", 0, [&] (Shape shape) {
              const auto document = text (jsonDocument (shape));
              const auto check = parser_text::checkJson (document, 256);
              EXPECT_EQ (check.fault == parser_text::Outcome::Fault::tooManyNames, shape.numDistinct > bound);
              juce::var v ("untouched");
              const auto r = check.wasOk() ? parser_text::readCheckedJson (document, v, objects) : check.toResult();
              return fromVar (r, v);
          } },
        { "parser_text::parseJson", 0, [&] (Shape shape) { return json (shape, nullptr); } },
        { "parser_text::parseJson with an object maker", 0, [&] (Shape shape) { return json (shape, &objects); } },
        { "outside_data::parseJson", 0, [&] (Shape shape) {
              juce::var v ("untouched");
              const auto r = outside_data::parseJson (text (jsonDocument (shape)), 256, v);
              return fromVar (r, v);
          } },
        { "outside_data::readJson", 0, [&] (Shape shape) { return outsideJsonFile (shape, nullptr); } },
        { "outside_data::readJson with an object maker", 0, [&] (Shape shape) { return outsideJsonFile (shape, &objects); } },
    };

    const auto refusal = "more than " + juce::String (bound) + " distinct names";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reader);

        const auto over = c.read ({ bound + 1, false });
        EXPECT_TRUE (over.result.failed());
        EXPECT_TRUE (over.result.getErrorMessage().contains (refusal)) << over.result.getErrorMessage();
        EXPECT_TRUE (over.outputUntouched);

        const auto atTheBound = c.read ({ bound, false });
        EXPECT_TRUE (atTheBound.result.wasOk()) << atTheBound.result.getErrorMessage();
        EXPECT_EQ (atTheBound.namesRead, bound);

        const auto often = c.read ({ 0, true });
        EXPECT_TRUE (often.result.wasOk()) << often.result.getErrorMessage();
        EXPECT_EQ (often.namesRead, 4 + c.fixedNames);
    }
}

} // namespace distinct_name_bound_tests
