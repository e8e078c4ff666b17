// The lossless format against outside tools: sox makes the fixtures and gives their raw
// samples, flac gives the size to compare with; reads of any range, damaged files, the
// codec buffer and the command-line tool.

#include "lossless_codec/codec/CodecSampleBuffer.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/HostileSoundFiles.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <random>

namespace vorc_tests
{
using quor::test::isProgramAvailable;
using quor::test::runProgram;

bool haveTool (const char* name)
{
    return isProgramAvailable ({ name, "--version" });
}

/** The file's samples as sox writes them raw: signed little-endian integers, interleaved. */
std::vector<std::int32_t> soxRawSamples (const juce::File& f, int bits)
{
    const juce::TemporaryFile rawFile (".raw");
    const auto raw = rawFile.getFile();
    juce::String out;
    EXPECT_EQ (runProgram ({ "sox", f.getFullPathName(), "-t", "raw", "-e", "signed-integer", "-b", juce::String (bits), "-L", raw.getFullPathName() }, &out), 0) << out;

    juce::MemoryBlock mb;
    raw.loadFileAsData (mb);
    // Three bytes per sample at 24 bits, so 6 bytes of raw data are 2 samples. The files are
    // interleaved, so a stereo file gives twice as many samples as it has frames.
    const int bytes = bits / 8;
    std::vector<std::int32_t> samples (mb.getSize() / (size_t) bytes);
    const auto* p = static_cast<const std::uint8_t*> (mb.getData());

    for (size_t i = 0; i < samples.size(); ++i)
    {
        std::uint32_t v = 0;

        for (int b = 0; b < bytes; ++b)
            v |= (std::uint32_t) p[i * (size_t) bytes + (size_t) b] << (8 * b);

        // Extends the sign: the sample's top bit moves to bit 31 and the arithmetic shift copies
        // it back down. At 16 bits 0xFFFF becomes 0xFFFF0000 and then -1; without this step it
        // would be 65535.
        samples[i] = (std::int32_t) (v << (32 - bits)) >> (32 - bits);
    }

    return samples;
}

/** Encodes the file (any JUCE format) into a ".vorc" beside it. */
juce::File encodeToVorc (const juce::File& source, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (source));
    EXPECT_NE (reader, nullptr) << source.getFullPathName();

    const auto target = source.withFileExtension (".vorc");
    // JUCE's file output streams open an existing file at its end, so an old target has to go or
    // the new audio would be appended to it.
    target.deleteFile();
    vorc::QuorLosslessAudioFormat format;
    auto stream = target.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, bits, {}, 0));
    EXPECT_NE (writer, nullptr);
    // The writer owns the stream from here on and deletes it. Letting go only after the writer was
    // made keeps the stream from being deleted twice.
    stream.release();
    EXPECT_TRUE (writer->writeFromAudioReader (*reader, 0, -1));
    // The writer is destroyed as the function returns, and that is when the seek table and the
    // header are written. The caller therefore gets a complete file; reading it while the writer
    // still lives would find no valid header.
    return target;
}

std::unique_ptr<vorc::VorcReader> openReader (const juce::File& f)
{
    // The reader takes over the stream and deletes it with itself, so the file stays open for as
    // long as the reader lives.
    return std::make_unique<vorc::VorcReader> (f.createInputStream().release());
}

/** Every sample of the reader as integers of its depth, interleaved. */
std::vector<std::int32_t> decodeAll (juce::AudioFormatReader& reader, juce::int64 start = 0, juce::int64 length = -1)
{
    // A negative length means everything from start to the end of the file. An explicit length may
    // run past the end, which the tests use to look at the silence there.
    if (length < 0)
        length = reader.lengthInSamples - start;

    const int channels = (int) reader.numChannels;
    std::vector<std::vector<int>> planes ((size_t) channels, std::vector<int> ((size_t) length));
    std::vector<int*> pointers;

    for (auto& p : planes)
        pointers.push_back (p.data());

    // The closing null is not a channel: the count passed to read leaves it out.
    pointers.push_back (nullptr);
    reader.read (pointers.data(), channels, start, (int) length, false);

    std::vector<std::int32_t> interleaved;
    // JUCE hands integer samples over left-justified in 32 bits, whatever the depth. A 24-bit
    // sample of 1 arrives as 256 and the shift by 8 brings it back to 1, the scale that
    // soxRawSamples uses.
    const int shift = 32 - (int) reader.bitsPerSample;

    for (juce::int64 i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back (planes[(size_t) c][(size_t) i] >> shift);

    return interleaved;
}

// Describes one sound for sox to synthesise. It holds plain pointers, so the strings behind them
// must outlive the call to make(). A length of "1" is one second, or 44100 frames, while "4095s"
// counts samples per channel.
struct Fixture
{
    const char* name;
    int bits, channels;
    const char* synth; // sox "synth" arguments after the length
    const char* length;
};

// Base of the tests that need sound files: each test gets its own folder, sox fills it, and the
// whole folder goes afterwards. Without sox the tests are skipped rather than failed, since
// nothing could make the fixtures or give the samples to compare with.
class LosslessCodec : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveTool ("sox"))
            GTEST_SKIP() << "sox is not installed";
    }

    juce::File make (const Fixture& f)
    {
        const auto file = folder.getChildFile (juce::String (f.name) + ".wav");
        juce::StringArray args;
        // The rate goes before "-n" too: lengths in samples count at the input's rate.
        args.addArray ({ "sox", "-r", "44100", "-n", "-D", "-r", "44100", "-b", juce::String (f.bits), "-c", juce::String (f.channels),
                         file.getFullPathName(), "synth", juce::String (f.length) });
        // sox expects each word of the synth text as an argument of its own, so "sine 440 sine
        // 660" is split at its spaces into four.
        args.addTokens (f.synth, " ", "");
        juce::String out;
        EXPECT_EQ (runProgram (args, &out), 0) << out;
        return file;
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Made with the test object, before SetUp runs, so it exists even for a skipped test and
    // TearDown can delete it either way.
    juce::File folder = quor::test::createUniqueTemporaryFolder ("vorc");
};

TEST_F (LosslessCodec, DecodesToTheSamplesSoxGivesForEveryKindOfFixture)
{
    // The lengths sit around the block length of 4096: one frame, one short of a block, and one
    // more than a block, where the second block holds a single frame. 9000 frames make two full
    // blocks and one of 808. Silence and full-scale noise stand for the extremes of what
    // prediction can save.
    const Fixture fixtures[] = {
        { "silence16", 16, 2, "sine 100 vol 0", "1" },
        { "noise16", 16, 2, "whitenoise whitenoise vol 1", "1" },
        { "sine16mono", 16, 1, "sine 440", "1" },
        { "sine24", 24, 2, "sine 440 sine 660", "1" },
        { "noise24mono", 24, 1, "whitenoise", "1" },
        { "one16", 16, 2, "sine 440 sine 441", "1s" },
        { "block16", 16, 2, "pinknoise pinknoise", "4095s" },
        { "blockplus24", 24, 2, "pinknoise sine 1000", "4097s" },
        { "square24", 24, 1, "square 100", "9000s" },
    };

    for (const auto& f : fixtures)
    {
        const auto wav = make (f);
        const auto expected = soxRawSamples (wav, f.bits);
        const auto vorcFile = encodeToVorc (wav, f.bits);
        auto reader = openReader (vorcFile);
        ASSERT_TRUE (reader->isOpen()) << f.name << ": " << reader->getStatus().getErrorMessage();
        EXPECT_EQ ((int) reader->bitsPerSample, f.bits) << f.name;
        EXPECT_EQ ((int) reader->numChannels, f.channels) << f.name;
        EXPECT_EQ (reader->lengthInSamples * f.channels, (juce::int64) expected.size()) << f.name;

        // The other checks compare the .vorc with the WAV it came from, so a fixture of the wrong
        // length would agree with itself. Lengths given in samples are therefore also held against
        // the number: "4097s" has to give 4097 frames.
        if (juce::String (f.length).endsWith ("s"))
        {
            EXPECT_EQ (reader->lengthInSamples, juce::String (f.length).dropLastCharacters (1).getLargeIntValue()) << f.name;
        }

        EXPECT_EQ (decodeAll (*reader), expected) << f.name;
        // Asked only after the decode, because a block is checked when it is read: a reader that
        // opened well can still turn to "File is corrupt" later.
        EXPECT_TRUE (reader->getStatus().wasOk()) << f.name;
    }
}

TEST_F (LosslessCodec, FilesAreNoLargerThanFlacWithTheSameKindOfPredictors)
{
    if (! haveTool ("flac"))
        GTEST_SKIP() << "flac is not installed";

    const Fixture fixtures[] = {
        { "music", 16, 2, "pluck A2 pluck E3 tremolo 5 40 reverb 50 gain -n -3", "8" },
        { "music24", 24, 2, "pluck C3 pluck G3 reverb 30 gain -n -6", "6" },
        { "noise", 16, 2, "whitenoise pinknoise vol 0.5", "4" },
    };

    for (const auto& f : fixtures)
    {
        const auto wav = make (f);
        const auto vorcFile = encodeToVorc (wav, f.bits);
        juce::String out;

        for (auto* level : { "-0", "-5" })
        {
            // Dropping the "-" from the level gives music.0.flac and music.5.flac, so the two
            // levels do not overwrite each other.
            const auto flacFile = wav.withFileExtension (juce::String (level).substring (1) + ".flac");
            ASSERT_EQ (runProgram ({ "flac", level, "-s", "-f", "-o", flacFile.getFullPathName(), wav.getFullPathName() }, &out), 0) << out;
            const auto ratio = (double) vorcFile.getSize() / (double) flacFile.getSize();
            RecordProperty (juce::String (f.name + juce::String ("_vs_flac") + level).toStdString(), juce::String (ratio, 3).toStdString());
            std::cout << f.name << ": vorc / flac " << level << " = " << ratio << std::endl;

            // Only level 0 sets a limit, and it leaves five percent of room: against a FLAC file
            // of 100000 bytes, 105000 pass. The ratio to level 5 is printed and recorded for
            // information and cannot fail the test.
            if (juce::String (level) == "-0")
            {
                EXPECT_LE (ratio, 1.05) << f.name;
            }
        }
    }
}

TEST_F (LosslessCodec, EveryDepthAndKindOfSignalRoundTripsWithinFlacsSize)
{
    if (! haveTool ("flac"))
        GTEST_SKIP() << "flac is not installed";

    // Full-scale squares from python; noise and silence from sox. 8-bit sources are stored
    // as 16-bit words whose low 8 bits are zero in every sample.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    juce::String out;
    ASSERT_EQ (runProgram ({ "python3", juce::File (root).getChildFile ("lossless_codec/tests/codec_fixtures.py").getFullPathName(),
                             folder.getFullPathName() }, &out), 0) << out;

    for (int bits : { 8, 16, 24 })
    {
        const auto storedBits = bits == 8 ? 16 : bits;
        // These strings are named variables because a Fixture keeps only the pointer from
        // toRawUTF8(). They have to live until make() has built the file name from it.
        const auto noiseName = "noise_" + juce::String (bits), silenceName = "silence_" + juce::String (bits);
        const juce::File sources[] = { make ({ noiseName.toRawUTF8(), bits, 2, "whitenoise whitenoise vol 0.9", "3" }),
                                       make ({ silenceName.toRawUTF8(), bits, 2, "sine 100 vol 0", "3" }),
                                       folder.getChildFile ("square_" + juce::String (bits) + ".wav") };

        for (const auto& wav : sources)
        {
            const auto what = wav.getFileNameWithoutExtension();
            // Both sides are compared at the stored depth. For an 8-bit source sox widens the
            // samples to 16 bits, as the encoder's input is widened, so the integers are on the
            // same scale.
            const auto expected = soxRawSamples (wav, storedBits);
            const auto vorcFile = encodeToVorc (wav, storedBits);
            auto reader = openReader (vorcFile);
            ASSERT_TRUE (reader->isOpen()) << what;
            EXPECT_EQ (decodeAll (*reader), expected) << what;
            // The reader accepts versions 1 and 2, so a matching decode alone would not show which
            // of them the encoder wrote.
            EXPECT_EQ (reader->getCache().getHeader().version, 2) << what;

            const auto flacFile = wav.withFileExtension (".flac");
            ASSERT_EQ (runProgram ({ "flac", "-0", "-s", "-f", "-o", flacFile.getFullPathName(), wav.getFullPathName() }, &out), 0) << out;
            const auto ratio = (double) vorcFile.getSize() / (double) flacFile.getSize();
            std::cout << what << ": " << vorcFile.getSize() << " bytes, flac -0 " << flacFile.getSize() << ", ratio " << ratio << std::endl;
            EXPECT_LE (ratio, 1.05) << what;
        }
    }
}

TEST_F (LosslessCodec, FilesOfTheFirstVersionStillDecodeBitExactly)
{
    // Written by the encoder of the first version, beside their sources.
    const auto root = juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", juce::File::getCurrentWorkingDirectory().getFullPathName());
    const auto fixtures = juce::File (root).getChildFile ("lossless_codec/tests/fixtures");
    // The number is the depth at which sox gives the samples. It has to equal the depth stored in
    // the .vorc, because decodeAll scales by the reader's own depth; v1_noise8 is therefore
    // compared at 16 bits.
    const std::pair<const char*, int> cases[] = { { "v1_stereo16", 16 }, { "v1_mono24", 24 }, { "v1_noise8", 16 } };

    for (auto [name, bits] : cases)
    {
        auto reader = openReader (fixtures.getChildFile (juce::String (name) + ".vorc"));
        ASSERT_TRUE (reader->isOpen()) << name << ": " << reader->getStatus().getErrorMessage();
        // Keeps the fixtures honest: if they were encoded again with today's writer they would be
        // version 2, and the decoding of blocks without a shift would no longer be tested here.
        EXPECT_EQ (reader->getCache().getHeader().version, 1) << name;
        EXPECT_EQ (decodeAll (*reader), soxRawSamples (fixtures.getChildFile (juce::String (name) + ".wav"), bits)) << name;
        EXPECT_TRUE (reader->getStatus().wasOk()) << name;
    }
}

TEST_F (LosslessCodec, AnyRangeReadsAsThatSliceOfTheWholeDecodeInBothReaders)
{
    // 20000 frames are four full blocks and a last one of 3616, so the random ranges below start,
    // end and cross at many places, including the short block.
    const auto wav = make ({ "ranges", 24, 2, "pinknoise sine 300", "20000s" });
    const auto vorcFile = encodeToVorc (wav, 24);
    auto reader = openReader (vorcFile);
    const auto all = decodeAll (*reader);
    ASSERT_EQ (reader->lengthInSamples, 20000);

    vorc::QuorLosslessAudioFormat format;
    std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format.createMemoryMappedReader (vorcFile));
    ASSERT_NE (mapped, nullptr);
    // A memory-mapped reader can only read the part of the file that has been mapped, so this has
    // to come before the first read.
    ASSERT_TRUE (mapped->mapEntireFile());

    // The fixed seed repeats the same ranges on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 random (7);

    for (int i = 0; i < 60; ++i)
    {
        // The start and the limit on the length keep each range inside the file: from frame 19990
        // at most 10 frames are read. A range of up to 9000 frames can touch four blocks.
        const auto start = (juce::int64) std::uniform_int_distribution<int> (0, 19999) (random);
        const auto length = (juce::int64) std::uniform_int_distribution<int> (1, (int) juce::jmin<juce::int64> (9000, 20000 - start)) (random);
        // Samples are interleaved in stereo, so frame numbers are doubled to index them: frame 100
        // begins at element 200.
        const std::vector<std::int32_t> slice (all.begin() + start * 2, all.begin() + (start + length) * 2);

        // Both readers serve all sixty ranges, jumping forwards and backwards, so a block left in
        // the cache by one read must not be taken for the block that the next one needs.
        const auto fromStream = decodeAll (*reader, start, length);
        const auto fromMap = decodeAll (*mapped, start, length);
        // Gives the index of the first sample that differs, or -1 when the slice matches, so that
        // a failure prints one number instead of thousands of samples. Index 7 is the right
        // channel of frame 3.
        auto firstDifference = [&slice] (const std::vector<std::int32_t>& v)
        {
            for (size_t j = 0; j < slice.size(); ++j)
                if (j >= v.size() || v[j] != slice[j])
                    return (int) j;

            return -1;
        };

        EXPECT_EQ (firstDifference (fromStream), -1) << start << " + " << length;
        EXPECT_EQ (firstDifference (fromMap), -1) << "mapped " << start << " + " << length;
    }

    // getSample of the mapped reader: the same values as floats of full scale 1.
    float frame[2];
    // Frame 12345 is frame 57 of block 3, which begins at frame 12288, so the lookup has to find
    // both the block and the place in it. 8388608 is 2^23, the full scale of 24-bit samples.
    mapped->getSample (12345, frame);
    EXPECT_FLOAT_EQ (frame[0], (float) all[12345 * 2] / 8388608.0f);
    EXPECT_FLOAT_EQ (frame[1], (float) all[12345 * 2 + 1] / 8388608.0f);

    // Reads past either end are silent.
    const auto around = decodeAll (*reader, 19990, 20);
    // Of the 20 frames asked for, 10 lie in the file. They fill the first 20 interleaved values,
    // and the 20 values after them belong to the frames past the end.
    EXPECT_EQ (std::vector<std::int32_t> (around.begin() + 20, around.end()), std::vector<std::int32_t> (20, 0));
}

TEST_F (LosslessCodec, DamagedFilesAreRefusedOrReadAsSilenceWithoutReadingOutside)
{
    const auto wav = make ({ "damage", 16, 2, "pinknoise pinknoise", "10000s" });
    const auto vorcFile = encodeToVorc (wav, 16);
    juce::MemoryBlock good;
    vorcFile.loadFileAsData (good);

    // The stream keeps a copy of its own of the bytes, so a reader is not affected when the test
    // changes or drops the block it was opened from.
    auto openBytes = [] (const juce::MemoryBlock& bytes)
    {
        return std::make_unique<vorc::VorcReader> (new juce::MemoryInputStream (bytes, true));
    };

    // A flipped byte in the second block: that block is silence and the status says why.
    {
        auto bytes = good;
        // Opened before the byte is flipped, and reading from its copy, this reader serves twice:
        // it tells where block 1 lies and later gives the undamaged samples to compare with.
        auto intact = openBytes (bytes);
        const auto offset = intact->getCache().getBlockOffset (1);
        // The block begins with 8 bytes of size and CRC, so offset + 20 is byte 12 of the payload.
        // One flipped bit is enough, since a CRC-32 detects every single-bit error.
        static_cast<std::uint8_t*> (bytes.getData())[offset + 20] ^= 0x10;

        auto damaged = openBytes (bytes);
        // The damaged file still opens: the checksums of header and seek table do not cover the
        // payloads, which are checked block by block on reading.
        ASSERT_TRUE (damaged->isOpen());
        const auto samples = decodeAll (*damaged);
        EXPECT_EQ (damaged->getStatus().getErrorMessage(), "File is corrupt");
        // In interleaved stereo, block 1 is elements 8192 to 16383, or 4096 frames of two
        // channels. The comparison after it shows that block 0 still decodes as in the intact
        // file, so the damage stays within its block.
        EXPECT_EQ (std::vector<std::int32_t> (samples.begin() + 4096 * 2, samples.begin() + 8192 * 2), std::vector<std::int32_t> (8192, 0));
        EXPECT_EQ (std::vector<std::int32_t> (samples.begin(), samples.begin() + 4096 * 2), std::vector<std::int32_t> (decodeAll (*intact, 0, 4096)));
    }

    // Headers and tables that lie are refused at once.
    struct Damage
    {
        const char* what;
        size_t offset;
        std::uint8_t value;
    };

    // Each row overwrites one header byte and leaves the stored CRC as it was. The magic is
    // compared first and fails by itself; the other rows are stopped by the CRC, before the fields
    // are looked at.
    const Damage damages[] = {
        { "magic", 0, 'X' },     { "version", 4, 7 },        { "channels", 6, 3 },       { "bits", 7, 20 },
        { "frames", 19, 0x40 },  { "table offset", 28, 1 },  { "block count", 32, 99 },
    };

    for (const auto& d : damages)
    {
        auto bytes = good;
        static_cast<std::uint8_t*> (bytes.getData())[d.offset] = d.value;
        EXPECT_FALSE (openBytes (bytes)->isOpen()) << d.what;
    }

    // Truncations anywhere: refused or read without a fault.
    for (size_t size : { (size_t) 0, (size_t) 10, (size_t) 40, (size_t) 100, good.getSize() / 2, good.getSize() - 1 })
    {
        juce::MemoryBlock bytes (good.getData(), size);
        auto reader = openBytes (bytes);
        // Every one of these lengths cuts off at least the end of the seek table, which closes the
        // file, so none may open. At 40 bytes the header is whole and its CRC is right, and the
        // refusal has to come from the size of the file.
        EXPECT_FALSE (reader->isOpen()) << size;
    }

    // A header claiming far more than the file holds allocates nothing large.
    {
        auto bytes = good;
        auto* p = static_cast<std::uint8_t*> (bytes.getData());
        vorc::FileHeader h;
        ASSERT_TRUE (vorc::FileHeader::read (p, h).wasOk());
        // 2^40 frames make 2^28 blocks, whose seek table alone would take 2 GB. The block count is
        // set to agree with the frames and write() renews the CRC, so the header passes its own
        // checks and only the comparison with the real file size can refuse it.
        h.numFrames = (std::uint64_t) 1 << 40;
        h.numBlocks = (std::uint32_t) vorc::FileHeader::getNumBlocksFor (h.numFrames, h.blockLength);
        h.write (p);
        EXPECT_FALSE (openBytes (bytes)->isOpen());
    }
}

// Sound files whose chunks or header lie (JUCE's reader alone would loop for ever on one,
// reserve 4 GB for another, hang in its XML parser on a third, and the encoder would write
// the 4 GB of samples the last one claims): encode names the file and the reason, and writes
// nothing; the honest file encodes.
TEST_F (LosslessCodec, TheToolRefusesSoundFilesWhoseChunksLie)
{
    // Hides the fixture's folder of the same name. TearDown removes only that other one, so this
    // test deletes its own at the end.
    const auto folder = quor::test::createUniqueTemporaryFolder ("vorc-hostile");
    const auto in = folder.getChildFile ("in.wav");
    const auto out = folder.getChildFile ("out.vorc");
    juce::String output;
    const auto plain = quor::test::plainSoundFile();
    ASSERT_TRUE (in.replaceWithData (plain.getData(), plain.getSize()));
    // The honest file goes first to show that the tool and the paths work, so the failures below
    // come from the content. Its output is deleted again, or the check that nothing was written
    // would find it.
    ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, "encode", in.getFullPathName(), out.getFullPathName() }, &output), 0) << output;
    ASSERT_TRUE (out.deleteFile());

    for (const auto& row : quor::test::hostileSoundFiles())
    {
        ASSERT_TRUE (in.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, "encode", in.getFullPathName(), out.getFullPathName() }, &output), 1) << row.name << "\n" << output;
        EXPECT_TRUE (output.contains ("can't read " + in.getFullPathName() + ": ")) << row.name << "\n" << output;
        EXPECT_TRUE (output.contains (row.wholeReason)) << row.name << "\n" << output;
        EXPECT_FALSE (out.exists()) << row.name;
    }

    folder.deleteRecursively();
}

TEST_F (LosslessCodec, TheToolRoundTripsAndItsCheckFindsADamagedBlock)
{
    const auto wav = make ({ "tool", 16, 2, "pluck A3 pluck C4", "2" });
    const auto vorcFile = wav.withFileExtension (".vorc");
    const auto back = wav.getSiblingFile ("back.wav");
    juce::String out;

    ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, "encode", wav.getFullPathName(), vorcFile.getFullPathName() }, &out), 0) << out;
    ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, "decode", vorcFile.getFullPathName(), back.getFullPathName() }, &out), 0) << out;
    EXPECT_EQ (soxRawSamples (back, 16), soxRawSamples (wav, 16));
    EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, "verify", vorcFile.getFullPathName() }, &out), 0) << out;

    ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, "info", vorcFile.getFullPathName() }, &out), 0);
    EXPECT_TRUE (out.contains ("channels 2")) << out;
    EXPECT_TRUE (out.contains ("frames 88200")) << out;

    // One flipped payload byte: verify fails with the reason.
    juce::MemoryBlock bytes;
    vorcFile.loadFileAsData (bytes);
    // The reader is opened only to learn where block 3 starts. It is released before the file is
    // replaced, so that no stream is open on the old one.
    auto reader = openReader (vorcFile);
    const auto offset = reader->getCache().getBlockOffset (3);
    reader.reset();
    // Byte 22 of the payload, past the 8-byte head. The 12288 frames of blocks 0 to 2 before it
    // are still good, so the damage first shows in the middle of the audio.
    static_cast<std::uint8_t*> (bytes.getData())[offset + 30] ^= 0x01;
    vorcFile.replaceWithData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, "verify", vorcFile.getFullPathName() }, &out), 1);
    EXPECT_TRUE (out.contains ("File is corrupt")) << out;

    // Decoding it gives the reader's reason and leaves no partial output; a file that was
    // there stays as it was.
    const auto damagedBack = wav.getSiblingFile ("damaged.wav");
    const auto older = wav.getSiblingFile ("older.wav");
    ASSERT_TRUE (older.replaceWithText ("an older file"));

    // One target does not exist yet and the other holds older content: a failed decode must
    // neither create the first nor change the second.
    for (const auto& target : { damagedBack, older })
    {
        EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, "decode", vorcFile.getFullPathName(), target.getFullPathName() }, &out), 1);
        EXPECT_TRUE (out.contains ("File is corrupt")) << out;
        // The fault lies in the input, so the message must not blame the output.
        EXPECT_FALSE (out.contains ("writing failed")) << out;
    }

    EXPECT_FALSE (damagedBack.exists());
    EXPECT_EQ (older.loadFileAsString(), "an older file");

    // A disk that fills up while the audio is written: the decode and the encode fail with the
    // disk's own words (no plain "writing failed"), and the older file stays as it was. The program runs
    // with a file-size limit and SIGXFSZ ignored, so a write past the room fails as on a full
    // disk instead of ending the process.
    static_cast<std::uint8_t*> (bytes.getData())[offset + 30] ^= 0x01;
    // The second XOR with 0x01 has put the payload byte back, and verify has to pass again. The
    // runs below can then no longer fail because of a damaged input.
    ASSERT_TRUE (vorcFile.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, "verify", vorcFile.getFullPathName() }, &out), 0) << out;

    // With room for 0 bytes not even the first write succeeds; the larger limits let the output
    // begin and then stop it. The decoded audio needs 88200 x 4 = 352800 bytes, far more than any
    // of them.
    for (const auto& [command, source] : { std::pair { "decode", vorcFile }, std::pair { "encode", wav } })
    for (const auto room : { 0, 4096, 20000 })
    {
        SCOPED_TRACE (juce::String (command) + " with room for " + juce::String (room) + " bytes");
        // The arguments after the script become $0, $1 and $2, so the paths reach the tool whole
        // even with spaces in them. An ignored signal stays ignored across exec, and exec leaves
        // no shell in between, so the exit code is the tool's.
        EXPECT_EQ (runProgram ({ "sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + juce::String (room) + " \"$0\" " + command + " \"$1\" \"$2\"",
                                 QUOR_VORC_TOOL, source.getFullPathName(), older.getFullPathName() }, &out), 1);
        EXPECT_TRUE (out.contains ("disk full") || out.contains ("No space") || out.contains ("File too large")) << out;
        EXPECT_FALSE (out.contains ("writing failed")) << out;
        EXPECT_EQ (older.loadFileAsString(), "an older file");
    }
    // Looked for once after all the failed runs, so a temporary file left by any of them would be
    // found here.
    EXPECT_EQ (wav.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0) << "no sibling left behind";
    EXPECT_EQ (wav.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no hidden sibling left behind";

    // A file that is no lossless audio at all says so, and writes nothing.
    EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, "decode", wav.getFullPathName(), damagedBack.getFullPathName() }, &out), 1);
    // A WAV file begins with "RIFF" rather than "VORC", so the magic check answers before any
    // checksum is compared.
    EXPECT_TRUE (out.contains ("Not a lossless audio file")) << out;
    EXPECT_FALSE (damagedBack.exists());
}

// An output named by a symbolic link is saved as a text editor saves: the link stays and the
// file it names (in another folder, or not there yet) gets the audio; a link into a folder that
// does not exist is refused with its reason and nothing is made. Both commands that write.
TEST_F (LosslessCodec, TheToolWritesThroughALinkAtItsOutputAndKeepsTheLink)
{
    const auto wav = make ({ "linked", 16, 1, "sine 440", "0.5" });
    const auto vorcFile = wav.withFileExtension (".vorc");
    juce::String out;
    // Makes the input for the decode row of the table below; the encode row starts from the WAV
    // itself.
    ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, "encode", wav.getFullPathName(), vorcFile.getFullPathName() }, &out), 0) << out;

    struct Command
    {
        const char* name;
        juce::File input;
        const char* extension;
    };

    const Command commands[] = { { "encode", wav, ".vorc" }, { "decode", vorcFile, ".wav" } };

    for (const auto& c : commands)
    {
        for (const bool existed : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (existed ? ", a link to a file" : ", a link to a name not there yet"));
            // Each case gets a new folder, hiding the fixture's, so the searches for leftovers see
            // the files of this case alone.
            const auto folder = quor::test::createUniqueTemporaryFolder ("vorc-link");
            const auto elsewhere = folder.getChildFile ("elsewhere");
            ASSERT_TRUE (elsewhere.createDirectory().wasOk());
            const auto named = elsewhere.getChildFile (juce::String ("named") + c.extension);
            const auto link = folder.getChildFile (juce::String ("output") + c.extension);

            if (existed)
            {
                ASSERT_TRUE (named.replaceWithText ("old"));
            }

            // The link is made in both cases. Where nothing was written to the named file it
            // points to a name that does not exist yet, and the tool has to create that file.
            ASSERT_TRUE (named.createSymbolicLink (link, true));
            ASSERT_EQ (runProgram ({ QUOR_VORC_TOOL, c.name, c.input.getFullPathName(), link.getFullPathName() }, &out), 0) << out;
            EXPECT_TRUE (link.isSymbolicLink());
            EXPECT_EQ (link.getNativeLinkedTarget(), named.getFullPathName());
            // Together with the two checks before it, this shows that the audio went to the far
            // end of the link: the link is still a link with the same target, and the target is a
            // plain file.
            EXPECT_FALSE (named.isSymbolicLink());

            // The file the link names is the command's output: it verifies, or sox reads it.
            if (juce::String (c.extension) == ".vorc")
            {
                EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, "verify", named.getFullPathName() }, &out), 0) << out;
            }
            else
            {
                // The WAV was decoded from a .vorc made from the first WAV, so equal samples prove
                // the whole round trip through the link.
                EXPECT_EQ (soxRawSamples (named, 16), soxRawSamples (wav, 16));
            }

            // Both folders are searched, since a temporary file could have been put beside the
            // link or beside the file it names.
            for (const auto& f : { folder, elsewhere })
                EXPECT_EQ (f.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0) << "no sibling is left";

            // A link into a folder that does not exist: refused with the reason, nothing made.
            ASSERT_TRUE (link.deleteFile());
            // The folder "gone" is never created, so the link leads nowhere. The tool must not
            // make the folder to get its output written, and the link itself has to survive the
            // refusal.
            ASSERT_TRUE (folder.getChildFile ("gone").getChildFile ("x").createSymbolicLink (link, true));
            EXPECT_EQ (runProgram ({ QUOR_VORC_TOOL, c.name, c.input.getFullPathName(), link.getFullPathName() }, &out), 1) << out;
            EXPECT_TRUE (out.contains ("whose folder does not exist")) << out;
            EXPECT_FALSE (folder.getChildFile ("gone").exists());
            EXPECT_TRUE (link.isSymbolicLink());
            folder.deleteRecursively();
        }
    }
}

//==============================================================================
TEST (CodecSampleBuffer, ModesMovesAndClearing)
{
    // The first argument chooses between float and 16-bit storage. Only the chosen kind holds
    // samples; the other reports a size of 0, and an unused 16-bit channel has a null pointer.
    vorc::CodecSampleBuffer floats (true, 2, 4096);
    EXPECT_EQ (floats.getFloatChannels().getNumSamples(), 4096);
    EXPECT_EQ (floats.get16BitChannel (0).size, 0);
    EXPECT_EQ (floats.get16BitChannel (0).data, nullptr);

    vorc::CodecSampleBuffer ints (false, 2, 4096);
    EXPECT_EQ (ints.getFloatChannels().getNumSamples(), 0);

    for (int c = 0; c < 2; ++c)
    {
        const auto& ch = ints.get16BitChannel (c);
        ASSERT_EQ (ch.size, 4096);
        ASSERT_NE (ch.data, nullptr);
        // The channel data has to start on a 16-byte boundary.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (ch.data) % 16, 0u);
        EXPECT_TRUE (std::all_of (ch.data, ch.data + 4096, [] (std::int16_t v) { return v == 0; }));
    }

    // 24-bit runs held in 16 bits: a quiet run unshifted, a loud one shifted by 8.
    std::vector<std::int32_t> quiet (100, 1000), loud (100, 8000000);
    const std::int32_t* quietChannels[] = { quiet.data(), quiet.data() };
    const std::int32_t* loudChannels[] = { loud.data(), loud.data() };
    ints.writeDecoded (quietChannels, 2, 24, 0, 100);
    ints.writeDecoded (loudChannels, 2, 24, 100, 100);
    ASSERT_EQ (ints.getNumRanges(), 2);
    // 1000 fits into 16 bits as it is, so nothing is lost. 8000000 does not, but shifted right by
    // 8 it is 31250. Each run keeps its own shift, which is why the two writes give two ranges.
    EXPECT_EQ (ints.getRange (0).shift, 0);
    EXPECT_EQ (ints.getRange (1).shift, 8);
    EXPECT_TRUE (ints.holdsShiftedAudio());
    EXPECT_FLOAT_EQ (ints.getSample (0, 50), 1000.0f / 8388608.0f) << "quiet passages keep their resolution";
    // Frame 150 lies in the second range, so its shift has to be undone on reading. The tolerance
    // of 256 is one step of a value stored with a shift of 8.
    EXPECT_NEAR (ints.getSample (1, 150), 8000000.0f / 8388608.0f, 256.0f / 8388608.0f);

    // A move takes the 16-bit data; the source keeps none.
    vorc::CodecSampleBuffer target (true, 1, 10);
    // The target starts out as a float buffer with one channel and 10 samples, so the move has to
    // replace mode, channel count and size as well as the data.
    target = std::move (ints);
    EXPECT_FALSE (target.isFloatingPoint());
    EXPECT_EQ (target.getNumChannels(), 2);
    EXPECT_EQ (target.get16BitChannel (0).size, 4096);
    EXPECT_EQ (ints.get16BitChannel (0).data, nullptr);
    EXPECT_EQ (ints.get16BitChannel (1).data, nullptr);

    // Clearing zeroes the channels and empties the range list.
    target.clear();
    // Frame 150 held the loud run, so a 0 here can only come from the clearing.
    EXPECT_EQ (target.get16BitChannel (0).data[150], 0);

    // Growth: round(samples x factor), never smaller.
    vorc::CodecSampleBuffer g (false, 1, 100);
    // 100 x 1.5 gives 150. The second call asks for 10 x 2.0 = 20, which is less than the buffer
    // already has, so it stays at 150.
    g.grow (100, 1.5);
    EXPECT_EQ (g.getNumSamples(), 150);
    g.grow (10, 2.0);
    EXPECT_EQ (g.getNumSamples(), 150);
}

TEST_F (LosslessCodec, TheReaderFillsTheCodecBuffer)
{
    const auto wav = make ({ "buffer", 24, 2, "sine 440 sine 880", "6000s" });
    const auto expected = soxRawSamples (wav, 24);
    auto reader = openReader (encodeToVorc (wav, 24));

    vorc::CodecSampleBuffer floats (true, 2, 5000);
    ASSERT_TRUE (reader->readIntoBuffer (floats, 0, 1000, 5000));

    // The buffer starts at frame 1000 of the file, so the block boundary at 4096 falls between
    // positions 3095 and 3096. The other two are the first and last positions; 4999 is frame 5999,
    // the last of the file.
    for (int i : { 0, 3095, 3096, 4999 })
        for (int c = 0; c < 2; ++c)
            EXPECT_FLOAT_EQ (floats.getSample (c, i), (float) expected[(size_t) (2 * (1000 + i) + c)] / 8388608.0f) << i;

    vorc::CodecSampleBuffer ints (false, 2, 5000);
    ASSERT_TRUE (reader->readIntoBuffer (ints, 0, 1000, 5000));
    EXPECT_GE (ints.getNumRanges(), 1);
    // Position 777 is frame 1777 of the file, and + 1 picks the right channel. Storing 24-bit
    // audio in 16 bits may drop low bits, so the value may be off by one 16-bit step.
    EXPECT_NEAR (ints.getSample (1, 777), (float) expected[(size_t) (2 * 1777 + 1)] / 8388608.0f, 1.0f / 32768.0f);
    // Position 1 plus 5000 frames would end at 5001 in a buffer of 5000, so the call returns false
    // although the file has the frames.
    EXPECT_FALSE (reader->readIntoBuffer (ints, 1, 0, 5000)) << "more frames than the buffer holds";
}

} // namespace vorc_tests
