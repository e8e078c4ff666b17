#pragma once

namespace quor
{

/** The per-voice gain and pitch factors of a synth that scripts set through
    Synth.setVoiceGainValue / setVoicePitchValue.

    The synth base implements it; the Synth object finds it by a cross-cast of its owner
    synth and range-checks the voice index before it calls.

    Threads: called on the thread that runs the script (the audio thread in immediate MIDI
    callbacks); implementations store into preallocated per-voice slots without locking.
*/
class ScriptVoiceValueTarget
{
public:
    virtual ~ScriptVoiceValueTarget() = default;

    /** The number of voice slots; valid indices are 0 ... getNumVoiceSlots() - 1. */
    virtual int getNumVoiceSlots() const = 0;

    virtual void setScriptGainValue (int voiceIndex, float gainValue) = 0;
    virtual void setScriptPitchValue (int voiceIndex, double pitchValue) = 0;
};

} // namespace quor
