#include "lossless_codec/archive/VorcArchiveWriter.h"

#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"

namespace vorc
{

juce::int64 VorcArchiveWriter::Entry::getSize() const noexcept
{
    return ArchiveFormat::entryHeadSize + (juce::int64) path.getNumBytesAsUTF8() + (juce::int64) payload.getSize();
}

void VorcArchiveWriter::addFile (const juce::String& relativePath, const juce::MemoryBlock& content, juce::Time timeStamp)
{
    entries.push_back ({ relativePath, ArchiveFormat::Kind::plainFile, timeStamp.toMilliseconds(), content });
}

bool VorcArchiveWriter::addFile (const juce::String& relativePath, const juce::File& file)
{
    juce::MemoryBlock content;

    if (! file.existsAsFile() || ! file.loadFileAsData (content))
        return false;

    addFile (relativePath, content, file.getLastModificationTime());
    return true;
}

bool VorcArchiveWriter::addAudio (const juce::String& relativePath, const juce::AudioBuffer<float>& audio, double sampleRate,
                                  int bitsPerSample, juce::Time timeStamp)
{
    if (audio.getNumChannels() < 1 || audio.getNumChannels() > 2 || (bitsPerSample != 16 && bitsPerSample != 24))
        return false;

    juce::MemoryBlock encoded;

    {
        // The writer owns the stream and finishes the file (seek table, header) when it goes.
        VorcWriter writer (new juce::MemoryOutputStream (encoded, false), sampleRate, (unsigned int) audio.getNumChannels(), (unsigned int) bitsPerSample);

        if (! writer.writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            return false;
    }

    juce::MemoryInputStream in (encoded, false);

    if (QuorLosslessAudioFormat::checkStream (in).failed())
        return false;

    entries.push_back ({ relativePath, ArchiveFormat::Kind::monolithAudio, timeStamp.toMilliseconds(), std::move (encoded) });
    return true;
}

bool VorcArchiveWriter::addAudioFile (const juce::String& relativePath, const juce::File& vorcFile)
{
    juce::MemoryBlock content;

    if (! vorcFile.loadFileAsData (content))
        return false;

    juce::MemoryInputStream in (content, false);

    if (QuorLosslessAudioFormat::checkStream (in).failed())
        return false;

    entries.push_back ({ relativePath, ArchiveFormat::Kind::monolithAudio, vorcFile.getLastModificationTime().toMilliseconds(), std::move (content) });
    return true;
}

juce::Result VorcArchiveWriter::write (const juce::File& firstPart, juce::int64 maxPartBytes) const
{
    // Entries go into parts in order; a part closes when the next entry would pass the limit.
    std::vector<std::vector<const Entry*>> parts (1);
    juce::int64 partBytes = ArchiveFormat::partHeaderSize;

    for (const auto& e : entries)
    {
        if (e.path.getNumBytesAsUTF8() < 1 || e.path.getNumBytesAsUTF8() > (size_t) ArchiveFormat::maxPathLength)
            return juce::Result::fail ("The path of an entry is empty or too long: " + e.path.substring (0, 100));

        if (! parts.back().empty() && partBytes + e.getSize() > maxPartBytes)
        {
            parts.emplace_back();
            partBytes = ArchiveFormat::partHeaderSize;
        }

        parts.back().push_back (&e);
        partBytes += e.getSize();
    }

    if ((int) parts.size() > ArchiveFormat::maxParts)
        return juce::Result::fail ("The archive would need more than " + juce::String (ArchiveFormat::maxParts) + " parts");

    const auto archiveId = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
    std::vector<quor::SiblingFileWriter::FileContent> files;

    for (size_t p = 0; p < parts.size(); ++p)
    {
        ArchiveFormat::PartHeader h;
        h.partNumber = (int) p + 1;
        h.numParts = (int) parts.size();
        h.archiveId = archiveId;
        h.numEntries = (std::uint32_t) parts[p].size();

        files.push_back ({ ArchiveFormat::getPartFile (firstPart, (int) p + 1), [h, &entries = parts[p]] (juce::OutputStream& out)
        {
            std::uint8_t headerBytes[ArchiveFormat::partHeaderSize];
            h.write (headerBytes);
            bool written = out.write (headerBytes, sizeof (headerBytes));

            for (const auto* e : entries)
            {
                ArchiveFormat::EntryHead head;
                head.kind = e->kind;
                head.pathLength = (int) e->path.getNumBytesAsUTF8();
                head.timeStamp = e->timeStamp;
                head.payloadSize = (std::uint64_t) e->payload.getSize();
                head.payloadCrc = e->kind == ArchiveFormat::Kind::plainFile ? crc32 (e->payload.getData(), e->payload.getSize()) : 0;

                std::uint8_t headBytes[ArchiveFormat::entryHeadSize];
                head.write (headBytes, e->path.toRawUTF8());
                written = written && out.write (headBytes, sizeof (headBytes)) && out.write (e->path.toRawUTF8(), (size_t) head.pathLength)
                          && out.write (e->payload.getData(), e->payload.getSize());
            }

            return written;
        } });
    }

    // All parts or none: each part goes beside its target first, and the old parts are replaced
    // only once every new one was written, so a part that fails (a full disk, a folder in the
    // way) never leaves parts of two archives under one name. JUCE's replaceWithData does not
    // look at what its write did at all.
    if (const auto r = quor::SiblingFileWriter::writeAll (files); r.failed())
        return juce::Result::fail ("Can't write the archive " + firstPart.getFullPathName() + ": " + r.getErrorMessage());

    return removePartsBeyond (firstPart, (int) parts.size());
}

juce::Result VorcArchiveWriter::removePartsBeyond (const juce::File& firstPart, int numParts)
{
    // Only files that read as parts of an archive: another file named like one stays.
    for (int number = numParts + 1; number <= ArchiveFormat::maxParts; ++number)
    {
        const auto file = ArchiveFormat::getPartFile (firstPart, number);

        // Opened once and checked on that open: a FIFO named like a part (or put in its place
        // after a look at the name) would hold the open until something writes to it.
        auto refusal = quor::RegularFile::Refusal::none;
        const auto in = quor::RegularFile::open (file, refusal);
        std::uint8_t headerBytes[ArchiveFormat::partHeaderSize];
        ArchiveFormat::PartHeader h;

        if (in == nullptr || in->read (headerBytes, sizeof (headerBytes)) != (int) sizeof (headerBytes)
            || ArchiveFormat::PartHeader::read (headerBytes, h).failed())
            continue;

        if (! file.deleteFile())
            return juce::Result::fail ("The archive " + firstPart.getFullPathName() + " was written, but the old part " + file.getFullPathName()
                                       + " could not be removed");
    }

    return juce::Result::ok();
}

} // namespace vorc
