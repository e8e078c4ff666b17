/*
 * Produces a modulation signal for each voice by running the active node network with that voice
 * selected, and mirrors the voice's life in a small state object. handleQuorEvent stores the
 * latest note-on, and startVoice uses it to record the voice for the network, so the event has to
 * arrive before the start. A voice ends through reset, which both the voice calls and the
 * network's resetter calls lead to.
 */
#include "scripting/processors/JavascriptEnvelopeModulator.h"

#include "core/processors/ModulatorSynth.h"

namespace quor
{

// The 2 given to the script base is the same number as the template argument in the header, where
// attributes 0 and 1 belong to the envelope; the two have to change together.
JavascriptEnvelopeModulator::JavascriptEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Mode m)
    : WithRoutedAttributes (mc, id, numVoices, m),
      ScriptModuleBase (mc, onControl, 2, ParameterRule::Network)
{
    setVoiceResetter (this);
    createContent();

    addSnippet ("onInit");
    addSnippet ("onControl", "number value");

    // The i-th state added carries voice index i. The monophonic state below gets -1, which no
    // voice has.
    for (int i = 0; i < numVoices; ++i)
        states.add (createSubclassedState (i));

    monophonicState.reset (createSubclassedState (-1));
    editorStateIdentifiers.addArray (getScriptEditorStates (true));
}

JavascriptEnvelopeModulator::~JavascriptEnvelopeModulator()
{
    // The engine goes first, so that no script runs while the networks and API objects are taken
    // away.
    cleanupEngine();
    clearAllNetworks();

    objects.clear();
}

void JavascriptEnvelopeModulator::registerApiObjects (QuorJavascriptEngine& engine)
{
    // The objects must exist before the next call can register them.
    objects.create (*this, findParentSynth (*this));
    objects.registerObjects (engine, *this, *this, true);
    registerLibraries (engine);
}


//==============================================================================
// Voices

JavascriptEnvelopeModulator::ScriptEnvelopeState* JavascriptEnvelopeModulator::getState (int voiceIndex) const noexcept
{
    return getTypedState<ScriptEnvelopeState> (voiceIndex);
}

const JavascriptEnvelopeModulator::ScriptEnvelopeState* JavascriptEnvelopeModulator::getVoiceState (int voiceIndex) const noexcept
{
    return getState (voiceIndex);
}

void JavascriptEnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // One channel, matching the single channel that calculateBlock hands to the network.
    if (auto* n = getActiveNetwork())
        prepareNetwork (*n, sampleRate, samplesPerBlock, 1);
}

float JavascriptEnvelopeModulator::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        s->value = 0;
        s->isPlaying = true;
        s->isReleased = false;
    }

    lastStartedVoice = voiceIndex;

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr && isValidVoice (voiceIndex))
            voiceList.recordVoiceStart (*network, voiceIndex, lastNoteOn);
    });

    return 0.0f;
}

void JavascriptEnvelopeModulator::stopVoice (int voiceIndex)
{
    // isPlaying stays true, so a released voice goes on sounding until reset is called.
    if (auto* s = getState (voiceIndex))
        s->isReleased = true;
}

void JavascriptEnvelopeModulator::reset (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        s->value = 0;
        s->isPlaying = false;
        s->isReleased = false;
    }

    // Clearing the state and leaving the list happen together, whichever side ended the voice.
    voiceList.removeVoice (voiceIndex);
}

bool JavascriptEnvelopeModulator::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->isPlaying;
}

void JavascriptEnvelopeModulator::handleQuorEvent (const QuorEvent& e)
{
    EnvelopeModulator::handleQuorEvent (e);
    objects.setEvent (e);

    // Kept for startVoice, which is given only a voice index.
    if (e.isNoteOn())
        lastNoteOn = e;

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
            voiceList.dispatchEvent (*network, e);
    });
}

void JavascriptEnvelopeModulator::calculateBlock (int startSample, int numSamples)
{
    internalBuffer.setNotClear();
    float* values = internalBuffer.getWritePointer (0, startSample);
    const int voice = currentVoice;

    // There are three outcomes: a network writes the values, no network gives 1.0 throughout, and
    // a network that can't be read now leaves the lambda unrun, so the values are cleared below.
    // Old samples don't remain in any of them.
    const bool ran = withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network == nullptr)
        {
            juce::FloatVectorOperations::fill (values, 1.0f, numSamples);
            return;
        }

        // The network works in place on this channel and must not take in what the buffer held
        // before.
        juce::FloatVectorOperations::clear (values, numSamples);

        auto* handler = network->getRootVoiceHandler();

        if (handler->isEnabled())
            handler->setVoiceIndex (voice);

        float* channels[1] = { values };
        network->process (channels, 1, numSamples);
        // Back to no voice, so that whatever runs next isn't taken for part of this one.
        handler->setVoiceIndex (-1);
        clearNonFiniteSamples (values, numSamples);
    });

    if (! ran)
        juce::FloatVectorOperations::clear (values, numSamples);
}

//==============================================================================
// Voice resetter

void JavascriptEnvelopeModulator::resetVoices (bool allVoices, int voiceIndex)
{
    // voiceIndex counts only here; with allVoices set it is ignored.
    if (! allVoices)
    {
        reset (voiceIndex);
        return;
    }

    for (int i = 0; i < getNumVoices(); ++i)
        reset (i);
}

int JavascriptEnvelopeModulator::activeVoiceCount() const
{
    int n = 0;

    for (int i = 0; i < getNumVoices(); ++i)
        n += isPlaying (i) ? 1 : 0;

    return n;
}

//==============================================================================
// State

juce::ValueTree JavascriptEnvelopeModulator::saveToValueTree() const
{
    auto v = EnvelopeModulator::saveToValueTree();
    saveModuleState (v);
    return v;
}

void JavascriptEnvelopeModulator::loadFromValueTree (const juce::ValueTree& v)
{
    EnvelopeModulator::loadFromValueTree (v);
    restoreModuleState (v);
}

} // namespace quor
