#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace quor
{

/** A single-channel sample delay whose delay changes cross-fade from the old read position
    to the new one over a fixed number of samples instead of jumping (no clicks).

    - N is the ring length (a power of two); the largest delay is N - 1 samples. The ring is
      part of the object (N floats), so owners keep large lines on the heap.
    - A delay requested while a cross-fade runs is parked and applied when that fade ends;
      a later request replaces the parked one. A request made before any sample of a just
      started fade was processed replaces that fade directly.
    - Requests are clamped to 0 .. N - 1. "No pending delay" is -1, so a parked delay of 0
      is kept like any other.
    - Non-finite input samples are written as silence.

    Thread contract: with LockType = juce::SpinLock every operation holds the line's spin lock
    for its whole (short) duration, so a control thread may change delay or fade time while
    the audio thread reads samples; the audio side takes it once per block in processBlock.
    With juce::DummyCriticalSection the line belongs to one thread.
*/
template <int N, typename LockType = juce::SpinLock>
class DelayLine
{
public:
    static_assert (N > 1 && (N & (N - 1)) == 0, "the ring length must be a power of two");

    static constexpr int maxDelay = N - 1;
    static constexpr int noPendingDelay = -1;
    static constexpr int defaultFadeLength = 1024;

    DelayLine() { std::fill (ring, ring + N, 0.0f); }

    /** Stores the rate that setDelayTimeSeconds converts with. The ring is not cleared. */
    void prepareToPlay (double newSampleRate)
    {
        const ScopedLock sl (lock);
        sampleRate = newSampleRate;
    }

    /** Requests a delay in samples (clamped to 0 .. N - 1), faded in as described above. */
    void setDelayTimeSamples (int delayInSamples)
    {
        const ScopedLock sl (lock);
        requestDelay (juce::jlimit (0, maxDelay, delayInSamples));
    }

    /** Seconds times the stored sample rate, truncated toward zero. */
    void setDelayTimeSeconds (double seconds)
    {
        double rate;
        {
            const ScopedLock sl (lock);
            rate = sampleRate;
        }

        const auto samples = seconds * rate;
        setDelayTimeSamples (std::isfinite (samples) ? (int) juce::jlimit (0.0, (double) maxDelay, samples) : 0);
    }

    /** Cross-fade length in samples; 0 (or less) makes delay changes jump. Shortening it
        below the samples already faded ends the running fade at once. */
    void setFadeTimeSamples (int samples)
    {
        const ScopedLock sl (lock);
        fadeLength = juce::jmax (0, samples);

        if (fadeCounter >= 0 && fadeCounter >= fadeLength)
            finishFade();
    }

    /** Writes one input sample and returns the delayed one (a delay of 0 returns the input). */
    float getDelayedValue (float input)
    {
        const ScopedLock sl (lock);
        return isFading() ? fadedStep (input) : plainStep (input);
    }

    /** Replaces each sample by its delayed value, exactly as getDelayedValue per sample. */
    void processBlock (float* data, int numSamples)
    {
        const ScopedLock sl (lock);
        int i = 0;

        for (; i < numSamples && isFading(); ++i)
            data[i] = fadedStep (data[i]);

        for (; i < numSamples; ++i)
            data[i] = plainStep (data[i]);
    }

    /** Takes a block into the line without reading it: the line's state afterwards is what
        processBlock leaves, the output dropped. Outside a cross-fade the samples go into the
        ring in runs, not step by step: for a line that only has to hold the recent input
        (the bypass's delay while the plug-in processes, so that a bypass starts from it). */
    void pushBlock (const float* data, int numSamples)
    {
        const ScopedLock sl (lock);
        int i = 0;

        for (; i < numSamples && isFading(); ++i)
            (void) fadedStep (data[i]);

        while (i < numSamples)
        {
            const int run = juce::jmin (numSamples - i, N - writeIndex);
            auto* dest = ring + writeIndex;

            for (int k = 0; k < run; ++k)
                dest[k] = std::isfinite (data[i + k]) ? data[i + k] : 0.0f;

            writeIndex = (writeIndex + run) & mask;
            readIndex = (readIndex + run) & mask;
            i += run;
        }
    }

    /** A feedback delay over a block, under one lock: for each sample x, x plus feedback
        times the sample at the read position goes into the line, and the sample becomes
        (delayed value) x wet + x x dry. Outside a cross-fade and with a delay D >= 1 this is
        s[n] = x[n] + feedback s[n - D], y[n] = s[n - D]. A non-finite x counts as 0. */
    void processFeedbackBlock (float* data, int numSamples, float feedback, double wet, double dry)
    {
        const ScopedLock sl (lock);

        for (int i = 0; i < numSamples; ++i)
        {
            const float x = std::isfinite (data[i]) ? data[i] : 0.0f;
            const float s = x + feedback * ring[readIndex];
            const float y = isFading() ? fadedStep (s) : plainStep (s);
            data[i] = (float) ((double) y * wet + (double) x * dry);
        }
    }

    /** Silences the line: every sample 0, the write position at the current delay ahead of
        the read position, no cross-fade and no parked delay. */
    void clear()
    {
        const ScopedLock sl (lock);
        std::fill (ring, ring + N, 0.0f);
        fadeCounter = -1;
        pendingDelay = noPendingDelay;
        readIndex = 0;
        oldReadIndex = 0;
        writeIndex = currentDelay & mask;
    }

    int getCurrentDelay() const    { const ScopedLock sl (lock); return currentDelay; }
    int getPendingDelay() const    { const ScopedLock sl (lock); return pendingDelay; }
    int getFadeLength() const      { const ScopedLock sl (lock); return fadeLength; }
    bool isCrossFading() const     { const ScopedLock sl (lock); return isFading(); }
    double getSampleRate() const   { const ScopedLock sl (lock); return sampleRate; }

private:
    using ScopedLock = typename LockType::ScopedLockType;
    static constexpr int mask = N - 1;

    bool isFading() const noexcept { return fadeLength != 0 && fadeCounter >= 0; }

    void requestDelay (int d) noexcept
    {
        if (fadeLength > 0 && fadeCounter > 0)
        {
            pendingDelay = d;
            return;
        }

        startFade (d);
    }

    void startFade (int d) noexcept
    {
        oldReadIndex = readIndex;
        pendingDelay = noPendingDelay;
        currentDelay = d;
        fadeCounter = fadeLength > 0 ? 0 : -1;
        readIndex = (writeIndex - d) & mask;
    }

    void finishFade() noexcept
    {
        fadeCounter = -1;

        if (pendingDelay != noPendingDelay)
            startFade (pendingDelay);
    }

    void write (float input) noexcept
    {
        ring[writeIndex] = std::isfinite (input) ? input : 0.0f;
        writeIndex = (writeIndex + 1) & mask;
    }

    float plainStep (float input) noexcept
    {
        write (input);
        const auto y = ring[readIndex];
        readIndex = (readIndex + 1) & mask;
        return y;
    }

    float fadedStep (float input) noexcept
    {
        write (input);

        const auto a = ring[oldReadIndex];
        oldReadIndex = (oldReadIndex + 1) & mask;
        const auto b = ring[readIndex];
        readIndex = (readIndex + 1) & mask;

        const auto r = (float) fadeCounter / (float) fadeLength;
        const auto y = a * (1.0f - r) + b * r;

        if (++fadeCounter >= fadeLength)
            finishFade();

        return y;
    }

    mutable LockType lock;
    int currentDelay = 0;
    double sampleRate = 44100.0;
    int pendingDelay = noPendingDelay;
    float ring[N];
    int readIndex = 0;
    int oldReadIndex = 0;
    int writeIndex = 0;
    int fadeCounter = -1;
    int fadeLength = defaultFadeLength;

    JUCE_DECLARE_NON_COPYABLE (DelayLine)
};

/** The bypass path's line: delays by the reported latency, one per channel. */
using LatencyDelayLine = DelayLine<32768, juce::SpinLock>;

/** A line without a lock, for a single thread (short delays inside nodes). */
template <int N>
using UnlockedDelayLine = DelayLine<N, juce::DummyCriticalSection>;

} // namespace quor
