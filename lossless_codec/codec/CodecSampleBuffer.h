#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace vorc
{

class BlockCache;

/** The buffer the lossless codec reads into and sample streaming plays from: one or two
    channels, either as 32-bit floats or as 16-bit integers.

    16-bit mode holds 24-bit audio too: each decoded run is shifted right just far enough to
    fit 16 bits, and the range list records the shift of every run (first sample, length),
    so getSample gives the full-scale value back. 16-bit audio is held as it is, with an
    empty range list.

    Each 16-bit channel is a FixedSampleBuffer: a 16-byte aligned, zero-filled block of its
    size (size 0 when the block cannot be had) and its normalisation record, whose heap block
    moves with the channel.

    Threads: filled by the loading thread, read by the audio thread after the hand-over the
    streaming layer arranges; the buffer itself takes no lock and never allocates except in
    construction, growth and range lists longer than 16 runs.
*/
class CodecSampleBuffer
{
public:
    /** One run of samples sharing a shift (12 bytes). */
    struct Range
    {
        std::uint16_t shift = 0;
        std::uint16_t reserved = 0;
        std::int32_t start = 0;
        std::int32_t length = 0;
    };

    /** A channel's normalisation record: per-channel data the codec may keep beside the range
        list; its heap block is swapped, not copied, when channels move. */
    struct NormalisationRecord
    {
        std::uint8_t mode = 0, flags = 0;
        int numEntries = 0;
        std::uint8_t inlineData[16] = {};
        int capacity = 0;
        std::uint8_t* heap = nullptr;
        int heapSize = 0;
    };

    class FixedSampleBuffer
    {
    public:
        explicit FixedSampleBuffer (int numSamples = 0);
        ~FixedSampleBuffer();

        FixedSampleBuffer& operator= (FixedSampleBuffer&& other) noexcept;

        int size = 0;
        bool flag = false;
        std::int16_t* data = nullptr;
        void* further = nullptr;
        NormalisationRecord record;

    private:
        void release() noexcept;

        JUCE_DECLARE_NON_COPYABLE (FixedSampleBuffer)
    };

    CodecSampleBuffer (bool floatMode, int numChannels, int numSamples);
    ~CodecSampleBuffer();

    /** Takes float mode, both 16-bit channels (moved: the other's lose their data), the float
        channels (copied), the channel and sample counts; the range list stays. */
    CodecSampleBuffer& operator= (CodecSampleBuffer&& other) noexcept;

    /** Float mode: clears the float channels; 16-bit mode: zeroes the channels and empties
        the range list. */
    void clear() noexcept;

    /** Makes the buffer round(numSamples x factor) samples long when that is longer; never
        shrinks. The content is kept. */
    void grow (int numSamples, double factor);

    bool isFloatingPoint() const noexcept { return floatMode; }
    bool isSingleChannel() const noexcept { return singleChannel; }
    int getNumChannels() const noexcept { return numChannels; }
    int getNumSamples() const noexcept { return numSamples; }

    const juce::AudioBuffer<float>& getFloatChannels() const noexcept { return floatChannels; }
    const FixedSampleBuffer& get16BitChannel (int channel) const noexcept { return channel == 0 ? left : right; }

    int getNumRanges() const noexcept { return numRanges; }
    const Range& getRange (int index) const noexcept { return ranges[index]; }

    /** True while some run of 24-bit audio is held shifted in 16 bits. */
    bool holdsShiftedAudio() const noexcept { return secondFlag; }

    /** A sample as a float of full scale 1.0 (16-bit values scaled by their run's shift). */
    float getSample (int channel, int index) const noexcept;

    /** Writes decoded integer samples of bitsPerSample bits at the buffer position (the
        frames must fit). Used by the codec's readers. */
    void writeDecoded (const std::int32_t* const* channels, int numChannelsIn, int bitsPerSample, int position, int numFrames);

private:
    void addRange (int shift, int start, int length);

    bool singleChannel;
    int numRanges = 0, rangeCapacity = 16;
    Range* ranges;
    std::array<Range, 16> inlineRanges {};
    juce::HeapBlock<Range> heapRanges;
    int numChannels, numSamples;
    bool secondFlag = false;
    bool floatMode;
    int sourceBits = 16;
    juce::AudioBuffer<float> floatChannels;
    FixedSampleBuffer left, right;

    JUCE_DECLARE_NON_COPYABLE (CodecSampleBuffer)
};

} // namespace vorc
