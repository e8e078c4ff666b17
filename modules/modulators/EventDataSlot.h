#pragma once

#include "nodeflow/routing/EventDataStorage.h"

#include <cmath>
#include <cstdint>

namespace quor
{

/** The slot attribute of the event-data modulators: stored 0 to 16 (16 reads the same
    entries as slot 0, like a writer's slot 16). */
namespace event_data_slot
{
/** Zero, subnormal and non-finite values count as 0; the value is truncated, its low eight
    bits taken as an unsigned number and limited to 16 (so 20 and -1 store 16). */
inline uint8_t fromAttribute (float value) noexcept
{
    if (! std::isnormal (value))
        return 0;

    // Truncation of a float beyond the int range is undefined: limit first (keeps the low bits of every int).
    const double t = std::trunc ((double) value);
    const auto wide = (long long) (t > 9.0e18 ? 9.0e18 : (t < -9.0e18 ? -9.0e18 : t));
    const auto low = (uint8_t) (wide & 0xff);
    return low > 16 ? (uint8_t) 16 : low;
}

/** Zero, subnormal and non-finite values count as 0; the rest is clamped to 0..1. */
inline float defaultFromAttribute (float value) noexcept
{
    return std::isnormal (value) ? (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value)) : 0.0f;
}
} // namespace event_data_slot

} // namespace quor
