#include "project/orvo_clip/TruePeakMeter.h"
#include "project/tests/SimdPathTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using project::orvo_clip::TruePeakMeter;

/** The output meter written one sample at a time: a 16-sample ring per channel; phases 0
    and 2 (mirror images) read from the sums of the folded history,
    A = sum (t_k + t_(11-k)) (x[-k] + x[-(11-k)]) and D = sum (t_k - t_(11-k)) (x[-k] - x[-(11-k)])
    over k = 0..5 in tap order, as (|A| + |D|) / 2, and phase 1 (its own mirror image) from
    sum t_k (x[-k] + x[-(11-k)]); the reading the largest of the sample 5 back and those, 0 where
    a sum is not finite. A mono sample leaves the right ring as it is. */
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
            float a = 0.0f, d = 0.0f, middle = 0.0f;

            for (int k = 0; k < 6; ++k)
            {
                const float u = h (k) + h (11 - k), v = h (k) - h (11 - k);
                a += (phase0[k] + phase0[11 - k]) * u;
                d += (phase0[k] - phase0[11 - k]) * v;
                middle += phase1[k] * u;
            }

            const float pair = std::abs (a) + std::abs (d);
            const auto peak = std::max ({ std::abs (h (5)), 0.5f * pair, std::abs (middle) });

            if (pair + std::abs (middle) <= std::numeric_limits<float>::max())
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

TEST_P (TruePeakMeterOnEachPath, AReadingLiesWithinItsBoundOfTheExactReading)
{
    // Against the three plain 12-tap phases in long double with the same taps, one sample at
    // a time, over noise at four scales, alternating full-scale samples and lone spikes: each
    // reading within readingBound times the largest magnitude it reads, a bound far below the
    // 0.01 dB the meter is shown to.
    static const float phase0[12] = { -0.00288301f, 0.01092228f, -0.02918157f, 0.06721681f, -0.15975425f, 0.8963210f,
                                      0.28758606f, -0.10146075f, 0.04470519f, -0.01836015f, 0.00598369f, -0.0010953f };
    static const float phase1[12] = { -0.00262147f, 0.01157652f, -0.03292259f, 0.07761063f, -0.17845514f, 0.62481207f,
                                      0.62481207f, -0.17845514f, 0.07761063f, -0.03292259f, 0.01157652f, -0.00262147f };
    const double bound = TruePeakMeter::readingBound;
    EXPECT_GT (bound, 1.0e-7);
    EXPECT_LT (bound, 1.0e-6);

    std::mt19937 rng (17);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<std::vector<float>> signals;

    for (const float scale : { 1.0e-3f, 1.0f, 4.0f, 1.0e3f })
    {
        std::vector<float> x (3000);

        for (auto& v : x)
            v = scale * dist (rng);

        signals.push_back (x);
    }

    std::vector<float> alternating (600), spikes (600, 0.0f);

    for (size_t i = 0; i < alternating.size(); ++i)
    {
        alternating[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (i % 7 == 0 ? 0.5f : 1.0f);
        spikes[i] = i % 17 == 0 ? dist (rng) : 0.0f;
    }

    signals.push_back (alternating);
    signals.push_back (spikes);
    double worst = 0.0;

    for (const auto& x : signals)
    {
        auto meter = std::make_unique<TruePeakMeter>();
        meter->prepare();

        for (size_t i = 0; i < x.size(); ++i)
        {
            const auto reading = meter->measure (&x[i], &x[i], 1, false);
            const auto at = [&x, i] (size_t back) { return back <= i ? (long double) x[i - back] : 0.0L; };
            long double exact = std::abs (at (5)), peak = 0.0L;

            for (size_t k = 0; k < 12; ++k)
                peak = std::max (peak, std::abs (at (k)));

            long double sums[3] {};

            for (size_t k = 0; k < 12; ++k)
            {
                sums[0] += (long double) phase0[k] * at (k);
                sums[1] += (long double) phase1[k] * at (k);
                sums[2] += (long double) phase0[11 - k] * at (k);
            }

            for (const auto sum : sums)
                exact = std::max (exact, std::abs (sum));

            const auto distance = std::abs ((long double) reading - exact);
            ASSERT_LE (distance, (long double) bound * peak) << "sample " << i << ", reading " << reading;

            if (peak > 0.0L)
                worst = std::max (worst, (double) (distance / peak));
        }
    }

    std::printf ("true-peak meter: largest distance %.3g of the window's peak (bound %.3g)\n", worst, bound);
    EXPECT_GT (worst, 0.0);
}

INSTANTIATE_TEST_SUITE_P (BothPaths, TruePeakMeterOnEachPath, BOTH_SIMD_PATHS);
} // namespace
