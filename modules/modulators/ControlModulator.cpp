/*
 * Turns one chosen MIDI source, a controller, aftertouch or the pitch wheel, into a modulation
 * input from 0 to 1. handleQuorEvent filters events by channel and source, scales the value and
 * passes it to applyInput. Setting the default value takes the same path, through an event made on
 * the spot. Saving and restoring cover the attributes, and the table only while it is in use.
 */
#include "modules/modulators/ControlModulator.h"

#include "modules/AttributeState.h"

#include "modules/modulators/ModulatorTables.h"

namespace quor
{

ControlModulator::ControlModulator (MainController* mc, const juce::String& id, Mode m)
    : MidiControlModulatorBase (mc, id, m, 1.0f, modulator_tables::midiValueText)
{
    for (auto* name : { "Inverted", "UseTable", "ControllerNumber", "SmoothTime", "DefaultValue" })
        parameterNames.add (name);

    updateParameterSlots();
}

float ControlModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:         return inverted.load() ? 1.0f : 0.0f;
        case UseTable:         return useTable.load() ? 1.0f : 0.0f;
        case ControllerNumber: return (float) controllerNumber.load();
        case SmoothTime:       return smoothTime;
        case DefaultValue:     return defaultValue;
        default:               return -1.0f;
    }
}

void ControlModulator::setAttributeDirect (int index, float v)
{
    v = modulator_tables::finiteOrZero (v);

    switch (index)
    {
        case Inverted:   inverted.store (v != 0.0f); break;
        case UseTable:   useTable.store (v != 0.0f); break;
        case SmoothTime: setSmoothTime (v); break;

        case ControllerNumber:
            // The range is checked before the cast, so -0.5 is ignored instead of becoming
            // controller 0, and 1.9 selects controller 1. Out-of-range numbers leave the old
            // choice in place.
            if (v >= 0.0f && v < (float) (pitchWheelNumber + 1))
                controllerNumber.store ((int) v);
            break;

        case DefaultValue:
        {
            defaultValue = juce::jlimit (0.0f, 127.0f, v);
            // The event carries whole numbers: 64.7 is sent as 64, while the attribute still reads
            // 64.7. It uses the controller number set at this moment, so that number has to be set
            // first.
            QuorEvent e (QuorEvent::Type::Controller, (uint8_t) 0, (uint8_t) (int) defaultValue, (uint8_t) 1);
            e.setNumberByte (controllerNumber.load());
            handleQuorEvent (e);
            break;
        }

        default: break;
    }
}

void ControlModulator::handleQuorEvent (const QuorEvent& e)
{
    if (ignoresChannel (e))
        return;

    const auto type = e.getType();
    // Read once, so the whole event is tested against one number even if the attribute changes
    // meanwhile.
    const int number = controllerNumber.load (std::memory_order_relaxed);

    // Numbers from aftertouchNumber upward select other sources and must not match a controller
    // event. A value of 64 gives about 0.504, and 127 gives 1.
    if (type == QuorEvent::Type::Controller && number < aftertouchNumber && e.getControllerNumber() == number)
        applyInput ((float) e.getControllerValue() / 127.0f);
    else if (number == aftertouchNumber && type == QuorEvent::Type::Aftertouch)
        applyInput ((float) e.getControllerValue() / 127.0f);
    else if (number == pitchWheelNumber && type == QuorEvent::Type::PitchBend)
        applyInput ((float) e.getPitchWheelValue() / 16383.0f);
}

juce::ValueTree ControlModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();

    attribute_state::save (*this, v, { (int) UseTable, (int) Inverted, (int) ControllerNumber, (int) SmoothTime, (int) DefaultValue });

    if (useTable.load() && table != nullptr)
        v.setProperty ("ControllerTableData", table->exportData(), nullptr);

    return v;
}

void ControlModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);

    // DefaultValue is listed last because setting it sends an event that depends on the controller
    // number.
    attribute_state::loadOrZero (*this, v, { (int) UseTable, (int) Inverted, (int) ControllerNumber, (int) SmoothTime, (int) DefaultValue });

    // This has to follow the attributes, since the restored UseTable decides whether table data is
    // read at all.
    if (useTable.load() && table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("ControllerTableData").toString(), getMainController(), getId(), "ControllerTableData");
}

} // namespace quor
