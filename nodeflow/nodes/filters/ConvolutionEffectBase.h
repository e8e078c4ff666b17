#pragma once

#include "dsp_library/convolution/MultithreadedConvolver.h"
#include "nodeflow/nodes/filters/NonRealtimeProcessor.h"
#include "tools/audio/DelayLine.h"
#include "tools/complex_data/MultiChannelAudioBuffer.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <memory>

namespace quor
{

/** The convolution engine of the convolution node and the convolution effect: an
    impulse response taken from an audio file, shaped and convolved with up to two
    channels by a pair of partitioned convolvers.

    The impulse (the file's current range) is resampled to the processing rate, faded
    by the damping envelope (1 - g) exp(-4 i / N) + g, low-passed by a cut-off that falls
    from 20 kHz towards "HiCut" along the impulse, sanitised, and split into a head of
    the block size and tails of up to 8192 samples. Long tails may be computed on the
    "Convolution Background Thread" ("Multithread"), which also releases convolvers that
    leave the audio path. An impulse change cross-fades from the old convolvers to the
    new ones over 20 ms; the gate fades the reverb out and in over 60 ms; the wet signal
    is delayed by the predelay (up to 1000 ms at any rate), scaled by the wet gain and
    added at half level to the dry signal scaled by the dry gain.

    Threads:
    - process and reset run on the audio thread. process only tries the swap lock's read
      side: a block that meets a writer passes unchanged. It never allocates, blocks or
      frees a convolver.
    - prepare, reloadImpulse and the setters run on the message thread (or the thread
      preparing the node). A reload builds and primes the new convolvers outside the
      lock and holds the write side only to exchange them.
    - Parameter values are atomics; the audio thread picks them up at its next block.
*/
class ConvolutionEffectBase : public juce::AsyncUpdater,
                              public NonRealtimeProcessor
{
public:
    /** A gain that glides towards its target, current = current x 0.99 + target x 0.00999999
        per sample. The target is set on any thread. */
    struct GainSmoother
    {
        void setTarget (float g) noexcept { target.store (g); }
        float getTarget() const noexcept { return target.load(); }
        void jumpToTarget() noexcept { current = target.load(); }

        /** Multiplies each frame of the first numChannels channels by the next gain. */
        void apply (float* const* channels, int numChannels, int numSamples) noexcept;

        std::atomic<float> target { 1.0f };
        float current = 1.0f;
    };

    ConvolutionEffectBase();
    ~ConvolutionEffectBase() override;

    /** The audio file the impulse comes from (null for none). */
    virtual MultiChannelAudioBuffer* getImpulseAudioFile() = 0;
    virtual const MultiChannelAudioBuffer* getImpulseAudioFile() const = 0;

    /** Sizes the buffers and lines, stores the rate and reloads the impulse now. */
    void prepare (double sampleRate, int blockSize);

    /** Jumps the gains, clears the buffers, lines and the convolvers' states (the
        impulses stay). Audio thread. */
    void reset() noexcept;

    /** Convolves the first two channels in place; further channels pass unchanged. Any
        sample count: larger blocks than prepared run in prepared-size pieces. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Reloads the impulse: dontSendNotification nothing, sendNotificationSync now,
        otherwise on the message thread (now when there is none). Nothing before a
        prepare with a rate above 0. */
    void triggerReload (juce::NotificationType n);

    /** Rebuilds the convolvers from the impulse file (an empty file silences them). */
    bool reloadImpulse();

    void setGateEnabled (bool shouldBeOn) noexcept;
    void setPredelay (double ms);
    void setDamping (double dB);
    void setHighCut (double hz);
    void setMultithreading (bool shouldBeOn);
    void setNonRealtime (bool isNonRealtime) override;
    void setWetGain (float g) noexcept { wetGain.setTarget (g); }
    void setDryGain (float g) noexcept { dryGain.setTarget (g); }

    /** Sets both lines to the predelay. */
    void applyPredelay();

    /** A new convolver, attached to the background thread when multithreading is on and
        the engine renders in real time. */
    virtual MultithreadedConvolver::Ptr createConvolver();

    void handleAsyncUpdate() override { reloadImpulse(); }

    //==========================================================================
    // State, for the owners' attributes and for tests

    bool isGateOn() const noexcept { return gateOn.load(); }
    float getPredelayMs() const noexcept { return predelayMs.load(); }
    float getDampingGain() const noexcept { return dampingGain.load(); }
    double getHighCut() const noexcept { return highCut.load(); }
    bool isMultithreading() const noexcept { return multithreadingOn.load(); }

    /** True when the convolvers are handed the background thread (multithreading on and
        not rendering offline). */
    bool isBackgroundThreadAttached() const noexcept { return getThreadToAttach() != nullptr; }
    float getWetGainTarget() const noexcept { return wetGain.getTarget(); }
    float getDryGainTarget() const noexcept { return dryGain.getTarget(); }
    int getPredelaySamples() const;
    size_t getImpulseLength() const noexcept { return impulseLength.load(); }
    size_t getHeadSize() const noexcept { return headSize.load(); }
    size_t getTailSize() const noexcept { return tailSize.load(); }
    MultithreadedConvolver::BackgroundThread& getBackgroundThread() noexcept { return *backgroundThread; }

    /** Impulses longer than this are cut (and the cut is logged). */
    static constexpr double maxImpulseSeconds = 60.0;
    static constexpr size_t maxTailSize = 8192;
    static constexpr int gateRampMs = 60;

    /** The head and tail block sizes for an impulse of irLength samples at blockSize. */
    static std::pair<size_t, size_t> getBlockSizes (int blockSize, size_t irLength) noexcept;

private:
    using PredelayLine = DelayLine<262144>; // 1000 ms up to 262 kHz

    void processChunk (float* left, float* right, int n) noexcept;
    void convolveInto (float* left, float* right, int n) noexcept;
    void applyGateRamp (int numChannels, int n) noexcept;
    void applyPendingGate() noexcept;
    void waitForBackgroundThread() const;
    void waitForBackgroundJobs() const;
    juce::AudioBuffer<float> shapeImpulse (const MultiChannelAudioBuffer& file) const;
    MultithreadedConvolver::BackgroundThread* getThreadToAttach() const noexcept;

    // Declared first: destroyed last, after every convolver reference below. On the heap:
    // its queues are cache-line aligned, more than a node's object storage guarantees.
    std::unique_ptr<MultithreadedConvolver::BackgroundThread> backgroundThread;
    mutable ReadWriteSpinLock swapLock;

    std::atomic<bool> multithreadingOn { false }, nonRealtime { false };
    GainSmoother wetGain, dryGain;

    juce::AudioBuffer<float> wetBuffer { 2, 0 }, fadeBuffer { 2, 0 };
    float crossfadePosition = 0.0f;
    float crossfadeStep = 0.001f;

    std::atomic<int> gateRequest { -1 }; // -1: none, 0: off, 1: on (applied by the audio thread)
    std::atomic<bool> gateOn { true };
    bool fadeInPending = false, gateRampActive = false, gateRampIn = false;
    int gateRampCounter = 0;

    std::unique_ptr<PredelayLine> predelayLeft, predelayRight;
    std::atomic<float> dampingGain { 1.0f }, predelayMs { 0.0f };
    float lastDampingDb = 0.0f;

    MultithreadedConvolver::Ptr convolverLeft, convolverRight, previousLeft, previousRight;

    std::atomic<double> highCut { 20000.0 };
    double sampleRate = 0.0;
    int blockSize = 0;
    std::atomic<bool> prepared { false };
    std::atomic<size_t> impulseLength { 0 }, headSize { 0 }, tailSize { 0 };

    JUCE_DECLARE_NON_COPYABLE (ConvolutionEffectBase)
};

} // namespace quor
