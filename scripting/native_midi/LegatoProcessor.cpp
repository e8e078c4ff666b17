/*
 * Moves keys between a sounding slot and a retrigger slot: a note-on shifts the sounding key into
 * the retrigger slot, and releasing the sounding key shifts it back. A note number of -1 marks an
 * empty slot.
 */
#include "scripting/native_midi/LegatoProcessor.h"

namespace quor
{

LegatoProcessor::LegatoProcessor (MainController* mc, const juce::String& id, Processor* ownerSynth)
    : HardcodedScriptProcessor (mc, id, ownerSynth)
{
}

void LegatoProcessor::onInit()
{
    lastNote = -1;
    lastEventId = -1;
    lastChannel = -1;
    lastVelocity = 0;
    retriggerNote = -1;
    retriggerChannel = -1;
}

void LegatoProcessor::onNoteOn()
{
    const int id = Message->makeArtificial (false);

    if (lastNote != -1)
    {
        // Hold 60 and press 64: the note of 60 ends and 60 is remembered. Pressing 67 then
        // remembers 64, and 60 is forgotten.
        Synth->noteOffByEventId (lastEventId);
        retriggerNote = lastNote;
        retriggerChannel = lastChannel;
    }

    lastEventId = id;
    lastNote = Message->getNoteNumber();
    lastVelocity = Message->getVelocity();
    lastChannel = Message->getChannel();
}

void LegatoProcessor::onNoteOff()
{
    const int note = Message->getNoteNumber();
    const int channel = Message->getChannel();

    if (note == lastNote && channel == lastChannel)
    {
        // The key's own note-off is dropped because the artificial note is ended through its event
        // id.
        Message->ignoreEvent (true);
        Synth->noteOffByEventId (lastEventId);
    }

    // A remembered key that is let go can no longer be returned to.
    if (note == retriggerNote && channel == retriggerChannel)
    {
        retriggerNote = -1;
        retriggerChannel = -1;
    }

    if (note != lastNote)
        return;

    if (retriggerNote != -1 && retriggerChannel != -1)
    {
        // The key that falls back sounds with the velocity of the key just released.
        lastEventId = Synth->addNoteOn (retriggerChannel, retriggerNote, lastVelocity, 0);
        lastNote = retriggerNote;
        lastChannel = retriggerChannel;
        retriggerNote = -1;
        retriggerChannel = -1;
    }
    else
    {
        lastNote = -1;
    }
}

} // namespace quor
