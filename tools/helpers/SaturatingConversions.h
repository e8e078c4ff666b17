#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace quor
{

/** The value's integer conversion, saturating for floating-point numbers: one beyond the int
    range gives the nearest end and not-a-number gives 0, where the plain cast would be
    undefined. A 64-bit integer keeps its low 32 bits as before (colours such as 0xFF00FF00
    are written that way). */
inline int toIntSaturating (const juce::var& v) noexcept
{
    if (v.isDouble())
    {
        const double d = v;

        if (std::isnan (d))
            return 0;

        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
    }

    return (int) v;
}

/** A double's 64-bit integer conversion (towards zero), saturating: beyond the range gives the
    nearest end and not-a-number gives 0, where the plain cast would be undefined. */
inline juce::int64 toInt64Saturating (double d) noexcept
{
    if (std::isnan (d))
        return 0;

    // 2^63 is exactly representable; anything at or beyond it saturates.
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<juce::int64>::max();

    if (d <= -9223372036854775807.0)
        return std::numeric_limits<juce::int64>::min();

    return (juce::int64) d;
}

inline juce::int64 toInt64Saturating (const juce::var& v) noexcept
{
    if (v.isDouble())
        return toInt64Saturating ((double) v);

    return (juce::int64) v;
}

/** The value's integer conversion for a position, a count or a character code: NaN gives 0,
    and a double or a 64-bit integer beyond the int range gives the nearest end (where
    toIntSaturating keeps a 64-bit integer's low 32 bits, so 4294967296 would be 0). */
inline int toIntClamped (const juce::var& v) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                               toInt64Saturating (v));
}

/** A double narrowed to float without the undefined behaviour of an out-of-range cast:
    magnitudes beyond the float range become infinities, NaN stays NaN. */
inline float toFloatNarrowing (double d) noexcept
{
    constexpr double largest = (double) std::numeric_limits<float>::max();

    if (d > largest)
        return std::numeric_limits<float>::infinity();

    if (d < -largest)
        return -std::numeric_limits<float>::infinity();

    return (float) d;
}

} // namespace quor
