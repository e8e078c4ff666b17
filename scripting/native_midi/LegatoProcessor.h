#pragma once

#include "scripting/native_midi/HardcodedScriptProcessor.h"
#include "scripting/native_midi/NativeMidiTypes.h"

namespace quor
{

/** Legato with retrigger: a monophonic mode with one sounding note and one remembered key
    to fall back on. A new key ends the sounding note (which becomes the retrigger key);
    releasing the sounding key plays the retrigger key again, with the velocity of the key
    just released. Every note it plays is an artificial note. It has no controls.

    Threads: the key state belongs to the audio thread; onInit (at creation and restores)
    resets it while the processor is not processing.
*/
class LegatoProcessor : public HardcodedScriptProcessor
{
public:
    LegatoProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth);

    QUOR_DECLARE_NATIVE_MIDI_TYPE (native_midi::TypeIndex::legato)

protected:
    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;

private:
    int lastNote = -1, lastEventId = -1, lastChannel = -1, lastVelocity = 0;
    int retriggerNote = -1, retriggerChannel = -1;
};

} // namespace quor
