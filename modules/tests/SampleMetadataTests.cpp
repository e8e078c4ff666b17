// Sample file metadata: WAV "smpl" and AIFF MARK/INST fixtures written byte by byte and
// confirmed by sndfile-info (Debian sndfile-programs), a FLAC file from the flac encoder,
// the pairs' edge cases and chunk headers that lie.
#include "modules/sampler/SampleMetadata.h"
#include "tools/audio/AudioChunkCheck.h"

#include "core/main_controller/MainController.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HangGuard.h"
#include "quor_test/HostilePaths.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

namespace sample_metadata_tests
{
using namespace quor;

/** Chunked files built by hand, so the fixtures do not come from the readers under test. */
struct ChunkWriter
{
    // The flag picks the byte order of the numbers only, little-endian for RIFF and big-endian for
    // AIFF. Chunk tags are raw characters and read the same in both.
    explicit ChunkWriter (bool littleEndianSizes) : little (littleEndianSizes) {}

    void u16 (juce::MemoryOutputStream& o, int v) const { little ? o.writeShort ((short) v) : o.writeShortBigEndian ((short) v); }
    void u32 (juce::MemoryOutputStream& o, juce::uint32 v) const { little ? o.writeInt ((int) v) : o.writeIntBigEndian ((int) v); }

    // Appends a chunk to the body. A claimedSize of zero or more replaces the size in the header
    // while the data is still written whole, so a test can make a header lie; the default -1
    // writes the true size.
    void chunk (const char* id, const juce::MemoryBlock& data, juce::int64 claimedSize = -1)
    {
        body.write (id, 4);
        u32 (body, (juce::uint32) (claimedSize >= 0 ? claimedSize : (juce::int64) data.getSize()));
        body.write (data.getData(), data.getSize());

        // Chunks start at even offsets in both containers, so odd data gets a pad byte, which the
        // size field does not count.
        if (data.getSize() & 1)
            body.writeByte (0);
    }

    juce::File writeTo (const juce::File& f, const char* container, const char* kind)
    {
        juce::MemoryOutputStream file;
        file.write (container, 4);
        // The container's size leaves out its own 8-byte header but counts the 4-byte kind. For
        // the WAV fixture the body is 24 + 68 + 4008 = 4100 bytes, the field says 4104 and the
        // file has 4112 bytes.
        u32 (file, (juce::uint32) body.getDataSize() + 4);
        file.write (kind, 4);
        file.write (body.getData(), body.getDataSize());
        f.replaceWithData (file.getData(), file.getDataSize());
        return f;
    }

    const bool little;
    juce::MemoryOutputStream body;
};

juce::MemoryBlock bytes (const std::function<void (juce::MemoryOutputStream&)>& f)
{
    juce::MemoryOutputStream o;
    f (o);
    return o.getMemoryBlock();
}

// A mono 16-bit file of 2000 silent frames with one loop. The sampler chunk comes before the
// sample data, so a test can cut the file's end and leave the loop intact. smplClaim goes to the
// sampler chunk's header alone.
juce::File writeWavWithLoop (const juce::File& f, juce::uint32 loopStart, juce::uint32 loopEnd, juce::int64 smplClaim = -1)
{
    ChunkWriter w (true);
    // The fields must agree with each other: 48000 frames of 2 bytes make 96000 bytes per second.
    w.chunk ("fmt ", bytes ([&] (auto& o) { w.u16 (o, 1); w.u16 (o, 1); w.u32 (o, 48000); w.u32 (o, 96000); w.u16 (o, 2); w.u16 (o, 16); }));
    w.chunk ("smpl", bytes ([&] (auto& o) {
        // Nine header fields: 20833 is the sample period in nanoseconds (1000000000 / 48000), 60
        // the unity note, and the 1 announces a single loop record.
        for (juce::uint32 v : { 0u, 0u, 20833u, 60u, 0u, 0u, 0u, 1u, 0u })
            w.u32 (o, v);
        // The loop record's six fields bring the chunk to 36 + 24 = 60 bytes.
        for (juce::uint32 v : { 0u, 0u, loopStart, loopEnd, 0u, 0u })
            w.u32 (o, v);
    }), smplClaim);
    juce::MemoryBlock silence (4000, true);
    w.chunk ("data", silence);
    return w.writeTo (f, "RIFF", "WAVE");
}

juce::File writeAiffWithMarkers (const juce::File& f)
{
    ChunkWriter w (false);
    w.chunk ("COMM", bytes ([&] (auto& o) {
        w.u16 (o, 1);
        w.u32 (o, 2000);
        w.u16 (o, 16);
        // The exponent 0x400e is 16398, less the bias 16383 gives 15. The mantissa has its integer
        // bit written out, so its top 16 bits, 0xbb80, read directly as 48000.
        const juce::uint8 rate48k[10] = { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 }; // 80-bit float 48000
        o.write (rate48k, 10);
    }));
    w.chunk ("MARK", bytes ([&] (auto& o) {
        // The marker count, followed by two records of 10 bytes each, makes a chunk of 22 bytes.
        w.u16 (o, 2);
        // A marker is an id, a frame position and a name with a length byte. Two letters and the
        // length make 3 bytes, so a zero pads the name to an even size.
        w.u16 (o, 1), w.u32 (o, 500), o.write ("\x02" "s1\0", 4);
        // The literal is split because "e1" are hex digits and would otherwise be taken into the
        // \x escape. The position lies beyond the 2000 frames of the file and is still expected
        // back as 9000.
        w.u16 (o, 2), w.u32 (o, 9000), o.write ("\x02" "e1\0", 4);
    }));
    w.chunk ("INST", bytes ([&] (auto& o) {
        // Base note, detune, low and high note, low and high velocity; the gain follows as a
        // 16-bit value.
        const juce::int8 notes[6] = { 60, 0, 48, 72, 1, 100 };
        o.write (notes, 6);
        w.u16 (o, 0);
        // Two loops of play mode, begin and end: the sustain loop runs from marker id 1 to marker
        // id 2, the release loop is off. The loop holds ids, not positions, so a reader has to
        // look them up in MARK.
        for (int v : { 1, 1, 2, 0, 0, 0 })
            w.u16 (o, v);
    }));
    // The 8 bytes before the samples are the chunk's offset and block size fields, both zero.
    juce::MemoryBlock ssnd (8 + 4000, true);
    w.chunk ("SSND", ssnd);
    return w.writeTo (f, "FORM", "AIFF");
}

// Returns an empty string when the program can't be run or fails, which the caller takes as a
// reason to skip.
juce::String sndfileInfo (const juce::File& f)
{
    juce::String out;
    return quor::test::runProgram ({ "sndfile-info", f.getFullPathName() }, &out) == 0 ? out : juce::String();
}

juce::StringPairArray pairs (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray p;

    for (auto [k, v] : list)
        p.set (k, v);

    return p;
}

// Lists the properties in the order they were set, so the expected strings fix that order too. An
// invalid tree and one without properties both give "", so tests that expect "" check the tree
// itself as well.
juce::String describe (const juce::ValueTree& t)
{
    juce::String s;

    for (int i = 0; i < t.getNumProperties(); ++i)
        s << t.getPropertyName (i).toString() << "=" << t[t.getPropertyName (i)].toString() << " ";

    return s.trim();
}

TEST (SampleMetadata, PairsBecomeProperties)
{
    // The rows fix these rules: a WAV loop starting at 0 does not set LoopEnabled, one starting at
    // 10 does; " 1000x" reads as 1000 and "abc" as 0; a WAV's MidiUnityNote is left out. An AIFF
    // loop goes from its identifier to the label with that id and on to the cue of the same index:
    // id 2 is CueLabel1, so Cue1Offset gives 9000. An absent or other source gives no properties.
    const std::pair<juce::StringPairArray, const char*> cases[] = {
        { pairs ({ { "MetaDataSource", "WAV" }, { "Loop0Start", "0" }, { "Loop0End", "1000" } }), "LoopStart=0 LoopEnd=1000" },
        { pairs ({ { "MetaDataSource", "WAV" }, { "Loop0Start", "10" }, { "Loop0End", " 1000x" }, { "MidiUnityNote", "64" } }),
          "LoopEnabled=1 LoopStart=10 LoopEnd=1000" },
        { pairs ({ { "MetaDataSource", "AIFF" }, { "NumCuePoints", "2" }, { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "2" },
                   { "CueLabel0Identifier", "1" }, { "Cue0Offset", "500" }, { "CueLabel1Identifier", "2" }, { "Cue1Offset", "9000" } }),
          "LoopStart=500 LoopEnd=9000" },
        { pairs ({ { "MetaDataSource", "AIFF" }, { "LowVelocity", "1" }, { "HighVelocity", "100" }, { "LowNote", "48" }, { "HighNote", "72" },
                   { "MidiUnityNote", "60" }, { "Loop0Type", "1" }, { "NumCuePoints", "1" }, { "CueLabel0Identifier", "7" }, { "Cue0Offset", "3" } }),
          "LoVel=1 HiVel=100 LoKey=48 HiKey=72 Root=60 LoopEnabled=1" },
        { pairs ({ { "MetaDataSource", "AIFF" }, { "NumCuePoints", "1000000000" }, { "Loop0StartIdentifier", "1" }, { "CueLabel0Identifier", "1" },
                   { "Cue0Offset", "abc" } }),
          "LoopStart=0" },
        { pairs ({ { "Loop0Start", "5" }, { "LowNote", "3" } }), "" },
        { pairs ({ { "MetaDataSource", "FLAC" }, { "Loop0Start", "5" } }), "" },
    };

    for (auto& [metadata, expected] : cases)
    {
        const auto tree = sample_metadata::createSampleMetadataTree (metadata);
        EXPECT_TRUE (tree.hasType ("Metadata"));
        EXPECT_EQ (describe (tree), expected) << metadata.getDescription();
    }
}

TEST (SampleMetadata, ManyCuesAreReadInLinearTime)
{
    // As an AIFF reader delivers 20,000 markers: four pairs each, the loop's end on the last.
    std::map<juce::String, juce::String> m { { "MetaDataSource", "AIFF" }, { "NumCuePoints", "1000000000" },
                                             { "Loop0StartIdentifier", "1" }, { "Loop0EndIdentifier", "20000" } };

    for (int i = 0; i < 20000; ++i)
    {
        // Ids start at 1 and indices at 0, so the loop's end, id 20000, is at index 19999 with
        // offset 199990.
        const auto id = juce::String (i + 1), cue = "Cue" + juce::String (i), label = "CueLabel" + juce::String (i);
        m[cue + "Identifier"] = id;
        m[cue + "Offset"] = juce::String (i * 10);
        m[label + "Identifier"] = id;
        m[label + "Text"] = "m" + id;
    }

    // Filled from the map in one call, since set() searches the keys already held and 80,000
    // single calls would be slow in themselves.
    juce::StringPairArray pairs;
    pairs.addMap (m);
    EXPECT_EQ (describe (sample_metadata::createSampleMetadataTree (pairs)), "LoopStart=0 LoopEnd=199990");
}

struct MetadataFiles : public ::testing::Test
{
    void SetUp() override
    {
        folder = quor::test::createUniqueTemporaryFolder ("metadata_tests");
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
    juce::AudioFormatManager formats;
};

TEST_F (MetadataFiles, FixturesConfirmedBySndfileInfo)
{
    const auto wav = writeWavWithLoop (folder.getChildFile ("loop.wav"), 100, 1000);
    const auto wavFromZero = writeWavWithLoop (folder.getChildFile ("zero.wav"), 0, 1000);
    const auto aiff = writeAiffWithMarkers (folder.getChildFile ("marks.aif"));

    const auto info = sndfileInfo (wav), aiffInfo = sndfileInfo (aiff);

    // Without the tool nothing below runs, the checks of the reader included.
    if (info.isEmpty() || aiffInfo.isEmpty())
        GTEST_SKIP() << "sndfile-info is missing (run scripts/setup.sh)";

    // The tool pads its output into columns, so spaces and line ends are removed and neighbouring
    // fields can be matched as one text.
    const auto squash = [] (const juce::String& s) { return s.removeCharacters (" \r\n"); };
    EXPECT_TRUE (squash (info).contains ("LoopCount:1")) << info;
    EXPECT_TRUE (squash (info).contains ("Start:100End:1000")) << info;
    EXPECT_TRUE (squash (sndfileInfo (wavFromZero)).contains ("Start:0End:1000"));
    EXPECT_TRUE (squash (aiffInfo).contains ("MarkID:1Position:500")) << aiffInfo;
    EXPECT_TRUE (squash (aiffInfo).contains ("MarkID:2Position:9000")) << aiffInfo;
    EXPECT_TRUE (squash (aiffInfo).contains ("BaseNote:60")) << aiffInfo;
    EXPECT_TRUE (squash (aiffInfo).contains ("LowNote:48")) << aiffInfo;
    EXPECT_TRUE (squash (aiffInfo).contains ("HighVel.:100")) << aiffInfo;
    EXPECT_TRUE (squash (aiffInfo).contains ("begin:1")) << aiffInfo;

    EXPECT_EQ (describe (sample_metadata::readMetadata (formats, wav)), "LoopEnabled=1 LoopStart=100 LoopEnd=1000");
    EXPECT_EQ (describe (sample_metadata::readMetadata (formats, wavFromZero)), "LoopStart=0 LoopEnd=1000");
    EXPECT_EQ (describe (sample_metadata::readMetadata (formats, aiff)), "LoVel=1 HiVel=100 LoKey=48 HiKey=72 Root=60 LoopEnabled=1 LoopStart=500 LoopEnd=9000");

    // Through the engine's sound pool, with the reference kept.
    MainController mc;
    const auto tree = sample_metadata::parseSampleFile (mc, aiff.getFullPathName());
    // parseSampleFile adds the FileName property, which the trees of readMetadata above don't
    // have.
    EXPECT_EQ (tree["FileName"].toString(), aiff.getFullPathName());
    EXPECT_EQ ((int) tree["LoopEnd"], 9000);
    EXPECT_FALSE (sample_metadata::parseSampleFile (mc, folder.getChildFile ("none.wav").getFullPathName()).isValid());
}

TEST_F (MetadataFiles, FlacGivesATreeWithoutProperties)
{
    // The source has a loop, yet the tree of the encoded file is expected to hold the file name
    // alone.
    const auto wav = writeWavWithLoop (folder.getChildFile ("source.wav"), 100, 1000);
    const auto flac = folder.getChildFile ("source.flac");

    if (quor::test::runProgram ({ "flac", "-s", "-f", "-o", flac.getFullPathName(), wav.getFullPathName() }) != 0)
        GTEST_SKIP() << "flac is missing (run scripts/setup.sh)";

    MainController mc;
    const auto tree = sample_metadata::parseSampleFile (mc, flac.getFullPathName());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (describe (tree), "FileName=" + flac.getFullPathName());
}

TEST_F (MetadataFiles, ChunkHeadersThatLieAreRefused)
{
    // A sampler chunk claiming 4 GB would make the reader allocate that much.
    const auto lying = writeWavWithLoop (folder.getChildFile ("lying.wav"), 1, 2, 0xfffffff0);
    EXPECT_FALSE (sample_metadata::readMetadata (formats, lying).isValid());

    // Sample data cut short is a truncated file, still read.
    auto good = writeWavWithLoop (folder.getChildFile ("cut.wav"), 5, 50);
    juce::MemoryBlock data;
    good.loadFileAsData (data);
    // The cut falls into the silence at the end (4112 bytes become 3112), while the headers keep
    // their old sizes.
    data.setSize (data.getSize() - 1000);
    good.replaceWithData (data.getData(), data.getSize());
    EXPECT_EQ (describe (sample_metadata::readMetadata (formats, good)), "LoopEnabled=1 LoopStart=5 LoopEnd=50");

    // A marker count the chunk can't hold (the fuzzer's find: 65535 markers in 22 bytes).
    const auto aiff = writeAiffWithMarkers (folder.getChildFile ("marks.aif"));
    // Read once unchanged, so that the refusal below can only come from the altered count.
    EXPECT_TRUE (sample_metadata::readMetadata (formats, aiff).isValid());
    juce::MemoryBlock data2;
    aiff.loadFileAsData (data2);
    auto* b = static_cast<char*> (data2.getData());
    auto* mark = std::search (b, b + data2.getSize(), "MARK", "MARK" + 4);
    ASSERT_NE (mark, b + data2.getSize());
    // The count follows the tag and the size, 4 bytes each. Setting both its bytes turns 2 into
    // 65535.
    mark[8] = mark[9] = (char) 0xff;
    aiff.replaceWithData (data2.getData(), data2.getSize());
    EXPECT_FALSE (sample_metadata::readMetadata (formats, aiff).isValid());

    // A chunk whose header starts inside the RIFF and ends past it is read whole by JUCE's
    // reader (the fuzzer's find: a 195-byte file's sampler chunk reserved 4 GB), so it gets
    // the checks of any chunk: a lying one is refused, a true one still read.
    for (const auto claimed : { (juce::uint32) 0xfdfd6d66, (juce::uint32) 60 })
    {
        const auto across = writeWavWithLoop (folder.getChildFile ("across.wav"), 5, 50);
        juce::MemoryBlock bytes;
        across.loadFileAsData (bytes);
        // One byte more than the true size: the RIFF of 4112 bytes now ends at 4113, just after
        // the first byte of the chunk appended below.
        const auto riffSize = (juce::uint32) (bytes.getSize() - 8 + 1);
        juce::MemoryOutputStream out;
        out << bytes;
        out.write ("smpl", 4);
        out.writeInt ((int) claimed);
        // 60 bytes do follow the header, so the claim of 60 is true and the other one lies.
        out.writeRepeatedByte (0, 60);
        auto file = out.getMemoryBlock();
        file.copyFrom (&riffSize, 4, 4);
        ASSERT_TRUE (across.replaceWithData (file.getData(), file.getSize()));
        EXPECT_EQ (sample_metadata::readMetadata (formats, across).isValid(), claimed == 60) << claimed;
    }

    // An empty stream has no chunk to object to, and the check passes it.
    juce::MemoryInputStream empty (nullptr, 0, false);
    AudioChunkCheck::Layout layout;
    EXPECT_TRUE (AudioChunkCheck::check (empty, layout).wasOk());
}

TEST_F (MetadataFiles, SampleFilesThatAreNoRegularFilesOrOverReadAreRefused)
{
    // Scripts and sample maps name any path: a device, a FIFO or a folder is never opened.
    const auto paths = quor::test::HostilePaths::make (folder, "x.wav", 0);

    // A reader that blocks in the FIFO's open after all is let go on, so the test fails instead of hanging.
    quor::test::HangGuard fifoGuard ([f0 = paths.fifo] { quor::test::HostilePaths::releaseFifoReaders (f0); });

    for (const auto& [what, file] : paths.all())
    {
        if (file == paths.oversized)
            continue; // sample files have no cap of their own: the chunk check bounds them

        // Counting the bytes read tells a file refused up front from one refused after reading it.
        const auto before = quor::test::bytesReadByProcess();
        EXPECT_FALSE (sample_metadata::readMetadata (formats, file).isValid()) << what;
        EXPECT_LT (quor::test::bytesReadByProcess() - before, 64 * 1024) << what << ": refused before reading";
    }

    // The fuzzer's AIFC: its category chunk ends a byte after a record, so JUCE's reader
    // tested three bytes past it. The shared chunk check refuses it before the reader runs.
    const auto finding = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                             .getChildFile ("modules/fuzz/findings/quor-fuzz-samplemetadata/aifc-category-overread.aifc");
    // Must exist, or a missing file could pass for a refused one.
    ASSERT_TRUE (finding.existsAsFile()) << finding.getFullPathName();
    EXPECT_FALSE (sample_metadata::readMetadata (formats, finding).isValid());

    fifoGuard.dismiss();
    // A read that the guard had to free could still end in an invalid tree, so the loop's checks
    // alone would not show that it blocked.
    EXPECT_FALSE (fifoGuard.hasFired()) << "a reader waited for a writer of the FIFO";
}

} // namespace sample_metadata_tests
