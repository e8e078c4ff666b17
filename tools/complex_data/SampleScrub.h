#pragma once

#include <cmath>

namespace quor::complex_data
{

/** A sample that is NaN, infinite or denormal becomes 0; every other value passes
    unchanged. Shared data is scrubbed this way wherever a value enters it from
    outside or leaves it for a display. Real-time safe. */
inline float scrubSample (float v) noexcept
{
    return std::isnormal (v) ? v : 0.0f;
}

inline void scrubSamples (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = scrubSample (data[i]);
}

} // namespace quor::complex_data
