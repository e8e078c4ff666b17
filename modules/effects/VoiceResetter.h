#pragma once

namespace sigex { namespace Types {

/** What a hosted polyphonic node may ask of its host about voices: whether any voice
    still plays, and to end one (or all) of them.

    Stand-in with the least interface the polyphonic hard-coded effect needs; nodes that
    end voices join it when they exist. Audio thread. */
class VoiceResetter
{
public:
    virtual ~VoiceResetter() = default;

    /** Ends the voice (or every voice with allVoices). */
    virtual void onVoiceReset (bool allVoices, int voiceIndex) = 0;

    virtual int getNumActiveVoices() const = 0;
};

} } // namespace sigex::Types
