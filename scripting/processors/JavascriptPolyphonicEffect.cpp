/*
 * Connects voice calls to the active node network and keeps a list of the voices that network is
 * sounding. Starting a voice puts it on the list, each rendered block runs the network in place on
 * that voice's audio, and a reset from either the synth side or the network takes it off again.
 * Code that touches the network does so inside a lambda that receives the active one and handles
 * null.
 */
#include "scripting/processors/JavascriptPolyphonicEffect.h"

#include "core/processors/ModulatorSynth.h"

namespace quor
{

JavascriptPolyphonicEffect::JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices)
    : WithRoutedAttributes (mc, id, numVoices),
      ScriptModuleBase (mc, onControl, 0, ParameterRule::ForwardedHandler)
{
    addSnippet ("onInit");
    addSnippet ("onControl", "number value");

    createContent();
    attachModulationChains();
    editorStateIdentifiers.addArray (getScriptEditorStates (true));
}

JavascriptPolyphonicEffect::~JavascriptPolyphonicEffect()
{
    // The destructor body runs before members are destroyed, so voiceList still exists while the
    // engine and the networks are torn down.
    cleanupEngine();
    clearAllNetworks();
    engineObject = nullptr;
}

void JavascriptPolyphonicEffect::registerApiObjects (QuorJavascriptEngine& engine)
{
    engineObject = registerEngineAndSystemObjects (engine);
}

void JavascriptPolyphonicEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // A rate of -1.0 reaches the base class but leaves the network unprepared.
    if (sampleRate == -1.0)
        return;

    auto* network = getActiveNetwork();

    if (network == nullptr)
        return;

    setVoiceResetter (this);

    auto* synth = findParentSynth (*this);
    // Without a parent synth the network is prepared for stereo.
    const int numChannels = synth != nullptr ? synth->getMatrix().getNumSourceChannels() : 2;
    prepareNetwork (*network, sampleRate, samplesPerBlock, numChannels);
}

bool JavascriptPolyphonicEffect::hasTail() const
{
    return readActiveNetwork ([] (nodeflow::DspNetwork* n) { return n != nullptr && n->hasTail(); }, false);
}

bool JavascriptPolyphonicEffect::isSuspendedOnSilence() const
{
    // Null counts as suspendable here, whereas hasTail() treats it as having no tail.
    return readActiveNetwork ([] (nodeflow::DspNetwork* n) { return n == nullptr || n->canBeSuspended(); }, false);
}

void JavascriptPolyphonicEffect::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    applyEffect (voiceIndex, buffer, startSample, numSamples);
}

void JavascriptPolyphonicEffect::applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network == nullptr)
            return;

        buffer.setNotClear();

        // The pointers already include startSample, so the network counts from 0: with startSample
        // 64 and numSamples 32 its samples 0 to 31 are buffer samples 64 to 95. Channels past the
        // 16th keep their input.
        std::array<float*, 16> channels {};
        const int numChannels = juce::jmin (16, buffer.getNumChannels());

        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c] = buffer.getWritePointer (c, startSample);

        const juce::AudioBuffer<float> block (channels.data(), numChannels, numSamples); // refers, no copy

        // Must precede process(), while the block still holds the voice's input.
        if (checkVoiceSuspension (voiceIndex, block))
            return;

        auto* handler = network->getRootVoiceHandler();

        if (handler->isEnabled())
            handler->setVoiceIndex (voiceIndex);

        nodeflow::ProcessBlockData d;
        d.data = channels.data();
        d.numChannels = numChannels;
        d.numSamples = numSamples;
        network->process (d);

        // The block shares the buffer's memory, so it now shows the network's output.
        updateVoiceSilence (voiceIndex, block);
        // Read after process(), because a network envelope may have removed the voice through
        // resetVoices() meanwhile.
        tailActive = voiceList.containsVoice (voiceIndex);
        handler->setVoiceIndex (-1);
    });
}

void JavascriptPolyphonicEffect::startVoice (int voiceIndex, const QuorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
            voiceList.recordVoiceStart (*network, voiceIndex, e);
    });
}

void JavascriptPolyphonicEffect::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);
    voiceList.removeVoice (voiceIndex);
}

void JavascriptPolyphonicEffect::handleQuorEvent (const QuorEvent& e)
{
    // startVoice() already recorded this note; dispatching it too would deliver it twice.
    if (e.isNoteOn())
        return;

    withActiveNetwork ([&] (nodeflow::DspNetwork* network)
    {
        if (network != nullptr)
            voiceList.dispatchEvent (*network, e);
    });
}

void JavascriptPolyphonicEffect::resetVoices (bool allVoices, int voiceIndex)
{
    // voiceIndex is ignored when allVoices is set.
    if (allVoices)
        voiceList.clear();
    else
        voiceList.removeVoice (voiceIndex);
}

juce::ValueTree JavascriptPolyphonicEffect::saveToValueTree() const
{
    auto v = VoiceEffectProcessor::saveToValueTree();
    saveModuleState (v);
    return v;
}

void JavascriptPolyphonicEffect::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::loadFromValueTree (v);
    restoreModuleState (v);
}

} // namespace quor
