#pragma once

namespace quor
{

/** The tempo the clock runs at, in beats per minute: the host tempo when there is one,
    else the internal tempo, else 120. With both set the internal tempo wins only when the
    clock prefers it (its flag is set) and its mode is 2, 3 or 5. */
double chooseTempo (double hostBpm, double internalBpm, bool preferInternalTempo, int clockMode) noexcept;

} // namespace quor
