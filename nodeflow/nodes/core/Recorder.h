#pragma once

#include "nodeflow/core/PlaybackSpecs.h"
#include "nodeflow/data/NodeDataBase.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace nodeflow::core
{

/** "core.recorder": records its input (one or two channels; it passes unchanged) into a
    buffer of "RecordingLength" milliseconds and, once the buffer is full, makes the
    recording the content of its audio-file slot (reference "{INTERNAL}"), so that other
    nodes and the interface see it as an ordinary audio file.

    States: 0 idle, 1 recording ("State" On), 2 full (waiting for the flush), 0 again
    after the flush. Turning State off stops a recording without a flush. A length of 0
    completes at the first frame and flushes an empty recording.

    Threads: processing on the audio thread writes the recording buffer under the read
    side of the recorder's lock, only tried (a block that meets a buffer swap records
    nothing). A timer of the recorder's own on the message thread (made with the first
    data binding, running whether or not the engine has an interface updater) swaps in a
    buffer of the new length under the write side, and flushes a full recording into the
    slot under the slot's write lock. The state, write position and request flags are
    atomics shared by both.
*/
class recorder : public data::base
{
public:
    static const char* getDescription() { return "Record the signal input into a audio file slot"; }

    /** Recordings are at most this long (the parameter's range). */
    static constexpr double maxLengthMs = 2000.0;

    enum State { Idle = 0, Recording, Finished };

    recorder() = default;
    ~recorder() override;

    void setExternalData (const sigex::ExternalData& d, int index) override;

    void prepare (PlaybackSpecs specs);
    void reset() noexcept { writePosition.store (0); }

    void process (ProcessBlockData& d) noexcept;

    template <size_t C>
    void processFrame (std::array<float, C>& frame) noexcept
    {
        float* channels[C];

        for (size_t c = 0; c < C; ++c)
            channels[c] = &frame[c];

        record (channels, (int) C, 1);
    }

    void createParameters (ParameterDataList& list);

    void setState (double v);
    void setRecordingLength (double ms);

    int getState() const noexcept { return state.load(); }
    int getWritePosition() const noexcept { return writePosition.load(); }
    int getBufferLength() const noexcept { return bufferLength.load(); }

    /** The timer's work (message thread): a pending resize, then a pending flush. Runs on
        every tick; tests may call it directly. */
    void handlePendingRequests();

private:
    struct InternalUpdater : public juce::Timer
    {
        explicit InternalUpdater (recorder& r) : owner (r) {}
        void timerCallback() override { owner.handlePendingRequests(); }
        recorder& owner;
    };

    void record (float* const* channels, int numChannels, int numSamples) noexcept;
    void rebuildBuffer();
    void flushRecording();

    std::unique_ptr<InternalUpdater> updater;
    std::atomic<bool> resizeRequested { false }, flushRequested { false };
    std::atomic<int> writePosition { 0 };
    std::atomic<int> state { Idle };
    std::atomic<int> bufferLength { 0 };
    double recordingLength = 0.0;
    PlaybackSpecs lastSpecs;
    quor::ReadWriteSpinLock bufferLock;
    juce::AudioBuffer<float> recording;
};

} // namespace nodeflow::core
