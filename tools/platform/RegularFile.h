#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>

namespace quor
{

/** Opens files whose paths come from outside data (presets, saved states, sample maps and
    their samples, SFZ files, monoliths, pool files, scripts). juce::File's own checks pass a
    device or a FIFO as a file (existsAsFile is true, getSize is 0): reading /dev/zero whole
    never ends, and opening a FIFO blocks until some writer comes. Here only a regular file
    opens (a link is followed to what it names); a device, FIFO, socket or folder is refused
    before a byte is read, and so is a file larger than the reader's cap.

    The file is opened once, without blocking, and checked on that open descriptor, so it
    cannot be swapped for something else between the check and the read. What is read ends at
    the size the file had when it was opened: a file that grows meanwhile is not read past it.

    Thread contract: none; every call is independent.
*/
struct RegularFile
{
    /** missing: nothing at the name (or a folder on the way). linkLoop and danglingLink: a
        link on the way leads round in a loop, or to nothing; apart from missing, so a caller
        that takes a missing file as absent still hears of a link that leads nowhere. */
    enum class Refusal { none, missing, notRegular, tooLarge, unreadable, linkLoop, danglingLink };

    /** The most bytes a reader takes into memory in one piece: the most load reads (a
        juce::MemoryBlock's reads count in int), and what copyInto copies when no cap is given. */
    static constexpr juce::int64 maxBytesInMemory = std::numeric_limits<int>::max();

    /** The reason in words, for callers that name the file themselves: "the file does not
        exist", "it is not a regular file", "it is larger than <maxBytes> bytes", "the file
        could not be read", and for a link that leads nowhere "it " and the shared path check's
        words (ResolvedPath::whyUnresolved): "it leads round in a loop of links (...)", "it
        leads through a link to nothing"; empty for Refusal::none. */
    static juce::String describe (Refusal refusal, juce::int64 maxBytes);

    /** Whether the path (links followed) names a regular file. */
    static bool isRegularFile (const juce::File& file);

    /** Reads the whole file, at most maxBytes. bytes is only changed on success. */
    static Refusal load (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

    /** load(), with the reason (describe()) as a failed result. */
    static juce::Result read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes);

    /** A stream over the file as it was when opened (its length is the size then, at most
        maxBytes), or null with the refusal. */
    static std::unique_ptr<juce::InputStream> open (const juce::File& file, juce::int64 maxBytes, Refusal& refusal);

    /** open() for readers without a cap of their own (sample files, pool files whose
        decoders bound what they read). */
    static std::unique_ptr<juce::InputStream> open (const juce::File& file, Refusal& refusal);

    /** Writes the whole file, as it was when opened, into out. Refused before a byte is read
        when it is no regular file or larger than maxBytes (by default the most a reader takes
        into memory, where both callers copy it); unreadable when fewer bytes than its size
        could be read (what out's own writes do is the caller's to check). */
    static Refusal copyInto (const juce::File& file, juce::OutputStream& out, juce::int64 maxBytes = maxBytesInMemory);
};

} // namespace quor
