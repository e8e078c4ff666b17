#pragma once

#include "tools/events/LockfreeAsyncUpdater.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

namespace quor
{

/** The controller's preview voice: plays one buffer into the engine's output, resampled by
    the ratio of its rate to the host's, with a short fade when it is asked to stop.

    A preview is a Playback object. The control side makes it (with its own copy of the
    samples) and publishes it with one atomic exchange; the audio thread takes the newest
    published one at the start of its next block, plays it and hands the one it stopped
    playing to a retirement slot. The control side deletes what is retired (and what was
    published but never taken), so the audio thread never allocates, frees or locks.

    Thread contract:
    - control side (message thread, or the loading thread for long buffers): start,
      requestStop, getPosition, getLatest, collectRetired and the end delivery; the caller
      serialises these (the controller's preview-listener lock). `latest` belongs to it.
    - audio thread: process only. It writes the playing Playback's position and end flag
      (atomics) and its own read state; it triggers the end notifier (one atomic store).
    - handleEnd (given to the constructor) runs on the message thread from the notifier.
*/
class PreviewVoice
{
public:
    using EndCallback = std::function<void (int)>;

    /** Samples over which a stopped preview fades out. */
    static constexpr int fadeOutSamples = 512;

    struct Playback
    {
        juce::AudioSampleBuffer buffer;
        double rateRatio = 1.0;
        EndCallback onEnd;          // called on the control side when the end is delivered

        std::atomic<double> position { 0.0 }; // written by the audio thread, -1 once it ended
        std::atomic<bool> fadeOut { false };  // set by the control side
        std::atomic<bool> ended { false };    // set by the audio thread
        bool endDelivered = false;            // control side

        // The audio thread's read state.
        double readPosition = 0.0;
        float fadeGain = 1.0f;
    };

    /** handleEnd runs on the message thread after the audio thread ended the latest preview. */
    explicit PreviewVoice (std::function<void()> handleEnd);
    ~PreviewVoice();

    /** Control side: plays a copy of b (already made by the caller, moved in). */
    void start (juce::AudioSampleBuffer&& b, double rateRatio, EndCallback onEnd);

    /** Control side. True when this call only asked for the fade-out (the first stop of a
        playing preview); false when the preview was already fading or had ended: the caller
        tells its listeners that the preview stopped. Nothing plays: false too. */
    bool requestFadeOut();

    /** Control side: marks the latest preview's end as told; true when it had not been. */
    bool markEndDelivered();

    /** Control side: the latest preview's position in samples, -1 when nothing plays. */
    double getPosition() const noexcept;

    /** Control side: the latest preview's samples (an empty buffer when there is none). */
    const juce::AudioSampleBuffer& getLatestBuffer() const noexcept;

    /** Control side: whether the latest preview was asked to fade out. */
    bool wasFadedOut() const noexcept { return latest != nullptr && latest->fadeOut.load(); }

    /** Control side: a copy of the latest preview's end function. */
    EndCallback getLatestCallback() const { return latest != nullptr ? latest->onEnd : EndCallback(); }

    /** Control side: deletes what the audio thread retired. */
    void collectRetired();

    /** Control side, called from the end notifier: true when the latest preview ended on the
        audio thread and its end was not told yet (it is marked as told). */
    bool takeEnd();

    /** Audio thread: mixes the playing preview into the buffer (every channel; a mono
        preview into each, a preview of more channels into the matching ones). */
    void process (juce::AudioBuffer<float>& output) noexcept;

private:
    struct EndNotifier : LockfreeAsyncUpdater
    {
        explicit EndNotifier (std::function<void()> f) : handle (std::move (f)) {}
        void handleAsyncUpdate() override { if (handle) handle(); }
        std::function<void()> handle;
    };

    std::atomic<Playback*> incoming { nullptr }; // control side stores, audio thread takes
    std::atomic<Playback*> retired { nullptr };  // audio thread stores, control side takes
    Playback* active = nullptr;                  // audio thread
    Playback* latest = nullptr;                  // control side: the last one started

    juce::AudioSampleBuffer emptyBuffer;
    EndNotifier notifier;

    JUCE_DECLARE_NON_COPYABLE (PreviewVoice)
};

} // namespace quor
