#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace nodeflow::routing
{

/** Numbers stored per note event and data slot: the event-data writer node and scripts
    write them, event-data readers and modulators read them back for the same event.

    A fixed table of 1024 rows (event id modulo 1024) by 16 data slots (slot modulo 16);
    events whose ids differ by a multiple of 1024 share a row and the later write wins.
    Event id 0 is never written by a note, so it reads as "not written".

    Thread contract: none. Writes are plain stores from the audio thread (nodes) or the
    scripting thread; a reader on another thread may see a row half-written and reads the
    next value a block later. No lock, no allocation.
*/
struct EventDataStorage
{
    static constexpr int numRows = 1024;
    static constexpr int numSlots = 16;

    struct Entry
    {
        uint16_t eventId = 0;
        double value = 0.0;
    };

    static constexpr int getIndex (uint16_t eventId, uint8_t slot) noexcept
    {
        return (eventId % numRows) * numSlots + (slot % numSlots);
    }

    /** Stores the value for the event and slot and remembers it as the last write. */
    void write (uint16_t eventId, uint8_t slot, double value) noexcept
    {
        auto& e = entries[(size_t) getIndex (eventId, slot)];
        e.eventId = eventId;
        e.value = value;
        lastValue = value;
        lastSlot = slot;
        lastEventId = eventId;
    }

    /** The value written for exactly this event and slot, if the row still holds it. */
    std::optional<double> read (uint16_t eventId, uint8_t slot) const noexcept
    {
        if (eventId == 0)
            return std::nullopt;

        const auto& e = entries[(size_t) getIndex (eventId, slot)];

        if (e.eventId != eventId)
            return std::nullopt;

        return e.value;
    }

    double lastValue = 0.0;
    uint8_t lastSlot = 0;
    uint16_t lastEventId = 0;
    std::array<Entry, (size_t) (numRows * numSlots)> entries {};
};

} // namespace nodeflow::routing
