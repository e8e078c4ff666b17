#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace quor
{

/** A one-pole parameter smoother: y = a0 * x - b0 * y[-1], with the pole
    x = exp(-2 * pi * (1000 / ms) / sampleRate), a0 = 1 - x and b0 = -x.

    - A smoothing time of 0 passes values through. Negative, NaN and infinite times count
      as 0 (a negative time would give an unstable pole).
    - Until prepareToPlay gives a sample rate, values pass through unchanged; the time set
      meanwhile is kept and prepareToPlay applies it.
    - Non-finite input values count as 0, so one bad value never poisons the state.

    Thread contract: one spin lock guards every field. setSmoothingTime and prepareToPlay run
    on the message or scripting thread; smooth takes the lock per value and smoothBuffer once
    per block on the audio thread, so the coefficients never tear against a change.
*/
class Smoother
{
public:
    Smoother() = default;

    /** Stores the rate and re-applies the stored smoothing time. A rate that is not a
        positive finite number counts as unknown (values pass through). */
    void prepareToPlay (double newSampleRate)
    {
        const juce::SpinLock::ScopedLockType sl (spinLock);
        sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? (float) newSampleRate : -1.0f;
        applySmoothingTime (smoothTime);
    }

    /** Milliseconds; see the class notes for 0 and invalid values. */
    void setSmoothingTime (float milliseconds)
    {
        const juce::SpinLock::ScopedLockType sl (spinLock);
        applySmoothingTime (milliseconds);
    }

    /** Smooths one value and returns the result (the value itself while inactive). */
    float smooth (float value)
    {
        const juce::SpinLock::ScopedLockType sl (spinLock);

        if (! isSmoothing())
            return value;

        return step (value);
    }

    /** Smooths the samples in place; the same as smooth for each sample in order. */
    void smoothBuffer (float* samples, int numSamples)
    {
        const juce::SpinLock::ScopedLockType sl (spinLock);

        if (! isSmoothing())
            return;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = step (samples[i]);
    }

    /** Sets the filter state (the value the next step starts from). */
    void resetToValue (float value)
    {
        const juce::SpinLock::ScopedLockType sl (spinLock);
        prevValue = currentValue = sanitised (value);
    }

    float getCurrentValue() const     { const juce::SpinLock::ScopedLockType sl (spinLock); return currentValue; }
    float getSmoothingTime() const    { const juce::SpinLock::ScopedLockType sl (spinLock); return smoothTime; }
    float getCoefficient() const      { const juce::SpinLock::ScopedLockType sl (spinLock); return coefficient; }
    bool isActive() const             { const juce::SpinLock::ScopedLockType sl (spinLock); return active; }

    /** True when values are filtered (active and prepared). */
    bool isSmoothingValues() const    { const juce::SpinLock::ScopedLockType sl (spinLock); return isSmoothing(); }

private:
    static float sanitised (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    bool isSmoothing() const noexcept { return active && sampleRate > 0.0f; }

    void applySmoothingTime (float milliseconds) noexcept
    {
        if (! std::isfinite (milliseconds) || milliseconds < 0.0f)
            milliseconds = 0.0f;

        active = milliseconds != 0.0f;
        smoothTime = milliseconds;

        if (sampleRate > 0.0f && active)
        {
            const float x = std::exp (-6.2831855f * (1000.0f / milliseconds) / sampleRate);
            coefficient = x;
            a0 = 1.0f - x;
            b0 = -x;
        }
    }

    float step (float value) noexcept
    {
        const float y = sanitised (value) * a0 - b0 * prevValue;
        currentValue = prevValue = y;
        return y;
    }

    mutable juce::SpinLock spinLock;
    bool active = false;
    float sampleRate = -1.0f;
    float smoothTime = 0.0f;
    float a0 = 0.0f;
    float b0 = 0.0f;
    float currentValue = 0.0f;
    float prevValue = 0.0f;
    float coefficient = 0.0f;
};

} // namespace quor
