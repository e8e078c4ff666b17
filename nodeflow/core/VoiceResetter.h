#pragma once

#include <juce_core/juce_core.h>

namespace sigex { namespace Types {

/** What a hosted polyphonic node may ask of its host about voices: whether any voice
    still plays, and to end one (or all) of them.

    Polyphonic hosts (the polyphonic hard-coded effect, polyphonic script processors)
    implement it; a network's voice-index handler keeps a weak reference to it and asks
    it to end the voice that a node (the voice manager) wants gone.

    Thread contract: onVoiceReset and getNumActiveVoices are called on the audio thread
    and must neither lock nor allocate. The host sets `resetVoiceIndex` on the audio
    thread while it ends a voice itself, so a node asking for the same voice again is
    not passed on.
*/
class VoiceResetter
{
public:
    virtual ~VoiceResetter() = default;

    /** Ends the voice (or every voice with allVoices). */
    virtual void onVoiceReset (bool allVoices, int voiceIndex) = 0;

    virtual int getNumActiveVoices() const = 0;

    /** The voice being ended by the host right now; -1 when none. */
    int resetVoiceIndex = -1;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (VoiceResetter)
};

} } // namespace sigex::Types
