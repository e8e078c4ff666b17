#pragma once

#include "core/processors/VoiceEffectProcessor.h"
#include "nodeflow/core/VoiceResetter.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/processors/NetworkVoiceList.h"
#include "scripting/processors/ScriptModuleAttributes.h"

#include <array>
#include <memory>

namespace quor
{

/** "PolyScriptFX": a voice effect whose signal is its active polyphonic node network,
    rendered voice by voice; its scripts ("onInit", "onControl") only build the interface
    and the network.

    - A voice start records the voice (NetworkVoiceList): the network resets that voice
      and gets its note-on. Later events reach the voices they concern (a NoteOff only the
      voice with its event id); NoteOns arrive through voice starts only.
    - A voice block runs the network with the voice set in its root voice handler. While
      the network allows suspension ("SuspendOnSilence"; always without a network) a voice
      whose output has been silent for longer than the base's threshold is skipped while
      its input stays silent.
    - The effect is the network's voice resetter: a network envelope that ends a voice
      takes it off the list. It registers itself in every preparation.
    - Without a network the voice audio passes unchanged.

    Thread contract: voice calls and events on the audio thread under the audio lock; the
    network is reached through the holder's single-try read side (a block during a
    rebuild passes unprocessed). Preparation on the message or loading thread.
*/
class JavascriptPolyphonicEffect : public WithRoutedAttributes<VoiceEffectProcessor, 0>,
                                   public ScriptModuleBase,
                                   public sigex::Types::VoiceResetter,
                                   public InitAndControlCallbacks
{
public:
    static constexpr const char* typeId = "PolyScriptFX";

    JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptPolyphonicEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Polyphonic Script FX"; }
    juce::String getDescription() const override { return "A polyphonic scriptable audio effect."; }


    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override;
    bool isSuspendedOnSilence() const override;

    void renderNextBlock (juce::AudioBuffer<float>&, int, int) override {}
    void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** One network call per voice block (not cut into pieces). */
    void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void startVoice (int voiceIndex, const QuorEvent& e) override;
    void resetVoice (int voiceIndex) override;
    void handleQuorEvent (const QuorEvent& e) override;

    // The network holder
    bool isPolyphonic() const override { return true; }

    // Voice resetter
    void resetVoices (bool allVoices, int voiceIndex) override;
    int activeVoiceCount() const override { return voiceList.activeVoiceCount(); }
    bool hasVoiceTail() const override { return hasTail(); }

    const NetworkVoiceList& getVoiceList() const noexcept { return voiceList; }

    // Script processor
    void registerApiObjects (QuorJavascriptEngine& engine) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    const ScriptModuleBase& routing() const override { return *this; }

    NetworkVoiceList voiceList;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engineObject;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptPolyphonicEffect)
};

} // namespace quor
