#include "lossless_codec/codec/QuorLosslessAudioFormat.h"

#include "lossless_codec/codec/CodecSampleBuffer.h"
#include "tools/platform/RegularFile.h"

namespace vorc
{

namespace
{
constexpr int blockHeadSize = 8;

const juce::String corruptText ("File is corrupt");

/** A decoded sample as JUCE's left-justified 32-bit integer. */
inline int toJuceInt (std::int32_t v, int bits) noexcept
{
    return (int) ((std::uint32_t) v << (32 - bits));
}

/** Walks the request block by block: consume (channels, position in the request, frames)
    gets the decoded block's channels from the run's first frame, or null channels for the
    parts outside the file. False when a block failed its checks (it reads as silence). */
template <typename LoadBlock, typename Consume>
bool forEachRun (const BlockCache& cache, juce::int64 start, int numSamples, LoadBlock&& load, Consume&& consume)
{
    const auto& h = cache.getHeader();
    const auto length = (juce::int64) h.numFrames;
    bool ok = true;
    int position = 0;

    while (position < numSamples)
    {
        const auto frame = start + position;

        if (frame < 0 || frame >= length)
        {
            const int n = frame < 0 ? (int) juce::jmin<juce::int64> (-frame, numSamples - position) : numSamples - position;
            consume (nullptr, position, n);
            position += n;
            continue;
        }

        const int block = (int) (frame / h.blockLength);
        const int inBlock = (int) (frame % h.blockLength);
        const int n = juce::jmin (numSamples - position, cache.getNumFramesInBlock (block) - inBlock);
        ok = load (block) && ok;

        const std::int32_t* channels[2] = { cache.getChannel (0) + inBlock, cache.getChannel (1) + inBlock };
        consume (channels, position, n);
        position += n;
    }

    return ok;
}

/** Copies runs into JUCE's integer channels (channels past the file's are silent). */
struct IntegerDestination
{
    int* const* dest;
    int numDest, startOffset, numChannels, bits;

    void operator() (const std::int32_t* const* channels, int position, int n) const
    {
        for (int c = 0; c < numDest; ++c)
        {
            if (dest[c] == nullptr)
                continue;

            auto* d = dest[c] + startOffset + position;

            if (channels == nullptr || c >= numChannels)
            {
                std::fill (d, d + n, 0);
                continue;
            }

            for (int i = 0; i < n; ++i)
                d[i] = toJuceInt (channels[c][i], bits);
        }
    }
};
} // namespace

//==============================================================================
juce::Result BlockCache::readSeekTable (const FileHeader& h, std::uint64_t fileSize, const std::uint8_t* table, std::vector<std::uint64_t>& result)
{
    const auto tableBytes = (std::uint64_t) h.numBlocks * 8;
    result.clear();

    if (h.seekTableOffset < (std::uint64_t) FileHeader::size || h.seekTableOffset > fileSize || fileSize - h.seekTableOffset < tableBytes + 4)
        return juce::Result::fail (corruptText);

    if (readLE32 (table + tableBytes) != crc32 (table, (size_t) tableBytes))
        return juce::Result::fail (corruptText);

    result.resize ((size_t) h.numBlocks);
    std::uint64_t previousEnd = (std::uint64_t) FileHeader::size;

    for (std::uint32_t i = 0; i < h.numBlocks; ++i)
    {
        const auto offset = readLE64 (table + 8 * (size_t) i);

        // Blocks follow each other without overlap, each with room for its head.
        if (offset < previousEnd || offset > h.seekTableOffset || h.seekTableOffset - offset < (std::uint64_t) blockHeadSize)
            return juce::Result::fail (corruptText);

        result[(size_t) i] = offset;
        previousEnd = offset + blockHeadSize;
    }

    return juce::Result::ok();
}

juce::Result BlockCache::open (const std::uint8_t* headerBytes, const std::uint8_t* seekTable, std::uint64_t fileSize)
{
    auto r = FileHeader::read (headerBytes, header);

    if (r.wasOk())
        r = readSeekTable (header, fileSize, seekTable, offsets);

    if (r.failed())
        return r;

    for (int c = 0; c < header.numChannels; ++c)
        decoded[c].assign ((size_t) header.blockLength, 0);

    cachedBlock = -1;
    return juce::Result::ok();
}

std::uint64_t BlockCache::getBlockSpace (int block) const noexcept
{
    const auto end = block + 1 < (int) offsets.size() ? offsets[(size_t) block + 1] : header.seekTableOffset;
    return end - offsets[(size_t) block];
}

int BlockCache::getNumFramesInBlock (int block) const noexcept
{
    const auto start = (std::uint64_t) block * (std::uint64_t) header.blockLength;
    return (int) juce::jmin<std::uint64_t> ((std::uint64_t) header.blockLength, header.numFrames - start);
}

bool BlockCache::decode (int block, const std::uint8_t* bytes, size_t available) noexcept
{
    if (block == cachedBlock)
        return true;

    cachedBlock = block;
    const int numFrames = getNumFramesInBlock (block);
    std::int32_t* channels[2] = { decoded[0].data(), decoded[header.numChannels - 1].data() };

    if (available >= (size_t) blockHeadSize)
    {
        const auto payloadSize = (size_t) readLE32 (bytes);
        const auto* payload = bytes + blockHeadSize;

        if (payloadSize <= available - blockHeadSize && readLE32 (bytes + 4) == crc32 (payload, payloadSize)
            && decodeBlock (payload, payloadSize, header.numChannels, numFrames, header.bitsPerSample, header.version, channels))
            return true;
    }

    for (int c = 0; c < header.numChannels; ++c)
        std::fill (decoded[c].begin(), decoded[c].end(), 0);

    return false;
}

//==============================================================================
juce::Result QuorLosslessAudioFormat::checkStream (juce::InputStream& in)
{
    const auto total = in.getTotalLength();

    if (total < FileHeader::size)
        return juce::Result::fail ("Not a lossless audio file");

    std::uint8_t headerBytes[FileHeader::size];
    in.setPosition (0);

    if (in.read (headerBytes, FileHeader::size) != FileHeader::size)
        return juce::Result::fail ("Not a lossless audio file");

    FileHeader h;
    return FileHeader::read (headerBytes, h);
}

//==============================================================================
VorcReader::VorcReader (juce::InputStream* stream) : juce::AudioFormatReader (stream, QuorLosslessAudioFormat::formatName)
{
    const auto total = input->getTotalLength();
    std::uint8_t headerBytes[FileHeader::size] = {};

    if (total < FileHeader::size || input->read (headerBytes, FileHeader::size) != FileHeader::size)
    {
        status = juce::Result::fail ("Not a lossless audio file");
        return;
    }

    FileHeader h;
    status = FileHeader::read (headerBytes, h);

    if (status.failed())
        return;

    // The table's size is checked against the file before it is read.
    const auto tableBytes = (std::uint64_t) h.numBlocks * 8 + 4;

    if (h.seekTableOffset > (std::uint64_t) total || (std::uint64_t) total - h.seekTableOffset < tableBytes || ! input->setPosition ((juce::int64) h.seekTableOffset))
    {
        status = juce::Result::fail (corruptText);
        return;
    }

    juce::MemoryBlock table ((size_t) tableBytes);

    if (input->read (table.getData(), (int) tableBytes) != (int) tableBytes)
    {
        status = juce::Result::fail (corruptText);
        return;
    }

    status = cache.open (headerBytes, static_cast<const std::uint8_t*> (table.getData()), (std::uint64_t) total);

    if (status.failed())
        return;

    blockBytes.setSize ((size_t) (getMaxPayloadSize (h.blockLength, h.numChannels, h.bitsPerSample) + blockHeadSize));
    sampleRate = (double) h.sampleRate;
    bitsPerSample = (unsigned int) h.bitsPerSample;
    lengthInSamples = (juce::int64) h.numFrames;
    numChannels = (unsigned int) h.numChannels;
    usesFloatingPointData = false;
    opened = true;
}

VorcReader::~VorcReader() = default;

bool VorcReader::loadBlock (int block)
{
    if (cache.getCachedBlock() == block)
        return true;

    const auto space = (size_t) juce::jmin<std::uint64_t> (cache.getBlockSpace (block), (std::uint64_t) blockBytes.getSize());
    auto* bytes = static_cast<std::uint8_t*> (blockBytes.getData());
    size_t got = 0;

    if (input->setPosition ((juce::int64) cache.getBlockOffset (block)))
        got = (size_t) juce::jmax (0, input->read (bytes, (int) space));

    if (cache.decode (block, bytes, got))
        return true;

    status = juce::Result::fail (corruptText);
    return false;
}

bool VorcReader::readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int numSamples)
{
    if (! opened)
        return false;

    const auto& h = cache.getHeader();
    return forEachRun (cache, start, numSamples, [this] (int block) { return loadBlock (block); },
                       IntegerDestination { dest, numDest, startOffset, h.numChannels, h.bitsPerSample });
}

bool VorcReader::readIntoBuffer (CodecSampleBuffer& buffer, int bufferPosition, juce::int64 start, int numSamples)
{
    if (! opened || bufferPosition < 0 || numSamples < 0 || bufferPosition + numSamples > buffer.getNumSamples())
        return false;

    const auto& h = cache.getHeader();
    const std::int32_t silence[256] = {};

    return forEachRun (cache, start, numSamples, [this] (int block) { return loadBlock (block); },
                       [&] (const std::int32_t* const* channels, int position, int n)
                       {
                           if (channels != nullptr)
                           {
                               buffer.writeDecoded (channels, h.numChannels, h.bitsPerSample, bufferPosition + position, n);
                               return;
                           }

                           for (int done = 0; done < n; done += 256)
                           {
                               const std::int32_t* zeros[2] = { silence, silence };
                               buffer.writeDecoded (zeros, 2, h.bitsPerSample, bufferPosition + position + done, juce::jmin (256, n - done));
                           }
                       });
}

//==============================================================================
/** The reader JUCE asks for as memory-mapped: the file is opened once as a regular file when
    it is "mapped", and each block is read from it with pread into one block buffer, never
    from a map. A map of a file that another program cuts short (a sync tool, a copy over it)
    turns a read of a page past the new end into SIGBUS, which ends the process; a read here
    comes back short, and the block fails its checks as "File is corrupt". */
class VorcMemoryMappedReader : public juce::MemoryMappedAudioFormatReader
{
public:
    VorcMemoryMappedReader (const juce::File& f, const juce::AudioFormatReader& details, juce::int64 fileSize)
        : juce::MemoryMappedAudioFormatReader (f, details, 0, fileSize, 1)
    {
    }

    bool mapSectionOfFile (juce::Range<juce::int64> samplesToMap) override
    {
        juce::ignoreUnused (samplesToMap);

        if (blocks == nullptr)
        {
            auto refusal = quor::RegularFile::Refusal::none;
            auto in = quor::RegularFile::open (file, refusal);

            // The file was checked when this reader was made: one of another size is another file.
            if (in == nullptr || in->getTotalLength() != dataLength)
                return false;

            auto opened = std::make_unique<VorcReader> (in.release());

            if (! opened->isOpen())
                return false;

            blocks = std::move (opened);
        }

        mappedSection = { 0, lengthInSamples };
        return true;
    }

    bool readSamples (int* const* dest, int numDest, int startOffset, juce::int64 start, int numSamples) override
    {
        if (blocks == nullptr && ! mapEntireFile())
            return false;

        return blocks->readSamples (dest, numDest, startOffset, start, numSamples);
    }

    void getSample (juce::int64 sampleIndex, float* result) const noexcept override
    {
        int frame[2] = {};
        int* channels[2] = { frame, frame + 1 };

        if (blocks != nullptr && sampleIndex >= 0 && sampleIndex < lengthInSamples)
            blocks->readSamples (channels, 2, 0, sampleIndex, 1);

        for (int c = 0; c < (int) numChannels; ++c)
            result[c] = (float) frame[juce::jmin (c, 1)] / 2147483648.0f;
    }

    void readMaxLevels (juce::int64 startSampleInFile, juce::int64 numSamples, juce::Range<float>* results, int numChannelsToRead) override
    {
        juce::AudioFormatReader::readMaxLevels (startSampleInFile, numSamples, results, numChannelsToRead);
    }

private:
    std::unique_ptr<VorcReader> blocks;
};

//==============================================================================
VorcWriter::VorcWriter (juce::OutputStream* stream, double rate, unsigned int channels, unsigned int bits)
    : juce::AudioFormatWriter (stream, QuorLosslessAudioFormat::formatName, rate, channels, bits)
{
    header.numChannels = (int) channels;
    header.bitsPerSample = (int) bits;
    header.sampleRate = (std::uint32_t) juce::roundToInt (rate);

    for (int c = 0; c < header.numChannels; ++c)
        pending[c].resize ((size_t) header.blockLength);

    // A zero header until the end: an unfinished file never opens as a valid one.
    startPosition = output->getPosition();
    const std::uint8_t zeros[FileHeader::size] = {};
    failed = ! output->write (zeros, FileHeader::size);
}

VorcWriter::~VorcWriter()
{
    finish();
}

bool VorcWriter::writeIntegers (const std::int32_t* const* channels, int numFrames)
{
    const auto limit = (std::int32_t) ((1u << (header.bitsPerSample - 1)) - 1u);

    for (int i = 0; i < numFrames && ! failed; ++i)
    {
        for (int c = 0; c < header.numChannels; ++c)
            pending[c][(size_t) numPending] = channels[c] != nullptr ? juce::jlimit (-limit - 1, limit, channels[c][i]) : 0;

        if (++numPending == header.blockLength)
            failed = ! writePendingBlock();
    }

    return ! failed;
}

bool VorcWriter::write (const int** samples, int numSamples)
{
    // JUCE hands integers left-justified in 32 bits; the low bits below the depth go.
    const int shift = 32 - header.bitsPerSample;
    std::int32_t converted[2][256];
    const std::int32_t* channels[2] = { converted[0], converted[1] };

    for (int done = 0; done < numSamples && ! failed;)
    {
        const int n = juce::jmin (256, numSamples - done);
        bool ended = false;

        for (int c = 0; c < header.numChannels; ++c)
        {
            // The array ends at its first null channel: the later ones write silence.
            ended = ended || samples[c] == nullptr;

            for (int i = 0; i < n; ++i)
                converted[c][i] = ended ? 0 : (samples[c][done + i] >> shift);
        }

        writeIntegers (channels, n);
        done += n;
    }

    return ! failed;
}

bool VorcWriter::writePendingBlock()
{
    if (numPending == 0)
        return true;

    const std::int32_t* channels[2] = { pending[0].data(), pending[header.numChannels - 1].data() };
    encoder.encode (channels, header.numChannels, numPending, header.bitsPerSample, bits);

    std::uint8_t head[8];
    writeLE32 (head, (std::uint32_t) bits.bytes.size());
    writeLE32 (head + 4, crc32 (bits.bytes.data(), bits.bytes.size()));

    offsets.push_back ((std::uint64_t) (output->getPosition() - startPosition));
    header.numFrames += (std::uint64_t) numPending;
    numPending = 0;
    return output->write (head, 8) && output->write (bits.bytes.data(), bits.bytes.size());
}

void VorcWriter::finish()
{
    if (output == nullptr)
        return;

    if (! failed)
        failed = ! writePendingBlock();

    header.numBlocks = (std::uint32_t) offsets.size();
    header.seekTableOffset = (std::uint64_t) (output->getPosition() - startPosition);

    std::vector<std::uint8_t> table (offsets.size() * 8 + 4);

    for (size_t i = 0; i < offsets.size(); ++i)
        writeLE64 (table.data() + 8 * i, offsets[i]);

    writeLE32 (table.data() + offsets.size() * 8, crc32 (table.data(), offsets.size() * 8));

    if (failed || ! output->write (table.data(), table.size()))
        return;

    const auto end = output->getPosition();
    std::uint8_t headerBytes[FileHeader::size];
    header.write (headerBytes);

    if (output->setPosition (startPosition))
    {
        output->write (headerBytes, FileHeader::size);
        output->setPosition (end);
    }

    output->flush();
}

//==============================================================================
QuorLosslessAudioFormat::QuorLosslessAudioFormat() : juce::AudioFormat (formatName, juce::StringArray (fileExtension)) {}
QuorLosslessAudioFormat::~QuorLosslessAudioFormat() = default;

void QuorLosslessAudioFormat::registerWithBasicFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    manager.registerFormat (new QuorLosslessAudioFormat(), false);
}

juce::Array<int> QuorLosslessAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000 };
}

juce::Array<int> QuorLosslessAudioFormat::getPossibleBitDepths() { return { 16, 24 }; }

juce::AudioFormatReader* QuorLosslessAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<VorcReader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}

namespace
{
/** The reader over what the stream holds of the file, or null when it is no file of the format. */
juce::MemoryMappedAudioFormatReader* makeBlockReader (const juce::File& file, juce::InputStream* streamToOwn)
{
    if (streamToOwn == nullptr)
        return nullptr;

    const auto total = streamToOwn->getTotalLength();
    VorcReader details (streamToOwn); // takes and deletes the stream

    if (! details.isOpen())
        return nullptr;

    return new VorcMemoryMappedReader (file, details, total);
}
} // namespace

juce::MemoryMappedAudioFormatReader* QuorLosslessAudioFormat::createMemoryMappedReader (const juce::File& file)
{
    // Opened as a regular file: a FIFO put in the file's place would block a plain open.
    auto refusal = quor::RegularFile::Refusal::none;
    return makeBlockReader (file, quor::RegularFile::open (file, refusal).release());
}

juce::MemoryMappedAudioFormatReader* QuorLosslessAudioFormat::createMemoryMappedReader (juce::FileInputStream* fin)
{
    return fin != nullptr ? makeBlockReader (fin->getFile(), fin) : nullptr;
}

juce::AudioFormatWriter* QuorLosslessAudioFormat::createWriterFor (juce::OutputStream* out, double rate, unsigned int channels, int bits,
                                                                    const juce::StringPairArray&, int)
{
    if (out == nullptr || channels < 1 || channels > 2 || (bits != 16 && bits != 24) || rate < 1.0 || rate > (double) FileHeader::maxSampleRate)
        return nullptr;

    return new VorcWriter (out, rate, channels, (unsigned int) bits);
}

} // namespace vorc
