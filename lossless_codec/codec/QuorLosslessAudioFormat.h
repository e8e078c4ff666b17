#pragma once

#include "lossless_codec/codec/BlockCoder.h"
#include "lossless_codec/codec/VorcFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace vorc
{

class CodecSampleBuffer;

/** The engine's lossless audio format (".vorc"): 16- or 24-bit, one or two channels, in
    blocks of 4096 frames with polynomial prediction, stereo decorrelation and Rice-coded
    residuals (see VorcFormat.h and BlockCoder.h). Every block carries a CRC-32 and the
    file ends with a seek table, so any range reads without decoding from the start.

    Readers keep the last decoded block; a block that fails its checks reads as silence and
    sets the reader's status to "File is corrupt". Writers need a stream that can seek back
    to its start (files and memory streams can): the header is written last.

    Threads: a reader or writer is used by one thread at a time (as JUCE's readers are).
*/
class QuorLosslessAudioFormat : public juce::AudioFormat
{
public:
    static constexpr const char* formatName = "Quor Lossless Audio";
    static constexpr const char* fileExtension = ".vorc";

    QuorLosslessAudioFormat();
    ~QuorLosslessAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File& file) override;
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* fin) override;

    using juce::AudioFormat::createWriterFor;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse,
                                              unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;

    /** Why the stream does not open as this format ("" when it does). */
    static juce::Result checkStream (juce::InputStream& stream);

    /** Registers JUCE's basic formats, then this one: the engine's format managers read
        ".vorc" beside WAV, AIFF, FLAC and Ogg Vorbis. */
    static void registerWithBasicFormats (juce::AudioFormatManager& manager);
};

/** What every reader of the format shares: the checked header and seek table, one block of
    decoded samples and the conversions out of it. */
class BlockCache
{
public:
    /** Reads and checks header and seek table from the bytes (all of them, fileSize long). */
    juce::Result open (const std::uint8_t* header, const std::uint8_t* seekTable, std::uint64_t fileSize);

    const FileHeader& getHeader() const noexcept { return header; }

    /** The file range of the block (its 8-byte head and payload) and its frame count. */
    std::uint64_t getBlockOffset (int block) const noexcept { return offsets[(size_t) block]; }
    std::uint64_t getBlockSpace (int block) const noexcept;
    int getNumFramesInBlock (int block) const noexcept;

    /** Decodes the block from its bytes (head and payload) unless it is the cached one; on
        a failed check the block is silence and false is returned. */
    bool decode (int block, const std::uint8_t* bytes, size_t available) noexcept;

    int getCachedBlock() const noexcept { return cachedBlock; }
    const std::int32_t* getChannel (int c) const noexcept { return decoded[(size_t) juce::jmin (c, header.numChannels - 1)].data(); }

    static juce::Result readSeekTable (const FileHeader& h, std::uint64_t fileSize, const std::uint8_t* table, std::vector<std::uint64_t>& offsets);

private:
    FileHeader header;
    std::vector<std::uint64_t> offsets;
    std::vector<std::int32_t> decoded[2];
    int cachedBlock = -1;
};

/** The stream reader of the format. */
class VorcReader : public juce::AudioFormatReader
{
public:
    explicit VorcReader (juce::InputStream* stream);
    ~VorcReader() override;

    /** ok once the header and seek table passed their checks; "File is corrupt" once a
        block failed its checks. */
    juce::Result getStatus() const { return status; }
    bool isOpen() const noexcept { return opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    /** Decodes numSamples from startSampleInFile into the buffer at bufferPosition (see
        CodecSampleBuffer); frames outside the file are silence. False when the frames do
        not fit the buffer or a block failed its checks. */
    bool readIntoBuffer (CodecSampleBuffer& buffer, int bufferPosition, juce::int64 startSampleInFile, int numSamples);

    /** The checked header and seek table. */
    const BlockCache& getCache() const noexcept { return cache; }

private:
    bool loadBlock (int block);

    BlockCache cache;
    juce::MemoryBlock blockBytes;
    juce::Result status = juce::Result::ok();
    bool opened = false;
};

/** The writer of the format: buffers a block, codes it when full; the seek table and the
    header follow when the writer goes. */
class VorcWriter : public juce::AudioFormatWriter
{
public:
    VorcWriter (juce::OutputStream* stream, double sampleRate, unsigned int numChannels, unsigned int bitsPerSample);
    ~VorcWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

    /** Writes the frames of integer samples (already within the bit depth). */
    bool writeIntegers (const std::int32_t* const* channels, int numFrames);

private:
    bool writePendingBlock();
    void finish();

    FileHeader header;
    BlockEncoder encoder;
    BitWriter bits;
    std::vector<std::int32_t> pending[2];
    int numPending = 0;
    std::vector<std::uint64_t> offsets;
    juce::int64 startPosition = 0;
    bool failed = false;
};

} // namespace vorc
