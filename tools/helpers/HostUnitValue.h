#pragma once

#include <cmath>

namespace quor
{

/** A normalised parameter value from a host, inside 0..1: a value past an end (an infinity
    included) is at that end, and NaN, which names no value, is 0. The VST3 contract keeps values
    in 0..1, but a careless host sends others; every parameter a host sets reads them this way,
    so that what the host shows, the sound and the saved state agree.

    Real-time safe: no allocation, no lock.
*/
inline float hostUnitValue (float normalisedValue) noexcept
{
    if (std::isnan (normalisedValue))
        return 0.0f;

    return normalisedValue < 0.0f ? 0.0f : (normalisedValue > 1.0f ? 1.0f : normalisedValue);
}

} // namespace quor
