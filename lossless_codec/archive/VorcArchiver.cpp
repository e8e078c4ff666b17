#include "lossless_codec/archive/VorcArchiver.h"

#include "lossless_codec/archive/ArchiveFormat.h"
#include "lossless_codec/codec/BorrowedStream.h"
#include "lossless_codec/codec/QuorLosslessAudioFormat.h"
#include "tools/platform/ContainedPath.h"
#include "tools/platform/RegularFile.h"
#include "tools/platform/SiblingFileWriter.h"

#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace vorc
{

namespace
{

constexpr int chunkBytes = 65536;
constexpr int chunkFrames = 16384;

/** One run of extractSampleData: the parts, the counters and the progress places. */
class Extraction
{
public:
    Extraction (const VorcArchiver::DecompressData& d, juce::Thread* t, VorcArchiver::Listener* l)
        : data (d), thread (t), listener (l) {}

    bool run()
    {
        for (auto* place : { data.progress, data.partProgress, data.totalProgress })
            set (place, 0.0);

        if (! data.sourceFile.existsAsFile())
            return fail ("The archive " + data.sourceFile.getFullPathName() + " does not exist");

        if (! data.dryRun && ! data.targetDirectory.isDirectory() && data.targetDirectory.createDirectory().failed())
            return fail ("Can't create the target folder " + data.targetDirectory.getFullPathName());

        status ("Reading the archive " + data.sourceFile.getFileName());

        if (! findParts())
            return false;

        for (int p = 0; p < parts.size(); ++p)
            if (! extractPart (p))
                return false;

        for (auto* place : { data.progress, data.partProgress, data.totalProgress })
            set (place, 1.0);

        status ("Extraction complete (" + juce::String (numWritten) + " files written, " + juce::String (numSkipped) + " kept)");
        return true;
    }

private:
    bool fail (const juce::String& message)
    {
        if (listener != nullptr)
            listener->onCriticalError (message);

        return false;
    }

    void status (const juce::String& m) { if (listener != nullptr) listener->onStatusMessage (m); }
    void verbose (const juce::String& m) { if (listener != nullptr) listener->onVerboseMessage (m); }

    /** False (and the status "Extraction cancelled") once the thread was asked to exit. */
    bool keepGoing()
    {
        if (thread == nullptr || ! thread->threadShouldExit())
            return true;

        status ("Extraction cancelled");
        return false;
    }

    static void set (std::atomic<double>* place, double value)
    {
        if (place != nullptr)
            place->store (juce::jlimit (0.0, 1.0, value));
    }

    void setPartPosition (double position)
    {
        const auto n = (double) parts.size();
        set (data.partProgress, position);
        set (data.totalProgress, ((double) currentPart + juce::jlimit (0.0, 1.0, position)) / n);
    }

    juce::String partName() const { return parts[currentPart].getFileName(); }

    /** Reads and checks a part's header; the entry count must fit the part's bytes. */
    juce::Result readHeader (juce::InputStream& in, ArchiveFormat::PartHeader& h)
    {
        std::uint8_t bytes[ArchiveFormat::partHeaderSize];

        if (in.getTotalLength() < ArchiveFormat::partHeaderSize || in.read (bytes, (int) sizeof (bytes)) != (int) sizeof (bytes))
            return juce::Result::fail ("is not a sample archive");

        if (auto r = ArchiveFormat::PartHeader::read (bytes, h); r.failed())
            return r;

        const auto room = (std::uint64_t) (in.getTotalLength() - ArchiveFormat::partHeaderSize);

        if ((std::uint64_t) h.numEntries * (std::uint64_t) (ArchiveFormat::entryHeadSize + 1) > room)
            return juce::Result::fail ("is truncated");

        return juce::Result::ok();
    }

    /** The part, opened through the file door and checked on that open (a FIFO's open would
        wait for a writer, and a device never ends), with its header read and found to be that
        of this archive's part of that number; null after saying why. The first part's header becomes
        the archive's. */
    std::unique_ptr<juce::InputStream> openPart (const juce::File& file, int number, ArchiveFormat::PartHeader& h)
    {
        auto refusal = quor::RegularFile::Refusal::none;
        auto in = quor::RegularFile::open (file, refusal);

        if (in == nullptr)
        {
            fail (file.getFileName() + " can't be read: " + quor::RegularFile::describe (refusal, 0));
            return nullptr;
        }

        auto r = readHeader (*in, h);

        if (r.wasOk() && number == 1 && h.partNumber != 1)
            r = juce::Result::fail ("is not the first part of an archive");

        if (r.wasOk() && number > 1 && (h.partNumber != number || h.numParts != first.numParts || h.archiveId != first.archiveId))
            r = juce::Result::fail ("is not part " + juce::String (number) + " of this archive");

        if (r.failed())
        {
            fail (file.getFileName() + " " + r.getErrorMessage());
            return nullptr;
        }

        if (number == 1)
            first = h;

        return in;
    }

    /** The parts named by the first one's header, each present and of this archive. Each is
        opened again when its turn comes (and checked again on that open), so that an archive of
        many parts holds one open at a time: a FIFO or a device put in a part's place meanwhile is
        refused then, and never waited on or read. */
    bool findParts()
    {
        for (int number = 1; number == 1 || number <= first.numParts; ++number)
        {
            const auto file = number == 1 ? data.sourceFile : ArchiveFormat::getPartFile (data.sourceFile, number);

            // Only a name with nothing at it is missing: a folder or a link there is opened
            // below and named with why it is no part.
            if (struct stat entry {}; ::lstat (file.getFullPathName().toRawUTF8(), &entry) != 0)
                return fail ("Part " + juce::String (number) + " of the archive is missing: " + file.getFullPathName());

            ArchiveFormat::PartHeader h;

            if (openPart (file, number, h) == nullptr)
                return false;

            parts.add (file);
        }

        return true;
    }

    bool extractPart (int index)
    {
        currentPart = index;
        ArchiveFormat::PartHeader h;
        const auto part = openPart (parts[index], index + 1, h);

        if (part == nullptr)
            return false;

        auto& in = *part;
        status ("Extracting part " + juce::String (index + 1) + " of " + juce::String (parts.size()));
        partLength = (double) in.getTotalLength();

        for (std::uint32_t e = 0; e < h.numEntries; ++e)
            if (! keepGoing() || ! extractEntry (in))
                return false;

        if (! in.isExhausted())
            return fail (partName() + " has bytes after its last entry");

        setPartPosition (1.0);
        return true;
    }

    bool truncated() { return fail (partName() + " is truncated"); }

    bool extractEntry (juce::InputStream& in)
    {
        const auto remaining = (std::uint64_t) (in.getTotalLength() - in.getPosition());
        std::uint8_t headBytes[ArchiveFormat::entryHeadSize];
        ArchiveFormat::EntryHead head;

        if (remaining < (std::uint64_t) ArchiveFormat::entryHeadSize || in.read (headBytes, (int) sizeof (headBytes)) != (int) sizeof (headBytes))
            return truncated();

        if (auto r = ArchiveFormat::EntryHead::read (headBytes, head); r.failed())
            return fail (partName() + " " + r.getErrorMessage());

        char pathBytes[ArchiveFormat::maxPathLength];

        if (remaining - (std::uint64_t) ArchiveFormat::entryHeadSize < (std::uint64_t) head.pathLength || in.read (pathBytes, head.pathLength) != head.pathLength)
            return truncated();

        if (! ArchiveFormat::EntryHead::checkCrc (headBytes, pathBytes, head.pathLength))
            return fail (partName() + " has a damaged entry");

        if (head.payloadSize > remaining - (std::uint64_t) (ArchiveFormat::entryHeadSize + head.pathLength))
            return truncated();

        juce::String problem;
        const auto path = quor::ContainedPath::normaliseRelative (pathBytes, (size_t) head.pathLength, problem);
        const auto file = path.isEmpty() ? juce::File() : quor::ContainedPath::getSafeTarget (data.targetDirectory, path, problem);

        if (file == juce::File())
            return fail (problem);

        if (passesThroughLink (file))
            return fail ("Refused entry through a symbolic link: " + path);

        const auto payloadStart = in.getPosition();
        const auto payloadEnd = payloadStart + (juce::int64) head.payloadSize;
        set (data.progress, 0.0);

        if (keepsExisting (file, head))
        {
            verbose (VorcArchiver::skippingText + path);
            ++numSkipped;
        }
        else if (! writeEntry (in, head, path, file))
        {
            return false;
        }

        set (data.progress, 1.0);
        setPartPosition ((double) payloadEnd / partLength);
        return in.setPosition (payloadEnd) || truncated();
    }

    /** Whether a folder between the target folder and the file is a symbolic link (which
        would lead the write outside the target). */
    bool passesThroughLink (const juce::File& file) const
    {
        for (auto f = file; f != data.targetDirectory && quor::ContainedPath::isBelowByText (f, data.targetDirectory); f = f.getParentDirectory())
            if (f.isSymbolicLink())
                return true;

        return false;
    }

    bool keepsExisting (const juce::File& file, const ArchiveFormat::EntryHead& head) const
    {
        if (! file.existsAsFile())
            return false;

        if (data.overwriteMode == VorcArchiver::LeaveExistingFiles)
            return true;

        if (data.overwriteMode == VorcArchiver::ForceOverwrite)
            return false;

        return file.getLastModificationTime().toMilliseconds() >= head.timeStamp;
    }

    bool writeEntry (juce::InputStream& in, const ArchiveFormat::EntryHead& head, const juce::String& path, const juce::File& file)
    {
        verbose ((data.dryRun ? "  Checking File " : "  Extracting File ") + path);

        if (file.isDirectory())
            return failWrite (path, "a folder of that name is in the way");

        std::unique_ptr<juce::TemporaryFile> temp;

        if (! data.dryRun)
        {
            const auto folder = file.getParentDirectory();

            if (const auto made = folder.createDirectory(); made.failed())
                return failWrite (path, quor::SiblingFileWriter::describeFolderFailure (folder, made));

            temp = std::make_unique<juce::TemporaryFile> (file);
        }

        const auto ok = head.kind == ArchiveFormat::Kind::plainFile ? copyPlainFile (in, head, path, temp.get())
                                                                     : decodeAudio (in, head, path, temp.get());

        if (! ok)
            return false;

        if (temp != nullptr)
        {
            // Moved into place only now: a failure above leaves the existing file as it was.
            if (const auto placed = quor::SiblingFileWriter::putTemporaryInPlace (*temp); placed.failed())
                return fail (placed.getErrorMessage());

            file.setLastModificationTime (juce::Time (head.timeStamp));
        }

        ++numWritten;
        return true;
    }

    /** An entry's file whose stream failed: "Can't write <entry path>: <the stream's reason>". */
    bool failWrite (const juce::String& path, const juce::FileOutputStream& out)
    {
        return failWrite (path, quor::SiblingFileWriter::describeStreamFailure (out));
    }

    bool failWrite (const juce::String& path, const juce::String& why) { return fail ("Can't write " + path + ": " + why); }

    bool copyPlainFile (juce::InputStream& in, const ArchiveFormat::EntryHead& head, const juce::String& path, const juce::TemporaryFile* temp)
    {
        std::unique_ptr<juce::FileOutputStream> out;

        if (temp != nullptr)
        {
            out = std::make_unique<juce::FileOutputStream> (temp->getFile());

            if (! out->openedOk())
                return failWrite (path, *out);
        }

        juce::HeapBlock<char> buffer (chunkBytes);
        std::uint32_t crc = 0;
        const auto start = in.getPosition();

        for (std::uint64_t done = 0; done < head.payloadSize;)
        {
            if (! keepGoing())
                return false;

            const auto n = (int) juce::jmin<std::uint64_t> ((std::uint64_t) chunkBytes, head.payloadSize - done);

            if (in.read (buffer.get(), n) != n)
                return truncated();

            crc = crc32 (crc, buffer.get(), (size_t) n);

            if (out != nullptr && ! out->write (buffer.get(), (size_t) n))
                return failWrite (path, *out);

            done += (std::uint64_t) n;
            set (data.progress, (double) done / (double) head.payloadSize);
            setPartPosition ((double) (start + (juce::int64) done) / partLength);
        }

        if (crc != head.payloadCrc)
            return fail (partName() + ": the file " + path + " is damaged");

        // The last bytes wait in the stream's buffer: a disk that takes only part of them keeps
        // no status, so the finish also compares the file's size with what went in.
        if (out != nullptr)
            if (const auto why = quor::SiblingFileWriter::finishStream (*out); why.isNotEmpty())
                return failWrite (path, why);

        return true;
    }

    /** Decodes the entry's audio (every block checked) and writes it again with the codec's
        writer: at its own depth with full dynamics, else at 16 bits at most. */
    bool decodeAudio (juce::InputStream& in, const ArchiveFormat::EntryHead& head, const juce::String& path, const juce::TemporaryFile* temp)
    {
        const auto start = in.getPosition();
        VorcReader reader (new juce::SubregionStream (&in, start, (juce::int64) head.payloadSize, false));
        const auto damaged = [&] { return fail (partName() + ": the audio file " + path + " is damaged (" + reader.getStatus().getErrorMessage() + ")"); };

        if (! reader.isOpen())
            return damaged();

        // The file's stream outlives the writer, which writes its last bytes as it goes: what
        // those writes met is read from the stream after.
        std::unique_ptr<juce::FileOutputStream> out;
        std::unique_ptr<VorcWriter> writer;

        if (temp != nullptr)
        {
            out = std::make_unique<juce::FileOutputStream> (temp->getFile());

            if (! out->openedOk())
                return failWrite (path, *out);

            const auto bits = data.supportFullDynamics ? (int) reader.bitsPerSample : juce::jmin (16, (int) reader.bitsPerSample);
            writer = std::make_unique<VorcWriter> (new BorrowedStream (*out), reader.sampleRate, reader.numChannels, (unsigned int) bits);
        }

        std::vector<int> samples[2];
        int* channels[2] = {};

        for (int c = 0; c < (int) reader.numChannels; ++c)
        {
            samples[c].resize ((size_t) chunkFrames);
            channels[c] = samples[c].data();
        }

        const auto length = reader.lengthInSamples;

        for (juce::int64 pos = 0; pos < length;)
        {
            if (! keepGoing())
                return false;

            const auto n = (int) juce::jmin<juce::int64> (chunkFrames, length - pos);

            if (! reader.read (channels, (int) reader.numChannels, pos, n, false) || reader.getStatus().failed())
                return damaged();

            if (writer != nullptr && ! writer->write (const_cast<const int**> (channels), n))
                return failWrite (path, *out);

            pos += n;
            const auto fraction = (double) pos / (double) length;
            set (data.progress, fraction);
            setPartPosition (((double) start + fraction * (double) head.payloadSize) / partLength);
        }

        if (writer == nullptr)
            return true;

        // The writer's end writes the seek table and the header, which the writer does not
        // check: every byte must be in the file.
        if (const auto why = finishBorrowedWrite (std::move (writer), *out); why.isNotEmpty())
            return failWrite (path, why);

        out.reset();

        // The finished file must open with all its frames (a failed write leaves a zero header).
        VorcReader written (temp->getFile().createInputStream().release());

        if (! written.isOpen() || written.lengthInSamples != length)
            return failWrite (path, "the written file does not open with all its frames");

        return true;
    }

    const VorcArchiver::DecompressData& data;
    juce::Thread* thread;
    VorcArchiver::Listener* listener;
    juce::Array<juce::File> parts;
    ArchiveFormat::PartHeader first; ///< the first part's header, which the others must match
    int currentPart = 0;
    double partLength = 1.0;
    int numWritten = 0, numSkipped = 0;
};

std::mutex factoryLock;

VorcArchiver::Factory& factory()
{
    static VorcArchiver::Factory f;
    return f;
}

} // namespace

VorcArchiver::VorcArchiver (juce::Thread* t, Listener* l) : threadToWatch (t), listener (l) {}

bool VorcArchiver::extractSampleData (const DecompressData& data)
{
    return Extraction (data, threadToWatch, listener).run();
}

juce::Array<juce::File> VorcArchiver::getPartFiles (const juce::File& firstPart)
{
    juce::Array<juce::File> parts;
    const auto prefix = firstPart.getFileNameWithoutExtension() + ".";

    // Matched while listing: a folder of a million files beside the archive is not held whole.
    for (const auto& f : firstPart.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*"))
        if (f.getFileName().startsWith (prefix))
            parts.add (f);

    parts.sort();
    return parts;
}

juce::Array<juce::File> VorcArchiver::getNumberedPartFiles (const juce::File& firstPart)
{
    juce::Array<juce::File> parts;
    const auto stem = firstPart.getFileNameWithoutExtension();

    for (const auto& f : getPartFiles (firstPart))
    {
        const auto extension = f.getFileExtension();
        const auto number = extension.substring (3); // after ".qa"

        if (f.getFileNameWithoutExtension() == stem && extension.startsWith (".qa") && number.isNotEmpty() && number.containsOnly ("0123456789"))
            parts.add (f);
    }

    return parts;
}

std::unique_ptr<VorcArchiver> VorcArchiver::createDefault (juce::Thread* threadToWatch, Listener* listener)
{
    Factory f;

    {
        const std::lock_guard<std::mutex> sl (factoryLock);
        f = factory();
    }

    if (f)
        if (auto a = f (threadToWatch, listener))
            return a;

    return std::make_unique<VorcArchiver> (threadToWatch, listener);
}

VorcArchiver::Factory VorcArchiver::setFactory (Factory f)
{
    const std::lock_guard<std::mutex> sl (factoryLock);
    return std::exchange (factory(), std::move (f));
}

} // namespace vorc
