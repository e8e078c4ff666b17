#pragma once

#include "core/processors/ModulatorSynth.h"

namespace quor
{

/** "SilentSynth": a sound generator whose voices render nothing; it exists for the MIDI
    processors and effects it carries. Its gain and pitch chains are bypassed. Only the
    synth's four attributes. Thread contract: as ModulatorSynth.
*/
class SilentSynth : public ModulatorSynth
{
public:
    static inline const juce::Identifier typeId { "SilentSynth" };

    SilentSynth (MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Silent Synth"; }
    juce::String getDescription() const override { return "A sound generator that produces silence."; }
};

} // namespace quor
