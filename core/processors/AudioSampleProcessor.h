#pragma once

#include "core/processors/ProcessorWithExternalData.h"

namespace quor
{

/** A holder of one audio file (loopers, convolution): the object, its samples, its
    sample range and loop, and their module-tree keys "FileName", "min", "max",
    "loopStart" and "loopEnd".

    Stand-in: the engine has no shared audio-file pool yet, so the file is read by the
    object's own provider (PooledAudioFileDataProvider); a pool-reload callback follows
    once the pool exists.

    Thread contract: state calls on the message or loading thread; the audio thread reads
    getAudioSampleBuffer under the object's data lock (read side).
*/
class AudioSampleProcessor : public ProcessorWithSingleStaticExternalData
{
public:
    explicit AudioSampleProcessor (MainController* mc);

    MultiChannelAudioBuffer& getAudioFileBuffer() { return *getAudioFile (0); }
    const juce::AudioBuffer<float>& getAudioSampleBuffer() { return getAudioFileBuffer().getBuffer(); }
    double getSampleRateOfFile() { return getAudioFileBuffer().getSampleRate(); }

    /** Writes the reference, the sample range and a loop range that lies inside it (the
        sample range itself when the loop is empty or starts after the range). */
    void saveAudioFileState (juce::ValueTree& v) const;

    /** Loads "FileName", then sets the ranges; an end below its start becomes the start.
        A failed load is reported through the returned result, never silently. */
    juce::Result restoreAudioFileState (const juce::ValueTree& v);

    /** A reloaded file of the same reference is loaded again. */
    void onEntryReloaded (const juce::String& reference);
};

} // namespace quor
