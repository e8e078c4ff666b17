#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace quor
{

/** Copies the events of source in [start, start + numSamples) into target, moved by
    sampleDelta, as juce::MidiBuffer::addEvents does (a negative numSamples: to the end), but
    only while target's stored bytes stay within capacityBytes, the room it was given before
    (with ensureSize, or the bytes it held before it was cleared): the audio thread copies a
    host block's MIDI into buffers sized when preparing, and a burst larger than that must
    not make the copy allocate. The events that do not fit are left out (the engine's event
    buffer takes 256 events a block, far fewer than a prepared buffer holds). Returns the
    number of events left out. */
inline int addEventsWithinCapacity (juce::MidiBuffer& target, const juce::MidiBuffer& source, int start, int numSamples,
                                    int sampleDelta, int capacityBytes) noexcept
{
    int leftOut = 0;

    for (const auto metadata : source)
    {
        const auto position = metadata.samplePosition;

        if (position < start)
            continue;

        if (numSamples >= 0 && position >= start + numSamples)
            break;

        // A stored event is its sample position, its size and its bytes.
        const auto storedBytes = (int) (sizeof (int32_t) + sizeof (uint16_t)) + metadata.numBytes;

        if (target.data.size() + storedBytes > capacityBytes)
        {
            ++leftOut;
            continue;
        }

        target.addEvent (metadata.data, metadata.numBytes, position + sampleDelta);
    }

    return leftOut;
}

} // namespace quor
