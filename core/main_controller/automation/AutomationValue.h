#pragma once

#include <cmath>

namespace quor
{

/** Every value that enters an automation target passes here first: not-a-number, infinite
    and denormal values (also those that only become infinite or denormal as a float)
    become 0. Real-time safe. */
inline float sanitiseAutomationValue (double v) noexcept
{
    const auto f = (float) v;
    return std::isnormal (f) ? f : 0.0f;
}

} // namespace quor
