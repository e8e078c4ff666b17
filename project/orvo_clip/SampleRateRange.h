#pragma once

namespace project::orvo_clip
{

/** The sample rates the clipper and its limiter run at.

    Every length and coefficient the clipper derives from its rate (the loudness block, the
    fade, the display decimation, the K-weighting, the limiter's release, the smoothing) is
    meant for an audio rate: an infinite or huge rate saturates the lengths at the int range
    and gives a release of 0 (the gain would never recover), a rate of a few hertz or less
    gives infinite times. So the range is bounded at both ends: above 1 kHz (the limiter's
    floor for its release) and at most 1.536 MHz (four times the highest rate the engine's own
    oversampling aims at, and the highest its audio format stores). A rate outside it, or one
    that is no number, runs as 48 kHz. */
namespace SampleRateRange
{
    constexpr double lowestExcluded = 1000.0;
    constexpr double highest = 1536000.0;
    constexpr double fallback = 48000.0;

    /** The rate when it is within the range, else the fallback (NaN compares false). */
    constexpr double usable (double sampleRate) noexcept
    {
        return sampleRate > lowestExcluded && sampleRate <= highest ? sampleRate : fallback;
    }
}

} // namespace project::orvo_clip
