// The two preset readers a browser row runs on files anyone may hand it: the favourites
// database and a preset's root attributes. Each reads in one pass or refuses with a reason,
// at every size inside its byte cap.
#include "components/presets/PresetFavorites.h"
#include "components/presets/PresetFavoritesReader.h"
#include "core/main_controller/presets/PresetFileReader.h"
#include "core/main_controller/presets/PresetNotesAndTags.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include <gtest/gtest.h>

namespace quor
{
namespace preset_reader_scale_tests
{
// The length goes in beside the pointer, so the reader is told where the text ends and need not
// look for a terminator. The default of 100 entries is above what any row of the table below
// holds, so only a caller that passes its own maxEntries meets the cap.
PresetFavoritesReader::Result readText (const std::string& text, size_t maxEntries = 100)
{
    return PresetFavoritesReader::read (text.data(), text.size(), maxEntries);
}

// Puts the entries into one string in their stored order, such as "A=1 B=0", so a single
// comparison checks keys, flags, order and count together. Keys are converted by pointer and
// length as UTF-8. No entries give an empty string, which is what a row for an empty database
// expects.
juce::String describe (const PresetFavoritesReader::Result& r)
{
    juce::String s;

    for (const auto& e : r.entries)
        s << juce::String::fromUTF8 (e.key.data(), (int) e.key.size()) << "=" << (e.favorite ? "1" : "0") << " ";

    return s.trimEnd();
}

TEST (PresetFavoritesReader, ReadsKeysAndFlagsInOrderAndRefusesDamageWithItsPlace)
{
    // An empty error marks a text that must be read, and entries then holds what describe returns.
    // Otherwise error is only the start of the message, since the reader adds the place after it.
    struct Case { const char* text; const char* entries; const char* error; };
    // Numbers count as flags by being non-zero: 0.0 gives 0 and -0.5e1, which is -5, gives 1,
    // while the string "true" gives 0. An entry whose value is no object is kept with flag 0. The
    // place in a message is a byte offset counted from zero: in {"A":{"Favorite":trueish}} the
    // word true fills bytes 17 to 20, so the brace is missed at byte 21.
    const Case cases[] = {
        { R"({})", "", "" },
        { R"( { "A": {"Favorite": true}, "B": {"Favorite": false} } )", "A=1 B=0", "" },
        { R"({"A": {"Favorite": true}, "B": {}, "A": {"Favorite": false}})", "A=0 B=0", "" },   // a key twice: last flag, first place
        { R"({"A": 5, "B": null, "C": [1, {"x": [true]}], "D": {"Favorite": 2, "Other": "x"}})", "A=0 B=0 C=0 D=1", "" },
        { R"({"A": {"Favorite": 0.0}, "B": {"Favorite": -0.5e1}, "C": {"Favorite": "true"}})", "A=0 B=1 C=0", "" },
        { R"({"\u00dcber\n": {"Favorite": true}, "\ud83d\ude00": {"Favorite": true}})", "\xc3\x9c" "ber\n=1 \xf0\x9f\x98\x80=1", "" },
        { R"({'single': {'Favorite': true}})", "single=1", "" },
        // the written spellings, and near misses of them that the full reader takes
        { R"({"A":{"Favorite":true},"B":{"Favorite":false},"C":{"Favorite": true},"D":{"Favorite": false}})", "A=1 B=0 C=1 D=0", "" },
        { R"({"A":{"Favorite":true,"x":1},"B":{"Favorite":1},"C":{"Favorite":false ,"Favorite":true},"D":{"Favorite":  true}})", "A=1 B=1 C=1 D=1", "" },
        { R"({"A":{"Favorite":true})", "", "expected '}'" },
        { R"({"A":{"Favorite":trueish}})", "", "expected '}' at byte 21" },
        { R"({"A": {"Favorite": true}} x)", "", "text follows the database" },
        { R"({"A": {"Favorite": true})", "", "expected '}'" },
        { R"([1, 2])", "", "expected '{'" },
        { R"({"A": {"Favorite": tru}})", "", "unknown value" },
        { R"({"A": 1e99999})", "", "a number is out of range" },
        { R"({"A": 123456789012345678901234})", "", "an integer beyond the 64-bit range" },
        { "{\"A\x01\": 1}", "", "a string holds a control character" },
        { R"({"A": "\q"})", "", "a string holds an unknown escape" },
        { R"({"A": {"Favorite": true}, "\u0000dc": {"Favorite": true}})", "", "a string holds a NUL character (\\u0000)" },
        { R"({"A\u0000": 1})", "", "a string holds a NUL character (\\u0000)" },
        { R"({"A": [[[[[[[[[1]]]]]]]]]})", "", "the values nest deeper than 8 levels" },
        { R"({"A": {"Favorite": true}, )", "", "expected a string" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto r = readText (c.text);
        EXPECT_TRUE (r.error.startsWith (c.error)) << r.error;

        if (*c.error != 0)
        {
            // A refusal also has to name its place, whatever its reason is.
            EXPECT_TRUE (r.error.contains ("at byte")) << r.error;
            // Nothing read before the damage may be handed out. In the row {"A":{"Favorite":true}
            // the entry A is complete when the missing brace is found, yet the result must be
            // empty.
            EXPECT_TRUE (r.entries.empty());
        }
        else
        {
            EXPECT_EQ (describe (r), juce::String::fromUTF8 (c.entries));
        }
    }

    // Past the entry cap the rest are counted, not kept; a repeated kept key still updates.
    const auto capped = readText (R"({"a": {"Favorite": true}, "b": 1, "c": 1, "a": {"Favorite": false}})", 1);
    // With room for one entry, "a" is kept as true and "b" and "c" are dropped, which makes two.
    // The second "a" matches the kept key, so it turns the flag to 0 and is not counted as
    // dropped.
    EXPECT_EQ (describe (capped), "a=0");
    EXPECT_EQ (capped.numDropped, 2u);

    // What write gives back reads as the same entries.
    const auto original = readText (R"({"Q\"uote\\": {"Favorite": true}, "tab\t": {"Favorite": false}, "x": {"Favorite": true}})");
    // This has to stop the test: a refused text has no entries, and the comparison at the end
    // would then match two empty lists. The keys hold a quote, a backslash and a tab, which write
    // must escape for the text to be readable again.
    ASSERT_TRUE (original.error.isEmpty()) << original.error;
    const auto again = readText (PresetFavoritesReader::write (original.entries));
    EXPECT_TRUE (again.error.isEmpty()) << again.error;
    EXPECT_EQ (describe (again), describe (original));
}

/** A db.json of n keys "B_C_P<i>" whose every seventh entry is a favourite. */
std::string makeDatabase (int n)
{
    // Entries are written without spaces and with a comma before each one but the first. For n = 2
    // the text is {"B_C_P0":{"Favorite":true},"B_C_P1":{"Favorite":false}}.
    std::string s = "{";

    for (int i = 0; i < n; ++i)
        s += (i == 0 ? "\"" : ",\"") + std::string ("B_C_P") + std::to_string (i) + "\":{\"Favorite\":" + (i % 7 == 0 ? "true" : "false") + "}";

    return s + "}";
}

// Removes the test's files in its destructor, so they also go when a failed ASSERT leaves the test
// early.
struct Folder
{
    ~Folder() { folder.deleteRecursively(); }
    juce::File folder = test::createUniqueTemporaryFolder ("preset-reader-scale");
};

TEST (PresetFavorites, DatabasesOfEverySizeInsideTheCapReadAndAnswerPerKey)
{
    Folder f;
    const auto root = f.folder;
    const auto db = root.getChildFile (PresetFavorites::databaseFileName);

    // A new PresetFavorites is loaded for each size, so no count or key from a smaller database
    // can make a larger one pass.
    for (int n : { 10000, 50000, 250000 })
    {
        SCOPED_TRACE (n);
        const auto text = makeDatabase (n);
        // Guards the test's own premise: a file above the byte cap would no longer show what
        // happens inside it.
        ASSERT_LT ((juce::int64) text.size(), PresetFavorites::maxDatabaseBytes);
        ASSERT_TRUE (db.replaceWithData (text.data(), text.size()));

        PresetFavorites favorites;
        favorites.load (root);
        ASSERT_TRUE (db.existsAsFile()) << "read, not set aside";
        EXPECT_EQ (favorites.getNumEntries(), n);

        // The samples take both ends, the middle and the first two favourites. Of these only 0 and
        // 7 are multiples of seven for the sizes used, so both answers are checked.
        for (int i : { 0, 1, 7, n / 2, n - 1 })
            EXPECT_EQ (favorites.isFavoriteKey ("B_C_P" + juce::String (i)), i % 7 == 0) << i;

        // Keys run from 0 to n - 1, so key n is the first one not in the file, and an unknown key
        // must answer false.
        EXPECT_FALSE (favorites.isFavoriteKey ("B_C_P" + juce::String (n)));
    }

    // Short entries let a file under the byte cap hold more keys than are read: the rest are
    // left out and a later write keeps the read ones.
    std::string many = "{";
    // The count follows the reader's own cap, so the test still passes it by 1000 if the cap
    // changes. Entries such as "12":0 are kept this short so that the file stays under the byte
    // cap.
    const int count = (int) PresetFavorites::maxEntries + 1000;

    for (int i = 0; i < count; ++i)
        many += (i == 0 ? "\"" : ",\"") + std::to_string (i) + "\":0";

    many += "}";
    ASSERT_LT ((juce::int64) many.size(), PresetFavorites::maxDatabaseBytes);
    ASSERT_TRUE (db.replaceWithData (many.data(), many.size()));

    PresetFavorites capped;
    capped.load (root);
    // Exactly the cap is kept: too many entries shorten the list but do not refuse the file,
    // unlike damage.
    EXPECT_EQ (capped.getNumEntries(), (int) PresetFavorites::maxEntries);
    EXPECT_TRUE (db.existsAsFile());
}

/** A preset whose root holds n attributes besides Tags and Notes (written first). */
juce::String presetWithAttributes (int n)
{
    // Built as bytes: appending to a juce::String measures the whole string each time.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Tags=\"Bass;Dark\" Notes=\"Big\"";

    // The added names a0, a1 and so on are all different and none is Tags or Notes, so they only
    // raise the attribute count.
    for (int i = 0; i < n; ++i)
        s += " a" + std::to_string (i) + "=\"v\"";

    s += "><Content/></Preset>\n";
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

TEST (PresetNotesAndTags, RootsWithMoreAttributesThanTheCapAreRefusedWithAReasonAtEverySize)
{
    Folder f;
    const auto file = f.folder.getChildFile ("Wide.preset");
    // Taken from the preset reader itself, so the memory read and the file read below work to the
    // same limits, and the expected message follows them.
    const auto limits = PresetFileReader::getLimits();

    for (int n : { 10, 10000, 50000, 250000 })
    {
        SCOPED_TRACE (n);
        const auto text = presetWithAttributes (n);
        ASSERT_LT ((juce::int64) text.getNumBytesAsUTF8(), PresetFileReader::maxFileBytes);
        ASSERT_TRUE (file.replaceWithText (text));

        juce::StringArray values;
        // The same text is read twice: here from memory for two attributes only, and below from
        // the file as a whole tree. Both must come to the same verdict.
        const auto r = BoundedXmlReader::readRootAttributes (text.toRawUTF8(), text.getNumBytesAsUTF8(), limits, { "Tags", "Notes" }, values);
        juce::ValueTree tree;
        const auto parsed = PresetFileReader::readTreeFile (file, tree);

        // n leaves out Tags and Notes, so the element really has n + 2 attributes. Sizes added to
        // the list should keep clear of the limit itself.
        if (n <= limits.maxAttributesPerTag)
        {
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            EXPECT_EQ (values.joinIntoString ("|"), "Bass;Dark|Big");
            // The root reader hands out the raw text "Bass;Dark", while getTags splits it at the
            // semicolon into two tags.
            EXPECT_EQ (PresetNotesAndTags::getTags (file).joinIntoString ("|"), "Bass|Dark");
            EXPECT_EQ (PresetNotesAndTags::getNotes (file), "Big");
            EXPECT_TRUE (parsed.wasOk()) << parsed.getErrorMessage();
        }
        else
        {
            const auto reason = "an element has more than " + juce::String (limits.maxAttributesPerTag) + " attributes";
            EXPECT_EQ (r.getErrorMessage(), reason);
            EXPECT_TRUE (parsed.getErrorMessage().endsWith (reason)) << parsed.getErrorMessage() << ": the whole-file reader refuses before JUCE's parser runs";
            // Tags and Notes stand first in the element, ahead of the attribute that breaks the
            // limit. They must still come back empty, because a refused root gives no partial
            // values.
            EXPECT_TRUE (PresetNotesAndTags::getTags (file).isEmpty());
            EXPECT_TRUE (PresetNotesAndTags::getNotes (file).isEmpty());
        }
    }
}

TEST (BoundedXmlReader, RootAttributesComeFromTheRootStartTagOnly)
{
    // The last limit is the number of attributes in one element. The row with a to i has nine and
    // is refused at 8.
    const BoundedXmlReader::Limits limits { 1 << 20, 1000, 16, 8 };
    // values holds Tags and Notes in the order they are asked for, joined by a bar. A missing
    // attribute keeps its place as an empty string, so "T|" means Tags is T and Notes is absent.
    struct Case { const char* text; const char* values; const char* error; };
    // Names must match whole, so MyTags does not count as Tags, and of two equal attributes the
    // first wins. &#65; and &#x42; read as A and B. The last row takes the highest code point,
    // U+10FFFF, and the first one after the surrogates, U+E000, while U+D800 is refused.
    const Case cases[] = {
        { "<Preset Tags=\"A;B\" Notes=\"x\"/>", "A;B|x", "" },
        { "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- c --> <!--d-->\n<P Notes='q &amp; &lt;a&gt; &quot;&apos; &#65;&#x42;' MyTags=\"no\"><Child Tags=\"child\"/></P>", "|q & <a> \"' AB", "" },
        { "<P\n  Tags = \"T\"\t>text</P>  \n", "T|", "" },
        { "<P Tags=\"first\" Tags=\"second\"></P>", "first|", "" },
        { "<P Tags=\"A\"", "", "it is truncated" },
        { "<P Tags=\"A\"><Child>", "A|", "" },   // the rest of the document is not parsed
        { "<P Tags=\"A\"><Child", "", "it is truncated" },
        { "<P Tags=\"A&nbsp;\"></P>", "", "it holds an entity or character reference that is not complete or not predefined" },
        { "<P Tags=A></P>", "", "the attribute Tags has no quoted value" },
        { "<P Tags></P>", "", "the attribute Tags has no value" },
        { "<!DOCTYPE x><P/>", "", "it holds a document type declaration or processing instruction before its root" },
        { "text <P/>", "", "it does not start with an element" },
        { "<P a=\"1\" b=\"1\" c=\"1\" d=\"1\" e=\"1\" f=\"1\" g=\"1\" h=\"1\" i=\"1\"/>", "", "an element has more than 8 attributes" },
        { "", "", "it is empty" },
        { "<P Tags=\"\xc3\"/>", "", "it is not valid UTF-8" },
        // A reference to no character is refused as the whole-file reader refuses it, so the
        // notes a browser shows are the notes the preset loads with.
        { "<P Tags=\"a&#0;b\"/>", "", "it holds a character reference to NUL (&#0;), which no text can hold" },
        { "<P Tags=\"a&#xD800;b\"/>", "", "it holds a character reference to no character (a surrogate, or a number above U+10FFFF)" },
        { "<P Notes=\"&#880880880;\"/>", "", "it holds a character reference to no character (a surrogate, or a number above U+10FFFF)" },
        { "<P Notes=\"&#x10FFFF;&#xE000;\"/>", "|\xf4\x8f\xbf\xbf\xee\x80\x80", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::StringArray values;
        const auto r = BoundedXmlReader::readRootAttributes (c.text, std::strlen (c.text), limits, { "Tags", "Notes" }, values);
        // The whole message is compared here, and a successful read has an empty one, so this line
        // checks success as well as the wording.
        EXPECT_EQ (r.getErrorMessage(), juce::String (c.error));

        if (r.wasOk())
            EXPECT_EQ (values.joinIntoString ("|"), juce::String::fromUTF8 (c.values));
        else
            EXPECT_TRUE (values.isEmpty());
    }

    // What the reader takes from a root agrees with JUCE's parse of the same text.
    const char* text = "<P Notes=\"a &amp; b &#x263A;\" Tags=\"x\"><C Notes=\"no\"/></P>";
    juce::StringArray values;
    // Only Notes is asked for, so it lands at index 0 even though Tags is in the root too. The
    // child's own Notes must not be picked up.
    ASSERT_TRUE (BoundedXmlReader::readRootAttributes (text, std::strlen (text), limits, { "Notes" }, values).wasOk());
    const auto xml = juce::parseXML (juce::String (text));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (values[0], xml->getStringAttribute ("Notes"));
}

} // namespace preset_reader_scale_tests
} // namespace quor
