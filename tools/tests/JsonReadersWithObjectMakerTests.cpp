// The JSON readers that take an object maker (the pre-checked text reader, and the door for
// outside text and files) give, with the maker's objects, what they give without one through
// juce::JSON: the same values, property order, duplicate names and refusal reasons.
#include "tools/containers/NameIndexedObject.h"
#include "tools/platform/OutsideData.h"
#include "tools/text/JsonTextReader.h"
#include "tools/text/ParserTextCheck.h"

#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace json_readers_with_object_maker_tests
{

using namespace quor;

struct IndexedObjects final : public parser_text::JsonObjectMaker
{
    juce::DynamicObject* makeObject() const override { return new NameIndexedObject(); }
};

/** Fails unless every object in the value is one the maker makes. */
void expectIndexedObjectsThroughout (const juce::var& v)
{
    if (auto* a = v.getArray())
    {
        for (auto& e : *a)
            expectIndexedObjectsThroughout (e);
    }
    else if (auto* o = v.getDynamicObject())
    {
        ASSERT_NE (dynamic_cast<NameIndexedObject*> (o), nullptr);

        for (auto& p : o->getProperties())
            expectIndexedObjectsThroughout (p.value);
    }
}

/** An object of the given number of names k0 ... (value: the number), k3 again at the end. */
juce::String manyNames (int numNames)
{
    juce::String text ("{");

    for (int i = 0; i < numNames; ++i)
        text << "\"k" << i << "\": " << i << ", ";

    return text + "\"k3\": 300}";
}

// Each reader, on each text (valid at several sizes, and refused for each reason), gives
// with the maker exactly what it gives without one, its objects the maker's.
TEST (JsonReadersWithObjectMaker, GiveWhatJucesReaderGivesWithTheMakersObjects)
{
    const auto folder = test::createUniqueTemporaryFolder ("json_maker");

    using Read = std::function<juce::Result (const juce::String& text, juce::var& result, const parser_text::JsonObjectMaker*)>;
    struct Reader { const char* what; Read read; };
    const Reader readers[] = {
        { "parser_text::parseJson", [] (const juce::String& t, juce::var& r, const parser_text::JsonObjectMaker* m)
          { return parser_text::parseJson (t, 64, r, m); } },
        { "outside_data::parseJson", [] (const juce::String& t, juce::var& r, const parser_text::JsonObjectMaker* m)
          { return outside_data::parseJson (t, 64, r, m); } },
        { "outside_data::readJson", [&folder] (const juce::String& t, juce::var& r, const parser_text::JsonObjectMaker* m)
          {
              const auto file = folder.getChildFile ("in.json");
              EXPECT_TRUE (file.replaceWithText (t));
              return outside_data::readJson (file, 1 << 20, 64, r, m);
          } },
    };

    const juce::String texts[] = {
        manyNames (3),
        manyNames (40),
        "[" + manyNames (500) + ", {\"inner\": " + manyNames (100) + ", \"list\": [1.5, -7, \"\\u00e9\\n\", true, null, [], {}]}]",
        "{\"a\": {\"b\": {\"c\": [1, 2, {\"d\": \"e\"}]}}, \"a\": 2}",
        "  [\"text \\\"quoted\\\"\", 1e3, -0.25, 12345678901234]  ",
        "{\"a\": 1,}",
        "{\"a\" 1}",
        "[1, 2",
        "{\"unterminated",
        juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100),
        "[" + juce::String::repeatedString ("9", 100) + "]",
        "nonsense",
    };

    const IndexedObjects maker;

    for (const auto& reader : readers)
    {
        SCOPED_TRACE (reader.what);

        for (const auto& text : texts)
        {
            SCOPED_TRACE (text.substring (0, 60));
            juce::var plain = "untouched", made = "untouched";
            const auto plainResult = reader.read (text, plain, nullptr);
            const auto madeResult = reader.read (text, made, &maker);

            EXPECT_EQ (madeResult.wasOk(), plainResult.wasOk());
            EXPECT_EQ (madeResult.getErrorMessage(), plainResult.getErrorMessage());
            EXPECT_EQ (juce::JSON::toString (made, true), juce::JSON::toString (plain, true));

            if (plainResult.failed())
                EXPECT_EQ (made.toString(), "untouched");
            else
                expectIndexedObjectsThroughout (made);
        }
    }

    folder.deleteRecursively();
}

} // namespace json_readers_with_object_maker_tests
