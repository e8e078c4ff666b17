#pragma once

#include "core/processors/ModulatorSynth.h"

namespace quor
{

/** "Noise": a sound generator whose voices play white noise (the same value on both
    channels, uniform in -1 ... 1) shaped by the gain chain. Its pitch chain is bypassed:
    noise has no pitch. Only the synth's four attributes.

    Thread contract: as ModulatorSynth; each voice owns its random generator, used only on
    the audio thread.
*/
class NoiseSynth : public ModulatorSynth
{
public:
    static inline const juce::Identifier typeId { "Noise" };

    NoiseSynth (MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Noise Generator"; }
    juce::String getDescription() const override { return "A simple noise generator."; }
};

} // namespace quor
