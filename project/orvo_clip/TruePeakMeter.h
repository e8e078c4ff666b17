#pragma once

#include "project/orvo_clip/CpuFeatures.h"

namespace project::orvo_clip
{

/** The output meter's true peak: each channel interpolated 4 times (three phases of 12 taps,
    single precision), read as the largest magnitude among a sample 5 back and the three
    phases around it. A block is measured in one pass per channel, four or eight samples at a
    time, each sum added up in tap order as a per-sample filter would.

    Audio thread only; no allocation.
*/
class TruePeakMeter
{
public:
    static constexpr int chunkLength = 256;

    /** Takes the instruction set (chosenSimdPath()) and clears the histories. */
    void prepare() noexcept;

    void clear() noexcept;

    /** The largest reading over the samples of the block. A non-finite sample counts as
        silence; a reading that overflows is skipped. With one channel only the left is read
        and the right history keeps the last 16 samples it had, in a ring that goes on
        turning. */
    float measure (const float* left, const float* right, int numSamples, bool twoChannels) noexcept;

private:
    static constexpr int kept = 16;

    float measureChunk (const float* left, const float* right, int n, bool twoChannels) noexcept;

    SimdPath path = chosenSimdPath();
    float history[2][kept + chunkLength + 8] {};
};

} // namespace project::orvo_clip
