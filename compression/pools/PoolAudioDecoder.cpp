#include "compression/pools/PoolAudioDecoder.h"

#include "tools/audio/AudioChunkCheck.h"

namespace quor
{

namespace pool_audio_detail
{
enum class Codec { unknown, wav, aiff, flac, vorbis };

/** What the signature and the container walk found. */
struct Layout
{
    Codec codec = Codec::unknown;
    juce::int64 totalBytes = 0;  // from the stream's start
    juce::int64 audioStart = 0;  // PCM: where the sample frames begin
};

const char* formatNameOf (Codec codec)
{
    switch (codec)
    {
        case Codec::wav:    return "WAV file";
        case Codec::aiff:   return "AIFF file";
        case Codec::flac:   return "FLAC file";
        case Codec::vorbis: return "Ogg-Vorbis file";
        case Codec::unknown: break;
    }

    return "";
}

juce::uint32 bigEndian32 (const juce::uint8* p) { return juce::ByteOrder::bigEndianInt (p); }

bool is (const juce::uint8* p, const char* fourCharacters) { return std::memcmp (p, fourCharacters, 4) == 0; }

/** Reads n bytes at an offset from the stream's start; false when fewer are there. */
bool readAt (juce::InputStream& in, juce::int64 origin, juce::int64 offset, void* dest, int n)
{
    return in.setPosition (origin + offset) && in.read (dest, n) == n;
}

/** WAV and AIFF: the shared chunk walk; sample data must be all there. */
juce::Result checkChunks (juce::InputStream& in, juce::int64 origin, Codec codec, Layout& layout)
{
    AudioChunkCheck::Layout chunks;
    in.setPosition (origin);
    const auto r = AudioChunkCheck::check (in, chunks);

    if (r.failed())
        return r;

    layout.codec = codec;
    layout.audioStart = chunks.audioStart;

    if (chunks.isAudioCutShort())
        return juce::Result::fail (AudioChunkCheck::describeTooLong (chunks.audioChunkId, chunks.audioBytesClaimed, chunks.audioBytesPresent));

    return juce::Result::ok();
}

bool startsWithId3 (const juce::uint8* p) { return p[0] == 'I' && p[1] == 'D' && p[2] == '3'; }

/** An ID3v2 tag that libFLAC skips before the stream marker; its size is "synchsafe". */
juce::int64 id3TagSize (const juce::uint8* p)
{
    return 10 + (((juce::int64) (p[6] & 0x7f) << 21) | ((p[7] & 0x7f) << 14) | ((p[8] & 0x7f) << 7) | (p[9] & 0x7f));
}

/** The stream marker and STREAMINFO: JUCE counts a stream of unknown length by decoding it
    all, so only streams that store their length are read. */
juce::Result checkFlacHeader (juce::InputStream& in, juce::int64 origin, Layout& layout)
{
    juce::int64 pos = 0;
    juce::uint8 bytes[42];

    for (int numTags = 0;; ++numTags)
    {
        if (! readAt (in, origin, pos, bytes, 10))
            return juce::Result::fail ("its FLAC header is damaged");

        if (! startsWithId3 (bytes))
            break;

        if (numTags == 8)
            return juce::Result::fail ("it starts with more than 8 ID3 tags");

        pos += id3TagSize (bytes);
    }

    if (! readAt (in, origin, pos, bytes, 42) || ! is (bytes, "fLaC") || (bytes[4] & 0x7f) != 0)
        return juce::Result::fail ("its FLAC header is damaged");

    const auto* info = bytes + 8;
    const auto totalSamples = ((juce::uint64) (info[13] & 0x0f) << 32) | bigEndian32 (info + 14);

    if (totalSamples == 0)
        return juce::Result::fail ("the FLAC stream does not store its length");

    layout.audioStart = pos + 42;
    return juce::Result::ok();
}

juce::Result findLayout (juce::InputStream& in, juce::int64 origin, Layout& layout)
{
    juce::uint8 magic[4] = {};

    if (! readAt (in, origin, 0, magic, 4))
        return juce::Result::ok(); // too short for any format

    if (is (magic, "RIFF") || is (magic, "RF64"))
        return checkChunks (in, origin, Codec::wav, layout);

    if (is (magic, "FORM"))
        return checkChunks (in, origin, Codec::aiff, layout);

    if (is (magic, "fLaC") || startsWithId3 (magic))
    {
        layout.codec = Codec::flac;
        return checkFlacHeader (in, origin, layout);
    }

    if (is (magic, "OggS"))
        layout.codec = Codec::vorbis;

    return juce::Result::ok();
}

/** The most sample frames per channel the codec can produce from the bytes present. */
juce::int64 largestPossibleLength (const Layout& layout, const juce::AudioFormatReader& reader)
{
    const auto afterStart = juce::jmax ((juce::int64) 0, layout.totalBytes - layout.audioStart);

    switch (layout.codec)
    {
        case Codec::wav:
        case Codec::aiff:
        {
            const auto bytesPerFrame = juce::jmax ((juce::int64) 1, (juce::int64) (reader.numChannels * reader.bitsPerSample / 8));
            return afterStart / bytesPerFrame;
        }

        case Codec::flac:
        {
            // The smallest frame: an 8-byte header (block size 65535), a constant subframe of
            // 12 bits per channel (4-bit samples), byte padding and a 2-byte checksum.
            const auto smallestFrame = (juce::int64) (8 + (12 * reader.numChannels + 7) / 8 + 2);
            return (afterStart / smallestFrame + 1) * 65535;
        }

        case Codec::vorbis:
            // Each audio packet gives at most 4096 frames (blocks of 8192 overlap by half) and
            // takes at least one byte and one lacing byte.
            return (afterStart / 2 + 1) * 4096;

        case Codec::unknown:
            break;
    }

    return std::numeric_limits<juce::int64>::max();
}

juce::AudioFormatReader* createReader (juce::InputStream* in, juce::int64 origin, juce::AudioFormatManager& formats, Codec codec)
{
    const juce::String wanted (formatNameOf (codec));
    const juce::StringArray basic { "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file" };

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        const auto name = format->getFormatName();

        // A known signature goes to its own reader only; anything else to the formats
        // that have no signature here.
        if (codec != Codec::unknown ? name != wanted : basic.contains (name))
            continue;

        in->setPosition (origin);

        if (auto* reader = format->createReaderFor (in, false))
            return reader;
    }

    return nullptr;
}
} // namespace pool_audio_detail

juce::Result PoolAudioDecoder::decode (std::unique_ptr<juce::InputStream> input, juce::AudioFormatManager& formats,
                                       juce::int64 maxDecodedBytes, juce::AudioBuffer<float>& buffer,
                                       std::unique_ptr<juce::AudioFormatReader>& reader)
{
    using namespace pool_audio_detail;
    reader.reset();

    if (input == nullptr)
        return juce::Result::ok();

    const auto origin = input->getPosition();
    const auto length = input->getTotalLength();

    if (length < 0)
        return juce::Result::fail ("its length is unknown");

    Layout layout;
    layout.totalBytes = length - origin;
    const auto found = findLayout (*input, origin, layout);

    if (found.failed())
        return found;

    std::unique_ptr<juce::AudioFormatReader> made (createReader (input.get(), origin, formats, layout.codec));

    if (made == nullptr)
        return juce::Result::ok();

    input.release(); // the reader owns it now

    const auto numChannels = made->numChannels;
    const auto numFrames = made->lengthInSamples;

    if (numChannels == 0 || numChannels > maxChannels)
        return juce::Result::fail ("it has " + juce::String (numChannels) + " channels (at most " + juce::String (maxChannels) + ")");

    if (numFrames < 0 || numFrames > std::numeric_limits<int>::max())
        return juce::Result::fail ("its length of " + juce::String (numFrames) + " samples is out of range");

    const auto possible = largestPossibleLength (layout, *made);

    if (numFrames > possible)
        return juce::Result::fail ("it claims " + juce::String (numFrames) + " samples per channel, more than the "
                                   + juce::String (layout.totalBytes) + " bytes of its " + made->getFormatName()
                                   + " can hold (" + juce::String (possible) + ")");

    const auto decodedBytes = numFrames * (juce::int64) numChannels * (juce::int64) sizeof (float);

    if (decodedBytes > maxDecodedBytes)
        return juce::Result::fail ("it decodes to " + juce::String (decodedBytes) + " bytes, more than the "
                                   + juce::String (juce::jmax ((juce::int64) 0, maxDecodedBytes))
                                   + " bytes its pool may still hold");

    juce::AudioBuffer<float> decoded ((int) numChannels, (int) numFrames);
    made->read (&decoded, 0, (int) numFrames, 0, true, true);
    buffer = std::move (decoded);
    reader = std::move (made);
    return juce::Result::ok();
}

} // namespace quor
