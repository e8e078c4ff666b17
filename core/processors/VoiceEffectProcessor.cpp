/*
 * Renders the voices of a synth through an effect one at a time and keeps a small state per voice
 * that decides when silent voices can be skipped. updateVoiceSilence counts silent processed
 * blocks, checkVoiceSuspension compares that count with the limit, and isCurrentlySuspended
 * combines the flags for the whole effect. For effects that allow suspension, startVoice has to
 * run before a voice's blocks, because it clears the count left by the previous note.
 */
#include "core/processors/VoiceEffectProcessor.h"

namespace quor
{

VoiceEffectProcessor::VoiceEffectProcessor (MainController* mc, const juce::String& id, int numVoices)
    : EffectProcessor (mc, id, numVoices), voiceStates ((size_t) juce::jmax (0, numVoices))
{
}

VoiceEffectProcessor::~VoiceEffectProcessor() = default;

void VoiceEffectProcessor::preRenderCallback (int startSample, int numSamples)
{
    calculateBlockModulation (startSample, numSamples);
}

void VoiceEffectProcessor::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isValidVoice (voiceIndex))
        return;

    // Runs once for the whole block, before the loop below changes startSample and numSamples.
    calculateVoiceModulation (voiceIndex, startSample, numSamples);

    // A block of 150 samples becomes pieces of 64, 64 and 22.
    while (numSamples > 0)
    {
        const int n = juce::jmin (pieceSize, numSamples);
        applyEffect (voiceIndex, buffer, startSample, n);
        startSample += n;
        numSamples -= n;
    }
}

void VoiceEffectProcessor::startVoice (int voiceIndex, const QuorEvent&)
{
    if (isValidVoice (voiceIndex) && isSuspendedOnSilence())
        voiceStates[(size_t) voiceIndex] = { 0, false, true };
}

void VoiceEffectProcessor::stopVoice (int) {}

void VoiceEffectProcessor::resetVoice (int voiceIndex)
{
    if (isValidVoice (voiceIndex) && isSuspendedOnSilence())
        voiceStates[(size_t) voiceIndex].active = false;
}

bool VoiceEffectProcessor::isBlockSilent (const juce::AudioBuffer<float>& block) noexcept
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        if (! isChannelSilent (block.getReadPointer (c), block.getNumSamples()))
            return false;

    // A block without channels counts as silent too.
    return true;
}

bool VoiceEffectProcessor::checkVoiceSuspension (int voiceIndex, const juce::AudioBuffer<float>& block)
{
    if (! isSuspendedOnSilence() || ! isValidVoice (voiceIndex))
        return false;

    auto& s = voiceStates[(size_t) voiceIndex];

    // The count must exceed the limit: with a limit of 10, a voice still runs at 10 and can first
    // be skipped at 11, if the present block is silent.
    if (s.silentBlocks <= getNumSilentBlocksToSuspend())
    {
        s.suspended = false;
        return false;
    }

    if (isBlockSilent (block))
    {
        s.suspended = true;
        return true;
    }

    return false;
}

void VoiceEffectProcessor::updateVoiceSilence (int voiceIndex, const juce::AudioBuffer<float>& block)
{
    if (! (hasTail() || isSuspendedOnSilence()) || ! isValidVoice (voiceIndex))
        return;

    auto& s = voiceStates[(size_t) voiceIndex];
    const bool silent = isBlockSilent (block);
    tailActive = ! silent;
    s.silentBlocks = silent ? s.silentBlocks + 1 : 0;
}

bool VoiceEffectProcessor::isCurrentlySuspended() const
{
    if (! isSuspendedOnSilence())
        return false;

    // Inactive voices do not count, so with no voice playing the answer is true.
    for (const auto& s : voiceStates)
        if (s.active && ! s.suspended)
            return false;

    return true;
}

VoiceEffectProcessor::VoiceState VoiceEffectProcessor::getVoiceState (int voiceIndex) const
{
    return isValidVoice (voiceIndex) ? voiceStates[(size_t) voiceIndex] : VoiceState {};
}

} // namespace quor
