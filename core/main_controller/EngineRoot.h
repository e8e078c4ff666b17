#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace quor
{

class QuorEventBuffer;

/** What the engine block needs of the root of the module tree: prepare, render in place,
    voice activity for the end of life, and a voice reset.

    This is the least interface the controller renders through until the root synth chain
    exists; that chain will answer these calls itself.

    Thread contract: prepareToPlay runs while the audio is not rendering (under the audio
    lock); renderNextBlock, hasActiveVoices and resetAllVoices run on the audio thread.
*/
class EngineRoot
{
public:
    virtual ~EngineRoot() = default;

    virtual void prepareToPlay (double sampleRate, int blockSize) = 0;

    /** Renders the whole tree into the buffer in place; event timestamps are offsets
        inside the buffer. */
    virtual void renderNextBlock (juce::AudioBuffer<float>& buffer, const QuorEventBuffer& events) = 0;

    /** While this is true after a shutdown request the engine keeps rendering. */
    virtual bool hasActiveVoices() const { return false; }

    virtual void resetAllVoices() {}

    /** The root's lock-enabling flag: the audio-thread guard counts only while it is set. */
    virtual bool isLockEnablingSet() const { return true; }
};

} // namespace quor
