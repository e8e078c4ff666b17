#include "dsp_library/stretch/SincResampler.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/HarmonicFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

/** Resamples the source in blocks of the given output sizes (cycled), handing in what the
    resampler asks for each time; the source samples it used come back in `used`. */
std::vector<float> resample (quor::SincResampler& r, const std::vector<float>& source, size_t numOutput,
                             const std::vector<int>& blockSizes, size_t& used, int& allocations)
{
    std::vector<float> out (numOutput);
    used = 0;
    allocations = 0;

    for (size_t done = 0, b = 0; done < numOutput; ++b)
    {
        const auto n = (int) std::min<size_t> ((size_t) blockSizes[b % blockSizes.size()], numOutput - done);
        const auto need = (size_t) r.getSourceNeeded (n);
        const float* in[1] = { source.data() + used };
        float* o[1] = { out.data() + done };
        const quor::test::ScopedAllocationCounter counter;
        const auto written = r.process (in, (int) need, o, 1, n);
        allocations += counter.getNumAllocations();
        EXPECT_EQ (written, n) << "the samples it asked for gave every output";
        used += need;
        done += (size_t) written;
    }

    return out;
}

TEST (SincResampler, ConvertsASineInTuneAndCleanWhateverTheRatioAndTheBlockSizes)
{
    constexpr double sourceRate = 44100.0;
    const auto source = quor::test::harmonicTone (1000.0, 1, sourceRate, 400000);

    struct Row { double outputRate; std::vector<int> blocks; };
    const Row rows[] = {
        { 48000.0, { 512 } }, { 48000.0, { 1, 7, 513, 64 } }, { 96000.0, { 256 } }, { 32000.0, { 100, 3 } },
        { 22050.0, { 512 } }, { 8000.0, { 512 } }, { 192000.0, { 512, 1 } }, { 44100.0, { 512 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.outputRate);
        quor::SincResampler r;
        r.setRatio (sourceRate / row.outputRate);
        const auto numOutput = (size_t) (0.2 * row.outputRate) + 16384;
        size_t used = 0;
        int allocations = 0;
        const auto out = resample (r, source, numOutput, row.blocks, used, allocations);

        EXPECT_EQ (allocations, 0);
        const auto fit = quor::test::fitHarmonics (out.data() + numOutput - 16384, 16384, row.outputRate, 1000.0);
        EXPECT_NEAR (fit.centsFrom (1000.0), 0.0, 0.01);
        EXPECT_LT (fit.noiseAndDistortionDb, -90.0);

        // It reads the source at the ratio: the outputs' span plus the kernel's reach.
        EXPECT_NEAR ((double) used, (numOutput - 1) * r.getRatio() + r.getHalfWidth() + 1, 1.0);
    }
}

TEST (SincResampler, DownsamplingKeepsWhatLiesAboveTheNewNyquistFromFoldingBack)
{
    // 15 kHz at 44.1 kHz converted to 22.05 kHz would fold to 7.05 kHz: it must vanish.
    const auto source = quor::test::harmonicTone (15000.0, 1, 44100.0, 100000);
    quor::SincResampler r;
    r.setRatio (2.0);
    size_t used = 0;
    int allocations = 0;
    const auto out = resample (r, source, 40000, { 512 }, used, allocations);
    double energy = 0.0;

    for (size_t i = 4000; i < out.size(); ++i)
        energy += (double) out[i] * out[i];

    EXPECT_LT (10.0 * std::log10 (energy / (out.size() - 4000) / 0.125), -80.0) << "against the source's power";
}

TEST (SincResampler, HostileRatiosAndSamplesGiveFiniteOutputAndResetStartsAfresh)
{
    const auto source = quor::test::harmonicTone (440.0, 1, 44100.0, 4096);
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<double>::infinity();

    for (const double ratio : { nan, inf, -1.0, 0.0 })
    {
        quor::SincResampler r;
        r.setRatio (ratio);
        EXPECT_EQ (r.getRatio(), 1.0) << ratio;
    }

    // A huge ratio widens the kernel only to its limit, and non-finite samples read as 0.
    quor::SincResampler r;
    r.setRatio (1.0e9);
    EXPECT_LE (r.getHalfWidth(), (int) std::ceil (quor::SincResampler::zeroCrossings * quor::SincResampler::maxFilterRatio / 0.94) + 1);
    std::vector<float> bad (4096, std::numeric_limits<float>::quiet_NaN());
    const float* in[2] = { bad.data(), source.data() };
    std::vector<float> left (8), right (8);
    float* out[2] = { left.data(), right.data() };
    r.setRatio (3.0);
    const auto written = r.process (in, 4096, out, 2, 8);
    EXPECT_EQ (written, 8);

    for (int i = 0; i < written; ++i)
    {
        EXPECT_EQ (left[(size_t) i], 0.0f);
        EXPECT_TRUE (std::isfinite (right[(size_t) i]));
    }

    // After a reset the first output needs the kernel's reach of new source, and none needs nothing.
    r.reset();
    EXPECT_EQ (r.getSourceNeeded (1), r.getHalfWidth() + 1);
    EXPECT_EQ (r.getSourceNeeded (0), 0);
}

} // namespace
