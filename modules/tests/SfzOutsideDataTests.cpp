// What the SFZ importer reads from outside: the file a saved state or preset names (a regular
// file only, refused before a byte is read otherwise) and the numbers of its opcodes (no digit
// run that JUCE's number reader overflows on).
#include "modules/sampler/SfzImporter.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/KeptTextCases.h"
#include "quor_test/MalformedUtf8.h"
#include "tools/text/Utf8.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace sfz_outside_data_tests
{
using quor::SfzImporter;

struct SfzOutsideData : public ::testing::Test
{
    void SetUp() override { folder = quor::test::createUniqueTemporaryFolder ("sfz_outside"); }
    void TearDown() override { folder.deleteRecursively(); }

    /** "line: message" of a refused import, "" for a map. */
    static juce::String errorOf (const std::function<void()>& import)
    {
        try
        {
            import();
        }
        catch (const SfzImporter::SfzParsingError& e)
        {
            return juce::String (e.lineNumber) + ": " + e.message;
        }

        return {};
    }

    juce::File folder;
};

TEST_F (SfzOutsideData, FilesThatAreNoRegularFilesAreRefusedBeforeAnyRead)
{
    const auto paths = quor::test::HostilePaths::make (folder, "x.sfz", SfzImporter::maxFileBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    for (const auto& [what, file] : paths.all())
    {
        const auto expected = file == paths.oversized ? juce::String ("0: The file is larger than 64 MB")
                                                      : "0: " + file.getFullPathName() + " is not a regular file";
        const auto before = quor::test::bytesReadByProcess();
        EXPECT_EQ (errorOf ([f = file] { SfzImporter (f).importSfzFile(); }), expected) << what;
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << what << ": refused before reading";
    }

    const auto missing = folder.getChildFile ("missing.sfz");
    EXPECT_EQ (errorOf ([missing] { SfzImporter (missing).importSfzFile(); }), "0: " + missing.getFullPathName() + " can't be found");

    const auto good = folder.getChildFile ("good.sfz");
    good.replaceWithText ("<region> sample=a.wav lorand=0.25\n");
    EXPECT_EQ (errorOf ([good] { SfzImporter (good).importSfzFile(); }), "");

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// An SFZ file named through a link that leads round in a loop or to nothing is refused as such,
// where a loop was "not a regular file" and a link to nothing "can't be found".
TEST_F (SfzOutsideData, AFileBehindALinkThatLeadsNowhereIsRefusedSayingSo)
{
    for (const auto& shape : quor::test::LinksLeadingNowhere::make (folder, "x.sfz"))
    {
        const auto file = folder.getChildFile (shape.name);
        const auto reason = "it " + shape.refusal.fromFirstOccurrenceOf ("entry that ", false, false);
        EXPECT_EQ (errorOf ([file] { SfzImporter (file).importSfzFile(); }), "0: " + file.getFullPathName() + " can't be read: " + reason) << shape.what;
    }
}

TEST_F (SfzOutsideData, OpcodeNumbersJuceCannotReadAreRefusedWithTheirLine)
{
    SfzImporter importer (folder.getChildFile ("instrument.sfz"));
    const auto importText = [&importer] (const juce::String& text) { return [&importer, text] { importer.importSfzText (text); }; };

    const std::pair<juce::String, juce::String> cases[] = {
        { "<region> sample=a.wav lorand=0.5 hirand=1e999999\n", "" },
        { "<region> sample=a.wav\n<region> sample=b.wav hirand=1e9999999999\n", "2: hirand: an exponent of more than 6 digits" },
        { "<region> sample=a.wav lorand=0." + juce::String::repeatedString ("3", 100) + "\n", "1: lorand: a number of more than 64 digits" },
    };

    for (const auto& [text, error] : cases)
        EXPECT_EQ (errorOf (importText (text)), error) << text.substring (0, 80);
}

} // namespace sfz_outside_data_tests

namespace sfz_outside_data_tests
{
/** Every text value of the tree and its children. */
juce::StringArray textsOf (const juce::ValueTree& tree)
{
    juce::StringArray texts;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        if (const auto& v = tree[tree.getPropertyName (i)]; v.isString())
            texts.add (v.toString());

    for (const auto& child : tree)
        texts.addArray (textsOf (child));

    return texts;
}

// Over the malformed UTF-8 forms that JUCE's own check lets through: the map's texts are
// well-formed, each byte JUCE would have kept shown as U+FFFD; a text JUCE's check refuses is
// read as 8-bit Windows-1252 text, as before, and well-formed text reads as it was.
TEST_F (SfzOutsideData, TextThatIsNotStrictlyUtf8ReachesTheMapWithReplacementCharacters)
{
    const auto fffd = juce::String::charToString (0xfffd);
    const std::map<juce::String, juce::String> expectedNames {
        { "overlong slash", "a" + fffd + fffd + "b" },
        { "surrogate", "a" + fffd + fffd + fffd + "b" },
        { "truncated", "ab" + juce::String::charToString (0xe2) + juce::String::charToString (0x201a) },
    };

    for (const auto& c : quor::test::utf8Cases())
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile ("names.sfz");
        const auto text = "<region> sample=" + c.bytes + ".wav\n";
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        juce::ValueTree map;
        EXPECT_EQ (errorOf ([&] { map = SfzImporter (file).importSfzFile(); }), "");
        const auto texts = textsOf (map);

        for (const auto& t : texts)
            EXPECT_LT (quor::utf8::findInvalidByte (t), 0) << t;

        const auto expected = (c.wellFormed ? c.text() : expectedNames.at (c.name)) + ".wav";
        EXPECT_TRUE (texts.joinIntoString ("\n").contains (expected)) << texts.joinIntoString ("\n");
    }
}

// An instrument in UTF-16 or 8-bit text names its samples whole and well-formed, from its
// file and from its bytes: a lone surrogate gave a name that is no UTF-8 (or an invalid
// token), and a zero unit or byte ended the text, so the region named the sample up to there.
// Half a UTF-16 unit at the end, dropped before without a word, is a character the importer
// cannot read, refused with its line as any other.
TEST_F (SfzOutsideData, SampleNamesInEachEncodingAreKeptWhole)
{
    const auto file = folder.getChildFile ("names.sfz");

    for (const auto& c : quor::test::keptTextCases ("<region> sample=", ".wav\n"))
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto expected = c.text.fromFirstOccurrenceOf ("sample=", false, false).upToFirstOccurrenceOf ("\n", false, false);
        const auto error = c.text.endsWithChar (0xfffd) ? juce::String ("2: Invalid token!") : juce::String();

        juce::ValueTree fromFile, fromBytes;
        EXPECT_EQ (errorOf ([&] { fromFile = SfzImporter (file).importSfzFile(); }), error);
        EXPECT_EQ (errorOf ([&] { fromBytes = SfzImporter (file).importSfzBytes (c.bytes.data(), c.bytes.size()); }), error);

        if (error.isNotEmpty())
            continue;

        for (const auto& map : { fromFile, fromBytes })
        {
            const auto texts = textsOf (map);

            for (const auto& t : texts)
                EXPECT_LT (quor::utf8::findInvalidByte (t), 0) << t;

            EXPECT_TRUE (texts.joinIntoString ("\n").contains (expected)) << texts.joinIntoString ("\n");
        }
    }
}
} // namespace sfz_outside_data_tests

namespace sfz_outside_data_tests
{
// A file's bytes already read (what the importer's fuzz program feeds) give the same map or
// the same refusal as the file itself, whatever the bytes: plain and malformed UTF-8, UTF-16
// with its byte-order mark, 8-bit text, zero bytes and a section the importer refuses.
TEST_F (SfzOutsideData, BytesAlreadyReadImportAsTheirFileDoes)
{
    std::vector<std::pair<juce::String, std::string>> rows;

    for (const auto& c : quor::test::utf8Cases())
        rows.push_back ({ c.name, "<region> sample=" + c.bytes + ".wav\n" });

    const auto utf16 = [] (const std::string& ascii)
    {
        std::string bytes ("\xff\xfe");

        for (auto ch : ascii)
            bytes += std::string { ch, '\0' };

        return bytes;
    };

    rows.push_back ({ "UTF-16", utf16 ("<region> sample=a.wav hikey=62\n") });
    rows.push_back ({ "8-bit text", "<region> sample=caf\xe9.wav\n" });
    rows.push_back ({ "a zero byte", std::string ("<region> sample=a\0b.wav\n", 24) });
    rows.push_back ({ "nothing", "" });
    rows.push_back ({ "sections too deep", juce::String::repeatedString ("<control>", 40).toStdString() });

    for (const auto& [name, bytes] : rows)
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile ("bytes.sfz");
        ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()) && file.create().wasOk());   // no bytes: an empty file

        juce::ValueTree fromFile, fromBytes;
        const auto fileError = errorOf ([&] { fromFile = SfzImporter (file).importSfzFile(); });
        const auto bytesError = errorOf ([&] { fromBytes = SfzImporter (file).importSfzBytes (bytes.data(), bytes.size()); });

        EXPECT_EQ (bytesError, fileError);
        EXPECT_TRUE (fromBytes.isEquivalentTo (fromFile)) << fromBytes.toXmlString() << "\n" << fromFile.toXmlString();
    }

    const std::string oversized ((size_t) SfzImporter::maxFileBytes + 1, ' ');
    EXPECT_EQ (errorOf ([&] { SfzImporter (folder.getChildFile ("big.sfz")).importSfzBytes (oversized.data(), oversized.size()); }),
               "0: The file is larger than 64 MB");
}
} // namespace sfz_outside_data_tests
