#pragma once

#include <cmath>

namespace nodeflow::core
{

/** A linear ramp in single precision: the value applied now, where it goes, and how (the
    gain's per-voice smoothing and the table's fade share it). Plain 32-bit fields, so a
    parameter thread may retarget it between two samples without a lock.
*/
struct LinearRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    float stepFactor = 0.0f;
    int numSteps = 0;
    int stepsLeft = 0;

    /** The step count of ms milliseconds at the rate (rounded to the nearest integer) and
        its inverse (0 without steps); both 0 for a rate that is not above 0. */
    void setLength (double ms, double sampleRate) noexcept
    {
        numSteps = sampleRate > 0.0 ? (int) std::nearbyint (ms / (1000.0 / sampleRate)) : 0;
        stepFactor = numSteps > 0 ? 1.0f / (float) numSteps : 0.0f;

        if (numSteps < 0)
            numSteps = 0;
    }

    /** Starts a ramp to t over numSteps samples (at once without steps). */
    void rampTo (float t) noexcept
    {
        target = t;

        if (numSteps != 0)
            step = (target - current) * stepFactor;
        else
        {
            current = target;
            step = 0.0f;
        }

        stepsLeft = numSteps;
    }

    /** Jumps to the value: no ramp runs afterwards. */
    void setValue (float v) noexcept
    {
        current = target = v;
        step = 0.0f;
        stepsLeft = 0;
    }

    bool isRamping() const noexcept { return stepsLeft > 0; }

    /** The value of this sample; the ramp moves on. */
    float next() noexcept
    {
        const auto v = current;

        if (stepsLeft > 0)
        {
            --stepsLeft;
            current += step;
        }

        return v;
    }
};

} // namespace nodeflow::core
