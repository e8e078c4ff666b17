#pragma once

#include "project/orvo_clip/StereoOversampler.h"

#include <array>
#include <memory>

namespace project::orvo_clip
{

/** The clipper's eight oversamplers (polyphase IIR and equiripple FIR, at 2, 4, 8 and 16
    times) with the latency compensation of each.

    Each runs JUCE's oversampling stages (see StereoOversampler), which leave a fractional
    latency L (in host samples). Each entry stores the
    delay that tops the clip path up to a whole number of host samples N: an integer delay D
    (the dry alignment, in oversampled samples) plus a 12-tap fractional-delay filter of
    5 + frac samples, so that L + (D + 5 + frac) / F = N.

    Built on the message thread by build(), which allocates; the audio thread only reads
    entries and calls the oversamplers' reset and processing.
*/
class OversamplerBank
{
public:
    static constexpr int numFirTaps = 12;
    /** The highest factor is 1 << maximumFactorIndex. */
    static constexpr int maximumFactorIndex = 4;

    struct Entry
    {
        std::unique_ptr<StereoOversampler> oversampler;
        int factor = 1;
        int maximumBlockLength = 0;        // host samples one call may process
        double uncompensatedLatency = 0.0; // L, host samples
        int pathLatency = 0;               // N, host samples
        int integerDelay = 0;              // D, oversampled samples
        bool fractional = false;
        double fractionalDelay = 0.0;      // frac, oversampled samples
        std::array<double, numFirTaps> fir {};
    };

    OversamplerBank() = default;
    // The oversamplers point at the bank's scratch.
    OversamplerBank (const OversamplerBank&) = delete;
    OversamplerBank& operator= (const OversamplerBank&) = delete;

    /** Rebuilds all eight entries. Each takes blocks of up to maximumBlockLength host
        samples, or of maximumOversampledLength / factor where that is fewer: the shared
        scratch holds maximumOversampledLength up-sampled samples per channel (its largest
        signal) however high the factor, and never more than
        StereoOversampler::largestBlockLength; callers split longer blocks at an entry's
        maximumBlockLength. */
    void build (int maximumBlockLength, int maximumOversampledLength);

    /** kind 0 polyphase IIR, 1 equiripple FIR ("LinearPhase"); factorIndex 1..4 for 2..16 times. */
    Entry& get (int kind, int factorIndex) noexcept { return entries[(size_t) kind][(size_t) factorIndex - 1]; }
    const Entry& get (int kind, int factorIndex) const noexcept { return entries[(size_t) kind][(size_t) factorIndex - 1]; }

    bool isBuilt() const noexcept { return entries[0][0].oversampler != nullptr; }

    void resetAll() noexcept;

    /** The bytes the shared scratch holds. */
    size_t getScratchBytes() const noexcept { return scratch.getNumBytes(); }

    /** The least-squares 12-tap fit to a pure delay of `delay` samples over 0..band
        (band as a fraction of the sample rate), normalised to unit gain at 0 Hz. */
    static std::array<double, numFirTaps> designFractionalDelay (double delay, double band);

private:
    // One block runs one oversampler: all eight work in one scratch (see
    // StereoOversampler::Scratch) instead of one each.
    StereoOversampler::Scratch scratch;
    std::array<std::array<Entry, 4>, 2> entries;
};

} // namespace project::orvo_clip
