#pragma once

#include "core/processors/LookupTableProcessor.h"
#include "core/processors/VoiceStartModulator.h"

namespace quor
{

/** The voice-start modulator "KeyNumber": a voice starts at its table's value at note
    number / 127 (the read position goes to the table's display). No attributes; the
    table travels as "MidiTableData". The table's horizontal axis shows note names ("C3"
    is note 60).

    Thread contract: note-ons on the audio thread read the table's lookup without a lock;
    the table and the restore belong to the message or loading thread. */
class KeyModulator : public VoiceStartModulator,
                     public LookupTableProcessor
{
public:
    static constexpr const char* typeId = "KeyNumber";

    KeyModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Notenumber Modulator"; }
    juce::String getDescription() const override { return "Creates a modulation value based on the note-number."; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}

    float calculateVoiceStartValue (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    /** The note name of round(x x 127) with sharps, middle C "C3"; empty above 127. */
    static juce::String getNoteNameText (float x);

    SampleLookupTable* getKeyTable() const noexcept { return table; }

private:
    void onLinkCreated (int dataType, int index) override;

    SampleLookupTable* table = nullptr;
};

} // namespace quor
