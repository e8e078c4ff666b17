/*
 * Formats normalised modulation values as display text; each function is a stateless scaling of
 * its float.
 */
#include "core/processors/ModulationValueText.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor::modulation_value_text
{

juce::String pitch (float x)
{
    return juce::String (x * 12.0f, 2) + " st";
}

juce::String gain (float x)
{
    // Zero and negative input skip the logarithm and land on the floor; 0.5 gives -6.0 dB.
    const float db = x <= 0.0f ? -100.0f : juce::jmax (-100.0f, 20.0f * std::log10 (x));
    return juce::String (db, 1) + " dB";
}

juce::String keyNumber (float x)
{
    const int note = juce::roundToInt (x * 127.0f);

    if (note > 127 || note < 0)
        return {};

    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

juce::String pitchWheel (float x)
{
    // 0.5 is the wheel's centre and gives 0.
    return juce::String (juce::roundToInt (x * 16384.0f - 8192.0f));
}

juce::String midiValue (float x)
{
    return juce::String (juce::roundToInt (x * 127.0f));
}

} // namespace quor::modulation_value_text
