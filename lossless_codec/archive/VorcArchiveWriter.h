#pragma once

#include "lossless_codec/archive/ArchiveFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace vorc
{

/** Writes a sample archive (ArchiveFormat.h) that VorcArchiver extracts: plain files and
    monolith audio (encoded with the codec), split into parts of a size limit. An entry never
    spans two parts, so an entry larger than the limit gets a part of its own.

    Memory: an entry added from a file keeps only the file's name, size and time stamp; write
    copies its bytes into the part in pieces of copyChunkBytes, so a folder of gigabytes packs
    in a few megabytes. Entries given as bytes (addFile with a block, addAudio) keep them.

    Threads: one thread at a time.
*/
class VorcArchiveWriter
{
public:
    /** A file taken as it is, with the time stamp the archive stores for it. */
    void addFile (const juce::String& relativePath, const juce::MemoryBlock& content, juce::Time timeStamp);

    /** The file as it is when the archive is written, with the modification time and size it
        has now: write fails, naming the file, when it is gone or has another size by then.
        False when it is no regular file that can be opened (nothing of it is read here), with
        problem (when given) set to "can't read <full path>: " and the shared opener's reason
        (RegularFile::describe); left as it was when the file is added. */
    bool addFile (const juce::String& relativePath, const juce::File& file, juce::String* problem = nullptr);

    /** Audio of 1 or 2 channels at 16 or 24 bits, encoded with the codec; the reader writes it
        as the codec's sample file at the path. */
    bool addAudio (const juce::String& relativePath, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample, juce::Time timeStamp);

    /** A file that is already in the codec's format (its header checked now), as monolith
        audio, copied when the archive is written as addFile's files are. False as addFile is,
        or with problem "can't add <full path>: " and the codec's reason when its header is not
        the codec's. */
    bool addAudioFile (const juce::String& relativePath, const juce::File& vorcFile, juce::String* problem = nullptr);

    /** Writes "<name>.qa1", "<name>.qa2" ... beside firstPart, each at most maxPartBytes
        (unless one entry needs more). All or nothing: an old archive of that name is replaced
        only once every new part was written, and a write that fails anywhere leaves it as it
        was (a file added that is gone or changed its size since fails it before a part is
        written, or where its copy finds it so). Old parts beyond the new count are removed once
        the new archive is in place. */
    juce::Result write (const juce::File& firstPart, juce::int64 maxPartBytes = (juce::int64) 1 << 30) const;

    int getNumEntries() const noexcept { return (int) entries.size(); }

    /** The most bytes of a file write holds at once while it copies the file into a part. */
    static constexpr int copyChunkBytes = 1 << 20;

private:
    struct Entry
    {
        juce::String path;
        ArchiveFormat::Kind kind;
        juce::int64 timeStamp;
        juce::MemoryBlock payload;   // the bytes, for an entry not read from a file
        juce::File source;           // the file write copies the payload from, if any
        juce::int64 sourceSize = 0;  // its size when it was added

        juce::int64 getPayloadSize() const noexcept;
        juce::int64 getSize() const noexcept;
    };

    bool addSourceFile (const juce::String& relativePath, const juce::File& file, ArchiveFormat::Kind kind, juce::String* problem);
    static bool writeEntry (juce::OutputStream& out, const Entry& e, juce::HeapBlock<char>& chunk, juce::String& sourceProblem);
    static bool copySource (juce::OutputStream& out, const Entry& e, juce::HeapBlock<char>& chunk, juce::String& sourceProblem);
    static juce::String checkSource (const Entry& e, std::unique_ptr<juce::InputStream>& opened);
    static juce::Result removePartsBeyond (const juce::File& firstPart, int numParts);

    std::vector<Entry> entries;
};

} // namespace vorc
