// Files named by outside data open only when they are regular files no larger than the
// reader's cap: a device, a FIFO and a folder are refused before a byte is read.
#include "tools/platform/RegularFile.h"

#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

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
    const auto good = folder.getChildFile ("good.sfz");
    ASSERT_TRUE (good.replaceWithText ("<region> sample=a.wav"));
    const auto link = folder.getChildFile ("link.sfz");
    ASSERT_TRUE (good.createSymbolicLink (link, true));

    const struct { juce::File file; Refusal refusal; } cases[] = {
        { paths.deviceLink, Refusal::notRegular },
        { paths.fifo, Refusal::notRegular },
        { paths.folder, Refusal::notRegular },
        { paths.oversized, Refusal::tooLarge },
        { paths.linkLoop, Refusal::notRegular },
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

} // namespace regular_file_tests
