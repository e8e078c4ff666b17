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

    /** The lowest rate JUCE's reverb is set to: its shortest all-pass (225 samples at
        44.1 kHz) keeps at least one sample; below about 196 Hz it gets none and the reverb
        divides by zero. */
    constexpr double minReverbRate = 200.0;

    /** The rate to set a juce::Reverb to for the given rate: limited to the range, and never
        below minReverbRate. Every owner of a juce::Reverb sets its rate through this. */
    inline double limitForReverb (double sampleRate) noexcept
    {
        const auto r = limit (sampleRate);
        return r < minReverbRate ? minReverbRate : r;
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
