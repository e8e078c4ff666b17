#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>

namespace quor
{

class StreamingSamplerSound;

/** The base of the sampler's sound pool: the audio formats that streaming sounds open their
    files with (the basic formats plus the engine's lossless format) and the count of open
    file handles.

    Thread contract: the format list is built in the constructor and only read afterwards
    (readers are created on the loading and message threads). The handle count is atomic;
    the change notification of the count is the derived pool's business.
*/
class StreamingSamplerSoundPool
{
public:
    StreamingSamplerSoundPool();
    virtual ~StreamingSamplerSoundPool();

    /** Adds 1. */
    virtual void increaseNumOpenFileHandles();

    /** Subtracts 1, never below 0. */
    virtual void decreaseNumOpenFileHandles();

    /** A sound of this pool is being destroyed (any thread). */
    virtual void soundDeleted (StreamingSamplerSound*) {}

    /** The memory gate of preloads: a sound of this pool about to hold more preload bytes
        asks first, with the bytes it would add. An empty answer lets it; otherwise the
        answer is the refusal's text and the sound keeps what it holds. This base allows
        everything. Called on the thread that loads (loading or message thread). */
    virtual juce::String refusePreloadGrowth (juce::int64 /*additionalBytes*/) const { return {}; }

    int getNumOpenFileHandles() const noexcept { return numOpenFileHandles.load(); }

    juce::AudioFormatManager& getFormatManager() noexcept { return formats; }

protected:
    juce::AudioFormatManager formats;
    std::atomic<int> numOpenFileHandles { 0 };

    JUCE_DECLARE_NON_COPYABLE (StreamingSamplerSoundPool)
};

} // namespace quor
