#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace quor
{

class ExtractionBudget;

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
      is written. The extraction then holds each entry to its declared size and counts every
      byte it writes, decoded audio included, against one ExtractionBudget.

    JUCE's ZipFile looks for the end record by itself (scanning back up to 1 MB in 22-byte
    windows, the first signature of a window wins), so an archive with two end records 20 bytes
    apart would have one directory checked here and the other one extracted. open() therefore
    hands JUCE the archive cut just after the record this check read, where JUCE's first look
    finds exactly that record: the directory checked is the directory extracted.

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

        /** Where the checked end record ends: the archive as open() hands it to JUCE. */
        juce::int64 checkedLength = 0;
    };

    /** Reads the stream's end record and central directory (the stream is left at an
        undefined position). A failed result says why in words. */
    static juce::Result check (juce::InputStream& archive, const Limits& limits, Summary& summary);

    /** check() on a file: it must be a regular file. */
    static juce::Result check (const juce::File& archive, const Limits& limits, Summary& summary);

    /** check(), then the archive as JUCE reads it, cut after the checked end record (see the
        class comment) and holding as many entries as the check counted. Null when the check
        or the reading failed; result says why. The file must be a regular file. */
    static std::unique_ptr<juce::ZipFile> open (const juce::File& archive, const Limits& limits, Summary& summary, juce::Result& result);

    /** open() on a stream, which the ZipFile owns (or which is deleted on failure). */
    static std::unique_ptr<juce::ZipFile> open (std::unique_ptr<juce::InputStream> archive, const Limits& limits, Summary& summary,
                                                juce::Result& result);

    /** Writes one entry of a checked archive to the target: into a sibling that replaces the
        target only when every byte arrived (a failed, refused or stopped entry leaves no half
        file), never more bytes than the entry declares (a deflate stream that expands past its
        size is a bomb or damage: refused) nor than the budget has left, shouldStop asked
        before every block. Fails with "Aborted" when stopped, and with "Can't write <path>:
        <reason>" (the system's reason) when the target cannot be written. A target made here
        is noted in the budget. */
    static juce::Result writeEntry (juce::ZipFile& zip, int index, const juce::File& target, const std::function<bool()>& shouldStop,
                                    ExtractionBudget& budget);
};

/** The bytes one extraction may write, counted as they are written (entries and anything
    decoded from them), and the files and folders it made, so that an extraction stopped at
    its bound takes away what it wrote.

    Thread contract: owned by one extraction, used on one thread at a time.
*/
class ExtractionBudget
{
public:
    explicit ExtractionBudget (juce::int64 maxBytes) : limit (juce::jmax ((juce::int64) 0, maxBytes)) {}

    /** Counts numBytes more; false, and nothing counted, when they would pass the bound. */
    bool take (juce::int64 numBytes);

    /** True once a take() was refused: the extraction stopped at the bound. */
    bool wasReached() const noexcept { return reached; }

    juce::int64 getWritten() const noexcept { return written; }
    juce::int64 getRemaining() const noexcept { return limit - written; }

    /** The refusal of an extraction that reached the bound. */
    juce::String describeLimit() const;

    /** Notes a file or folder the extraction is about to make; nothing happens for one that
        exists already (an overwritten file is the archive's now, but it was not made here). */
    void noteMade (const juce::File& f);

    /** Deletes every noted file, then every noted folder that is empty, deepest first. */
    void removeWhatWasMade();

private:
    juce::int64 limit, written = 0;
    bool reached = false;
    std::vector<juce::File> made;
};

} // namespace quor
