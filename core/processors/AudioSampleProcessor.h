#pragma once

#include "core/processors/ProcessorWithExternalData.h"

namespace quor
{

/** A holder of one audio file (loopers, convolution): the object, its samples, its
    sample range and loop, and their module-tree keys "FileName", "min", "max",
    "loopStart" and "loopEnd".

    The file is read by the provider that every processor's audio-file object gets
    (PooledAudioFileDataProvider): a wildcard reference through the controller's audio-file
    pool, any other from disk. onEntryReloaded loads the file of a reference again; the
    pool does not call it by itself (the object keeps the samples it was given).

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
