/*
 * Converts part headers and entry heads to and from their fixed 28-byte forms, and names the part
 * files. Each write fills in its CRC last, because the CRC covers the bytes before it. Reading an
 * entry takes two steps: read yields the path length, and checkCrc can run only once that many
 * path bytes are loaded.
 */
#include "lossless_codec/archive/ArchiveFormat.h"

#include "lossless_codec/codec/VorcFormat.h"

#include <cstring>

namespace vorc
{

void ArchiveFormat::PartHeader::write (std::uint8_t* d) const noexcept
{
    std::memcpy (d, "QARC", 4);
    writeLE16 (d + 4, ArchiveFormat::version);
    writeLE16 (d + 6, (std::uint16_t) partNumber);
    writeLE16 (d + 8, (std::uint16_t) numParts);
    writeLE16 (d + 10, 0);
    writeLE64 (d + 12, archiveId);
    writeLE32 (d + 20, numEntries);
    writeLE32 (d + 24, crc32 (d, 24));
}

juce::Result ArchiveFormat::PartHeader::read (const std::uint8_t* d, PartHeader& h)
{
    if (std::memcmp (d, "QARC", 4) != 0)
        return juce::Result::fail ("is not a sample archive");

    // Checked before the version, so a flipped bit there reports damage, not an unknown version.
    if (readLE32 (d + 24) != crc32 (d, 24))
        return juce::Result::fail ("has a damaged header");

    if (readLE16 (d + 4) != ArchiveFormat::version)
        return juce::Result::fail ("has an unknown version (" + juce::String (readLE16 (d + 4)) + ")");

    h.partNumber = readLE16 (d + 6);
    h.numParts = readLE16 (d + 8);
    h.archiveId = readLE64 (d + 12);
    h.numEntries = readLE32 (d + 20);

    // The fields are already in h here, so a caller may use them only on success. Part 3 of 2
    // fails although both numbers are within 1..999.
    if (h.numParts < 1 || h.numParts > maxParts || h.partNumber < 1 || h.partNumber > h.numParts || readLE16 (d + 10) != 0)
        return juce::Result::fail ("has a damaged header");

    if (h.numEntries > maxEntriesPerPart)
        return juce::Result::fail ("claims too many entries");

    return juce::Result::ok();
}

void ArchiveFormat::EntryHead::write (std::uint8_t* d, const void* pathBytes) const noexcept
{
    d[0] = (std::uint8_t) kind;
    d[1] = 0;
    writeLE16 (d + 2, (std::uint16_t) pathLength);
    writeLE64 (d + 4, (std::uint64_t) timeStamp);
    writeLE64 (d + 12, payloadSize);
    writeLE32 (d + 20, payloadCrc);
    // The head's CRC seeds the path's, giving one CRC over both runs while skipping its own four
    // bytes.
    writeLE32 (d + 24, crc32 (crc32 (d, 24), pathBytes, (size_t) pathLength));
}

juce::Result ArchiveFormat::EntryHead::read (const std::uint8_t* d, EntryHead& h)
{
    if ((d[0] != (std::uint8_t) Kind::plainFile && d[0] != (std::uint8_t) Kind::monolithAudio) || d[1] != 0)
        return juce::Result::fail ("has a damaged entry");

    h.kind = (Kind) d[0];
    h.pathLength = readLE16 (d + 2);
    h.timeStamp = (juce::int64) readLE64 (d + 4);
    h.payloadSize = readLE64 (d + 12);
    h.payloadCrc = readLE32 (d + 20);

    // A u16 can hold 65535, but the extractor's path buffer has maxPathLength bytes, so this must
    // precede reading the path.
    if (h.pathLength < 1 || h.pathLength > maxPathLength)
        return juce::Result::fail ("has an entry with a damaged path");

    return juce::Result::ok();
}

bool ArchiveFormat::EntryHead::checkCrc (const std::uint8_t* head, const void* pathBytes, int pathLength) noexcept
{
    return readLE32 (head + 24) == crc32 (crc32 (head, 24), pathBytes, (size_t) pathLength);
}

juce::File ArchiveFormat::getPartFile (const juce::File& firstPart, int partNumber)
{
    // Only the last extension is replaced: part 10 of "kit.v2.qa1" is "kit.v2.qa10".
    return firstPart.getSiblingFile (firstPart.getFileNameWithoutExtension() + ".qa" + juce::String (partNumber));
}

} // namespace vorc
