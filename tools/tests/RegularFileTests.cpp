// Files named by outside data open only when they are regular files no larger than the
// reader's cap: a device, a FIFO and a folder are refused before a byte is read.
#include "tools/platform/RegularFile.h"
#include "tools/platform/ResolvedPath.h"
#include "tools/platform/KeptText.h"
#include "tools/platform/OutsideData.h"
#include "tools/platform/SiblingFileWriter.h"
#include "tools/audio/AudioFileLoading.h"
#include "tools/valuetree/BoundedXmlReader.h"

#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace regular_file_tests
{

using quor::RegularFile;
using Refusal = RegularFile::Refusal;

struct RegularFiles : public ::testing::Test
{
    void SetUp() override { folder = quor::test::createUniqueTemporaryFolder ("regular_files"); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};

TEST_F (RegularFiles, OnlyRegularFilesWithinTheCapAreRead)
{
    constexpr juce::int64 cap = 64 * 1024 * 1024;
    const auto paths = quor::test::HostilePaths::make (folder, "x.sfz", cap);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    const auto good = folder.getChildFile ("good.sfz");
    ASSERT_TRUE (good.replaceWithText ("<region> sample=a.wav"));
    const auto link = folder.getChildFile ("link.sfz");
    ASSERT_TRUE (good.createSymbolicLink (link, true));

    const struct { juce::File file; Refusal refusal; } cases[] = {
        { paths.deviceLink, Refusal::notRegular },
        { paths.fifo, Refusal::notRegular },
        { paths.folder, Refusal::notRegular },
        { paths.oversized, Refusal::tooLarge },
        { paths.linkLoop, Refusal::linkLoop },
        { folder.getChildFile ("missing.sfz"), Refusal::missing },
        { juce::File(), Refusal::missing },
        { good, Refusal::none },
        { link, Refusal::none },
    };

    for (const auto& c : cases)
    {
        const auto before = quor::test::bytesReadByProcess();
        juce::MemoryBlock bytes ("untouched", 9);
        EXPECT_EQ (RegularFile::load (c.file, cap, bytes), c.refusal) << c.file.getFullPathName();

        auto refusal = Refusal::none;
        const auto stream = RegularFile::open (c.file, cap, refusal);
        EXPECT_EQ (refusal, c.refusal);
        EXPECT_EQ (stream != nullptr, c.refusal == Refusal::none);

        if (c.refusal == Refusal::none)
        {
            EXPECT_EQ (bytes.toString(), "<region> sample=a.wav");
        }
        else
        {
            EXPECT_EQ (bytes.toString(), "untouched") << "changed only on success";
            EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << c.file.getFullPathName() << ": refused before a read";
        }
    }

    juce::MemoryBlock ignored;
    EXPECT_EQ (RegularFile::read (paths.fifo, cap, ignored).getErrorMessage(), "it is not a regular file");
    EXPECT_EQ (RegularFile::describe (Refusal::tooLarge, cap), "it is larger than 67108864 bytes");
    EXPECT_EQ (RegularFile::describe (Refusal::missing, cap), "the file does not exist");

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// A link that leads round in a loop or to nothing is refused in the words the shared path
// check gives it, where a loop was "not a regular file" and a link to nothing "does not exist";
// a folder, a FIFO, a missing file and a link to a file keep their words.
TEST_F (RegularFiles, ALinkLoopOrALinkToNothingIsRefusedAsSuch)
{
    const auto paths = quor::test::HostilePaths::make (folder, "x.bin", 1024);
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });
    const auto good = folder.getChildFile ("good.bin");
    ASSERT_TRUE (good.replaceWithText ("bytes"));
    const auto link = folder.getChildFile ("link.bin");
    ASSERT_TRUE (good.createSymbolicLink (link, true));

    struct Case { juce::String what; juce::File file; juce::String words; };
    std::vector<Case> cases {
        { "a folder", paths.folder, "it is not a regular file" },
        { "a FIFO", paths.fifo, "it is not a regular file" },
        { "a missing file", folder.getChildFile ("missing.bin"), "the file does not exist" },
        { "a file below a missing folder", folder.getChildFile ("none/missing.bin"), "the file does not exist" },
        { "a link to a file", link, {} },
    };

    for (const auto& shape : quor::test::LinksLeadingNowhere::make (folder, "n.bin"))
        cases.push_back ({ shape.what, folder.getChildFile (shape.name), "it " + shape.refusal.fromFirstOccurrenceOf ("entry that ", false, false) });

    cases.push_back ({ "a link to itself, as the shared path check names it", paths.linkLoop, "it " + quor::ResolvedPath::whyUnresolved (paths.linkLoop) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock bytes;
        EXPECT_EQ (RegularFile::read (c.file, 1024, bytes).getErrorMessage(), c.words);

        auto refusal = Refusal::none;
        const auto stream = RegularFile::open (c.file, refusal);
        EXPECT_EQ (RegularFile::describe (refusal, 0), c.words);
        EXPECT_EQ (stream != nullptr, c.words.isEmpty());
    }

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// Each reader built on the shared open keeps its own sentence around the reason, and names a
// link that leads round in a loop or to nothing as such.
TEST_F (RegularFiles, EveryReaderNamesALinkLoopOrALinkToNothingInItsOwnSentence)
{
    // Readers that give the bare reason leave the naming to their callers.
    const auto bare = [] (const juce::File&) { return juce::String(); };
    const auto fileName = [] (const juce::File& f) { return f.getFileName(); };
    const auto fullPath = [] (const juce::File& f) { return f.getFullPathName(); };

    const struct
    {
        const char* reader;
        std::function<juce::String (const juce::File&)> call;
        juce::String (*named) (const juce::File&); ///< how the reader's line names the file
    } readers[] = {
        { "outside_data::readText", [] (const juce::File& f) { juce::String text; return quor::outside_data::readText (f, 1024, text).getErrorMessage(); }, bare },
        { "outside_data::loadKeptText", [] (const juce::File& f) { juce::String text; return quor::outside_data::loadKeptText (f, 1024, text).getErrorMessage(); }, bare },
        { "BoundedXmlReader::readFile", [] (const juce::File& f) { std::unique_ptr<juce::XmlElement> xml; return quor::BoundedXmlReader::readFile (f, {}, xml).getErrorMessage(); }, bare },
        { "SiblingFileWriter::copy", [this] (const juce::File& f) { return quor::SiblingFileWriter::copy (f, folder.getChildFile ("copy.bin")).getErrorMessage(); }, fullPath },
        { "loadAudioFileIntoBuffer", [] (const juce::File& f)
          {
              try { double speed = 0; quor::loadAudioFileIntoBuffer (f, speed); }
              catch (const juce::String& e) { return e; }
              return juce::String();
          }, fileName },
    };

    for (const auto& shape : quor::test::LinksLeadingNowhere::make (folder, "r.wav"))
    {
        const auto file = folder.getChildFile (shape.name);
        const auto reason = "it " + shape.refusal.fromFirstOccurrenceOf ("entry that ", false, false);

        for (const auto& r : readers)
        {
            SCOPED_TRACE (juce::String (r.reader) + ", " + shape.what);
            const auto line = r.call (file);
            EXPECT_TRUE (line.endsWith (reason)) << line;
            EXPECT_TRUE (line.contains (r.named (file))) << line;
            EXPECT_TRUE (r.named (file).isNotEmpty() || line == reason) << line;
        }
    }

    // A missing file keeps each reader's own words for it.
    const auto missing = folder.getChildFile ("missing.wav");
    EXPECT_EQ (readers[0].call (missing), "the file does not exist");
    EXPECT_EQ (readers[4].call (missing), "File " + missing.getFullPathName() + " does not exist");
}

TEST_F (RegularFiles, AStreamEndsAtTheSizeTheFileHadWhenItOpened)
{
    const auto file = folder.getChildFile ("growing.bin");
    ASSERT_TRUE (file.replaceWithText ("0123456789"));

    auto refusal = Refusal::none;
    auto stream = RegularFile::open (file, refusal);
    ASSERT_NE (stream, nullptr);

    // Another writer appends meanwhile: the reader still sees the ten bytes it was given.
    ASSERT_TRUE (file.appendText (juce::String::repeatedString ("x", 100000)));
    EXPECT_EQ (stream->getTotalLength(), 10);
    EXPECT_EQ (stream->readEntireStreamAsString(), "0123456789");
    EXPECT_TRUE (stream->isExhausted());

    ASSERT_TRUE (stream->setPosition (4));
    char four[4] = {};
    EXPECT_EQ (stream->read (four, 4), 4);
    EXPECT_EQ (juce::String (four, 4), "4567");
    EXPECT_EQ (stream->read (four, 4), 2) << "no read passes the end";
}

// A copy into memory takes a regular file up to its cap (by default the most a reader takes into
// memory) and refuses a larger one before a byte is read, where it copied any size: a sparse
// file one byte over the default cap was read whole, 2 GiB of zeros into the caller's memory.
TEST_F (RegularFiles, ACopyIntoMemoryTakesAFileUpToItsCapAndRefusesALargerOneBeforeReading)
{
    const auto overDefault = quor::test::HostilePaths::make (folder, "huge.bin", RegularFile::maxBytesInMemory);
    const auto overSmall = quor::test::HostilePaths::make (folder, "small.bin", 10);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = overSmall.fifo, f1 = overDefault.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); quor::test::HostilePaths::releaseFifoReaders (f1); });
    const auto atSmall = folder.getChildFile ("ten.bin");
    ASSERT_TRUE (atSmall.replaceWithText ("0123456789"));

    const struct
    {
        const char* name;
        juce::File file;
        juce::int64 cap; ///< 0: the default cap
        Refusal refusal;
    } cases[] = {
        { "one byte over the default cap", overDefault.oversized, 0, Refusal::tooLarge },
        { "one byte over a cap of 10", overSmall.oversized, 10, Refusal::tooLarge },
        { "at a cap of 10", atSmall, 10, Refusal::none },
        { "at the default cap", atSmall, 0, Refusal::none },
        { "a FIFO", overSmall.fifo, 0, Refusal::notRegular },
        { "a link to /dev/zero", overSmall.deviceLink, 0, Refusal::notRegular },
        { "a missing file", folder.getChildFile ("missing.bin"), 0, Refusal::missing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock copied;
        juce::MemoryOutputStream out (copied, false);
        const auto before = quor::test::bytesReadByProcess();
        const auto refusal = c.cap == 0 ? RegularFile::copyInto (c.file, out) : RegularFile::copyInto (c.file, out, c.cap);
        EXPECT_EQ (refusal, c.refusal);

        if (c.refusal == Refusal::none)
        {
            EXPECT_EQ (out.toString(), "0123456789");
        }
        else
        {
            EXPECT_EQ (out.getDataSize(), 0u) << "nothing is written";
            EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << "refused before a read";
        }
    }

    EXPECT_EQ (RegularFile::describe (Refusal::tooLarge, RegularFile::maxBytesInMemory), "it is larger than 2147483647 bytes");

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

} // namespace regular_file_tests
