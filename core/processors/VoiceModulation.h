#pragma once

#include "core/processors/Modulation.h"

namespace quor
{

/** A modulation with one value per voice, told when the owner's voices start and stop.
    Voice indices outside 0...numVoices-1 are ignored by every entry point.

    Thread contract: voice calls run on the audio thread under the audio lock.
*/
class VoiceModulation : public virtual Modulation
{
public:
    VoiceModulation (int numVoices, Mode m) : Modulation (m), numVoices (numVoices) {}

    /** The voice's start value. */
    virtual float startVoice (int voiceIndex) = 0;
    virtual void stopVoice (int voiceIndex) = 0;

    /** stopVoice for every voice. */
    virtual void allNotesOff()
    {
        for (int i = 0; i < numVoices; ++i)
            stopVoice (i);
    }

    int getNumVoices() const noexcept { return numVoices; }
    bool isValidVoice (int voiceIndex) const noexcept { return juce::isPositiveAndBelow (voiceIndex, numVoices); }

protected:
    const int numVoices;
    int lastStartedVoice = 0;
    int currentVoice = -1; // the voice being rendered, -1 outside rendering
};

} // namespace quor
