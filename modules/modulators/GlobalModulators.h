#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "core/processors/GlobalModulator.h"
#include "core/processors/TimeVariantModulator.h"
#include "core/processors/VoiceStartModulator.h"

#include <bitset>

namespace quor
{

/** How a kind reads "UseTable": on for any value but 0, or only above 0.5. */
enum class GlobalTableSwitch
{
    AnyNonZero,
    AboveHalf
};

/** What every global kind shares over its family base (voice start, time variant,
    envelope): the attributes "UseTable" and "Inverted" at firstFlagIndex and the next index
    (the indices below belong to the family base; "Inverted" is on above 0.5, "UseTable" as
    the switch says; other indices read -1), a pending connection retried at every
    preparation, and a state that is the family's followed by the global part.
    Thread contract: see GlobalModulator. */
template <class FamilyBase, int firstFlagIndex, GlobalTableSwitch tableSwitch>
class GlobalModulatorKind : public FamilyBase,
                            public GlobalModulator
{
public:
    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

protected:
    /** The family base's own arguments follow the id (voices and mode, or the mode). */
    template <typename... FamilyArgs>
    GlobalModulatorKind (MainController* mc, const juce::String& id, FamilyArgs... familyArgs)
        : FamilyBase (mc, id, familyArgs...),
          GlobalModulator (mc, *this)
    {
        addFlagParameterNames();
    }

private:
    void addFlagParameterNames();
};

using GlobalVoiceStartKind = GlobalModulatorKind<VoiceStartModulator, 0, GlobalTableSwitch::AnyNonZero>;
using GlobalStaticTimeVariantKind = GlobalModulatorKind<VoiceStartModulator, 0, GlobalTableSwitch::AboveHalf>;
using GlobalTimeVariantKind = GlobalModulatorKind<TimeVariantModulator, 0, GlobalTableSwitch::AnyNonZero>;
using GlobalEnvelopeKind = GlobalModulatorKind<EnvelopeModulator, EnvelopeModulator::Retrigger + 1, GlobalTableSwitch::AboveHalf>;

// Defined with the kinds' code; no other file instantiates them.
extern template class GlobalModulatorKind<VoiceStartModulator, 0, GlobalTableSwitch::AnyNonZero>;
extern template class GlobalModulatorKind<VoiceStartModulator, 0, GlobalTableSwitch::AboveHalf>;
extern template class GlobalModulatorKind<TimeVariantModulator, 0, GlobalTableSwitch::AnyNonZero>;
extern template class GlobalModulatorKind<EnvelopeModulator, EnvelopeModulator::Retrigger + 1, GlobalTableSwitch::AboveHalf>;

/** "GlobalVoiceStartModulator": a voice starts at the container's value of the mirrored
    voice-start modulator for the note (through the table with UseTable, then inverted with
    Inverted); 1.0 while unconnected. Attributes 0 "UseTable" (on for any value but 0),
    1 "Inverted" (on above 0.5).
    Thread contract: see GlobalModulator; note-ons on the audio thread. */
class GlobalVoiceStartModulator : public GlobalVoiceStartKind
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

    float calculateVoiceStartValue (const QuorEvent& e) override;
};

/** "GlobalStaticTimeVariantModulator": a voice starts at the current value of the mirrored
    time-variant modulator (the value it kept from the start of its last block), through
    table and inversion; 1.0 while unconnected or mirroring another family. Attributes 0
    "UseTable", 1 "Inverted" (both on above 0.5).
    Thread contract: see GlobalModulator. */
class GlobalStaticTimeVariantModulator : public GlobalStaticTimeVariantKind
{
public:
    static constexpr const char* typeId = "GlobalStaticTimeVariantModulator";

    GlobalStaticTimeVariantModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Static Time Variant Modulator"; }
    juce::String getDescription() const override { return "A voice start modulator that connects to a global TimeVariantModulator (eg. LFO)."; }
    ModulatorType getModulatorType() const override { return StaticTimeVariant; }

    float calculateVoiceStartValue (const QuorEvent& e) override;
};

/** "GlobalTimeVariantModulator": each block copies the container's stored block of the
    mirrored time-variant modulator from the same start sample (through table and
    inversion); 1.0 while unconnected or when the container holds nothing. Attributes 0
    "UseTable" (on for any value but 0), 1 "Inverted" (on above 0.5).
    Thread contract: see GlobalModulator; render on the audio thread, no allocation. */
class GlobalTimeVariantModulator : public GlobalTimeVariantKind
{
public:
    static constexpr const char* typeId = "GlobalTimeVariantModulator";

    GlobalTimeVariantModulator (MainController* mc, const juce::String& id, Mode m);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Time Variant Modulator"; }
    juce::String getDescription() const override { return "A modulator that connects to a global TimeVariantModulator (eg. LFO)."; }
    ModulatorType getModulatorType() const override { return TimeVariant; }

    void handleQuorEvent (const QuorEvent&) override {}
    void calculateBlock (int startSample, int numSamples) override;
};

/** "GlobalEnvelopeModulator": each voice's block copies the container's stored block of
    the mirrored envelope for the same voice (divided by the group's unison amount when
    the synth sits in a synth group), through table and inversion; the mode's neutral
    value while unconnected. Its voices follow the source's: a voice is active while the
    source envelope's voice of the same index is. Attributes 0 "Monophonic", 1 "Retrigger"
    (the envelope base's), 2 "UseTable", 3 "Inverted" (on above 0.5).
    Thread contract: see GlobalModulator; voice calls and render on the audio thread. */
class GlobalEnvelopeModulator : public GlobalEnvelopeKind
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

    float getDefaultValue (int index) const override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    bool isPlaying (int voiceIndex) const override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new ModulatorState (voiceIndex); }
    void calculateBlock (int startSample, int numSamples) override;

private:
    EnvelopeModulator* getSourceEnvelope() const noexcept;

    /** The container voice that this synth's voice mirrors. */
    int getSourceVoiceIndex (int voiceIndex) const noexcept;

    std::bitset<256> playingVoices;
};

} // namespace quor
