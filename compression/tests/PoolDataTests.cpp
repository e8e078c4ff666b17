#include "PoolTestFixtures.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/MemoryLimit.h"
#include "tools/platform/RegularFile.h"

#include "emptyPoolDataFrame.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <unistd.h>

using namespace pool_test;
using quor::FileHandlerBase;
using Kind = quor::PoolBase::ChangeKind;

namespace pool_data_test
{
juce::MemoryBlock writePoolData (quor::PoolBase& pool)
{
    juce::MemoryBlock data;
    juce::MemoryOutputStream out (data, false);
    EXPECT_TRUE (pool.getDataProvider().writePool (out).wasOk());
    out.flush();
    return data;
}

juce::Result restore (quor::PoolBase& pool, const juce::MemoryBlock& data)
{
    // The pool keeps the stream for its chunks: the stream holds a copy of the data.
    return pool.getDataProvider().restorePool (new juce::MemoryInputStream (data, true));
}

/** A project whose pools were filled from files, and a second one (no files)
    restored from the first one's pool data. */
struct ExportedProject
{
    ExportedProject()
    {
        writeSampleMap (source.folder (FileHandlerBase::SampleMaps).getChildFile ("piano.xml"), "piano", 12, 2);
        writeSampleMap (source.folder (FileHandlerBase::SampleMaps).getChildFile ("kit/drums.xml"), "drums", 3);
        writePng (source.folder (FileHandlerBase::Images).getChildFile ("logo.png"), 64, 32, juce::Colours::orange);
        writeMidiFile (source.folder (FileHandlerBase::MidiFiles).getChildFile ("groove.mid"), 4, 960);

        source.pools->getSampleMapPool().loadAllFilesOfFolder();
        source.pools->getImagePool().loadAllFilesOfFolder();
        source.pools->getMidiFilePool().loadAllFilesOfFolder();

        for (int kind : { FileHandlerBase::SampleMaps, FileHandlerBase::Images, FileHandlerBase::MidiFiles })
        {
            auto& pool = *source.pools->getPoolBase (kind);
            EXPECT_TRUE (restore (*target.pools->getPoolBase (kind), writePoolData (pool)).wasOk());
        }
    }

    PoolProject source, target;
};
} // namespace pool_data_test

using namespace pool_data_test;

TEST (PoolData, AnEmptyPoolIsAHeaderOfTwentyBytesHoldingAnEmptyPoolDataTree)
{
    PoolProject p;
    const auto data = writePoolData (p.pools->getImagePool());

    // 8 length bytes, then magic (4), descriptor (1), content size (1), block header (3)
    // and the 11 bytes of the tree: "PoolData", its zero byte, two zero counts.
    ASSERT_EQ (data.getSize(), 28u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (data.getData()), 20);

    juce::MemoryBlock frame (static_cast<const char*> (data.getData()) + 8, 20);
    EXPECT_EQ (frame, juce::MemoryBlock (compression_test_data::emptyPoolDataFrame, compression_test_data::emptyPoolDataFrameSize))
        << "the tool makes the same block from <PoolData/>";

    juce::ValueTree tree;
    ASSERT_TRUE (zstd::ZCompressor<zstd::NoDictionaryProvider<void>>().expand (frame, tree).wasOk());
    EXPECT_EQ (tree.getType().toString(), "PoolData");
    EXPECT_EQ (tree.getNumChildren(), 0);
    EXPECT_EQ (tree.getNumProperties(), 0);

    juce::MemoryOutputStream embedded;
    embedded.writeInt64 ((juce::int64) compression_test_data::emptyPoolDataFrameSize);
    embedded.write (compression_test_data::emptyPoolDataFrame, compression_test_data::emptyPoolDataFrameSize);

    PoolProject other;
    ASSERT_TRUE (restore (other.pools->getSampleMapPool(), embedded.getMemoryBlock()).wasOk());
    EXPECT_EQ (other.pools->getSampleMapPool().getDataProvider().getRootTree().getType().toString(), "PoolData");
    other.pools->getSampleMapPool().loadAllEmbeddedEntries();
    EXPECT_EQ (other.pools->getSampleMapPool().getNumEntries(), 0);
    EXPECT_TRUE (other.pools->getSampleMapPool().getListOfAllReferences().isEmpty());
}

TEST (PoolData, EveryKindComesBackFromPoolData)
{
    ExportedProject p;

    auto& maps = p.target.pools->getSampleMapPool();
    RecordingListener listener;
    maps.addListener (&listener);
    maps.loadAllEmbeddedEntries();
    deliverPendingChanges();
    EXPECT_EQ (listener.kinds(), std::vector<Kind> { Kind::EntryAdded });
    maps.removeListener (&listener);

    ASSERT_EQ (maps.getNumEntries(), 2);
    auto piano = maps.loadFromReference (p.source.reference ("{PROJECT_FOLDER}piano.xml", FileHandlerBase::SampleMaps), quor::FindOnly);
    ASSERT_TRUE (piano);
    EXPECT_TRUE (piano.getData()->isEquivalentTo (*p.source.pools->getSampleMapPool()
                                                       .loadFromReference (p.source.reference ("{PROJECT_FOLDER}piano.xml", 2), quor::FindOnly)
                                                       .getData()));
    EXPECT_EQ (piano.getAdditionalData()["Sample Mode"].toString(), "Monolith") << "the item's metadata";
    EXPECT_FALSE (piano.getAdditionalData().hasProperty ("ID"));
    EXPECT_FALSE (piano.getAdditionalData().hasProperty ("HashCode"));
    EXPECT_TRUE (piano.getRef().isEmbeddedReference());
    EXPECT_EQ (piano.getRef().getFile(), juce::File());

    auto image = p.target.pools->getImagePool().loadFromReference (p.target.reference ("{PROJECT_FOLDER}logo.png", 1), quor::LoadWeak);
    ASSERT_TRUE (image);
    EXPECT_EQ (image.getData()->getWidth(), 64);
    EXPECT_EQ (image.getData()->getPixelAt (3, 3), juce::Colours::orange);
    EXPECT_EQ (image.getAdditionalData()["Size"].toString(), "64 px x 32 px");

    auto& midiPool = p.target.pools->getMidiFilePool();
    midiPool.loadAllEmbeddedEntries();
    ASSERT_EQ (midiPool.getNumEntries(), 1);
    auto midi = midiPool.loadFromReference (midiPool.getReferenceOfEntry (0), quor::FindOnly);
    EXPECT_EQ (midi.getData()->getContent().getTimeFormat(), 960);
    EXPECT_EQ (midi.getData()->getContent().getTrack (0)->getNumEvents(),
               8 + 1) << "four notes and the end-of-track event";

    EXPECT_TRUE (p.target.host.log.isEmpty());
}

TEST (PoolData, TextsAndAudioComeBackFromPoolData)
{
    PoolProject source, target;
    auto* texts = source.pools->getAdditionalDataPool();
    writeText (source.folder (FileHandlerBase::AdditionalSourceCode).getChildFile ("fx.glsl"), "uniform float iTime;");
    texts->loadFromReference (source.reference ("{PROJECT_FOLDER}fx.glsl", FileHandlerBase::AdditionalSourceCode));
    ASSERT_TRUE (restore (*target.pools->getAdditionalDataPool(), writePoolData (*texts)).wasOk());
    target.pools->getAdditionalDataPool()->loadAllEmbeddedEntries();
    EXPECT_EQ (target.pools->getAdditionalDataPool()->getWeakReferenceToEntry (
                   target.reference ("{PROJECT_FOLDER}fx.glsl", FileHandlerBase::AdditionalSourceCode)).getData()->getContent(),
               "uniform float iTime;");

    // Audio without a source file is stored as FLAC; 24 bits keep the signal to within 2^-23.
    const auto sine = quor::test::fixtures::sine (2, 3000, 44100.0, 1000.0, 0.7f);
    juce::MemoryOutputStream flac;
    quor::PoolBase::DataProvider::Compressor compressor;
    compressor.write (flac, sine, juce::File());

    juce::AudioBuffer<float> decoded;
    juce::var info;
    const auto read = compressor.read (std::make_unique<juce::MemoryInputStream> (flac.getMemoryBlock(), true), decoded,
                                       target.pools->getAudioSampleBufferPool().getFormatManager(), info,
                                       quor::PoolAudioDecoder::maxDecodedBytesPerPool);
    ASSERT_TRUE (read.wasOk()) << read.getErrorMessage();
    ASSERT_EQ (decoded.getNumChannels(), 2);
    ASSERT_EQ (decoded.getNumSamples(), 3000);

    for (int i = 0; i < 3000; i += 37)
        ASSERT_NEAR (decoded.getSample (1, i), sine.getSample (1, i), 1.0e-6f) << i;

    EXPECT_EQ ((double) info["SampleRate"], 44100.0);
    EXPECT_FALSE ((bool) info["LoopEnabled"]);
}

TEST (PoolData, AReferenceNamedByThePoolDataIsServedFromIt)
{
    ExportedProject p;
    auto& maps = p.target.pools->getSampleMapPool();

    // The target project has a file of the same name with other content.
    writeSampleMap (p.target.folder (FileHandlerBase::SampleMaps).getChildFile ("piano.xml"), "other", 1);
    const auto fileRef = p.target.reference ("{PROJECT_FOLDER}piano.xml", FileHandlerBase::SampleMaps);
    ASSERT_EQ (fileRef.getMode(), quor::PoolReference::ProjectPath);

    auto entry = maps.loadFromReference (fileRef, quor::LoadWeak);
    ASSERT_TRUE (entry);
    EXPECT_EQ (entry.getData()->getNumChildren(), 12);
    EXPECT_EQ (entry.getRef().getMode(), quor::PoolReference::EmbeddedResource);
    EXPECT_EQ (entry.getRef().getFile(), juce::File());

    auto references = maps.getListOfAllReferences();
    ASSERT_EQ (references.size(), 2) << "loaded and embedded, listed once";
    EXPECT_EQ (references[0].getHashCode(), fileRef.getHashCode()) << "at its loaded position";
}

TEST (PoolData, NoCacheEntriesBelongOnlyToTheirCaller)
{
    ExportedProject p;
    auto& maps = p.target.pools->getSampleMapPool();
    RecordingListener listener;
    maps.addListener (&listener);

    juce::WeakReference<quor::PoolEntry<juce::ValueTree>> watcher;
    {
        auto only = maps.loadFromReference (p.target.reference ("{PROJECT_FOLDER}kit/drums.xml", 2), quor::NoCache);
        ASSERT_TRUE (only);
        EXPECT_EQ (only.get()->getReferenceCount(), 1);
        watcher = only.get();
        EXPECT_EQ (maps.getNumEntries(), 0);
    }

    deliverPendingChanges();
    EXPECT_EQ (watcher.get(), nullptr) << "released with its only holder";
    EXPECT_TRUE (listener.changes.empty());
    maps.removeListener (&listener);
}

TEST (PoolData, DamagedPoolDataIsRefusedAndServesNothing)
{
    ExportedProject p;
    const auto good = writePoolData (p.source.pools->getSampleMapPool());

    auto withHeaderLength = [&] (juce::int64 length) {
        auto copy = good;
        const auto littleEndian = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) length);
        copy.copyFrom (&littleEndian, 0, sizeof (littleEndian));
        return copy;
    };

    auto damagedFrame = good;
    damagedFrame[9] ^= 0x7f;

    const juce::MemoryBlock cases[] = { juce::MemoryBlock(), juce::MemoryBlock (good.getData(), 5),
                                        juce::MemoryBlock (good.getData(), 20), withHeaderLength (-5),
                                        withHeaderLength (1LL << 40), withHeaderLength (0), damagedFrame };

    int index = 0;
    for (auto& data : cases)
    {
        PoolProject target;
        auto& maps = target.pools->getSampleMapPool();
        EXPECT_TRUE (restore (maps, data).failed()) << "case " << index;
        EXPECT_FALSE (maps.getDataProvider().getRootTree().isValid()) << "case " << index;
        EXPECT_EQ (maps.getDataProvider().createInputStream ("{PROJECT_FOLDER}piano.xml"), nullptr) << "case " << index++;
        EXPECT_TRUE (maps.getListOfAllReferences().isEmpty());
    }

    // Chunks cut off: the items are listed, but their bytes are gone.
    PoolProject target;
    auto& maps = target.pools->getSampleMapPool();
    const auto headerEnd = 8 + (size_t) juce::ByteOrder::littleEndianInt64 (good.getData());
    ASSERT_TRUE (restore (maps, juce::MemoryBlock (good.getData(), headerEnd)).wasOk());
    EXPECT_FALSE (maps.loadFromReference (target.reference ("{PROJECT_FOLDER}kit/drums.xml", 2), quor::LoadWeak));
    EXPECT_TRUE (target.host.log.isEmpty()) << "an embedded miss logs nothing";
}

namespace pool_data_test
{
/** The pool data with a hole of holeBytes (a sparse stretch that takes no disk) between its
    header and its chunks, every item's chunk moved past the hole: a file of that size whose
    entries lie at its end. */
juce::File writeWithHole (const juce::MemoryBlock& data, juce::int64 holeBytes, const juce::File& file)
{
    const auto headerLength = (size_t) juce::ByteOrder::littleEndianInt64 (data.getData());
    juce::ValueTree tree;
    zstd::ZCompressor<zstd::NoDictionaryProvider<void>> compressor;
    EXPECT_TRUE (compressor.expand (juce::MemoryBlock (static_cast<const char*> (data.getData()) + 8, headerLength), tree).wasOk());

    for (auto item : tree)
        for (const auto* key : { "ChunkStart", "ChunkEnd" })
            item.setProperty (key, (juce::int64) item[key] + holeBytes, nullptr);

    juce::MemoryBlock header;
    EXPECT_TRUE (compressor.compress (tree, header).wasOk());

    {
        juce::FileOutputStream out (file);
        EXPECT_TRUE (out.openedOk());
        out.writeInt64 ((juce::int64) header.getSize());
        out.write (header.getData(), header.getSize());
        out.flush();
    }

    // The hole, then the chunks as they were.
    const auto chunksAt = (juce::int64) (8 + header.getSize()) + holeBytes;
    EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) chunksAt), 0);
    juce::FileOutputStream out (file);
    out.setPosition (chunksAt);
    out.write (static_cast<const char*> (data.getData()) + 8 + headerLength, data.getSize() - 8 - headerLength);
    return file;
}
} // namespace pool_data_test

// A product's pool file of hundreds of MB is read as its entries are asked for: its header and
// index first, each entry's bytes when the entry loads. It was read whole into memory (a pool
// file of 300 MB took 300 MB before an entry loaded), so an instrument's images or sample
// maps cost their file's size in every instance. Entries at the file's end still load, and a
// file cut short while open serves no entry it no longer holds.
TEST (PoolData, APoolFileIsReadAsItsEntriesAreAskedFor)
{
    ExportedProject p;
    compression_test::TemporaryFolder temp;
    constexpr juce::int64 hole = 300LL * 1024 * 1024;
    const auto file = writeWithHole (writePoolData (p.source.pools->getSampleMapPool()), hole, temp.folder.getChildFile ("SampleMapResources.dat"));
    ASSERT_GT (file.getSize(), hole);

    // Restored from the file as the plug-in opens it, and both maps loaded, within 64 MB.
    const auto loadBoth = [file]
    {
        PoolProject target;
        auto& maps = target.pools->getSampleMapPool();
        auto refusal = quor::RegularFile::Refusal::none;

        if (maps.getDataProvider().restorePool (quor::RegularFile::open (file, refusal).release()).failed())
            throw std::runtime_error ("not restored");

        const auto piano = maps.loadFromReference (target.reference ("{PROJECT_FOLDER}piano.xml", 2), quor::LoadWeak);
        const auto drums = maps.loadFromReference (target.reference ("{PROJECT_FOLDER}kit/drums.xml", 2), quor::LoadWeak);

        if (! piano || piano.getData()->getNumChildren() != 12 || ! drums || drums.getData()->getNumChildren() != 3)
            throw std::runtime_error ("an entry did not load");
    };

    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "the address space cannot be limited here";

    EXPECT_NO_THROW (loadBoth());
    EXPECT_TRUE (quor::test::runsWithinMemory (64 * 1024 * 1024, loadBoth)) << "the pool file was read whole";

    // Cut short after the restore: the entries past the cut are damaged, not served.
    PoolProject target;
    auto& maps = target.pools->getSampleMapPool();
    auto refusal = quor::RegularFile::Refusal::none;
    ASSERT_TRUE (maps.getDataProvider().restorePool (quor::RegularFile::open (file, refusal).release()).wasOk());
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) hole), 0);
    EXPECT_EQ (maps.getDataProvider().createInputStream ("{PROJECT_FOLDER}piano.xml"), nullptr);
    EXPECT_FALSE (maps.loadFromReference (target.reference ("{PROJECT_FOLDER}kit/drums.xml", 2), quor::LoadWeak));
}

namespace pool_data_test
{
/** Keeps at most a given number of bytes and refuses the rest, so that a copy that would not
    end stops there. */
struct BoundedOutput : public juce::OutputStream
{
    explicit BoundedOutput (size_t maxBytes) : room (maxBytes) {}

    bool write (const void* data, size_t numBytes) override
    {
        if (bytes.getSize() + numBytes > room)
            return false;

        bytes.append (data, numBytes);
        return true;
    }

    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return (juce::int64) bytes.getSize(); }

    size_t room;
    juce::MemoryBlock bytes;
};
} // namespace pool_data_test

// An audio or image entry's file is copied into the pool data only when it is a regular file
// within the most a reader takes into memory: a FIFO in its place waited for a writer and held
// the pool's build, and a link to /dev/zero or a larger file was copied until memory ran out;
// each now writes the entry's own encoding, as for an entry that has no file, and so does a
// copy that ends short (it wrote the encoding after the bytes it had copied). A regular file
// is copied as it is.
TEST (PoolData, AnEntryFileThatIsNoRegularFileIsEncodedInsteadOfCopied)
{
    compression_test::TemporaryFolder temp;
    const auto hostile = quor::test::HostilePaths::make (temp.folder, "entry", 1 << 20);
    const auto regular = temp.folder.getChildFile ("regular.bin");
    ASSERT_TRUE (regular.replaceWithText ("the bytes of the file"));
    const quor::PoolBase::DataProvider::Compressor compressor;

    juce::AudioBuffer<float> buffer (1, 64);
    buffer.clear();
    juce::Image image (juce::Image::RGB, 4, 4, true);

    struct Kind
    {
        const char* name;
        std::function<void (juce::OutputStream&, const juce::File&)> write;
    };

    const Kind kinds[] = {
        { "audio", [&] (juce::OutputStream& out, const juce::File& f) { compressor.write (out, buffer, f); } },
        { "image", [&] (juce::OutputStream& out, const juce::File& f) { compressor.write (out, image, f); } },
    };

    // One byte more than a reader takes into memory, sparse: it takes no room on the disk.
    const auto huge = quor::test::HostilePaths::make (temp.folder, "huge", quor::RegularFile::maxBytesInMemory).oversized;

    // A kernel file says it holds 4096 bytes and gives a few: its copy ends short, after bytes
    // were copied, and only the entry's own encoding may stand in the pool then.
    const auto endsShort = temp.folder.getChildFile ("ends-short.bin");
    ASSERT_TRUE (juce::File ("/sys/kernel/uevent_seqnum").createSymbolicLink (endsShort, true));

    std::vector<std::pair<const char*, juce::File>> sources {
        { "a FIFO", hostile.fifo }, { "a link to /dev/zero", hostile.deviceLink }, { "a folder", hostile.folder },
        { "a missing file", temp.folder.getChildFile ("missing") }, { "a link loop", hostile.linkLoop },
        { "a file larger than a reader takes into memory", huge },
    };

    if (quor::RegularFile::isRegularFile (endsShort) && endsShort.getSize() > endsShort.loadFileAsString().length())
        sources.push_back ({ "a file that ends before its size", endsShort });

    constexpr size_t room = 4 << 20;

    for (const auto& kind : kinds)
    {
        pool_data_test::BoundedOutput encoded (room);
        kind.write (encoded, juce::File());
        ASSERT_GT (encoded.bytes.getSize(), 0u) << kind.name;

        for (const auto& [what, source] : sources)
        {
            SCOPED_TRACE (juce::String (kind.name) + ", " + what);
            pool_data_test::BoundedOutput out (room);
            quor::test::HangGuard guard ([fifo = hostile.fifo] { quor::test::HostilePaths::releaseFifoReaders (fifo); });
            kind.write (out, source);
            guard.dismiss();

            EXPECT_FALSE (guard.hasFired()) << "the copy waited for a writer";
            EXPECT_TRUE (out.bytes == encoded.bytes) << out.bytes.getSize() << " bytes, not the entry's own encoding";
        }

        pool_data_test::BoundedOutput copied (room);
        kind.write (copied, regular);
        EXPECT_EQ (copied.bytes.toString(), "the bytes of the file") << kind.name;
    }
}
