#pragma once

#include "nodeflow/core/Error.h"

#include <cmath>
#include <limits>

namespace nodeflow
{

/** The sample rates a node hands to a processor whose buffers are sized by the rate (JUCE's
    reverb, delay lines and chorus): above 0 and at most maxRate. JUCE computes some of those
    sizes in int (the reverb's overflow above about 1.31 MHz and crash in its clear) and
    others as rate times a time, so a rate beyond the range must never reach them.

    A node that gets a rate outside the range prepares its processor at the nearest rate in
    it, outputs silence and throws the rate error from its prepare (the network registers it
    for the node). Plain functions; any thread. */
namespace ProcessorRate
{
    constexpr double maxRate = 768000.0;

    inline bool isUsable (double sampleRate) noexcept
    {
        return std::isfinite (sampleRate) && sampleRate > 0.0 && sampleRate <= maxRate;
    }

    /** The rate limited to the range (a rate that is no number gives 44.1 kHz). */
    inline double limit (double sampleRate) noexcept
    {
        if (! std::isfinite (sampleRate) && ! std::isinf (sampleRate))
            return 44100.0;

        return sampleRate > maxRate ? maxRate : (sampleRate > 0.0 ? sampleRate : 1.0);
    }

    /** "Samplerate mismatch" with the rate found (in whole hertz, at most the int range) and
        the highest rate allowed. */
    inline Error makeError (double sampleRate) noexcept
    {
        const auto found = std::isfinite (sampleRate) ? sampleRate : 0.0;
        const auto clipped = juce::jlimit (0.0, (double) std::numeric_limits<int32_t>::max(), found);
        return Error { Error::SampleRateMismatch, (int32_t) maxRate, (int32_t) clipped };
    }
}

} // namespace nodeflow
