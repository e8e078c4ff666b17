#include "project/orvo_clip/TruePeakMeter.h"
#include "project/tests/SimdPathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using project::orvo_clip::TruePeakMeter;

/** The output meter written one sample at a time: a 16-sample ring per channel, three
    12-tap phases summed in tap order, the reading the largest of the sample 5 back and the
    phases' magnitudes. A mono sample leaves the right ring as it is. */
class PlainMeter
{
public:
    float push (float left, float right, bool twoChannels)
    {
        static const float phase0[12] = { -0.00288301f, 0.01092228f, -0.02918157f, 0.06721681f, -0.15975425f, 0.8963210f,
                                          0.28758606f, -0.10146075f, 0.04470519f, -0.01836015f, 0.00598369f, -0.0010953f };
        static const float phase1[12] = { -0.00262147f, 0.01157652f, -0.03292259f, 0.07761063f, -0.17845514f, 0.62481207f,
                                          0.62481207f, -0.17845514f, 0.07761063f, -0.03292259f, 0.01157652f, -0.00262147f };
        const auto finite = [] (float v) { return std::isfinite (v) ? v : 0.0f; };
        index = (index + 1) & 15;
        ring[0][index] = finite (left);

        if (twoChannels)
            ring[1][index] = finite (right);

        float reading = 0.0f;

        for (int c = 0; c < (twoChannels ? 2 : 1); ++c)
        {
            const auto h = [&] (int k) { return ring[c][(index - k) & 15]; };
            float sums[3] = {};

            for (int k = 0; k < 12; ++k)
            {
                sums[0] += phase0[k] * h (k);
                sums[1] += phase1[k] * h (k);
                sums[2] += phase0[11 - k] * h (k);
            }

            const auto peak = std::max ({ std::abs (h (5)), std::abs (sums[0]), std::abs (sums[1]), std::abs (sums[2]) });
            reading = std::max (reading, finite (peak));
        }

        return reading;
    }

private:
    float ring[2][16] {};
    int index = 0;
};

class TruePeakMeterOnEachPath : public simd_path_test::OnEachSimdPath
{
};

TEST_P (TruePeakMeterOnEachPath, ABlocksReadingIsTheLargestOfThePlainMetersReadings)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.5f, 1.5f);
    auto meter = std::make_unique<TruePeakMeter>();
    meter->prepare();
    PlainMeter plain;
    const int lengths[] = { 1, 7, 8, 9, 16, 31, 256, 257, 600, 3 };

    for (int block = 0; block < 60; ++block)
    {
        const int n = lengths[block % std::size (lengths)];
        // Stereo and mono blocks in turn, so the right ring stands still for a while and
        // is then read again.
        const bool two = (block / 3) % 2 == 0;
        std::vector<float> left ((size_t) n), right ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = dist (rng);
            right[(size_t) i] = 0.3f * dist (rng);

            if (block == 20 && i == 0)
                left[0] = std::numeric_limits<float>::quiet_NaN();

            if (block == 30)
                right[(size_t) i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max(); // the sums overflow
        }

        float expected = 0.0f;

        for (int i = 0; i < n; ++i)
            expected = std::max (expected, plain.push (left[(size_t) i], right[(size_t) i], two));

        ASSERT_EQ (meter->measure (left.data(), right.data(), n, two), expected) << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (BothPaths, TruePeakMeterOnEachPath, BOTH_SIMD_PATHS);
} // namespace
