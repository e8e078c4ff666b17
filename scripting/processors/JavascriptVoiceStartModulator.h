#pragma once

#include "core/processors/VoiceStartModulator.h"
#include "scripting/processors/ScriptModuleAttributes.h"
#include "scripting/processors/ScriptModulatorObjects.h"

#include <array>
#include <memory>

namespace quor
{

/** "ScriptVoiceStartModulator": a value per voice start, returned by the "onVoiceStart"
    script. It never processes a network.

    Snippets: 0 "onInit", 1 "onVoiceStart" (voiceIndex), 2 "onVoiceStop" (voiceIndex),
    3 "onController", 4 "onControl" (number value).
    - A voice start with a non-empty "onVoiceStart" first sets the parent synth voice's
      gain and pitch factors to 1 (so the script can set them again), then runs the
      script: its return value, as a number, is the voice's value (text, NaN, infinities
      and no result give 0). Without the script the value stays the pending one.
    - In a global modulator container a start that no script run preceded gives -1.
    - "onVoiceStop" runs when a voice stops, with that voice's index.
    - "onController" runs for each controller event.
    These callbacks run whatever the last result says, each with the 50 ms time-out.

    Attributes are the script's controls.

    Thread contract: voice calls and events on the audio thread under the audio lock.
*/
class JavascriptVoiceStartModulator : public WithRoutedAttributes<VoiceStartModulator, 0>,
                                      public ScriptModuleBase
{
public:
    enum Callback
    {
        onInit = 0,
        onVoiceStart,
        onVoiceStop,
        onController,
        onControl,
        numCallbacks
    };

    static constexpr const char* typeId = "ScriptVoiceStartModulator";

    JavascriptVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~JavascriptVoiceStartModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Script Voice Start Modulator"; }
    juce::String getDescription() const override { return "Creates a scriptable modulation value at the start of the voice."; }


    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void handleQuorEvent (const QuorEvent& e) override;

    /** Values come from voice starts only. */
    float calculateVoiceStartValue (const QuorEvent&) override { return getUnsavedValue(); }

    void registerApiObjects (QuorJavascriptEngine& engine) override;
    void onCompiled() override { clearAudioCallbackStop(); }

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

private:
    const ScriptModuleBase& routing() const override { return *this; }

    ScriptModulatorObjects objects;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptVoiceStartModulator)
};

} // namespace quor
