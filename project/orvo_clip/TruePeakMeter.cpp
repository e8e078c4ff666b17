#include "project/orvo_clip/TruePeakMeter.h"

#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace project::orvo_clip
{

namespace true_peak_meter_detail
{
using namespace vector_ops;

// The three phases; phase 2 is phase 0 reversed.
constexpr float phase0[12] = { -0.00288301f, 0.01092228f, -0.02918157f, 0.06721681f, -0.15975425f, 0.8963210f,
                               0.28758606f, -0.10146075f, 0.04470519f, -0.01836015f, 0.00598369f, -0.0010953f };
constexpr float phase1[12] = { -0.00262147f, 0.01157652f, -0.03292259f, 0.07761063f, -0.17845514f, 0.62481207f,
                               0.62481207f, -0.17845514f, 0.07761063f, -0.03292259f, 0.01157652f, -0.00262147f };

struct MeterTaps
{
    // Each tap of each phase eight times over: one operand for eight samples.
    alignas (32) float wide[12][3][8] {};

    constexpr MeterTaps()
    {
        for (int k = 0; k < 12; ++k)
            for (int lane = 0; lane < 8; ++lane)
            {
                wide[k][0][lane] = phase0[k];
                wide[k][1][lane] = phase1[k];
                wide[k][2][lane] = phase0[11 - k];
            }
    }
};

// Built by the compiler: the audio thread reads it without a first-use guard.
constexpr MeterTaps meterTaps;

/** The readings of the eight samples x[0..7]: the largest of |x[-5]| and the three phases'
    magnitudes (taken in that order, as std::max of the four would), 0 where not finite. */
[[gnu::always_inline]] inline V8f readEight (const float* x) noexcept
{
    V8f sums[3] {};

#pragma GCC unroll 12
    for (int k = 0; k < 12; ++k)
    {
        const auto h = load<V8f> (x - k);

        for (int p = 0; p < 3; ++p)
            sums[p] = sums[p] + load<V8f> (meterTaps.wide[k][p]) * h;
    }

    auto peak = absOf (load<V8f> (x - 5));

    for (int p = 0; p < 3; ++p)
        peak = maxOf (peak, absOf (sums[p]));

    return finiteOrZero (peak);
}
} // namespace true_peak_meter_detail

void TruePeakMeter::prepare() noexcept
{
    path = chosenSimdPath();
    clear();
}

void TruePeakMeter::clear() noexcept
{
    for (auto& h : history)
        std::fill (std::begin (h), std::end (h), 0.0f);
}

float TruePeakMeter::measure (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
{
    float peak = 0.0f;

    runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY {
        for (int offset = 0; offset < numSamples; offset += chunkLength)
            peak = std::max (peak, measureChunk (left + offset, right + offset, std::min (chunkLength, numSamples - offset), twoChannels));
    });

    return peak;
}

[[gnu::always_inline]] inline float TruePeakMeter::measureChunk (const float* left, const float* right, int n, bool twoChannels) noexcept
{
    using namespace true_peak_meter_detail;
    const float* in[2] = { left, right };
    float* x[2] = { history[0] + kept, history[1] + kept };

    for (int ch = 0; ch < 2; ++ch)
    {
        if (ch == 1 && ! twoChannels)
        {
            // The right ring is not written: each position keeps what it held a turn ago.
            for (int i = 0; i < n; ++i)
                x[1][i] = x[1][i - kept];

            break;
        }

        for (int i = 0; i < n; ++i)
            x[ch][i] = std::isfinite (in[ch][i]) ? in[ch][i] : 0.0f;
    }

    V8f peak {};
    const V8f lane = { 0, 1, 2, 3, 4, 5, 6, 7 };

    for (int ch = 0; ch < (twoChannels ? 2 : 1); ++ch)
    {
        for (int i = 0; i < n; i += 8)
        {
            const auto readings = readEight (x[ch] + i);
            peak = maxOf (peak, lane < (float) (n - i) ? readings : V8f {});
        }
    }

    for (auto& h : history)
        std::memmove (h, h + n, sizeof (float) * kept);

    return largestLane (peak);
}

} // namespace project::orvo_clip
