#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"

#include <bitset>

namespace quor
{

/** "GlobalVoiceStartModulator": a voice starts at the container's value of the mirrored
    voice-start modulator for the note (through the table with UseTable, then inverted with
    Inverted); 1.0 while unconnected. Attributes 0 "UseTable" (on for any value but 0),
    1 "Inverted" (on above 0.5).
    Thread contract: see GlobalModulator; note-ons on the audio thread. */
class GlobalVoiceStartModulator : public VoiceStartModulator,
                                  public GlobalModulator
{
public:
    static constexpr const char* typeId = "GlobalVoiceStartModulator";

    enum Parameters
    {
        UseTableParameter = 0,
        InvertedParameter,
        numParameters
    };

    GlobalVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Voice Start Modulator"; }
    juce::String getDescription() const override { return "A modulator that connects to a global VoiceStartModulator (eg. Velocity)."; }
    ModulatorType getModulatorType() const override { return VoiceStart; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    float calculateVoiceStartValue (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;
};

/** "GlobalStaticTimeVariantModulator": a voice starts at the current value of the mirrored
    time-variant modulator (the value it kept from the start of its last block), through
    table and inversion; 1.0 while unconnected or mirroring another family. Attributes 0
    "UseTable", 1 "Inverted" (both on above 0.5).
    Thread contract: see GlobalModulator. */
class GlobalStaticTimeVariantModulator : public VoiceStartModulator,
                                         public GlobalModulator
{
public:
    static constexpr const char* typeId = "GlobalStaticTimeVariantModulator";

    GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Static Time Variant Modulator"; }
    juce::String getDescription() const override { return "A voice start modulator that connects to a global TimeVariantModulator (eg. LFO)."; }
    ModulatorType getModulatorType() const override { return StaticTimeVariant; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    float calculateVoiceStartValue (const QuorEvent& e) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;
};

/** "GlobalTimeVariantModulator": each block copies the container's stored block of the
    mirrored time-variant modulator from the same start sample (through table and
    inversion); 1.0 while unconnected or when the container holds nothing. Attributes 0
    "UseTable" (on for any value but 0), 1 "Inverted" (on above 0.5).
    Thread contract: see GlobalModulator; render on the audio thread, no allocation. */
class GlobalTimeVariantModulator : public TimeVariantModulator,
                                   public GlobalModulator
{
public:
    static constexpr const char* typeId = "GlobalTimeVariantModulator";

    GlobalTimeVariantModulator (MainController* mc, const juce::String& id, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Time Variant Modulator"; }
    juce::String getDescription() const override { return "A modulator that connects to a global TimeVariantModulator (eg. LFO)."; }
    ModulatorType getModulatorType() const override { return TimeVariant; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void handleQuorEvent (const QuorEvent&) override {}
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;
};

/** "GlobalEnvelopeModulator": each voice's block copies the container's stored block of
    the mirrored envelope for the same voice (divided by the group's unison amount when
    the synth sits in a synth group), through table and inversion; the mode's neutral
    value while unconnected. Its voices follow the source's: a voice is active while the
    source envelope's voice of the same index is. Attributes 0 "Monophonic", 1 "Retrigger"
    (the envelope base's), 2 "UseTable", 3 "Inverted" (on above 0.5).
    Thread contract: see GlobalModulator; voice calls and render on the audio thread. */
class GlobalEnvelopeModulator : public EnvelopeModulator,
                                public GlobalModulator
{
public:
    static constexpr const char* typeId = "GlobalEnvelopeModulator";

    enum Parameters
    {
        UseTableParameter = EnvelopeModulator::Retrigger + 1,
        InvertedParameter,
        numParameters
    };

    GlobalEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Envelope Modulator"; }
    juce::String getDescription() const override { return "A modulator that connects to a global EnvelopeModulator (eg. AHDSR)."; }
    ModulatorType getModulatorType() const override { return Envelope; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    bool isPlaying (int voiceIndex) const override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new ModulatorState (voiceIndex); }
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    EnvelopeModulator* getSourceEnvelope() const noexcept;

    /** The container voice that this synth's voice mirrors. */
    int getSourceVoiceIndex (int voiceIndex) const noexcept;

    std::bitset<256> playingVoices;
};

} // namespace quor
