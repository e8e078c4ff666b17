#pragma once

#include "project/orvo_clip/ClipCurves.h"

#include <cstdint>

namespace project::orvo_clip
{

/** Sets the two K-weighting filters of ITU-R BS.1770 (the high-shelf pre-filter and the
    RLB high-pass) for a sample rate, derived with the bilinear transform. The high-pass
    keeps the standard's unnormalised numerator 1, -2, 1. */
void designKWeighting (Biquad& shelf, Biquad& highPass, double sampleRate) noexcept;

/** Short-term and integrated loudness from K-weighted power, after ITU-R BS.1770 / EBU R128.

    Powers are summed into 100 ms blocks; the short-term reading is the mean of the last
    30 blocks (3 s); the integrated reading gates overlapping 400 ms blocks (four 100 ms
    blocks) at -70 LUFS and then at 10 LU below their mean, using a histogram of 0.25 LU
    bins so the work per block is constant. Audio thread only.
*/
class LoudnessMeter
{
public:
    static constexpr float silentReading = -60.0f;

    /** blockLength is the number of samples of 100 ms. Resets the readings. */
    void prepare (int blockLength) noexcept;

    void reset() noexcept;

    /** Adds one sample's K-weighted power summed over the channels. A non-finite power is
        left out of its 100 ms block's mean, but its sample still counts towards the block's
        length, so the blocks keep time with the signal (a block of only non-finite powers
        reads as silence). */
    void addPower (double power) noexcept;

    /** addPower for each of a block's powers, in order. */
    void addPowers (const float* powers, int numPowers) noexcept;

    /** addPowers for powers the caller has found all finite already: the same readings,
        without looking for non-finite ones again. */
    void addFinitePowers (const float* powers, int numPowers) noexcept;

    /** How many more samples the current 100 ms block takes (1..blockLength). */
    int getSamplesLeftInBlock() const noexcept { return blockLength - sampleCount; }

    /** The sum of the current 100 ms block's finite powers so far. */
    double getBlockSum() const noexcept { return powerSum; }

    /** addFinitePowers for numPowers (at most getSamplesLeftInBlock()) finite powers that
        the caller has added to getBlockSum() in order, one by one in double, into sum: the
        same readings without going over the powers again. Inline: a piece's only call into
        the meter, nearly always without closing a block. */
    void addFiniteSum (double sum, int numPowers) noexcept
    {
        powerSum = sum;
        countedCount += numPowers;
        sampleCount += numPowers;

        if (sampleCount == blockLength)
            closeBlock();
    }

    float getShortTerm() const noexcept { return shortTerm; }
    float getIntegrated() const noexcept { return integrated; }

private:
    template <bool knownFinite>
    void addRuns (const float* powers, int numPowers) noexcept;
    void closeBlock() noexcept;
    void addBlock (double meanPower) noexcept;
    void updateIntegrated (double gatingBlockPower) noexcept;

    int blockLength = 4800;
    int sampleCount = 0;
    int countedCount = 0; // the block's samples whose power is in powerSum
    double powerSum = 0.0;

    double blockRing[30] {};
    int writeIndex = 0;
    int filled = 0;

    struct Bin
    {
        double power = 0.0;
        int64_t count = 0;
    };

    Bin histogram[320];
    double totalPower = 0.0;
    int64_t totalCount = 0;

    float shortTerm = silentReading;
    float integrated = silentReading;
};

} // namespace project::orvo_clip
