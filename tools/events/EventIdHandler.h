#pragma once

#include "tools/containers/UnorderedStack.h"
#include "tools/events/QuorEventBuffer.h"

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
    lock of its own. Choke listeners are added and removed by the constructors and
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

    /** Gives the event the next id (wrapping from 65535 to 0), stores a copy as the
        artificial event of that id and records the id for its channel and note. */
    void assignEventId (QuorEvent& noteOnEvent) noexcept;

    /** Stores the event at its own id and records that id for its channel and note. */
    void storeArtificialEvent (const QuorEvent& e) noexcept;

    /** Returns the event stored at the id (ids 16384 apart share a slot) and empties the slot. */
    QuorEvent popArtificialEvent (uint16_t eventId) noexcept;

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

    uint16_t getCurrentEventId() const noexcept { return currentEventId; }
    QuorEventBuffer& getMasterBuffer() noexcept { return masterBuffer; }

private:
    static int noteIdIndex (int channel, int noteNumber) noexcept { return (channel & 15) * 128 + (noteNumber & 127); }
    static int noteEventIndex (int channel, int noteNumber) noexcept;

    juce::Array<juce::WeakReference<ChokeListener>> chokeListeners;
    QuorEventBuffer& masterBuffer;
    std::unique_ptr<QuorEvent[]> artificialEvents;
    uint16_t realNoteOnIds[16 * 128] = {};
    QuorEvent realNoteOnEvents[16 * 128];
    uint16_t currentEventId = 1;
    UnorderedEventList overlappingNoteOns;

    JUCE_DECLARE_NON_COPYABLE (EventIdHandler)
};

} // namespace quor
