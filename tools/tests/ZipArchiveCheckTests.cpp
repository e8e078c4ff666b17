// The check every zip from outside passes before JUCE reads it: damaged, cut, zip64 and
// oversized directories and entry names that are not UTF-8 are refused with a reason.
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "tools/platform/ZipArchiveCheck.h"
#include "quor_test/CraftedZip.h"
#include "quor_test/FullDisk.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include <sys/stat.h>

using quor::ExtractionBudget;
using quor::ZipArchiveCheck;
using quor::test::CraftedZip;

namespace zip_archive_check_tests
{
// Each entry's content is its own name, so the sizes the directory declares follow from the names:
// "a.txt" holds 5 bytes and "dir/b.txt" 9.
juce::MemoryBlock makeZip (const juce::StringArray& names)
{
    juce::ZipFile::Builder builder;

    for (const auto& n : names)
        builder.addEntry (new juce::MemoryInputStream (n.toRawUTF8(), n.getNumBytesAsUTF8(), true), 0, n, juce::Time());

    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return out.getMemoryBlock();
}

juce::Result check (const juce::MemoryBlock& bytes, ZipArchiveCheck::Summary& summary)
{
    juce::MemoryInputStream in (bytes, false);
    return ZipArchiveCheck::check (in, {}, summary);
}

TEST (ZipArchiveCheck, DirectoriesThatCannotBeReadWholeAreRefusedWithTheirReason)
{
    auto good = makeZip ({ "a.txt", "dir/b.txt" });
    auto renamed = makeZip ({ "dir/aQ" });
    auto* bytes = static_cast<char*> (renamed.getData());

    // The zip format keeps an entry's name twice, in its local header and in the directory, so
    // every "aQ" is patched and not just the first. 0xf7 can't occur in UTF-8, and swapping one
    // byte for one byte leaves all lengths and offsets true. The bound i + 1 keeps the look at the
    // second byte inside the block.
    for (size_t i = 0; i + 1 < renamed.getSize(); ++i)
        if (bytes[i] == 'a' && bytes[i + 1] == 'Q')
            bytes[i + 1] = (char) 0xf7;

    struct Case { const char* label; juce::MemoryBlock bytes; const char* error; };
    // The end records are given as entry count, directory size and directory offset. 0xffff and
    // 0xffffffff are the zip format's marks for a value kept in a zip64 record, while 0x7fffffff
    // is a plain offset far past the end, so it has to reach the range test instead. 46 is the
    // fixed part of one directory entry.
    const Case cases[] = {
        { "two entries", good, "" },
        { "an empty archive", CraftedZip::endRecord (0, 0, 0), "" },
        { "no bytes", juce::MemoryBlock(), "too short" },
        { "one byte", juce::MemoryBlock ("P", 1), "too short" },
        { "no end record", juce::MemoryBlock (64, true), "no zip end record" },
        { "zip64 count", CraftedZip::endRecord (0xffff, 0, 0), "zip64" },
        { "zip64 offset", CraftedZip::endRecord (1, 46, 0xffffffff), "zip64" },
        { "directory past the end", CraftedZip::endRecord (1, 46, 0x7fffffff), "outside the archive" },
        { "a count without records", CraftedZip::endRecord (3, 0, 0), "fewer entries" },
        { "a name that is not UTF-8", renamed, "not UTF-8" },
    };

    for (const auto& c : cases)
    {
        ZipArchiveCheck::Summary summary;
        const auto r = check (c.bytes, summary);
        EXPECT_EQ (r.wasOk(), juce::String (c.error).isEmpty()) << c.label << ": " << r.getErrorMessage();
        EXPECT_TRUE (r.getErrorMessage().contains (c.error)) << c.label << ": " << r.getErrorMessage();
    }

    ZipArchiveCheck::Summary summary;
    ASSERT_TRUE (check (good, summary).wasOk());
    EXPECT_EQ (summary.numEntries, 2);
    // The declared bytes are those of the contents, 5 for "a.txt" and 9 for "dir/b.txt". The
    // budget doesn't shrink with them: 14 declared bytes still leave at least 64 MiB.
    EXPECT_EQ (summary.declaredBytes, (juce::int64) (5 + 9));
    EXPECT_GE (summary.budget, (juce::int64) 64 << 20);
}

TEST (ZipArchiveCheck, AnEntryIsWrittenWholeWithinItsDeclaredSizeOrNotAtAll)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("zipentry");
    const juce::String zeros = juce::String::repeatedString ("0", 100000);
    juce::ZipFile::Builder builder;
    builder.addEntry (new juce::MemoryInputStream (zeros.toRawUTF8(), (size_t) zeros.length(), true), 9, "zeros.txt", juce::Time());
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    auto bytes = out.getMemoryBlock();

    // One GiB is far more than the entry needs, so no refusal in this test comes from the budget.
    ExtractionBudget budget (1 << 30);

    {
        juce::ZipFile zip (new juce::MemoryInputStream (bytes, true), true);
        ASSERT_TRUE (ZipArchiveCheck::writeEntry (zip, 0, folder.getChildFile ("whole.txt"), {}, budget).wasOk());
        EXPECT_EQ (folder.getChildFile ("whole.txt").loadFileAsString(), zeros);

        // The callback says go on at the first question and stop from the second, so the abort
        // comes after the work has begun. Were it asked only once, the entry would be written and
        // the message would not be "Aborted".
        int asked = 0;
        EXPECT_EQ (ZipArchiveCheck::writeEntry (zip, 0, folder.getChildFile ("stopped.txt"), [&] { return ++asked > 1; }, budget).getErrorMessage(), "Aborted");
        EXPECT_TRUE (ZipArchiveCheck::writeEntry (zip, 5, folder.getChildFile ("none.txt"), {}, budget).failed());
    }

    // The directory claims 1000 bytes: the stream that expands to 100,000 is refused.
    auto* d = static_cast<juce::uint8*> (bytes.getData());

    // "PK" 1 2 opens an entry's record in the directory, and its uncompressed size sits 24 bytes
    // in, low byte first: e8 03 is 0x03e8, or 1000. The compressed data is left alone. Stopping 46
    // bytes short of the end keeps the whole fixed part of a record in the block.
    for (size_t i = 0; i + 46 < bytes.getSize(); ++i)
        if (d[i] == 'P' && d[i + 1] == 'K' && d[i + 2] == 1 && d[i + 3] == 2)
            std::memcpy (d + i + 24, "\xe8\x03\x00\x00", 4);

    juce::ZipFile bomb (new juce::MemoryInputStream (bytes, true), true);
    const auto r = ZipArchiveCheck::writeEntry (bomb, 0, folder.getChildFile ("bomb.txt"), {}, budget);
    EXPECT_TRUE (r.getErrorMessage().startsWith ("Archive entry larger than it says")) << r.getErrorMessage();

    juce::StringArray left;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        left.add (f.getFileName());

    EXPECT_EQ (left, juce::StringArray ("whole.txt")) << "no half file and no sibling stay";
    folder.deleteRecursively();
}

TEST (ZipArchiveCheck, JuceReadsExactlyTheDirectoryTheCheckRead)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("zipopen");
    // The first directory holds a name with the byte 0xff, which is not UTF-8. A check that read
    // that one would refuse the archive, so a pass shows that the second was read.
    const auto bytes = CraftedZip::twoEndRecords ({ CraftedZip::stored ("hidden\xff.txt", "hidden") }, { CraftedZip::stored ("shown.txt", "shown") });
    const auto file = folder.getChildFile ("two.zip");
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // JUCE's own search takes the first record, the check the last.
    EXPECT_EQ (juce::ZipFile (file).getEntry (0)->filename.substring (0, 6), "hidden");

    // A null archive gives an empty list, so a failed open shows up as a wrong list of names
    // instead of a crash.
    auto named = [] (const std::unique_ptr<juce::ZipFile>& zip)
    {
        juce::StringArray names;

        for (int i = 0; zip != nullptr && i < zip->getNumEntries(); ++i)
            names.add (zip->getEntry (i)->filename);

        return names;
    };

    ZipArchiveCheck::Summary summary;
    // Starts as a failure, so the OK expected below has to be set by open.
    auto result = juce::Result::fail ("");
    const auto fromFile = ZipArchiveCheck::open (file, {}, summary, result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (named (fromFile), juce::StringArray ("shown.txt"));

    const auto fromStream = ZipArchiveCheck::open (std::make_unique<juce::MemoryInputStream> (bytes, true), {}, summary, result);
    EXPECT_EQ (named (fromStream), juce::StringArray ("shown.txt"));

    ASSERT_NE (fromFile, nullptr);
    ExtractionBudget budget (1000);
    ASSERT_TRUE (ZipArchiveCheck::writeEntry (*fromFile, 0, folder.getChildFile ("out.txt"), {}, budget).wasOk());
    EXPECT_EQ (folder.getChildFile ("out.txt").loadFileAsString(), "shown");

    // A record whose directory starts four bytes later than it says (JUCE would look four bytes
    // back and read what the check did not) is refused.
    auto shifted = CraftedZip::archive ({ CraftedZip::stored ("a.txt", "a") });
    // An end record without a comment is 22 bytes, with the directory's size at byte 12 and its
    // offset at 16. Adding 4 to the offset and taking 4 from the size leaves their sum alone: the
    // directory still seems to end where the record begins, and only its start is wrong.
    auto* end = static_cast<juce::uint8*> (shifted.getData()) + shifted.getSize() - 22;
    end[16] = (juce::uint8) (end[16] + 4);
    end[12] = (juce::uint8) (end[12] - 4);
    EXPECT_EQ (ZipArchiveCheck::open (std::make_unique<juce::MemoryInputStream> (shifted, true), {}, summary, result), nullptr);
    EXPECT_TRUE (result.getErrorMessage().contains ("does not start where")) << result.getErrorMessage();

    folder.deleteRecursively();
}

TEST (ZipArchiveCheck, AnExtractionStopsAtItsBudgetAndTakesAwayWhatItMade)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("zipbudget");
    ASSERT_TRUE (folder.getChildFile ("keep.txt").replaceWithText ("mine"));
    ASSERT_TRUE (folder.getChildFile ("old").createDirectory().wasOk());

    const auto bytes = CraftedZip::archive ({ CraftedZip::zeros ("a", 100000), CraftedZip::zeros ("b", 100000) });
    juce::ZipFile zip (new juce::MemoryInputStream (bytes, true), true);
    // The first entry fits and leaves 50,000 bytes, so the limit is met inside the second, which
    // needs 100,000.
    ExtractionBudget budget (150000);
    const juce::File targets[] = { folder.getChildFile ("old/new/a"), folder.getChildFile ("made/b") };

    // The folder is reported before it is made, while "old" exists and "old/new" doesn't. The
    // expectations at the end rest on that difference: "old/new" goes and "old" stays.
    budget.noteMade (targets[0].getParentDirectory());
    ASSERT_TRUE (targets[0].getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (ZipArchiveCheck::writeEntry (zip, 0, targets[0], {}, budget).wasOk());
    EXPECT_EQ (budget.getWritten(), 100000);
    EXPECT_FALSE (budget.wasReached());

    budget.noteMade (targets[1].getParentDirectory());
    ASSERT_TRUE (targets[1].getParentDirectory().createDirectory().wasOk());
    const auto r = ZipArchiveCheck::writeEntry (zip, 1, targets[1], {}, budget);
    EXPECT_EQ (r.getErrorMessage(), budget.describeLimit());
    EXPECT_TRUE (budget.wasReached());
    EXPECT_LE (budget.getWritten(), 150000);

    // Takes back the first entry as well, although it was written whole: a stopped extraction must
    // leave nothing of itself.
    budget.removeWhatWasMade();
    EXPECT_EQ (quor::test::filesBelow (folder), juce::StringArray ("keep.txt"));
    EXPECT_TRUE (folder.getChildFile ("old").isDirectory()) << "a folder that was there stays";
    EXPECT_FALSE (folder.getChildFile ("old/new").exists());
    EXPECT_FALSE (folder.getChildFile ("made").exists());
    folder.deleteRecursively();
}

// An entry that cannot be written says which file and why ("Can't write <path>: <reason>"): it
// said only the path, whatever had stopped it (a read-only folder, a file where its folder goes,
// a name whose sibling the folder cannot take, a full disk, a folder in the file's place).
TEST (ZipArchiveCheck, AnEntryThatCannotBeWrittenSaysWhichFileAndWhy)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("zipwhy");
    const auto bytes = CraftedZip::archive ({ CraftedZip::zeros ("a", 100000) });
    const auto aFile = folder.getChildFile ("a-file");
    ASSERT_TRUE (aFile.replaceWithText ("mine"));
    const auto inTheWay = folder.getChildFile ("in-the-way");
    ASSERT_TRUE (inTheWay.getChildFile ("inside").create().wasOk());
    const auto readOnlyFolder = folder.getChildFile ("read-only");
    ASSERT_TRUE (readOnlyFolder.createDirectory().wasOk());
    // Held in an optional so that it can be ended by hand below, before the folder is deleted, and
    // still ends by itself if an ASSERT leaves the test early.
    std::optional<quor::test::ReadOnlyPlace> readOnly;
    readOnly.emplace (readOnlyFolder);

    struct Case
    {
        const char* what;
        juce::File target;
        juce::int64 room; ///< the bytes a file may grow to, or -1 for no limit
        juce::StringArray reasonHolds; ///< one of these
    };

    // The longest name a folder takes: the sibling the entry is written into is longer.
    const auto longName = juce::String::repeatedString ("n", 250);

    const Case cases[] = {
        { "a read-only folder", readOnlyFolder.getChildFile ("a"), -1, quor::test::ReadOnlyPlace::refusals() },
        { "a file where its folder goes", aFile.getChildFile ("a"), -1, { "Not a directory" } },
        { "a name whose sibling is too long", folder.getChildFile (longName), -1, { "too long" } },
        { "a full disk at the first byte", folder.getChildFile ("full"), 0, { "too large" } },
        { "a full disk part way", folder.getChildFile ("part"), 100, { "only part" } },
        { "a folder in the file's place", inTheWay, -1, { "it is a folder" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.target.getParentDirectory() == readOnlyFolder && ! readOnly->isEnforced())
            continue; // the folder stays writable for this user

        juce::ZipFile zip (new juce::MemoryInputStream (bytes, false), true);
        ExtractionBudget budget (1 << 30);
        juce::String message;

        if (c.room >= 0)
        {
            // The limit lasts only for this block. The message is kept outside it, so the
            // expectations and whatever they print run with the limit gone.
            const quor::test::FullDisk full ((rlim_t) c.room);
            message = ZipArchiveCheck::writeEntry (zip, 0, c.target, {}, budget).getErrorMessage();
        }
        else
        {
            message = ZipArchiveCheck::writeEntry (zip, 0, c.target, {}, budget).getErrorMessage();
        }

        const auto start = "Can't write " + c.target.getFullPathName() + ": ";
        EXPECT_TRUE (message.startsWith (start)) << message;
        // The path is cut off before the reason is looked for, since it could hold the same words
        // itself. One match is enough, as a case may list several wordings.
        const auto why = message.fromFirstOccurrenceOf (start, false, false);
        EXPECT_TRUE (std::any_of (c.reasonHolds.begin(), c.reasonHolds.end(), [&why] (const auto& r) { return why.contains (r); })) << message;
    }

    EXPECT_EQ (readOnlyFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing is made in the read-only folder";
    readOnly.reset();
    EXPECT_EQ (aFile.loadFileAsString(), "mine");
    EXPECT_TRUE (inTheWay.getChildFile ("inside").existsAsFile()) << "the folder in the way is left as it was";
    EXPECT_EQ (quor::test::filesBelow (folder), juce::StringArray ({ "a-file", "in-the-way/inside" })) << "no sibling is left";
    folder.deleteRecursively();
}

TEST (ZipArchiveCheck, OnlyRegularFilesAreOpened)
{
    const auto folder = quor::test::createUniqueTemporaryFolder ("zipcheck");
    const auto fifo = folder.getChildFile ("fifo.zip");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    // /dev/zero never ends, and a FIFO with no writer blocks whoever opens it for reading, so a
    // check that opened the path before asking what it is could hang here. The folder and the
    // missing path must simply fail.
    for (const auto& f : { juce::File ("/dev/zero"), fifo, folder, folder.getChildFile ("missing.zip") })
    {
        ZipArchiveCheck::Summary summary;
        EXPECT_TRUE (ZipArchiveCheck::check (f, {}, summary).failed()) << f.getFullPathName();
    }

    folder.deleteRecursively();

    // The loop passing is not enough: a check that blocked would also return once the guard let it
    // go. Dismissing comes first, so the guard can't fire after it has been asked.
    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}
} // namespace zip_archive_check_tests
