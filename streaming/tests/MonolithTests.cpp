// Monolith files: their names, where they are looked for, the per-sample places a map
// gives them, sections that read exactly what sox reads from the sources, and damaged or
// lying files and maps refused with a result.

#include "streaming/monolith/MonolithExporter.h"
#include "streaming/monolith/VorcMonolithInfo.h"
#include "streaming/sound/StreamingSamplerSound.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/HostileXmlDocuments.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/FullDisk.h"
#include "quor_test/ReadOnlyPlace.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <unistd.h>

namespace monolith_tests
{
using namespace quor;
using quor::test::runProgram;

juce::ValueTree makeMap (const juce::String& id, int numSamples, int positions = 0)
{
    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", id, nullptr);
    map.setProperty ("SaveMode", 2, nullptr);

    for (int i = 0; i < numSamples; ++i)
    {
        juce::ValueTree s ("sample");
        s.setProperty ("FileName", "{PROJECT_FOLDER}s" + juce::String (i) + ".wav", nullptr);

        for (int p = 0; p < positions; ++p)
            s.addChild (juce::ValueTree ("file").setProperty ("FileName", "{PROJECT_FOLDER}s" + juce::String (i) + "_" + juce::String (p) + ".wav", nullptr), -1, nullptr);

        map.addChild (s, -1, nullptr);
    }

    return map;
}

/** The sox raw decode of a file: signed 16-bit, interleaved by its channels. */
std::vector<std::int16_t> soxRaw16 (const juce::File& f)
{
    const auto raw = f.withFileExtension (".raw");
    juce::String out;
    EXPECT_EQ (runProgram ({ "sox", f.getFullPathName(), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw.getFullPathName() }, &out), 0) << out;
    juce::MemoryBlock mb;
    raw.loadFileAsData (mb);
    std::vector<std::int16_t> samples (mb.getSize() / 2);
    std::memcpy (samples.data(), mb.getData(), samples.size() * 2);
    return samples;
}

struct MonolithFixture : public ::testing::Test
{
    void SetUp() override
    {
        folder = test::createUniqueTemporaryFolder ("monolith_tests");
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    /** The names in a folder (hidden ones too), sorted. */
    static juce::StringArray entriesOf (const juce::File& dir)
    {
        juce::StringArray names;

        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    /** A sox fixture: "noise", "sine" or "silence" of the given frames. */
    juce::File sox (const juce::String& name, int channels, int frames, const juce::String& kind)
    {
        const auto f = folder.getChildFile (name);
        juce::StringArray args { "sox", "-n", "-r", "48000", "-b", "16", "-c", juce::String (channels), f.getFullPathName(), "synth",
                                 juce::String (frames) + "s" };

        if (kind == "noise")
            args.addArray ({ "whitenoise", "vol", "0.9" });
        else if (kind == "sine")
            args.addArray ({ "sine", "440", "vol", "0.7" });
        else
            args.addArray ({ "sine", "440", "vol", "0" });

        juce::String out;
        EXPECT_EQ (runProgram (args, &out), 0) << out;
        return f;
    }

    /** Exports the map (its "FileName"s are fixture names in the folder) into the folder. */
    juce::ValueTree exportMap (const juce::ValueTree& map, juce::int64 maxFramesPerSplit = 0)
    {
        juce::ValueTree result;
        MonolithExporter::Options options;
        options.maxFramesPerSplit = maxFramesPerSplit;
        const auto r = MonolithExporter::exportMonoliths (map, folder, formats,
                                                          [this] (const juce::String& ref) { return folder.getChildFile (ref.fromFirstOccurrenceOf ("}", false, false)); },
                                                          result, options);
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        return result;
    }

    VorcMonolithInfo::Ptr open (const juce::ValueTree& map, juce::Result& result)
    {
        VorcMonolithInfo::FileReference reference (map);
        reference.addSearchFolder (folder);
        juce::Array<juce::File> files;
        result = reference.findFiles (files);

        if (result.failed())
            return nullptr;

        VorcMonolithInfo::Ptr info = new VorcMonolithInfo (files, reference.getId(), reference.getNumChannels(), reference.getNumSplits());
        result = info->mapFiles();

        if (result.wasOk())
            result = info->fillMetadataInfo (map);

        return info;
    }

    juce::File folder;
    juce::AudioFormatManager formats;
};

//==============================================================================
TEST (MonolithNaming, FileNamesFollowTheIdPositionsAndSplits)
{
    struct Case { const char* id; const char* reference; int positions; int splits; juce::StringArray expected; };
    const Case cases[] = {
        { "a/b", nullptr, 0, 0, { "a_b.ch1" } },
        { "a/b", "lib/x/y", 0, 0, { "lib_x_y.ch1" } },
        { "Piano", nullptr, 1, 0, { "Piano.ch1" } },
        { "Piano", nullptr, 0, 3, { "Piano.ch1", "Piano.ch2", "Piano.ch3" } },
        { "Piano", nullptr, 2, 0, { "Piano.ch1", "Piano.ch2" } },
        { "a/b", nullptr, 2, 2, { "a_b.ch1a", "a_b.ch1b", "a_b.ch2a", "a_b.ch2b" } },
    };

    for (const auto& c : cases)
    {
        auto map = makeMap (c.id, 2, c.positions);

        if (c.reference != nullptr)
            map.setProperty ("MonolithReference", c.reference, nullptr);

        if (c.splits > 0)
            map.setProperty ("MonolithSplitAmount", c.splits, nullptr);

        const VorcMonolithInfo::FileReference reference (map);
        EXPECT_EQ (reference.getAllFileNames(), c.expected) << c.id << " " << c.positions << " " << c.splits;
        EXPECT_TRUE (reference.isMonolith());
        EXPECT_EQ (reference.getNumChannels(), juce::jmax (1, c.positions));
    }

    // Ids compare with "/" and "_" alike.
    VorcMonolithInfo info ({}, "lib/piano", 1, 0);
    EXPECT_TRUE (info.hasId ("lib_piano"));
    EXPECT_TRUE (info.hasId ("lib/piano"));
    EXPECT_FALSE (info.hasId ("lib_piano2"));
}

TEST_F (MonolithFixture, FilesAreTakenFromTheFirstFolderHoldingThemAndMissingOnesAreNamed)
{
    auto map = makeMap ("a/b", 1, 2);
    VorcMonolithInfo::FileReference reference (map);
    juce::Array<juce::File> files;

    EXPECT_EQ (reference.findFiles (files).getErrorMessage(), "No sample directory specified");

    const auto first = folder.getChildFile ("first"), second = folder.getChildFile ("second");
    first.createDirectory();
    second.createDirectory();
    reference.addSearchFolder (first);
    reference.addSearchFolder (second);
    reference.addSearchFolder (first);

    first.getChildFile ("a_b.ch1").replaceWithText ("x");
    second.getChildFile ("a_b.ch1").replaceWithText ("x");
    second.getChildFile ("a_b.ch2").createDirectory(); // a folder is no file

    EXPECT_EQ (reference.findFiles (files).getErrorMessage(), "a_b.ch2 can't be found");

    second.getChildFile ("a_b.ch2").deleteRecursively();
    second.getChildFile ("a_b.ch2").replaceWithText ("x");
    ASSERT_TRUE (reference.findFiles (files).wasOk());
    EXPECT_EQ (files, juce::Array<juce::File> ({ first.getChildFile ("a_b.ch1"), second.getChildFile ("a_b.ch2") }));
}

TEST_F (MonolithFixture, SectionsReadWhatSoxReadsFromTheSources)
{
    // Mono and stereo sources of awkward lengths, across two splits.
    const juce::StringArray names { "s0.wav", "s1.wav", "s2.wav", "s3.wav" };
    sox (names[0], 2, 4097, "noise");
    sox (names[1], 1, 1, "noise");
    sox (names[2], 1, 9000, "sine");
    sox (names[3], 2, 4095, "silence");

    auto map = makeMap ("lib/keys", 4);
    const auto monolithMap = exportMap (map, 6000);

    EXPECT_EQ ((int) monolithMap["MonolithSplitAmount"], 3);
    EXPECT_TRUE (folder.getChildFile ("lib_keys.ch1").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("lib_keys.ch3").existsAsFile());

    auto result = juce::Result::ok();
    auto info = open (monolithMap, result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    ASSERT_EQ (info->getNumSamples(), 4);

    for (int i = 0; i < 4; ++i)
    {
        const auto expected = soxRaw16 (folder.getChildFile (names[i]));
        std::unique_ptr<juce::AudioFormatReader> source (formats.createReaderFor (folder.getChildFile (names[i])));
        const auto sourceChannels = (int) source->numChannels;
        const auto frames = (int) source->lengthInSamples;

        auto reader = info->createMonolithReader (i, 0);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, frames);
        EXPECT_EQ (reader->sampleRate, 48000.0);

        // One frame before and after the section read as silence.
        std::vector<int> left ((size_t) frames + 2), right ((size_t) frames + 2);
        int* channels[2] = { left.data(), right.data() };
        ASSERT_TRUE (reader->read (channels, 2, -1, frames + 2, true));

        EXPECT_EQ (left.front(), 0);
        EXPECT_EQ (left.back(), 0);
        EXPECT_EQ (right.back(), 0);

        int mismatches = 0;

        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c)
            {
                const auto got = (c == 0 ? left : right)[(size_t) f + 1] >> 16;
                mismatches += got != expected[(size_t) (f * sourceChannels + juce::jmin (c, sourceChannels - 1))];
            }

        EXPECT_EQ (mismatches, 0) << names[i];
    }

    EXPECT_TRUE (info->verifyAllBlocks().wasOk());
    EXPECT_EQ (info->createMonolithReader (4, 0), nullptr);
    EXPECT_EQ (info->createMonolithReader (0, 1), nullptr);
    EXPECT_EQ (info->createMonolithReader (-1, 0), nullptr);
}

// A source whose chunks lie would hang JUCE's reader (or have it reserve 4 GB): the export
// names it and writes nothing; the honest source exports.
// A monolith file the export cannot write says which file and why ("Can't write <path>:
// <reason>"): it said "<path> can't be written", whatever had stopped it (a read-only
// folder, a file where the folder goes, a folder in the file's place, a full disk), and a
// disk that filled up at the file's last bytes went unseen: the export succeeded with a cut
// file that does not open. The old monolith is kept byte for byte and nothing is left beside
// it: the export wrote its target directly, so a failure part way left the cut file there
// (or, in a read-only folder, added the new bytes to the end of the old file).
TEST_F (MonolithFixture, AMonolithFileTheExportCannotWriteSaysWhichFileAndWhy)
{
    for (int i = 0; i < 2; ++i)
        sox ("s" + juce::String (i) + ".wav", 1, 48000, "noise");

    enum class Failure { readOnlyFolder, fileForFolder, folderInTheWay, fullDiskAtOnce, fullDiskAtTheEnd };

    struct Case
    {
        const char* what;
        Failure failure;
        juce::StringArray reasonHolds; ///< one of these
    };

    const juce::StringArray fullDisk { "too large", "only part" };
    const Case cases[] = {
        { "a read-only folder", Failure::readOnlyFolder, quor::test::ReadOnlyPlace::refusals() },
        { "a file where the folder goes", Failure::fileForFolder, { "Not a directory" } },
        { "a folder in the file's place", Failure::folderInTheWay, { "folder" } },
        { "a full disk", Failure::fullDiskAtOnce, fullDisk },
        { "a disk that is full at the file's last bytes", Failure::fullDiskAtTheEnd, fullDisk },
    };

    const auto map = makeMap ("lib/why", 2);
    const auto exportInto = [&] (const juce::File& target)
    {
        juce::ValueTree result;
        return MonolithExporter::exportMonoliths (map, target, formats,
                                                  [this] (const juce::String& ref) { return folder.getChildFile (ref.fromFirstOccurrenceOf ("}", false, false)); },
                                                  result, {});
    };

    // The whole file's size, for a disk with room for all of it but its last byte.
    const auto whole = folder.getChildFile ("whole");
    ASSERT_TRUE (whole.createDirectory().wasOk());
    ASSERT_TRUE (exportInto (whole).wasOk());
    const auto wholeSize = whole.getChildFile ("lib_why.ch1").getSize();
    ASSERT_GT (wholeSize, 16384) << "more than one buffer of the stream";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto target = folder.getChildFile ("out");
        target.deleteRecursively();
        target.deleteFile();

        if (c.failure == Failure::fileForFolder)
        {
            ASSERT_TRUE (target.replaceWithText ("mine"));
        }
        else
        {
            ASSERT_TRUE (target.createDirectory().wasOk());
        }

        const auto file = target.getChildFile ("lib_why.ch1");
        const juce::String oldMonolith ("the monolith an earlier export wrote");

        if (c.failure == Failure::folderInTheWay)
        {
            ASSERT_TRUE (file.getChildFile ("kept").create().wasOk());
        }
        else if (c.failure != Failure::fileForFolder)
        {
            ASSERT_TRUE (file.replaceWithText (oldMonolith));
        }

        // What is there before the export: in the target folder, or beside the file in its place.
        const auto watched = target.isDirectory() ? target : folder;
        const auto before = entriesOf (watched);

        std::optional<quor::test::ReadOnlyPlace> readOnly;
        auto r = juce::Result::ok();

        if (c.failure == Failure::readOnlyFolder)
        {
            readOnly.emplace (target);

            if (! readOnly->isEnforced())
                continue; // the folder stays writable for this user

            r = exportInto (target);
        }
        else if (c.failure == Failure::fullDiskAtOnce || c.failure == Failure::fullDiskAtTheEnd)
        {
            const quor::test::FullDisk full (c.failure == Failure::fullDiskAtOnce ? 0 : (rlim_t) wholeSize - 1);
            r = exportInto (target);
        }
        else
        {
            r = exportInto (target);
        }

        readOnly.reset();
        const auto message = r.getErrorMessage();
        const auto start = "Can't write " + file.getFullPathName() + ": ";
        EXPECT_TRUE (r.failed());
        EXPECT_TRUE (message.startsWith (start)) << message;
        const auto why = message.fromFirstOccurrenceOf (start, false, false);
        EXPECT_TRUE (std::any_of (c.reasonHolds.begin(), c.reasonHolds.end(), [&why] (const auto& reason) { return why.contains (reason); })) << message;

        if (c.failure == Failure::folderInTheWay)
        {
            EXPECT_TRUE (file.getChildFile ("kept").existsAsFile()) << "the folder in the way is left as it was";
        }

        if (c.failure == Failure::fileForFolder)
        {
            EXPECT_EQ (target.loadFileAsString(), "mine");
        }
        else if (c.failure != Failure::folderInTheWay)
        {
            EXPECT_EQ (file.loadFileAsString(), oldMonolith) << "the old file is kept byte for byte";
        }

        EXPECT_EQ (entriesOf (watched), before) << "nothing is left beside it";
    }
}

// An export of several files (one per microphone position, or one per split) puts them in
// place together: when the last of them cannot be written (a folder in its place, a locked
// file, a disk that fills up at its last bytes), every old file is kept byte for byte and
// nothing is left beside them. The export wrote each file in turn straight into its target,
// so the files before the failing one were replaced already.
TEST_F (MonolithFixture, AnExportOfSeveralFilesThatCannotWriteTheLastKeepsEveryOldFile)
{
    // Silence first and noise last, so the last file is the largest.
    sox ("s0.wav", 1, 48000, "silence");
    sox ("s1.wav", 1, 48000, "noise");
    sox ("s0_0.wav", 1, 48000, "silence");
    sox ("s0_1.wav", 1, 48000, "noise");

    struct Layout
    {
        const char* what;
        juce::ValueTree map;
        juce::int64 maxFramesPerSplit;
    };

    const Layout layouts[] = {
        { "two microphone positions", makeMap ("lib/mics", 1, 2), 0 },
        { "two splits", makeMap ("lib/splits", 2), 48000 },
    };

    enum class Failure { folderInItsPlace, lockedFile, fullDiskAtTheEnd };
    const std::pair<Failure, const char*> failures[] = { { Failure::folderInItsPlace, "a folder in its place" },
                                                         { Failure::lockedFile, "a locked file" },
                                                         { Failure::fullDiskAtTheEnd, "a disk that is full at its last bytes" } };

    const auto exportInto = [&] (const Layout& layout, const juce::File& target)
    {
        juce::ValueTree result;
        MonolithExporter::Options options;
        options.maxFramesPerSplit = layout.maxFramesPerSplit;
        return MonolithExporter::exportMonoliths (layout.map, target, formats,
                                                  [this] (const juce::String& ref) { return folder.getChildFile (ref.fromFirstOccurrenceOf ("}", false, false)); },
                                                  result, options);
    };

    for (const auto& layout : layouts)
    {
        // The files a whole export writes, in the order it writes them.
        const auto whole = folder.getChildFile ("whole");
        whole.deleteRecursively();
        ASSERT_TRUE (whole.createDirectory().wasOk());
        ASSERT_TRUE (exportInto (layout, whole).wasOk()) << layout.what;
        const auto names = entriesOf (whole);
        ASSERT_EQ (names.size(), 2) << layout.what;
        const auto lastSize = whole.getChildFile (names[1]).getSize();
        ASSERT_GT (lastSize, whole.getChildFile (names[0]).getSize()) << layout.what;

        for (const auto& [failure, failureName] : failures)
        {
            SCOPED_TRACE (juce::String (layout.what) + ", " + failureName);
            const auto target = folder.getChildFile ("out");
            target.deleteRecursively();
            ASSERT_TRUE (target.createDirectory().wasOk());

            const auto first = target.getChildFile (names[0]), last = target.getChildFile (names[1]);
            ASSERT_TRUE (first.replaceWithText ("the old first file"));

            if (failure == Failure::folderInItsPlace)
                ASSERT_TRUE (last.getChildFile ("kept").create().wasOk());
            else
                ASSERT_TRUE (last.replaceWithText ("the old last file"));

            const auto before = entriesOf (target);
            auto r = juce::Result::ok();
            juce::StringArray reasonHolds;

            if (failure == Failure::lockedFile)
            {
                const quor::test::ReadOnlyPlace locked (last);

                if (! locked.isEnforced())
                    continue; // a user for whom a rename replaces a read-only file

                r = exportInto (layout, target);
                reasonHolds = quor::test::ReadOnlyPlace::refusals();
            }
            else if (failure == Failure::fullDiskAtTheEnd)
            {
                const quor::test::FullDisk full ((rlim_t) lastSize - 1);
                r = exportInto (layout, target);
                reasonHolds = { "too large", "only part" };
            }
            else
            {
                r = exportInto (layout, target);
                reasonHolds = { "folder" };
            }

            const auto message = r.getErrorMessage();
            const auto start = "Can't write " + last.getFullPathName() + ": ";
            EXPECT_TRUE (r.failed());
            EXPECT_TRUE (message.startsWith (start)) << message;
            const auto why = message.fromFirstOccurrenceOf (start, false, false);
            EXPECT_TRUE (std::any_of (reasonHolds.begin(), reasonHolds.end(), [&why] (const auto& reason) { return why.contains (reason); })) << message;

            EXPECT_EQ (first.loadFileAsString(), "the old first file") << "the file before the failing one is kept byte for byte";

            if (failure == Failure::folderInItsPlace)
                EXPECT_TRUE (last.getChildFile ("kept").existsAsFile()) << "the folder in the way is left as it was";
            else
                EXPECT_EQ (last.loadFileAsString(), "the old last file") << "the failing file is kept byte for byte";

            EXPECT_EQ (entriesOf (target), before) << "nothing is left beside them";
        }
    }
}

TEST_F (MonolithFixture, SourcesWhoseChunksLieAreNamedAndNothingIsWritten)
{
    const auto source = folder.getChildFile ("s0.wav");
    const auto plain = quor::test::plainSoundFile();
    ASSERT_TRUE (source.replaceWithData (plain.getData(), plain.getSize()));
    EXPECT_EQ ((int) exportMap (makeMap ("good", 1)).getNumChildren(), 1);

    for (const auto& row : quor::test::hostileSoundFiles())
    {
        if (row.walkReason == nullptr)
            continue; // only cut short: it exports, its missing samples as silence

        SCOPED_TRACE (row.name);
        ASSERT_TRUE (source.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        juce::ValueTree result;
        const auto r = MonolithExporter::exportMonoliths (makeMap ("bad", 1), folder, formats,
                                                          [this] (const juce::String& ref) { return folder.getChildFile (ref.fromFirstOccurrenceOf ("}", false, false)); },
                                                          result, {});
        EXPECT_EQ (r.getErrorMessage(), "{PROJECT_FOLDER}s0.wav can't be opened");
        EXPECT_FALSE (folder.getChildFile ("bad.ch1").exists());
    }
}

TEST_F (MonolithFixture, MetadataThatLiesIsRefusedWithItsText)
{
    sox ("s0.wav", 2, 5000, "noise");
    sox ("s1.wav", 2, 3000, "noise");
    const auto good = exportMap (makeMap ("m", 2));
    const auto frames = 8000;

    struct Case { const char* what; std::function<void (juce::ValueTree&)> edit; juce::String expected; };
    const juce::String second = "{PROJECT_FOLDER}s1.wav";
    const Case cases[] = {
        { "no offset", [] (juce::ValueTree& s) { s.removeProperty ("MonolithOffset", nullptr); }, second + "\nhas no monolith metadata (probably an export error)" },
        { "no length", [] (juce::ValueTree& s) { s.removeProperty ("MonolithLength", nullptr); }, second + "\nhas no monolith metadata (probably an export error)" },
        { "text offset", [] (juce::ValueTree& s) { s.setProperty ("MonolithOffset", "far", nullptr); }, second + "\nhas no monolith metadata (probably an export error)" },
        { "offset past the file", [=] (juce::ValueTree& s) { s.setProperty ("MonolithOffset", frames + 1, nullptr); }, second + "\nlies outside its monolith file" },
        { "length past the file", [] (juce::ValueTree& s) { s.setProperty ("MonolithLength", 3001, nullptr); }, second + "\nlies outside its monolith file" },
        { "negative offset", [] (juce::ValueTree& s) { s.setProperty ("MonolithOffset", -1, nullptr); }, second + "\nlies outside its monolith file" },
        { "negative length", [] (juce::ValueTree& s) { s.setProperty ("MonolithLength", -5, nullptr); }, second + "\nlies outside its monolith file" },
        { "overflowing sum", [] (juce::ValueTree& s) { s.setProperty ("MonolithOffset", (juce::int64) 4, nullptr); s.setProperty ("MonolithLength", std::numeric_limits<juce::int64>::max(), nullptr); }, second + "\nlies outside its monolith file" },
        { "huge double", [] (juce::ValueTree& s) { s.setProperty ("MonolithLength", 1.0e300, nullptr); }, second + "\nhas no monolith metadata (probably an export error)" },
        { "split it lacks", [] (juce::ValueTree& s) { s.setProperty ("MonolithSplitIndex", 1, nullptr); }, second + "\nnames a monolith split the map does not have" },
    };

    for (const auto& c : cases)
    {
        auto map = good.createCopy();
        auto sample = map.getChild (1);
        c.edit (sample);

        auto result = juce::Result::ok();
        auto info = open (map, result);
        EXPECT_EQ (result.getErrorMessage(), c.expected) << c.what;
        EXPECT_EQ (info->getNumSamples(), 0) << c.what << ": nothing is kept";
        EXPECT_EQ (info->createMonolithReader (0, 0), nullptr) << c.what;
    }

    // The string form of an integer is read as the integer (maps from XML hold text).
    auto map = good.createCopy();
    map.getChild (1).setProperty ("MonolithOffset", "5000", nullptr);
    auto result = juce::Result::ok();
    open (map, result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
}

TEST_F (MonolithFixture, DamagedFilesSayFileIsCorrupt)
{
    sox ("s0.wav", 2, 20000, "noise");
    const auto map = exportMap (makeMap ("m", 1));
    const auto file = folder.getChildFile ("m.ch1");
    juce::MemoryBlock original;
    file.loadFileAsData (original);

    auto withBytes = [&] (std::function<void (juce::MemoryBlock&)> change) {
        juce::MemoryBlock mb (original);
        change (mb);
        file.replaceWithData (mb.getData(), mb.getSize());
        auto result = juce::Result::ok();
        auto info = open (map, result);
        return std::make_pair (info, result);
    };

    // Header, seek table, truncations and foreign bytes are refused at mapping.
    const std::pair<const char*, std::function<void (juce::MemoryBlock&)>> refused[] = {
        { "header byte", [] (juce::MemoryBlock& mb) { static_cast<char*> (mb.getData())[17] ^= 0x10; } },
        { "seek table byte", [] (juce::MemoryBlock& mb) { static_cast<char*> (mb.getData())[mb.getSize() - 6] ^= 0x01; } },
        { "cut to 20 bytes", [] (juce::MemoryBlock& mb) { mb.setSize (20); } },
        { "cut in half", [] (juce::MemoryBlock& mb) { mb.setSize (mb.getSize() / 2); } },
        { "a WAV file", [this] (juce::MemoryBlock& mb) { mb.reset(); folder.getChildFile ("s0.wav").loadFileAsData (mb); } },
    };

    for (const auto& [what, change] : refused)
        EXPECT_EQ (withBytes (change).second.getErrorMessage(), "File is corrupt") << what;

    // A flipped byte inside a block maps, but reading that block says so.
    auto [info, result] = withBytes ([] (juce::MemoryBlock& mb) { static_cast<char*> (mb.getData())[2000] ^= 0x40; });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (info->verifyAllBlocks().getErrorMessage(), "File is corrupt");

    StreamingSamplerSound sound (info, 0, 0, nullptr);
    EXPECT_FALSE (sound.isMissing());
    EXPECT_EQ (sound.getLengthInSamples(), 20000);
    EXPECT_EQ (sound.getFileReader().getFileName (false), "s0.wav");
    EXPECT_EQ (sound.getFileReader().getFileName (true), "{PROJECT_FOLDER}s0.wav");

    try
    {
        sound.setPreloadSize (-1);
        FAIL() << "the damaged block must be reported";
    }
    catch (const StreamingSamplerSound::LoadingError& e)
    {
        EXPECT_EQ (e.errorDescription, "File is corrupt");
    }

    // A folder where a file should be cannot be mapped, and is named with the open's reason.
    VorcMonolithInfo overFolder ({ folder }, "m", 1, 0);
    EXPECT_EQ (overFolder.mapFiles().getErrorMessage(), "Error at memory mapping: " + folder.getFileName() + " can't be read: it is not a regular file");

    // A file list that does not match the positions and splits is refused.
    VorcMonolithInfo tooFew ({ file }, "m", 2, 0);
    EXPECT_TRUE (tooFew.mapFiles().failed());

    // A sample map names its monoliths: a device or a FIFO is never mapped nor read (a map
    // of /dev/zero reads zeros for ever, opening a FIFO blocks until a writer comes).
    const auto paths = quor::test::HostilePaths::make (folder, "m.ch1", 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    for (const auto& hostile : { paths.deviceLink, paths.fifo })
    {
        VorcMonolithInfo info ({ hostile }, "m", 1, 0);
        const auto before = quor::test::bytesReadByProcess();
        const auto refused = "Error at memory mapping: " + hostile.getFileName() + " can't be read: it is not a regular file";
        EXPECT_EQ (info.mapFiles().getErrorMessage(), refused);
        EXPECT_EQ (info.verifyAllBlocks().getErrorMessage(), refused);
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << hostile.getFileName();
    }

    // The same for a sample file a map names: the sound is missing, with the reason.
    for (const auto& hostile : { paths.deviceLink, paths.fifo })
    {
        const auto before = quor::test::bytesReadByProcess();
        StreamingSamplerSound sound (hostile, nullptr);
        EXPECT_TRUE (sound.isMissing()) << hostile.getFileName();
        EXPECT_EQ (sound.getFileReader().getErrorText(), "it is not a regular file");
        EXPECT_EQ (sound.createReaderForAudio(), nullptr);
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << hostile.getFileName();
    }

    fifoGuard.dismiss();
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

// A monolith cut short by another program while it is open (a sync tool, a copy over it, a
// disk that went away) is read as damaged: the blocks past the new end fail with the corrupt
// text and the process goes on, where a read of a mapped page past a file's end is a SIGBUS.
TEST_F (MonolithFixture, AMonolithCutWhileOpenReadsAsCorruptNotACrash)
{
    sox ("s0.wav", 2, 60000, "noise");
    const auto map = exportMap (makeMap ("m", 1));
    const auto file = folder.getChildFile ("m.ch1");

    const struct { const char* what; double keptFraction; } cuts[] = { { "cut in half", 0.5 }, { "cut to nothing", 0.0 } };

    for (const auto& cut : cuts)
    {
        SCOPED_TRACE (cut.what);
        auto result = juce::Result::ok();
        auto info = open (map, result);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        auto reader = info->createMonolithReader (0, 0);
        ASSERT_NE (reader, nullptr);

        std::vector<int> left (60000), right (60000);
        int* channels[2] = { left.data(), right.data() };
        ASSERT_TRUE (reader->read (channels, 2, 0, 1024, true)) << "the first block reads while the file is whole";

        const auto size = file.getSize();
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) ((double) size * cut.keptFraction)), 0);

        EXPECT_FALSE (reader->read (channels, 2, 40000, 20000, true)) << "blocks past the new end are not there";
        EXPECT_EQ (info->verifyAllBlocks().getErrorMessage(), "File is corrupt");

        // The sampler's sound of the same file loads what it can and names the damage.
        StreamingSamplerSound sound (info, 0, 0, nullptr);

        try
        {
            sound.setPreloadSize (-1);
            ADD_FAILURE() << "the cut must be reported";
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            EXPECT_EQ (e.errorDescription, "File is corrupt");
        }

        exportMap (makeMap ("m", 1)); // whole again for the next cut
    }
}

TEST_F (MonolithFixture, SectionSoundsStreamLikeTheirSourceFiles)
{
    sox ("s0.wav", 2, 30000, "noise");
    sox ("s1.wav", 1, 12000, "sine");
    auto map = makeMap ("m", 2);
    const auto monolithMap = exportMap (map);

    auto result = juce::Result::ok();
    auto info = open (monolithMap, result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    for (int i = 0; i < 2; ++i)
    {
        StreamingSamplerSound section (info, 0, i, nullptr);
        StreamingSamplerSound single (folder.getChildFile ("s" + juce::String (i) + ".wav"), nullptr);
        ASSERT_EQ (section.getLengthInSamples(), single.getLengthInSamples());
        EXPECT_EQ (section.getSampleRate(), single.getSampleRate());

        for (auto* s : { &section, &single })
        {
            s->setSampleStart (1000);
            s->setSampleEnd (11000);
            s->setLoopEnabled (true);
            s->setLoopStart (3000);
            s->setLoopEnd (9000);
            s->setLoopCrossfade (700);
            s->recomputeSampleRange();
            s->setPreloadSize (2048, true);
        }

        // The section keeps its 16-bit preload: half the file sound's memory.
        EXPECT_TRUE (section.isPreload16Bit());
        EXPECT_FALSE (single.isPreload16Bit());
        EXPECT_EQ (section.getPreloadLength(), single.getPreloadLength());
        EXPECT_EQ (section.getMemoryUsage() * 2, single.getMemoryUsage());

        auto readBoth = [&] (const char* what) {
            juce::AudioBuffer<float> a (2, 25000), b (2, 25000);
            section.readLogical (a, 0, 0, 25000);
            single.readLogical (b, 0, 0, 25000);

            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * 25000), 0) << what << " sample " << i << " channel " << c;

            EXPECT_GT (a.getMagnitude (0, 0, 25000), 0.1f) << what;
        };

        readBoth ("looping");

        // The whole sample, then reversed (held as float, as a reversed file sound).
        for (auto* s : { &section, &single })
            s->setLoopEnabled (false), s->setPreloadSize (-1, true);

        EXPECT_TRUE (section.isEntireSampleLoaded());
        readBoth ("whole");

        for (auto* s : { &section, &single })
            s->setReversed (true), s->setPreloadSize (-1, true);

        EXPECT_FALSE (section.isPreload16Bit());
        readBoth ("reversed");
    }
}

TEST_F (MonolithFixture, SectionsOfOneFileReadFromTwoThreadsAtOnce)
{
    // The sections of one file share its decoder under the file's lock: the loading thread
    // refills one sound while another thread preloads the next.
    sox ("s0.wav", 2, 40000, "noise");
    sox ("s1.wav", 2, 40000, "noise");
    const auto monolithMap = exportMap (makeMap ("m", 2));
    auto result = juce::Result::ok();
    auto info = open (monolithMap, result);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    auto readAll = [&] (int sample) {
        StreamingSamplerSound sound (info, 0, sample, nullptr);
        juce::AudioBuffer<float> out (2, 40000);

        for (int pos = 0; pos < 40000; pos += 999)
            sound.getFileReader().readFromDisk (out, pos, juce::jmin (999, 40000 - pos), pos);

        return out;
    };

    const auto expected0 = readAll (0), expected1 = readAll (1);
    std::atomic<int> mismatches { 0 };

    auto reader = [&] (int sample) {
        for (int round = 0; round < 20; ++round)
        {
            const auto got = readAll (sample);
            const auto& expected = sample == 0 ? expected0 : expected1;

            for (int c = 0; c < 2; ++c)
                if (std::memcmp (got.getReadPointer (c), expected.getReadPointer (c), sizeof (float) * 40000) != 0)
                    mismatches.fetch_add (1);
        }
    };

    std::thread a (reader, 0), b (reader, 1);
    a.join();
    b.join();
    EXPECT_EQ (mismatches.load(), 0);
}

TEST_F (MonolithFixture, TheToolBuildsAndVerifiesAMapsMonoliths)
{
    sox ("s0.wav", 2, 9000, "noise");
    sox ("s1.wav", 1, 7000, "sine");
    auto map = makeMap ("lib/tool", 2);
    map.removeProperty ("SaveMode", nullptr);
    const auto mapFile = folder.getChildFile ("map.xml");
    map.createXml()->writeTo (mapFile);
    const auto target = folder.getChildFile ("out");

    juce::String out;
    ASSERT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "build", mapFile.getFullPathName(), folder.getFullPathName(), target.getFullPathName(),
                             "--split-frames", "10000" }, &out), 0) << out;
    EXPECT_EQ (out.trim(), "lib_tool.ch1 lib_tool.ch2");

    const auto written = target.getChildFile ("map.xml");
    auto monolithMap = juce::ValueTree::fromXml (*juce::parseXML (written));
    EXPECT_EQ ((int) monolithMap["SaveMode"], 2);
    EXPECT_EQ ((int) monolithMap.getChild (1)["MonolithSplitIndex"], 1);

    ASSERT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "verify", written.getFullPathName(), target.getFullPathName() }, &out), 0) << out;
    EXPECT_TRUE (out.startsWith ("ok: 2 samples in 2 files")) << out;

    // A flipped byte inside a block, then a missing file.
    const auto ch2 = target.getChildFile ("lib_tool.ch2");
    juce::MemoryBlock mb;
    ch2.loadFileAsData (mb);
    static_cast<char*> (mb.getData())[100] ^= 0x08;
    ch2.replaceWithData (mb.getData(), mb.getSize());
    EXPECT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "verify", written.getFullPathName(), target.getFullPathName() }, &out), 1);
    EXPECT_TRUE (out.contains ("File is corrupt")) << out;

    ch2.deleteFile();
    EXPECT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "verify", written.getFullPathName(), target.getFullPathName() }, &out), 1);
    EXPECT_TRUE (out.contains ("lib_tool.ch2 can't be found")) << out;
}

// A map that a full disk cuts is no success: the tool names the map and the reason, and what
// was at the map's place (nothing, or the map of an earlier build) stays as it was, with no
// sibling beside it. The room takes the small monolith file but not the map.
TEST_F (MonolithFixture, TheToolReportsAMapAFullDiskCutAndKeepsWhatWasThere)
{
    for (int i = 0; i < 3; ++i)
        sox ("s" + juce::String (i) + ".wav", 1, 10, "sine");

    auto map = makeMap ("lib/full", 3);
    map.removeProperty ("SaveMode", nullptr);
    const auto mapFile = folder.getChildFile ("map.xml");
    ASSERT_TRUE (map.createXml()->writeTo (mapFile));
    constexpr rlim_t room = 256;

    struct Case { const char* what; const char* oldMap; };

    for (const auto& c : { Case { "no map there", nullptr }, Case { "the map of an earlier build there", "<samplemap ID=\"old\"/>" } })
    {
        SCOPED_TRACE (c.what);
        const auto target = folder.getChildFile (c.oldMap == nullptr ? "out-new" : "out-old");
        ASSERT_TRUE (target.createDirectory());
        const auto written = target.getChildFile ("map.xml");

        if (c.oldMap != nullptr)
        {
            ASSERT_TRUE (written.replaceWithText (c.oldMap));
        }

        juce::String out;
        int exitCode = -1;

        {
            const quor::test::FullDisk full (room);
            exitCode = runProgram ({ QUOR_MONOLITH_TOOL, "build", mapFile.getFullPathName(), folder.getFullPathName(), target.getFullPathName() }, &out);
        }

        ASSERT_LT (target.getChildFile ("lib_full.ch1").getSize(), (juce::int64) room) << "the monolith file fits the room";
        EXPECT_EQ (exitCode, 1) << out;
        EXPECT_TRUE (out.contains ("Can't write " + written.getFullPathName() + ": ")) << out;

        if (c.oldMap != nullptr)
        {
            EXPECT_EQ (written.loadFileAsString(), c.oldMap);
        }
        else
        {
            EXPECT_FALSE (written.exists()) << written.loadFileAsString();
        }

        const auto names = target.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
        EXPECT_EQ (names.size(), c.oldMap != nullptr ? 2 : 1) << "nothing is left beside the monolith file and the old map";

        // With room again, the map is written whole.
        ASSERT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "build", mapFile.getFullPathName(), folder.getFullPathName(), target.getFullPathName() }, &out), 0) << out;
        const auto again = juce::parseXML (written);
        ASSERT_NE (again, nullptr);
        EXPECT_EQ (again->getNumChildElements(), 3);
    }
}

// The tool reads a map's samples and monolith files only below the folders it was given: a link
// there that leads out of the folder is refused with its name, one that stays inside is read.
TEST_F (MonolithFixture, TheToolRefusesLinksThatLeadOutOfItsFolders)
{
    const auto sources = folder.getChildFile ("sources"), outside = folder.getChildFile ("outside");
    ASSERT_TRUE (sources.createDirectory());
    ASSERT_TRUE (outside.createDirectory());
    sox ("outside/s0.wav", 1, 3000, "sine");
    sox ("sources/real1.wav", 1, 3000, "sine");
    ASSERT_TRUE (sources.getChildFile ("real1.wav").createSymbolicLink (sources.getChildFile ("s1.wav"), true));

    auto map = makeMap ("lib/links", 2);
    map.removeProperty ("SaveMode", nullptr);
    const auto mapFile = folder.getChildFile ("map.xml");
    map.createXml()->writeTo (mapFile);

    struct Case { const char* what; bool linkOut; };

    for (const auto& c : { Case { "a link out of the folder", true }, Case { "a file inside", false } })
    {
        SCOPED_TRACE (c.what);
        const auto s0 = sources.getChildFile ("s0.wav");
        s0.deleteFile();

        if (c.linkOut)
            ASSERT_TRUE (outside.getChildFile ("s0.wav").createSymbolicLink (s0, true));
        else
            ASSERT_TRUE (outside.getChildFile ("s0.wav").copyFileTo (s0));

        const auto target = folder.getChildFile (c.linkOut ? "out-refused" : "out");
        juce::String out;
        const auto exitCode = runProgram ({ QUOR_MONOLITH_TOOL, "build", mapFile.getFullPathName(), sources.getFullPathName(), target.getFullPathName() }, &out);

        if (c.linkOut)
        {
            EXPECT_EQ (exitCode, 1) << out;
            EXPECT_TRUE (out.contains ("s0.wav")) << out;
            EXPECT_TRUE (out.contains ("link")) << out;
            continue;
        }

        ASSERT_EQ (exitCode, 0) << out;

        // Verifying: a monolith file that is a link out of the folder is refused as well.
        const auto written = target.getChildFile ("map.xml");
        ASSERT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "verify", written.getFullPathName(), target.getFullPathName() }, &out), 0) << out;

        const auto ch1 = target.getChildFile ("lib_links.ch1");
        ASSERT_TRUE (ch1.moveFileTo (outside.getChildFile ("lib_links.ch1")));
        ASSERT_TRUE (outside.getChildFile ("lib_links.ch1").createSymbolicLink (ch1, true));
        EXPECT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "verify", written.getFullPathName(), target.getFullPathName() }, &out), 1) << out;
        EXPECT_TRUE (out.contains ("lib_links.ch1")) << out;
        EXPECT_TRUE (out.contains ("link")) << out;
    }
}

// A sample or monolith file that is a link leading nowhere (to itself, or to nothing) is refused
// by the tool's build and verify as a loop or a link to nothing, with its name: the build said
// the sample led outside the folder, and verify that the monolith file could not be found.
TEST_F (MonolithFixture, TheToolRefusesALinkThatLeadsNowhereAsALoopOrALinkToNothing)
{
    const auto sources = folder.getChildFile ("sources");
    ASSERT_TRUE (sources.createDirectory());
    sox ("sources/s0.wav", 1, 3000, "sine");
    sox ("sources/s1.wav", 1, 3000, "sine");

    auto map = makeMap ("lib/nowhere", 2);
    map.removeProperty ("SaveMode", nullptr);
    const auto mapFile = folder.getChildFile ("map.xml");
    map.createXml()->writeTo (mapFile);
    const auto target = folder.getChildFile ("out");
    juce::String out;
    ASSERT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "build", mapFile.getFullPathName(), sources.getFullPathName(), target.getFullPathName() }, &out), 0) << out;
    const auto written = target.getChildFile ("map.xml");
    const auto ch1 = target.getChildFile ("lib_nowhere.ch1");
    ASSERT_TRUE (ch1.moveFileTo (folder.getChildFile ("kept.ch1")));

    const auto loop = "leads round in a loop of links (a link to itself, or links that lead to each other)";
    const auto nothing = "leads through a link to nothing";
    struct Case { const char* what; const char* linkText; const char* refusal; };
    const Case cases[] = {
        { "a link to itself", nullptr, loop },
        { "a link to nothing", "missing.wav", nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The sample is kept aside while the link stands in its place; the monolith file already is.
        ASSERT_TRUE (sources.getChildFile ("s0.wav").moveFileTo (folder.getChildFile ("kept-s0.wav")));

        for (const auto& link : { sources.getChildFile ("s0.wav"), ch1 })
            ASSERT_EQ (::symlink (c.linkText != nullptr ? c.linkText : link.getFileName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

        EXPECT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "build", mapFile.getFullPathName(), sources.getFullPathName(), folder.getChildFile ("refused").getFullPathName() }, &out), 1) << out;
        EXPECT_TRUE (out.contains ("Refused entry that " + juce::String (c.refusal) + ": s0.wav")) << out;
        EXPECT_EQ (runProgram ({ QUOR_MONOLITH_TOOL, "verify", written.getFullPathName(), target.getFullPathName() }, &out), 1) << out;
        EXPECT_TRUE (out.contains ("lib_nowhere.ch1 can't be read: it " + juce::String (c.refusal))) << out;

        ::unlink (ch1.getFullPathName().toRawUTF8());
        ::unlink (sources.getChildFile ("s0.wav").getFullPathName().toRawUTF8());
        ASSERT_TRUE (folder.getChildFile ("kept-s0.wav").moveFileTo (sources.getChildFile ("s0.wav")));
    }
}

//==============================================================================
// A map read from XML holds its numbers as text. JUCE's number reader sums an exponent's
// digits in an int, so a sample's rate given as "1e4294967306" reads as the text "0" does
// (an unsafe text is 0), never as the wrapped sum.
TEST_F (MonolithFixture, ASampleRateTextWithAHugeExponentReadsAsTheTextZero)
{
    sox ("s0.wav", 2, 3000, "noise");
    sox ("s1.wav", 1, 2000, "noise");
    const auto good = exportMap (makeMap ("m", 2));

    struct Case { const char* what; int sample; };
    const Case cases[] = { { "first sample", 0 }, { "second sample", 1 } };

    auto rateWith = [&] (int sampleIndex, const char* text)
    {
        auto map = good.createCopy();
        map.getChild (sampleIndex).setProperty ("SampleRate", text, nullptr);
        auto result = juce::Result::ok();
        auto info = open (map, result);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        auto reader = info != nullptr ? info->createMonolithReader (sampleIndex, 0) : nullptr;
        return reader != nullptr ? reader->sampleRate : -1.0;
    };

    for (const auto& c : cases)
    {
        const auto fromZero = rateWith (c.sample, "0");
        EXPECT_EQ (rateWith (c.sample, "1e4294967306"), fromZero) << c.what;
        EXPECT_EQ (rateWith (c.sample, "48000"), 48000.0) << c.what << ": a plain text still reads";
    }
}

// The tool made its tree of a map with JUCE's own conversion, which reserves whatever a binary
// attribute's count claims: "2000000000.A" took 2 GB (beyond an address space of 1 GB the tool
// died of std::bad_alloc), "-1.A" always. Both commands name the map and the reason now.
TEST (MonolithTool, RefusesAHostileMapWithItsReasonWithinBoundedMemory)
{
    const auto folder = test::createUniqueTemporaryFolder ("quor-monolith-hostile");
    const auto mapFile = folder.getChildFile ("map.xml");

    for (const auto& c : test::hostileXmlDocuments ("samplemap ID=\"lib\" SaveMode=\"0\""))
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (mapFile.replaceWithText (c.text));

        for (const auto& command : { juce::StringArray { "verify", mapFile.getFullPathName(), folder.getFullPathName() },
                                     juce::StringArray { "build", mapFile.getFullPathName(), folder.getFullPathName(),
                                                         folder.getChildFile ("out").getFullPathName() } })
        {
            SCOPED_TRACE (command[0]);
            // The address space of the tool is bounded where it can be (not under a sanitizer).
            juce::StringArray arguments;

            if (test::canLimitMemory())
                arguments.addArray ({ "/bin/sh", "-c", "ulimit -v 1048576 && exec \"$0\" \"$@\"" });

            arguments.add (QUOR_MONOLITH_TOOL);
            arguments.addArray (command);
            juce::String out;
            EXPECT_EQ (runProgram (arguments, &out, 120000), 1) << out;
            EXPECT_TRUE (out.contains ("no sample map in " + mapFile.getFullPathName())) << out;
            EXPECT_TRUE (out.contains (c.refusalPart)) << out;
        }
    }

    folder.deleteRecursively();
}

} // namespace monolith_tests
