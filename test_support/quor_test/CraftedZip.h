#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace quor::test
{

/** Zip archives put together byte by byte for the tests of readers of outside archives:
    entries with any name bytes and any declared size, deflated zeros of any length (a bomb in
    a few hundred kilobytes), and archives that hold two directories.

    Thread contract: stateless, any thread.
*/
struct CraftedZip
{
    struct Entry
    {
        std::string name;
        juce::MemoryBlock data;       ///< as stored in the archive (deflated for method 8)
        int method = 0;               ///< 0 stored, 8 deflated
        juce::uint32 declaredSize = 0; ///< the uncompressed size the headers give
        juce::uint32 crc = 0;
    };

    /** An entry stored as it is, with its true size and checksum. */
    static Entry stored (const std::string& name, const std::string& content);

    /** numBytes zero bytes, deflated; declaredSize is numBytes unless given. */
    static Entry zeros (const std::string& name, juce::int64 numBytes, juce::int64 declaredSize = -1);

    /** An end record of numEntries entries whose directory of directorySize bytes starts at
        directoryOffset, followed by a comment of commentLength bytes (not included). */
    static juce::MemoryBlock endRecord (int numEntries, juce::uint32 directorySize, juce::uint32 directoryOffset, int commentLength = 0);

    /** Local entries, their directory and one end record. */
    static juce::MemoryBlock archive (const std::vector<Entry>& entries);

    /** Two directories whose end records lie 20 bytes apart, the second with a two-byte
        comment: a search from the archive's end finds the record of `last` first, JUCE's own
        search (the first signature of a 22-byte window) the record of `first`. */
    static juce::MemoryBlock twoEndRecords (const std::vector<Entry>& first, const std::vector<Entry>& last);

    /** A hostile archive and what an extraction that reads it right may leave in its target. */
    struct Case
    {
        const char* label;
        juce::MemoryBlock bytes;
        juce::StringArray allowedFiles; ///< relative paths; an extraction writes these or nothing
        bool mustSucceed = false;       ///< false: it may also be refused (then nothing is left)
    };

    /** Two end records hiding a name that is not UTF-8, the same hiding 512 MiB of zeros,
        a bomb that declares its size, one that declares less, and "~" inside entry names. */
    static std::vector<Case> hostileCases();
};

/** The CRC-32 zip archives and PNG chunks carry. */
juce::uint32 crc32Of (const void* data, size_t numBytes);

/** Every file below the folder as a path relative to it ('/' separated), sorted. */
juce::StringArray filesBelow (const juce::File& folder);

} // namespace quor::test
