#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/routing/EventDataStorage.h"
#include "nodeflow/wrap/IllegalPoly.h"
#include "tools/events/QuorEvent.h"

#include <cmath>

namespace nodeflow::routing
{

/** "event_data_reader": the reading side of the event-data writer. On a note-on it looks
    up the value stored for the note's event id in its data slot ("SlotIndex") of the
    controller's event-data storage and sends it through its modulation output (0..1,
    normalised). Nothing is sent for an event the storage holds no value for, or without
    a routing manager.

    This is the least reader the routing family needs; the node library adds its other
    modes.

    Thread contract: events and the modulation query on the audio thread; "SlotIndex" from
    any thread (a single byte the next event reads).
*/
template <int N>
struct event_data_reader : public mothernode,
                           public polyphonic_base
{
    static constexpr bool isPolyphonic() { return N > 1; }
    static constexpr bool isProcessingQuorEvent() { return true; }
    static constexpr bool isNormalisedModulation() { return true; }
    static juce::String getDescription() { return "reads data that was written to the event ID storage of the global routing manager"; }

    struct Element
    {
        double value = 0.0;
        bool changed = false;
    };

    void prepare (PlaybackSpecs specs)
    {
        values.prepare (specs);
        storage = specs.voiceIndex != nullptr ? specs.voiceIndex->getEventStorage() : nullptr;
    }

    void reset() {}
    void process (ProcessBlockData&) {}

    void handleEvent (quor::QuorEvent& e)
    {
        if (! e.isNoteOn() || storage == nullptr || slotIndex < 0)
            return;

        if (auto v = storage->read ((uint16_t) e.getEventId(), (uint8_t) slotIndex))
        {
            auto& element = values.get();
            element.value = *v;
            element.changed = true;
        }
    }

    int handleModulation (double& v)
    {
        auto& element = values.get();

        if (! element.changed)
            return 0;

        element.changed = false;
        v = element.value;
        return 1;
    }

    /** The slot the writer's "SlotIndex" names: 0 to 15, NaN gives 0. */
    void setSlotIndex (double v) { slotIndex = std::isnan (v) ? 0 : (int) juce::jlimit (0.0, (double) (EventDataStorage::numSlots - 1), v); }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription slot ("SlotIndex", InvertibleParameterRange (0.0, (double) (EventDataStorage::numSlots - 1), 1.0));
        slot.index = 0;
        slot.callback.bind<&event_data_reader::setSlotIndex> (*this);
        list.add (slot);
    }

    EventDataStorage* storage = nullptr;
    PerVoiceData<Element, N> values;
    int slotIndex = -1;
};

} // namespace nodeflow::routing
