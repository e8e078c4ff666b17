#include "project/orvo_clip/LoudnessMeter.h"
#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace project::orvo_clip
{

void designKWeighting (Biquad& shelf, Biquad& highPass, double fs) noexcept
{
    constexpr double pi = 3.141592653589793;

    {
        const auto f0 = std::min (0.42 * fs, 1681.974450955533);
        const auto K = std::tan (pi * f0 / fs);
        constexpr double Q = 0.7071752369554196;
        const auto Vh = std::pow (10.0, 0.19999219269866736);
        const auto Vb = std::pow (Vh, 0.4996667741545416);
        const auto a0 = 1.0 + K / Q + K * K;
        shelf.b0 = (Vh + Vb * K / Q + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - Vh) / a0;
        shelf.b2 = (Vh - Vb * K / Q + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / Q + K * K) / a0;
    }

    {
        const auto f0 = std::min (0.42 * fs, 38.13547087602444);
        const auto K = std::tan (pi * f0 / fs);
        constexpr double Q = 0.5003270373238773;
        const auto a0 = 1.0 + K / Q + K * K;
        // BS.1770 gives this numerator as 1, -2, 1 without the a0 normalisation; dividing it
        // by a0 would read every signal about 0.04 LU low.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        highPass.a2 = (1.0 - K / Q + K * K) / a0;
    }
}

namespace loudness_meter_detail
{
inline double toLufs (double power) noexcept { return 10.0 * std::log10 (power) - 0.691; }
} // namespace loudness_meter_detail

void LoudnessMeter::prepare (int newBlockLength) noexcept
{
    blockLength = std::max (1, newBlockLength);
    reset();
}

void LoudnessMeter::reset() noexcept
{
    sampleCount = 0;
    countedCount = 0;
    powerSum = 0.0;
    std::fill (std::begin (blockRing), std::end (blockRing), 0.0);
    writeIndex = 0;
    filled = 0;
    std::fill (std::begin (histogram), std::end (histogram), Bin {});
    totalPower = 0.0;
    totalCount = 0;
    shortTerm = silentReading;
    integrated = silentReading;
}

void LoudnessMeter::addPower (double power) noexcept
{
    // A non-finite power would stay in the readings until a reset: it is left out of the
    // block's mean, but its sample still takes its place in the block.
    if (std::isfinite (power))
    {
        powerSum += power;
        ++countedCount;
    }

    if (++sampleCount == blockLength)
        closeBlock();
}

void LoudnessMeter::addPowers (const float* powers, int numPowers) noexcept { addRuns<false> (powers, numPowers); }

void LoudnessMeter::addFinitePowers (const float* powers, int numPowers) noexcept { addRuns<true> (powers, numPowers); }

template <bool knownFinite>
void LoudnessMeter::addRuns (const float* powers, int numPowers) noexcept
{
    using vector_ops::allFinite;

    for (int i = 0; i < numPowers;)
    {
        // Up to the end of the 100 ms block: a plain running sum.
        const int run = std::min (numPowers - i, blockLength - sampleCount);
        auto sum = powerSum;
        int counted = 0;

        // Nearly always every power is finite: then the sum runs without a test per power
        // (the same additions in the same order), four powers converted at once.
        if (knownFinite || allFinite (powers + i, run))
        {
            int j = i;

            for (; j + 4 <= i + run; j += 4)
            {
                const auto four = vector_ops::toDoubles (powers + j);
                sum += four[0];
                sum += four[1];
                sum += four[2];
                sum += four[3];
            }

            for (; j < i + run; ++j)
                sum += (double) powers[j];

            counted = run;
        }
        else
        {
            for (int j = i; j < i + run; ++j)
            {
                const double power = powers[j];

                if (std::isfinite (power))
                {
                    sum += power;
                    ++counted;
                }
            }
        }

        powerSum = sum;
        countedCount += counted;
        sampleCount += run;
        i += run;

        if (sampleCount == blockLength)
            closeBlock();
    }
}

void LoudnessMeter::closeBlock() noexcept
{
    // The mean of the powers that counted (all of them but for non-finite ones); a block
    // with none reads as silence.
    const auto mean = countedCount > 0 ? powerSum / countedCount : 0.0;
    powerSum = 0.0;
    sampleCount = 0;
    countedCount = 0;
    addBlock (mean);
}

void LoudnessMeter::addBlock (double meanPower) noexcept
{
    using loudness_meter_detail::toLufs;

    blockRing[writeIndex] = meanPower;
    writeIndex = (writeIndex + 1) % 30;
    filled = std::min (filled + 1, 30);

    double sum = 0.0;

    for (int i = 0; i < filled; ++i)
        sum += blockRing[i];

    const auto m = sum / std::max (filled, 1);
    shortTerm = m > 1.0e-12 ? (float) toLufs (m) : silentReading;

    if (filled < 4)
        return;

    double gating = 0.0;

    for (int i = 1; i <= 4; ++i)
        gating += blockRing[(writeIndex - i + 30) % 30];

    updateIntegrated (gating / 4.0);
}

void LoudnessMeter::updateIntegrated (double e) noexcept
{
    using loudness_meter_detail::toLufs;

    const auto blockLoudness = toLufs (std::max (e, 1.0e-12));

    if (blockLoudness <= -70.0)
        return;

    const auto bin = std::clamp ((int) std::floor ((blockLoudness + 70.0) * 4.0), 0, 319);
    histogram[bin].power += e;
    histogram[bin].count += 1;
    totalPower += e;
    totalCount += 1;

    const auto relativeGate = toLufs (std::max (totalPower / (double) totalCount, 1.0e-12)) - 10.0;
    const auto firstBin = std::clamp ((int) std::floor ((relativeGate + 70.0) * 4.0), 0, 319);

    double gatedPower = 0.0;
    int64_t gatedCount = 0;

    for (int i = firstBin; i < 320; ++i)
    {
        if (histogram[i].count == 0)
            continue;

        gatedPower += histogram[i].power;
        gatedCount += histogram[i].count;
    }

    if (gatedCount == 0)
        return;

    integrated = (float) std::clamp (toLufs (std::max (gatedPower / (double) gatedCount, 1.0e-12)), -60.0, 12.0);
}

} // namespace project::orvo_clip
