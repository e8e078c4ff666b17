/*
 * Runs a node network once per sounding voice, so that the notes sound through one shared network
 * with separate state. A note start only sets a flag on its voice; the next render turns that flag
 * into a recorded start and then processes the block. Other events go straight to the voice list,
 * which the render and the voice clearing also use. All network access on these paths goes through
 * withActiveNetwork, whose callback must cope with a null network.
 */
#include "scripting/processors/JavascriptSynthesiser.h"

#include "scripting/native_midi/NodeflowVoiceKiller.h"

namespace quor
{

JavascriptSynthesiser::JavascriptSynthesiser (MainController* mc, const juce::String& id, int numVoices)
    : WithRoutedAttributes (mc, id, numVoices),
      ScriptModuleBase (mc, onControl, numModulatorSynthParameters, ParameterRule::ForwardedHandler)
{
    createContent();

    addSnippet ("onInit");
    addSnippet ("onControl", "number value");

    editorStateIdentifiers.addArray (getScriptEditorStates (false));

    // Order matters: the loop below and getChildProcessor expect these two records at positions 2
    // and 3 of modChains.
    addModulationChainRecord ("Extra1", Modulation::GainMode);
    addModulationChainRecord ("Extra2", Modulation::GainMode);
    wireGainAndPitchChains();

    // The gain chain checks for constant values and leaves out monophonic ones; the extras
    // do the opposite.
    for (int i : { 2, 3 })
    {
        auto* c = modChains[i];
        c->checkForConstantValues = false;
        c->includeMonophonicValues = true;
        c->getChain()->setColour (juce::Colour (0xff888888));
    }

    for (int i = 0; i < numVoices; ++i)
        addSynthVoice (new Voice (*this));

    {
        const juce::ScopedLock sl (getSynthLock());
        addSound (new Sound());
    }

    updateParameterSlots();
}

JavascriptSynthesiser::~JavascriptSynthesiser()
{
    cleanupEngine();

    // The voices reach the voice list when they are cleared: they go while it exists.
    deleteAllVoices();
    voiceList.clear();
    clearAllNetworks();
    engineObject = nullptr;
}

void JavascriptSynthesiser::registerApiObjects (QuorJavascriptEngine& engine)
{
    engineObject = registerEngineAndSystemObjects (engine);
}


//==============================================================================
// Children: the synth's four chains, then "Extra1" and "Extra2"

Processor* JavascriptSynthesiser::getChildProcessor (int index)
{
    // Child indices and modChains positions differ: with Extra1 at 4, index 5 gives 5 - 4 + 2 = 3,
    // the second extra chain.
    if (index == Extra1 || index == Extra2)
        return modChains[index - Extra1 + 2] != nullptr ? modChains[index - Extra1 + 2]->getChain() : nullptr;

    return ModulatorSynth::getChildProcessor (index);
}

const Processor* JavascriptSynthesiser::getChildProcessor (int index) const
{
    return const_cast<JavascriptSynthesiser*> (this)->getChildProcessor (index);
}

//==============================================================================
// Preparation, voices, events

void JavascriptSynthesiser::lookUpVoiceKiller()
{
    if (auto* killer = NodeflowVoiceKiller::findIn (*this))
        killer->tryRegister();
}

void JavascriptSynthesiser::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // A rate of -1.0 stands for no usable rate: the base class has seen the call, but the network
    // is left unprepared.
    if (sampleRate == -1.0)
        return;

    auto* network = getActiveNetwork();

    if (network == nullptr)
        return;

    lookUpVoiceKiller();
    prepareNetwork (*network, sampleRate, samplesPerBlock, getMatrix().getNumSourceChannels());
}

void JavascriptSynthesiser::startSynthVoice (int voiceIndex, const QuorEvent& e)
{
    ModulatorSynth::startSynthVoice (voiceIndex, e);

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network == nullptr)
            return;

        // The voices are made in the constructor and never change afterwards.
        if (auto* v = dynamic_cast<Voice*> (getVoice (voiceIndex)))
            v->startPending = true;

        // Clamped to the largest block: with blocks of 512, a timestamp of 600 is stored as 512.
        // Without a network the previous value stays.
        latestVoiceStartOffset = juce::jmin (getLargestBlockSize(), e.getTimestamp());
    });
}

void JavascriptSynthesiser::preHandleEvent (const QuorEvent& e)
{
    ModulatorSynth::preHandleEvent (e);

    // Note-ons reach the network through recordVoiceStart in renderVoice, so dispatching them here
    // as well would deliver them twice.
    if (e.isNoteOn())
        return;

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
            voiceList.dispatchEvent (*network, e);
    });
}

void JavascriptSynthesiser::renderVoice (Voice& voice, int startSample, int numSamples)
{
    auto& buffer = voice.getWritableVoiceBuffer();
    // 16 is the size of the pointer array below; raising one without the other would write past
    // its end.
    const int numChannels = juce::jmin (buffer.getNumChannels(), 16);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c, startSample), numSamples);

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network == nullptr)
            return;

        // This must come before process, so that the block is rendered from the reset state. If no
        // network is available, the callback has already returned and the start stays pending for
        // a later render.
        if (voice.startPending)
        {
            voiceList.recordVoiceStart (*network, voice.getVoiceIndex(), voice.getCurrentEvent());
            voice.startPending = false;
        }

        std::array<float*, 16> channels {};

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = buffer.getWritePointer (c, startSample);

        auto* handler = network->getRootVoiceHandler();

        if (handler->isEnabled())
            handler->setVoiceIndex (voice.getVoiceIndex());

        // The smaller count wins: with 4 buffer channels and a 2-channel network, channels 3 and 4
        // keep the silence written above.
        network->process (channels.data(), juce::jmin (numChannels, network->getCurrentSpecs().numChannels), numSamples);
        // Deselects the voice, so that later calls on the network do not act on this voice's state
        // by accident.
        handler->setVoiceIndex (-1);

        voice.applyGainModulation (startSample, numSamples);
        getEffectChain()->processVoiceEffects (voice.getVoiceIndex(), buffer, startSample, numSamples);
    });
}

void JavascriptSynthesiser::Voice::calculateBlock (int startSample, int numSamples)
{
    synth.renderVoice (*this, startSample, numSamples);
}

void JavascriptSynthesiser::Voice::clearVoiceState()
{
    ModulatorSynthVoice::clearVoiceState();
    // A voice cleared before its first render must not report a start later, when it no longer
    // plays that note.
    startPending = false;
    synth.voiceList.removeVoice (getVoiceIndex());
}

//==============================================================================
// State

juce::ValueTree JavascriptSynthesiser::saveToValueTree() const
{
    auto v = ModulatorSynth::saveToValueTree();
    saveModuleState (v);
    return v;
}

void JavascriptSynthesiser::loadFromValueTree (const juce::ValueTree& v)
{
    ModulatorSynth::loadFromValueTree (v);
    // Needs the gain chain as restored by the base class, so it cannot move above that call.
    lookUpVoiceKiller();
    restoreModuleState (v);
}

} // namespace quor
