/*
 * Turns the number a script returns at voice start into that voice's modulation value. startVoice
 * stores the result as the unsaved value before handing over to the base class, so the script has
 * to run first. The results of the stop and controller callbacks are not used.
 */
#include "scripting/processors/JavascriptVoiceStartModulator.h"

#include "core/processors/ModulatorSynth.h"
#include "tools/text/ParserTextCheck.h"

#include <cmath>

namespace quor
{

JavascriptVoiceStartModulator::JavascriptVoiceStartModulator (MainController* mc, const juce::String& id, int numVoices, Mode m)
    : WithRoutedAttributes (mc, id, numVoices, m),
      ScriptModuleBase (mc, onControl, 0, ParameterRule::Content)
{
    createContent();

    // The order must match the Callback enum, whose values serve as snippet indices: onVoiceStart
    // is 1, so it is added second.
    addSnippet ("onInit");
    addSnippet ("onVoiceStart", "voiceIndex");
    addSnippet ("onVoiceStop", "voiceIndex");
    addSnippet ("onController");
    addSnippet ("onControl", "number value");

    editorStateIdentifiers.addArray (getScriptEditorStates (true));
}

JavascriptVoiceStartModulator::~JavascriptVoiceStartModulator()
{
    // The engine is cleaned up while the objects registered with it still exist.
    cleanupEngine();

    objects.clear();
}

void JavascriptVoiceStartModulator::registerApiObjects (QuorJavascriptEngine& engine)
{
    objects.create (*this, findParentSynth (*this));
    objects.registerObjects (engine, *this, *this, false);
}

float JavascriptVoiceStartModulator::startVoice (int voiceIndex)
{
    if (! getSnippet (onVoiceStart)->isSnippetEmpty() && ! areAudioCallbacksStopped())
    {
        auto* synth = objects.synth != nullptr ? findParentSynth (*this) : nullptr;
        // A negative index is raised to 0 for this lookup only: for -1, voice 0 is reset but the
        // script still receives -1.
        const int index = juce::jmax (0, voiceIndex);

        if (synth != nullptr && index < synth->getNumVoices())
        {
            if (auto* voice = synth->getVoice (index))
            {
                voice->setVoiceGainValue (1.0f);
                voice->setVoicePitchValue (1.0);
            }
        }

        const auto result = runAudioCallback (onVoiceStart, { juce::var (voiceIndex) }, false);
        // Only numeric and boolean results count: true gives 1, while the text "0.5" gives 0.
        const double value = result.isDouble() || result.isInt() || result.isInt64() || result.isBool() ? parser_text::toDouble (result) : 0.0;
        setUnsavedValue (std::isfinite (value) ? (float) value : 0.0f);
    }

    return VoiceStartModulator::startVoice (voiceIndex);
}

void JavascriptVoiceStartModulator::stopVoice (int voiceIndex)
{
    VoiceStartModulator::stopVoice (voiceIndex);
    runAudioCallback (onVoiceStop, { juce::var (voiceIndex) }, false);
}

void JavascriptVoiceStartModulator::handleQuorEvent (const QuorEvent& e)
{
    // Set for every event type, ahead of the filter, so onController finds its own event in place.
    objects.setEvent (e);

    if (e.getType() == QuorEvent::Type::Controller)
        runAudioCallback (onController, {}, false);
}

juce::ValueTree JavascriptVoiceStartModulator::saveToValueTree() const
{
    auto v = VoiceStartModulator::saveToValueTree();
    saveModuleState (v);
    return v;
}

void JavascriptVoiceStartModulator::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceStartModulator::loadFromValueTree (v);
    restoreModuleState (v);
}

} // namespace quor
