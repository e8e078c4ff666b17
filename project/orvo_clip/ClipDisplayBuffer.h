#pragma once

namespace project::orvo_clip
{

/** What the clipper needs of a display buffer bound to one of its four slots.

    The node's display slots are ring buffers shared with the interface; this seam lets the
    signal processing stay independent of the complex-data classes. Thread contract: the
    audio thread calls isActive, getNumSamples and write during a block; setSampleRate is
    called from prepare and when a buffer is bound. Implementations guard their own storage.
*/
struct ClipDisplayBuffer
{
    virtual ~ClipDisplayBuffer() = default;

    /** False while no display wants data; the clipper then skips the work for the slot. */
    virtual bool isActive() const noexcept = 0;

    /** Length in samples per channel of the buffer's storage (0 while it has none). */
    virtual int getNumSamples() const noexcept = 0;

    virtual void setSampleRate (double sampleRate) noexcept = 0;

    /** Appends numSamples samples of each channel at the buffer's write position. */
    virtual void write (const float* const* channels, int numChannels, int numSamples) noexcept = 0;
};

} // namespace project::orvo_clip
