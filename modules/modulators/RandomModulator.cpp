/*
 * Draws one random number for a starting voice and, if wanted, reshapes its distribution through a
 * table. The generator is seeded once at construction and then advances by one number per voice
 * start, so all voices of a modulator share one sequence.
 */
#include "modules/modulators/RandomModulator.h"

#include "modules/modulators/ModulatorTables.h"

namespace quor
{

RandomModulator::RandomModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : VoiceStartModulator (mc, id, voices, m),
      LookupTableProcessor (mc, 1),
      generator (modulator_tables::makeSystemSeed())
{
    parameterNames.add ("UseTable");
    updateParameterSlots();
    // The base class constructors can't reach this override, so the table pointer is set here.
    onLinkCreated ((int) DataType::Table, 0);
}

void RandomModulator::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));
}

float RandomModulator::getAttribute (int index) const
{
    return index == UseTable ? (useTable.load() ? 1.0f : 0.0f) : -1.0f;
}

void RandomModulator::setAttributeDirect (int index, float value)
{
    if (index == UseTable)
        useTable.store (modulator_tables::finiteOrZero (value) != 0.0f);
}

float RandomModulator::calculateVoiceStartValue (const QuorEvent&)
{
    // The number is drawn before the table is considered, so the sequence advances equally with
    // the table on or off.
    const float r = generator.nextFloat();

    if (! useTable.load (std::memory_order_relaxed) || table == nullptr)
        return r;

    return table->getInterpolatedValue ((double) r, juce::sendNotificationAsync);
}

juce::ValueTree RandomModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    v.setProperty ("UseTable", (double) getAttribute (UseTable), nullptr);
    // The curve is saved whatever UseTable says, so it is kept while the table is switched off.
    v.setProperty ("RandomTableData", table != nullptr ? table->exportData() : juce::String(), nullptr);
    return v;
}

void RandomModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);
    // A tree without the key switches the table off.
    setAttributeDirect (UseTable, modulator_tables::readNumber (v, "UseTable", 0.0f));

    if (table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("RandomTableData").toString(), getMainController(), getId(), "RandomTableData");
}

} // namespace quor
