#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "node_network/core/NetworkErrorRegistry.h"
#include "nodeflow/routing/EventDataStorage.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::routing
{

/** "event_data_writer": stores a value per note-on event in the controller's event-data
    storage (data slot "SlotIndex", 0 to 15), where an event-data reader picks it up for the same
    event. A note-on writes the voice's current value for the note's event id; a "Value"
    change writes it for the event id the voice (or every voice) last saw.

    Preparing checks the placement (a MIDI chain around it, or a polyphonic network; never
    inside a "no_midi" container: error 1) and needs a routing manager's storage (error
    26); without them the node writes nothing.

    Thread contract: events on the audio thread; "Value" from any thread. Storage writes
    are plain stores (see EventDataStorage).
*/
template <int N>
struct event_data_writer : public mothernode,
                           public polyphonic_base
{
    static constexpr bool isPolyphonic() { return N > 1; }
    static constexpr bool isProcessingQuorEvent() { return true; }
    static juce::String getDescription() { return "writes data to the event ID storage of the global routing manager"; }

    struct Element
    {
        uint16_t eventId = 0;
        double value = 0.0;
    };

    void initialise (NodeBase* n) { node = n; }

    void prepare (PlaybackSpecs specs)
    {
        storage = nullptr;
        data.prepare (specs);
        NetworkErrorRegistry::checkMidiContainer (node);

        auto* s = specs.voiceIndex != nullptr ? specs.voiceIndex->getEventStorage() : nullptr;

        if (s == nullptr)
            Error::throwError (Error::NoGlobalManager);

        storage = s;
    }

    void reset() {}
    void process (ProcessBlockData&) {}

    void handleEvent (quor::QuorEvent& e)
    {
        if (! e.isNoteOn() || storage == nullptr)
            return;

        auto& element = data.get();
        element.eventId = (uint16_t) e.getEventId();
        storage->write (element.eventId, slotIndex, element.value);
    }

    /** The data slot, 0 to 15 (the storage has 16: a slot of 16 would write slot 0's
        entries); NaN gives slot 0. */
    void setSlotIndex (double v) { slotIndex = getSlotForValue (v); }

    static uint8_t getSlotForValue (double v) noexcept
    {
        return std::isnan (v) ? (uint8_t) 0 : (uint8_t) juce::jlimit (0.0, (double) (EventDataStorage::numSlots - 1), v);
    }

    /** Kept also while there is no storage (before the first prepare), so the first
        note-on writes it rather than 0. */
    void setValue (double v)
    {
        data.forEachCurrent ([this, v] (Element& element)
        {
            element.value = v;

            if (storage != nullptr)
                storage->write (element.eventId, slotIndex, v);
        });
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription slot ("SlotIndex", InvertibleParameterRange (0.0, (double) (EventDataStorage::numSlots - 1), 1.0));
        slot.index = 0;
        slot.callback.bind<&event_data_writer::setSlotIndex> (*this);
        list.add (slot);

        ParameterDescription value ("Value", InvertibleParameterRange (0.0, 1.0));
        value.index = 1;
        value.callback.bind<&event_data_writer::setValue> (*this);
        list.add (value);
    }

    EventDataStorage* storage = nullptr;
    PerVoiceData<Element, N> data;
    uint8_t slotIndex = 0;
    NodeBase* node = nullptr;
};

} // namespace nodeflow::routing
