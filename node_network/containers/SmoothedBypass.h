#pragma once

#include "node_network/containers/SerialNode.h"
#include "node_network/instances/ContainerInstances.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace nodeflow::bypass
{

/** Runs the processor with a bypass switch that fades instead of jumping. A change of
    the switch starts a linear ramp of the gain g (1 fully active, 0 bypassed) over the
    smoothing time; during the ramp every sample becomes (1 - g) * dry + g * wet, where
    wet is the processor's output for the input scaled by g, so the processor's input
    fades with its output. Without a ramp the processor runs in place (active) or not at
    all (bypassed). Turning active resets the processor before the fade-in starts.

    SmoothingTimeMs is the fade time in milliseconds; -1 takes it from setSmoothingTime
    (0 to 1000 ms, 20 until set).

    Thread contract: prepare runs under the network holder's write lock; process,
    processFrame and reset on the audio thread. setBypassed and setSmoothingTime may come
    from any thread: they only store a request that the audio thread applies at the start
    of its next block or frame (or the next prepare), so the ramp has one writer. The fade
    scratch is sized in prepare; a block longer or wider than prepared fades in pieces
    that fit it, the events going with the first piece.
*/
template <int SmoothingTimeMs, typename ProcessorType>
class smoothed
{
public:
    static constexpr int maxTimeMs = 1000;
    static constexpr int maxBlockChannels = 64;

    ProcessorType& getObject() noexcept { return obj; }
    const ProcessorType& getObject() const noexcept { return obj; }

    void prepare (const PlaybackSpecs& specs)
    {
        sampleRate = specs.sampleRate;
        applyTimeRequest();

        const int pendingState = pendingBypass.exchange (noRequest);

        if (pendingState != noRequest)
            bypassed = pendingState == 1;

        prepareRamp();
        jumpToTarget();

        const auto samples = (size_t) juce::jmax (0, specs.blockSize);
        const auto channels = (size_t) juce::jlimit (0, maxBlockChannels, specs.numChannels);

        if (gains.size() < samples)
            gains.assign (samples, 0.0f);

        if (scratch.size() < samples * channels)
            scratch.assign (samples * channels, 0.0f);
    }

    /** Any thread: the switch takes effect at the next block. */
    void setBypassed (bool shouldBeBypassed) noexcept { pendingBypass.store (shouldBeBypassed ? 1 : 0); }

    /** Any thread: the time (limited to 0..1000 ms) takes effect at the next block, where
        a running fade ends at once. */
    void setSmoothingTime (int milliseconds) noexcept
    {
        if constexpr (SmoothingTimeMs < 0)
            pendingTime.store (juce::jlimit (0, maxTimeMs, milliseconds));
    }

    void reset()
    {
        applyRequests();
        jumpToTarget();
        obj.reset();
    }

    void process (ProcessBlockData& d) noexcept
    {
        applyRequests();

        if (remaining > 0)
        {
            const int numChannels = d.numChannels;
            const int pieceLength = numChannels > 0 && numChannels <= maxBlockChannels
                                        ? (int) juce::jmin (gains.size(), scratch.size() / (size_t) numChannels)
                                        : 0;

            if (pieceLength <= 0)
                return; // unprepared, or wider than any block: the audio passes

            for (int start = 0; start < d.numSamples; start += pieceLength)
                fadePiece (d, start, juce::jmin (pieceLength, d.numSamples - start));

            return;
        }

        if (! bypassed)
            obj.process (d);
    }

    /** Frames of 1 to 8 channels; wider frames pass unchanged. */
    void processFrame (FrameView& frame) noexcept
    {
        switch (frame.numChannels)
        {
            case 1: processFrame<1> (frame.data); break;
            case 2: processFrame<2> (frame.data); break;
            case 3: processFrame<3> (frame.data); break;
            case 4: processFrame<4> (frame.data); break;
            case 5: processFrame<5> (frame.data); break;
            case 6: processFrame<6> (frame.data); break;
            case 7: processFrame<7> (frame.data); break;
            case 8: processFrame<8> (frame.data); break;
            default: break;
        }
    }

    template <int N>
    void processFrame (float* frame) noexcept
    {
        applyRequests();

        if (remaining > 0)
        {
            const float g = current;
            advance();

            float wet[N];

            for (int c = 0; c < N; ++c)
                wet[c] = frame[c] * g;

            instances::forwardFrame<N> (obj, wet);

            for (int c = 0; c < N; ++c)
                frame[c] = frame[c] * (1.0f - g) + wet[c] * g;

            return;
        }

        if (! bypassed)
            instances::forwardFrame<N> (obj, frame);
    }

    //==============================================================================
    // State read by the owner and by tests (audio thread, or while nothing processes)

    bool isBypassed() const noexcept { return bypassed; }
    int getNumRampSteps() const noexcept { return stepCount; }
    int getRemainingRampSteps() const noexcept { return remaining; }
    float getCurrentGain() const noexcept { return current; }
    int getSmoothingTime() const noexcept { return smoothingTime; }

private:
    static constexpr int noRequest = -1;

    void prepareRamp() noexcept
    {
        // The step count rounds halves to the even neighbour (the default rounding mode).
        stepCount = sampleRate > 0.0 ? (int) std::nearbyint ((double) smoothingTime / (1000.0 / sampleRate)) : 0;
        reciprocal = stepCount > 0 ? 1.0f / (float) stepCount : 0.0f;
    }

    void jumpToTarget() noexcept
    {
        target = bypassed ? 0.0f : 1.0f;
        current = target;
        step = 0.0f;
        remaining = 0;
    }

    void applyTimeRequest() noexcept
    {
        if constexpr (SmoothingTimeMs < 0)
        {
            const int t = pendingTime.exchange (noRequest);

            if (t != noRequest)
            {
                smoothingTime = t;

                if (sampleRate > 0.0)
                {
                    prepareRamp();
                    jumpToTarget();
                }
            }
        }
    }

    void applyRequests() noexcept
    {
        applyTimeRequest();

        if (pendingBypass.load (std::memory_order_relaxed) == noRequest)
            return;

        const int state = pendingBypass.exchange (noRequest);

        if (state == noRequest || (state == 1) == bypassed)
            return;

        bypassed = state == 1;
        target = bypassed ? 0.0f : 1.0f;

        if (stepCount > 0)
        {
            step = (target - current) * reciprocal;
            remaining = stepCount;
        }
        else
        {
            current = target;
            step = 0.0f;
            remaining = 0;
        }

        if (! bypassed)
            obj.reset(); // the children start the fade-in from a clean state
    }

    void advance() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            --remaining;
        }
    }

    void fadePiece (ProcessBlockData& d, int start, int n) noexcept
    {
        const int numChannels = d.numChannels;

        for (int j = 0; j < n; ++j)
        {
            gains[(size_t) j] = juce::jlimit (0.0f, 1.0f, current);
            advance();
        }

        float* wet[maxBlockChannels];

        for (int c = 0; c < numChannels; ++c)
        {
            wet[c] = scratch.data() + (size_t) c * (size_t) n;
            const float* dry = d.data[c] + start;

            for (int j = 0; j < n; ++j)
                wet[c][j] = dry[j] * gains[(size_t) j];
        }

        ProcessBlockData piece;
        piece.data = wet;
        piece.numChannels = numChannels;
        piece.numSamples = n;
        piece.events = start == 0 ? d.events : nullptr;
        piece.numEvents = start == 0 ? d.numEvents : 0;
        obj.process (piece);

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = d.data[c] + start;

            for (int j = 0; j < n; ++j)
                out[j] = (1.0f - gains[(size_t) j]) * out[j] + gains[(size_t) j] * wet[c][j];
        }
    }

    ProcessorType obj;
    double sampleRate = 0.0;
    int smoothingTime = SmoothingTimeMs < 0 ? 20 : SmoothingTimeMs;

    float current = 0.0f, target = 0.0f, step = 0.0f, reciprocal = 0.0f;
    int stepCount = 0, remaining = 0;
    bool bypassed = false;

    std::atomic<int> pendingBypass { noRequest };
    std::atomic<int> pendingTime { noRequest };

    std::vector<float> gains, scratch;
};

} // namespace nodeflow::bypass
