// The door for outside files, text and structured data, and the readers of the tools area
// that go through it: every kind of hostile path (a link to a device, a FIFO, a folder, a
// file over the cap, a link loop, a missing file), empty and one-byte files, bytes that are
// not UTF-8, JSON nested 2^16 levels deep and XML that JUCE's parser never returns from are
// each a refusal with a reason, without a crash, a hang or a read of the hostile bytes.
#include "tools/midi/QuorMidiSequence.h"
#include "tools/platform/OutsideData.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/SmallStackThread.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>

namespace outside_data_tests
{

using namespace quor;

struct OutsideData : public ::testing::Test
{
    void SetUp() override { folder = test::createUniqueTemporaryFolder ("outside_data"); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File write (const char* name, const void* data, size_t size)
    {
        auto f = folder.getChildFile (name);
        f.create(); // replaceWithData deletes the file for no bytes
        f.replaceWithData (data, size);
        f.create();
        return f;
    }

    juce::File folder;
};

/** One reader of files through the door: ok or the reason it gave. */
struct FileReader
{
    const char* name;
    std::function<juce::Result (const juce::File&)> read;
};

constexpr juce::int64 cap = 1024 * 1024;

std::vector<FileReader> makeFileReaders()
{
    return {
        { "readBytes", [] (const juce::File& f) { juce::MemoryBlock b; return outside_data::readBytes (f, cap, b); } },
        { "readText", [] (const juce::File& f) { juce::String t; return outside_data::readText (f, cap, t); } },
        { "readJson", [] (const juce::File& f) { juce::var v; return outside_data::readJson (f, cap, 64, v); } },
        { "readXml", [] (const juce::File& f)
          {
              std::unique_ptr<juce::XmlElement> x;
              return outside_data::readXml (f, { cap, 1000, 64 }, x);
          } },
        { "a MIDI file", [] (const juce::File& f)
          {
              juce::MidiFile m;
              juce::String problem;
              return QuorMidiSequence::readMidiFile (f, m, problem) ? juce::Result::ok() : juce::Result::fail (problem);
          } },
    };
}

TEST_F (OutsideData, EveryFileReaderRefusesPathsThatAreNoRegularFileWithinItsCap)
{
    const auto paths = test::HostilePaths::make (folder, "x.bin", QuorMidiSequence::maxFileBytes);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    const struct { const char* what; juce::File file; } cases[] = {
        { "a link to /dev/zero", paths.deviceLink },
        { "a FIFO", paths.fifo },
        { "a folder", paths.folder },
        { "a sparse file over every cap", paths.oversized },
        { "a link loop", paths.linkLoop },
        { "a missing file", folder.getChildFile ("missing.bin") },
        { "no file", juce::File() },
    };

    for (const auto& reader : makeFileReaders())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (reader.name) + ": " + c.what);
            const auto before = test::bytesReadByProcess();
            const auto r = reader.read (c.file);
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().isNotEmpty());
            EXPECT_LT (test::bytesReadByProcess() - before, 64 * 1024) << "refused before a read";
        }
    }

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

TEST_F (OutsideData, EmptyOneByteAndNonUtf8FilesAreRefusedWithTheirReason)
{
    const char empty[1] = {};
    const unsigned char oneByte[] = { 0xf7 };
    const unsigned char overlong[] = { '{', '"', 0xc0, 0xaf, '"', ':', '1', '}' };
    const char zero[] = { '[', '1', 0, ']' };

    const struct { const char* what; juce::File file; const char* reason; } cases[] = {
        { "0 bytes", write ("empty.json", empty, 0), "" },
        { "the byte 0xf7", write ("one.json", oneByte, 1), "invalid UTF-8 at byte 0" },
        { "an overlong form", write ("overlong.json", overlong, sizeof (overlong)), "invalid UTF-8 at byte 2" },
        { "a zero byte", write ("zero.json", zero, sizeof (zero)), "zero byte at byte 2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String text ("untouched");
        const auto r = outside_data::readText (c.file, cap, text);

        if (juce::String (c.reason).isEmpty())
        {
            EXPECT_TRUE (r.wasOk());
            EXPECT_TRUE (text.isEmpty());
        }
        else
        {
            EXPECT_EQ (r.getErrorMessage(), c.reason);
            EXPECT_EQ (text, "untouched");
        }

        juce::var value ("untouched");
        EXPECT_TRUE (outside_data::readJson (c.file, cap, 64, value).failed() || value.isVoid());

        std::unique_ptr<juce::XmlElement> xml;
        EXPECT_TRUE (outside_data::readXml (c.file, { cap, 1000, 64 }, xml).failed());
        EXPECT_EQ (xml, nullptr);
    }

    // A byte-order mark is dropped, as juce::File::loadFileAsString drops it.
    const auto bom = write ("bom.json", "\xef\xbb\xbf{\"a\": 1}", 11);
    juce::var value;
    ASSERT_TRUE (outside_data::readJson (bom, cap, 64, value).wasOk());
    EXPECT_EQ ((int) value["a"], 1);
}

TEST_F (OutsideData, DeepJsonAndInstructionsInXmlAreRefusedOnASmallStack)
{
    constexpr int deep = 1 << 16;
    const auto deepArrays = juce::String::repeatedString ("[", deep) + juce::String::repeatedString ("]", deep);
    const auto deepFile = folder.getChildFile ("deep.json");
    ASSERT_TRUE (deepFile.replaceWithText (deepArrays));

    const juce::String xmlTexts[] = { "<a><?x?>b</a>", "<?x?>", "<a b='1'><?x?></a>" };

    test::runOnThreadWithStack (512 * 1024, [&]
    {
        juce::var value ("untouched");
        EXPECT_TRUE (outside_data::parseJson (deepArrays, outside_data::defaultJsonDepth, value).failed());
        EXPECT_TRUE (outside_data::readJson (deepFile, cap, outside_data::defaultJsonDepth, value).failed());
        EXPECT_EQ (value.toString(), "untouched");

        juce::var sound;
        ASSERT_TRUE (outside_data::parseJson ("{\"a\": [1, [2, {\"b\": 3}]]}", outside_data::defaultJsonDepth, sound).wasOk());
        EXPECT_EQ ((int) sound["a"][1][1]["b"], 3);

        for (const auto& text : xmlTexts)
        {
            std::unique_ptr<juce::XmlElement> xml;
            EXPECT_TRUE (outside_data::parseXml (text, outside_data::defaultXmlLimits, xml).failed()) << text;
            EXPECT_EQ (xml, nullptr);
        }

        std::unique_ptr<juce::XmlElement> xml;
        ASSERT_TRUE (outside_data::parseXml ("<?xml version=\"1.0\"?><settings a=\"1\"/>", outside_data::defaultXmlLimits, xml).wasOk());
        EXPECT_EQ (xml->getStringAttribute ("a"), "1");
    });
}

} // namespace outside_data_tests
