/*
 * Feeds pitch-wheel events into the shared input path of the base class and stores the settings
 * that shape them. An event sets a new target through applyInput; the attribute setters change
 * only the flags and the smoothing time, so a new Inverted or UseTable takes effect on the target
 * with the next pitch bend.
 */
#include "modules/modulators/PitchwheelModulator.h"

#include "modules/AttributeState.h"

#include "modules/modulators/ModulatorTables.h"

namespace quor
{

PitchwheelModulator::PitchwheelModulator (MainController* mc, const juce::String& id, Mode m)
    : MidiControlModulatorBase (mc, id, m, 0.5f, modulator_tables::pitchWheelText)
{
    for (auto* name : { "Inverted", "UseTable", "SmoothTime" })
        parameterNames.add (name);

    updateParameterSlots();
}

float PitchwheelModulator::getAttribute (int index) const
{
    switch (index)
    {
        case Inverted:   return inverted.load() ? 1.0f : 0.0f;
        case UseTable:   return useTable.load() ? 1.0f : 0.0f;
        case SmoothTime: return smoothTime;
        default:         return -1.0f;
    }
}

void PitchwheelModulator::setAttributeDirect (int index, float v)
{
    v = modulator_tables::finiteOrZero (v);

    switch (index)
    {
        case Inverted:   inverted.store (v != 0.0f); break;
        case UseTable:   useTable.store (v != 0.0f); break;
        case SmoothTime: setSmoothTime (v); break;
        default:         break;
    }
}

void PitchwheelModulator::handleQuorEvent (const QuorEvent& e)
{
    // Dividing by the largest 14-bit value makes both ends exact: 0 gives 0.0 and 16383 gives 1.0,
    // while 4096 gives about 0.25.
    if (e.getType() == QuorEvent::Type::PitchBend && ! ignoresChannel (e))
        applyInput ((float) e.getPitchWheelValue() / 16383.0f);
}

juce::ValueTree PitchwheelModulator::saveToValueTree() const
{
    auto v = TimeVariantModulator::saveToValueTree();

    attribute_state::save (*this, v, { (int) UseTable, (int) Inverted, (int) SmoothTime });

    // The curve is stored only while the table is in use, and loadFromValueTree makes the same
    // check.
    if (useTable.load() && table != nullptr)
        v.setProperty ("PitchwheelTableData", table->exportData(), nullptr);

    return v;
}

void PitchwheelModulator::loadFromValueTree (const juce::ValueTree& v)
{
    TimeVariantModulator::loadFromValueTree (v);

    // The attributes must come before the table, because the check below reads the UseTable flag
    // that has just been restored.
    attribute_state::loadOrZero (*this, v, { (int) UseTable, (int) Inverted, (int) SmoothTime });

    if (useTable.load() && table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("PitchwheelTableData").toString(), getMainController(), getId(), "PitchwheelTableData");
}

} // namespace quor
