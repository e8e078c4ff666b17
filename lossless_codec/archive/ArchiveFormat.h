#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vorc
{

/** The byte layout of a sample archive (".qa1" and its following parts ".qa2", ".qa3" ...),
    version 1, little-endian throughout. Every part is a file of its own:

    part header (28 bytes)  "QARC", u16 version, u16 part number (1..part count),
                            u16 part count (1..999), u16 reserved (0), u64 archive id (the same
                            in every part), u32 entry count of this part, u32 CRC-32 of the bytes
                            before
    entries                 the part's entries, one after the other, then the end of the file

    entry head (28 bytes)   u8 kind (1 plain file, 2 monolith audio), u8 reserved (0),
                            u16 path length (1..maxPathLength), i64 time stamp (milliseconds
                            since 1970), u64 payload size, u32 CRC-32 of the payload (plain
                            files; 0 for audio, whose codec checks every block itself),
                            u32 CRC-32 of the 24 bytes before and the path
    path                    UTF-8, "/" between folders, relative to the target folder
    payload                 plain file: its bytes; monolith audio: a complete ".vorc" stream
                            (see VorcFormat.h), written out again as the codec's sample file

    An entry never spans two parts. A reader checks every count and size against the bytes
    that remain before it allocates or reads, and every path before it writes.
*/
struct ArchiveFormat
{
    static constexpr std::uint16_t version = 1;
    static constexpr int partHeaderSize = 28;
    static constexpr int entryHeadSize = 28;
    static constexpr int maxParts = 999;
    static constexpr int maxPathLength = 1024;
    static constexpr std::uint32_t maxEntriesPerPart = 1000000;

    enum class Kind : std::uint8_t { plainFile = 1, monolithAudio = 2 };

    struct PartHeader
    {
        int partNumber = 1, numParts = 1;
        std::uint64_t archiveId = 0;
        std::uint32_t numEntries = 0;

        void write (std::uint8_t* dest) const noexcept;

        /** Checks magic, version, CRC and the ranges of the fields. */
        static juce::Result read (const std::uint8_t* src, PartHeader& result);
    };

    struct EntryHead
    {
        Kind kind = Kind::plainFile;
        int pathLength = 0;
        juce::int64 timeStamp = 0;
        std::uint64_t payloadSize = 0;
        std::uint32_t payloadCrc = 0;

        /** The head's bytes; its CRC covers them and the path (pathBytes, pathLength long). */
        void write (std::uint8_t* dest, const void* pathBytes) const noexcept;

        /** Checks kind, reserved byte and path length; the CRC once the path is read
            (checkCrc). */
        static juce::Result read (const std::uint8_t* src, EntryHead& result);
        static bool checkCrc (const std::uint8_t* head, const void* pathBytes, int pathLength) noexcept;
    };

    /** The name of the given part beside the first one: "<name>.qa<number>". */
    static juce::File getPartFile (const juce::File& firstPart, int partNumber);
};

} // namespace vorc
