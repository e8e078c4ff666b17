/*
 * Picks the tempo by elimination; zero, negative and NaN values all fail the > 0 test and count as
 * missing.
 */
#include "tools/text/TempoRule.h"

namespace quor
{

double chooseTempo (double hostBpm, double internalBpm, bool preferInternalTempo, int clockMode) noexcept
{
    const bool hasHost = hostBpm > 0.0;
    const bool hasInternal = internalBpm > 0.0;

    if (! hasHost && ! hasInternal)
        return 120.0;

    if (! hasInternal)
        return hostBpm;

    if (! hasHost)
        return internalBpm;

    // Both tempos are set here: host 120, internal 90, mode 3 give 90 with the flag.
    const bool modeUsesInternal = clockMode == 2 || clockMode == 3 || clockMode == 5;
    return preferInternalTempo && modeUsesInternal ? internalBpm : hostBpm;
}

} // namespace quor
