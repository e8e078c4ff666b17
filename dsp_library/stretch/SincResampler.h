#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace quor
{

/** Streaming rate conversion with a Kaiser-windowed sinc: one or two channels, any ratio
    of source samples per output sample, the phase carried from block to block so the
    pitch is exact whatever the block sizes.

    Each output sample at source position p is the sum of the source samples within
    zeroCrossings of p (in units of the kernel's cutoff), weighted by the kernel read from a
    table. Downsampling (ratio above 1) lowers the cutoff by the ratio (so nothing above the
    new Nyquist folds back), which widens the kernel; beyond maxFilterRatio the kernel stays
    at that width (the stretcher's callers never reach it).

    The output trails the source by nothing: the caller hands in the source samples
    getSourceNeeded asks for, which reach zeroCrossings samples past the last output's
    position.

    Thread contract: no call allocates, locks or throws; one thread at a time.
*/
class SincResampler
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int zeroCrossings = 16;      // kernel half-width, at the cutoff
    static constexpr double maxFilterRatio = 16.0; // the widest kernel

    SincResampler() noexcept;

    /** Source samples per output sample (other than positive and finite: 1). Keeps the
        phase and the history, so a ratio change mid-stream is seamless. */
    void setRatio (double sourcePerOutput) noexcept;
    double getRatio() const noexcept { return ratio; }

    /** Forgets the history and the phase (the next source sample is position 0). */
    void reset() noexcept;

    /** How many more source samples the next numOutput outputs need. */
    int getSourceNeeded (int numOutput) const noexcept;

    /** Takes numSource source samples per channel and writes outputs while the source it
        holds reaches far enough, at most maxOutput; returns how many it wrote. Source
        samples it cannot use yet are kept (none are dropped). */
    int process (const float* const* source, int numSource, float* const* output, int numChannels, int maxOutput) noexcept;

    /** The weight of a sample at the distance (in samples) from a position read at the
        full rate (no downsampling), for reading a signal between its samples: the weights
        of the samples within fractionalReach of the position sum to about 1. */
    static float fractionalWeight (double distance) noexcept;
    static constexpr int fractionalReach = zeroCrossings + 1;

    /** The kernel's reach in source samples on either side of an output. */
    int getHalfWidth() const noexcept { return halfWidth; }

private:
    float interpolate (int channel, double position) const noexcept;

    static constexpr int historySize = 1024; // a power of two above twice the widest reach
    static constexpr int tableResolution = 512;

    double ratio = 1.0;
    double scale = 1.0; // the cutoff relative to the source's Nyquist
    int halfWidth = zeroCrossings + 1;

    std::array<std::array<float, historySize>, maxChannels> history {};
    juce::int64 numReceived = 0; // source samples taken so far
    double readPosition = 0.0;   // source position of the next output

    /** The kernel (a sinc windowed by a Kaiser window) at distances 0 ... zeroCrossings in
        steps of 1 / tableResolution, shared by every instance. */
    static const std::array<float, zeroCrossings * tableResolution + 2>& kernelTable() noexcept;
};

} // namespace quor
