#pragma once

#include "tools/containers/UnorderedStack.h"
#include "tools/events/QuorEventBuffer.h"

#include <atomic>
#include <memory>

namespace quor
{

/** Up to 256 held events without order (removal moves the last event into the freed
    slot): the event-id handler's overlapping note-ons, choke groups, the MIDI player. */
using UnorderedEventList = UnorderedStack<QuorEvent, 256>;

/** Gives note-ons their event ids, lets note-offs find the id of the note they end,
    stores the engine's artificial events by id and relays choke messages between
    members of one choke group.

    Used on the audio thread inside the main controller's block processing; it has no
    lock of its own. The one exception is the id counter: other threads reserve ids from it
    (an atomic step) and hand the rest of their work to the audio thread. Choke listeners are added and removed by the constructors and
    destructors of the processors that derive from ChokeListener (message thread,
    with the audio processing suspended by the caller).
*/
class EventIdHandler
{
public:
    /** A member of a choke group: it hears when another member of its group lets a note through. */
    class ChokeListener
    {
    public:
        virtual ~ChokeListener() = default;

        /** Called on the audio thread when another member of the same group sent a choke message. */
        virtual void chokeMessageSent() = 0;

        /** 0 means no group. */
        void setChokeGroup (int newGroup) noexcept { chokeGroup = newGroup; }
        int getChokeGroup() const noexcept { return chokeGroup; }

    private:
        int chokeGroup = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (ChokeListener)
    };

    static constexpr int numArtificialEvents = 16384;

    explicit EventIdHandler (QuorEventBuffer& masterBuffer);
    ~EventIdHandler();

    /** Gives the event the next id (wrapping from 65535 to 1), stores a copy as the
        artificial event of that id and records the id for its channel and note. */
    void assignEventId (QuorEvent& noteOnEvent) noexcept;

    /** Takes the next id from the counter (wrapping from 65535 to 1). Any thread: the one
        atomic step that every producer of ids shares. Id 0 is never handed out: the tables
        of last ids and of attached notes read 0 as "none". */
    uint16_t reserveEventId() noexcept
    {
        const auto id = currentEventId.fetch_add (1);
        return id != 0 ? id : currentEventId.fetch_add (1);
    }

    /** Stores the event at its own id without recording it for its key (a key number above
        127 has no row). */
    void storeArtificialEventOnly (const QuorEvent& e) noexcept;

    /** The id recorded by the last artificial note-on of the channel (low four bits) and note
        (low seven bits), 0 when none. */
    uint16_t getLastArtificialNoteOnId (int channel, int noteNumber) const noexcept { return realNoteOnIds[noteIdIndex (channel, noteNumber)]; }

    /** Stores the event at its own id and records that id for its channel and note. */
    void storeArtificialEvent (const QuorEvent& e) noexcept;

    /** Returns the event stored at the id (ids 16384 apart share a slot) and empties the slot. */
    QuorEvent popArtificialEvent (uint16_t eventId) noexcept;

    /** Whether the slot of the id holds an event. Safe from any thread: it reads a flag the
        audio thread publishes with each store, never the event the audio thread is writing. */
    bool isArtificialEventActive (uint16_t eventId) const noexcept;

    /** The id of the note-on that the note-off ends, or 0 when none is known. */
    uint16_t getEventIdForNoteOff (const QuorEvent& noteOff) const noexcept;

    /** Adds a weak reference unless the listener is already registered. */
    void addChokeListener (ChokeListener* listener);
    void removeChokeListener (ChokeListener* listener);

    /** Calls chokeMessageSent on every other live listener of the source's group, in
        registration order; nothing when the source has no group. */
    void sendChokeMessage (ChokeListener* source, const QuorEvent& e);

    /** The last real note-on of a channel (1 ... 16, clamped) and note, written by the
        main controller's block processing; an Empty event means none is held. */
    QuorEvent& getRealNoteOnEvent (int channel, int noteNumber) noexcept;

    /** Note-ons that arrived while another note-on of the same key was held. */
    UnorderedEventList& getOverlappingNoteOns() noexcept { return overlappingNoteOns; }

    uint16_t getCurrentEventId() const noexcept { return currentEventId.load(); }
    QuorEventBuffer& getMasterBuffer() noexcept { return masterBuffer; }

private:
    static int noteIdIndex (int channel, int noteNumber) noexcept { return (channel & 15) * 128 + (noteNumber & 127); }
    static int noteEventIndex (int channel, int noteNumber) noexcept;
    void setArtificialSlot (uint16_t eventId, const QuorEvent& e) noexcept;

    juce::Array<juce::WeakReference<ChokeListener>> chokeListeners;
    QuorEventBuffer& masterBuffer;
    std::unique_ptr<QuorEvent[]> artificialEvents;
    std::unique_ptr<std::atomic<bool>[]> artificialEventActive;
    uint16_t realNoteOnIds[16 * 128] = {};
    QuorEvent realNoteOnEvents[16 * 128];
    std::atomic<uint16_t> currentEventId { 1 };
    UnorderedEventList overlappingNoteOns;

    JUCE_DECLARE_NON_COPYABLE (EventIdHandler)
};

} // namespace quor
