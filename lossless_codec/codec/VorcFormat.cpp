/*
 * Turns the 40-byte file header into bytes and back, and supplies the checksum and size arithmetic
 * that go with it. Writing fills the checksum last, because it covers the 36 bytes before it.
 * Reading goes from magic to checksum to fields to ranges, so no field is interpreted before its
 * bytes match their checksum. The seek-table offset is handed on without a range check.
 */
#include "lossless_codec/codec/VorcFormat.h"

#include <zlib.h>

namespace vorc
{

std::uint32_t crc32 (const void* data, size_t numBytes) noexcept
{
    return crc32 (0, data, numBytes);
}

std::uint32_t crc32 (std::uint32_t previous, const void* data, size_t numBytes) noexcept
{
    // The leading colons pick zlib's function; without them the name would find the overloads of
    // this namespace.
    return (std::uint32_t) ::crc32 (previous, static_cast<const Bytef*> (data), (uInt) numBytes);
}

std::uint64_t FileHeader::getNumBlocksFor (std::uint64_t frames, int length) noexcept
{
    // Rounds up: 4097 frames in blocks of 4096 give (4097 + 4095) / 4096 = 2. A length of 0 or
    // less gives 0 instead of a division by zero.
    return length > 0 ? (frames + (std::uint64_t) length - 1) / (std::uint64_t) length : 0;
}

int getMaxPayloadSize (int blockLength, int numChannels, int bitsPerSample) noexcept
{
    // A verbatim subframe takes (bits + 1) bits per sample at most (the side channel);
    // 64 bytes per channel cover the type fields and byte padding.
    return numChannels * ((blockLength * (bitsPerSample + 1) + 7) / 8 + 64) + 16;
}

void FileHeader::write (std::uint8_t* d) const noexcept
{
    std::memcpy (d, "VORC", 4);
    writeLE16 (d + 4, version);
    d[6] = (std::uint8_t) numChannels;
    d[7] = (std::uint8_t) bitsPerSample;
    writeLE32 (d + 8, sampleRate);
    writeLE32 (d + 12, (std::uint32_t) blockLength);
    writeLE64 (d + 16, numFrames);
    writeLE64 (d + 24, seekTableOffset);
    writeLE32 (d + 32, numBlocks);
    writeLE32 (d + 36, crc32 (d, 36));
}

juce::Result FileHeader::read (const std::uint8_t* d, FileHeader& h)
{
    if (std::memcmp (d, "VORC", 4) != 0)
        return juce::Result::fail ("Not a lossless audio file");

    if (readLE32 (d + 36) != crc32 (d, 36))
        return juce::Result::fail ("File is corrupt");

    h.version = readLE16 (d + 4);
    h.numChannels = d[6];
    h.bitsPerSample = d[7];
    h.sampleRate = readLE32 (d + 8);
    // The clamp keeps the cast in range: a stored 0xFFFFFFFF becomes 65537 rather than a negative
    // length, and the range check below refuses it.
    h.blockLength = (int) juce::jmin<std::uint32_t> (readLE32 (d + 12), (std::uint32_t) maxBlockLength + 1);
    h.numFrames = readLE64 (d + 16);
    h.seekTableOffset = readLE64 (d + 24);
    h.numBlocks = readLE32 (d + 32);

    if (h.version < oldestVersion || h.version > currentVersion)
        return juce::Result::fail ("Unsupported lossless audio version " + juce::String (h.version));

    if (h.numChannels < 1 || h.numChannels > 2 || (h.bitsPerSample != 16 && h.bitsPerSample != 24))
        return juce::Result::fail ("Unsupported channel count or bit depth");

    if (h.sampleRate == 0 || h.sampleRate > maxSampleRate || h.blockLength < minBlockLength || h.blockLength > maxBlockLength)
        return juce::Result::fail ("File is corrupt");

    if (getNumBlocksFor (h.numFrames, h.blockLength) != h.numBlocks)
        return juce::Result::fail ("File is corrupt");

    return juce::Result::ok();
}

} // namespace vorc
