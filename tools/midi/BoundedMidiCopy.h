#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace quor
{

/** Whether leaving the event out could leave a sound hanging: a note-off (or a note-on of
    velocity 0), "all notes off", "all sound off" or a release of the sustain pedal. */
inline bool isMidiEventThatEndsSounds (const juce::uint8* data, int numBytes) noexcept
{
    if (numBytes < 3)
        return false;

    switch (data[0] & 0xf0)
    {
        case 0x80: return true;
        case 0x90: return data[2] == 0;
        case 0xb0: return data[1] == 123 || data[1] == 120 || (data[1] == 64 && data[2] < 64);
        default:   return false;
    }
}

/** The bytes a juce::MidiBuffer stores for an event: its sample position, its size and its bytes. */
constexpr int getStoredMidiEventBytes (int numBytes) noexcept
{
    return (int) (sizeof (int32_t) + sizeof (uint16_t)) + numBytes;
}

/** The bytes a MIDI buffer handed over is known to hold without growing: what it holds now
    (clearing it keeps that memory) or the room its owner says it reserved with ensureSize,
    whichever is larger. JUCE does not tell how much a buffer has allocated, so a buffer whose
    owner says nothing has only what it holds: the engine's output goes into it no further
    than that, and never makes it grow on the audio thread. */
inline int getKnownMidiRoom (const juce::MidiBuffer& midi, int reservedBytes) noexcept
{
    return midi.data.size() > reservedBytes ? midi.data.size() : reservedBytes;
}

/** Copies the events of source in [start, start + numSamples) into target, moved by
    sampleDelta, as juce::MidiBuffer::addEvents does (a negative numSamples: to the end), but
    only while target's stored bytes stay within capacityBytes, the room it was given before
    (with ensureSize, or the bytes it held before it was cleared): the audio thread copies a
    host block's MIDI into buffers sized when preparing, and a burst larger than that must
    not make the copy allocate.

    When not everything fits, the events that end sounds (isMidiEventThatEndsSounds) are kept
    first: the other events leave room for those still to come, so a burst loses note-ons and
    controllers rather than note-offs. The events keep their order. Returns the number of
    events left out. The walk starts at the range's first event: a block copied in pieces
    costs the events of each piece, not the whole buffer per piece. */
inline int addEventsWithinCapacity (juce::MidiBuffer& target, const juce::MidiBuffer& source, int start, int numSamples,
                                    int sampleDelta, int capacityBytes) noexcept
{
    const auto first = source.findNextSamplePosition (start);
    const auto isInRange = [&] (int position) { return numSamples < 0 || position < start + numSamples; };

    // The room the sound-ending events of the range take.
    int reservedBytes = 0;

    for (auto it = first; it != source.cend() && isInRange ((*it).samplePosition); ++it)
        if (const auto m = *it; isMidiEventThatEndsSounds (m.data, m.numBytes))
            reservedBytes += getStoredMidiEventBytes (m.numBytes);

    int leftOut = 0;

    for (auto it = first; it != source.cend() && isInRange ((*it).samplePosition); ++it)
    {
        const auto m = *it;
        const auto storedBytes = getStoredMidiEventBytes (m.numBytes);
        const auto endsSounds = isMidiEventThatEndsSounds (m.data, m.numBytes);

        if (endsSounds)
            reservedBytes -= storedBytes;

        const auto room = capacityBytes - target.data.size() - (endsSounds ? 0 : reservedBytes);

        if (storedBytes > room)
        {
            ++leftOut;
            continue;
        }

        target.addEvent (m.data, m.numBytes, m.samplePosition + sampleDelta);
    }

    return leftOut;
}

} // namespace quor
