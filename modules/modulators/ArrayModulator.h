#pragma once

#include "core/processors/SliderPackProcessor.h"
#include "core/processors/VoiceStartModulator.h"

namespace quor
{

/** The voice-start modulator "ArrayModulator": a voice starts at the value the slider pack
    holds for its note number (one slider per note, 128, range 0 ... 1, each 1 when made).
    A note whose number has no slider (a pack restored shorter) starts at the pack's default,
    1. The started note's index goes to the pack's display. No attributes; the pack travels as
    "SliderPackData" (its text form).

    Thread contract: note-ons on the audio thread read the pack under its data lock's read
    side; the pack, its edits and the restore belong to the message, scripting or loading
    thread. */
class ArrayModulator : public VoiceStartModulator,
                       public SliderPackProcessor
{
public:
    static constexpr const char* typeId = "ArrayModulator";
    static constexpr int numNotes = 128;

    ArrayModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Array Modulator"; }
    juce::String getDescription() const override { return "Creates a modulation value from an array of values, one per note number."; }
    float getAttribute (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}

    float calculateVoiceStartValue (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    SliderPackData* getValues() { return getSliderPack (0); }
};

} // namespace quor
