/*
 * Turns the note number of a starting voice into a modulation value by reading a lookup table, and
 * stores that table with the modulator's state. The table pointer is fetched when the data link is
 * created, and the methods that read, save or restore through it test it for null first.
 */
#include "modules/modulators/KeyModulator.h"

#include "modules/modulators/ModulatorTables.h"

namespace quor
{

KeyModulator::KeyModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : VoiceStartModulator (mc, id, voices, m),
      LookupTableProcessor (mc, 1)
{
    // Runs here so that the pointer and the note-name axis are set before the first voice starts.
    onLinkCreated ((int) DataType::Table, 0);
}

void KeyModulator::onLinkCreated (int, int)
{
    table = modulator_tables::asLookup (getTable (0));

    if (table != nullptr)
        table->setXTextConverter (getNoteNameText);
}

juce::String KeyModulator::getNoteNameText (float x)
{
    const int note = juce::roundToInt (x * 127.0f);

    if (! juce::isPositiveAndNotGreaterThan (note, 127))
        return {};

    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

float KeyModulator::calculateVoiceStartValue (const QuorEvent& e)
{
    // Without a table, each voice starts at 1.
    if (table == nullptr)
        return 1.0f;

    // Note 0 reads position 0.0 and note 127 position 1.0.
    return table->getInterpolatedValue ((double) e.getNoteNumber() / 127.0, juce::sendNotificationAsync);
}

juce::ValueTree KeyModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    v.setProperty ("MidiTableData", table != nullptr ? table->exportData() : juce::String(), nullptr);
    return v;
}

void KeyModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);

    if (table != nullptr)
        modulator_tables::restoreOrReset (*table, v.getProperty ("MidiTableData").toString(), getMainController(), getId(), "MidiTableData");
}

} // namespace quor
