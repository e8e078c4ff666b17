// Sample archives: the writer makes them, the archiver extracts them (single and multi-part,
// the three overwrite modes, dry runs, a stop through the thread's exit request), refuses
// damaged parts and escaping paths without leaving partial files, and the tool packs folders
// (their files copied as the parts are written, in bounded memory).

#include "lossless_codec/archive/VorcArchiveWriter.h"
#include "lossless_codec/archive/VorcArchiver.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "lossless_codec/codec/VorcFormat.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"
#include "tools/platform/FolderWalk.h"
#include "tools/platform/ProcessGroupChild.h"
#include "tools/platform/RegularFile.h"
#include "quor_test/FullDisk.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <optional>

namespace vorc_archive_tests
{
using vorc::VorcArchiver;
using vorc::VorcArchiveWriter;

/** Keeps every text the archiver sends, and the whole-archive progress at each. */
struct RecordingListener : public VorcArchiver::Listener
{
    void onStatusMessage (const juce::String& m) override { add ("status: " + m); }
    void onVerboseMessage (const juce::String& m) override { add ("verbose: " + m); }
    void onCriticalError (const juce::String& m) override { errors.add (m); add ("error: " + m); }

    void add (const juce::String& line)
    {
        lines.add (line);
        totals.push_back (totalProgress != nullptr ? totalProgress->load() : -1.0);

        if (onLine)
            onLine (line);
    }

    bool has (const juce::String& text) const
    {
        for (const auto& l : lines)
            if (l.contains (text))
                return true;

        return false;
    }

    juce::StringArray lines, errors;
    std::vector<double> totals;
    const std::atomic<double>* totalProgress = nullptr;
    std::function<void (const juce::String&)> onLine;
};

/** A stereo tone with a quiet tail: its low bits matter at 24 bits. */
juce::AudioBuffer<float> tone (int numChannels, int numFrames, double frequency)
{
    juce::AudioBuffer<float> b (numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            b.setSample (c, i, (float) (0.5 * std::sin (frequency * (double) (i + 7 * c)) * std::exp (-6.0 * i / numFrames)));

    return b;
}

juce::MemoryBlock randomBytes (int size, int seed)
{
    juce::Random r (seed);
    juce::MemoryBlock b ((size_t) size);

    for (size_t i = 0; i < b.getSize(); ++i)
        static_cast<std::uint8_t*> (b.getData())[i] = (std::uint8_t) r.nextInt (256);

    return b;
}

/** Every sample of a codec file as integers of its depth, interleaved. */
std::vector<int> decodeAll (const juce::File& f, int* bits = nullptr)
{
    vorc::VorcReader reader (f.createInputStream().release());
    EXPECT_TRUE (reader.isOpen()) << f.getFullPathName();

    if (! reader.isOpen())
        return {};

    if (bits != nullptr)
        *bits = (int) reader.bitsPerSample;

    const auto n = (int) reader.lengthInSamples;
    std::vector<int> ch[2] = { std::vector<int> ((size_t) n), std::vector<int> ((size_t) n) };
    int* dest[2] = { ch[0].data(), ch[1].data() };
    EXPECT_TRUE (reader.read (dest, (int) reader.numChannels, 0, n, false));

    std::vector<int> all;

    for (int i = 0; i < n; ++i)
        for (int c = 0; c < (int) reader.numChannels; ++c)
            all.push_back (ch[c][(size_t) i] >> (32 - (int) reader.bitsPerSample));

    return all;
}

const juce::Time archiveTime (2021, 2, 3, 4, 5, 6, 0, false);

struct VorcArchiverTest : public ::testing::Test
{
    void SetUp() override
    {
        folder = quor::test::createUniqueTemporaryFolder ("vorc-archive");
        archive = folder.getChildFile ("in").getChildFile ("Samples.qa1");
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        target = folder.getChildFile ("out");
        ASSERT_TRUE (target.createDirectory().wasOk());
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** A text, a 24-bit stereo monolith file, a large binary file and a 16-bit mono monolith
        file. With parts of at most 160000 bytes they go into three parts: the text and the
        first audio (less than 125 kB), the binary file (159 kB), the second audio. */
    void addStandardEntries (VorcArchiveWriter& w)
    {
        w.addFile ("readme.txt", juce::MemoryBlock ("installed", 9), archiveTime);
        ASSERT_TRUE (w.addAudio ("Samples/Piano.ch1", tone (2, 20000, 0.01), 48000.0, 24, archiveTime));
        w.addFile ("Images/back.png", randomBytes (159000, 1), archiveTime);
        ASSERT_TRUE (w.addAudio ("Samples/Piano.ch2", tone (1, 9000, 0.03), 44100.0, 16, archiveTime));
    }

    juce::File writeStandard (juce::int64 maxPartBytes = (juce::int64) 1 << 30)
    {
        VorcArchiveWriter w;
        addStandardEntries (w);
        const auto r = w.write (archive, maxPartBytes);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return archive;
    }

    bool extract (VorcArchiver::DecompressData d, juce::Thread* thread = nullptr)
    {
        d.progress = &fileProgress;
        d.partProgress = &partProgress;
        d.totalProgress = &totalProgress;
        listener.totalProgress = &totalProgress;
        VorcArchiver archiver (thread, &listener);
        return archiver.extractSampleData (d);
    }

    VorcArchiver::DecompressData options (int mode = VorcArchiver::OverwriteIfNewer) const
    {
        VorcArchiver::DecompressData d;
        d.overwriteMode = mode;
        d.supportFullDynamics = true;
        d.sourceFile = archive;
        d.targetDirectory = target;
        return d;
    }

    /** Every file below the target, relative, sorted. */
    juce::StringArray written() const
    {
        juce::StringArray names;

        for (const auto& f : target.findChildFiles (juce::File::findFiles, true, "*"))
            names.add (f.getRelativePathFrom (target));

        names.sort (true);
        return names;
    }

    static void replaceWithFifo (const juce::File& f)
    {
        ASSERT_TRUE (f.deleteFile());
        ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
    }

    juce::File folder, archive, target;
    RecordingListener listener;
    std::atomic<double> fileProgress { -1.0 }, partProgress { -1.0 }, totalProgress { -1.0 };
};

TEST_F (VorcArchiverTest, SingleAndMultiPartArchivesExtractEveryFileWithProgressReachingOne)
{
    struct Case
    {
        const char* name;
        juce::int64 maxPartBytes;
        int parts;
    };

    for (const auto& c : { Case { "single part", (juce::int64) 1 << 30, 1 }, Case { "three parts", 160000, 3 } })
    {
        SCOPED_TRACE (c.name);
        target.deleteRecursively();
        listener = {};
        writeStandard (c.maxPartBytes);

        const auto parts = VorcArchiver::getPartFiles (archive);
        ASSERT_EQ (parts.size(), c.parts);

        ASSERT_TRUE (extract (options())) << listener.errors.joinIntoString ("\n");
        EXPECT_EQ (written(), juce::StringArray ({ "Images/back.png", "readme.txt", "Samples/Piano.ch1", "Samples/Piano.ch2" }));
        EXPECT_EQ (target.getChildFile ("readme.txt").loadFileAsString(), "installed");

        juce::MemoryBlock png;
        target.getChildFile ("Images/back.png").loadFileAsData (png);
        EXPECT_EQ (png, randomBytes (159000, 1));
        EXPECT_EQ (target.getChildFile ("readme.txt").getLastModificationTime().toMilliseconds(), archiveTime.toMilliseconds());

        // The sample files decode to the samples the writer encoded.
        VorcArchiveWriter reference;
        ASSERT_TRUE (reference.addAudio ("x", tone (2, 20000, 0.01), 48000.0, 24, archiveTime));
        const auto referenceArchive = folder.getChildFile ("reference.qa1");
        ASSERT_TRUE (reference.write (referenceArchive).wasOk());
        const auto referenceTarget = folder.getChildFile ("reference");
        VorcArchiver plain;
        VorcArchiver::DecompressData d = options (VorcArchiver::ForceOverwrite);
        d.sourceFile = referenceArchive;
        d.targetDirectory = referenceTarget;
        ASSERT_TRUE (plain.extractSampleData (d));

        int bits = 0;
        const auto piano = decodeAll (target.getChildFile ("Samples/Piano.ch1"), &bits);
        EXPECT_EQ (bits, 24);
        EXPECT_EQ (piano.size(), 40000u);
        EXPECT_EQ (piano, decodeAll (referenceTarget.getChildFile ("x")));
        EXPECT_EQ (decodeAll (target.getChildFile ("Samples/Piano.ch2"), &bits).size(), 9000u);
        EXPECT_EQ (bits, 16);

        EXPECT_EQ (fileProgress.load(), 1.0);
        EXPECT_EQ (partProgress.load(), 1.0);
        EXPECT_EQ (totalProgress.load(), 1.0);
        EXPECT_TRUE (std::is_sorted (listener.totals.begin(), listener.totals.end())) << "the whole-archive progress never goes back";
        EXPECT_TRUE (listener.has ("Extracting part " + juce::String (c.parts) + " of " + juce::String (c.parts)));
        EXPECT_TRUE (listener.has ("Extraction complete (4 files written, 0 kept)"));
    }
}

TEST_F (VorcArchiverTest, FullDynamicsKeepsTwentyFourBitsOtherwiseSampleFilesAreSixteenBit)
{
    writeStandard();

    for (const bool full : { true, false })
    {
        SCOPED_TRACE (full ? "full dynamics" : "16 bits");
        auto d = options (VorcArchiver::ForceOverwrite);
        d.supportFullDynamics = full;
        ASSERT_TRUE (extract (d)) << listener.errors.joinIntoString ("\n");

        int bits = 0;
        const auto samples = decodeAll (target.getChildFile ("Samples/Piano.ch1"), &bits);
        EXPECT_EQ (bits, full ? 24 : 16);

        if (! full)
        {
            // The 16-bit file holds the top 16 bits of the 24-bit samples.
            auto d24 = options (VorcArchiver::ForceOverwrite);
            d24.targetDirectory = folder.getChildFile ("full");
            ASSERT_TRUE (extract (d24));
            auto wide = decodeAll (d24.targetDirectory.getChildFile ("Samples/Piano.ch1"));

            for (auto& s : wide)
                s >>= 8;

            EXPECT_EQ (samples, wide);
        }
    }
}

TEST_F (VorcArchiverTest, TheOverwriteModesReplaceOrKeepExistingFilesByTheirTimeStamps)
{
    struct Case
    {
        int mode;
        bool existingIsOlder;
        bool replaced;
    };

    const Case cases[] = {
        { VorcArchiver::OverwriteIfNewer, true, true },    { VorcArchiver::OverwriteIfNewer, false, false },
        { VorcArchiver::LeaveExistingFiles, true, false }, { VorcArchiver::LeaveExistingFiles, false, false },
        { VorcArchiver::ForceOverwrite, true, true },      { VorcArchiver::ForceOverwrite, false, true },
    };

    writeStandard();

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + (c.existingIsOlder ? ", older file" : ", newer file"));
        listener = {};
        target.deleteRecursively();
        const auto existing = target.getChildFile ("readme.txt");
        ASSERT_TRUE (existing.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (existing.replaceWithText ("mine"));
        const auto stamp = archiveTime + juce::RelativeTime::days (c.existingIsOlder ? -1.0 : 1.0);
        ASSERT_TRUE (existing.setLastModificationTime (stamp));

        ASSERT_TRUE (extract (options (c.mode))) << listener.errors.joinIntoString ("\n");
        EXPECT_EQ (existing.loadFileAsString(), c.replaced ? "installed" : "mine");
        EXPECT_EQ (existing.getLastModificationTime().toMilliseconds(), (c.replaced ? archiveTime : stamp).toMilliseconds());
        EXPECT_EQ (listener.lines.contains (juce::String ("verbose: ") + VorcArchiver::skippingText + "readme.txt"), ! c.replaced);
        EXPECT_TRUE (target.getChildFile ("Samples/Piano.ch1").existsAsFile()) << "files that do not exist are always written";
    }
}

TEST_F (VorcArchiverTest, ADryRunChecksEverythingAndWritesNothing)
{
    writeStandard (160000);
    target.deleteRecursively();

    auto d = options();
    d.dryRun = true;
    ASSERT_TRUE (extract (d)) << listener.errors.joinIntoString ("\n");
    EXPECT_FALSE (target.exists()) << "not even the target folder";
    EXPECT_TRUE (listener.has ("  Checking File Samples/Piano.ch1"));
    EXPECT_EQ (totalProgress.load(), 1.0);

    // The check is real: a damaged audio block fails the dry run too.
    const auto lastPart = vorc::ArchiveFormat::getPartFile (archive, 3);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (lastPart.loadFileAsData (bytes));
    static_cast<std::uint8_t*> (bytes.getData())[bytes.getSize() / 2] ^= 0x10;
    ASSERT_TRUE (lastPart.replaceWithData (bytes.getData(), bytes.getSize()));
    listener = {};
    EXPECT_FALSE (extract (d));
    EXPECT_EQ (listener.errors.size(), 1);
    EXPECT_FALSE (target.exists());
}

/** Runs the extraction on a thread of its own, as the dialogs do. */
struct ExtractionThread : public juce::Thread
{
    ExtractionThread (VorcArchiver::DecompressData d, VorcArchiver::Listener& l) : juce::Thread ("extraction"), data (d), listener (l) {}

    void run() override
    {
        VorcArchiver archiver (this, &listener);
        result = archiver.extractSampleData (data);
        done = true;
    }

    VorcArchiver::DecompressData data;
    VorcArchiver::Listener& listener;
    std::atomic<bool> result { true }, done { false };
};

TEST_F (VorcArchiverTest, TheThreadsExitRequestStopsTheExtractionAndLeavesNoPartialFile)
{
    struct Case
    {
        const char* stopAt;         ///< the log text at which the exit request comes
        juce::StringArray expected; ///< what is written before the stop
    };

    // The request comes as a file begins, before its first 64 kB: that file is never finished,
    // so neither it nor its temporary sibling is there.
    const Case cases[] = {
        { "  Extracting File readme.txt", {} },
        { "  Extracting File Samples/Piano.ch1", { "readme.txt" } },
        { "  Extracting File Images/back.png", { "readme.txt", "Samples/Piano.ch1" } },
    };

    writeStandard();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stopAt);
        target.deleteRecursively();
        target.createDirectory();
        listener = {};
        ExtractionThread thread (options(), listener);
        listener.onLine = [&] (const juce::String& line) { if (line.endsWith (c.stopAt)) thread.signalThreadShouldExit(); };

        thread.startThread();
        ASSERT_TRUE (thread.waitForThreadToExit (20000));
        EXPECT_TRUE (thread.done.load());
        EXPECT_FALSE (thread.result.load());
        EXPECT_TRUE (listener.has ("status: Extraction cancelled"));
        EXPECT_EQ (written(), c.expected);
    }
}

TEST_F (VorcArchiverTest, DamagedOrTruncatedPartsFailWithTheirReasonAndLeaveNoPartialFile)
{
    using Mutation = std::function<void (juce::MemoryBlock& part1, juce::MemoryBlock& part2, juce::MemoryBlock& part3)>;

    struct Case
    {
        const char* name;
        Mutation mutate;
        const char* error;
        juce::StringArray expected; ///< what stays in the target folder
    };

    const auto byteAt = [] (juce::MemoryBlock& b, size_t i) -> std::uint8_t& { return static_cast<std::uint8_t*> (b.getData())[i]; };
    const juce::StringArray none, first { "readme.txt" }, firstPart { "readme.txt", "Samples/Piano.ch1" },
        all { "Images/back.png", "readme.txt", "Samples/Piano.ch1", "Samples/Piano.ch2" };
    constexpr auto headSize = (size_t) vorc::ArchiveFormat::partHeaderSize;

    // Parts: 1 = readme.txt + Samples/Piano.ch1, 2 = Images/back.png, 3 = Samples/Piano.ch2.
    const Case cases[] = {
        { "part header", [&] (auto&, auto& p2, auto&) { byteAt (p2, 8) ^= 1; }, "Samples.qa2 has a damaged header", none },
        { "not an archive", [&] (auto& p1, auto&, auto&) { p1 = juce::MemoryBlock ("hello", 5); }, "Samples.qa1 is not a sample archive", none },
        { "too many entries", [&] (auto& p1, auto&, auto&) { byteAt (p1, 23) = 1; vorc::writeLE32 (&byteAt (p1, 24), vorc::crc32 (p1.getData(), 24)); }, "Samples.qa1 claims too many entries", none },
        { "entries beyond the part", [&] (auto&, auto&, auto& p3) { p3.setSize (headSize + 10); }, "Samples.qa3 is truncated", none },
        { "truncated audio", [&] (auto& p1, auto&, auto&) { p1.setSize (p1.getSize() - 100); }, "Samples.qa1 is truncated", first },
        { "truncated plain file", [&] (auto&, auto& p2, auto&) { p2.setSize (p2.getSize() - 100); }, "Samples.qa2 is truncated", firstPart },
        { "damaged plain file", [&] (auto&, auto& p2, auto&) { byteAt (p2, p2.getSize() - 5) ^= 1; }, "the file Images/back.png is damaged", firstPart },
        { "damaged audio block", [&] (auto& p1, auto&, auto&) { byteAt (p1, p1.getSize() / 2) ^= 0x40; }, "the audio file Samples/Piano.ch1 is damaged", first },
        { "damaged entry path", [&] (auto& p1, auto&, auto&) { byteAt (p1, headSize + vorc::ArchiveFormat::entryHeadSize) ^= 1; }, "Samples.qa1 has a damaged entry", none },
        { "bytes after the last entry", [&] (auto&, auto&, auto& p3) { p3.append ("x", 1); }, "Samples.qa3 has bytes after its last entry", all },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        target.deleteRecursively();
        target.createDirectory();
        writeStandard (160000);
        listener = {};

        juce::MemoryBlock bytes[3];

        for (int p = 0; p < 3; ++p)
            ASSERT_TRUE (vorc::ArchiveFormat::getPartFile (archive, p + 1).loadFileAsData (bytes[p]));

        c.mutate (bytes[0], bytes[1], bytes[2]);

        for (int p = 0; p < 3; ++p)
            ASSERT_TRUE (vorc::ArchiveFormat::getPartFile (archive, p + 1).replaceWithData (bytes[p].getData(), bytes[p].getSize()));

        EXPECT_FALSE (extract (options()));
        ASSERT_EQ (listener.errors.size(), 1);
        EXPECT_TRUE (listener.errors[0].contains (c.error)) << listener.errors[0];
        EXPECT_EQ (written(), c.expected);
    }
}

TEST_F (VorcArchiverTest, MissingOrForeignPartsAndAMissingArchiveFailBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* error;
    };

    const auto foreign = [this]
    {
        // Another archive's second part under this archive's name.
        VorcArchiveWriter other;
        other.addFile ("a", juce::MemoryBlock ("1", 1), archiveTime);
        other.addFile ("b", juce::MemoryBlock ("2", 1), archiveTime);
        const auto otherFirst = folder.getChildFile ("Other.qa1");
        ASSERT_TRUE (other.write (otherFirst, 40).wasOk());
        ASSERT_TRUE (vorc::ArchiveFormat::getPartFile (otherFirst, 2).copyFileTo (vorc::ArchiveFormat::getPartFile (archive, 2)));
    };

    const Case cases[] = {
        { "missing part", [this] { vorc::ArchiveFormat::getPartFile (archive, 2).deleteFile(); }, "Part 2 of the archive is missing" },
        { "foreign part", foreign, "Samples.qa2 is not part 2 of this archive" },
        { "second part as the first", [this] { vorc::ArchiveFormat::getPartFile (archive, 2).copyFileTo (archive); }, "Samples.qa1 is not the first part of an archive" },
        { "no archive", [this] { archive.deleteFile(); }, "does not exist" },
        // What is no regular file is refused before it is opened: a FIFO's open waited for a
        // writer, and the extraction with it.
        { "a FIFO as part 2", [this] { replaceWithFifo (vorc::ArchiveFormat::getPartFile (archive, 2)); }, "Samples.qa2 can't be read: it is not a regular file" },
        { "a FIFO as the first part", [this] { replaceWithFifo (archive); }, "Samples.qa1 can't be read: it is not a regular file" },
        { "a link to /dev/zero as part 3", [this]
          {
              const auto third = vorc::ArchiveFormat::getPartFile (archive, 3);
              ASSERT_TRUE (third.deleteFile());
              ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (third, true));
          }, "Samples.qa3 can't be read: it is not a regular file" },
        // What stands at a part's name is named with why it is no part, never called missing.
        { "a folder as part 2", [this]
          {
              const auto second = vorc::ArchiveFormat::getPartFile (archive, 2);
              ASSERT_TRUE (second.deleteFile());
              ASSERT_TRUE (second.createDirectory().wasOk());
          }, "Samples.qa2 can't be read: it is not a regular file" },
        { "a link to itself as part 2", [this]
          {
              const auto second = vorc::ArchiveFormat::getPartFile (archive, 2);
              ASSERT_TRUE (second.deleteFile());
              ASSERT_EQ (::symlink (second.getFullPathName().toRawUTF8(), second.getFullPathName().toRawUTF8()), 0);
          }, "Samples.qa2 can't be read: it leads round in a loop of links (a link to itself, or links that lead to each other)" },
        { "a link to nothing as part 2", [this]
          {
              const auto second = vorc::ArchiveFormat::getPartFile (archive, 2);
              ASSERT_TRUE (second.deleteFile());
              ASSERT_EQ (::symlink ("gone.qa2", second.getFullPathName().toRawUTF8()), 0);
          }, "Samples.qa2 can't be read: it leads through a link to nothing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (archive.getParentDirectory().deleteRecursively (false));
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        writeStandard (160000);
        c.prepare();
        listener = {};
        quor::test::HangGuard guard ([this] {
            for (const auto& f : archive.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
                quor::test::HostilePaths::releaseFifoReaders (f);
        });
        EXPECT_FALSE (extract (options()));
        guard.dismiss();
        EXPECT_FALSE (guard.hasFired()) << "the extraction waited for a writer of the FIFO";
        ASSERT_EQ (listener.errors.size(), 1);
        EXPECT_TRUE (listener.errors[0].contains (c.error)) << listener.errors[0];
        EXPECT_TRUE (written().isEmpty());
    }
}

// A FIFO or a link to /dev/zero put in a later part's place while an earlier part is extracted
// is refused when that part's turn comes, on the open that reads it: the extraction says why and
// ends, without waiting for a writer of the FIFO or reading the device as a part. The parts were
// checked by name and opened again by name, so the extraction waited for a writer of the FIFO,
// and read the device as a part.
TEST_F (VorcArchiverTest, APartSwappedForAFifoOrADeviceAfterItsCheckIsRefusedAtItsTurn)
{
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& part)> swap;
    };

    const Case cases[] = {
        { "a FIFO", [] (const juce::File& part) { replaceWithFifo (part); } },
        { "a link to /dev/zero", [] (const juce::File& part) {
              ASSERT_TRUE (part.deleteFile());
              ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (part, true));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (archive.getParentDirectory().deleteRecursively (false));
        ASSERT_TRUE (archive.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (target.deleteRecursively (false));
        ASSERT_TRUE (target.createDirectory().wasOk());
        writeStandard (160000);
        const auto second = vorc::ArchiveFormat::getPartFile (archive, 2), third = vorc::ArchiveFormat::getPartFile (archive, 3);
        ASSERT_TRUE (third.existsAsFile());

        listener = {};
        listener.onLine = [&] (const juce::String& line)
        {
            // Every part was checked before the first is extracted.
            if (line == "status: Extracting part 1 of 3")
            {
                c.swap (second);
                c.swap (third);
            }
        };

        quor::test::HangGuard guard ([&] { quor::test::HostilePaths::releaseFifoReaders (second); quor::test::HostilePaths::releaseFifoReaders (third); });
        const auto extracted = extract (options());
        guard.dismiss();
        listener.onLine = nullptr;

        EXPECT_FALSE (guard.hasFired()) << "the extraction waited for a writer of the FIFO";
        EXPECT_FALSE (extracted);
        EXPECT_TRUE (listener.errors.joinIntoString ("\n").contains (second.getFileName() + " can't be read: it is not a regular file"))
            << listener.errors.joinIntoString ("\n");
    }
}

// An archive of more parts than the process may hold files open extracts whole: each part is
// opened at its turn and closed after it.
TEST_F (VorcArchiverTest, AnArchiveOfMorePartsThanOpenFilesAllowedExtractsWhole)
{
    constexpr int numParts = 120;
    VorcArchiveWriter w;
    juce::StringArray paths;

    for (int i = 0; i < numParts; ++i)
    {
        paths.add ("Files/f" + juce::String (i).paddedLeft ('0', 3) + ".bin");
        w.addFile (paths[i], randomBytes (600, i + 7), archiveTime);
    }

    ASSERT_TRUE (w.write (archive, 700).wasOk());
    ASSERT_EQ (VorcArchiver::getPartFiles (archive).size(), numParts);

    // Room for the files the process holds now and a few more, far fewer than the parts.
    const int openNow = (int) juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
    struct rlimit before {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &before), 0);
    struct rlimit lowered = before;
    lowered.rlim_cur = (rlim_t) (openNow + 24);
    ASSERT_LT (lowered.rlim_cur, (rlim_t) numParts);
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &lowered), 0);
    const auto extracted = extract (options());
    setrlimit (RLIMIT_NOFILE, &before);

    EXPECT_TRUE (extracted) << listener.errors.joinIntoString ("\n");

    for (int i = 0; i < numParts; ++i)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (target.getChildFile (paths[i]).loadFileAsData (bytes)) << paths[i];
        EXPECT_EQ (bytes, randomBytes (600, i + 7)) << paths[i];
    }
}

TEST_F (VorcArchiverTest, EntryPathsThatLeaveTheTargetFolderAreRefusedBeforeAnythingOfThemIsWritten)
{
    const auto outside = folder.getChildFile ("outside");
    ASSERT_TRUE (outside.createDirectory().wasOk());
    ASSERT_TRUE (outside.createSymbolicLink (target.getChildFile ("link"), true));

    const auto absolute = outside.getChildFile ("absolute.txt"); // an absolute entry points out of the target
    const juce::StringArray paths { "../outside/x.txt", absolute.getFullPathName(), "a/../../outside/x.txt", "C:/x.txt", "a\\..\\..\\outside\\x.txt", "link/x.txt", "nul" };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.toStdString());
        VorcArchiveWriter w;
        w.addFile ("first.txt", juce::MemoryBlock ("ok", 2), archiveTime);
        w.addFile (path == "nul" ? "a_b.txt" : path, juce::MemoryBlock ("escaped", 7), archiveTime);
        ASSERT_TRUE (w.write (archive).wasOk());

        if (path == "nul")
        {
            // A NUL byte inside the path, with the entry's CRC made right again.
            juce::MemoryBlock bytes;
            archive.loadFileAsData (bytes);
            auto* d = static_cast<std::uint8_t*> (bytes.getData());
            const auto second = (size_t) vorc::ArchiveFormat::partHeaderSize + vorc::ArchiveFormat::entryHeadSize + 9 + 2;
            d[second + vorc::ArchiveFormat::entryHeadSize + 1] = 0;
            vorc::writeLE32 (d + second + 24, vorc::crc32 (vorc::crc32 (d + second, 24), d + second + vorc::ArchiveFormat::entryHeadSize, 7));
            archive.replaceWithData (bytes.getData(), bytes.getSize());
        }

        listener = {};
        EXPECT_FALSE (extract (options()));
        ASSERT_EQ (listener.errors.size(), 1);
        EXPECT_TRUE (listener.errors[0].startsWith ("Refused entry")) << listener.errors[0];
        EXPECT_FALSE (outside.getChildFile ("x.txt").exists());
        EXPECT_FALSE (absolute.exists());
        EXPECT_EQ (target.getChildFile ("first.txt").loadFileAsString(), "ok") << "entries before the refused one stay";
        target.getChildFile ("first.txt").deleteFile();
    }
}

TEST_F (VorcArchiverTest, ThePartFilesAreEveryFileNamedLikeTheFirstPartWithAnyExtension)
{
    const auto in = archive.getParentDirectory();

    for (auto* name : { "Samples.qa1", "Samples.qa2", "Samples.qa10", "Samples.txt", "Samples.tar.gz", "Other.qa1", "SamplesX.qa1", "samples.qa3" })
        ASSERT_TRUE (in.getChildFile (name).replaceWithText ("x"));

    ASSERT_TRUE (in.getChildFile ("Samples.dir").createDirectory().wasOk());
    ASSERT_TRUE (in.getChildFile ("Sub").getChildFile ("Samples.qa4").create().wasOk());

    juce::StringArray names;

    for (const auto& f : VorcArchiver::getPartFiles (archive))
        names.add (f.getFileName());

    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "Samples.qa1", "Samples.qa10", "Samples.qa2", "Samples.tar.gz", "Samples.txt" }));
}

TEST_F (VorcArchiverTest, TheToolPacksAFolderThatTheArchiverExtractsAsItWas)
{
    const auto source = folder.getChildFile ("pack");
    ASSERT_TRUE (source.getChildFile ("Docs").createDirectory().wasOk());
    ASSERT_TRUE (source.getChildFile ("Docs/notes.txt").replaceWithText ("notes"));

    // A codec file in the folder travels as monolith audio.
    {
        VorcArchiveWriter w;
        ASSERT_TRUE (w.addAudio ("Samples/S.ch1", tone (2, 30000, 0.02), 44100.0, 24, archiveTime));
        const auto tmp = folder.getChildFile ("tmp.qa1");
        ASSERT_TRUE (w.write (tmp).wasOk());
        VorcArchiver a;
        auto d = options();
        d.sourceFile = tmp;
        d.targetDirectory = source;
        ASSERT_TRUE (a.extractSampleData (d));
    }

    juce::String out;
    ASSERT_EQ (quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), archive.getFullPathName(), "--part-size", "1000" }, &out), 0) << out;
    EXPECT_TRUE (out.contains ("2 entries")) << out;
    EXPECT_EQ (VorcArchiver::getPartFiles (archive).size(), 2) << "an entry larger than a part gets one of its own";

    ASSERT_TRUE (extract (options())) << listener.errors.joinIntoString ("\n");
    EXPECT_EQ (written(), juce::StringArray ({ "Docs/notes.txt", "Samples/S.ch1" }));
    EXPECT_EQ (target.getChildFile ("Docs/notes.txt").loadFileAsString(), "notes");
    EXPECT_EQ (decodeAll (target.getChildFile ("Samples/S.ch1")), decodeAll (source.getChildFile ("Samples/S.ch1")));
    EXPECT_TRUE (listener.has ("  Extracting File Samples/S.ch1"));

    EXPECT_EQ (quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", folder.getChildFile ("missing").getFullPathName(), archive.getFullPathName() }, &out), 1);
}

// An archive packed into the folder it packs: its parts from an earlier pack are not packed into
// the new one (each pack nested the last archive in the next, as tar refuses to), and the pack
// says it left them out.
TEST_F (VorcArchiverTest, TheToolLeavesTheArchivesOwnPartsOutOfAPackIntoItsFolder)
{
    const auto source = folder.getChildFile ("self");
    ASSERT_TRUE (source.getChildFile ("Docs").createDirectory().wasOk());
    ASSERT_TRUE (source.getChildFile ("Docs/notes.txt").replaceWithText ("notes"));
    ASSERT_TRUE (source.getChildFile ("Own.qa.txt").replaceWithText ("a file of its own")); // only like a part
    const auto out = source.getChildFile ("Own.qa1");

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        juce::String said;
        ASSERT_EQ (quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), out.getFullPathName(), "--part-size", "1" }, &said), 0) << said;
        EXPECT_TRUE (said.contains ("packed 2 entries")) << said;
        EXPECT_EQ (said.contains ("left out Own.qa1"), round > 0) << said;

        ASSERT_TRUE (target.deleteRecursively (false));
        ASSERT_TRUE (target.createDirectory().wasOk());
        auto d = options();
        d.sourceFile = out;
        ASSERT_TRUE (extract (d)) << listener.errors.joinIntoString ("\n");
        EXPECT_EQ (written(), juce::StringArray ({ "Docs/notes.txt", "Own.qa.txt" }));
    }
}

// A folder to pack is the user's, with whatever it holds: links back to itself or to /, a FIFO,
// a name that is not UTF-8, a link to a file elsewhere. The walk ends for each (two links to "."
// made JUCE's recursive listing walk 2^40 paths), links to folders are not followed, and anything
// the pack would leave out fails it with the reason, before an archive is written.
TEST_F (VorcArchiverTest, TheToolPacksAHostileFolderInBoundedTimeOrSaysWhatItLeftOut)
{
    struct Row
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        int exitCode;
        juce::String said;
    };

    const auto outside = folder.getChildFile ("outside.txt");
    ASSERT_TRUE (outside.replaceWithText ("outside"));
    const auto link = [] (const char* target, const juce::File& at) { ASSERT_EQ (::symlink (target, at.getFullPathName().toRawUTF8()), 0); };

    const std::vector<Row> rows {
        { "two links to the folder itself", [&] (const juce::File& d) { link (".", d.getChildFile ("x")); link (".", d.getChildFile ("y")); }, 0, {} },
        { "a link to its parent and one to /", [&] (const juce::File& d) { link ("..", d.getChildFile ("up")); link ("/", d.getChildFile ("root")); }, 0, {} },
        { "a link loop", [&] (const juce::File& d) { link ("b", d.getChildFile ("a")); link ("a", d.getChildFile ("b")); }, 0, {} },
        { "a FIFO", [] (const juce::File& d) { ASSERT_EQ (::mkfifo (d.getChildFile ("pipe.wav").getFullPathName().toRawUTF8(), 0600), 0); }, 1,
          "it is not a regular file" },
        { "a name that is not UTF-8", [] (const juce::File& d) {
              const auto name = d.getFullPathName().toStdString() + "/caf\xe9.txt";
              const int fd = ::open (name.c_str(), O_CREAT | O_WRONLY, 0600);
              ASSERT_GE (fd, 0);
              ::close (fd);
          }, 1, "not UTF-8 in " + folder.getChildFile ("hostile").getFullPathName() + ": \"caf\\xE9.txt\"" },
        { "a link to a file outside the folder", [&] (const juce::File& d) { link (outside.getFullPathName().toRawUTF8(), d.getChildFile ("o.txt")); }, 1,
          "leads outside" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto source = folder.getChildFile ("hostile");
        ASSERT_TRUE (source.deleteRecursively (false));
        ASSERT_TRUE (source.getChildFile ("Docs").createDirectory().wasOk());
        ASSERT_TRUE (source.getChildFile ("Docs/notes.txt").replaceWithText ("notes"));
        row.make (source);

        const auto out = folder.getChildFile ("Hostile.qa1");
        out.deleteFile();
        juce::String said;
        const auto code = quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), out.getFullPathName() }, &said, 20000);
        EXPECT_EQ (code, row.exitCode) << said;

        if (code != row.exitCode)
            continue;

        if (row.exitCode == 0)
        {
            EXPECT_TRUE (said.contains ("packed 1 entries")) << said;
            ASSERT_TRUE (target.deleteRecursively (false));
            ASSERT_TRUE (target.createDirectory().wasOk());
            auto d = options();
            d.sourceFile = out;
            ASSERT_TRUE (extract (d)) << listener.errors.joinIntoString ("\n");
            EXPECT_EQ (written(), juce::StringArray ({ "Docs/notes.txt" }));
        }
        else
        {
            EXPECT_TRUE (said.contains (row.said)) << said;
            EXPECT_FALSE (out.exists()) << "no archive is written without the files it would leave out";
        }
    }
}

// A file the writer is given that it cannot take (a FIFO, a folder, nothing, a link to nothing or
// round in a loop, for audio a file that is no codec file) is refused with a line that names the
// file and the shared opener's reason, through both ways a file is added; the caller that does
// not ask for the line still hears false, and nothing is added.
TEST_F (VorcArchiverTest, AFileTheWriterCannotAddIsRefusedWithItsPathAndTheReason)
{
    enum class Kind { plain, audio };

    struct Row
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        bool plainIsAdded;
        juce::String reason;
    };

    const auto link = [] (const juce::String& target, const juce::File& at) { ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0); };

    const std::vector<Row> rows {
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, false, "it is not a regular file" },
        { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory().wasOk()); }, false, "it is not a regular file" },
        { "nothing", [] (const juce::File&) {}, false, "the file does not exist" },
        { "a link to nothing", [&] (const juce::File& f) { link ("gone.ch1", f); }, false, "it leads through a link to nothing" },
        { "a link to itself", [&] (const juce::File& f) { link (f.getFileName(), f); }, false, "it leads round in a loop of links" },
        { "a text file", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("not audio")); }, true, "Not a lossless audio file" },
    };

    const auto source = folder.getChildFile ("refused");

    for (const auto kind : { Kind::plain, Kind::audio })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (kind == Kind::plain ? "addFile with " : "addAudioFile with ") + row.name);
            ASSERT_TRUE (source.deleteRecursively (false));
            ASSERT_TRUE (source.createDirectory().wasOk());
            const auto f = source.getChildFile ("S.ch1");
            row.make (f);

            const auto add = [&] (VorcArchiveWriter& w, juce::String* problem)
            {
                return kind == Kind::plain ? w.addFile ("Samples/S.ch1", f, problem) : w.addAudioFile ("Samples/S.ch1", f, problem);
            };

            const auto isAdded = kind == Kind::plain && row.plainIsAdded;
            VorcArchiveWriter w;
            juce::String problem;
            EXPECT_EQ (add (w, &problem), isAdded);
            EXPECT_EQ (w.getNumEntries(), isAdded ? 1 : 0);

            if (isAdded)
            {
                EXPECT_EQ (problem, juce::String()) << "a file that is added leaves no problem";
                continue;
            }

            const auto lead = (kind == Kind::audio && row.plainIsAdded ? "can't add " : "can't read ") + f.getFullPathName() + ": ";
            EXPECT_TRUE (problem.startsWith (lead)) << problem;
            EXPECT_TRUE (problem.contains (row.reason)) << problem;

            VorcArchiveWriter quiet;
            EXPECT_FALSE (add (quiet, nullptr)) << "a caller that asks no reason still hears the refusal";
            EXPECT_EQ (quiet.getNumEntries(), 0);
        }
    }
}

// The pack names a file in the folder it cannot read and the reason, where it said only
// "can't read <path>". Root reads any file, so for root the tool runs without the capabilities
// that pass over file permissions (the test is skipped where that cannot be done).
TEST_F (VorcArchiverTest, TheToolsPackNamesAFileItCannotReadAndWhy)
{
    const auto source = folder.getChildFile ("locked");
    ASSERT_TRUE (source.getChildFile ("Docs").createDirectory().wasOk());
    ASSERT_TRUE (source.getChildFile ("Docs/notes.txt").replaceWithText ("notes"));
    const auto locked = source.getChildFile ("Docs/locked.txt");
    ASSERT_TRUE (locked.replaceWithText ("nobody reads this"));
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);

    juce::StringArray asUser;

    if (::geteuid() == 0)
        asUser = { "/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search" };

    {
        auto probe = asUser;
        probe.addArray ({ "/bin/cat", locked.getFullPathName() });
        juce::String said;

        if (quor::test::runProgram (probe, &said) == 0 || ! said.contains ("Permission denied"))
        {
            ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0600), 0);
            GTEST_SKIP() << "the file cannot be made unreadable to the tool here: " << said;
        }
    }

    auto command = asUser;
    command.addArray ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), archive.getFullPathName() });
    juce::String said;
    EXPECT_EQ (quor::test::runProgram (command, &said), 1) << said;
    EXPECT_TRUE (said.contains ("can't read " + locked.getFullPathName() + ": the file could not be read")) << said;
    EXPECT_FALSE (archive.exists()) << "no archive is written without the file";
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0600), 0);
}

// A file of the folder that becomes a FIFO after the pack's walk listed it: the pack refuses it
// with its path and the opener's reason, where its look for codec files opened it as JUCE does
// and waited for a writer. The swap is made while the pack is held on a full output pipe: the
// walk is done once its first line comes, and the parts of an old archive it leaves out before
// the file (listed in order of their paths) say far more than the pipe holds.
TEST_F (VorcArchiverTest, TheToolsPackRefusesAFileThatBecameAFifoAfterItsWalkWithoutWaitingOnIt)
{
    const auto source = folder.getChildFile ("swapped");
    ASSERT_TRUE (source.createDirectory().wasOk());
    const auto out = source.getChildFile ("Own.qa1");
    constexpr int numOldParts = 6000; // "left out Own.qa<n>: ..." lines, far beyond a 64 kB pipe

    for (int n = 1; n <= numOldParts; ++n)
        ASSERT_TRUE (vorc::ArchiveFormat::getPartFile (out, n).create().wasOk());

    const auto late = source.getChildFile ("z.txt");
    ASSERT_TRUE (late.replaceWithText ("listed as a file"));

    // The launcher the test support's programs run through, read here by hand: nothing reads
    // the pipe until the file is swapped.
    quor::ProcessGroupChild pack;
    ASSERT_TRUE (pack.start ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), out.getFullPathName() }));

    char first = 0;
    ASSERT_EQ (pack.readOutputFor (&first, 1, quor::test::hangTimeoutMs), 1) << "the pack said nothing";
    replaceWithFifo (late);

    quor::test::HangGuard guard ([late] { quor::test::HostilePaths::releaseFifoReaders (late); });
    std::string output (1, first);
    char buffer[4096];

    for (int n; (n = pack.readOutputFor (buffer, (int) sizeof (buffer), quor::test::hangTimeoutMs)) > 0;)
        output.append (buffer, (size_t) n);

    ASSERT_TRUE (pack.waitForExit (quor::test::hangTimeoutMs));
    guard.dismiss();
    const auto said = juce::String::fromUTF8 (output.data(), (int) output.size());

    EXPECT_FALSE (guard.hasFired()) << "the pack waited for a writer on the FIFO";
    EXPECT_EQ (pack.getExitCode(), 1) << said.getLastCharacters (300);
    EXPECT_TRUE (said.contains ("left out Own.qa" + juce::String (numOldParts) + ": a part of the archive being written")) << said.getLastCharacters (300);
    EXPECT_TRUE (said.contains ("can't read " + late.getFullPathName() + ": it is not a regular file")) << said.getLastCharacters (300);
}

// Every way an archive is written (the writer with one part or several, the tool's pack): a
// disk that fills up half way fails the write and keeps the part file that was there, with
// nothing left beside it; with room again the archive is written and extracts.
TEST_F (VorcArchiverTest, EveryArchiveWriteThatRunsOutOfSpaceFailsAndKeepsTheOldPart)
{
    const auto source = folder.getChildFile ("pack");
    ASSERT_TRUE (source.createDirectory().wasOk());
    ASSERT_TRUE (source.getChildFile ("notes.txt").replaceWithData (randomBytes (3000, 2).getData(), 3000));

    auto writeTwo = [] (const juce::File& first, juce::int64 partSize)
    {
        VorcArchiveWriter w;
        w.addFile ("a.bin", randomBytes (3000, 3), archiveTime);
        w.addFile ("b.bin", randomBytes (3000, 4), archiveTime);
        return w.write (first, partSize).wasOk();
    };

    const std::pair<const char*, std::function<bool (const juce::File&)>> writers[] = {
        { "VorcArchiveWriter::write, one part", [&] (const juce::File& f) { return writeTwo (f, (juce::int64) 1 << 30); } },
        { "VorcArchiveWriter::write, two parts", [&] (const juce::File& f) { return writeTwo (f, 4000); } },
        { "quor-vorc pack", [&] (const juce::File& f) {
              juce::String out;
              return quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), f.getFullPathName() }, &out) == 0;
          } },
    };

    for (const auto& [name, write] : writers)
    {
        const auto parts = folder.getChildFile ("parts");
        ASSERT_TRUE (parts.createDirectory().wasOk());
        const auto first = parts.getChildFile ("Samples.qa1");
        ASSERT_TRUE (first.replaceWithText ("the old part, whole")) << name;

        bool written = true;

        {
            const quor::test::FullDisk full;
            written = write (first);
        }

        EXPECT_FALSE (written) << name << ": a cut write is no success";
        EXPECT_EQ (first.loadFileAsString(), "the old part, whole") << name << ": the old part is untouched";
        EXPECT_EQ (parts.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << name << ": nothing is left beside it";

        EXPECT_TRUE (write (first)) << name << ": with room again it writes";
        VorcArchiver a;
        auto o = options();
        o.sourceFile = first;
        o.targetDirectory = folder.getChildFile ("extracted");
        ASSERT_TRUE (o.targetDirectory.createDirectory().wasOk());
        EXPECT_TRUE (a.extractSampleData (o)) << name;
        parts.deleteRecursively();
        o.targetDirectory.deleteRecursively();
    }
}


/** Every file an archive holds, by its path, as the archiver extracts it into a fresh folder;
    empty (with the reason in problem) when the archive does not extract. */
std::map<juce::String, juce::MemoryBlock> extractedFiles (const juce::File& firstPart, const juce::File& scratch, juce::String& problem)
{
    scratch.deleteRecursively();
    EXPECT_TRUE (scratch.createDirectory().wasOk());
    RecordingListener errors;
    VorcArchiver archiver (nullptr, &errors);
    VorcArchiver::DecompressData d;
    d.overwriteMode = VorcArchiver::ForceOverwrite;
    d.sourceFile = firstPart;
    d.targetDirectory = scratch;
    std::map<juce::String, juce::MemoryBlock> files;

    if (! archiver.extractSampleData (d))
    {
        problem = errors.errors.joinIntoString ("\n");
        return files;
    }

    for (const auto& f : scratch.findChildFiles (juce::File::findFiles, true, "*"))
        f.loadFileAsData (files[f.getRelativePathFrom (scratch)]);

    scratch.deleteRecursively();
    return files;
}

/** The names in the folder, hidden ones included, sorted, one a line. */
juce::String namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names.joinIntoString ("\n");
}

// A file the extraction cannot write says which file and why ("Can't write <path>: <reason>"):
// it said only the path, whatever had stopped it (a read-only folder, a name whose sibling
// the folder cannot take, a locked file, a disk that fills up at the first byte or at the
// file's last ones), for plain files and sample files alike.
TEST_F (VorcArchiverTest, AFileTheExtractionCannotWriteSaysWhichFileAndWhy)
{
    enum class Kind { plain, audio };
    enum class Failure { readOnlyFolder, nameTooLong, lockedFile, fullDiskAtOnce, fullDiskAtTheEnd, fileForFolder, fileAboveFolder };

    struct Case
    {
        const char* what;
        Kind kind;
        Failure failure;
        juce::StringArray reasonHolds; ///< one of these
        int plainSize = 159000;        ///< a plain file's bytes: its last chunk is written at once, or kept in the stream's buffer
    };

    const auto refused = quor::test::ReadOnlyPlace::refusals();
    const juce::StringArray fullDisk { "too large", "only part" };
    const auto inTheWay = target.getChildFile ("sub").getFullPathName();

    const Case cases[] = {
        { "a plain file in a read-only folder", Kind::plain, Failure::readOnlyFolder, refused },
        { "a sample file in a read-only folder", Kind::audio, Failure::readOnlyFolder, refused },
        { "a plain file whose sibling's name is too long", Kind::plain, Failure::nameTooLong, { "too long" } },
        { "a sample file whose sibling's name is too long", Kind::audio, Failure::nameTooLong, { "too long" } },
        { "a locked plain file", Kind::plain, Failure::lockedFile, refused },
        { "a locked sample file", Kind::audio, Failure::lockedFile, refused },
        { "a plain file on a full disk", Kind::plain, Failure::fullDiskAtOnce, fullDisk },
        { "a sample file on a full disk", Kind::audio, Failure::fullDiskAtOnce, fullDisk },
        { "a plain file whose last bytes find the disk full", Kind::plain, Failure::fullDiskAtTheEnd, fullDisk },
        { "a sample file whose last bytes find the disk full", Kind::audio, Failure::fullDiskAtTheEnd, fullDisk },
        { "a plain file whose last bytes, fewer than the stream's buffer, find the disk full", Kind::plain, Failure::fullDiskAtTheEnd, fullDisk,
          2 * 65536 + 1000 },
        { "a plain file whose folder's place a file takes", Kind::plain, Failure::fileForFolder, { "Not a directory: a file is where the folder \"sub\" goes" } },
        { "a sample file below a file where a folder goes", Kind::audio, Failure::fileAboveFolder, { "a file is in the place of its folder " + inTheWay } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto content = randomBytes (c.plainSize, 7);
        target.deleteRecursively();
        ASSERT_TRUE (target.getChildFile ("sub").createDirectory().wasOk());

        // A file where the entry's folder goes, or where a folder above it goes.
        if (c.failure == Failure::fileForFolder || c.failure == Failure::fileAboveFolder)
        {
            ASSERT_TRUE (target.getChildFile ("sub").deleteRecursively());
            ASSERT_TRUE (target.getChildFile ("sub").replaceWithText ("in the way"));
        }

        // The longest name a folder takes: the sibling the entry is written into is longer.
        const auto path = "sub/" + (c.failure == Failure::nameTooLong ? juce::String::repeatedString ("n", 250)
                                    : c.failure == Failure::fileAboveFolder ? juce::String ("deeper/entry.bin")
                                                                            : juce::String ("entry.bin"));
        const auto file = target.getChildFile (path);

        VorcArchiveWriter w;

        if (c.kind == Kind::plain)
        {
            w.addFile (path, content, archiveTime);
        }
        else
        {
            ASSERT_TRUE (w.addAudio (path, tone (2, 40000, 0.02), 48000.0, 24, archiveTime));
        }

        ASSERT_TRUE (w.write (archive).wasOk());

        // A locked file is one the archive wrote before; a disk with room for all of a file
        // but its last byte needs the whole file's size.
        juce::int64 wholeSize = 0;

        if (c.failure == Failure::lockedFile || c.failure == Failure::fullDiskAtTheEnd)
        {
            ASSERT_TRUE (extract (options (VorcArchiver::ForceOverwrite))) << listener.errors.joinIntoString ("\n");
            wholeSize = file.getSize();
            ASSERT_GT (wholeSize, 16384) << "more than one buffer of the stream";
        }

        if (c.failure == Failure::fullDiskAtTheEnd)
        {
            ASSERT_TRUE (file.deleteFile());
        }

        listener = {};
        std::optional<quor::test::ReadOnlyPlace> readOnly;
        bool extracted = true;

        if (c.failure == Failure::readOnlyFolder || c.failure == Failure::lockedFile)
        {
            readOnly.emplace (c.failure == Failure::lockedFile ? file : file.getParentDirectory());

            if (! readOnly->isEnforced())
                continue; // the place stays writable for this user

            extracted = extract (options (VorcArchiver::ForceOverwrite));
        }
        else if (c.failure == Failure::fullDiskAtOnce || c.failure == Failure::fullDiskAtTheEnd)
        {
            const quor::test::FullDisk full (c.failure == Failure::fullDiskAtOnce ? 0 : (rlim_t) wholeSize - 1);
            extracted = extract (options (VorcArchiver::ForceOverwrite));
        }
        else
        {
            extracted = extract (options (VorcArchiver::ForceOverwrite));
        }

        EXPECT_FALSE (extracted);
        ASSERT_EQ (listener.errors.size(), 1) << listener.lines.joinIntoString ("\n");
        const auto message = listener.errors[0];
        const auto named = c.failure == Failure::lockedFile ? file.getFullPathName() : path;
        const auto start = "Can't write " + named + ": ";
        EXPECT_TRUE (message.startsWith (start)) << message;
        const auto why = message.fromFirstOccurrenceOf (start, false, false);
        EXPECT_TRUE (std::any_of (c.reasonHolds.begin(), c.reasonHolds.end(), [&why] (const auto& r) { return why.contains (r); })) << message;

        readOnly.reset();
        juce::StringArray left;

        for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
            left.add (f.getFileName());

        EXPECT_EQ (left, c.failure == Failure::lockedFile ? juce::StringArray (file.getFileName()) : juce::StringArray()) << "no half file and no sibling stay";

        if (c.failure == Failure::fileForFolder || c.failure == Failure::fileAboveFolder)
        {
            EXPECT_EQ (target.getChildFile ("sub").loadFileAsString(), "in the way");
        }
    }
}

// A new archive replaces the old one whole or not at all: whether its write fails at the
// first part, a middle part or the last (a full disk, a folder in the way, a name the folder
// cannot take, which fails only as the parts are moved into place), over an old archive of
// fewer or more parts, the old archive extracts as it did and nothing is left beside it. Both
// ways an archive is written are checked: the writer and the tool's pack.
TEST_F (VorcArchiverTest, AnArchiveWriteThatFailsAtAnyPartKeepsTheOldArchiveWhole)
{
    enum class Failure { fullDisk, folderInTheWay, nameTooLong };

    struct Case
    {
        const char* name;
        Failure failure;
        int failingPart, newParts, oldParts;
    };

    const Case cases[] = {
        { "full disk at the first part, old archive of fewer parts", Failure::fullDisk, 1, 3, 2 },
        { "full disk at a middle part, old archive of fewer parts", Failure::fullDisk, 2, 3, 2 },
        { "full disk at the last part, old archive of fewer parts", Failure::fullDisk, 3, 3, 2 },
        { "full disk at the first part, old archive of more parts", Failure::fullDisk, 1, 3, 5 },
        { "full disk at a middle part, old archive of more parts", Failure::fullDisk, 2, 3, 5 },
        { "full disk at the last part, old archive of more parts", Failure::fullDisk, 3, 3, 5 },
        { "a folder in the way of a middle part", Failure::folderInTheWay, 3, 4, 2 },
        { "a folder in the way of the last part", Failure::folderInTheWay, 4, 4, 2 },
        // The tenth part's name is one byte longer than a name may be: every part is written,
        // and the failure comes as the parts take their places.
        { "a last part whose name is too long", Failure::nameTooLong, 10, 10, 3 },
    };

    const auto fullDiskRoom = 4000;
    const auto source = folder.getChildFile ("pack");

    // Each entry gets a part of its own (every entry is larger than one byte).
    using Writer = std::function<juce::Result (const juce::File& firstPart, const std::vector<juce::MemoryBlock>& entries)>;
    const std::pair<const char*, Writer> writers[] = {
        { "VorcArchiveWriter::write", [] (const juce::File& firstPart, const std::vector<juce::MemoryBlock>& entries) {
              VorcArchiveWriter w;

              for (size_t i = 0; i < entries.size(); ++i)
                  w.addFile ("part" + juce::String ((int) i + 1) + ".bin", entries[i], archiveTime);

              return w.write (firstPart, 1);
          } },
        { "quor-vorc pack", [&source] (const juce::File& firstPart, const std::vector<juce::MemoryBlock>& entries) {
              source.deleteRecursively();
              EXPECT_TRUE (source.createDirectory().wasOk());

              for (size_t i = 0; i < entries.size(); ++i)
                  EXPECT_TRUE (source.getChildFile ("part" + juce::String ((int) i + 1) + ".bin").replaceWithData (entries[i].getData(), entries[i].getSize()));

              juce::String out;
              const auto code = quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", source.getFullPathName(), firstPart.getFullPathName(), "--part-size", "1" }, &out);
              return code == 0 ? juce::Result::ok() : juce::Result::fail (out);
          } },
    };

    for (const auto& [writerName, write] : writers)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (writerName) + ", " + c.name);
            const auto parts = folder.getChildFile ("parts");
            parts.deleteRecursively();
            ASSERT_TRUE (parts.createDirectory().wasOk());

            // A name of 255 bytes with ".qa1"; ".qa10" makes it 256.
            const auto first = parts.getChildFile (c.failure == Failure::nameTooLong ? juce::String::repeatedString ("S", 251) + ".qa1" : "Samples.qa1");

            std::vector<juce::MemoryBlock> oldEntries, newEntries;

            for (int p = 1; p <= c.oldParts; ++p)
                oldEntries.push_back (randomBytes (500 + p, 100 + p));

            for (int p = 1; p <= c.newParts; ++p)
                newEntries.push_back (randomBytes (c.failure == Failure::fullDisk && p == c.failingPart ? 2 * fullDiskRoom : 700 + p, 200 + p));

            ASSERT_TRUE (write (first, oldEntries).wasOk());
            juce::String problem;
            const auto oldFiles = extractedFiles (first, folder.getChildFile ("extracted"), problem);
            ASSERT_EQ ((int) oldFiles.size(), c.oldParts) << problem;

            const auto inTheWay = vorc::ArchiveFormat::getPartFile (first, c.failingPart);

            if (c.failure == Failure::folderInTheWay)
            {
                ASSERT_TRUE (inTheWay.getChildFile ("kept").createDirectory().wasOk());
            }

            const auto namesBefore = namesIn (parts);
            auto written = juce::Result::ok();

            if (c.failure == Failure::fullDisk)
            {
                const quor::test::FullDisk full ((rlim_t) fullDiskRoom);
                written = write (first, newEntries);
            }
            else
            {
                written = write (first, newEntries);
            }

            EXPECT_TRUE (written.failed()) << "a write that did not finish is no success";
            EXPECT_TRUE (written.getErrorMessage().contains (inTheWay.getFileName())) << "the failing part is named: " << written.getErrorMessage();
            EXPECT_EQ (namesIn (parts), namesBefore) << "no part is added, none removed, and no temporary file is left";
            EXPECT_EQ (extractedFiles (first, folder.getChildFile ("extracted"), problem), oldFiles) << "the old archive extracts as before: " << problem;

            if (c.failure == Failure::folderInTheWay)
            {
                EXPECT_TRUE (inTheWay.getChildFile ("kept").isDirectory());
            }
        }
    }
}

// A new archive of fewer parts than the old one takes the old one's place whole: the old
// parts beyond its count are removed once every new part is in place, and a file beside the
// archive that only looks like a part of it stays.
TEST_F (VorcArchiverTest, ANewArchiveReplacesTheOldOneAndRemovesItsPartsBeyondTheNewCount)
{
    struct Case
    {
        int oldParts, newParts;
    };

    for (const auto& c : { Case { 5, 2 }, Case { 2, 4 }, Case { 3, 3 } })
    {
        SCOPED_TRACE (juce::String (c.oldParts) + " old parts, " + juce::String (c.newParts) + " new");
        const auto parts = folder.getChildFile ("parts");
        parts.deleteRecursively();
        ASSERT_TRUE (parts.createDirectory().wasOk());
        const auto first = parts.getChildFile ("Samples.qa1");

        auto writeParts = [&first] (int numParts, int seed)
        {
            VorcArchiveWriter w;

            for (int p = 1; p <= numParts; ++p)
                w.addFile ("part" + juce::String (p) + ".bin", randomBytes (600 + p, seed + p), archiveTime);

            return w.write (first, 1);
        };

        ASSERT_TRUE (writeParts (c.oldParts, 100).wasOk());
        const auto notAPart = vorc::ArchiveFormat::getPartFile (first, 7);
        ASSERT_TRUE (notAPart.replaceWithText ("notes of the user"));

        const auto r = writeParts (c.newParts, 300);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        juce::StringArray expected { notAPart.getFileName() };

        for (int p = 1; p <= c.newParts; ++p)
            expected.add (vorc::ArchiveFormat::getPartFile (first, p).getFileName());

        expected.sort (false);
        EXPECT_EQ (namesIn (parts), expected.joinIntoString ("\n"));
        EXPECT_EQ (notAPart.loadFileAsString(), "notes of the user");

        juce::String problem;
        const auto files = extractedFiles (first, folder.getChildFile ("extracted"), problem);
        ASSERT_EQ ((int) files.size(), c.newParts) << problem;

        for (int p = 1; p <= c.newParts; ++p)
            EXPECT_EQ (files.at ("part" + juce::String (p) + ".bin"), randomBytes (600 + p, 300 + p));
    }
}

// A FIFO named like a part beyond the new count is no part: the old-part sweep opened it, and
// the open waited for a writer for ever, after the new archive was in place.
TEST_F (VorcArchiverTest, AFifoNamedLikeAnOldPartIsLeftAndTheWriteEnds)
{
    const auto parts = folder.getChildFile ("fifo-parts");
    ASSERT_TRUE (parts.createDirectory().wasOk());
    const auto first = parts.getChildFile ("Samples.qa1");
    const auto fifo = vorc::ArchiveFormat::getPartFile (first, 3);
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto written = std::async (std::launch::async, [&first]
    {
        VorcArchiveWriter w;
        w.addFile ("part1.bin", randomBytes (600, 1), archiveTime);
        return w.write (first, 1);
    });

    // Only against a hang: the write ends on its own. If it does not, a writer on the FIFO
    // lets the open return so that the test can end.
    const auto ended = written.wait_for (std::chrono::seconds (60)) == std::future_status::ready;

    if (! ended)
        if (const auto fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close (fd);

    const auto r = written.get();
    EXPECT_TRUE (ended) << "the write waited on the FIFO";
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_FALSE (quor::RegularFile::isRegularFile (fifo)) << "the FIFO is left as it was";
    EXPECT_TRUE (fifo.exists());
}

/** A new file of the bytes, its folder made (JUCE's replaceWithData removes the file for no
    bytes). */
void writeBytes (const juce::File& f, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (f.create().wasOk()) << f.getFullPathName();

    if (! bytes.isEmpty())
    {
        ASSERT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize())) << f.getFullPathName();
    }
}

/** A codec file of the audio, as the codec's writer writes it onto a disk. */
void writeCodecFile (const juce::File& f, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
    f.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (f);
    ASSERT_TRUE (out->openedOk());
    vorc::VorcWriter writer (out.release(), sampleRate, (unsigned int) audio.getNumChannels(), (unsigned int) bits);
    ASSERT_TRUE (writer.writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** Every part of the archive in order, each with the archive id 0 in its header (and the
    header's CRC made again): two writes of the same entries differ in their random id only. */
std::vector<juce::MemoryBlock> partsWithoutTheirId (const juce::File& firstPart)
{
    std::vector<juce::MemoryBlock> parts;

    for (int number = 1; number <= vorc::ArchiveFormat::maxParts; ++number)
    {
        const auto f = vorc::ArchiveFormat::getPartFile (firstPart, number);

        if (! f.existsAsFile())
            break;

        juce::MemoryBlock bytes;
        EXPECT_TRUE (f.loadFileAsData (bytes));
        auto* header = static_cast<std::uint8_t*> (bytes.getData());
        vorc::ArchiveFormat::PartHeader h;

        if (bytes.getSize() < (size_t) vorc::ArchiveFormat::partHeaderSize || vorc::ArchiveFormat::PartHeader::read (header, h).failed())
        {
            ADD_FAILURE() << f.getFullPathName() << " is no part";
            break;
        }

        h.archiveId = 0;
        h.write (header);
        parts.push_back (std::move (bytes));
    }

    return parts;
}

/** Noise the codec cannot shrink: its files are about as large as the samples. */
juce::AudioBuffer<float> noise (int numChannels, int numFrames, int seed)
{
    juce::Random r (seed);
    juce::AudioBuffer<float> b (numChannels, numFrames);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            b.setSample (c, i, 0.9f * (2.0f * r.nextFloat() - 1.0f));

    return b;
}

// An entry added from a file is read when the archive is written, in pieces, where it was
// read whole when it was added: packing a folder held all of it in memory at once (a folder
// of 24 MB of plain files or of codec files held 24 MB of heap), so gigabytes of samples
// ran out of memory. The heap the writer's thread holds stays bounded now, for both kinds.
TEST_F (VorcArchiverTest, WritingAnArchiveOfLargeFilesHoldsBoundedMemoryWhateverTheirSize)
{
    if (! quor::test::ScopedHeapPeak::isAvailable())
        GTEST_SKIP() << "the heap's peak is not counted under a sanitizer";

    enum class Kind { plain, audio };
    constexpr int numFiles = 6;
    constexpr int fileBytes = 4 << 20;
    constexpr long long mostHeld = 8 << 20;

    for (const auto kind : { Kind::plain, Kind::audio })
    {
        SCOPED_TRACE (kind == Kind::plain ? "plain files through addFile" : "codec files through addAudioFile");
        const auto source = folder.getChildFile ("large");
        ASSERT_TRUE (source.deleteRecursively (false));
        ASSERT_TRUE (source.createDirectory().wasOk());

        if (kind == Kind::plain)
        {
            for (int i = 0; i < numFiles; ++i)
                writeBytes (source.getChildFile ("file" + juce::String (i)), randomBytes (fileBytes, 40 + i));
        }
        else
        {
            // One 16-bit stereo frame is 4 bytes: a file of about fileBytes, copied.
            writeCodecFile (source.getChildFile ("file0"), noise (2, fileBytes / 4, 3), 44100.0, 16);
            ASSERT_GT (source.getChildFile ("file0").getSize(), (juce::int64) fileBytes * 9 / 10);

            for (int i = 1; i < numFiles; ++i)
                ASSERT_TRUE (source.getChildFile ("file0").copyFileTo (source.getChildFile ("file" + juce::String (i))));
        }

        juce::int64 inputBytes = 0, expectedArchiveBytes = 0;

        for (int i = 0; i < numFiles; ++i)
        {
            const auto size = source.getChildFile ("file" + juce::String (i)).getSize();
            inputBytes += size;
            expectedArchiveBytes += vorc::ArchiveFormat::entryHeadSize + 5 + size; // "file<i>"
        }

        auto written = juce::Result::fail ("not written");
        long long peak = -1;

        {
            const quor::test::ScopedHeapPeak heap;
            VorcArchiveWriter w;

            for (int i = 0; i < numFiles; ++i)
            {
                const auto name = "file" + juce::String (i);
                const auto f = source.getChildFile (name);
                ASSERT_TRUE (kind == Kind::plain ? w.addFile (name, f) : w.addAudioFile (name, f));
            }

            written = w.write (archive, 3 * fileBytes);
            peak = heap.getPeakBytes();
        }

        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
        EXPECT_LT (peak, mostHeld) << "the heap held " << peak << " bytes at its peak for " << inputBytes << " bytes of files";

        const auto parts = VorcArchiver::getPartFiles (archive);
        EXPECT_GE (parts.size(), 2) << "at most three entries a part";
        juce::int64 archiveBytes = 0;

        for (const auto& part : parts)
            archiveBytes += part.getSize() - vorc::ArchiveFormat::partHeaderSize;

        EXPECT_EQ (archiveBytes, expectedArchiveBytes);

        for (const auto& part : parts)
            ASSERT_TRUE (part.deleteFile());

        ASSERT_TRUE (source.deleteRecursively (false));
    }
}

// The tool packs a folder as the writer does, reading each file as the archive is written:
// its peak resident size (as GNU time reads it from the kernel for the tool alone) grows by
// about the whole folder where it held the files (24 MB of files, 24 MB more), and stays within
// a few megabytes of a pack of one small file now. Where GNU time is not there the test skips.
TEST_F (VorcArchiverTest, ThePackOfALargeFolderHoldsBoundedMemoryInTheTool)
{
    const juce::File gnuTime ("/usr/bin/time");

    if (! gnuTime.existsAsFile() || quor::test::runProgram ({ gnuTime.getFullPathName(), "-f", "peak %M", "true" }) != 0)
        GTEST_SKIP() << "no GNU time to read the tool's peak resident size";

    constexpr int numFiles = 6;
    constexpr int fileBytes = 4 << 20;

    // The tool's peak resident size in kB for a pack of the folder, or -1 when the pack failed.
    auto peakOfPack = [&] (const juce::File& source)
    {
        juce::String out;
        const auto code = quor::test::runProgram ({ gnuTime.getFullPathName(), "-f", "peak %M", QUOR_VORC_TOOL, "pack", source.getFullPathName(),
                                                    archive.getFullPathName(), "--part-size", juce::String (3 * fileBytes) }, &out);
        EXPECT_EQ (code, 0) << out;
        EXPECT_TRUE (out.contains ("peak ")) << out;

        for (const auto& part : VorcArchiver::getPartFiles (archive))
            EXPECT_TRUE (part.deleteFile());

        return code == 0 ? out.fromLastOccurrenceOf ("peak ", false, false).getLargeIntValue() : (juce::int64) -1;
    };

    const auto small = folder.getChildFile ("small");
    writeBytes (small.getChildFile ("file0"), randomBytes (1000, 50));
    const auto large = folder.getChildFile ("large");

    for (int i = 1; i < numFiles; ++i)
        writeBytes (large.getChildFile ("file" + juce::String (i)), randomBytes (fileBytes, 50 + i));

    // One codec file among the plain ones: the pack adds it with addAudioFile.
    writeCodecFile (large.getChildFile ("Samples/file0.ch1"), noise (2, fileBytes / 4, 5), 44100.0, 16);

    const auto smallPeak = peakOfPack (small);
    const auto largePeak = peakOfPack (large);
    ASSERT_GT (smallPeak, 0);
    ASSERT_GT (largePeak, 0);
    EXPECT_LT (largePeak - smallPeak, 8 * 1024) << "the tool's peak grew from " << smallPeak << " kB to " << largePeak << " kB for "
                                               << numFiles * (fileBytes >> 10) << " kB of files";
    ASSERT_TRUE (large.deleteRecursively (false));
}

// The same entries give the same parts byte for byte (their random archive id aside) whether
// they were given as bytes in memory, added from their files, or packed from their folder by
// the tool: in one part, in parts of a megabyte (a file of more than a megabyte gets one of its
// own) and one entry a part. The files cross the writer's pieces (a file of 2 MB and a bit), an
// empty file is an entry of no bytes, a codec file added from its file is the same payload as
// its audio encoded in memory.
TEST_F (VorcArchiverTest, EntriesAddedFromFilesWriteTheSamePartsAsTheirBytesInMemory)
{
    enum class Kind { plain, audio };

    struct Source
    {
        const char* path;
        Kind kind;
        juce::MemoryBlock bytes;          // plain files
        juce::AudioBuffer<float> audio {}; // codec files
        double sampleRate = 0;
        int bits = 0;
    };

    // In the order of their paths, the order the tool's walk gives.
    std::vector<Source> sources;
    sources.push_back ({ "a/empty.bin", Kind::plain, {} });
    sources.push_back ({ "a/readme.txt", Kind::plain, juce::MemoryBlock ("installed", 9) });
    sources.push_back ({ "b/big.bin", Kind::plain, randomBytes ((2 << 20) + 12345, 7) });
    sources.push_back ({ "c/Piano.ch1", Kind::audio, {}, tone (2, 20000, 0.01), 48000.0, 24 });
    sources.push_back ({ "c/Piano.ch2", Kind::audio, {}, tone (1, 9000, 0.03), 44100.0, 16 });
    sources.push_back ({ "d/Noten f\xc3\xbcr sp\xc3\xa4ter.txt", Kind::plain, randomBytes (3000, 8) });

    const auto tree = folder.getChildFile ("tree");

    for (const auto& s : sources)
    {
        const auto f = tree.getChildFile (juce::CharPointer_UTF8 (s.path));

        if (s.kind == Kind::plain)
            writeBytes (f, s.bytes);
        else
            writeCodecFile (f, s.audio, s.sampleRate, s.bits);
    }

    auto fileOf = [&tree] (const Source& s) { return tree.getChildFile (juce::CharPointer_UTF8 (s.path)); };

    using Write = std::function<juce::Result (const juce::File& firstPart, juce::int64 maxPartBytes)>;
    const std::pair<const char*, Write> writes[] = {
        { "in memory", [&] (const juce::File& firstPart, juce::int64 maxPartBytes) {
              VorcArchiveWriter w;

              for (const auto& s : sources)
              {
                  const auto path = juce::String (juce::CharPointer_UTF8 (s.path));
                  const auto time = fileOf (s).getLastModificationTime();

                  if (s.kind == Kind::plain)
                      w.addFile (path, s.bytes, time);
                  else if (! w.addAudio (path, s.audio, s.sampleRate, s.bits, time))
                      return juce::Result::fail ("addAudio refused " + path);
              }

              return w.write (firstPart, maxPartBytes);
          } },
        { "from their files", [&] (const juce::File& firstPart, juce::int64 maxPartBytes) {
              VorcArchiveWriter w;

              for (const auto& s : sources)
              {
                  const auto path = juce::String (juce::CharPointer_UTF8 (s.path));

                  if (! (s.kind == Kind::plain ? w.addFile (path, fileOf (s)) : w.addAudioFile (path, fileOf (s))))
                      return juce::Result::fail ("could not add " + path);
              }

              return w.write (firstPart, maxPartBytes);
          } },
        { "quor-vorc pack", [&] (const juce::File& firstPart, juce::int64 maxPartBytes) {
              juce::String out;
              const auto code = quor::test::runProgram ({ QUOR_VORC_TOOL, "pack", tree.getFullPathName(), firstPart.getFullPathName(), "--part-size",
                                                          juce::String (maxPartBytes) }, &out);
              return code == 0 ? juce::Result::ok() : juce::Result::fail (out);
          } },
    };

    juce::StringArray walked;

    for (const auto& f : quor::FolderWalk::list (tree, "*", true).files)
        walked.add (f.getRelativePathFrom (tree));

    juce::StringArray listed;

    for (const auto& s : sources)
        listed.add (juce::CharPointer_UTF8 (s.path));

    ASSERT_EQ (walked.joinIntoString ("\n"), listed.joinIntoString ("\n")) << "the tool packs the files in the order of the list";

    struct PartSize
    {
        juce::int64 bytes;
        size_t parts;
    };

    for (const auto& size : { PartSize { (juce::int64) 1 << 30, 1 }, PartSize { 1 << 20, 3 }, PartSize { 1, 6 } })
    {
        std::vector<std::vector<juce::MemoryBlock>> results;

        for (const auto& [name, write] : writes)
        {
            SCOPED_TRACE (juce::String (name) + ", parts of " + juce::String (size.bytes) + " bytes");
            const auto first = folder.getChildFile (juce::String (name).replaceCharacter (' ', '-')).getChildFile ("Samples.qa1");
            ASSERT_TRUE (first.getParentDirectory().deleteRecursively (false));
            const auto r = write (first, size.bytes);
            ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
            results.push_back (partsWithoutTheirId (first));
            EXPECT_EQ (results.back().size(), size.parts);
            EXPECT_TRUE (results.back() == results.front()) << "the parts differ from those of the entries in memory";
        }
    }
}

// A file added to the archive that changed its size or went (removed, or replaced by a
// folder or a FIFO) before the write fails the write with a message naming the file, and
// an old archive of that name stays as it was, with nothing left beside it. A FIFO is
// refused, never waited on.
TEST_F (VorcArchiverTest, AFileThatChangedOrWentAfterItWasAddedFailsTheWriteByNameAndKeepsTheOldArchive)
{
    enum class Kind { plain, audio };

    struct Change
    {
        const char* name;
        std::function<void (const juce::File&)> apply;
        const char* reason;
    };

    const Change changes[] = {
        { "grew by a byte", [] (const juce::File& f) { ASSERT_TRUE (f.appendData ("x", 1)); }, "changed its size" },
        { "shrank by a byte", [] (const juce::File& f) {
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) f.getSize() - 1), 0);
          }, "changed its size" },
        { "was removed", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); }, "does not exist" },
        { "became a folder", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); ASSERT_TRUE (f.createDirectory().wasOk()); },
          "not a regular file" },
        { "became a FIFO", [] (const juce::File& f) { replaceWithFifo (f); }, "not a regular file" },
    };

    const auto parts = folder.getChildFile ("parts");
    const auto first = parts.getChildFile ("Samples.qa1");
    const auto source = folder.getChildFile ("changing");

    for (const auto kind : { Kind::plain, Kind::audio })
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (kind == Kind::plain ? "a plain file that " : "a codec file that ") + change.name);
            ASSERT_TRUE (parts.deleteRecursively (false));
            ASSERT_TRUE (source.deleteRecursively (false));

            {
                VorcArchiveWriter old;
                old.addFile ("old1.bin", randomBytes (700, 1), archiveTime);
                old.addFile ("old2.bin", randomBytes (800, 2), archiveTime);
                ASSERT_TRUE (old.write (first, 1).wasOk());
            }

            juce::String problem;
            const auto oldFiles = extractedFiles (first, folder.getChildFile ("extracted"), problem);
            ASSERT_EQ (oldFiles.size(), 2u) << problem;
            const auto namesBefore = namesIn (parts);

            const auto kept = source.getChildFile ("kept.bin");
            const auto changing = source.getChildFile ("Samples/changing.ch1");
            writeBytes (kept, randomBytes (500, 3));

            if (kind == Kind::plain)
                writeBytes (changing, randomBytes (5000, 4));
            else
                writeCodecFile (changing, tone (2, 3000, 0.02), 44100.0, 16);

            VorcArchiveWriter w;
            ASSERT_TRUE (w.addFile ("kept.bin", kept));
            ASSERT_TRUE (kind == Kind::plain ? w.addFile ("Samples/changing.ch1", changing) : w.addAudioFile ("Samples/changing.ch1", changing));
            change.apply (changing);

            auto guard = std::async (std::launch::async, [&w, &first] { return w.write (first, 1); });

            // Only against a hang: the write ends on its own. If it waits on the FIFO, a writer
            // on it lets the open return so that the test can end.
            const auto ended = guard.wait_for (std::chrono::seconds (60)) == std::future_status::ready;

            if (! ended)
                if (const auto fd = ::open (changing.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close (fd);

            const auto r = guard.get();
            EXPECT_TRUE (ended) << "the write waited on the FIFO";
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (r.getErrorMessage().contains (changing.getFullPathName())) << r.getErrorMessage();
            EXPECT_TRUE (r.getErrorMessage().contains (change.reason)) << r.getErrorMessage();
            EXPECT_EQ (namesIn (parts), namesBefore) << "no part is added, none removed, and no temporary file is left";
            EXPECT_EQ (extractedFiles (first, folder.getChildFile ("extracted"), problem), oldFiles) << "the old archive extracts as before: " << problem;
        }
    }
}

} // namespace vorc_archive_tests
