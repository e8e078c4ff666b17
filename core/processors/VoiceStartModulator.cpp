/*
 * Hands a value computed at note-on to the voice that starts next and keeps it for that voice
 * until it stops. handleQuorEvent must run before startVoice, because a single pending value links
 * the two.
 */
#include "core/processors/VoiceStartModulator.h"

#include "core/processors/ModulatorTreeKeys.h"

namespace quor
{

VoiceStartModulator::VoiceStartModulator (MainController* mc, const juce::String& id, int voices, Mode m)
    : Modulation (m), Modulator (mc, id, voices), VoiceModulation (voices, m), voiceValues ((size_t) juce::jmax (0, voices), 1.0f)
{
    initialiseMode (m);
}

float VoiceStartModulator::getVoiceStartValue (int voiceIndex) const
{
    return isValidVoice (voiceIndex) ? voiceValues[(size_t) voiceIndex] : -1.0f;
}

void VoiceStartModulator::handleQuorEvent (const QuorEvent& e)
{
    if (e.isNoteOn())
        unsavedValue = calculateVoiceStartValue (e);
}

float VoiceStartModulator::startVoice (int voiceIndex)
{
    // With a pending 0.5, two starts after one note-on both get 0.5; when the value is consumed
    // after use, the second gets -1. An index out of range still takes the value, which is then
    // stored for no voice.
    const float v = unsavedValue;

    if (isValidVoice (voiceIndex))
        voiceValues[(size_t) voiceIndex] = v;

    lastStartedVoice = voiceIndex;

    if (resetUnsavedValueAfterUse)
        unsavedValue = -1.0f;

    return v;
}

void VoiceStartModulator::stopVoice (int voiceIndex)
{
    if (isValidVoice (voiceIndex))
        voiceValues[(size_t) voiceIndex] = -1.0f;
}

juce::ValueTree VoiceStartModulator::saveToValueTree() const
{
    auto v = Modulator::saveToValueTree();
    modulator_tree_keys::writeIntensityThenBipolar (v, *this);
    return v;
}

void VoiceStartModulator::loadFromValueTree (const juce::ValueTree& v)
{
    Modulator::loadFromValueTree (v);
    modulator_tree_keys::readBipolar (v, *this);
    modulator_tree_keys::readIntensity (v, *this);
}

} // namespace quor
