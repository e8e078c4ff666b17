#include "lossless_codec/codec/CodecSampleBuffer.h"

#include <cstdlib>

namespace vorc
{

CodecSampleBuffer::FixedSampleBuffer::FixedSampleBuffer (int n)
{
    if (n <= 0)
        return;

    const auto bytes = ((size_t) n * sizeof (std::int16_t) + 15) & ~(size_t) 15;
    data = static_cast<std::int16_t*> (std::aligned_alloc (16, bytes));

    if (data == nullptr)
        return;

    std::memset (data, 0, bytes);
    size = n;
}

CodecSampleBuffer::FixedSampleBuffer::~FixedSampleBuffer()
{
    release();
}

void CodecSampleBuffer::FixedSampleBuffer::release() noexcept
{
    std::free (data);
    data = nullptr;
    std::free (record.heap);
    record.heap = nullptr;
}

CodecSampleBuffer::FixedSampleBuffer& CodecSampleBuffer::FixedSampleBuffer::operator= (FixedSampleBuffer&& other) noexcept
{
    if (this == &other)
        return *this;

    std::free (data);
    size = other.size;
    flag = other.flag;
    data = other.data;
    further = other.further;
    other.data = nullptr;

    auto* ownHeap = record.heap;
    record = other.record;
    other.record.heap = ownHeap;
    return *this;
}

//==============================================================================
CodecSampleBuffer::CodecSampleBuffer (bool useFloat, int channels, int samples)
    : singleChannel (channels == 1),
      numChannels (juce::jlimit (1, 2, channels)),
      numSamples (juce::jmax (0, samples)),
      floatMode (useFloat),
      floatChannels (numChannels, useFloat ? numSamples : 0),
      left (useFloat ? 0 : numSamples),
      right (useFloat || numChannels < 2 ? 0 : numSamples)
{
    // The inline ranges are declared after the pointer, so they are pointed at once they exist.
    ranges = inlineRanges.data();
    floatChannels.clear();
}

CodecSampleBuffer::~CodecSampleBuffer() = default;

CodecSampleBuffer& CodecSampleBuffer::operator= (CodecSampleBuffer&& other) noexcept
{
    if (this == &other)
        return *this;

    floatMode = other.floatMode;
    left = std::move (other.left);
    right = std::move (other.right);
    floatChannels = other.floatChannels;
    numChannels = other.numChannels;
    numSamples = other.numSamples;
    singleChannel = other.singleChannel;
    return *this;
}

void CodecSampleBuffer::clear() noexcept
{
    if (floatMode)
    {
        floatChannels.clear();
        return;
    }

    if (left.data != nullptr)
        std::memset (left.data, 0, (size_t) left.size * sizeof (std::int16_t));

    if (numChannels == 2 && right.data != nullptr)
        std::memset (right.data, 0, (size_t) right.size * sizeof (std::int16_t));

    numRanges = 0;
    secondFlag = false;
}

void CodecSampleBuffer::grow (int samples, double factor)
{
    const auto target = (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max() / 2, std::round ((double) samples * factor));

    if (target <= numSamples)
        return;

    if (floatMode)
    {
        floatChannels.setSize (numChannels, target, true, true);
    }
    else
    {
        for (auto* channel : { &left, &right })
        {
            if (channel == &right && numChannels < 2)
                continue;

            FixedSampleBuffer bigger (target);

            if (bigger.data != nullptr && channel->data != nullptr)
                std::memcpy (bigger.data, channel->data, (size_t) channel->size * sizeof (std::int16_t));

            *channel = std::move (bigger);
        }
    }

    numSamples = target;
}

void CodecSampleBuffer::addRange (int shift, int start, int length)
{
    if (numRanges > 0)
    {
        auto& last = ranges[numRanges - 1];

        if (last.shift == shift && last.start + last.length == start)
        {
            last.length += length;
            return;
        }
    }

    if (numRanges == rangeCapacity)
    {
        juce::HeapBlock<Range> bigger ((size_t) rangeCapacity * 2);
        std::memcpy (bigger.get(), ranges, (size_t) numRanges * sizeof (Range));
        heapRanges.swapWith (bigger);
        ranges = heapRanges.get();
        rangeCapacity *= 2;
    }

    ranges[numRanges++] = { (std::uint16_t) shift, 0, start, length };
}

void CodecSampleBuffer::writeDecoded (const std::int32_t* const* channels, int numChannelsIn, int bitsPerSample, int position, int numFrames)
{
    if (position < 0 || numFrames <= 0 || position + numFrames > numSamples)
        return;

    sourceBits = bitsPerSample;

    if (floatMode)
    {
        const float scale = 1.0f / (float) (1 << (bitsPerSample - 1));

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* s = channels[juce::jmin (c, numChannelsIn - 1)];
            auto* d = floatChannels.getWritePointer (c, position);

            for (int i = 0; i < numFrames; ++i)
                d[i] = (float) s[i] * scale;
        }

        return;
    }

    // The run's shift: the bits its peak needs beyond 16 (0 for 16-bit audio).
    int shift = 0;

    if (bitsPerSample > 16)
    {
        std::int32_t peak = 0;

        for (int c = 0; c < juce::jmin (numChannels, numChannelsIn); ++c)
            for (int i = 0; i < numFrames; ++i)
                peak = juce::jmax (peak, channels[c][i] < 0 ? -(channels[c][i] + 1) : channels[c][i]);

        while ((peak >> shift) > 32767)
            ++shift;

        addRange (shift, position, numFrames);
        secondFlag = true;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = c == 0 ? left : right;
        const auto* s = channels[juce::jmin (c, numChannelsIn - 1)];

        if (channel.data == nullptr)
            continue;

        for (int i = 0; i < numFrames; ++i)
            channel.data[position + i] = (std::int16_t) (s[i] >> shift);
    }
}

float CodecSampleBuffer::getSample (int channel, int index) const noexcept
{
    if (index < 0 || index >= numSamples || channel < 0 || channel >= numChannels)
        return 0.0f;

    if (floatMode)
        return floatChannels.getSample (channel, index);

    const auto& ch = channel == 0 ? left : right;

    if (ch.data == nullptr)
        return 0.0f;

    int shift = 0;

    for (int r = 0; r < numRanges; ++r)
        if (index >= ranges[r].start && index < ranges[r].start + ranges[r].length)
            shift = ranges[r].shift;

    return (float) ((std::int32_t) ch.data[index] * (1 << shift)) / (float) (1 << (sourceBits - 1));
}

} // namespace vorc
