#pragma once

#include <juce_core/juce_core.h>

namespace sigex { namespace Types {

/** What a node network may ask of its host about voices: how many still play, whether
    they ring on after their input ends, and to end one (or all) of them.

    Polyphonic hosts (the polyphonic hard-coded effect, the polyphonic script modules, the
    network voice killer) implement it; a network's voice-index handler keeps a weak
    reference to it, and envelope nodes (the voice manager, the silent killer) ask it to
    end the voice whose gate closed.

    Thread contract: resetVoices, activeVoiceCount and hasVoiceTail are called on the
    audio thread and must neither lock nor allocate. The host sets `resetVoiceIndex` on
    the audio thread while it ends (or resets) a voice itself, so a node asking for the
    same voice again meanwhile is not passed on.
*/
class VoiceResetter
{
public:
    virtual ~VoiceResetter() = default;

    /** Ends the voice (or every voice with allVoices; the index is then ignored). */
    virtual void resetVoices (bool allVoices, int voiceIndex) = 0;

    /** The voices the host still counts as playing. */
    virtual int activeVoiceCount() const = 0;

    /** Whether the host's voices may sound on after their input ended. */
    virtual bool hasVoiceTail() const = 0;

    /** The voice being ended by the host right now; -1 when none. */
    int resetVoiceIndex = -1;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (VoiceResetter)
};

} } // namespace sigex::Types
