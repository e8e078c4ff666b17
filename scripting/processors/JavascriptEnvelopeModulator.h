#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "nodeflow/core/VoiceResetter.h"
#include "scripting/processors/NetworkVoiceList.h"
#include "scripting/processors/ScriptModuleAttributes.h"
#include "scripting/processors/ScriptModulatorObjects.h"

#include <array>
#include <memory>

namespace quor
{

/** "ScriptEnvelopeModulator": a polyphonic envelope whose signal comes only from its
    active (polyphonic) node network, one network state per voice. Its scripts ("onInit",
    "onControl") build the interface and the network.

    - A voice start marks the voice's state playing and, with a network, records the voice
      (the network resets that voice and gets the last note-on). A stop marks it released;
      the network hears the release through the NoteOff the events pass on (only to the
      voice whose note-on had the same event id).
    - A block starts at 0 and the network writes it (one channel) for the voice being
      rendered; the values are not limited (NaN and infinities become 0). Without a
      network the values stay neutral.
    - The envelope is the network's voice resetter (registered at construction): a voice
      the network ends (its envelope gate closed) stops playing, which ends the synth's
      voice. activeVoiceCount counts the playing states; hasVoiceTail is true.

    Attributes: 0 Monophonic and 1 Retrigger of the envelope base; from 2 on the network's
    parameters once a network exists, else the script's controls.

    Thread contract: voice calls, events and rendering on the audio thread under the audio
    lock; the network through the holder's single-try read side; the per-voice states are
    made at construction and touched on the audio thread only.
*/
class JavascriptEnvelopeModulator : public WithRoutedAttributes<EnvelopeModulator, 2>,
                                    public ScriptModuleBase,
                                    public sigex::Types::VoiceResetter,
                                    public InitAndControlCallbacks
{
public:
    static constexpr const char* typeId = "ScriptEnvelopeModulator";

    struct ScriptEnvelopeState : public ModulatorState
    {
        explicit ScriptEnvelopeState (int voice) : ModulatorState (voice) {}
        uint32_t value = 0;
        bool isPlaying = false;
        bool isReleased = false;
    };

    JavascriptEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~JavascriptEnvelopeModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Script Envelope Modulator"; }
    juce::String getDescription() const override { return "Creates a scriptable polyphonic modulation signal."; }


    // Envelope
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startSample, int numSamples) override;
    void handleQuorEvent (const QuorEvent& e) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new ScriptEnvelopeState (voiceIndex); }

    /** The voice's state; null outside the voices. */
    const ScriptEnvelopeState* getVoiceState (int voiceIndex) const noexcept;

    // The network holder
    bool isPolyphonic() const override { return true; }

    // Voice resetter
    void resetVoices (bool allVoices, int voiceIndex) override;
    int activeVoiceCount() const override;
    bool hasVoiceTail() const override { return true; }

    const NetworkVoiceList& getVoiceList() const noexcept { return voiceList; }

    // Script processor
    void registerApiObjects (QuorJavascriptEngine& engine) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    const ScriptModuleBase& routing() const override { return *this; }

    ScriptEnvelopeState* getState (int voiceIndex) const noexcept;

    NetworkVoiceList voiceList;
    ScriptModulatorObjects objects;
    QuorEvent lastNoteOn;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptEnvelopeModulator)
};

} // namespace quor
