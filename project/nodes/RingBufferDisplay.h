#pragma once

#include "project/orvo_clip/ClipDisplayBuffer.h"
#include "tools/complex_data/SimpleRingBuffer.h"

namespace project
{

/** One display slot of the clipper node: a counted reference to the ring buffer bound
    to it, seen by the signal processing as a ClipDisplayBuffer.

    Bound and released on the message thread under the host's node lock; written by the
    audio thread through the ring buffer's own lock-free write.
*/
class RingBufferDisplay : public orvo_clip::ClipDisplayBuffer
{
public:
    quor::SimpleRingBuffer* get() const noexcept { return buffer.get(); }

    /** Takes a reference to the new buffer (null empties the slot) and releases the old one. */
    void bind (quor::SimpleRingBuffer* newBuffer) { buffer = newBuffer; }

    bool isActive() const noexcept override { return buffer != nullptr && buffer->isActive(); }
    int getNumSamples() const noexcept override { return buffer != nullptr ? buffer->getLength() : 0; }

    void setSampleRate (double rate) noexcept override
    {
        if (buffer != nullptr)
            buffer->setSampleRate (rate);
    }

    void write (const float* const* channels, int numChannels, int numSamples) noexcept override
    {
        if (buffer != nullptr)
            buffer->write (channels, numChannels, numSamples);
    }

private:
    quor::SimpleRingBuffer::Ptr buffer;
};

} // namespace project
