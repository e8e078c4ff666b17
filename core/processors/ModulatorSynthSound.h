#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

/** The sound of a ModulatorSynth: JUCE's note and channel test plus a velocity test
    (velocity 0 ... 127). Reference-counted; the synth's sound list owns it. */
class ModulatorSynthSound : public juce::SynthesiserSound
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSynthSound>;

    virtual bool appliesToVelocity (int midiVelocity) = 0;

    bool appliesToMessage (int midiChannel, int midiNoteNumber, int midiVelocity)
    {
        return appliesToChannel (midiChannel) && appliesToNote (midiNoteNumber) && appliesToVelocity (midiVelocity);
    }
};

} // namespace quor
