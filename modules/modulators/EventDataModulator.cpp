/*
 * Gives a new voice its start value, looked up by the event id of its note.
 * calculateVoiceStartValue reads the slot once per call, with the attributes loaded as atomics,
 * while saving and loading pass through getAttribute and setAttributeDirect.
 */
#include "modules/modulators/EventDataModulator.h"

#include "modules/modulators/EventDataSlot.h"
#include "modules/modulators/ModulatorTables.h"

namespace quor
{

EventDataModulator::EventDataModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : VoiceStartModulator (mc, id, voices, m),
      manager (nodeflow::routing::GlobalRoutingManager::getOrCreate (mc))
{
    parameterNames.add ("SlotIndex");
    parameterNames.add ("DefaultValue");
    updateParameterSlots();
}

float EventDataModulator::getAttribute (int index) const
{
    switch (index)
    {
        case SlotIndex:    return (float) slotIndex.load();
        case DefaultValue: return defaultValue.load();
        default:           return 0.0f;
    }
}

void EventDataModulator::setAttributeDirect (int index, float value)
{
    if (index == SlotIndex)
        slotIndex.store (event_data_slot::fromAttribute (value));
    else if (index == DefaultValue)
        defaultValue.store (event_data_slot::defaultFromAttribute (value));
}

float EventDataModulator::calculateVoiceStartValue (const QuorEvent& e)
{
    const float fallback = defaultValue.load (std::memory_order_relaxed);

    // Id 0 counts as no event, so the store is not asked and DefaultValue applies.
    if (manager == nullptr || e.getEventId() == 0)
        return fallback;

    const auto stored = manager->eventData.read ((uint16_t) e.getEventId(), slotIndex.load (std::memory_order_relaxed));

    // Tested before the clamp, which is meant for finite numbers: a stored 1.7 becomes 1.0, while
    // infinity or NaN gives DefaultValue.
    if (! stored.has_value() || ! std::isfinite (*stored))
        return fallback;

    return (float) juce::jlimit (0.0, 1.0, *stored);
}

juce::ValueTree EventDataModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    v.setProperty ("SlotIndex", (double) getAttribute (SlotIndex), nullptr);
    v.setProperty ("DefaultValue", (double) getAttribute (DefaultValue), nullptr);
    return v;
}

void EventDataModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);
    // Going through the setter applies its limits to loaded numbers as well: a saved slot of 20
    // ends up as 16.
    setAttributeDirect (SlotIndex, modulator_tables::readNumber (v, "SlotIndex", 0.0f));
    setAttributeDirect (DefaultValue, modulator_tables::readNumber (v, "DefaultValue", 0.0f));
}

} // namespace quor
