#include "tools/audio/AudioChunkCheck.h"

#include "tools/valuetree/BoundedXmlReader.h"

namespace quor
{

namespace audio_chunk_detail
{
using Layout = AudioChunkCheck::Layout;

juce::uint32 littleEndian32 (const juce::uint8* p) { return juce::ByteOrder::littleEndianInt (p); }
juce::uint32 bigEndian32 (const juce::uint8* p)    { return juce::ByteOrder::bigEndianInt (p); }

bool is (const juce::uint8* p, const char* fourCharacters) { return std::memcmp (p, fourCharacters, 4) == 0; }

bool isPrintableId (const juce::uint8* p)
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;

    return true;
}

juce::String chunkName (const juce::uint8* p)
{
    juce::String name;

    for (int i = 0; i < 4; ++i)
        name << (p[i] >= 0x20 && p[i] < 0x7f ? (char) p[i] : '?');

    return name.quoted();
}

/** The stream walked from one origin: reads at offsets from it. */
struct Walk
{
    juce::InputStream& in;
    juce::int64 origin;
    Layout& layout;
    int numChunks = 0;

    bool readAt (juce::int64 offset, void* dest, int n) const
    {
        return in.setPosition (origin + offset) && in.read (dest, n) == n;
    }

    juce::Result tooLong (const juce::uint8* type, juce::int64 claimed, juce::int64 remaining) const
    {
        return juce::Result::fail (AudioChunkCheck::describeTooLong (chunkName (type).unquoted(), claimed, remaining));
    }

    /** The chunk header at pos with the checks every header gets: false at the end of the
        bytes, and on a fault, which is then in fault. */
    bool nextHeader (juce::int64 pos, juce::uint8* header, juce::Result& fault)
    {
        if (! readAt (pos, header, 8))
            return false;

        if (++numChunks > AudioChunkCheck::maxChunks)
            fault = juce::Result::fail ("it has more than " + juce::String (AudioChunkCheck::maxChunks) + " chunks");
        else if (! isPrintableId (header))
            fault = juce::Result::fail ("a chunk id is not printable: " + chunkName (header));

        return fault.wasOk();
    }

    /** A sample data chunk: where the frames start, and whether the file cuts it short, which
        ends the walk (a truncated file; nothing after it is there to walk). */
    bool noteAudioEndsWalk (const juce::uint8* type, juce::int64 frameStart, juce::int64 claimedBytes, juce::int64 chunkStart)
    {
        layout.audioStart = frameStart;
        layout.audioChunkId = chunkName (type).unquoted();
        layout.audioBytesClaimed = claimedBytes;
        layout.audioBytesPresent = juce::jmin (claimedBytes, layout.totalBytes - chunkStart);
        return layout.isAudioCutShort();
    }

    /** Any other chunk must lie inside the bytes present. */
    juce::Result checkFits (const juce::uint8* type, juce::int64 start, juce::int64 length) const
    {
        return length > layout.totalBytes - start ? tooLong (type, length, layout.totalBytes - start) : juce::Result::ok();
    }

    /** JUCE hands "axml" and "iXML" chunks to its XML parser: their text must pass the
        bounded reader first (it ends at the first zero byte, as JUCE's string does). */
    juce::Result checkXmlChunk (juce::int64 start, juce::int64 length, const juce::uint8* type) const
    {
        if (length > AudioChunkCheck::maxXmlChunkBytes)
            return juce::Result::fail ("its " + chunkName (type) + " chunk is larger than " + juce::String (AudioChunkCheck::maxXmlChunkBytes) + " bytes");

        juce::HeapBlock<char> text ((size_t) length + 1, true);

        if (length > 0 && ! readAt (start, text, (int) length))
            return juce::Result::fail ("its " + chunkName (type) + " chunk can't be read");

        const auto numBytes = std::strlen (text);

        if (juce::String (text.get(), numBytes).trim().isEmpty())
            return juce::Result::ok();

        std::unique_ptr<juce::XmlElement> ignored;
        const auto parsed = BoundedXmlReader::parseBytes (text, numBytes, { AudioChunkCheck::maxXmlChunkBytes, 10000, 32 }, ignored);

        return parsed.wasOk() ? parsed : juce::Result::fail ("its " + chunkName (type) + " chunk was refused: " + parsed.getErrorMessage());
    }

    /** AIFF markers and comments take at least 8 bytes each: a count that does not fit its
        chunk has the reader make up entries from whatever follows. */
    juce::Result checkCount (juce::int64 start, juce::int64 length, const juce::uint8* type) const
    {
        juce::uint8 count[2];

        if (length < 2 || ! readAt (start, count, 2) || ((juce::int64) count[0] << 8 | count[1]) * 8 > length - 2)
            return juce::Result::fail ("its " + chunkName (type) + " chunk counts more entries than it holds");

        return juce::Result::ok();
    }

    /** JUCE's tag test: an upper-case letter and two lower-case ones. */
    static bool isTag (const char* d)
    {
        return d[0] >= 'A' && d[0] <= 'Z' && d[1] >= 'a' && d[1] <= 'z' && d[2] >= 'a' && d[2] <= 'z';
    }

    static bool isGenre (const char* tag, const char* end)
    {
        static const char* const genres[] = { "Rock/Blues", "Electronic/Dance", "Jazz", "Urban", "World/Ethnic",
                                              "Cinematic/New Age", "Orchestral", "Country/Folk", "Experimental", "Other Genre" };
        // JUCE compares the text from the tag to the chunk's end, which stops at a zero byte.
        const auto* zero = static_cast<const char*> (std::memchr (tag, 0, (size_t) (end - tag)));
        const auto length = (size_t) ((zero != nullptr ? zero : end) - tag);

        for (auto* genre : genres)
            if (std::strlen (genre) == length && std::memcmp (genre, tag, length) == 0)
                return true;

        return false;
    }

    /** The category chunk as JUCE's reader walks it: after 4 bytes, records of 50 bytes (118
        for a genre), each starting with a tag test of 3 bytes, which must lie inside the chunk. */
    juce::Result checkCategoryChunk (juce::int64 start, juce::int64 length, const juce::uint8* type) const
    {
        if (length < 4 || length > AudioChunkCheck::maxCategoryChunkBytes)
            return juce::Result::fail ("its " + chunkName (type) + " chunk of " + juce::String (length) + " bytes is not 4 to "
                                       + juce::String (AudioChunkCheck::maxCategoryChunkBytes) + " bytes long");

        juce::HeapBlock<char> bytes ((size_t) length, true);

        if (! readAt (start, bytes, (int) length))
            return juce::Result::fail ("its " + chunkName (type) + " chunk can't be read");

        const char* data = bytes + 4;
        const char* const end = bytes + length;
        const auto outside = juce::Result::fail ("its " + chunkName (type) + " chunk ends inside a tag");

        while (data < end)
        {
            if (end - data < 3)
                return outside;

            data += isTag (data) && isGenre (data, end) ? 118 : 50;

            if (data < end && data[0] == 0)
            {
                if      (data + 52 < end && isTag (data + 50))   data += 50;
                else if (data + 120 < end && isTag (data + 118)) data += 118;
                else if (data + 170 < end && isTag (data + 168)) data += 168;
            }
        }

        return juce::Result::ok();
    }

    /** JUCE's WAV reader takes a frame to be channels x bits / 8 bytes and reads 8-, 16-, 24-
        and 32-bit integer samples and 32-bit floating-point ones (64-bit floating point it does
        not decode): any other sample size reads as other samples (a 12-bit mono file, whose
        samples lie in 2 bytes each, as twice its frames of 8-bit noise; a 16-bit
        floating-point one as values of 700 dBFS). Codings other
        than integer and floating point are refused by the reader itself. */
    juce::Result checkWavFormat (juce::int64 start, juce::int64 length, const juce::uint8* type) const
    {
        juce::uint8 format[40] {};

        if (length < 16 || ! readAt (start, format, (int) juce::jmin ((juce::int64) sizeof (format), length)))
            return juce::Result::fail ("its " + chunkName (type) + " chunk of " + juce::String (length) + " bytes is too short for a format");

        auto coding = juce::ByteOrder::littleEndianShort (format);
        const auto bits = juce::ByteOrder::littleEndianShort (format + 14);

        // The extensible format names its coding in the first two bytes of its sub-format.
        if (coding == 0xfffe && length >= 40)
            coding = juce::ByteOrder::littleEndianShort (format + 24);

        const auto integer = coding == 1, floating = coding == 3;

        if ((integer && bits != 8 && bits != 16 && bits != 24 && bits != 32) || (floating && bits != 32))
            return juce::Result::fail ("its " + chunkName (type) + " chunk claims " + juce::String (bits) + "-bit "
                                       + (integer ? "integer" : "floating-point") + " samples, which are not read (integer "
                                       "samples of 8, 16, 24 and 32 bits are, and floating-point ones of 32 bits)");

        return juce::Result::ok();
    }

    /** The RIFF chunks as JUCE's WAV reader walks them. */
    juce::Result walkWav()
    {
        const auto total = layout.totalBytes;
        juce::uint8 head[12];

        if (! readAt (0, head, 12) || ! is (head + 8, "WAVE"))
            return juce::Result::fail ("its RIFF header is damaged");

        const bool rf64 = is (head, "RF64");
        juce::uint64 end = 0;
        juce::int64 pos = 12, rf64DataLength = 0;

        if (rf64)
        {
            juce::uint8 ds64[36];

            if (! readAt (12, ds64, 36) || ! is (ds64, "ds64") || littleEndian32 (ds64 + 4) < 28)
                return juce::Result::fail ("its RF64 header is damaged");

            const auto length = (juce::int64) littleEndian32 (ds64 + 4);

            if (length > total - 20)
                return tooLong (ds64, length, total - 20);

            end = (juce::uint64) juce::ByteOrder::littleEndianInt64 (ds64 + 8) + 8;
            rf64DataLength = (juce::int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);
            pos = 20 + length + (length & 1);
        }
        else
        {
            end = (juce::uint64) littleEndian32 (head + 4) + 8;
        }

        const auto limit = (juce::int64) juce::jmin (end, (juce::uint64) total);

        // JUCE's reader walks while its position lies inside the RIFF, so it reads a chunk
        // header that starts inside and ends outside it, and that chunk's body past the RIFF:
        // such a chunk gets every check. (Files whose RIFF size is a little short are common
        // enough that the crossing itself is not refused, as JUCE reads them.)
        while (pos < limit)
        {
            // A header cut by the end of the file reads as nothing and ends JUCE's walk.
            if (pos + 8 > total)
                break;

            juce::uint8 header[8];

            if (auto fault = juce::Result::ok(); ! nextHeader (pos, header, fault))
                return fault;

            auto length = (juce::int64) littleEndian32 (header + 4);
            const auto start = pos + 8;

            if (rf64 && is (header, "data") && rf64DataLength > 0)
                length = rf64DataLength;

            if (is (header, "data") && noteAudioEndsWalk (header, start, length, start))
                break;

            if (auto r = checkFits (header, start, length); r.failed())
                return r;

            if (is (header, "axml") || is (header, "iXML"))
                if (auto r = checkXmlChunk (start, length, header); r.failed())
                    return r;

            if (is (header, "fmt "))
                if (auto r = checkWavFormat (start, length, header); r.failed())
                    return r;

            pos = start + length + (length & 1);
        }

        return juce::Result::ok();
    }

    /** JUCE's AIFF reader, too, reads only samples of 8, 16, 24 and 32 bits: a 12-bit file read
        as other values (a sine at -6 dBFS peaked at -18 dBFS). */
    juce::Result checkAiffCommon (juce::int64 start, juce::int64 length, const juce::uint8* type) const
    {
        juce::uint8 common[8];

        if (length < 18 || ! readAt (start, common, 8))
            return juce::Result::fail ("its " + chunkName (type) + " chunk of " + juce::String (length) + " bytes is too short for a format");

        const auto bits = juce::ByteOrder::bigEndianShort (common + 6);

        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return juce::Result::fail ("its " + chunkName (type) + " chunk claims " + juce::String (bits) + "-bit samples, which are not read "
                                       "(samples of 8, 16, 24 and 32 bits are)");

        return juce::Result::ok();
    }

    /** The FORM chunks as JUCE's AIFF reader walks them. */
    juce::Result walkAiff()
    {
        const auto total = layout.totalBytes;
        juce::uint8 head[12];

        if (! readAt (0, head, 12) || ! (is (head + 8, "AIFF") || is (head + 8, "AIFC")))
            return juce::Result::fail ("its FORM header is damaged");

        const auto formEnd = (juce::int64) bigEndian32 (head + 4) + 8;
        const auto limit = juce::jmin (formEnd, total);
        juce::int64 pos = 12;

        // JUCE's reader walks while its position lies inside the FORM, so it reads a chunk
        // header that starts inside and ends outside it, and that chunk's body past the FORM.
        while (pos < limit)
        {
            if (pos + 8 > formEnd)
                return juce::Result::fail ("a chunk header at byte " + juce::String (pos) + " crosses the end of the FORM at byte "
                                           + juce::String (formEnd));

            // A header cut by the end of the file reads as nothing and ends JUCE's walk.
            if (pos + 8 > total)
                break;

            juce::uint8 header[8];

            if (auto fault = juce::Result::ok(); ! nextHeader (pos, header, fault))
                return fault;

            const auto length = (juce::int64) bigEndian32 (header + 4);
            const auto start = pos + 8;

            if (is (header, "SSND"))
            {
                juce::uint8 offset[4];

                if (length < 8 || ! readAt (start, offset, 4))
                    return juce::Result::fail ("its \"SSND\" chunk is damaged");

                const auto skipped = (juce::int64) (juce::int32) bigEndian32 (offset);

                if (skipped < 0 || skipped > total - (start + 8))
                    return juce::Result::fail ("its \"SSND\" chunk skips " + juce::String (skipped) + " bytes of " + juce::String (total - (start + 8)));

                if (noteAudioEndsWalk (header, start + 8 + skipped, length, start))
                    break;
            }

            if (auto r = checkFits (header, start, length); r.failed())
                return r;

            if (is (header, "MARK") || is (header, "COMT"))
                if (auto r = checkCount (start, length, header); r.failed())
                    return r;

            if (is (header, "cate"))
                if (auto r = checkCategoryChunk (start, length, header); r.failed())
                    return r;

            if (is (header, "COMM"))
                if (auto r = checkAiffCommon (start, length, header); r.failed())
                    return r;

            const auto chunkEnd = start + length;
            pos = chunkEnd + (chunkEnd & 1);
        }

        return juce::Result::ok();
    }
};
} // namespace audio_chunk_detail

juce::String AudioChunkCheck::describeTooLong (const juce::String& chunkId, juce::int64 claimed, juce::int64 present)
{
    return "its " + chunkId.quoted() + " chunk claims " + juce::String (claimed) + " bytes, but only " + juce::String (present) + " follow";
}

juce::Result AudioChunkCheck::check (juce::InputStream& input, Layout& layout)
{
    using namespace audio_chunk_detail;
    const auto origin = input.getPosition();
    const auto length = input.getTotalLength();

    layout = {};
    layout.totalBytes = juce::jmax ((juce::int64) 0, length - origin);

    juce::uint8 magic[4] = {};
    Walk walk { input, origin, layout };
    auto result = juce::Result::ok();

    if (walk.readAt (0, magic, 4))
    {
        if (is (magic, "RIFF") || is (magic, "RF64"))
        {
            layout.container = Container::wav;
            result = walk.walkWav();
        }
        else if (is (magic, "FORM"))
        {
            layout.container = Container::aiff;
            result = walk.walkAiff();
        }
    }

    input.setPosition (origin);
    return result;
}

} // namespace quor
