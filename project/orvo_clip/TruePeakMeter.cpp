#include "project/orvo_clip/TruePeakMeter.h"

#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

namespace project::orvo_clip
{

namespace true_peak_meter_detail
{
using namespace vector_ops;

// The three phases; phase 2 is phase 0 reversed, phase 1 is its own mirror image.
constexpr float phase0[12] = { -0.00288301f, 0.01092228f, -0.02918157f, 0.06721681f, -0.15975425f, 0.8963210f,
                               0.28758606f, -0.10146075f, 0.04470519f, -0.01836015f, 0.00598369f, -0.0010953f };
constexpr float phase1[12] = { -0.00262147f, 0.01157652f, -0.03292259f, 0.07761063f, -0.17845514f, 0.62481207f,
                               0.62481207f, -0.17845514f, 0.07761063f, -0.03292259f, 0.01157652f, -0.00262147f };

constexpr float absolute (float x) { return x < 0.0f ? -x : x; }

// The unit roundoff of float (half an ULP of 1).
constexpr double floatRoundoff = 1.0 / 16777216.0;

/** The taps on the folded history: with u_k = x[-k] + x[-(11 - k)] and
    v_k = x[-k] - x[-(11 - k)] (k = 0..5), phase 0 plus phase 2 is the sum of
    (t_k + t_(11-k)) u_k, phase 0 minus phase 2 the sum of (t_k - t_(11-k)) v_k (phase 2 being
    phase 0 reversed), so the larger magnitude of the two is half the sum of those two
    magnitudes; phase 1 (its own mirror image) is the sum of its first six taps times u_k.
    Each tap eight times over: one operand for eight samples. */
struct MeterTaps
{
    alignas (32) float pairSum[6][8] {};
    alignas (32) float pairDifference[6][8] {};
    alignas (32) float middle[6][8] {};
    // How far a reading may lie from the exact one, relative to the largest magnitude among
    // the 12 samples it reads (see readEight).
    double bound = 0.0;

    constexpr MeterTaps()
    {
        double sums[3] {}, partials[3] {}, phaseSum = 0.0;

        for (int k = 0; k < 6; ++k)
        {
            const float folded[3] = { phase0[k] + phase0[11 - k], phase0[k] - phase0[11 - k], phase1[k] };

            for (int lane = 0; lane < 8; ++lane)
            {
                pairSum[k][lane] = folded[0];
                pairDifference[k][lane] = folded[1];
                middle[k][lane] = folded[2];
            }

            for (int j = 0; j < 3; ++j)
            {
                sums[j] += absolute (folded[j]);

                // The first addition (to zero) is exact; every later one rounds a partial sum.
                if (k > 0)
                    partials[j] += sums[j];
            }
        }

        for (int k = 0; k < 12; ++k)
            phaseSum += absolute (phase0[k]);

        // With M the largest |x[-k]|, |u_k| and |v_k| are at most 2M. A sum over six folded
        // taps c_k from zero in tap order is within u 2M (3 sum |c_k| + its partial sums) of
        // the exact one: the folded tap, the folded value and the product each round once a
        // term of at most 2M |c_k|, and each addition after the first rounds a partial sum.
        // The pair's magnitude sum rounds once more a value of at most 2M times the phase's sum
        // of |taps|, and the pair takes half of all that. A margin for second-order terms.
        const double pair = 0.5 * floatRoundoff * (2.0 * (3.0 * sums[0] + partials[0]) + 2.0 * (3.0 * sums[1] + partials[1]) + 2.0 * phaseSum);
        const double single = floatRoundoff * 2.0 * (3.0 * sums[2] + partials[2]);
        bound = (pair > single ? pair : single) * 1.001;
    }
};

// Built by the compiler: the audio thread reads it without a first-use guard.
constexpr MeterTaps meterTaps;

/** The readings of the eight samples x[0..7]: the largest of |x[-5]| and the three phases'
    magnitudes, the two mirrored phases read from folded sums (see MeterTaps), each sum added
    up in tap order, its first term starting it (as from zero); 0 where a sum is not finite
    (samples near the largest float). Half the multiplies of three plain 12-tap sums; within
    meterTaps.bound (about 7.1e-7) times the largest |x[-k]| it reads of the exact reading.
    V8f is the path's (see vector_ops::On). */
template <typename V8f>
[[gnu::always_inline]] inline V8f readEight (const float* x) noexcept
{
    // The first terms start the sums: 0 + p is p but for the sign of a zero, which the
    // magnitudes below drop.
    const auto nearest = load<V8f> (x), farthest = load<V8f> (x - 11);
    const auto u0 = nearest + farthest, v0 = nearest - farthest;
    auto a = load<V8f> (meterTaps.pairSum[0]) * u0;
    auto d = load<V8f> (meterTaps.pairDifference[0]) * v0;
    auto m = load<V8f> (meterTaps.middle[0]) * u0;

#pragma GCC unroll 5
    for (int k = 1; k < 6; ++k)
    {
        const auto near = load<V8f> (x - k), far = load<V8f> (x - (11 - k));
        const auto u = near + far, v = near - far;
        a = a + load<V8f> (meterTaps.pairSum[k]) * u;
        d = d + load<V8f> (meterTaps.pairDifference[k]) * v;
        m = m + load<V8f> (meterTaps.middle[k]) * u;
    }

    const auto pair = absOf (a) + absOf (d);
    const auto middle = absOf (m);
    auto peak = maxOf (maxOf (absOf (load<V8f> (x - 5)), 0.5f * pair), middle);

    // A NaN or infinite sum (which maxOf would pass over) skips the reading. Where the sums'
    // total is finite, so are the pair, the middle and (the history holding finite samples
    // only) |x[-5]|, and so their largest: the reading needs no test of its own.
    const auto total = pair + middle;
    return select (total <= std::numeric_limits<float>::max(), peak, V8f {});
}
} // namespace true_peak_meter_detail

const double TruePeakMeter::readingBound = true_peak_meter_detail::meterTaps.bound;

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

template <SimdPath path>
[[gnu::always_inline]] inline float TruePeakMeter::measureAll (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
{
    float peak = 0.0f;

    for (int offset = 0; offset < numSamples; offset += chunkLength)
        peak = std::max (peak, measureChunk<path> (left + offset, right + offset, std::min (chunkLength, numSamples - offset), twoChannels));

    return peak;
}

QUOR_ORVO_AVX_TARGET float TruePeakMeter::measureOnAvx (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
{
    return measureAll<SimdPath::avx> (left, right, numSamples, twoChannels);
}

float TruePeakMeter::measureOnSse2 (const float* left, const float* right, int numSamples, bool twoChannels) noexcept
{
    return measureAll<SimdPath::sse2> (left, right, numSamples, twoChannels);
}

template <SimdPath path>
[[gnu::always_inline]] inline float TruePeakMeter::measureChunk (const float* left, const float* right, int n, bool twoChannels) noexcept
{
    using namespace true_peak_meter_detail;
    using V8f = typename On<path>::V8f;
    const float* in[2] = { left, right };
    float* x[2] = { history[0] + kept, history[1] + kept };
    // The whole groups of eight: the loops' bound made once.
    const int whole = n & ~7;

    // The chunk's samples, not finite ones as 0, into the histories: both channels in one
    // loop, or the left alone.
    const auto copyFinite = [&] (auto channels) __attribute__ ((always_inline))
    {
        constexpr int count = decltype (channels)::value;
        int i = 0;

        for (; i < whole; i += 8)
            for (int ch = 0; ch < count; ++ch)
                store (x[ch] + i, finiteOrZero (load<V8f> (in[ch] + i)));

        for (; i < n; ++i)
            for (int ch = 0; ch < count; ++ch)
                x[ch][i] = std::isfinite (in[ch][i]) ? in[ch][i] : 0.0f;
    };

    if (twoChannels)
    {
        copyFinite (std::integral_constant<int, 2> {});
    }
    else
    {
        copyFinite (std::integral_constant<int, 1> {});

        // The right ring is not written: each position keeps what it held a turn ago.
        for (int i = 0; i < n; ++i)
            x[1][i] = x[1][i - kept];
    }

    // Both channels in one pass (the taps loaded once a chunk, not once a channel): the
    // largest reading is the same in any order.
    const auto largestReading = [&] (auto both) __attribute__ ((always_inline))
    {
        const auto readingsOf = [&] (auto lanes, int i) __attribute__ ((always_inline))
        {
            using V = decltype (lanes);

            if constexpr (decltype (both)::value)
                return maxOf (readEight<V> (x[0] + i), readEight<V> (x[1] + i));
            else
                return readEight<V> (x[0] + i);
        };

        // The last, partial group on the SSE2 path as two halves of four lanes (see below).
        const auto readings = [&] (int i) __attribute__ ((always_inline))
        {
            if constexpr (isHalves<V8f>)
                return V8f { readingsOf (V4f {}, i), readingsOf (V4f {}, i + 4) };
            else
                return readingsOf (V8f {}, i);
        };

        V8f peak {};
        int i = 0;

        if constexpr (isHalves<V8f>)
        {
            // On the SSE2 path one channel at a time, four lanes a turn: both channels' three
            // sums of eight lanes (twelve 16-byte registers) and the loads did not fit its
            // sixteen registers, and the sums went through the stack. Each lane's sums are the
            // same; a channel of its own also lets a turn take three of its loads from the
            // turn before. 2x IIR driven, block 64, 60 s: the meter's SSE2 time 0.0153 ->
            // 0.0126 s against both channels' eight lanes a turn (AVX 0.0063 s).
            V4f four {};

            for (int ch = 0; ch < (decltype (both)::value ? 2 : 1); ++ch)
                for (int j = 0; j < whole; j += 4)
                    four = maxOf (four, readEight<V4f> (x[ch] + j));

            peak = V8f { four, four };
            i = whole;
        }
        else
        {
            for (; i < whole; i += 8)
                peak = maxOf (peak, readings (i));
        }

        // The lanes of a last, partial group past the block's end do not count.
        const V8f lane = { 0, 1, 2, 3, 4, 5, 6, 7 };

        if (i < n)
            peak = maxOf (peak, select (lane < (float) (n - i), readings (i), V8f {}));

        return peak;
    };

    const auto peak = twoChannels ? largestReading (std::true_type {}) : largestReading (std::false_type {});

    // The newest 16 samples to the front: both halves loaded before either is stored, so
    // the move holds however far it overlaps (two loads and stores, not a library call).
    static_assert (kept == 16);

    for (auto& h : history)
    {
        const auto first = load<V8f> (h + n), second = load<V8f> (h + n + 8);
        store (h, first);
        store (h + 8, second);
    }

    return largestLane (peak);
}

} // namespace project::orvo_clip
