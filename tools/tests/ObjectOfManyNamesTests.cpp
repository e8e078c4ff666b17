// One JSON object, one binary value-tree node or one XML element holding tens of thousands of
// names, through every shared reader that builds JUCE's property sets from outside bytes: each
// reads it in time in proportion to its names, and a name met twice in one object resolves as
// JUCE's own readers resolve it. JUCE's juce::NamedValueSet::set (behind DynamicObject's and
// ValueTree's setProperty) compares a new name with every name the set holds, so an object
// built name by name took time growing with the square of its names.
#include "tools/containers/NameIndexedObject.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"
#include "tools/valuetree/BoundedValueTreeReader.h"
#include "tools/valuetree/BoundedXmlReader.h"
#include "tools/valuetree/ValueConversions.h"

#include "quor_test/ManyNamesGrowth.h"
#include "quor_test/ThreadCpuTime.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace object_of_many_names_tests
{

using namespace quor;

/** A name and the integer it holds; a document's names in the order it writes them. */
using Entries = std::vector<std::pair<std::string, int>>;

/** k0 = 0, k1 = 1, ... */
Entries distinctNames (int count)
{
    Entries entries;
    entries.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
        entries.emplace_back ("k" + std::to_string (i), i);

    return entries;
}

juce::String toText (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

/** {"k0": 0, ...} */
std::string jsonObject (const Entries& entries)
{
    std::string text = "{";

    for (const auto& [name, value] : entries)
        text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + std::to_string (value);

    return text + "}";
}

/** <r k0="0" .../> */
std::string xmlElement (const Entries& entries)
{
    std::string text = "<r";

    for (const auto& [name, value] : entries)
        text += " " + name + "=\"" + std::to_string (value) + "\"";

    return text + "/>";
}

/** The binary form of a tree r holding the entries as int properties, written byte by byte (a
    tree built to write it would go through the very set being measured). */
std::string treeBytes (const Entries& entries)
{
    juce::MemoryOutputStream out;
    out.write ("r", 2);
    out.writeCompressedInt ((int) entries.size());

    for (const auto& [name, value] : entries)
    {
        out.write (name.c_str(), name.size() + 1);
        out.writeCompressedInt (5);
        out.writeByte (1);
        out.writeInt (value);
    }

    out.writeCompressedInt (0);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

/** The tree's text form: its binary form, zlib-compressed, in Base64. */
juce::String treeText (const Entries& entries)
{
    const auto bytes = treeBytes (entries);
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, 9);
        zipper.write (bytes.data(), bytes.size());
    }

    return compressed.getMemoryBlock().toBase64Encoding();
}

/** Limits that let one element hold every name here: the defaults refuse an element of
    more than a few thousand attributes. */
BoundedXmlReader::Limits roomyXmlLimits()
{
    auto limits = outside_data::defaultXmlLimits;
    limits.maxAttributesPerTag = 200000;
    return limits;
}

BoundedXmlReader::TreeLimits roomyTreeLimits()
{
    auto limits = outside_data::defaultTreeLimits;
    limits.maxAttributesPerElement = 200000;
    return limits;
}

/** What a reader made of one document: its result and the object, tree or element it gave. */
struct Read
{
    juce::Result result = juce::Result::ok();
    juce::var object;
    juce::ValueTree tree;
    std::unique_ptr<juce::XmlElement> xml;
};

Read ofVar (juce::Result r, juce::var v) { Read read; read.result = r; read.object = std::move (v); return read; }
Read ofTree (juce::Result r, juce::ValueTree t) { Read read; read.result = r; read.tree = std::move (t); return read; }
Read ofXml (juce::Result r, std::unique_ptr<juce::XmlElement> x) { Read read; read.result = r; read.xml = std::move (x); return read; }

using Properties = std::vector<std::pair<juce::String, juce::String>>;

/** The names of what was read in order, with their values as text. It looks each value up by
    its name, or each attribute by its place: for the small documents of the checks only. */
Properties propertiesOf (const Read& read)
{
    Properties properties;

    if (auto* o = read.object.getDynamicObject())
        for (const auto& p : o->getProperties())
            properties.emplace_back (p.name.toString(), p.value.toString());

    for (int i = 0; i < read.tree.getNumProperties(); ++i)
    {
        const auto name = read.tree.getPropertyName (i);
        properties.emplace_back (name.toString(), read.tree[name].toString());
    }

    if (read.xml != nullptr)
        for (int i = 0; i < read.xml->getNumAttributes(); ++i)
            properties.emplace_back (read.xml->getAttributeName (i), read.xml->getAttributeValue (i));

    return properties;
}

/** The number of names read and the last of them with its value, found in time in
    proportion to the names. */
std::tuple<int, juce::String, juce::String> countAndLastOf (const Read& read)
{
    if (auto* o = read.object.getDynamicObject())
    {
        const auto& set = o->getProperties();
        return set.isEmpty() ? std::tuple<int, juce::String, juce::String> {}
                             : std::tuple { set.size(), set.getName (set.size() - 1).toString(), set.getValueAt (set.size() - 1).toString() };
    }

    if (const auto n = read.tree.getNumProperties(); n > 0)
    {
        const auto name = read.tree.getPropertyName (n - 1);
        return { n, name.toString(), read.tree[name].toString() };
    }

    if (read.xml != nullptr && read.xml->getNumAttributes() > 0)
    {
        const auto n = read.xml->getNumAttributes();
        return { n, read.xml->getAttributeName (n - 1), read.xml->getAttributeValue (n - 1) };
    }

    return {};
}

struct IndexedObjects final : public parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new NameIndexedObject(); }
};

/** What JUCE's own readers make of the same document: juce::JSON::parse,
    juce::ValueTree::readFromStream and juce::parseXML, the tree JUCE makes of its parsed
    element, and the tree of an element whose attributes are set one by one. */
Read jucesJson (const Entries& e)
{
    juce::var v;
    const auto r = juce::JSON::parse (toText (jsonObject (e)), v);
    return ofVar (r, v);
}

Read jucesTree (const Entries& e)
{
    const auto bytes = treeBytes (e);
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return ofTree (juce::Result::ok(), juce::ValueTree::readFromStream (in));
}

Read jucesXml (const Entries& e)
{
    return ofXml (juce::Result::ok(), juce::parseXML (toText (xmlElement (e))));
}

Read jucesXmlTree (const Entries& e)
{
    const auto xml = juce::parseXML (toText (xmlElement (e)));
    return ofTree (juce::Result::ok(), juce::ValueTree::fromXml (*xml));
}

Read jucesSetAttributes (const Entries& e)
{
    juce::XmlElement xml ("r");

    for (const auto& [name, value] : e)
        xml.setAttribute (juce::String (name), value);

    return ofTree (juce::Result::ok(), juce::ValueTree::fromXml (xml));
}

/** A reader: how its document is written (not timed), how it reads it, and what JUCE's own
    reader gives for the entries (or that a name met twice is refused). */
struct Reader
{
    const char* what;
    std::function<std::string (const Entries&)> write;
    std::function<Read (const std::string&)> read;
    std::function<Read (const Entries&)> juces;
    bool refusesANameTwice = false;
};

std::vector<Reader> makeReaders (const juce::File& folder)
{
    static const IndexedObjects indexed;

    auto file = [folder] (const std::string& bytes)
    {
        auto f = folder.getChildFile ("document");
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    };

    auto json = [] (const parser_text::JsonObjectMaker* maker)
    {
        return [maker] (const std::string& d)
        {
            juce::var v;
            const auto r = parser_text::parseJson (toText (d), 256, v, maker);
            return ofVar (r, v);
        };
    };

    const auto treeTextOf = [] (const Entries& e) { return treeText (e).toStdString(); };

    return {
        { "parser_text::parseJson", jsonObject, json (nullptr), jucesJson },
        { "parser_text::parseJson with an indexing object maker", jsonObject, json (&indexed), jucesJson },
        { "outside_data::parseJson", jsonObject, [] (const std::string& d) {
              juce::var v;
              const auto r = outside_data::parseJson (toText (d), 256, v);
              return ofVar (r, v);
          }, jucesJson },
        { "outside_data::readJson", jsonObject, [file] (const std::string& d) {
              juce::var v;
              const auto r = outside_data::readJson (file (d), outside_data::defaultMaxTextBytes, 256, v);
              return ofVar (r, v);
          }, jucesJson },
        { "BoundedValueTreeReader::read", treeBytes, [] (const std::string& d) {
              juce::ValueTree tree;
              const auto r = BoundedValueTreeReader::read (d.data(), d.size(), tree);
              return ofTree (r, tree);
          }, jucesTree },
        { "valueTreeFromBase64", treeTextOf, [] (const std::string& d) {
              const auto tree = valueTreeFromBase64 (toText (d));
              return ofTree (tree.isValid() ? juce::Result::ok() : juce::Result::fail ("refused"), tree);
          }, jucesTree },
        { "varFromBase64", treeTextOf, [] (const std::string& d) { return ofVar (juce::Result::ok(), varFromBase64 (toText (d))); },
          jucesTree },
        { "BoundedXmlReader::parse", xmlElement, [] (const std::string& d) {
              std::unique_ptr<juce::XmlElement> xml;
              const auto r = BoundedXmlReader::parse (toText (d), roomyXmlLimits(), xml);
              return ofXml (r, std::move (xml));
          }, jucesXml },
        { "outside_data::readXml", xmlElement, [file] (const std::string& d) {
              std::unique_ptr<juce::XmlElement> xml;
              const auto r = outside_data::readXml (file (d), roomyXmlLimits(), xml);
              return ofXml (r, std::move (xml));
          }, jucesXml },
        { "BoundedXmlReader::readTree", xmlElement, [] (const std::string& d) {
              juce::ValueTree tree;
              const auto r = BoundedXmlReader::readTree (d.data(), d.size(), roomyXmlLimits(), roomyTreeLimits(), tree);
              return ofTree (r, tree);
          }, jucesXmlTree, true },
        { "BoundedXmlReader::elementToTree of an element whose attributes were set", [] (const Entries& e) {
              // Its text without a name twice: the element's attributes set one by one keep
              // each name once, with its last value.
              Entries once;
              std::unordered_map<std::string, size_t> places;

              for (const auto& [name, value] : e)
              {
                  if (const auto found = places.find (name); found != places.end())
                      once[found->second].second = value;
                  else
                  {
                      places.emplace (name, once.size());
                      once.emplace_back (name, value);
                  }
              }

              return xmlElement (once);
          },
          [] (const std::string& d) {
              // Read by JUCE's parser, as an element made elsewhere would be.
              const auto xml = juce::parseXML (toText (d));
              juce::ValueTree tree;
              const auto r = BoundedXmlReader::elementToTree (*xml, roomyTreeLimits(), tree);
              return ofTree (r, tree);
          }, jucesSetAttributes },
    };
}

/** The reader's thread time for a document of count names (each checked to be read whole). */
double secondsToRead (const Reader& reader, int count)
{
    const auto document = reader.write (distinctNames (count));
    Read read;
    const auto seconds = test::threadSecondsFor ([&] { read = reader.read (document); });

    EXPECT_TRUE (read.result.wasOk()) << read.result.getErrorMessage();
    const auto [numRead, lastName, lastValue] = countAndLastOf (read);
    EXPECT_EQ (numRead, count);
    EXPECT_EQ (lastName, juce::String ("k" + std::to_string (count - 1)));
    EXPECT_EQ (lastValue, juce::String (count - 1));
    return seconds;
}

// One object of many names against one of few (test::ManyNamesGrowth). Built name by name
// through JUCE's set, the JSON readers and the binary tree readers took 64 times as long and
// more for 80,000 names as for 10,000, and so did the check before an XML element becomes a tree.
TEST (ObjectOfManyNames, EveryReaderReadsOneObjectInTimeInProportionToItsNames)
{
    const auto folder = test::createUniqueTemporaryFolder ("many_names");

    for (const auto& reader : makeReaders (folder))
    {
        SCOPED_TRACE (reader.what);
        const test::ManyNamesGrowth g ([&] (int count) { return secondsToRead (reader, count); });
        RecordProperty (reader.what, g.figures().toStdString());
        EXPECT_TRUE (g.isInProportion()) << reader.what << ": reading one object took " << g.figures();
    }

    folder.deleteRecursively();
}

/** An object and a tree of count names, read from their documents (in time in proportion to
    their names). */
juce::var objectOf (int count)
{
    juce::var v;
    EXPECT_TRUE (parser_text::parseJson (toText (jsonObject (distinctNames (count))), 256, v).wasOk());
    return v;
}

juce::ValueTree treeOf (int count)
{
    const auto bytes = treeBytes (distinctNames (count));
    juce::ValueTree tree;
    EXPECT_TRUE (BoundedValueTreeReader::read (bytes.data(), bytes.size(), tree).wasOk());
    return tree;
}

// One object or tree node of many names against one of few (test::ManyNamesGrowth), through
// every conversion between script values and value trees (which the readers' callers use on what they read, and the
// script engine on what it saves): each sets every name once, in time in proportion to them.
TEST (ObjectOfManyNames, EveryConversionOfOneObjectOrTreeTakesTimeInProportionToItsNames)
{
    struct Row
    {
        const char* what;
        std::function<Read (const juce::var& object, const juce::ValueTree& tree)> convert;
    };

    const Row rows[] = {
        { "varToValueTree", [] (const juce::var& o, const juce::ValueTree&) { return ofTree (juce::Result::ok(), varToValueTree (o, "r")); } },
        { "valueTreeToNewObject", [] (const juce::var&, const juce::ValueTree& t) { return ofVar (juce::Result::ok(), valueTreeToNewObject (t)); } },
        { "nodeDescriptionToValueTree", [] (const juce::var& o, const juce::ValueTree&) { return ofTree (juce::Result::ok(), nodeDescriptionToValueTree (o)); } },
        { "contentDescriptionToValueTree", [] (const juce::var& o, const juce::ValueTree&) { return ofTree (juce::Result::ok(), contentDescriptionToValueTree (o)); } },
        { "copyObjectPropertiesToTree", [] (const juce::var& o, const juce::ValueTree&) {
              juce::ValueTree tree ("r");
              copyObjectPropertiesToTree (tree, o, false);
              return ofTree (juce::Result::ok(), tree);
          } },
        { "copyTreePropertiesToObject", [] (const juce::var&, const juce::ValueTree& t) {
              juce::var object (new juce::DynamicObject());
              copyTreePropertiesToObject (t, object);
              return ofVar (juce::Result::ok(), object);
          } },
        { "objectArrayToTree", [] (const juce::var& o, const juce::ValueTree&) {
              return ofTree (juce::Result::ok(), objectArrayToTree ("list", juce::Array<juce::var> { o }, "r").getChild (0));
          } },
        { "treeChildrenToObjectArray", [] (const juce::var&, const juce::ValueTree& t) {
              juce::ValueTree parent ("list");
              parent.appendChild (t.createCopy(), nullptr);
              return ofVar (juce::Result::ok(), treeChildrenToObjectArray (parent)[0]);
          } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        const auto secondsToConvert = [&row] (int count)
        {
            const auto object = objectOf (count);
            const auto tree = treeOf (count);
            Read read;
            const auto seconds = test::threadSecondsFor ([&] { read = row.convert (object, tree); });
            const auto [numRead, lastName, lastValue] = countAndLastOf (read);
            EXPECT_EQ (numRead, count);
            EXPECT_EQ (lastName, juce::String ("k" + std::to_string (count - 1)));
            EXPECT_EQ (lastValue, juce::String (count - 1));
            return seconds;
        };

        const test::ManyNamesGrowth g (secondsToConvert);
        RecordProperty (row.what, g.figures().toStdString());
        EXPECT_TRUE (g.isInProportion()) << row.what << ": converting one object took " << g.figures();
    }
}

// A name met again in one object keeps the place where it was first met and takes the value
// met last, as JUCE's own readers leave it, on both sides of the size where a reader starts
// finding names by a hash of them.
TEST (ObjectOfManyNames, ANameMetAgainResolvesAsJucesReadersResolveIt)
{
    const auto folder = test::createUniqueTemporaryFolder ("many_names_again");

    auto withRepeats = [] (int count, std::vector<std::pair<int, int>> repeats)
    {
        auto e = distinctNames (count);

        for (const auto& [index, value] : repeats)
            e.emplace_back ("k" + std::to_string (index), value);

        return e;
    };

    const struct { const char* what; bool repeats; Entries entries; } documents[] = {
        { "names once, in a small object", false, withRepeats (5, {}) },
        { "names once, in a large object", false, withRepeats (3000, {}) },
        { "the first name again, in a small object", true, withRepeats (3, { { 0, 100 } }) },
        { "the last name again, in a small object", true, withRepeats (5, { { 4, 100 }, { 4, 200 } }) },
        { "every name again, in a small object", true, withRepeats (4, { { 3, 13 }, { 2, 12 }, { 1, 11 }, { 0, 10 } }) },
        { "names again, in a large object", true, withRepeats (3000, { { 0, -1 }, { 2999, -2 }, { 1500, -3 }, { 0, -4 } }) },
        { "one name many times", true, [] {
              Entries e;

              for (int i = 0; i < 500; ++i)
                  e.emplace_back ("same", i);

              e.emplace_back ("other", 1);
              return e;
          }() },
    };

    for (const auto& reader : makeReaders (folder))
    {
        SCOPED_TRACE (reader.what);

        for (const auto& d : documents)
        {
            SCOPED_TRACE (d.what);
            const auto read = reader.read (reader.write (d.entries));

            if (reader.refusesANameTwice && d.repeats)
            {
                EXPECT_TRUE (read.result.failed());
                EXPECT_TRUE (read.result.getErrorMessage().contains ("twice")) << read.result.getErrorMessage();
                continue;
            }

            ASSERT_TRUE (read.result.wasOk()) << read.result.getErrorMessage();
            EXPECT_EQ (propertiesOf (read), propertiesOf (reader.juces (d.entries)));
        }
    }

    folder.deleteRecursively();
}

} // namespace object_of_many_names_tests
