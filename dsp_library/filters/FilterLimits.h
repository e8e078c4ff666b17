#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace quor
{

/** The ranges every filter parameter is held to before it reaches a filter sub-type, shared
    by the multi-channel filter and the filter banks.

    Frequency 20 ... 20000 Hz; Q 0.3 ... 9.999 (the top stays below 10, where the
    state-variable filter would lose its damping); gain 18 at most (a linear factor).
*/
struct FilterLimits
{
    static constexpr double minFrequency = 20.0;
    static constexpr double maxFrequency = 20000.0;
    static constexpr double frequencySpan = maxFrequency - minFrequency;
    static constexpr double minQ = 0.3;
    static constexpr double maxQ = 9.999;
    static constexpr double minGain = -18.0;
    static constexpr double maxGain = 18.0;

    static double limitRange (double value, double minimum, double maximum) noexcept
    {
        return juce::jlimit (minimum, maximum, value);
    }

    static double limitFrequency (double f) noexcept { return limitRange (f, minFrequency, maxFrequency); }
    static double limitQ (double q) noexcept { return limitRange (q, minQ, maxQ); }
    static double limitGain (double gain) noexcept { return limitRange (gain, minGain, maxGain); }

    /** The frequency under modulation: the offset moves the frequency on the normalised
        20 ... 20000 Hz scale, the factor scales it there; the result is limited. */
    static double modulateFrequency (double f, double offset, double factor) noexcept
    {
        return limitFrequency (minFrequency + ((f - minFrequency) / frequencySpan + offset) * factor * frequencySpan);
    }
};

/** A sample that is NaN or infinite enters a filter as silence, before it can reach any
    recursive state. */
inline float finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

} // namespace quor
