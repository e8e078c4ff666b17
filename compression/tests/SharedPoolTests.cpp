/*
 * Loads audio, images, sample maps, MIDI files and texts through the pools of a collection and
 * checks which entry comes back, how long it stays and what listeners and the log are told. The
 * loading type decides whether a pool searches first and whether it keeps the entry after its last
 * user. Changes are posted and arrive when messages are pumped, so tests call
 * deliverPendingChanges() between steps that must be reported apart; a sample map reload reports
 * during the call instead. Images, and audio on some device types, go through a cache shared by
 * the engines of the process.
 */
#include "PoolTestFixtures.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace pool_test;
using quor::FileHandlerBase;
using Kind = quor::PoolBase::ChangeKind;

namespace shared_pool_test
{
/** An audio project with one WAV file of the given size. */
struct AudioProject : public PoolProject
{
    AudioProject()
    {
        pool().addListener (&listener);
    }

    ~AudioProject()
    {
        // A test may have reset pools itself, as ManagedPointersOutliveTheirPool does. Otherwise
        // the listener has to be detached here, because this member is destroyed before the pools
        // of the base class.
        if (pools != nullptr)
            pool().removeListener (&listener);
    }

    quor::AudioSampleBufferPool& pool() { return pools->getAudioSampleBufferPool(); }

    quor::PoolReference addWav (const juce::String& name, int channels = 2, int samples = 1000)
    {
        folder (FileHandlerBase::AudioFiles).createDirectory();
        quor::test::fixtures::writeAudioFile (folder (FileHandlerBase::AudioFiles).getChildFile (name),
                                               quor::test::fixtures::sine (channels, samples, 44100.0, 441.0, 0.5f), 44100.0);
        return reference ("{PROJECT_FOLDER}" + name, FileHandlerBase::AudioFiles);
    }

    RecordingListener listener;
};
} // namespace shared_pool_test

using shared_pool_test::AudioProject;

TEST (SharedPools, LoadingTheSameFileTwiceSharesOneEntry)
{
    AudioProject p;
    ASSERT_FALSE (p.pool().isUsingSharedCache()) << "the desktop device type keeps audio per engine";
    const auto ref = p.addWav ("kick.wav");

    auto first = p.pool().loadFromReference (ref, quor::LoadWeak);
    // Without a delivery here the two loads would reach the listener as one change, and EntryAdded
    // would be lost.
    deliverPendingChanges();
    auto second = p.pool().loadFromReference (ref, quor::LoadWeakB);
    deliverPendingChanges();

    ASSERT_TRUE (first);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (p.pool().getNumEntries(), 1);
    EXPECT_EQ (p.listener.kinds(), (std::vector<Kind> { Kind::EntryAdded, Kind::EntryChanged }));
    EXPECT_EQ (p.listener.changes.back().hashCode, ref.getHashCode());
    EXPECT_TRUE (p.listener.changes.back().onMessageThread);

    auto* buffer = first.getData();
    EXPECT_EQ (buffer->getNumChannels(), 2);
    EXPECT_EQ (buffer->getNumSamples(), 1000);
    EXPECT_NEAR (quor::test::measure::peak (*buffer, 1), 0.5f, 0.01f);
    EXPECT_EQ ((double) first.getAdditionalData()["SampleRate"], 44100.0);
    EXPECT_EQ (first.getRef().getReferenceString(), "{PROJECT_FOLDER}kick.wav");
}

TEST (SharedPools, LoadingTypesDecideSearchAndKeeping)
{
    AudioProject p;
    const auto ref = p.addWav ("snare.wav");

    {
        // NewWeak skips the search, so one reference gets two separate entries. Lookups by
        // reference then find the first of them: index 0, the entry of a.
        auto a = p.pool().loadFromReference (ref, quor::NewWeak);
        auto b = p.pool().loadFromReference (ref, quor::NewWeak);
        EXPECT_NE (a.get(), b.get());
        EXPECT_EQ (p.pool().getNumEntries(), 2);
        EXPECT_EQ (p.pool().indexOfReference (ref), 0);
        EXPECT_EQ (p.pool().getWeakReferenceToEntry (ref).get(), a.get());
    }
    EXPECT_EQ (p.pool().getNumEntries(), 0) << "weakly kept entries leave with their last user";

    // FindOnly reads no file, so after the entry has left it returns nothing, although snare.wav
    // is still on disk.
    EXPECT_FALSE (p.pool().loadFromReference (ref, quor::FindOnly));
    EXPECT_EQ (p.pool().getNumEntries(), 0);

    // The returned pointer dies at the end of the statement, so what keeps the entry from here on
    // is the pool's own hold.
    p.pool().loadFromReference (ref, quor::LoadStrong);
    EXPECT_EQ (p.pool().getNumEntries(), 1) << "a strongly kept entry stays after its user let go";
    EXPECT_TRUE (p.pool().loadFromReference (ref, quor::FindOnly));

    p.pool().loadFromReference (p.addWav ("hat.wav"), quor::LoadStrongB);
    EXPECT_EQ (p.pool().getNumEntries(), 2);

    // Two entries were kept before, ride.wav becomes the third, and crash.wav leaves as soon as
    // its temporary pointer does.
    p.pool().loadFromReference (p.addWav ("ride.wav"), 1);
    p.pool().loadFromReference (p.addWav ("crash.wav"), 42);
    EXPECT_EQ (p.pool().getNumEntries(), 3) << "type 1 keeps strongly, an unknown number loads weakly";
    EXPECT_TRUE (p.pool().areAllFilesLoaded() == false);
}

TEST (SharedPools, AMissingFileIsLoggedOnceAndChangesNothing)
{
    AudioProject p;
    const auto ref = p.reference ("{PROJECT_FOLDER}logo.wav", FileHandlerBase::AudioFiles);

    // With LoadStrong a wrongly kept entry would stay and show up in the count, which must still
    // be 0 below.
    EXPECT_FALSE (p.pool().loadFromReference (ref, quor::LoadStrong));
    deliverPendingChanges();

    EXPECT_EQ (p.host.log, juce::StringArray ("{PROJECT_FOLDER}logo.wav wasn't found."));
    EXPECT_EQ (p.pool().getNumEntries(), 0);
    EXPECT_TRUE (p.listener.changes.empty());
}

// What a project folder holds in an entry's place when it is no regular file is logged with
// that reason, in every pool: "wasn't found" sent the user looking for a file that is there.
// Loads and reloads alike; nothing at the path is changed.
TEST (SharedPools, AnEntryThatIsNoRegularFileIsLoggedWithTheReason)
{
    PoolProject p;
    using Load = std::function<bool (const quor::PoolReference&, quor::PoolLoadingType)>;
    auto& pools = *p.pools;
    // Each pool returns its own pointer type; converting to bool inside the lambdas lets one loop
    // drive all five. The additional data pool is reached through a pointer, which is not null
    // here because PoolProject asks for a text pool by default.
    const struct { int kind; const char* name; Load load; } kinds[] = {
        { FileHandlerBase::AudioFiles, "x.wav", [&] (auto& r, auto t) { return (bool) pools.getAudioSampleBufferPool().loadFromReference (r, t); } },
        { FileHandlerBase::Images, "x.png", [&] (auto& r, auto t) { return (bool) pools.getImagePool().loadFromReference (r, t); } },
        { FileHandlerBase::SampleMaps, "x.xml", [&] (auto& r, auto t) { return (bool) pools.getSampleMapPool().loadFromReference (r, t); } },
        { FileHandlerBase::MidiFiles, "x.mid", [&] (auto& r, auto t) { return (bool) pools.getMidiFilePool().loadFromReference (r, t); } },
        { FileHandlerBase::AdditionalSourceCode, "x.js", [&] (auto& r, auto t) { return (bool) pools.getAdditionalDataPool()->loadFromReference (r, t); } },
    };

    using Make = std::function<void (const juce::File&)>;
    // make puts the shape at a path that must be free, and reason is the text the log line must
    // have right after "can't be read: ". The links get a message about links, while the FIFO and
    // the folder get the one about regular files.
    const struct { const char* what; Make make; const char* reason; } shapes[] = {
        { "a FIFO", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "it is not a regular file" },
        { "a link to /dev/zero", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, "Refused entry that leads outside the target folder through a link" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "it is not a regular file" },
        { "a link that names itself", [] (const juce::File& f) { ::symlink (f.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()); },
          "Refused entry that leads round in a loop of links (a link to itself, or links that lead to each other): " },
        { "a link to nothing", [] (const juce::File& f) { ::symlink ("missing", f.getFullPathName().toRawUTF8()); }, "Refused entry that leads through a link to nothing: " },
    };

    for (const auto& k : kinds)
    {
        ASSERT_TRUE (p.folder (k.kind).createDirectory().wasOk());

        for (const auto& shape : shapes)
        {
            // A reload must refuse the same things with the same words; the shape is made anew for
            // each type.
            for (const auto type : { quor::LoadStrong, quor::ReloadStrong })
            {
                SCOPED_TRACE (juce::String (k.name) + " as " + shape.what + (type == quor::ReloadStrong ? ", reloaded" : ""));
                const auto file = p.folder (k.kind).getChildFile (k.name);
                shape.make (file);
                // Taken before the load and compared after it, to show that a refusal leaves the
                // entry on disk as it was.
                const auto before = quor::test::HostilePaths::describeEntry (file);
                const auto ref = p.reference (juce::String ("{PROJECT_FOLDER}") + k.name, k.kind);
                p.host.log.clear();

                // Opening a FIFO for reading waits for a writer. The guard lets such a reader go,
                // which turns a hang into a failed check; it captures the path by value.
                quor::test::HangGuard guard ([file] { quor::test::HostilePaths::releaseFifoReaders (file); });
                EXPECT_FALSE (k.load (ref, type));
                guard.dismiss();

                EXPECT_FALSE (guard.hasFired()) << "the pool waited for a writer of the FIFO";
                const auto log = p.host.log.joinIntoString ("\n");
                EXPECT_EQ (p.host.log.size(), 1) << log;
                EXPECT_TRUE (log.startsWith (ref.getReferenceString() + " can't be read: " + shape.reason)) << log;
                EXPECT_EQ (quor::test::HostilePaths::describeEntry (file), before);
                // The path has to be free again before the next shape is made, since mkfifo and
                // symlink fail on a name that exists.
                file.deleteRecursively();
                ::unlink (file.getFullPathName().toRawUTF8());
            }
        }
    }
}

TEST (SharedPools, ReleaseStepsPostWhatHappenedToTheEntry)
{
    AudioProject p;
    const auto weakRef = p.addWav ("a.wav");
    const auto strongRef = p.addWav ("b.wav");

    {
        auto only = p.pool().loadFromReference (weakRef, quor::LoadWeak);
        deliverPendingChanges();
        // Delivered and cleared while the pointer still holds the entry, so what is recorded after
        // the block comes from the release alone.
        p.listener.changes.clear();
    }
    deliverPendingChanges();
    EXPECT_EQ (p.listener.kinds(), std::vector<Kind> { Kind::EntryRemoved });
    EXPECT_EQ (p.pool().getNumEntries(), 0);

    auto holder = p.pool().loadFromReference (weakRef, quor::LoadWeak);
    {
        // The copy is a second user. Letting it go leaves holder with the entry, so the pool
        // reports a change and not a removal.
        auto second = holder;
        deliverPendingChanges();
        p.listener.changes.clear();
    }
    deliverPendingChanges();
    EXPECT_EQ (p.listener.kinds(), std::vector<Kind> { Kind::EntryChanged });
    EXPECT_EQ (p.pool().getNumEntries(), 1);

    // Round 0 creates the entry and round 1 finds it. In both, the release leaves the pool's
    // strong hold in place, so the report is EntryChanged.
    for (int i = 0; i < 2; ++i)
    {
        p.listener.changes.clear();
        { auto user = p.pool().loadFromReference (strongRef, quor::LoadStrong); deliverPendingChanges(); p.listener.changes.clear(); }
        deliverPendingChanges();
        EXPECT_EQ (p.listener.kinds(), std::vector<Kind> { Kind::EntryChanged }) << "round " << i;
    }

    // Letting holder go and clearing the pool both happen before the one delivery, so the listener
    // hears of a single removal.
    holder = {};
    p.listener.changes.clear();
    p.pool().clearEntries();
    deliverPendingChanges();
    EXPECT_EQ (p.listener.kinds(), std::vector<Kind> { Kind::EntryRemoved });
    EXPECT_EQ (p.listener.changes[0].hashCode, 0) << "clearing posts an empty reference";
    EXPECT_EQ (p.pool().getNumEntries(), 0);
}

TEST (SharedPools, PostsBeforeDeliveryReachListenersOnceWithTheLastChange)
{
    AudioProject p;
    const auto ref = p.addWav ("c.wav");

    auto a = p.pool().loadFromReference (ref, quor::LoadWeak);   // EntryAdded
    auto b = p.pool().loadFromReference (ref, quor::LoadWeak);   // EntryChanged
    deliverPendingChanges();
    // Two posts and one delivery give one change, and the later kind replaces the earlier.
    EXPECT_EQ (p.listener.kinds(), std::vector<Kind> { Kind::EntryChanged });
}

TEST (SharedPools, EntriesGiveTheirTextDataAndThePoolItsStatistics)
{
    AudioProject p;
    EXPECT_EQ (p.pool().getStatistics(), "Size: 0 (0.00 MB)");
    EXPECT_EQ (p.pool().getTypeIdentifier().toString(), "AudioFiles/");
    // Indices outside the list, -1 as well as 0 in an empty pool, give an empty reference and not
    // a failure.
    EXPECT_EQ (p.pool().getReferenceOfEntry (-1).getHashCode(), 0);
    EXPECT_EQ (p.pool().getReferenceOfEntry (0).getMode(), quor::PoolReference::Invalid);
    EXPECT_TRUE (p.pool().getTextDataOfEntry (3).isEmpty());
    EXPECT_TRUE (p.pool().getAdditionalDataFor (p.reference ("{PROJECT_FOLDER}none.wav", 0)).isVoid());

    // 2 channels x 131072 samples x 4 bytes = 1 MB each.
    for (auto name : { "one.wav", "two.wav", "three.wav" })
        p.pool().loadFromReference (p.addWav (name, 2, 131072), quor::LoadStrong);

    EXPECT_EQ (p.pool().getStatistics(), "Size: 3 (3.00 MB)");

    auto user = p.pool().loadFromReference (p.reference ("{PROJECT_FOLDER}two.wav", 0), quor::LoadWeak);
    EXPECT_EQ (p.pool().getTextDataOfEntry (1), juce::StringArray ({ "{PROJECT_FOLDER}two.wav", "1024.0 kB", "2" }))
        << "held by the pool's strong list and by one user";
}

TEST (SharedPools, LoopPointsOfWavAndAiffFilesBecomeAdditionalData)
{
    AudioProject p;

    struct Case { const char* file; std::unique_ptr<juce::AudioFormat> format; std::map<juce::String, juce::String> metadata; };
    // In the AIFF row Loop0StartIdentifier 1 points to the cue with identifier 1, at offset 100,
    // and Loop0EndIdentifier 2 to the one at 900. Both formats must therefore end in the same
    // loop.
    Case cases[] = {
        { "loop.wav", std::make_unique<juce::WavAudioFormat>(),
          { { "NumSampleLoops", "1" }, { "Loop0Type", "0" }, { "Loop0Start", "100" }, { "Loop0End", "900" } } },
        // AIFF loops name cue points, whose offsets hold the positions.
        { "loop.aif", std::make_unique<juce::AiffAudioFormat>(),
          { { "NumCuePoints", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "100" }, { "Cue1Identifier", "2" },
            { "Cue1Offset", "900" }, { "MidiUnityNote", "60" }, { "Loop0Type", "1" }, { "Loop0StartIdentifier", "1" },
            { "Loop0EndIdentifier", "2" } } },
    };

    for (auto& c : cases)
    {
        const auto file = p.folder (FileHandlerBase::AudioFiles).getChildFile (c.file);
        file.getParentDirectory().createDirectory();
        {
            juce::StringPairArray metadata;
            for (auto& [key, value] : c.metadata)
                metadata.set (key, value);

            // The writer owns the stream passed in. Both end with this block, which completes the
            // file's header before the pool opens it.
            std::unique_ptr<juce::AudioFormatWriter> writer (c.format->createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 24, metadata, 0));
            ASSERT_NE (writer, nullptr) << c.file;
            writer->writeFromAudioSampleBuffer (quor::test::fixtures::sine (1, 2000, 48000.0, 100.0), 0, 2000);
        }

        auto entry = p.pool().loadFromReference (p.reference ("{PROJECT_FOLDER}" + juce::String (c.file), 0), quor::LoadWeak);
        const auto data = entry.getAdditionalData();
        EXPECT_EQ ((double) data["SampleRate"], 48000.0) << c.file;
        EXPECT_TRUE ((bool) data["LoopEnabled"]) << c.file;
        EXPECT_EQ ((int) data["LoopStart"], 100) << c.file;
        EXPECT_EQ ((int) data["LoopEnd"], 900) << c.file;
    }

    // A file that is there but can't be decoded still makes an entry, with no samples and no
    // additional data. A missing file, by contrast, makes the load itself fail.
    writeText (p.folder (FileHandlerBase::AudioFiles).getChildFile ("noise.wav"), "not audio");
    auto unreadable = p.pool().loadFromReference (p.reference ("{PROJECT_FOLDER}noise.wav", 0), quor::LoadWeak);
    ASSERT_TRUE (unreadable) << "an entry with an empty buffer";
    EXPECT_EQ (unreadable.getData()->getNumSamples(), 0);
    EXPECT_TRUE (unreadable.getAdditionalData().isVoid());
}

TEST (SharedPools, ImagesAreSharedAcrossEnginesThroughTheProcessWideCache)
{
    PoolProject first, second;
    auto& pool = first.pools->getImagePool();
    ASSERT_TRUE (pool.isUsingSharedCache());

    const auto file = writePng (first.folder (FileHandlerBase::Images).getChildFile ("logo.png"), 100, 50, juce::Colours::red);
    const auto ref = first.reference ("{PROJECT_FOLDER}logo.png", FileHandlerBase::Images);

    auto a = pool.loadFromReference (ref, quor::LoadWeak);
    ASSERT_TRUE (a);
    EXPECT_EQ (pool.getNumEntries(), 0) << "cached entries are not listed";
    EXPECT_EQ (pool.loadFromReference (ref, quor::LoadWeak).get(), a.get());
    // With the shared cache even NewWeak returns the cached image, unlike the audio pool above,
    // where it made a second entry.
    EXPECT_EQ (pool.loadFromReference (ref, quor::NewWeak).get(), a.get());

    EXPECT_EQ (a.getData()->getWidth(), 100);
    EXPECT_EQ (a.getData()->getPixelAt (10, 10), juce::Colours::red);
    EXPECT_EQ (a.getAdditionalData()["Size"].toString(), "100 px x 50 px");
    EXPECT_EQ (a.getAdditionalData()["Non-retina size: "].toString(), "50 px x 25 px");
    // The image is in JUCE's own cache too, under the hash of its reference.
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (ref.getHashCode()).isValid());

    // With the file gone, the second engine can only get the image from the cache; reading it
    // would fail and be logged.
    file.deleteFile();
    auto other = second.pools->getImagePool().loadFromReference (first.reference ("{PROJECT_FOLDER}logo.png", FileHandlerBase::Images), quor::LoadWeak);
    EXPECT_EQ (other.get(), a.get()) << "the second engine reads nothing";
    EXPECT_EQ (second.pools->getImagePool().getNumEntries(), 0);
    EXPECT_TRUE (second.host.log.isEmpty());
}

TEST (SharedPools, StronglyLoadedImagesAreListedWithTheirSize)
{
    PoolProject p;
    auto& pool = p.pools->getImagePool();
    writePng (p.folder (FileHandlerBase::Images).getChildFile ("strip.png"), 100, 50, juce::Colours::blue);
    writePng (p.folder (FileHandlerBase::Images).getChildFile ("odd.png"), 33, 10, juce::Colours::blue);

    auto strip = pool.loadFromReference (p.reference ("{PROJECT_FOLDER}strip.png", 1), quor::LoadStrong);
    auto odd = pool.loadFromReference (p.reference ("{PROJECT_FOLDER}odd.png", 1), quor::LoadStrong);
    // Strong loads are listed although this pool uses the shared cache; the weak loads of the test
    // before were not.
    EXPECT_EQ (pool.getNumEntries(), 2);
    // 100 * 50 pixels at 4 bytes are 20000 bytes, and 20000 / 1024 = 19.53.
    EXPECT_EQ (pool.getTextDataOfEntry (0)[1], "19.5 kB");
    // The odd width of 33 has no whole half, so the entry carries no such size.
    EXPECT_FALSE (odd.getAdditionalData().hasProperty ("Non-retina size: "));
    EXPECT_EQ (pool.getReferenceTexts(), juce::StringArray ({ "{PROJECT_FOLDER}strip.png", "{PROJECT_FOLDER}odd.png" }));

    // Text under an image's name gives an entry with an invalid image, so a caller must test the
    // data as well as the entry.
    writeText (p.folder (FileHandlerBase::Images).getChildFile ("fake.png"), "no image");
    auto fake = pool.loadFromReference (p.reference ("{PROJECT_FOLDER}fake.png", 1), quor::LoadStrong);
    ASSERT_TRUE (fake);
    EXPECT_FALSE (fake.getData()->isValid());
}

TEST (SharedPools, LoadingAFolderListsEveryMatchingFileOnce)
{
    PoolProject p;
    auto& pool = p.pools->getImagePool();
    RecordingListener listener;
    pool.addListener (&listener);

    // Of these, the hidden file is skipped and the capital .PNG matches; sub/b.png shows that
    // sub-folders are searched.
    for (auto name : { "a.png", "sub/b.png", "c.PNG", ".hidden.png" })
        writePng (p.folder (FileHandlerBase::Images).getChildFile (name), 4, 4, juce::Colours::green);
    writeText (p.folder (FileHandlerBase::Images).getChildFile ("readme.txt"), "not an image");

    pool.loadAllFilesOfFolder();
    deliverPendingChanges();

    EXPECT_EQ (pool.getNumEntries(), 3);
    EXPECT_TRUE (pool.areAllFilesLoaded());
    EXPECT_TRUE (pool.isUsingSharedCache()) << "restored after the load";
    // Three entries were added before the first delivery, so they arrive as one change.
    EXPECT_EQ (listener.kinds(), std::vector<Kind> { Kind::EntryAdded });

    auto texts = pool.getReferenceTexts();
    // Sorted because the order in which a folder is listed is not fixed.
    texts.sort (false);
    EXPECT_EQ (texts, juce::StringArray ({ "{PROJECT_FOLDER}a.png", "{PROJECT_FOLDER}c.PNG", "{PROJECT_FOLDER}sub/b.png" }));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (pool.getTextDataOfEntry (i)[2], "1") << "kept only by the pool's strong list";

    pool.clearEntries();
    EXPECT_FALSE (pool.areAllFilesLoaded());
    pool.removeListener (&listener);
}

TEST (SharedPools, SampleMapsReloadInPlaceAndTellListenersAtOnce)
{
    PoolProject p;
    auto& pool = p.pools->getSampleMapPool();
    RecordingListener listener;
    pool.addListener (&listener);

    const auto file = writeSampleMap (p.folder (FileHandlerBase::SampleMaps).getChildFile ("piano.xml"), "piano", 12, 2);
    const auto ref = p.reference ("{PROJECT_FOLDER}piano.xml", FileHandlerBase::SampleMaps);

    auto entry = pool.loadFromReference (ref, quor::LoadWeak);
    ASSERT_TRUE (entry);
    EXPECT_EQ (pool.getTextDataOfEntry (0)[1], "0.0 kB");

    const auto info = entry.getAdditionalData();
    EXPECT_EQ (info["ID"].toString(), "piano");
    EXPECT_EQ ((int) info["Round Robin Groups"], 2);
    // The save mode 2 written above reads as "Monolith", and 0 after the reload as "Single files".
    EXPECT_EQ (info["Sample Mode"].toString(), "Monolith");
    EXPECT_EQ (info["Mic Positions"].toString(), "Close;Room");
    EXPECT_EQ ((int) info["Samples"], 12);
    deliverPendingChanges();
    listener.changes.clear();

    writeSampleMap (file, "piano", 5, 0);
    // entry is still held here, so the reload has an object to refill: the same pointer comes back
    // and its holders see 5 samples instead of 12.
    auto reloaded = pool.loadFromReference (ref, quor::ReloadWeak);

    EXPECT_EQ (reloaded.get(), entry.get());
    EXPECT_EQ (entry.getData()->getNumChildren(), 5) << "users see the new content at once";
    EXPECT_EQ (entry.getAdditionalData()["Sample Mode"].toString(), "Single files");
    // No deliverPendingChanges() comes between the reload and this check, so the change must have
    // been delivered inside loadFromReference.
    ASSERT_EQ (listener.changes.size(), 1u) << "delivered during the call";
    EXPECT_EQ (listener.changes[0].kind, Kind::EntryReloaded);
    EXPECT_EQ (listener.changes[0].hashCode, ref.getHashCode());

    file.deleteFile();
    // A reload of a file that is gone returns nothing, even as ReloadStrong, but the entry loaded
    // earlier keeps its 5 samples.
    EXPECT_FALSE (pool.loadFromReference (ref, quor::ReloadStrong));
    EXPECT_EQ (entry.getData()->getNumChildren(), 5) << "a failed reload keeps the entry";
    EXPECT_EQ (p.host.log, juce::StringArray ("{PROJECT_FOLDER}piano.xml wasn't found."));
    pool.removeListener (&listener);
}

// Sample maps in a project folder are read by the bounded XML reader: a file that JUCE's
// parser never returns from (59 bytes holding "<?x?>" hung the folder load for minutes),
// or that would exhaust it, is refused and logged with its name and reason; the others load.
TEST (SharedPools, SampleMapFilesThatHangOrExhaustTheParserAreRefusedAndNamed)
{
    PoolProject p;
    auto& pool = p.pools->getSampleMapPool();
    const auto folder = p.folder (FileHandlerBase::SampleMaps);
    writeSampleMap (folder.getChildFile ("good.xml"), "good", 3);

    juce::String deep;

    // 100 nested elements exceed the limit of 64 levels named in the expected reason.
    for (int i = 0; i < 100; ++i)
        deep << "<n>";

    struct Bad { const char* name; juce::String text; const char* reasonPart; };
    const Bad bad[] = {
        { "instruction.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<samplemap><?x?>b</samplemap>\n", "processing instruction" },
        { "bare.xml", "<?x?>", "processing instruction" },
        { "entity.xml", "<!DOCTYPE s [<!ENTITY a \"aaaa\">]><samplemap ID=\"&a;\"/>", "document type" },
        { "reference.xml", "<samplemap ID=\"&#x\"/>", "reference" },
        { "deep.xml", deep, "deeper than 64" },
        { "text.xml", "<samplemap>words</samplemap>", "text outside of attributes" },
        { "binary.xml", "<samplemap base64:Data=\"2000000000.A\"/>", "binary attribute" },
    };

    for (const auto& b : bad)
        writeText (folder.getChildFile (b.name), b.text);

    EXPECT_LT (quor::test::threadSecondsFor ([&pool] { pool.loadAllFilesOfFolder(); }), 1.0);
    // Seven refused files and one good one: a refused file still gets an entry, only without a
    // valid tree.
    ASSERT_EQ (pool.getNumEntries(), 8);

    for (const auto& b : bad)
    {
        SCOPED_TRACE (b.name);
        const auto ref = p.reference ("{PROJECT_FOLDER}" + juce::String (b.name), FileHandlerBase::SampleMaps);
        auto entry = pool.getWeakReferenceToEntry (ref);
        ASSERT_TRUE (entry);
        EXPECT_FALSE (entry.getData()->isValid()) << "the tree stays as a new entry's: invalid";

        // Stays empty when no line names this file, and the check below then fails, since no
        // reasonPart is empty.
        juce::String logged;

        for (const auto& l : p.host.log)
            if (l.startsWith ("{PROJECT_FOLDER}" + juce::String (b.name) + " was not loaded: "))
                logged = l;

        EXPECT_TRUE (logged.contains (b.reasonPart)) << logged;
    }

    // One line for each refused file and none for good.xml.
    EXPECT_EQ (p.host.log.size(), 7);
    auto good = pool.getWeakReferenceToEntry (p.reference ("{PROJECT_FOLDER}good.xml", FileHandlerBase::SampleMaps));
    ASSERT_TRUE (good);
    EXPECT_EQ (good.getData()->getNumChildren(), 3);
    // The writer counts roots up from 36, so child 1 has 37.
    EXPECT_EQ (good.getData()->getChild (1)["Root"].toString(), "37");
}

TEST (SharedPools, MidiAndTextPoolsHoldTheirFiles)
{
    PoolProject p;
    writeMidiFile (p.folder (FileHandlerBase::MidiFiles).getChildFile ("groove.mid"), 8, 480);
    auto midi = p.pools->getMidiFilePool().loadFromReference (p.reference ("{PROJECT_FOLDER}groove.mid", FileHandlerBase::MidiFiles), quor::LoadStrong);
    ASSERT_TRUE (midi);
    EXPECT_EQ (midi.getData()->getContent().getNumTracks(), 1);
    EXPECT_EQ (midi.getData()->getContent().getTimeFormat(), 480);
    // 8 quarter notes end at 3840 ticks: 3840 * 4 / 480.
    EXPECT_EQ (p.pools->getMidiFilePool().getTextDataOfEntry (0)[1], juce::String (32.0f / 1024.0f, 1) + " kB");
    EXPECT_TRUE (midi.getAdditionalData().hasProperty ("ID"));

    auto* textPool = p.pools->getAdditionalDataPool();
    ASSERT_NE (textPool, nullptr);
    writeText (p.folder (FileHandlerBase::AdditionalSourceCode).getChildFile ("shader.glsl"), "void main() {}");
    const auto ref = p.reference ("{PROJECT_FOLDER}shader.glsl", FileHandlerBase::AdditionalSourceCode);

    auto text = textPool->loadFromReference (ref);
    ASSERT_TRUE (text);
    EXPECT_EQ (text.getData()->getContent(), "void main() {}");
    EXPECT_EQ (textPool->loadFromReference (ref, quor::NewWeak).get(), text.get()) << "the text pool always searches first";
    // With its last user gone the text stays, although no strong type was asked for: the first
    // load named no type and the second used NewWeak.
    text = {};
    EXPECT_EQ (textPool->getNumEntries(), 1) << "texts from files are always kept";
    EXPECT_EQ (textPool->getTypeIdentifier().toString(), "AdditionalSourceCode/");

    // The last argument leaves the text pool out, so getAdditionalDataPool() can return null.
    EXPECT_EQ (quor::PoolCollection (p.host, p.host.project, false).getAdditionalDataPool(), nullptr);
}

TEST (SharedPools, AudioIsSharedAcrossEnginesOnlyOnPluginDeviceTypes)
{
    for (int deviceType = 0; deviceType <= 4; ++deviceType)
    {
        // Device types 2 and 4 share audio; 0, 1 and 3 keep it per engine. Images are shared on
        // each of them.
        PoolProject p (deviceType);
        EXPECT_EQ (p.pools->getAudioSampleBufferPool().isUsingSharedCache(), deviceType == 2 || deviceType == 4) << deviceType;
        EXPECT_TRUE (p.pools->getImagePool().isUsingSharedCache());
        // The kind Samples has no pool of its own and gives null; 3 is the kind of the MIDI pool.
        EXPECT_EQ (p.pools->getPoolBase (FileHandlerBase::Samples), nullptr);
        EXPECT_EQ (p.pools->getPoolBase (3), &p.pools->getMidiFilePool());
    }
}

TEST (SharedPools, AnEntryWhoseFileVanishedCanBeLoadedAgainLater)
{
    AudioProject p;
    // The file lies beside the Project folder, so the reference keeps its absolute path. Such a
    // reference is valid only while its file exists, which is what the rest of the test depends
    // on.
    const auto file = p.temp.getChildFile ("outside/pad.wav");
    file.getParentDirectory().createDirectory();
    quor::test::fixtures::writeAudioFile (file, quor::test::fixtures::sine (1, 500, 44100.0, 100.0), 44100.0);
    const quor::PoolReference ref (&p.host, file.getFullPathName(), FileHandlerBase::AudioFiles);
    ASSERT_EQ (ref.getMode(), quor::PoolReference::AbsolutePath);

    {
        auto entry = p.pool().loadFromReference (ref, quor::LoadWeak);
        ASSERT_TRUE (entry);
        // Deleted while entry is still held, so the release at the end of the block meets an
        // invalid reference and leaves the list alone.
        file.deleteFile();
    }

    EXPECT_EQ (p.pool().getNumEntries(), 1) << "the release step skips a reference whose file is gone";
    EXPECT_EQ (p.pool().getReferenceOfEntry (0).getHashCode(), 0) << "its entry died";

    // 700 samples instead of 500 prove that the file was read again and not served from the dead
    // item.
    quor::test::fixtures::writeAudioFile (file, quor::test::fixtures::sine (1, 700, 44100.0, 100.0), 44100.0);
    auto again = p.pool().loadFromReference (ref, quor::LoadWeak);
    ASSERT_TRUE (again);
    EXPECT_EQ (again.getData()->getNumSamples(), 700);
    EXPECT_EQ (p.pool().getNumEntries(), 2) << "the dead item stays listed until the pool is cleared";
    p.pool().clearEntries();
    EXPECT_EQ (p.pool().getNumEntries(), 0);
}

TEST (SharedPools, ManagedPointersOutliveTheirPool)
{
    auto p = std::make_unique<AudioProject>();
    auto entry = p->pool().loadFromReference (p->addWav ("long.wav"), quor::LoadWeak);
    // Destroys the pools while entry lives. The destructor of AudioProject allows for this by
    // testing pools for null.
    p->pools.reset();

    ASSERT_TRUE (entry) << "a strong pointer still holds its entry";
    EXPECT_EQ (entry.getData()->getNumSamples(), 1000);
    entry = {};   // releasing touches no pool
}
