#pragma once

#include "lossless_codec/archive/ArchiveFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace vorc
{

/** Writes a sample archive (ArchiveFormat.h) that VorcArchiver extracts: plain files and
    monolith audio (encoded with the codec), split into parts of a size limit. An entry never
    spans two parts, so an entry larger than the limit gets a part of its own.

    Threads: one thread at a time.
*/
class VorcArchiveWriter
{
public:
    /** A file taken as it is, with the time stamp the archive stores for it. */
    void addFile (const juce::String& relativePath, const juce::MemoryBlock& content, juce::Time timeStamp);

    /** The file's bytes and modification time. False when it cannot be read. */
    bool addFile (const juce::String& relativePath, const juce::File& file);

    /** Audio of 1 or 2 channels at 16 or 24 bits, encoded with the codec; the reader writes it
        as the codec's sample file at the path. */
    bool addAudio (const juce::String& relativePath, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample, juce::Time timeStamp);

    /** A file that is already in the codec's format (checked), as monolith audio. */
    bool addAudioFile (const juce::String& relativePath, const juce::File& vorcFile);

    /** Writes "<name>.qa1", "<name>.qa2" ... beside firstPart, each at most maxPartBytes
        (unless one entry needs more). All or nothing: an old archive of that name is replaced
        only once every new part was written, and a write that fails anywhere leaves it as it
        was. Old parts beyond the new count are removed once the new archive is in place. */
    juce::Result write (const juce::File& firstPart, juce::int64 maxPartBytes = (juce::int64) 1 << 30) const;

    int getNumEntries() const noexcept { return (int) entries.size(); }

private:
    static juce::Result removePartsBeyond (const juce::File& firstPart, int numParts);

    struct Entry
    {
        juce::String path;
        ArchiveFormat::Kind kind;
        juce::int64 timeStamp;
        juce::MemoryBlock payload;

        juce::int64 getSize() const noexcept;
    };

    std::vector<Entry> entries;
};

} // namespace vorc
