#include "lossless_codec/archive/VorcArchiveWriter.h"

#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"

#include <limits>

namespace vorc
{

namespace
{
/** The head of an entry of the payload size, its CRC still 0. */
ArchiveFormat::EntryHead makeHead (ArchiveFormat::Kind kind, const juce::String& path, juce::int64 timeStamp, juce::int64 payloadSize)
{
    ArchiveFormat::EntryHead head;
    head.kind = kind;
    head.pathLength = (int) path.getNumBytesAsUTF8();
    head.timeStamp = timeStamp;
    head.payloadSize = (std::uint64_t) payloadSize;
    return head;
}

/** The line for a file the shared opener refused, when it is added or copied: its path and the
    opener's reason. The opener is given no cap here, so the cap's words never show. */
juce::String describeRefusal (const juce::File& file, quor::RegularFile::Refusal refusal)
{
    return "can't read " + file.getFullPathName() + ": " + quor::RegularFile::describe (refusal, std::numeric_limits<juce::int64>::max());
}

/** The entry's head and path as they go before its payload. */
bool writeHead (juce::OutputStream& out, const ArchiveFormat::EntryHead& head, const juce::String& path)
{
    std::uint8_t headBytes[ArchiveFormat::entryHeadSize];
    head.write (headBytes, path.toRawUTF8());
    return out.write (headBytes, sizeof (headBytes)) && out.write (path.toRawUTF8(), (size_t) head.pathLength);
}
} // namespace

juce::int64 VorcArchiveWriter::Entry::getPayloadSize() const noexcept
{
    return source == juce::File() ? (juce::int64) payload.getSize() : sourceSize;
}

juce::int64 VorcArchiveWriter::Entry::getSize() const noexcept
{
    return ArchiveFormat::entryHeadSize + (juce::int64) path.getNumBytesAsUTF8() + getPayloadSize();
}

void VorcArchiveWriter::addFile (const juce::String& relativePath, const juce::MemoryBlock& content, juce::Time timeStamp)
{
    entries.push_back ({ relativePath, ArchiveFormat::Kind::plainFile, timeStamp.toMilliseconds(), content, {}, 0 });
}

bool VorcArchiveWriter::addFile (const juce::String& relativePath, const juce::File& file, juce::String* problem)
{
    return addSourceFile (relativePath, file, ArchiveFormat::Kind::plainFile, problem);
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

    entries.push_back ({ relativePath, ArchiveFormat::Kind::monolithAudio, timeStamp.toMilliseconds(), std::move (encoded), {}, 0 });
    return true;
}

bool VorcArchiveWriter::addAudioFile (const juce::String& relativePath, const juce::File& vorcFile, juce::String* problem)
{
    return addSourceFile (relativePath, vorcFile, ArchiveFormat::Kind::monolithAudio, problem);
}

bool VorcArchiveWriter::addSourceFile (const juce::String& relativePath, const juce::File& file, ArchiveFormat::Kind kind, juce::String* problem)
{
    // Opened once without blocking, so a FIFO or a device is refused here, never waited on.
    auto refusal = quor::RegularFile::Refusal::none;
    const auto in = quor::RegularFile::open (file, refusal);

    if (in == nullptr)
    {
        if (problem != nullptr)
            *problem = describeRefusal (file, refusal);

        return false;
    }

    // The codec's check reads the header only.
    if (kind == ArchiveFormat::Kind::monolithAudio)
    {
        if (const auto r = QuorLosslessAudioFormat::checkStream (*in); r.failed())
        {
            if (problem != nullptr)
                *problem = "can't add " + file.getFullPathName() + ": " + r.getErrorMessage();

            return false;
        }
    }

    entries.push_back ({ relativePath, kind, file.getLastModificationTime().toMilliseconds(), {}, file, in->getTotalLength() });
    return true;
}

juce::String VorcArchiveWriter::checkSource (const Entry& e, std::unique_ptr<juce::InputStream>& opened)
{
    auto refusal = quor::RegularFile::Refusal::none;
    opened = quor::RegularFile::open (e.source, refusal);

    if (opened == nullptr)
        return describeRefusal (e.source, refusal);

    if (opened->getTotalLength() != e.sourceSize)
        return e.source.getFullPathName() + " changed its size since it was added (" + juce::String (e.sourceSize) + " bytes, now "
               + juce::String (opened->getTotalLength()) + ")";

    return {};
}

bool VorcArchiveWriter::writeEntry (juce::OutputStream& out, const Entry& e, juce::HeapBlock<char>& chunk, juce::String& sourceProblem)
{
    if (e.source != juce::File())
        return copySource (out, e, chunk, sourceProblem);

    auto head = makeHead (e.kind, e.path, e.timeStamp, (juce::int64) e.payload.getSize());
    head.payloadCrc = e.kind == ArchiveFormat::Kind::plainFile ? crc32 (e.payload.getData(), e.payload.getSize()) : 0;

    return writeHead (out, head, e.path) && out.write (e.payload.getData(), e.payload.getSize());
}

bool VorcArchiveWriter::copySource (juce::OutputStream& out, const Entry& e, juce::HeapBlock<char>& chunk, juce::String& sourceProblem)
{
    std::unique_ptr<juce::InputStream> in;
    sourceProblem = checkSource (e, in);

    if (sourceProblem.isNotEmpty())
        return false;

    auto head = makeHead (e.kind, e.path, e.timeStamp, e.sourceSize);
    const auto headStart = out.getPosition();

    if (! writeHead (out, head, e.path))
        return false;

    std::uint32_t crc = 0;

    for (auto left = e.sourceSize; left > 0;)
    {
        const auto n = (int) juce::jmin<juce::int64> (left, copyChunkBytes);

        // The stream ends at the size the file had when opened: only a file cut short meanwhile
        // reads less.
        if (in->read (chunk.get(), n) != n)
        {
            sourceProblem = e.source.getFullPathName() + " became shorter while it was copied";
            return false;
        }

        crc = crc32 (crc, chunk.get(), (size_t) n);

        if (! out.write (chunk.get(), (size_t) n))
            return false;

        left -= n;
    }

    if (e.kind != ArchiveFormat::Kind::plainFile)
        return true;

    // A plain file's CRC goes in the head before its bytes, and is known once they were read:
    // the head is written again (the path after it stays as it is).
    head.payloadCrc = crc;
    std::uint8_t headBytes[ArchiveFormat::entryHeadSize];
    head.write (headBytes, e.path.toRawUTF8());
    const auto end = out.getPosition();

    return out.setPosition (headStart) && out.write (headBytes, sizeof (headBytes)) && out.setPosition (end);
}

juce::Result VorcArchiveWriter::write (const juce::File& firstPart, juce::int64 maxPartBytes) const
{
    // Entries go into parts in order; a part closes when the next entry would pass the limit.
    std::vector<std::vector<const Entry*>> parts (1);
    juce::int64 partBytes = ArchiveFormat::partHeaderSize;
    bool copiesFiles = false;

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
        copiesFiles = copiesFiles || e.source != juce::File();
    }

    if ((int) parts.size() > ArchiveFormat::maxParts)
        return juce::Result::fail ("The archive would need more than " + juce::String (ArchiveFormat::maxParts) + " parts");

    // A file gone or changed since it was added fails the write before gigabytes of parts are
    // written; the copy checks each file again when it comes to it.
    for (const auto& e : entries)
    {
        std::unique_ptr<juce::InputStream> opened;

        if (e.source != juce::File())
            if (const auto problem = checkSource (e, opened); problem.isNotEmpty())
                return juce::Result::fail ("Can't write the archive " + firstPart.getFullPathName() + ": " + problem);
    }

    const auto archiveId = (std::uint64_t) juce::Random::getSystemRandom().nextInt64();
    std::vector<quor::SiblingFileWriter::FileContent> files;
    juce::HeapBlock<char> chunk ((size_t) (copiesFiles ? copyChunkBytes : 0));
    juce::String sourceProblem;

    for (size_t p = 0; p < parts.size(); ++p)
    {
        ArchiveFormat::PartHeader h;
        h.partNumber = (int) p + 1;
        h.numParts = (int) parts.size();
        h.archiveId = archiveId;
        h.numEntries = (std::uint32_t) parts[p].size();

        files.push_back ({ ArchiveFormat::getPartFile (firstPart, (int) p + 1), [h, &entries = parts[p], &chunk, &sourceProblem] (juce::OutputStream& out)
        {
            std::uint8_t headerBytes[ArchiveFormat::partHeaderSize];
            h.write (headerBytes);
            bool written = out.write (headerBytes, sizeof (headerBytes));

            for (const auto* e : entries)
                written = written && writeEntry (out, *e, chunk, sourceProblem);

            return written;
        } });
    }

    // All parts or none: each part goes beside its target first, and the old parts are replaced
    // only once every new one was written, so a part that fails (a full disk, a folder in the
    // way, a file that changed under the copy) never leaves parts of two archives under one
    // name. JUCE's replaceWithData does not look at what its write did at all.
    if (const auto r = quor::SiblingFileWriter::writeAll (files); r.failed())
        return juce::Result::fail ("Can't write the archive " + firstPart.getFullPathName() + ": "
                                   + (sourceProblem.isNotEmpty() ? sourceProblem : r.getErrorMessage()));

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
