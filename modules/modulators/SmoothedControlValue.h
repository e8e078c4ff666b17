#pragma once

#include "tools/audio/Smoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>

namespace quor
{

/** The value behind the controller, pitch-wheel and macro modulators: a target that events
    or the macro set, and the output that approaches it along a one-pole curve with a cut-off
    of 1000 / SmoothTime Hz. A block that starts within 0.001 of the target is filled with
    the target itself.

    Mended fault: when a block is filled with the target, the smoother is set to that value,
    so the next change glides from the output the listener heard; the smoother otherwise
    kept its last filtered value (0 for a new modulator) and the first block after a change
    jumped towards it.

    Thread contract: setTarget from any thread (an atomic float); render and prepare on the
    audio thread and the preparing thread, setSmoothingTime on any thread (the smoother
    takes its spin lock once per block). */
class SmoothedControlValue
{
public:
    explicit SmoothedControlValue (float initialValue) : target (initialValue), current (initialValue)
    {
        smoother.resetToValue (initialValue);
        smootherHoldsCurrent = true;
    }

    /** Non-finite values count as 0. */
    void setTarget (float newTarget) noexcept { target.store (std::isfinite (newTarget) ? newTarget : 0.0f, std::memory_order_relaxed); }
    float getTarget() const noexcept { return target.load (std::memory_order_relaxed); }
    float getCurrentValue() const noexcept { return current; }

    void prepare (double sampleRate) { smoother.prepareToPlay (sampleRate); }
    void setSmoothingTime (float ms) { smoother.setSmoothingTime (ms); }
    float getSmoothingTime() const { return smoother.getSmoothingTime(); }

    /** Writes the block (see the class comment). Audio thread; no allocation. */
    void render (float* out, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        const float t = target.load (std::memory_order_relaxed);

        if (std::abs (t - current) < 0.001f)
        {
            juce::FloatVectorOperations::fill (out, t, numSamples);

            if (! smootherHoldsCurrent || current != t)
                smoother.resetToValue (t);

            current = t;
            smootherHoldsCurrent = true;
            return;
        }

        juce::FloatVectorOperations::fill (out, t, numSamples);
        smoother.smoothBuffer (out, numSamples);
        current = out[numSamples - 1];
        smootherHoldsCurrent = out[numSamples - 1] == smoother.getCurrentValue();
    }

private:
    std::atomic<float> target;
    float current;
    bool smootherHoldsCurrent = false;
    Smoother smoother;
};

} // namespace quor
