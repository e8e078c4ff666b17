#pragma once

#include "core/main_controller/ControlledObject.h"
#include "tools/events/QuorEventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <vector>

namespace juce { class AudioProcessor; }
#include "tools/threading/ThreadStopping.h"

namespace quor
{

/** Renders a list of events through the controller's own engine block, faster than real
    time, on a background thread "AudioExportThread", into one buffer per output channel.

    While it renders, the live audio callback is held silent through a suspension ticket and
    the renderer runs the engine blocks itself, after a pre-roll of silent blocks (at least
    12, about 80 ms). When the live audio has not faded out after maxFadeWaitMs (a host that
    stopped calling the audio callback), it renders anyway with the plug-in's processing
    suspended and says so on the console. Events keep their exact sample positions: the pre-roll is rendered in
    front of them and the render is long enough to hold the last event. A render that is
    stopped half-way leaves the engine as a finished one does (realtime mode back, export
    thread unregistered, transport stopped) and returns its ticket.

    Thread contract: the creator fills the events and calls prepareRender on the message
    thread and keeps the renderer alive until reportProgress said finished; reportProgress
    runs on the render thread. The output is written only by the render thread.
*/
class AudioRendererBase : public juce::Thread,
                          public ControlledObject
{
public:
    static constexpr int maxChannels = 16;
    static constexpr int minPreRollBlocks = 12;
    static constexpr int closingBlocks = 50;

    /** The room of the render's MIDI buffer, reserved before the blocks run: at least what
        any of JUCE's plug-in wrappers reserves in the buffer it hands to a block. */
    static constexpr int renderMidiBytes = 8192;

    /** How long the render waits for the live audio to fade out before it renders anyway. */
    static constexpr int maxFadeWaitMs = 2000;

    explicit AudioRendererBase (MainController* mc);

    /** Stops the thread (waiting at most 1000 ms), then releases the output and events. */
    ~AudioRendererBase() override;

    /** Appends a copy of the events (timestamps in samples from the start of the render). */
    void addEventBuffer (const QuorEventBuffer& events);

    /** Derives the render parameters, allocates the output and starts the thread. False (and
        nothing started) without events or without a prepared engine. */
    bool prepareRender (int threadPriority = 8);

    /** Report progress only every 90 ms (the default) or after every block. */
    void setThrottleProgress (bool shouldThrottle) noexcept { throttleProgress = shouldThrottle; }

    /** Tell the controller's tempo listeners that playback starts and stops. */
    void setNotifyTransport (bool shouldNotify) noexcept { notifyTransport = shouldNotify; }

    int getPreRollBlocks() const noexcept { return preRollBlocks; }
    int getRenderLength() const noexcept { return renderLength; }
    int getEventLength() const noexcept { return eventLength; }
    int getBlockSize() const noexcept { return blockSize; }
    int getNumChannels() const noexcept { return numChannels; }

    /** The rendered audio: getEventLength() samples once the render finished. */
    juce::AudioBuffer<float> getOutput();

    /** How many samples of the output the render thread has written so far (at most the
        event length); published after each block, so any thread may read that part. */
    int getNumRenderedSamples() const noexcept { return numRendered.load (std::memory_order_acquire); }

    /** The part of the output written so far (see getNumRenderedSamples). */
    juce::AudioBuffer<float> getRenderedPart();

    /** Renders on the calling thread (the thread body); false when stopped before the end. */
    bool renderAudio();

protected:
    /** Progress 0 ... 1 on the render thread; finished is true once, after the last block. */
    virtual void reportProgress (bool finished, double progress) = 0;

private:
    void run() override;
    void resetAfterRender();
    juce::AudioBuffer<float> getChunkBuffer (int offset, int numSamples);
    /** Moves every event below the limit out of the event buffers into midi, at its position
        from blockStart (0 at the least), whatever their number: the engine block keeps the
        events that end sounds of any number (MainController::addMidiToBlockEvents). */
    void moveEventsBelowIntoMidi (juce::MidiBuffer& midi, int blockStart, int limit);
    /** Waits until the live audio has faded (or suspends the plug-in past maxFadeWaitMs);
        false when the thread was asked to stop. */
    bool waitForLiveAudioToFade (MainController& mc, juce::AudioProcessor* processor, bool& suspendedHere);
    /** The render's blocks with their events, reporting progress; false when stopped. */
    bool renderEventBlocks (MainController& mc, juce::MidiBuffer& midi, int midiRoomBytes);

    std::vector<std::unique_ptr<QuorEventBuffer>> eventBuffers;
    juce::AudioBuffer<float> output;
    int outputLength = 0;
    std::atomic<int> numRendered { 0 }; // written by the render thread after each block

    bool throttleProgress = true;
    bool notifyTransport = false;
    int preRollBlocks = 0;
    int renderLength = 0;
    int numChannels = 0;
    int eventLength = 0;
    int numEvents = 0; // in all event buffers, counted when preparing
    int blockSize = 0;
    float* chunkPointers[maxChannels] = {};
};

/** The renderer of the debug logger's audio dump: hands the finished output to a callback
    (on the render thread). */
class DebugRenderer : public AudioRendererBase
{
public:
    using FinishCallback = std::function<void (const juce::AudioBuffer<float>&)>;

    DebugRenderer (MainController* mc, FinishCallback onFinish);
    ~DebugRenderer() override { quor::stopThreadWithoutKilling (*this); }

private:
    void reportProgress (bool finished, double progress) override;
    FinishCallback finishCallback;
};

} // namespace quor
