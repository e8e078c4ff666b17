#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vorc
{

/** The byte layout of a ".vorc" file (version 2; version 1 differs only in its blocks,
    which have no shift, see BlockCoder), little-endian throughout:

    header (40 bytes)  "VORC", u16 version, u8 channels (1..2), u8 bits (16 or 24),
                       u32 sample rate, u32 block length (frames), u64 frames,
                       u64 seek-table offset, u32 block count, u32 CRC-32 of the bytes before
    blocks             u32 payload size, u32 CRC-32 of the payload, the payload
    seek table         one u64 file offset per block (ascending), u32 CRC-32 of the offsets

    A block's payload codes the block's frames per channel (see BlockCoder). Every count is
    checked against the bytes that remain before anything is allocated or read.
*/
struct FileHeader
{
    static constexpr int size = 40;
    static constexpr std::uint16_t currentVersion = 2;
    static constexpr std::uint16_t oldestVersion = 1;
    static constexpr int defaultBlockLength = 4096;
    static constexpr int minBlockLength = 16;
    static constexpr int maxBlockLength = 65536;
    static constexpr std::uint32_t maxSampleRate = 1536000;

    std::uint16_t version = currentVersion;
    int numChannels = 2;
    int bitsPerSample = 16;
    std::uint32_t sampleRate = 44100;
    int blockLength = defaultBlockLength;
    std::uint64_t numFrames = 0;
    std::uint64_t seekTableOffset = 0;
    std::uint32_t numBlocks = 0;

    /** The header as written, CRC included. */
    void write (std::uint8_t* dest) const noexcept;

    /** Reads and checks the fields on their own (magic, version, ranges, CRC, block count
        against the frames); the offsets are checked against the file by the reader. */
    static juce::Result read (const std::uint8_t* src, FileHeader& result);

    /** Blocks of blockLength frames that hold numFrames (the last may be shorter). */
    static std::uint64_t getNumBlocksFor (std::uint64_t numFrames, int blockLength) noexcept;
};

/** The largest payload a block of the given shape may have (a verbatim block plus the
    per-channel overhead): larger sizes in a file are refused. */
int getMaxPayloadSize (int blockLength, int numChannels, int bitsPerSample) noexcept;

std::uint32_t crc32 (const void* data, size_t numBytes) noexcept;

/** Continues a CRC-32 over more bytes (start with previous = 0). */
std::uint32_t crc32 (std::uint32_t previous, const void* data, size_t numBytes) noexcept;

inline void writeLE16 (std::uint8_t* d, std::uint16_t v) noexcept { d[0] = (std::uint8_t) v; d[1] = (std::uint8_t) (v >> 8); }
inline void writeLE32 (std::uint8_t* d, std::uint32_t v) noexcept { for (int i = 0; i < 4; ++i) d[i] = (std::uint8_t) (v >> (8 * i)); }
inline void writeLE64 (std::uint8_t* d, std::uint64_t v) noexcept { for (int i = 0; i < 8; ++i) d[i] = (std::uint8_t) (v >> (8 * i)); }

inline std::uint16_t readLE16 (const std::uint8_t* d) noexcept { return (std::uint16_t) (d[0] | (d[1] << 8)); }

inline std::uint32_t readLE32 (const std::uint8_t* d) noexcept
{
    return (std::uint32_t) d[0] | ((std::uint32_t) d[1] << 8) | ((std::uint32_t) d[2] << 16) | ((std::uint32_t) d[3] << 24);
}

inline std::uint64_t readLE64 (const std::uint8_t* d) noexcept
{
    return (std::uint64_t) readLE32 (d) | ((std::uint64_t) readLE32 (d + 4) << 32);
}

} // namespace vorc
