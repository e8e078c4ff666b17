#pragma once

#include "core/processors/EnvelopeModulator.h"
#include "nodeflow/core/VoiceResetter.h"

#include <atomic>
#include <cstdint>

namespace quor
{

class ModulatorSynth;

/** "NodeflowVoiceKiller": an envelope whose value is always 1 and whose only job is to
    keep a synth's voices alive exactly as long as the synth's node network says. Placed
    in the gain chain of a synth that holds networks, it is that synth's voice resetter: a
    voice plays from its start until the network ends it (its envelope gate closed) through
    resetVoices, or the synth resets it. A released key alone ends nothing.

    Registration: the killer hands itself to the synth when it is inserted (or relinked)
    into the synth's gain chain, and the synth looks for it in every preparation and after
    a restore, so no voice waits for a delayed registration. A killer anywhere else (the
    pitch chain, a synth that holds no networks) is not registered: it then ends a voice
    when the voice is released, so voices never hang.

    No attributes (reads give 0, writes do nothing); no children.

    Thread contract: voice calls and rendering on the audio thread, resetVoices wherever
    the network runs its envelopes (the audio thread); the playing flags are atomics, so
    the synth's reads and the network's writes never tear. Registration runs on the thread
    that inserts the killer or prepares the synth (never the audio thread).
*/
class NodeflowVoiceKiller : public EnvelopeModulator,
                            public sigex::Types::VoiceResetter
{
public:
    static constexpr const char* typeId = "NodeflowVoiceKiller";

    struct State : public ModulatorState
    {
        explicit State (int voice) : ModulatorState (voice) {}
        std::atomic<uint8_t> playing { 0 };
    };

    NodeflowVoiceKiller (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~NodeflowVoiceKiller() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Nodeflow Voice Killer"; }
    juce::String getDescription() const override { return "kills the voices from a nodeflow envelope's gate output"; }

    float getAttribute (int) const override { return 0.0f; }
    float getDefaultValue (int) const override { return 0.0f; }
    void setAttributeDirect (int, float) override {}
    int getNumParameters() const override { return 0; }

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startSample, int numSamples) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    ModulatorState* createSubclassedState (int voiceIndex) const override { return new State (voiceIndex); }

    void resetVoices (bool allVoices, int voiceIndex) override;
    int activeVoiceCount() const override;
    bool hasVoiceTail() const override { return true; }

    /** Registers with the synth when inserted into its gain chain. */
    void parentProcessorChanged() override;

    /** Hands the killer to its synth when it sits in the gain chain of a network-holding
        synth; true when it did. Not on the audio thread. */
    bool tryRegister();

    bool isRegistered() const noexcept { return registered.load(); }

    /** The first killer in the synth's gain chain, or null. */
    static NodeflowVoiceKiller* findIn (ModulatorSynth& synth);

private:
    State* getState (int voiceIndex) const noexcept;

    std::atomic<bool> registered { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeflowVoiceKiller)
};

} // namespace quor
