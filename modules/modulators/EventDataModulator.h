#pragma once

#include "core/processors/VoiceStartModulator.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

#include <atomic>

namespace quor
{

/** The voice-start modulator "EventDataModulator": a voice starts at the value that scripts
    or nodes stored for its note's event in the routing manager's event-data store (slot
    "SlotIndex", attribute 0), clamped to 0..1, or at "DefaultValue" (attribute 1) when the
    event has no value there (event id 0, or the entry belongs to another event). The
    constructor makes the controller's routing manager when it has none.

    Thread contract: note-ons read the store on the audio thread without a lock (writers
    store plain values, see EventDataStorage); the attributes are atomics set from any
    thread. */
class EventDataModulator : public VoiceStartModulator
{
public:
    static constexpr const char* typeId = "EventDataModulator";

    enum Parameters
    {
        SlotIndex = 0,
        DefaultValue
    };

    EventDataModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Event Data Modulator"; }
    juce::String getDescription() const override { return "Creates a modulation value based on the event data written through the global routing manager."; }

    /** 0: SlotIndex, 1: DefaultValue, other indices 0. */
    float getAttribute (int index) const override;

    /** See event_data_slot for the slot; DefaultValue is clamped to 0..1 (non-finite: 0). */
    void setAttributeDirect (int index, float value) override;

    float calculateVoiceStartValue (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    nodeflow::routing::GlobalRoutingManager::Ptr manager;
    std::atomic<uint8_t> slotIndex { 0 };
    std::atomic<float> defaultValue { 0.0f };
};

} // namespace quor
