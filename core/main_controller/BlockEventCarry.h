#pragma once

#include "tools/events/QuorEventBuffer.h"

#include <array>
#include <cstdint>

namespace quor
{

/** The sound-ending events (note-offs, "all notes off", "all sound off", a sustain-pedal
    release) that did not fit the engine's block buffer: they wait here, in arrival order, and
    enter the next engine blocks first, at their first sample, so a block of any size leaves
    no note hanging.

    A fixed ring without heap storage (the audio thread adds and takes). Only events that
    change something are kept: a note-off that is already waiting with the same event id,
    or a controller that is already waiting on its channel, would end nothing more. After the
    engine's buffer is full no note-on takes a new event id, so the note-offs of one key that
    follow all carry the same id and wait once: what waits stays far below the capacity, which
    only a pathological stream could fill (those events are counted as dropped).

    Threads: the engine block's thread only.
*/
class BlockEventCarry
{
public:
    static constexpr int numChannels = 16;
    static constexpr int numKeys = 128;
    static constexpr int capacity = 4096;

    /** Keeps the event for the next block; false when it is dropped (the ring is full). An
        event that would repeat one waiting is taken without being stored. */
    bool carry (const QuorEvent& e) noexcept
    {
        const auto slot = slotOf (e);

        if (slot >= 0 && waiting[(size_t) slot] != 0 && waitingId[(size_t) slot] == e.getEventId())
            return true;

        if (numWaiting == capacity)
            return false;

        events[(size_t) ((first + numWaiting) % capacity)] = e;
        ++numWaiting;

        if (slot >= 0)
        {
            ++waiting[(size_t) slot];
            waitingId[(size_t) slot] = e.getEventId();
        }

        return true;
    }

    /** Moves waiting events, oldest first and at timestamp 0, into target while it has room. */
    void moveInto (QuorEventBuffer& target) noexcept
    {
        while (numWaiting > 0 && target.getNumUsed() < QuorEventBuffer::bufferSize)
        {
            auto e = events[(size_t) first];
            first = (first + 1) % capacity;
            --numWaiting;

            if (const auto slot = slotOf (e); slot >= 0 && waiting[(size_t) slot] > 0)
                --waiting[(size_t) slot];

            e.setTimestamp (0);
            target.addEvent (e);
        }
    }

    int getNumWaiting() const noexcept { return numWaiting; }

    void clear() noexcept
    {
        first = numWaiting = 0;
        waiting.fill (0);
    }

private:
    /** The slot of a note-off (per channel and key) or of an ending controller (per channel
        and kind, after the keys); -1 for any other event. */
    static int slotOf (const QuorEvent& e) noexcept
    {
        const auto channel = juce::jlimit (0, numChannels - 1, e.getChannel() - 1);

        if (e.isNoteOff())
            return channel * numKeys + (e.getNoteNumber() & 0x7f);

        if (e.getType() == QuorEvent::Type::AllNotesOff)
            return numChannels * numKeys + channel * 4;

        if (e.getType() == QuorEvent::Type::Controller)
        {
            switch (e.getControllerNumber())
            {
                case 64:  return numChannels * numKeys + channel * 4 + 1;
                case 120: return numChannels * numKeys + channel * 4 + 2;
                case 123: return numChannels * numKeys + channel * 4 + 3;
                default:  break;
            }
        }

        return -1;
    }

    static constexpr int numSlots = numChannels * numKeys + numChannels * 4;

    std::array<QuorEvent, capacity> events {};
    std::array<uint16_t, numSlots> waiting {};
    std::array<uint16_t, numSlots> waitingId {};
    int first = 0;
    int numWaiting = 0;
};

} // namespace quor
