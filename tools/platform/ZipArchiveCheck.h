#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quor
{

/** The check every zip archive from outside passes before juce::ZipFile reads it. JUCE reads
    the entry count of the classic end record only (no zip64 record), so an archive of more
    than 65,535 entries is silently cut; it keeps entry names that are not UTF-8 as they are,
    and later text operations on them read and write past their ends. Here the central
    directory is walked by hand first:

    - a zip64 record (more than 65,535 entries, or sizes and offsets past 4 GB) is refused with
      a message, and so is a directory that holds more or fewer entries than its end record says;
    - an entry name with a zero byte or bytes that are not UTF-8 is refused;
    - the sizes the entries declare are summed: more than the total bound, or more than
      maxRatio times the archive's own size (past a small floor), is refused before anything
      is written. The extraction then holds each entry to its declared size and counts decoded
      audio against the same budget (ExtractionBudget).

    Thread contract: stateless, any thread.
*/
struct ZipArchiveCheck
{
    struct Limits
    {
        juce::int64 maxTotalBytes = (juce::int64) 16 << 30; ///< all entries together, decoded audio included
        double maxRatio = 200.0;                             ///< expanded bytes per archive byte
        juce::int64 ratioFloorBytes = (juce::int64) 64 << 20; ///< below this the ratio is not asked
        int maxEntries = 65535;
    };

    struct Summary
    {
        int numEntries = 0;
        juce::int64 archiveBytes = 0, declaredBytes = 0;

        /** The most bytes the extraction may write, decoded audio included. */
        juce::int64 budget = 0;
    };

    /** Reads the stream's end record and central directory (the stream is left at an
        undefined position). A failed result says why in words. */
    static juce::Result check (juce::InputStream& archive, const Limits& limits, Summary& summary);

    /** check() on a file: it must be a regular file. */
    static juce::Result check (const juce::File& archive, const Limits& limits, Summary& summary);

    /** Writes one entry of a checked archive to the target: into a sibling that replaces the
        target only when every byte arrived (a failed, refused or stopped entry leaves no half
        file), never more bytes than the entry declares (a deflate stream that expands past its
        size is a bomb or damage: refused), shouldStop asked before every block. Fails with
        "Aborted" when stopped. */
    static juce::Result writeEntry (juce::ZipFile& zip, int index, const juce::File& target, const std::function<bool()>& shouldStop);
};

} // namespace quor
