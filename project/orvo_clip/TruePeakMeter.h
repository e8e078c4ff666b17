#pragma once

#include "project/orvo_clip/CpuFeatures.h"

namespace project::orvo_clip
{

/** The output meter's true peak: each channel interpolated 4 times (three phases of 12 taps,
    single precision), read as the largest magnitude among a sample 5 back and the three
    phases around it. A block is measured in one pass per channel, eight samples at a time.
    Phases 0 and 2 are mirror images and phase 1 is its own, so the sums run over the folded
    history x[-k] + x[-(11 - k)] and x[-k] - x[-(11 - k)] (k = 0..5), each added up in tap order
    as a per-sample filter would: half the multiplies of three plain sums. A reading lies
    within readingBound times the largest magnitude among the 12 samples it reads of the exact
    reading (that of the same taps in exact arithmetic).

    Audio thread only; no allocation.
*/
class TruePeakMeter
{
public:
    static constexpr int chunkLength = 256;

    /** See the class comment: about 7.1e-7. */
    static const double readingBound;

    /** Takes the instruction set (chosenSimdPath()) and clears the histories. */
    void prepare() noexcept;

    void clear() noexcept;

    /** The largest reading over the samples of the block. A non-finite sample counts as
        silence; a reading whose sums overflow (samples near the largest float) is skipped. With one channel only the left is read
        and the right history keeps the last 16 samples it had, in a ring that goes on
        turning. */
    float measure (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
    {
        // Straight into the instruction set's build, with the arguments in registers, where
        // runOnSimdPath's closure had them stored first and a wrapper made a call more.
#if QUOR_ORVO_AVX_DISPATCH
        if (path == SimdPath::avx)
            return measureOnAvx (left, right, numSamples, twoChannels);
#endif
        return measureOnSse2 (left, right, numSamples, twoChannels);
    }

private:
    QUOR_ORVO_AVX_TARGET float measureOnAvx (const float* left, const float* right, int numSamples, bool twoChannels) noexcept;
    float measureOnSse2 (const float* left, const float* right, int numSamples, bool twoChannels) noexcept;
    /** The block in chunks, built for path (its vectors are that path's: see vector_ops::On). */
    template <SimdPath path>
    [[gnu::always_inline]] float measureAll (const float* left, const float* right, int numSamples, bool twoChannels) noexcept;

    static constexpr int kept = 16;

    template <SimdPath path>
    [[gnu::always_inline]] float measureChunk (const float* left, const float* right, int n, bool twoChannels) noexcept;

    SimdPath path = chosenSimdPath();
    float history[2][kept + chunkLength + 8] {};
};

} // namespace project::orvo_clip
