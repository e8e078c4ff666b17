#pragma once

#include "core/processors/LookupTableProcessor.h"
#include "core/processors/VoiceStartModulator.h"

namespace quor
{

/** The voice-start modulator "Random": a voice starts at a uniform random number in
    [0, 1), shaped by the table while "UseTable" (attribute 0) is on. Saved as "UseTable"
    and "RandomTableData".

    Mended fault: the generator is seeded from the system's random source, not from the
    wall-clock milliseconds, so modulators built by one tree load (in the same millisecond)
    no longer produce the same sequence.

    Thread contract: the generator is used only on the audio thread (note-ons); UseTable is
    an atomic flag set from any thread. */
class RandomModulator : public VoiceStartModulator,
                        public LookupTableProcessor
{
public:
    static constexpr const char* typeId = "Random";

    enum Parameters
    {
        UseTable = 0
    };

    RandomModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Random Modulator"; }
    juce::String getDescription() const override { return "Creates a random modulation value at voice start."; }

    /** 0: UseTable as 1 or 0; any other index -1. */
    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;

    float calculateVoiceStartValue (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getRandomTable() const noexcept { return table; }

private:
    void onLinkCreated (int dataType, int index) override;

    std::atomic<bool> useTable { false };
    juce::Random generator;
    SampleLookupTable* table = nullptr;
};

} // namespace quor
