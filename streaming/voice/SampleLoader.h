#pragma once

#include "streaming/sound/StreamingSamplerSound.h"
#include "streaming/threading/SampleThreadPool.h"

#include <atomic>

namespace quor
{

/** The streaming part of one voice: two buffers that the loading thread fills with the
    samples that follow the sound's preload, in playback order (through the loop), while the
    voice plays the preload and then the buffers in turn.

    The voice's positions are logical samples from the start of the current segment: the
    note start (head: the preload buffer) or, after a release-start jump, the release start
    (head: the release buffer). Past the head, chunk k covers [head + k x bufferSize, + bufferSize)
    and lives in buffer k mod 2. When playback enters chunk k, chunk k + 1 is requested for
    the other buffer.

    A chunk that is not loaded when the audio thread needs it is never waited for: its
    samples read as silence and an underrun is counted. In synchronous mode (offline
    rendering) the missing chunk is read on the calling thread instead.

    Thread contract:
    - startNote, jumpToRelease, reset and copy run on the audio thread and never block or
      allocate: requests are atomic words (a generation and a chunk index) and one addJob.
    - runJob runs on the loading thread under the buffer lock; it fills a requested chunk
      and publishes it with a release store, after checking that no new note started.
    - setBufferSize reallocates under the buffer lock, on a non-audio thread while the voice
      is silent; waitForRunningFill takes the lock once so that an owner can delete sounds
      no fill reads any more.
*/
class SampleLoader : public SampleThreadPool::Job
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SampleLoader>;

    static constexpr int defaultBufferSize = 4096;

    explicit SampleLoader (SampleThreadPool* pool);
    ~SampleLoader() override;

    //==============================================================================
    // Set-up (not the audio thread)

    void setBufferSize (int numSamples);
    int getBufferSize() const;

    /** The most samples the voice reads in one block (8 x the block size). */
    void setMaxReadSize (int numSamples) noexcept { maxReadSize = juce::jmax (1, numSamples); }
    int getMaxReadSize() const noexcept { return maxReadSize; }

    /** Float is the only stored type of single-file sounds; the flag is kept for the owner. */
    void setStreamingBufferDataType (bool shouldUseFloat) noexcept { useFloat = shouldUseFloat; }
    bool usesFloatBuffers() const noexcept { return useFloat; }

    /** Offline rendering: missing chunks are read on the calling thread. */
    void setSynchronous (bool shouldBeSynchronous) noexcept { synchronous.store (shouldBeSynchronous); }
    bool isSynchronous() const noexcept { return synchronous.load(); }

    void waitForRunningFill() const;

    /** The milliseconds spent reading since the last call. */
    double getAndResetDiskUsage() noexcept { return diskMilliseconds.exchange (0.0); }

    //==============================================================================
    // Playback (audio thread)

    void startNote (StreamingSamplerSound* sound, juce::int64 startPosition) noexcept;

    /** Starts a release segment at the sound's release start; the voice goes on from the
        position (0: the release start itself) of the new segment. */
    void jumpToRelease (juce::int64 position = 0) noexcept;

    void reset() noexcept;

    /** Copies segment samples [position, position + numSamples) into two channels of dest. */
    void copy (juce::AudioBuffer<float>& dest, int destStart, juce::int64 position, int numSamples) noexcept;

    /** When segment samples [position, position + numSamples) lie in one loaded piece of
        memory (the head, or one loaded chunk), points left and right at them, requests what
        follows as copy does and returns true; otherwise false (the caller copies). The
        pointers stay valid until the next call on the audio thread. */
    bool getContiguous (juce::int64 position, int numSamples, const float*& left, const float*& right) noexcept;

    bool isInReleaseSegment() const noexcept { return releaseSegment.load(); }

    /** The samples the current segment plays before it ends (or -1 for a loop). */
    juce::int64 getSegmentLength() const noexcept;

    StreamingSamplerSound* getSound() const noexcept { return sound.load(); }

    int getNumUnderruns() const noexcept { return numUnderruns.load(); }

    /** True while a requested chunk is not loaded yet (tests wait on this). */
    bool hasPendingRequests() const noexcept;

    JobStatus runJob() override;

private:
    struct Slot
    {
        juce::AudioBuffer<float> buffer { 2, 0 };
        std::atomic<juce::int64> loaded { -1 };
        std::atomic<juce::int64> requested { -1 };
    };

    static juce::int64 makeKey (juce::int64 generation, juce::int64 chunk) noexcept { return (generation << 40) | chunk; }

    /** The earliest position the voice's next pass may start from after reading [position,
        end): the last sample read is only the interpolation's right neighbour, and the step
        sum may round down. Requests go by it, so that the chunk still needed keeps its slot. */
    static juce::int64 nextPassStart (juce::int64 position, juce::int64 end) noexcept { return juce::jmax (position, end - 3); }

    void request (juce::int64 chunk) noexcept;
    void requestAround (juce::int64 position) noexcept;
    void fill (Slot& slot, juce::int64 key) noexcept;
    int getHeadLength() const noexcept;

    SampleThreadPool* pool;
    mutable juce::CriticalSection bufferLock;
    Slot slots[2];
    std::atomic<int> bufferSize { defaultBufferSize };
    int maxReadSize = 4096;
    bool useFloat = true;
    std::atomic<bool> synchronous { false };

    std::atomic<StreamingSamplerSound*> sound { nullptr };
    std::atomic<bool> releaseSegment { false };
    std::atomic<juce::int64> generation { 0 };

    std::atomic<int> numUnderruns { 0 };
    std::atomic<double> diskMilliseconds { 0.0 };

    JUCE_DECLARE_NON_COPYABLE (SampleLoader)
};

} // namespace quor
