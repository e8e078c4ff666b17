// The pools' audio and image decoders against files made by hand to sit just under and
// just over each of their limits, and against the small files that used to make them
// allocate gigabytes or work for minutes. Every file is built here from the formats'
// published layouts, so each one shows the fault it stands for.

#include "PoolTestFixtures.h"

#include "tools/audio/AudioChunkCheck.h"
#include "quor_test/ByteWriter.h"
#include "compression/pools/PoolAudioDecoder.h"
#include "tools/image/ImageDecoder.h"

#include "quor_test/AudioFixtures.h"
#include "quor_test/MemoryLimit.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using quor::FileHandlerBase;
using quor::PoolAudioDecoder;
using quor::ImageDecoder;

namespace pool_decoder_limit_test
{
using quor::test::ByteWriter;

/** 16-bit samples of a ramp, so that decoded values can be checked. */
juce::MemoryBlock pcm16 (size_t numBytes, bool bigEndian)
{
    juce::MemoryBlock data (numBytes, true);

    for (size_t i = 0; i + 1 < numBytes; i += 2)
    {
        const auto v = (juce::uint16) ((i / 2) % 1000 * 16);
        data[bigEndian ? i : i + 1] = (char) (v >> 8);
        data[bigEndian ? i + 1 : i] = (char) (v & 0xff);
    }

    return data;
}

/** A 16-bit stereo WAV whose data chunk claims claimedBytes and holds presentBytes. */
juce::MemoryBlock wavFile (juce::uint32 claimedBytes, size_t presentBytes, const juce::MemoryBlock& chunksBeforeData = {},
                           const juce::MemoryBlock& chunksAfterData = {})
{
    ByteWriter w;
    w.text ("RIFF").le32 (0).text ("WAVE");
    w.text ("fmt ").le32 (16).le16 (1).le16 (2).le32 (44100).le32 (44100 * 4).le16 (4).le16 (16);
    w.bytes (chunksBeforeData);
    w.text ("data").le32 (claimedBytes).bytes (pcm16 (presentBytes, false));
    w.bytes (chunksAfterData);

    auto file = w.block();
    const auto riffSize = (juce::uint32) file.getSize() - 8;
    file.copyFrom (&riffSize, 4, 4);
    return file;
}

/** A 16-bit stereo AIFF whose sound chunk claims claimedBytes of samples and holds presentBytes. */
juce::MemoryBlock aiffFile (juce::uint32 claimedBytes, size_t presentBytes, juce::uint32 numFrames)
{
    ByteWriter w;
    w.text ("FORM").be32 (0).text ("AIFF");
    w.text ("COMM").be32 (18).be16 (2).be32 (numFrames).be16 (16);
    w.be16 (0x400e).be16 (0xac44).be32 (0).be16 (0); // 44100 as an 80-bit float
    w.text ("SSND").be32 (claimedBytes + 8).be32 (0).be32 (0).bytes (pcm16 (presentBytes, true));

    auto file = w.block();
    const auto formSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) file.getSize() - 8);
    file.copyFrom (&formSize, 4, 4);
    return file;
}

/** A 16-bit stereo AIFC of 100 frames with the chunks given between its header and its
    sound chunk (each written as id, big-endian size, body and a pad byte for odd sizes). */
juce::MemoryBlock aifcFile (std::initializer_list<std::pair<const char*, juce::MemoryBlock>> chunks)
{
    ByteWriter w;
    w.text ("FORM").be32 (0).text ("AIFC");
    w.text ("FVER").be32 (4).be32 (0xa2805140);
    w.text ("COMM").be32 (22).be16 (2).be32 (100).be16 (16);
    w.be16 (0x400e).be16 (0xac44).be32 (0).be16 (0).text ("NONE");

    for (const auto& [id, body] : chunks)
    {
        w.out.write (id, 4);
        w.be32 ((juce::uint32) body.getSize()).bytes (body);

        if ((body.getSize() & 1) != 0)
            w.byte (0);
    }

    w.text ("SSND").be32 (408).be32 (0).be32 (0).bytes (pcm16 (400, true));

    auto file = w.block();
    const auto formSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) file.getSize() - 8);
    file.copyFrom (&formSize, 4, 4);
    return file;
}

/** An AIFC file followed by a chunk whose 8-byte header the FORM's size cuts after
    headerBytesInside bytes: JUCE's reader walks while its position is inside the FORM, so it
    reads the whole header and the chunk's body past the FORM's end. */
juce::MemoryBlock aifcWithHeaderAcrossFormEnd (const char* id, const juce::MemoryBlock& body, int headerBytesInside)
{
    auto file = aifcFile ({});
    const auto formSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) (file.getSize() - 8 + (size_t) headerBytesInside));
    ByteWriter w;
    w.bytes (file);
    w.out.write (id, 4);
    w.be32 ((juce::uint32) body.getSize()).bytes (body);
    auto result = w.block();
    result.copyFrom (&formSize, 4, 4);
    return result;
}

/** A WAV of 100 frames followed by one more chunk (id, the length its header claims, body),
    whose RIFF size ends headerBytesInside bytes into that chunk's header. */
juce::MemoryBlock wavWithHeaderAcrossRiffEnd (const char* id, juce::uint32 claimedLength, const juce::MemoryBlock& body, int headerBytesInside)
{
    auto file = wavFile (400, 400);
    const auto riffSize = (juce::uint32) (file.getSize() - 8 + (size_t) headerBytesInside);
    ByteWriter w;
    w.bytes (file);
    w.out.write (id, 4);
    w.le32 (claimedLength).bytes (body);
    auto result = w.block();
    result.copyFrom (&riffSize, 4, 4);
    return result;
}

/** A category chunk's body: 4 bytes JUCE skips, then the records given. */
juce::MemoryBlock categories (const juce::MemoryBlock& records)
{
    return ByteWriter().fill (4, 0).bytes (records).block();
}

juce::MemoryBlock encodeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, int bits, int quality = 0)
{
    juce::MemoryBlock encoded;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (encoded, false), 44100.0,
                                                                                (unsigned int) audio.getNumChannels(), bits, {}, quality));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return encoded;
}

/** Sets a FLAC stream's stored length (STREAMINFO's 36-bit sample count). */
juce::MemoryBlock withFlacLength (juce::MemoryBlock flac, juce::uint64 numSamples)
{
    auto* info = static_cast<juce::uint8*> (flac.getData()) + 8;
    info[13] = (juce::uint8) ((info[13] & 0xf0) | ((numSamples >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        info[14 + i] = (juce::uint8) (numSamples >> (8 * (3 - i)));

    return flac;
}

juce::uint32 oggChecksum (const juce::uint8* data, size_t n)
{
    juce::uint32 crc = 0;

    for (size_t i = 0; i < n; ++i)
    {
        crc ^= (juce::uint32) data[i] << 24;

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }

    return crc;
}

/** Sets the granule position (the stream's length so far) of an Ogg stream's last page
    and recomputes the page's checksum. */
juce::MemoryBlock withLastGranule (juce::MemoryBlock ogg, juce::uint64 granule)
{
    auto* bytes = static_cast<juce::uint8*> (ogg.getData());
    size_t last = 0;

    for (size_t pos = 0; pos + 27 <= ogg.getSize();)
    {
        const auto numSegments = bytes[pos + 26];
        size_t size = 27 + numSegments;

        for (int i = 0; i < numSegments; ++i)
            size += bytes[pos + 27 + i];

        last = pos;
        pos += size;
    }

    for (int i = 0; i < 8; ++i)
        bytes[last + 6 + (size_t) i] = (juce::uint8) (granule >> (8 * i));

    std::memset (bytes + last + 22, 0, 4);
    const auto crc = oggChecksum (bytes + last, ogg.getSize() - last);

    for (int i = 0; i < 4; ++i)
        bytes[last + 22 + (size_t) i] = (juce::uint8) (crc >> (8 * i));

    return ogg;
}

struct AudioDecode
{
    juce::Result result = juce::Result::ok();
    juce::AudioBuffer<float> buffer;
    double seconds = 0;
};

AudioDecode decodeAudio (const juce::MemoryBlock& file, juce::int64 budget = PoolAudioDecoder::maxDecodedBytesPerPool)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    AudioDecode d;
    std::unique_ptr<juce::AudioFormatReader> reader;

    d.seconds = quor::test::threadSecondsFor ([&] {
        d.result = PoolAudioDecoder::decode (std::make_unique<juce::MemoryInputStream> (file, false), formats, budget, d.buffer, reader);
    });

    EXPECT_EQ (reader != nullptr, d.result.wasOk() && d.buffer.getNumSamples() > 0);
    return d;
}

//==============================================================================
juce::uint32 pngChecksum (const juce::MemoryBlock& typeAndData)
{
    juce::uint32 crc = 0xffffffffu;

    for (size_t i = 0; i < typeAndData.getSize(); ++i)
    {
        crc ^= (juce::uint8) typeAndData[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }

    return crc ^ 0xffffffffu;
}

void pngChunk (ByteWriter& w, const char* type, const juce::MemoryBlock& data)
{
    juce::MemoryBlock typeAndData (type, 4);
    typeAndData.append (data.getData(), data.getSize());
    w.be32 ((juce::uint32) data.getSize()).bytes (typeAndData).be32 (pngChecksum (typeAndData));
}

/** An 8-bit greyscale PNG of black pixels. Its image data is the zlib stream of all its
    rows (or only the first imageDataBytes of it), split into idatChunks chunks; padding
    bytes follow the end marker. */
juce::MemoryBlock greyPng (juce::uint32 width, juce::uint32 height, size_t padding = 0, int idatChunks = 1, size_t imageDataBytes = 0)
{
    // Past 32 MB the data no longer matters: such headers are refused before it is read.
    auto stream = compression_test::zlibOfZeros (juce::jmin ((size_t) height * (width + 1), (size_t) 32 * 1024 * 1024));

    if (imageDataBytes != 0)
        stream.setSize (juce::jmin (imageDataBytes, stream.getSize()));

    ByteWriter header;
    header.be32 (width).be32 (height).byte (8).byte (0).byte (0).byte (0).byte (0);

    ByteWriter w;
    w.byte (0x89).text ("PNG\r\n\x1a\n");
    pngChunk (w, "IHDR", header.block());

    const auto pieceSize = stream.getSize() / (size_t) idatChunks + 1;

    for (size_t pos = 0; pos < stream.getSize(); pos += pieceSize)
        pngChunk (w, "IDAT", juce::MemoryBlock (static_cast<const char*> (stream.getData()) + pos, juce::jmin (pieceSize, stream.getSize() - pos)));

    pngChunk (w, "IEND", {});
    w.fill (padding, 0);
    return w.block();
}

/** A greyscale JPEG made by hand: one Huffman code of one bit per table (DC difference 0,
    end of block), so every zero bit pair is a flat grey block. Baseline, or progressive
    with one DC scan and numAcScans scans of the first AC band (empty of data, each still
    walks every block). scanDataBytes zero bytes follow the first scan (a full image needs a
    quarter byte per block); a comment segment of padding bytes comes before it. */
struct JpegSpec
{
    juce::uint32 width = 64, height = 64;
    bool progressive = false, arithmetic = false;
    int numComponents = 1;
    size_t scanDataBytes = 0;  // 0: enough for every block
    int numAcScans = 0;
    size_t padding = 0;
};

juce::MemoryBlock handMadeJpeg (const JpegSpec& s)
{
    ByteWriter w;
    w.be16 (0xffd8);

    w.be16 (0xffdb).be16 (67).byte (0).fill (64, 1);

    const int sof = s.arithmetic ? 0xffc9 : (s.progressive ? 0xffc2 : 0xffc0);
    w.be16 (sof).be16 (8 + 3 * s.numComponents).byte (8).be16 ((int) s.height).be16 ((int) s.width).byte (s.numComponents);

    for (int c = 1; c <= s.numComponents; ++c)
        w.byte (c).byte (0x11).byte (0);

    if (! s.arithmetic)
        for (int table : { 0x00, 0x10 })
            w.be16 (0xffc4).be16 (3 + 16 + 1).byte (table).byte (1).fill (15, 0).byte (0);

    for (size_t left = s.padding; left > 0;)
    {
        const auto n = juce::jmin (left, (size_t) 65000);
        w.be16 (0xfffe).be16 ((int) n + 2).fill (n, 'p');
        left -= n;
    }

    w.be16 (0xffda).be16 (6 + 2 * s.numComponents).byte (s.numComponents);

    for (int c = 1; c <= s.numComponents; ++c)
        w.byte (c).byte (0x00);

    w.byte (0).byte (s.progressive ? 0 : 63).byte (0);

    const auto blocks = (size_t) ((s.width + 7) / 8) * ((s.height + 7) / 8) * (size_t) s.numComponents;
    w.fill (s.scanDataBytes != 0 ? s.scanDataBytes : blocks / (s.progressive ? 8 : 4) + 1, 0);

    for (int i = 0; i < s.numAcScans; ++i)
        w.be16 (0xffda).be16 (8).byte (1).byte (1).byte (0x00).byte (1).byte (63).byte (0);

    w.be16 (0xffd9);
    return w.block();
}

struct ImageDecode
{
    juce::Result result = juce::Result::ok();
    juce::Image image;
    double seconds = 0;
};

ImageDecode decodeImage (const juce::MemoryBlock& file)
{
    ImageDecode d;
    d.seconds = quor::test::threadSecondsFor ([&] { d.result = ImageDecoder::decode (file.getData(), file.getSize(), d.image); });
    EXPECT_EQ (d.image.isValid(), d.result.wasOk());
    return d;
}

/** One row's outcome: without a reason the decode must succeed and then pass checkDecoded;
    with one it must be refused with a message that contains the reason. */
template <typename CheckDecoded>
void expectDecodedOrRefused (const char* reasonPart, const juce::Result& result, CheckDecoded&& checkDecoded)
{
    if (reasonPart == nullptr)
    {
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        checkDecoded();
    }
    else
    {
        EXPECT_TRUE (result.getErrorMessage().contains (reasonPart)) << result.getErrorMessage();
    }
}

struct ImageRow { const char* name; juce::MemoryBlock file; const char* reasonPart; };

/** Decodes every row's image (see expectDecodedOrRefused) and gives the results in row order.
    A refusal comes before any decoding; a full decode near the pixel limit takes about a
    second of processor time on a busy machine, far below what a refused size would. */
template <size_t numRows, typename CheckImage>
std::vector<juce::Result> expectImageRows (const ImageRow (&rows)[numRows], CheckImage&& checkImage)
{
    std::vector<juce::Result> results;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto d = decodeImage (row.file);
        EXPECT_LT (d.seconds, row.reasonPart == nullptr ? 5.0 : 1.0);
        expectDecodedOrRefused (row.reasonPart, d.result, [&] { checkImage (d.image); });
        results.push_back (d.result);
    }

    return results;
}
} // namespace pool_decoder_limit_test

using namespace pool_decoder_limit_test;

//==============================================================================
// Uncompressed PCM may claim exactly the frames its bytes hold: one more is refused.
TEST (PoolAudioLimits, PcmClaimsAreHeldToTheBytesPresentExactly)
{
    struct Row { const char* name; juce::MemoryBlock file; int frames; const char* reasonPart; };
    const Row rows[] = {
        { "WAV holding all it claims", wavFile (4000, 4000), 1000, nullptr },
        { "WAV with a chunk after its data", wavFile (4000, 4000, {}, ByteWriter().text ("LIST").le32 (8).text ("INFOjunk").block()), 1000, nullptr },
        { "WAV claiming one frame more", wavFile (4004, 4000), 0, "\"data\" chunk claims 4004 bytes, but only 4000 follow" },
        { "WAV claiming 2 GB", wavFile (0x7ffffff0, 40), 0, "claims 2147483632 bytes" },
        { "WAV claiming the most a recorder writes before it knows", wavFile (0xffffffff, 4000), 0, "claims 4294967295 bytes" },
        { "WAV whose list chunk runs past the end (JUCE's reader loops forever)",
          wavFile (4000, 4000, ByteWriter().text ("LIST").le32 (8000).text ("adtl").block()), 0, "\"LIST\" chunk claims 8000 bytes" },
        { "WAV whose broadcast chunk claims 4 GB (JUCE reserves it)",
          wavFile (4000, 4000, ByteWriter().text ("bext").le32 (0xfffffff0).block()), 0, "\"bext\" chunk claims" },
        { "WAV with a processing instruction in its iXML chunk (JUCE's parser hangs)",
          wavFile (4000, 4000, ByteWriter().text ("iXML").le32 (24).text ("<BWFXML><?x?>b</BWFXML>").byte (0).block()), 0, "processing instruction" },
        { "WAV with a well-formed iXML chunk",
          wavFile (4000, 4000, ByteWriter().text ("iXML").le32 (18).text ("<BWFXML></BWFXML>").byte (0).block()), 1000, nullptr },
        { "AIFF holding all it claims", aiffFile (4000, 4000, 1000), 1000, nullptr },
        { "AIFF whose frames claim less than its sound chunk", aiffFile (4000, 4000, 600), 600, nullptr },
        { "AIFF claiming one frame more", aiffFile (4004, 4000, 1001), 0, "\"SSND\" chunk claims 4012 bytes, but only 4008 follow" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto d = decodeAudio (row.file);
        EXPECT_LT (d.seconds, 1.0);

        expectDecodedOrRefused (row.reasonPart, d.result, [&]
        {
            ASSERT_EQ (d.buffer.getNumChannels(), 2);
            ASSERT_EQ (d.buffer.getNumSamples(), row.frames);
            EXPECT_NEAR (d.buffer.getSample (1, 5), 11 * 16 / 32768.0f, 1.0e-6f) << "the ramp's sixth right sample";
        });

        if (row.reasonPart != nullptr)
        {
            EXPECT_EQ (d.buffer.getNumSamples(), 0);
        }
    }
}

/** The chunk walk and the pool's decoder on one file of 100 frames: both take it and the
    decoder gives its frames, or the walk refuses it with reasonPart in its reason and the
    decoder refuses it with the same words. */
void expectWalkAndDecoderAgree (const juce::MemoryBlock& file, const char* reasonPart)
{
    quor::AudioChunkCheck::Layout layout;
    juce::MemoryInputStream in (file, false);
    const auto checked = quor::AudioChunkCheck::check (in, layout);
    const auto d = decodeAudio (file);

    if (reasonPart == nullptr)
    {
        EXPECT_TRUE (checked.wasOk()) << checked.getErrorMessage();
        ASSERT_TRUE (d.result.wasOk()) << d.result.getErrorMessage();
        EXPECT_EQ (d.buffer.getNumSamples(), 100);
    }
    else
    {
        EXPECT_TRUE (checked.getErrorMessage().contains (reasonPart)) << checked.getErrorMessage();
        EXPECT_EQ (d.result.getErrorMessage(), checked.getErrorMessage()) << "the pool decoder refuses the same way";
        EXPECT_EQ (d.buffer.getNumSamples(), 0);
    }
}

// The chunk walk both sample-file readers share (AudioChunkCheck) holds every chunk JUCE's
// readers look into to what they can read safely.
TEST (PoolAudioLimits, ChunksJuceWalksAreBoundedBeforeItsReadersRun)
{
    const auto tag = [] (const char* text) { return ByteWriter().text (text).fill (50 - std::strlen (text), 0).block(); };
    struct Row { const char* name; juce::MemoryBlock file; const char* reasonPart; };
    const Row rows[] = {
        { "AIFC without extra chunks", aifcFile ({}), nullptr },
        { "AIFC whose category tags lie in their chunk", aifcFile ({ { "cate", categories (tag ("Drums")) } }), nullptr },
        { "AIFC with a genre tag (a record of 118 bytes)",
          aifcFile ({ { "cate", categories (ByteWriter().text ("Jazz").fill (114, 0).bytes (tag ("Piano")).block()) } }), nullptr },
        // JUCE tests three bytes at every 50th: 1 byte past the last record is read past the chunk.
        { "AIFC whose category walk would read past its chunk (JUCE over-reads)",
          aifcFile ({ { "cate", categories (ByteWriter().fill (51, 0).block()) } }), "\"cate\" chunk ends inside a tag" },
        { "AIFC with a category chunk shorter than its 4-byte prefix",
          aifcFile ({ { "cate", ByteWriter().fill (2, 0).block() } }), "\"cate\" chunk of 2 bytes is not 4 to 4096 bytes long" },
        { "AIFC with a 64 KB category chunk (JUCE copies the rest of it for every tag)",
          aifcFile ({ { "cate", categories (ByteWriter().fill (65536, 'A').block()) } }), "is not 4 to 4096 bytes long" },
        { "AIFC with an unprintable chunk id", aifcFile ({ { "\x01\x02zz", ByteWriter().fill (8, 0).block() } }), "a chunk id is not printable" },
        { "AIFC whose category chunk header crosses the FORM's end (JUCE reads the chunk past it)",
          aifcWithHeaderAcrossFormEnd ("cate", categories (ByteWriter().fill (51, 0).block()), 4), "crosses the end of the FORM" },
        { "AIFC whose last chunk header crosses the FORM's end by one byte",
          aifcWithHeaderAcrossFormEnd ("cate", categories (ByteWriter().fill (51, 0).block()), 7), "crosses the end of the FORM" },
        { "AIFC whose marker count passes its chunk",
          aifcFile ({ { "MARK", ByteWriter().be16 (0xffff).fill (20, 0).block() } }), "\"MARK\" chunk counts more entries than it holds" },
        { "WAV with an unprintable chunk id",
          wavFile (4000, 4000, ByteWriter().text ("ju").byte (0).byte (0x7f).le32 (4).fill (4, 0).block()), "a chunk id is not printable" },
        // JUCE's WAV reader, too, walks while its position lies inside the RIFF: it reads the
        // whole of a chunk whose header starts inside and ends outside it. A fuzzer found both:
        // JUCE's XML parser read past its buffer on the text's bytes that are not UTF-8, and the
        // reader reserved the 4 GB a 195-byte file's chunk claimed.
        { "WAV whose axml chunk header crosses the RIFF's end and whose text is not UTF-8 (JUCE over-reads)",
          wavWithHeaderAcrossRiffEnd ("axml", 24, ByteWriter().text ("<a b=\"").fill (16, 0xff).text ("\"/>").block(), 4),
          "\"axml\" chunk was refused" },
        { "WAV whose smpl chunk header crosses the RIFF's end by one byte and claims 4 GB",
          wavWithHeaderAcrossRiffEnd ("smpl", 0xfdfd6d66, ByteWriter().fill (60, 0).block(), 7), "\"smpl\" chunk claims 4261244262 bytes" },
        { "WAV whose RIFF ends inside a last chunk's header that fits the file (a writer's slip)",
          wavWithHeaderAcrossRiffEnd ("JUNK", 8, ByteWriter().fill (8, 0).block(), 3), nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        expectWalkAndDecoderAgree (row.file, row.reasonPart);
    }

    // Sample data cut short is a truncated file: the walk says so, and the pool refuses it.
    quor::AudioChunkCheck::Layout layout;
    const auto cut = wavFile (4004, 4000);
    juce::MemoryInputStream in (cut, false);
    ASSERT_TRUE (quor::AudioChunkCheck::check (in, layout).wasOk());
    EXPECT_TRUE (layout.isAudioCutShort());
    EXPECT_EQ (layout.audioChunkId, "data");
    EXPECT_EQ (layout.audioBytesPresent, 4000);
    EXPECT_EQ (in.getPosition(), 0) << "the stream is left where it was";
}

// JUCE's WAV reader takes a frame to be channels x bits / 8 bytes and reads only the sample
// sizes below: a 12-bit file (its samples in 2 bytes each) read as twice its frames of other
// values, and a 16-bit floating-point one as values near 700 dBFS; its AIFF reader read a
// 12-bit sine at -6 dBFS as one peaking at -18. The sizes they read pass the walk and decode to
// their frames (a WAV's extensible format by its sub-format); others are refused.
TEST (PoolAudioLimits, SampleSizesTheReadersReadPassAndOthersAreRefused)
{
    const auto file = [] (int coding, int bits, int subCoding = 0)
    {
        constexpr int channels = 2, frames = 100;
        const auto frameBytes = channels * ((bits + 7) / 8);
        ByteWriter fmt;
        fmt.le16 (coding).le16 (channels).le32 (44100).le32 (44100 * frameBytes).le16 (frameBytes).le16 (bits);

        if (coding == 0xfffe)
        {
            // The sub-format is the coding's GUID: the coding, then the rest of the base GUID.
            fmt.le16 (22).le16 (bits).le32 (3).le16 (subCoding).le16 (0).le16 (0).le16 (0x10);

            for (const auto b : { 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 })
                fmt.byte ((juce::uint8) b);
        }

        ByteWriter w;
        const auto format = fmt.block();
        w.text ("RIFF").le32 (0).text ("WAVE").text ("fmt ").le32 ((int) format.getSize()).bytes (format);
        w.text ("data").le32 (frames * frameBytes).fill ((size_t) (frames * frameBytes), 0);
        auto bytes = w.block();
        const auto riffSize = (juce::uint32) bytes.getSize() - 8;
        bytes.copyFrom (&riffSize, 4, 4);
        return bytes;
    };

    const auto aiff = [] (int bits)
    {
        const auto frameBytes = 2 * ((bits + 7) / 8);
        ByteWriter w;
        w.text ("FORM").be32 (0).text ("AIFF");
        w.text ("COMM").be32 (18).be16 (2).be32 (100).be16 (bits);
        w.be16 (0x400e).be16 (0xac44).be32 (0).be16 (0); // 44100 as an 80-bit float
        w.text ("SSND").be32 (100 * frameBytes + 8).be32 (0).be32 (0).fill ((size_t) (100 * frameBytes), 0);
        auto bytes = w.block();
        const auto formSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) bytes.getSize() - 8);
        bytes.copyFrom (&formSize, 4, 4);
        return bytes;
    };

    struct Row { const char* name; juce::MemoryBlock bytes; const char* reasonPart; };
    const Row rows[] = {
        { "AIFF, 8-bit", aiff (8), nullptr },
        { "AIFF, 16-bit", aiff (16), nullptr },
        { "AIFF, 24-bit", aiff (24), nullptr },
        { "AIFF, 32-bit", aiff (32), nullptr },
        { "AIFF, 12-bit", aiff (12), "\"COMM\" chunk claims 12-bit samples, which are not read" },
        { "AIFF, 20-bit", aiff (20), "\"COMM\" chunk claims 20-bit samples, which are not read" },
        { "8-bit integer", file (1, 8), nullptr },
        { "16-bit integer", file (1, 16), nullptr },
        { "24-bit integer", file (1, 24), nullptr },
        { "32-bit integer", file (1, 32), nullptr },
        { "32-bit floating point", file (3, 32), nullptr },
        { "extensible, 24-bit integer", file (0xfffe, 24, 1), nullptr },
        { "extensible, 32-bit floating point", file (0xfffe, 32, 3), nullptr },
        { "12-bit integer", file (1, 12), "claims 12-bit integer samples, which are not read" },
        { "20-bit integer", file (1, 20), "claims 20-bit integer samples, which are not read" },
        { "4-bit integer", file (1, 4), "claims 4-bit integer samples, which are not read" },
        { "16-bit floating point", file (3, 16), "claims 16-bit floating-point samples, which are not read" },
        { "64-bit floating point", file (3, 64), "claims 64-bit floating-point samples, which are not read" },
        { "extensible, 64-bit floating point", file (0xfffe, 64, 3), "claims 64-bit floating-point samples, which are not read" },
        { "extensible, 20-bit integer", file (0xfffe, 20, 1), "claims 20-bit integer samples, which are not read" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        expectWalkAndDecoderAgree (row.bytes, row.reasonPart);
    }

    // A format chunk too short to hold a format: JUCE's reader reads its fields past the chunk.
    const auto shortFormat = ByteWriter().text ("RIFF").le32 (28).text ("WAVE").text ("fmt ").le32 (8).le16 (1).le16 (2).le32 (44100)
                                 .text ("data").le32 (0).block();
    quor::AudioChunkCheck::Layout layout;
    juce::MemoryInputStream in (shortFormat, false);
    EXPECT_TRUE (quor::AudioChunkCheck::check (in, layout).getErrorMessage().contains ("\"fmt \" chunk of 8 bytes is too short for a format"));
}

// The files that took 68 MB, 1 GB (49 s) and 8 GB (an abort): their headers claimed 1024
// and more samples per byte.
TEST (PoolAudioLimits, WavFilesClaimingGigabytesAreRefusedQuicklyAndWithinMemory)
{
    for (const size_t size : { (size_t) 17 * 1024, (size_t) 256 * 1024, (size_t) 2 * 1024 * 1024 })
    {
        const auto claimed = (juce::uint32) juce::jmin ((juce::uint64) size * 2048, (juce::uint64) 0xfffffff0);
        const auto file = wavFile (claimed, size - 44);
        ASSERT_EQ (file.getSize(), size);
        SCOPED_TRACE (juce::String ((int) size) + " bytes");

        const auto d = decodeAudio (file);
        EXPECT_TRUE (d.result.getErrorMessage().contains ("\"data\" chunk claims")) << d.result.getErrorMessage();
        EXPECT_LT (d.seconds, 1.0);

        if (quor::test::canLimitMemory())
        {
            EXPECT_TRUE (quor::test::runsWithinMemory (64 * 1024 * 1024, [&file] {
                juce::AudioFormatManager formats;
                formats.registerBasicFormats();
                juce::AudioBuffer<float> buffer;
                std::unique_ptr<juce::AudioFormatReader> reader;
                PoolAudioDecoder::decode (std::make_unique<juce::MemoryInputStream> (file, false), formats,
                                          PoolAudioDecoder::maxDecodedBytesPerPool, buffer, reader);
            }));
        }
    }
}

// FLAC and Vorbis store a length the data need not hold: it may not pass what the codec
// could produce from the bytes present at its densest.
TEST (PoolAudioLimits, CompressedClaimsAreHeldToTheCodecsWorstCase)
{
    const auto audio = quor::test::fixtures::sine (2, 3000, 44100.0, 441.0, 0.5f);
    juce::FlacAudioFormat flacFormat;
    juce::OggVorbisAudioFormat vorbisFormat;
    const auto flac = encodeWith (flacFormat, audio, 16);
    const auto vorbis = encodeWith (vorbisFormat, audio, 16, 5);

    const auto flacBound = (juce::uint64) (((juce::int64) flac.getSize() - 42) / 13 + 1) * 65535;
    const auto vorbisBound = (juce::uint64) ((juce::int64) vorbis.getSize() / 2 + 1) * 4096;

    struct Row { const char* name; juce::MemoryBlock file; int frames; const char* reasonPart; };
    const Row rows[] = {
        { "FLAC as written", flac, 3000, nullptr },
        { "FLAC claiming more than it holds, within the worst case", withFlacLength (flac, 20000), 20000, nullptr },
        { "FLAC claiming one sample past the worst case", withFlacLength (flac, flacBound + 1), 0, "can hold" },
        { "FLAC that does not store its length (JUCE decodes it all to count)", withFlacLength (flac, 0), 0, "does not store its length" },
        { "Vorbis as written", vorbis, 3000, nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto d = decodeAudio (row.file);
        EXPECT_LT (d.seconds, 1.0);

        expectDecodedOrRefused (row.reasonPart, d.result, [&]
        {
            ASSERT_EQ (d.buffer.getNumSamples(), row.frames);
            EXPECT_NEAR (d.buffer.getSample (0, 25), audio.getSample (0, 25), 0.02f);
        });
    }

    // A Vorbis stream's length is its last page's position, but libvorbisfile counts what
    // the packets give when the page claims more: past the worst case, the claim is moot.
    const auto claimed = decodeAudio (withLastGranule (vorbis, vorbisBound + 1));
    ASSERT_TRUE (claimed.result.wasOk()) << claimed.result.getErrorMessage();
    EXPECT_GE (claimed.buffer.getNumSamples(), 3000);
    EXPECT_LE (claimed.buffer.getNumSamples(), 3000 + 4096) << "at most one block more than the stream's end";

    // The budget is the most bytes the floats may take: exactly enough decodes.
    const auto needed = (juce::int64) 3000 * 2 * 4;
    EXPECT_TRUE (decodeAudio (flac, needed).result.wasOk());
    EXPECT_EQ (decodeAudio (flac, needed - 1).result.getErrorMessage(),
               "it decodes to 24000 bytes, more than the 23999 bytes its pool may still hold");
}

// The pool's total: entries held count against it; one that leaves frees its share, and a
// reloaded entry does not count against itself.
TEST (PoolAudioLimits, APoolHoldsNoMoreDecodedAudioThanItsTotal)
{
    pool_test::PoolProject p;
    auto& pool = p.pools->getAudioSampleBufferPool();
    EXPECT_EQ (pool.getDecodedAudioLimit(), PoolAudioDecoder::maxDecodedBytesPerPool);
    pool.setDecodedAudioLimit (20000);

    auto addWav = [&p] (const juce::String& name)
    {
        p.folder (FileHandlerBase::AudioFiles).createDirectory();
        quor::test::fixtures::writeAudioFile (p.folder (FileHandlerBase::AudioFiles).getChildFile (name),
                                               quor::test::fixtures::sine (2, 1000, 44100.0, 441.0, 0.5f), 44100.0);
        return p.reference ("{PROJECT_FOLDER}" + name, FileHandlerBase::AudioFiles);
    };

    auto a = pool.loadFromReference (addWav ("a.wav"), quor::LoadWeak);
    auto b = pool.loadFromReference (addWav ("b.wav"), quor::LoadStrong);
    ASSERT_EQ (a.getData()->getNumSamples(), 1000);
    ASSERT_EQ (b.getData()->getNumSamples(), 1000);

    const auto c = addWav ("c.wav");
    auto refused = pool.loadFromReference (c, quor::LoadWeak);
    ASSERT_TRUE (refused);
    EXPECT_EQ (refused.getData()->getNumSamples(), 0) << "an entry without audio";
    EXPECT_EQ (p.host.log, juce::StringArray ("{PROJECT_FOLDER}c.wav was not loaded: it decodes to 8000 bytes, "
                                              "more than the 4000 bytes its pool may still hold"));

    a = {}; // the only holder of a.wav: its 8000 bytes leave the pool
    auto reloaded = pool.loadFromReference (c, quor::ReloadWeak);
    ASSERT_TRUE (reloaded);
    EXPECT_EQ (reloaded.getData()->getNumSamples(), 1000);

    EXPECT_EQ (pool.loadFromReference (addWav ("b.wav"), quor::ReloadStrong).getData()->getNumSamples(), 1000)
        << "b.wav replaces its own 8000 bytes";
    EXPECT_EQ (p.host.log.size(), 1);
}

//==============================================================================
TEST (PoolImageLimits, PngDimensionsAndImageDataAreCheckedBeforeDecoding)
{
    const ImageRow rows[] = {
        { "PNG at the pixel limit", greyPng (4096, 4096), nullptr },
        { "PNG whose image data is split in three chunks", greyPng (1000, 700, 0, 3), nullptr },
        { "PNG of a long film strip", greyPng (64, 16384), nullptr },
        { "PNG one row past the pixel limit", greyPng (4096, 4097), "more than the limit of 16777216" },
        { "17 KB PNG of 4200 x 4200 (70.6 MB)", greyPng (4200, 4200), "more than the limit" },
        { "PNG with a side past the limit", greyPng (16385, 16), "out of range" },
        { "325 KB PNG of 16384 x 16384 (1 GB)", greyPng (16384, 16384, 325 * 1024 - greyPng (16384, 16384).getSize()), "more than the limit" },
        { "PNG whose padding would have counted as image data", greyPng (2000, 2000, 16 * 1024, 1, 100), "bytes of image data can't hold" },
        // 2000 rows of 2001 bytes need 3877 bytes of deflate at its densest; with 3876 the
        // header is refused, with 3877 libpng reads on and finds the data cut short.
        { "PNG one byte of image data short of its pixels", greyPng (2000, 2000, 0, 1, 3876), "3876 bytes of image data can't hold the 4002000 bytes" },
        { "PNG with just enough image data for its pixels, cut short", greyPng (2000, 2000, 0, 1, 3877), "PNG: " },
    };

    const auto results = expectImageRows (rows, [] (const juce::Image& image)
    {
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 1, image.getHeight() - 1), juce::Colours::black);
    });

    for (size_t i = 0; i < results.size(); ++i)
        if (juce::String (rows[i].name).contains ("just enough"))
        {
            EXPECT_FALSE (results[i].getErrorMessage().contains ("can't hold")) << rows[i].name << ": the ratio lets it through";
        }
}

TEST (PoolImageLimits, JpegDimensionsScanDataAndScansAreCheckedBeforeDecoding)
{
    auto jpeg = [] (std::function<void (JpegSpec&)> change)
    {
        JpegSpec s;
        change (s);
        return handMadeJpeg (s);
    };

    const ImageRow rows[] = {
        { "baseline JPEG, every block coded", jpeg ([] (JpegSpec& s) { s.width = 2000; s.height = 1500; }), nullptr },
        { "progressive JPEG of a DC scan and 60 empty scans", jpeg ([] (JpegSpec& s) {
              s.width = 1000; s.height = 1000; s.progressive = true; s.numAcScans = 60; }), nullptr },
        { "progressive JPEG of 64 scans", jpeg ([] (JpegSpec& s) { s.progressive = true; s.numAcScans = 63; }), nullptr },
        { "progressive JPEG of 65 scans", jpeg ([] (JpegSpec& s) { s.progressive = true; s.numAcScans = 64; }), "65 scans, more than the limit of 64" },
        { "33 KB progressive JPEG of empty scans", jpeg ([] (JpegSpec& s) {
              s.width = 2000; s.height = 2000; s.progressive = true; s.numAcScans = 3300; }), "scans, more than the limit" },
        { "25 KB JPEG of 5000 x 5000 (75 MB)", jpeg ([] (JpegSpec& s) { s.width = 5000; s.height = 5000; s.scanDataBytes = 1000; s.padding = 24000; }),
          "more than the limit of 16777216" },
        { "JPEG whose comment padding would have counted as scan data", jpeg ([] (JpegSpec& s) {
              s.width = 2000; s.height = 2000; s.scanDataBytes = 100; s.padding = 24 * 1024; }), "bytes of scan data can't describe" },
        { "JPEG of 16384 x 16384", jpeg ([] (JpegSpec& s) { s.width = 16384; s.height = 16384; s.padding = 300000; }), "more than the limit" },
        { "arithmetic-coded JPEG", jpeg ([] (JpegSpec& s) { s.arithmetic = true; }), "arithmetic" },
        // 1024 x 1024 pixels need 2048 bytes of scan data at one bit per block, counting the
        // first byte free: 2047 pass (libjpeg fills the rest with zero bits), 2046 do not.
        { "JPEG with just enough scan data for its blocks", jpeg ([] (JpegSpec& s) {
              s.width = 1024; s.height = 1024; s.scanDataBytes = 2047; }), nullptr },
        { "JPEG one byte of scan data short", jpeg ([] (JpegSpec& s) {
              s.width = 1024; s.height = 1024; s.scanDataBytes = 2046; }), "2046 bytes of scan data can't describe its 1024 x 1024 pixels" },
        { "progressive colour JPEG whose coefficients need 96 MiB", jpeg ([] (JpegSpec& s) {
              s.width = 4096; s.height = 4096; s.progressive = true; s.numComponents = 3; }), "working memory" },
    };

    expectImageRows (rows, [] (const juce::Image& image)
    {
        const auto grey = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
        EXPECT_NEAR (grey.getRed(), 128, 2) << "flat blocks of DC 0 are mid grey";
        EXPECT_EQ (grey.getRed(), grey.getBlue());
    });
}

// The reproducers of the issue, each within 64 MB.
TEST (PoolImageLimits, HostileImagesDecodeWithin64MB)
{
    if (! quor::test::canLimitMemory())
        GTEST_SKIP() << "the address space cannot be limited in this build";

    JpegSpec big;
    big.width = big.height = 5000;
    big.scanDataBytes = 1000;
    big.padding = 24000;

    JpegSpec scans;
    scans.width = scans.height = 2000;
    scans.progressive = true;
    scans.numAcScans = 8000;

    JpegSpec colour;
    colour.width = colour.height = 4096;
    colour.progressive = true;
    colour.numComponents = 3;

    for (const auto& file : { greyPng (4200, 4200), greyPng (16384, 16384, 300000), greyPng (2000, 2000, 16 * 1024, 1, 100),
                              handMadeJpeg (big), handMadeJpeg (scans), handMadeJpeg (colour) })
    {
        EXPECT_TRUE (quor::test::runsWithinMemory (64 * 1024 * 1024, [&file] {
            juce::Image image;
            if (ImageDecoder::decode (file.getData(), file.getSize(), image).wasOk())
                throw std::runtime_error ("a hostile image decoded");
        })) << file.getSize() << " bytes";
    }
}

// In the pool: bytes in no image format give a null image quietly (as JUCE's loaders do);
// a refused PNG or JPEG is logged with its reference and the limit it passed.
TEST (PoolImageLimits, RefusedImagesAreLoggedWithTheirReference)
{
    pool_test::PoolProject p;
    auto& pool = p.pools->getImagePool();
    const auto folder = p.folder (FileHandlerBase::Images);
    folder.createDirectory();
    folder.getChildFile ("notes.png").replaceWithText ("not an image");
    const auto big = greyPng (4200, 4200);
    folder.getChildFile ("big.png").replaceWithData (big.getData(), big.getSize());
    pool_test::writePng (folder.getChildFile ("small.png"), 6, 4, juce::Colours::red);

    auto load = [&] (const juce::String& name) { return pool.loadFromReference (p.reference ("{PROJECT_FOLDER}" + name, FileHandlerBase::Images), quor::LoadStrong); };

    auto notes = load ("notes.png");
    auto refused = load ("big.png");
    auto small = load ("small.png");

    ASSERT_TRUE (notes && refused && small);
    EXPECT_FALSE (notes.getData()->isValid());
    EXPECT_FALSE (refused.getData()->isValid());
    EXPECT_EQ (small.getData()->getPixelAt (5, 3), juce::Colours::red);
    ASSERT_EQ (p.host.log.size(), 1);
    EXPECT_TRUE (p.host.log[0].startsWith ("{PROJECT_FOLDER}big.png was not loaded: PNG: the image's 4200 x 4200 pixels are more than the limit of 16777216"))
        << p.host.log[0];
}
