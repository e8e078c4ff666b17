/*
 * Runs the loaded node once for each voice block. applyEffect takes the read side, names the voice
 * in the voice index handler and calls processNode, which comes back into runNode here for the
 * silence check around the node. Voice starts and events go through voiceRecords instead, which
 * reaches the node by way of nodeTarget. Both paths need the handler to name the right voice, so
 * applyEffect clears the index again when the block is done.
 */
#include "modules/effects/HardcodedPolyphonicFX.h"

namespace quor
{

HardcodedPolyphonicFX::HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      HardcodedSwappableEffect (mc, true)
{
    getVoiceIndexHandler().setVoiceResetter (this);
    attachModulationChains();

    auto& m = getMatrix();
    m.setNumAllowedConnections (16);
    m.init (this);
    m.resetToDefault();

    // From here on connectionChanged passes matrix calls on. Those made during the setup above
    // were ignored, so the count is taken once by hand.
    constructed = true;
    checkHardcodedChannelCount();
}

HardcodedPolyphonicFX::~HardcodedPolyphonicFX()
{
    constructed = false;
    voiceRecords.clear();
}

void HardcodedPolyphonicFX::setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names)
{
    parameterNames = names;
    updateParameterSlots();
}

void HardcodedPolyphonicFX::connectionChanged()
{
    // The matrix calls this while its own constructor and destructor run too.
    if (constructed)
        checkHardcodedChannelCount();
}

void HardcodedPolyphonicFX::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A block size of 4096 is prepared as 1024. The base call comes first because prepareNode
    // reads the rate and block size back from the processor.
    VoiceEffectProcessor::prepareToPlay (sampleRate, juce::jmin (samplesPerBlock, (int) maxBlockSize));
    reprepareNode();
}

void HardcodedPolyphonicFX::applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const ScopedAudioReadLock sl (getHardcodedLock());

    if (! sl.ok())
        return;

    auto& handler = getVoiceIndexHandler();

    if (handler.isEnabled())
        handler.setVoiceIndex (voiceIndex);

    bool ran = false;

    // The node is prepared for maxBlockSize samples at most.
    while (numSamples > 0)
    {
        const int n = juce::jmin (numSamples, (int) maxBlockSize);
        // 2500 samples run as 1024, 1024 and 452. processNode stands left of the || so that a
        // later piece is still run once ran is true.
        ran = processNode (buffer, nullptr, startSample, n, false) || ran;
        startSample += n;
        numSamples -= n;
    }

    getMatrix().setGainValuesFromBuffers (buffer, buffer, false);

    voiceSounding = ran && voiceRecords.containsVoice (voiceIndex);
    handler.setVoiceIndex (-1);
}

void HardcodedPolyphonicFX::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    applyEffect (voiceIndex, buffer, startSample, numSamples);
}

void HardcodedPolyphonicFX::runNode (nodeflow::ProcessBlockData& d) noexcept
{
    auto& handler = getVoiceIndexHandler();
    int voice = 0;

    if (handler.isEnabled())
    {
        // On the thread the handler serves for all voices there is no single current voice, so the
        // silence check gets -1.
        const bool allVoices = handler.getThreadServed() != 0 && handler.getThreadServed() == ReadWriteSpinLock::currentThreadId();
        voice = allVoices ? -1 : handler.getVoiceIndex();
    }

    const juce::AudioBuffer<float> block (d.data, d.numChannels, d.numSamples); // refers, no copy

    // This looks at the input. A skipped voice still counts as run, as processNode returns true
    // after this call.
    if (checkVoiceSuspension (voice, block))
        return;

    HardcodedSwappableEffect::runNode (d);
    // The node has written into the same channels, so the block now holds its output.
    updateVoiceSilence (voice, block);
}

void HardcodedPolyphonicFX::startVoice (int voiceIndex, const QuorEvent& e)
{
    const ScopedAudioReadLock sl (getHardcodedLock());
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    if (! sl.ok() || getOpaqueNode() == nullptr)
        return;

    voiceRecords.recordVoiceStart (nodeTarget, voiceIndex, e);
}

void HardcodedPolyphonicFX::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);
    voiceRecords.removeVoice (voiceIndex);
}

void HardcodedPolyphonicFX::NodeTarget::resetVoiceState() noexcept
{
    owner.getOpaqueNode()->reset();
}

void HardcodedPolyphonicFX::NodeTarget::handleEvent (QuorEvent& e) noexcept
{
    owner.getOpaqueNode()->handleEvent (e);
}

void HardcodedPolyphonicFX::handleQuorEvent (const QuorEvent& e)
{
    VoiceEffectProcessor::handleQuorEvent (e);

    if (e.getType() == QuorEvent::Type::NoteOn)
        return; // voices start through startVoice

    const ScopedAudioReadLock sl (getHardcodedLock());

    if (! sl.ok() || getOpaqueNode() == nullptr)
        return;

    voiceRecords.dispatchEvent (nodeTarget, e);
}

void HardcodedPolyphonicFX::resetVoices (bool allVoices, int voiceIndex)
{
    if (allVoices)
        voiceRecords.clear();
    else
        voiceRecords.removeVoice (voiceIndex);
}

HardcodedPolyphonicFX::VoiceRecord HardcodedPolyphonicFX::getVoiceRecord (int position) const noexcept
{
    return voiceRecords.getRecord (position);
}

juce::ValueTree HardcodedPolyphonicFX::saveToValueTree() const
{
    auto v = VoiceEffectProcessor::saveToValueTree();
    v.appendChild (getMatrix().saveToValueTree(), nullptr);
    // The result may be the tree of an earlier restore instead of v, so it is the result that must
    // be returned.
    return writeHardcodedData (v);
}

void HardcodedPolyphonicFX::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::loadFromValueTree (v);
    const auto matrixTree = v.getChildWithName ("RoutingMatrix");

    // The routing is restored before the node, so that setEffect prepares the node for the
    // restored channel count.
    if (matrixTree.isValid())
        getMatrix().loadFromValueTree (matrixTree);

    restoreHardcodedData (v);
}

} // namespace quor
