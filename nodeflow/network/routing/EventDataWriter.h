#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/network/core/NetworkErrorRegistry.h"
#include "nodeflow/routing/EventDataStorage.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"

namespace nodeflow::routing
{

/** "event_data_writer": stores a value per note-on event in the controller's event-data
    storage (data slot "SlotIndex"), where an event-data reader picks it up for the same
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

    void setSlotIndex (double v) { slotIndex = (uint8_t) juce::jmin (16, (int) (uint8_t) (int) v); }

    void setValue (double v)
    {
        if (storage == nullptr)
            return;

        data.forEachCurrent ([this, v] (Element& element)
        {
            element.value = v;
            storage->write (element.eventId, slotIndex, v);
        });
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription slot ("SlotIndex", InvertibleParameterRange (0.0, 16.0, 1.0));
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
