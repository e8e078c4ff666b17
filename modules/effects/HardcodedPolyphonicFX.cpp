#include "modules/effects/HardcodedPolyphonicFX.h"

namespace quor
{

HardcodedPolyphonicFX::HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      HardcodedSwappableEffect (mc, true)
{
    clearVoiceRecords();
    getVoiceIndexHandler().setVoiceResetter (this);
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
        ran = processNode (buffer, nullptr, startSample, n, false) || ran;
        startSample += n;
        numSamples -= n;
    }

    getMatrix().setGainValuesFromBuffers (buffer, buffer, false);

    bool tracked = false;

    for (int i = 0; i < numVoiceRecords; ++i)
        tracked = tracked || voiceRecords[(size_t) i].voiceIndex == voiceIndex;

    voiceSounding = ran && tracked;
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
        const bool allVoices = handler.getThreadServed() != 0 && handler.getThreadServed() == ReadWriteSpinLock::currentThreadId();
        voice = allVoices ? -1 : handler.getVoiceIndex();
    }

    const juce::AudioBuffer<float> block (d.data, d.numChannels, d.numSamples); // refers, no copy

    if (checkVoiceSuspension (voice, block))
        return;

    HardcodedSwappableEffect::runNode (d);
    updateVoiceSilence (voice, block);
}

void HardcodedPolyphonicFX::startVoice (int voiceIndex, const QuorEvent& e)
{
    const ScopedAudioReadLock sl (getHardcodedLock());
    VoiceEffectProcessor::startVoice (voiceIndex, e);

    if (! sl.ok() || getOpaqueNode() == nullptr)
        return;

    if (numVoiceRecords < maxTrackedVoices)
        voiceRecords[(size_t) numVoiceRecords++] = { voiceIndex, e };

    auto& handler = getVoiceIndexHandler();

    if (handler.isEnabled())
        handler.setVoiceIndex (voiceIndex);

    // The node resets the starting voice; a voice reset it asks for meanwhile is this one.
    resetVoiceIndex = voiceIndex;
    getOpaqueNode()->reset();
    resetVoiceIndex = -1;

    auto copy = e;
    getOpaqueNode()->handleEvent (copy);
    handler.setVoiceIndex (-1);
}

void HardcodedPolyphonicFX::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);
    removeVoiceRecord (voiceIndex);
}

void HardcodedPolyphonicFX::sendToNode (const QuorEvent& e, int voiceIndex) noexcept
{
    auto& handler = getVoiceIndexHandler();
    handler.setVoiceIndex (voiceIndex);
    auto copy = e;
    getOpaqueNode()->handleEvent (copy);
    handler.setVoiceIndex (-1);
}

void HardcodedPolyphonicFX::handleQuorEvent (const QuorEvent& e)
{
    VoiceEffectProcessor::handleQuorEvent (e);

    using Type = QuorEvent::Type;
    const auto type = e.getType();

    if (type == Type::NoteOn)
        return; // voices start through startVoice

    const ScopedAudioReadLock sl (getHardcodedLock());

    if (! sl.ok() || getOpaqueNode() == nullptr)
        return;

    switch (type)
    {
        case Type::NoteOff:
            for (int i = 0; i < numVoiceRecords; ++i)
                if (voiceRecords[(size_t) i].noteOn.getEventId() == e.getEventId())
                    sendToNode (e, voiceRecords[(size_t) i].voiceIndex);
            break;

        case Type::Controller:
        case Type::PitchBend:
        case Type::Aftertouch:
            if (numVoiceRecords == 0)
            {
                sendToNode (e, -1);
                break;
            }

            for (int i = 0; i < numVoiceRecords; ++i)
                if (voiceRecords[(size_t) i].noteOn.getChannel() == e.getChannel())
                    sendToNode (e, voiceRecords[(size_t) i].voiceIndex);
            break;

        case Type::AllNotesOff:
            for (int i = 0; i < numVoiceRecords; ++i)
            {
                auto off = voiceRecords[(size_t) i].noteOn;
                off.setType (Type::NoteOff);
                off.setVelocity (0);
                sendToNode (off, voiceRecords[(size_t) i].voiceIndex);
            }
            break;

        default:
            for (int i = 0; i < numVoiceRecords; ++i)
                sendToNode (e, voiceRecords[(size_t) i].voiceIndex);
            break;
    }
}

void HardcodedPolyphonicFX::resetVoices (bool allVoices, int voiceIndex)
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
            // The last record takes the place of the removed one.
            --numVoiceRecords;
            voiceRecords[(size_t) i] = voiceRecords[(size_t) numVoiceRecords];
            voiceRecords[(size_t) numVoiceRecords] = VoiceRecord();
            return;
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
