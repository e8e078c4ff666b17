#include "modules/effects/HardcodedPolyphonicFX.h"

namespace quor
{

HardcodedPolyphonicFX::HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      HardcodedSwappableEffect (mc, true)
{
    clearVoiceRecords();
    attachModulationChains();

    auto& m = getMatrix();
    m.setNumAllowedConnections (16);
    m.init (this);
    m.resetToDefault();

    constructed = true;
    checkHardcodedChannelCount();
}

HardcodedPolyphonicFX::~HardcodedPolyphonicFX()
{
    constructed = false;
    clearVoiceRecords();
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
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    reprepareNode();
}

void HardcodedPolyphonicFX::applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const ScopedAudioReadLock sl (getHardcodedLock());

    if (! sl.ok())
        return;

    getVoiceIndexHandler().setVoiceIndex (voiceIndex);
    processNode (buffer, nullptr, startSample, numSamples, false);
    getVoiceIndexHandler().setVoiceIndex (-1);
}

void HardcodedPolyphonicFX::startVoice (int voiceIndex, const QuorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    if (numVoiceRecords < maxVoiceRecords)
        voiceRecords[(size_t) numVoiceRecords++] = { voiceIndex, e };

    const ScopedAudioReadLock sl (getHardcodedLock());

    if (sl.ok() && getOpaqueNode() != nullptr)
    {
        getVoiceIndexHandler().setVoiceIndex (voiceIndex);
        auto copy = e;
        getOpaqueNode()->handleEvent (copy);
        getVoiceIndexHandler().setVoiceIndex (-1);
    }
}

void HardcodedPolyphonicFX::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);
    removeVoiceRecord (voiceIndex);
}

void HardcodedPolyphonicFX::onVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
        clearVoiceRecords();
    else
        removeVoiceRecord (voiceIndex);
}

HardcodedPolyphonicFX::VoiceRecord HardcodedPolyphonicFX::getVoiceRecord (int position) const noexcept
{
    return juce::isPositiveAndBelow (position, numVoiceRecords) ? voiceRecords[(size_t) position] : VoiceRecord();
}

void HardcodedPolyphonicFX::clearVoiceRecords() noexcept
{
    for (auto& r : voiceRecords)
        r = VoiceRecord();

    numVoiceRecords = 0;
}

void HardcodedPolyphonicFX::removeVoiceRecord (int voiceIndex) noexcept
{
    for (int i = 0; i < numVoiceRecords; ++i)
    {
        if (voiceRecords[(size_t) i].voiceIndex == voiceIndex)
        {
            // Order kept: later records move down one place.
            for (int k = i + 1; k < numVoiceRecords; ++k)
                voiceRecords[(size_t) (k - 1)] = voiceRecords[(size_t) k];

            voiceRecords[(size_t) --numVoiceRecords] = VoiceRecord();
            --i;
        }
    }
}

juce::ValueTree HardcodedPolyphonicFX::saveToValueTree() const
{
    auto v = VoiceEffectProcessor::saveToValueTree();
    v.appendChild (getMatrix().saveToValueTree(), nullptr);
    return writeHardcodedData (v);
}

void HardcodedPolyphonicFX::loadFromValueTree (const juce::ValueTree& v)
{
    VoiceEffectProcessor::loadFromValueTree (v);
    const auto matrixTree = v.getChildWithName ("RoutingMatrix");

    if (matrixTree.isValid())
        getMatrix().loadFromValueTree (matrixTree);

    restoreHardcodedData (v);
}

} // namespace quor
