#pragma once

#include "core/processors/ModulatorSynth.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "scripting/processors/NetworkVoiceList.h"
#include "scripting/processors/ScriptModuleAttributes.h"

#include <array>
#include <memory>

namespace quor
{

/** "ScriptSynth" ("Nodeflow Synthesiser"): a sound generator whose voices render its
    active (polyphonic) node network, each with its voice index set, so the network keeps
    one state per voice. Its scripts ("onInit", "onControl") build the interface and the
    network; they never run on the audio thread.

    Otherwise a full ModulatorSynth: gain, balance, voice limit and kill fade (attributes
    0 to 3), MIDI, gain, pitch and effect chains, plus the modulation chains "Extra1" and
    "Extra2" (children 4 and 5). Attribute 4 and above is routed: the network's
    parameters while it forwards its controls, else the script's controls.

    - A voice start marks the voice; its next render records it in the voice list, which
      resets the network for that voice and sends it the note-on, inside the render with
      the voice set. Later events reach the voices they concern (a NoteOff only the voice
      with its event id).
    - A render clears the voice's range, runs the network over it, applies the gain
      modulation and then the voice's polyphonic effects. Without a network the voice is
      silent and its effects do not run.
    - A NodeflowVoiceKiller in the gain chain becomes the network's voice resetter: it is
      looked up after every restore and preparation.

    Thread contract: as ModulatorSynth. Voice start, events and render on the audio thread
    (the network through the holder's single-try read side); preparation, restore and the
    killer lookup outside the audio callback.
*/
class JavascriptSynthesiser : public WithRoutedAttributes<ModulatorSynth, ModulatorSynth::numModulatorSynthParameters>,
                              public ScriptModuleBase,
                              public InitAndControlCallbacks
{
public:
    enum ExtraChains
    {
        Extra1 = ModulatorSynth::numInternalChains,
        Extra2,
        numTotalChains
    };

    static constexpr const char* typeId = "ScriptSynth";

    class Voice : public ModulatorSynthVoice
    {
    public:
        explicit Voice (JavascriptSynthesiser& owner) : ModulatorSynthVoice (&owner), synth (owner) {}

        void calculateBlock (int startSample, int numSamples) override;
        void clearVoiceState() override;

        juce::AudioBuffer<float>& getWritableVoiceBuffer() noexcept { return voiceBuffer; }

        /** Set by the voice start, taken by the next render (audio thread only). */
        bool startPending = false;

    private:
        JavascriptSynthesiser& synth;
    };

    struct Sound : public ModulatorSynthSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
        bool appliesToVelocity (int) override { return true; }
    };

    JavascriptSynthesiser (MainController* mc, const juce::String& id, int numVoices);
    ~JavascriptSynthesiser() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Nodeflow Synthesiser"; }
    juce::String getDescription() const override { return "A polyphonic scriptable synthesiser."; }


    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numTotalChains; }
    int getNumInternalChains() const override { return numTotalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void startSynthVoice (int voiceIndex, const QuorEvent& e) override;
    void preHandleEvent (const QuorEvent& e) override;

    /** The most recent voice start's offset in its block (never past the block size). */
    int getLatestVoiceStartOffset() const noexcept { return latestVoiceStartOffset; }

    const NetworkVoiceList& getVoiceList() const noexcept { return voiceList; }

    /** Hands the first NodeflowVoiceKiller of the gain chain to the networks (none: the
        holder's resetter stays as it was). Not on the audio thread. */
    void lookUpVoiceKiller();

    // The network holder
    bool isPolyphonic() const override { return true; }

    // Script processor
    void registerApiObjects (QuorJavascriptEngine& engine) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    const ScriptModuleBase& routing() const override { return *this; }

    void renderVoice (Voice& voice, int startSample, int numSamples);

    NetworkVoiceList voiceList;
    int latestVoiceStartOffset = 0;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Engine> engineObject;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptSynthesiser)
};

} // namespace quor
