#include "project/orvo_clip/LimiterStage.h"

#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/SampleRateRange.h"
#include "project/orvo_clip/VectorOps.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace project::orvo_clip
{

namespace limiter_stage_detail
{
// Seven phases of an 8-times interpolator between history[n - 10] and history[n - 9];
// each phase sums to 1. Phases 4, 5 and 6 are phases 2, 1 and 0 reversed, and phase 3 is
// its own mirror image.
constexpr double phase0[20] = { -0.00049184, 0.00148767, -0.00325151, 0.00611824, -0.01057737, 0.0174728, -0.02861633, 0.04916867, -0.10275368, 0.97200001,
                                0.13885714, -0.06165221, 0.03634206, -0.02307768, 0.01478468, -0.00922707, 0.00545079, -0.00294184, 0.00136195, -0.00045449 };
constexpr double phase1[20] = { -0.0008949, 0.00270231, -0.00589373, 0.01105887, -0.01904455, 0.03127924, -0.05075035, 0.08564921, -0.17056833, 0.89638539,
                                0.29879513, -0.12183452, 0.07007662, -0.04398364, 0.02798668, -0.01738851, 0.0102397, -0.00551349, 0.00254789, -0.00084901 };
constexpr double phase2[20] = { -0.00115241, 0.00347429, -0.00756185, 0.01415052, -0.02427804, 0.03965783, -0.06378382, 0.10590199, -0.20238, 0.77994755,
                                0.46796853, -0.17124462, 0.09581609, -0.05938494, 0.03751416, -0.02319901, 0.01361654, -0.00731392, 0.00337359, -0.00112248 };
constexpr double phase3Half[10] = { -0.00123051, 0.00370392, -0.0080456, 0.01501649, -0.02567193, 0.04171801, -0.06654959, 0.10885713, -0.2007281, 0.63293018 };

constexpr int numPhases = 7;
constexpr int numTaps = LimiterStage::truePeakTaps;
constexpr int halfTaps = numTaps / 2;
// The mirrored phase pairs (p, 6 - p) for p = 0, 1, 2; phase 3 stands alone.
constexpr int numPairs = 3;
constexpr double phaseGain = 1.008;
// The bound reads taps numCoreFirst .. numTaps - 1 - numCoreFirst (8 to 11) exactly, the
// folded taps numFarFolded .. numCoreFirst - 1 by their largest magnitude, and the outermost
// numFarFolded on each side by the pass's sample peak.
constexpr int numCoreFirst = 8;
constexpr int numFarFolded = 3;

constexpr double absolute (double x) { return x < 0.0 ? -x : x; }

// The unit roundoff of float (half an ULP of 1).
constexpr double floatRoundoff = 1.0 / 16777216.0;

using namespace vector_ops;

struct TruePeakTables
{
    // Each tap of each phase four times over: one aligned operand for four samples.
    alignas (32) double wide[numTaps][numPhases][4] {};
    // The single-precision estimate works on the folded history: u_k = x[-k] + x[-(19 - k)]
    // and v_k = x[-k] - x[-(19 - k)] for k = 0..9. A pair's sums then are
    // A = sum (t_p[k] + t_p[19 - k]) u_k = S_p + S_(6-p) and
    // D = sum (t_p[k] - t_p[19 - k]) v_k = S_p - S_(6-p), and the larger of |S_p| and
    // |S_(6-p)| is (|A| + |D|) / 2; phase 3 is sum t_3[k] u_k. Each tap eight times over.
    alignas (32) float pairSum[numPairs][halfTaps][8] {};
    alignas (32) float pairDifference[numPairs][halfTaps][8] {};
    alignas (32) float middle[halfTaps][8] {};
    // For the bound (see mayExceed): of the four taps around the interpolated point (8 to 11;
    // phase 6 - p has phase p's in the other order), per mirrored pair and folded tap j
    // (0: taps 8 and 11, 1: taps 9 and 10) half the two taps' sum and half their
    // difference, the last row of the sums phase 3's own taps; for the eight outer folded
    // taps k = 0..7 (taps k and 19 - k) the largest magnitude any phase gives either; each
    // eight times over.
    alignas (32) float coreSum[numPairs + 1][2][8] {};
    alignas (32) float coreDifference[numPairs][2][8] {};
    alignas (32) float outerTaps[numCoreFirst][8] {};
    // The sum of the largest magnitudes of the outermost numFarFolded taps on each side.
    double farTaps = 0.0;
    double largestAbsoluteSum = 0.0;
    // The single-precision estimate's largest distance from the exact one, relative to the
    // largest magnitude among the 20 samples it reads (see estimateEight).
    double singlePrecisionBound = 0.0;

    constexpr TruePeakTables()
    {
        double taps[numPhases][numTaps] {};

        for (int k = 0; k < numTaps; ++k)
        {
            const double forward[3] = { phase0[k], phase1[k], phase2[k] };

            for (int p = 0; p < 3; ++p)
            {
                taps[p][k] = forward[p];
                taps[6 - p][numTaps - 1 - k] = forward[p];
            }
        }

        for (int k = 0; k < 10; ++k)
            taps[3][k] = taps[3][numTaps - 1 - k] = phase3Half[k];

        double phaseSums[numPhases] {};

        for (int p = 0; p < numPhases; ++p)
        {
            double sum = 0.0;

            for (int k = 0; k < numTaps; ++k)
            {
                sum += absolute (taps[p][k]);

                for (int lane = 0; lane < 4; ++lane)
                    wide[k][p][lane] = taps[p][k];
            }

            largestAbsoluteSum = std::max (largestAbsoluteSum, sum);
            phaseSums[p] = sum;
        }

        for (int p = 0; p <= numPairs; ++p)
            for (int j = 0; j < 2; ++j)
            {
                const int near = numCoreFirst + j, far = numTaps - 1 - near;

                for (int lane = 0; lane < 8; ++lane)
                {
                    coreSum[p][j][lane] = (float) (0.5 * (taps[p][near] + taps[p][far]));

                    if (p < numPairs)
                        coreDifference[p][j][lane] = (float) (0.5 * (taps[p][near] - taps[p][far]));
                }
            }

        for (int k = 0; k < numCoreFirst; ++k)
        {
            double largest = 0.0;

            for (int p = 0; p < numPhases; ++p)
                largest = std::max ({ largest, absolute (taps[p][k]), absolute (taps[p][numTaps - 1 - k]) });

            for (int lane = 0; lane < 8; ++lane)
                outerTaps[k][lane] = (float) largest;

            if (k < numFarFolded)
                farTaps += 2.0 * largest;
        }

        for (int k = 0; k < halfTaps; ++k)
            for (int lane = 0; lane < 8; ++lane)
            {
                for (int p = 0; p < numPairs; ++p)
                {
                    pairSum[p][k][lane] = (float) (taps[p][k] + taps[p][numTaps - 1 - k]);
                    pairDifference[p][k][lane] = (float) (taps[p][k] - taps[p][numTaps - 1 - k]);
                }

                middle[k][lane] = (float) taps[3][k];
            }

        // See estimateEight. With M the largest |x[-k]|, |u_k| and |v_k| are at most 2M.
        // A sum over ten folded taps c_k, from zero in tap order, is within
        // u 2M (3 sum |c_k| + sum over j >= 1 of sum_{k <= j} |c_k|) of the exact one: the
        // rounded tap, the rounded u_k (or v_k) and the product each round once a term of at
        // most 2M |c_k|, and each addition after the first rounds a partial sum.
        for (int p = 0; p < numPairs; ++p)
        {
            double folded[2][halfTaps] {};

            for (int k = 0; k < halfTaps; ++k)
            {
                folded[0][k] = taps[p][k] + taps[p][numTaps - 1 - k];
                folded[1][k] = taps[p][k] - taps[p][numTaps - 1 - k];
            }

            // (|A| + |D|) / 2 takes half of both sums' errors; |A| + |D| is exactly twice
            // the larger phase magnitude, at most 2M times the phase's sum of |taps|, and its
            // addition, the rounded 0.504 and the product with it round it three times.
            const auto error = 0.5 * phaseGain * floatRoundoff * (foldedSumError (folded[0]) + foldedSumError (folded[1]) + 3.0 * 2.0 * phaseSums[p]);
            singlePrecisionBound = std::max (singlePrecisionBound, error);
        }

        double middleTaps[halfTaps] {};

        for (int k = 0; k < halfTaps; ++k)
            middleTaps[k] = taps[3][k];

        // Phase 3's one sum, then the rounded 1.008 and the product with it.
        singlePrecisionBound = std::max (singlePrecisionBound, phaseGain * floatRoundoff * (foldedSumError (middleTaps) + 2.0 * phaseSums[3]));

        // A margin for the second-order terms and the folded taps' own rounding in double.
        singlePrecisionBound *= 1.001;
    }

    /** The first-order rounding error of a sum over ten folded taps, in units of the float
        roundoff times the largest history magnitude M (see the constructor). */
    static constexpr double foldedSumError (const double (&c)[halfTaps])
    {
        double sum = 0.0, partialSums = 0.0;

        for (int k = 0; k < halfTaps; ++k)
        {
            sum += absolute (c[k]);

            // The first addition (to zero) is exact; every later one rounds a partial sum.
            if (k > 0)
                partialSums += sum;
        }

        return 2.0 * (3.0 * sum + partialSums);
    }
};

// Built by the compiler: the audio thread reads it without a first-use guard.
constexpr TruePeakTables tables;

/** The tables through a pointer whose target the compiler does not see: each tap is then read
    from memory as an operand of its product, where a tap whose value is known would be rebuilt
    in a register (a broadcast) for every group, the registers being too few to hold them all.
    The same values, the same operations. */
[[gnu::always_inline]] inline const TruePeakTables& tablesInMemory() noexcept
{
    const TruePeakTables* t = &tables;
    asm ("" : "+r"(t));
    return *t;
}

/** The true-peak estimates of the four samples x[0..3] (each reads the 19 before it):
    per phase the taps times the samples added up in tap order from zero, in double
    precision; the estimate is the largest of |x|, |x[-9]|, |x[-10]| and 1.008 times each
    phase's magnitude. */
template <SimdPath path>
[[gnu::always_inline]] inline void estimateFour (const float* x, double* estimates) noexcept
{
    using V4d = typename On<path>::V4d;
    V4d sums[numPhases] {};

#pragma GCC unroll 20
    for (int k = 0; k < numTaps; ++k)
    {
        const auto h = toDoubles<V4d> (x - k);

        for (int p = 0; p < numPhases; ++p)
            sums[p] = sums[p] + load<V4d> (tables.wide[k][p]) * h;
    }

    auto e = maxOf (maxOf (absOf (toDoubles<V4d> (x)), absOf (toDoubles<V4d> (x - 9))), absOf (toDoubles<V4d> (x - 10)));

    for (int p = 0; p < numPhases; ++p)
        e = maxOf (e, phaseGain * absOf (sums[p]));

    store (estimates, e);
}

/** The single-precision estimates (see estimateEight) of the lanes of V, eight or four
    samples from x[0]; infinite in a lane whose sums were not finite. */
template <typename V>
[[gnu::always_inline]] inline V estimateLanes (const float* x) noexcept
{
    // One pass over the folded taps with all seven sums open (each still added up in tap
    // order from zero): the folded values are used as they are made, in registers.
    V a[numPairs] {}, d[numPairs] {}, s {};
    const auto& t = tablesInMemory();

#pragma GCC unroll 10
    for (int k = 0; k < halfTaps; ++k)
    {
        const auto near = load<V> (x - k), far = load<V> (x - (numTaps - 1 - k));
        const auto u = near + far, v = near - far;

        for (int p = 0; p < numPairs; ++p)
        {
            a[p] = a[p] + load<V> (t.pairSum[p][k]) * u;
            d[p] = d[p] + load<V> (t.pairDifference[p][k]) * v;
        }

        s = s + load<V> (t.middle[k]) * u;
    }

    auto e = maxOf (maxOf (absOf (load<V> (x)), absOf (load<V> (x - 9))), absOf (load<V> (x - 10)));
    V total {};

    for (int p = 0; p < numPairs; ++p)
    {
        const auto magnitudes = absOf (a[p]) + absOf (d[p]);
        e = maxOf (e, (float) (phaseGain / 2.0) * magnitudes);
        total = total + magnitudes;
    }

    const auto middleMagnitude = absOf (s);
    e = maxOf (e, (float) phaseGain * middleMagnitude);
    total = total + middleMagnitude;

    // A NaN or infinite sum (which maxOf would pass over) makes its lane infinite.
    constexpr auto largest = std::numeric_limits<float>::max();
    const V infinite = V {} + std::numeric_limits<float>::infinity();
    return select (total <= largest, e, infinite);
}

/** The true-peak estimates of the eight samples x[0..7] in single precision, from the
    folded history (see TruePeakTables): u_k and v_k for k = 0..9, per mirrored pair the
    sums A and D (each added up in tap order from zero) and 0.504 (|A| + |D|), which is 1.008
    times the larger of the pair's two phase magnitudes; phase 3's sum of u_k times 1.008;
    and the largest of those and |x|, |x[-9]|, |x[-10]|. Half the multiplies of seven plain
    sums, with twice the lanes of estimateFour per instruction.

    Error bound (tables.singlePrecisionBound, about 1.1e-6 M, M the largest |x[-k]| it reads):
    with u = 2^-24 each of the folded values and taps, the products and the partial sums
    rounds once, each within u of its magnitude, and |u_k|, |v_k| are at most 2M; the
    magnitude sum, the rounded 0.504 (or 1.008) and the product with it round three more
    times (worked out in TruePeakTables). That is below the 1e-6 of the 6.9 dB bound that the
    pass's skip test allows (static_assert below), and well within mayExceed's margin. A
    limiter gain taken from it is threshold / estimate, within the same relative amount of the
    gain of the exact estimate, and so is each limited sample.

    Returns false where a lane's sums were not finite (samples near the largest float, whose
    folded values or sums overflow): such a lane reads as infinite, for the caller to
    replace. */
template <SimdPath path>
[[gnu::always_inline]] inline bool estimateEight (const float* x, double* estimates) noexcept
{
    using V8f = typename On<path>::V8f;
    using V4d = typename On<path>::V4d;
    constexpr auto largest = std::numeric_limits<float>::max();
    V8f e;

    // In 16-byte registers the seven sums of eight lanes and the folded values take more
    // registers than there are: each half of the lanes on its own, as four lanes (the same
    // operations per lane).
    if constexpr (isHalves<V8f>)
        e = { estimateLanes<V4f> (x), estimateLanes<V4f> (x + 4) };
    else
        e = estimateLanes<V8f> (x);

    // Each half as doublesOf converts it, one conversion on the AVX path, where
    // __builtin_convertvector went through the stack for the upper pair of each half.
    store (estimates, doublesOf<V4d> (lowHalf (e)));
    store (estimates + 4, doublesOf<V4d> (highHalf (e)));
    return ! anyOf (e > largest);
}

/** estimateEight, except that a lane whose single-precision sums overflowed (samples near
    the largest float) takes the double-precision estimate. */
template <SimdPath path>
[[gnu::always_inline]] inline void estimateEightWithFallback (const float* x, double* estimates) noexcept
{
    if (estimateEight<path> (x, estimates))
        return;

    alignas (32) double exact[8];
    estimateFour<path> (x, exact);
    estimateFour<path> (x + 4, exact + 4);

    for (int lane = 0; lane < 8; ++lane)
        if (estimates[lane] > (double) std::numeric_limits<float>::max())
            estimates[lane] = exact[lane];
}

/** estimateEightWithFallback for the four samples x[0..3] alone, built for the SSE2 path (whose
    eight lanes are worked out as two halves of four anyway): each lane's estimate is the one
    estimateEightWithFallback gives it. */
[[gnu::always_inline]] inline void estimateFourWithFallback (const float* x, double* estimates) noexcept
{
    constexpr auto largest = std::numeric_limits<float>::max();
    const auto e = estimateLanes<V4f> (x);
    store (estimates, doublesOf<H4d> (e));

    if (_mm_movemask_ps ((__m128) (e > largest)) == 0)
        return;

    alignas (16) double exact[4];
    estimateFour<SimdPath::sse2> (x, exact);

    for (int lane = 0; lane < 4; ++lane)
        if (estimates[lane] > (double) largest)
            estimates[lane] = exact[lane];
}

static_assert (tables.singlePrecisionBound <= 1.0e-6 * phaseGain * tables.largestAbsoluteSum,
               "the single-precision estimate stays within the skip test's allowance");

/** mayExceed's bound B (see there) of the lanes of V, eight or four samples from x[0] (far
    holding their outermost taps' part). */
template <typename V>
[[gnu::always_inline]] inline V truePeakBound (const float* x, const float* magnitudes, V far) noexcept
{
    constexpr float margin = (float) (phaseGain * (1.0 + 1.0e-4));
    V rest = far;
    const auto& t = tablesInMemory();

#pragma GCC unroll 8
    for (int k = numFarFolded; k < numCoreFirst; ++k)
        rest = rest + load<V> (t.outerTaps[k]) * (load<V> (magnitudes - k) + load<V> (magnitudes - (numTaps - 1 - k)));

    const auto x8 = load<V> (x - 8), x9 = load<V> (x - 9), x10 = load<V> (x - 10), x11 = load<V> (x - 11);
    const auto u8 = x8 + x11, u9 = x9 + x10, v8 = x8 - x11, v9 = x9 - x10;
    const auto& sums = t.coreSum;
    const auto& differences = t.coreDifference;
    auto core = absOf (load<V> (sums[numPairs][0]) * u8 + load<V> (sums[numPairs][1]) * u9);

    for (int p = 0; p < numPairs; ++p)
    {
        const auto a = load<V> (sums[p][0]) * u8 + load<V> (sums[p][1]) * u9;
        const auto d = load<V> (differences[p][0]) * v8 + load<V> (differences[p][1]) * v9;
        core = maxOf (absOf (a) + absOf (d), core);
    }

    return maxOf (maxOf ((core + rest) * margin, load<V> (magnitudes)), maxOf (load<V> (magnitudes - 9), load<V> (magnitudes - 10)));
}

/** For the eight samples x[0..7], whether each one's estimate may exceed `limit` (a float
    at or below the smallest threshold, rounded from it times 1 - 1e-6), as two bits: lanes
    0..3 and lanes 4..7.

    Every phase's sum S is its part C over the four taps around the interpolated point (8 to
    11) plus the rest, and the rest is at most r, the sum over the other taps of |x[-k]|
    times the largest magnitude any phase gives tap k or 19 - k, where for the three
    outermost taps on each side (whose magnitudes are the smallest) |x[-k]| is taken as
    `far`'s peak: far holds their magnitudes' sum times the pass's sample peak (every sample
    they read is among those it was taken over), or infinity where a sample was not finite.
    So the estimate is at most
    B = the largest of |x|, |x[-9]|, |x[-10]| and 1.008 (max |C| + r). A mirrored pair's
    taps 8..11 are those of the other phase reversed: with u8 = x[-8] + x[-11],
    u9 = x[-9] + x[-10], v8 = x[-8] - x[-11], v9 = x[-9] - x[-10], half the two parts' sum
    is a = s8 u8 + s9 u9 and half their difference d = d8 v8 + d9 v9 (s and d half the sums
    and differences of the mirrored taps), and the larger magnitude of the two is
    |a| + |d|; phase 3's is |a|, its taps being their own mirror image.

    Rounding, in units of u = 2^-24, for a lane where the computed bound is at most limit:
    with W = o8 (|x[-8]| + |x[-11]|) + o9 (|x[-9]| + |x[-10]|) (o the largest tap magnitude
    there), each of |a| + |d| reads at most 4 W below its exact value (the taps, the folded
    values, the products and their sum each round once a term of at most that size) and
    u of itself more, r at most 11 u of itself, and the sum, the margin and the product three
    times u of the total. W is at most 15.3 times the largest of max |C|, |x[-9]| and
    |x[-10]| for these taps (a linear programme over the polytope where those are at most 1,
    its vertices enumerated), so the computed bound is at most 76 u (4.6e-6) of B below B.
    The single-precision estimate reads at most 27.3 u O above the exact one (see
    estimateEight: each folded sum rounds within 12 u of its terms' magnitudes, at most
    24 u O in all, O the sum over all 20 taps of o_k |x[-k]|), and O = r + W is at most
    16.3 B: 445 u (2.7e-5) B. The margin's 1e-4 covers both, so a lane shown not to
    exceed has an estimate at or below the threshold, whichever precision, and asks for no
    reduction. Values flushed to zero lose less than 2^-126 each, next to a threshold of at
    least 1e-5. A lane whose window holds a value that is not finite, or where a sum
    overflows, gets an infinite or NaN bound, which counts as exceeding. */
template <SimdPath path>
[[gnu::always_inline]] inline int mayExceed (const float* x, const float* magnitudes, float limit, typename On<path>::V8f far) noexcept
{
    // A half exceeds unless all its lanes are at or below the limit (a NaN bound is not):
    // each half's sign bits in one mask, compared with all four set.
    const auto exceeds = [] (auto within) __attribute__ ((always_inline)) { return _mm_movemask_ps ((__m128) within) != 15; };

    // In 16-byte registers the eight lanes' values take more registers than there are: each
    // half on its own, as four lanes (the same operations per lane).
    if constexpr (isHalves<decltype (far)>)
    {
        const auto low = truePeakBound<V4f> (x, magnitudes, far.lo) <= limit;
        const auto high = truePeakBound<V4f> (x + 4, magnitudes + 4, far.hi) <= limit;
        return (exceeds (low) ? 1 : 0) | (exceeds (high) ? 2 : 0);
    }
    else
    {
        const auto within = truePeakBound<V8f> (x, magnitudes, far) <= limit;
        return (exceeds (lowHalf (within)) ? 1 : 0) | (exceeds (highHalf (within)) ? 2 : 0);
    }
}

/** out[i] = std::max (thresholds[i], 1e-5) for i < n, four at a time; returns the smallest of
    them as std::min over them in turn gives it (a NaN is passed over either way). */
template <SimdPath path>
[[gnu::always_inline]] inline double takeThresholds (const double* thresholds, int n, double* out) noexcept
{
    using V4d = typename On<path>::V4d;
    constexpr double none = std::numeric_limits<double>::max();
    const V4d lowest = V4d {} + 1.0e-5;
    V4d smallestLanes = V4d {} + none;
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto t = maxOf (load<V4d> (thresholds + i), lowest);
        store (out + i, t);
        smallestLanes = minOf (smallestLanes, t);
    }

    auto smallest = std::min ({ none, smallestLanes[0], smallestLanes[1], smallestLanes[2], smallestLanes[3] });

    for (; i < n; ++i)
    {
        out[i] = std::max (thresholds[i], 1.0e-5);
        smallest = std::min (smallest, out[i]);
    }

    return smallest;
}

/** A pass's thresholds as takeThresholds leaves them, one a sample. held() gives the same
    (see SteadyThreshold). */
template <SimdPath path>
struct ThresholdPerSample
{
    using V4d = typename On<path>::V4d;
    const double* values;

    [[gnu::always_inline]] V4d four (int i) const noexcept { return load<V4d> (values + i); }
    [[gnu::always_inline]] double one (int i) const noexcept { return values[i]; }
    [[gnu::always_inline]] ThresholdPerSample held() const noexcept { return *this; }
};

/** One threshold for every sample of a pass in the lanes of a register (see SteadyThreshold). */
template <SimdPath path>
struct SteadyLanes
{
    using V4d = typename On<path>::V4d;
    V4d lanes;

    [[gnu::always_inline]] V4d four (int) const noexcept { return lanes; }
    [[gnu::always_inline]] double one (int) const noexcept { return lanes[0]; }
    [[gnu::always_inline]] SteadyLanes held() const noexcept { return *this; }
};

/** One threshold for every sample of a pass, already taken to at least 1e-5, in memory. A loop
    that reads it takes held(), the value broadcast into a register for that loop: through a
    pointer the compiler does not see through, so that each loop makes its own, where one
    register held for the whole pass left the true-peak bound's loop too few for its values. */
template <SimdPath path>
struct SteadyThreshold
{
    const double* value;

    [[gnu::always_inline]] SteadyLanes<path> held() const noexcept
    {
        const double* at = value;
        asm ("" : "+r"(at));
        return { typename On<path>::V4d {} + *at };
    }
};

/** The box's newest length values, oldest first, into line: one straight copy unless they
    wrap around the ring's end. */
[[gnu::always_inline]] inline void copyNewest (const LimiterStage::BoxFilter& box, int length, double* line) noexcept
{
    const int oldest = (box.index - (length - 1)) & 127;

    // A loop rather than std::copy: a library call would cost more than a dozen moves.
    if (oldest + length <= 128)
    {
        for (int j = 0; j < length; ++j)
            line[j] = box.ring[oldest + j];

        return;
    }

    for (int j = 0; j < length; ++j)
        line[j] = box.ring[(oldest + j) & 127];
}

/** The ring after m calls of movingAverage with the values added[0..m): each in the place its
    call writes (of more than 128, only the newest 128 stay), the index on the newest. */
[[gnu::always_inline]] inline void putIntoRing (LimiterStage::BoxFilter& box, const double* added, int m) noexcept
{
    const int kept = std::min (m, 128), first = (box.index + 1 + (m - kept)) & 127;
    const int fitting = std::min (kept, 128 - first);
    added += m - kept;
    std::copy (added, added + fitting, box.ring + first);
    std::copy (added + fitting, added + kept, box.ring);
    box.index = (box.index + m) & 127;
}

/** LimiterStage::movingAverages, inline in the pass. The running sum is a chain of dependent
    additions, so it runs alone, over a straight copy of the ring's newest values followed by
    the new ones (no index arithmetic), with no per-call branch other than the loop's: each
    run ends where the 256th call recomputes the sum. The new values then go into the ring
    where the calls would have put them. The means (the sum times the reciprocal of the
    length) and the clamp of movingAverage follow for the whole pass, four at a time (the same
    operations per lane). */
template <SimdPath path>
[[gnu::always_inline]] inline void runMovingAverages (LimiterStage::BoxFilter& box, const double* values, int n, int length, double* averages) noexcept
{
    using V4d = typename On<path>::V4d;
    constexpr int piece = LimiterStage::chunkLength;
    alignas (32) double line[128 + piece];

    for (int done = 0; done < n; done += piece)
    {
        const int m = std::min (piece, n - done);
        // line[j] is the value length - j calls back, for j < length, then the new ones.
        copyNewest (box, length, line);

        std::copy (values + done, values + done + m, line + length);
        double* out = averages + done;
        double sum = box.sum;
        int counter = box.counter;

        for (int i = 0; i < m;)
        {
            const int run = std::min (m - i, 256 - counter);

            for (const int end = i + run; i < end; ++i)
            {
                sum -= line[i];
                sum += line[i + length];
                out[i] = sum;
            }

            counter += run;

            if (counter == 256)
            {
                counter = 0;
                sum = 0.0;

                for (int j = 0; j < length; ++j)
                    sum += line[i + length - 1 - j];

                out[i - 1] = sum;
            }
        }

        putIntoRing (box, line + length, m);
        box.counter = counter;
        box.sum = sum;
    }

    // std::clamp (s * (1 / length), 0, 1): 0 where the mean is below 0, else 1 where it is
    // above 1, else the mean (a NaN stays). The reciprocal is taken once for the pass.
    const double reciprocal = 1.0 / length;
    const V4d zero {}, one = zero + 1.0;
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        auto mean = load<V4d> (averages + i) * reciprocal;
        mean = select (mean < zero, zero, mean);
        store (averages + i, select (one < mean, one, mean));
    }

    for (; i < n; ++i)
        averages[i] = std::clamp (averages[i] * reciprocal, 0.0, 1.0);
}

/** values[0 .. count) = values[by .. by + count) (by >= 1, count a multiple of the lanes),
    front to back a vector at a time: each vector is loaded before its place is written, and a
    place is written only after every value it held was read, so the move holds however far
    it overlaps. A fixed count in registers, where a library call costs more. The source is
    one pointer in a register that the compiler does not see through: each load then reads it
    plus a constant, where the compiler would keep by + j for every j apart (in registers it
    lacks, so on the stack). */
template <SimdPath path, typename T>
[[gnu::always_inline]] inline void moveToFront (T* values, int by, int count) noexcept
{
    using V = std::conditional_t<std::is_same_v<T, float>, typename On<path>::V8f, typename On<path>::V4d>;
    constexpr int lanes = (int) (sizeof (V) / sizeof (T));
    const T* from = values + by;
    asm ("" : "+r"(from));

    for (int j = 0; j < count; j += lanes)
        store (values + j, load<V> (from + j));
}

/** A chain's two moving averages (of length boxLength) and the release over a pass, in one
    loop: the first average's running sum, the second's and the gain are three chains of
    dependent operations, which overlap. Each box reads its line: its newest values followed
    by the pass's new ones (the first box's minima already there, the second's written as the
    first's averages are known; no index arithmetic per sample); the loop runs up to the
    sample at which a box's 256th call recomputes its running sum, which that sample does
    before its mean, as movingAverage does. The newest values then move to the lines' fronts.
    The same operations in the same order as movingAverage twice and the release per sample:
    the same values bit for bit. n is at most chunkLength.

    perSample (i, first, average, gain, grouped) runs for each sample as its gain is known,
    first being the first box's average (it stores what is wanted), and perGroup (i, gains)
    once samples i .. i + 3 (i a multiple of 4) have run: the gain's recursion is a chain of
    dependent operations that leaves most of each step's issue slots free, so work on the
    samples placed there costs little time. The steps go four to a loop turn, so no turn asks
    whether a group is complete, also the last of a pass (and the one whose last step
    recomputes the sums). In such a turn grouped is std::true_type and gains points at
    the group's four gains, which the turn holds in registers (perGroup may store them as one
    vector); elsewhere grouped is std::false_type and gains is null, the gains being where
    perSample put them. A vector load of four scalars just stored waits for them to reach
    memory: a stall in every group. */
template <SimdPath path, typename Box, typename PerSample, typename PerGroup>
[[gnu::always_inline]] inline void runGainChainPass (Box (&boxes)[2], int n, double release, double& gain, double& lastAverage, PerSample&& perSample,
                                                     PerGroup&& perGroup) noexcept
{
    constexpr int length = LimiterStage::boxLength;
    constexpr double reciprocal = 1.0 / length; // the means multiply by it
    double* const line[2] = { boxes[0].line, boxes[1].line };
    double sums[2] = { boxes[0].sum, boxes[1].sum };
    // A chain's two boxes are always advanced together (every step writes both counts): one
    // count of calls serves both.
    int counter = boxes[0].counter;
    double g = gain;

    const auto step = [&] (int i, bool recompute, auto grouped) __attribute__ ((always_inline))
    {
        const auto advance = [&] (int b, bool recompute) __attribute__ ((always_inline))
        {
            auto& sum = sums[b];
            sum -= line[b][i];
            sum += line[b][i + length];

            if (recompute)
            {
                sum = 0.0;

                for (int j = 0; j < length; ++j)
                    sum += line[b][i + length - j];
            }

            return std::clamp (sum * reciprocal, 0.0, 1.0);
        };

        const auto a = advance (0, recompute);
        line[1][i + length] = a;
        const auto average = advance (1, recompute);
        g = g >= average ? average : g + (average - g) * release;
        perSample (i, a, average, g, grouped);
        return g;
    };

    // A step that completes a group (one left over after a recomputing step, or that step).
    const auto stepAlone = [&] (int i, bool recompute) __attribute__ ((always_inline))
    {
        step (i, recompute, std::false_type {});

        if ((i & 3) == 3)
            perGroup (i - 3, nullptr);
    };

    // One turn for the group of samples i .. i + 3, the last step recomputing where asked.
    const auto turn = [&] (int i, auto lastRecomputes) __attribute__ ((always_inline))
    {
        constexpr std::true_type grouped {};
        const double g0 = step (i, false, grouped), g1 = step (i + 1, false, grouped), g2 = step (i + 2, false, grouped),
                     g3 = step (i + 3, decltype (lastRecomputes)::value, grouped);
        const typename On<path>::V4d gains { g0, g1, g2, g3 };
        perGroup (i, &gains);
    };

    for (int i = 0; i < n;)
    {
        const int run = std::min (n - i, 256 - counter);
        const int end = i + run;
        counter += run;
        // The run ends at the pass's end, or at the 256th call, which recomputes the sums.
        const bool recompute = counter == 256;
        const int plain = recompute ? end - 1 : end;

        for (; i < plain && (i & 3) != 0; ++i)
            stepAlone (i, false);

        for (; i + 4 <= plain; i += 4)
            turn (i, std::false_type {});

        if (recompute && i + 4 == end)
        {
            // The recomputing step completes the group of the three before it (i is a
            // multiple of 4 here: the first loop stopped below plain).
            turn (i, std::true_type {});
            i = end;
        }
        else
        {
            // Fewer than four: none of them completes a group but a recomputing one.
            for (; i < plain; ++i)
                step (i, false, std::false_type {});

            if (recompute)
                stepAlone (i++, true);
        }

        counter = recompute ? 0 : counter;
    }

    static_assert (length % 4 == 0);

    for (int b = 0; b < 2; ++b)
    {
        moveToFront<path> (line[b], n, length);
        boxes[b].counter = counter;
        boxes[b].sum = sums[b];
    }

    gain = g;

    // The last sample's average, from the second box's sum as that sample left it.
    if (n > 0)
        lastAverage = std::clamp (sums[1] * reciprocal, 0.0, 1.0);
}

/** values[i] = 1 for i < n: sixteen a loop turn (four vector stores), then four at a time and
    the last ones one by one, where a vector a turn spent as many instructions on the loop as
    on the stores (the pass's wanted gains and minima of ones). */
template <SimdPath path>
[[gnu::always_inline]] inline void fillOnes (double* values, int n) noexcept
{
    using V4d = typename On<path>::V4d;
    const V4d one = V4d {} + 1.0;
    int i = 0;

    for (const int whole = n & ~15; i < whole; i += 16)
        for (int j = 0; j < 16; j += 4)
            store (values + i + j, one);

    for (const int fours = n & ~3; i < fours; i += 4)
        store (values + i, one);

    for (; i < n; ++i)
        values[i] = 1.0;
}

/** The few-dips sliding minimum: where at most sparseValuesLimit of the values are not 1, all
    of them being at most 1 (as every wanted gain is), the minima start at 1 and each value
    below 1 lowers those of the windows that hold it, where the sliding minimum's two chains
    of comparisons run over every value. */
constexpr int sparseValuesLimit = LimiterStage::fewDipsLimit;

/** Adds the indices of values[from .. to) that are not 1 to below[found ..). Returns false,
    with below[] in no particular state, where that makes more than sparseValuesLimit. */
template <SimdPath path>
[[gnu::always_inline]] inline bool findDips (const double* values, int from, int to, int* below, int& found) noexcept
{
    using V4d = typename On<path>::V4d;
    const auto note = [&] (int k) __attribute__ ((always_inline))
    {
        if (values[k] == 1.0)
            return true;

        if (found == sparseValuesLimit)
            return false;

        below[found++] = k;
        return true;
    };

    const V4d one = V4d {} + 1.0;
    int j = from;

    for (const int lastGroup = to - 7; j < lastGroup; j += 8)
    {
        if (! anyOf ((load<V4d> (values + j) != one) | (load<V4d> (values + j + 4) != one)))
            continue;

        for (int k = j; k < j + 8; ++k)
            if (! note (k))
                return false;
    }

    for (; j < to; ++j)
        if (! note (j))
            return false;

    return true;
}

/** minima[i] = the minimum of values[i .. i + windowLength - 1] for i < numMinima, where
    below[0 .. found) are the indices of every value among them that is not 1. */
template <SimdPath path>
[[gnu::always_inline]] inline void lowerMinima (const double* values, int numMinima, int windowLength, double* minima, const int* below, int found) noexcept
{
    using V4d = typename On<path>::V4d;
    std::fill (minima, minima + numMinima, 1.0);

    for (int f = 0; f < found; ++f)
    {
        // values[k] lies in the windows that start at k - windowLength + 1 .. k.
        const int k = below[f];
        const double v = values[k];
        const V4d lowered = V4d {} + v;
        const int end = std::min (numMinima, k + 1);
        int i = std::max (0, k - windowLength + 1);

        for (const int lastFour = end - 3; i < lastFour; i += 4)
            store (minima + i, minOf (load<V4d> (minima + i), lowered));

        for (; i < end; ++i)
            minima[i] = minOf (minima[i], v);
    }
}

// The values a resting chain is fed: a pass of ones.
constexpr auto onesOfAPass = [] {
    std::array<double, LimiterStage::chunkLength> ones {};

    for (size_t i = 0; i < ones.size(); ++i)
        ones[i] = 1.0;

    return ones;
}();

/** A chain's two boxes as n calls of movingAverage each leave them, the first fed
    first[0..n), the second second[0..n) (neither in its own line), in one loop: the running sums only (with the
    recomputation every 256 calls), as the averages of a chain whose gain is another's are
    never read. The sums are the ones runGainChainPass adds up, bit for bit. n is at most
    chunkLength. */
template <SimdPath path, typename Box>
[[gnu::always_inline]] inline void advanceRunningSums (Box (&boxes)[2], const double* first, const double* second, int n) noexcept
{
    constexpr int length = LimiterStage::boxLength;
    double* const line[2] = { boxes[0].line, boxes[1].line };
    const double* added[2] = { first, second };

    for (int b = 0; b < 2; ++b)
        std::copy (added[b], added[b] + n, line[b] + length);

    double sums[2] = { boxes[0].sum, boxes[1].sum };
    int counter = boxes[0].counter; // one count for both, as in runGainChainPass

    for (int i = 0; i < n;)
    {
        const int run = std::min (n - i, 256 - counter);

        for (const int end = i + run; i < end; ++i)
        {
            for (int b = 0; b < 2; ++b)
            {
                sums[b] -= line[b][i];
                sums[b] += line[b][i + length];
            }
        }

        counter += run;

        if (counter == 256)
        {
            counter = 0;

            for (int b = 0; b < 2; ++b)
            {
                sums[b] = 0.0;

                for (int j = 0; j < length; ++j)
                    sums[b] += line[b][i + length - 1 - j];
            }
        }
    }

    for (int b = 0; b < 2; ++b)
    {
        moveToFront<path> (line[b], n, length);
        boxes[b].counter = counter;
        boxes[b].sum = sums[b];
    }
}

} // namespace limiter_stage_detail

const double LimiterStage::truePeakOvershootBound = limiter_stage_detail::phaseGain * limiter_stage_detail::tables.largestAbsoluteSum;

const double LimiterStage::singlePrecisionEstimateBound = limiter_stage_detail::tables.singlePrecisionBound;

// An estimate E' >= E - b M of the exact E, M the peak of the samples it reads, asks for a
// gain of at most t / (E - b M): at most 1 / (1 - b) times the exact gain t / E where E >= M,
// as at a sample that sets the gain at the ceiling (its estimate takes its own magnitude).
// The sliding minimum, the averages and the release are monotone and scale with a common
// factor, so the limited sample keeps it.
const double LimiterStage::ceilingExcessBound = 1.0 / (1.0 - limiter_stage_detail::tables.singlePrecisionBound);

void LimiterStage::prepare (double sampleRate) noexcept
{
    rate = SampleRateRange::usable (sampleRate);
    path = chosenSimdPath();
    release = 1.0 - std::exp (-1.0 / std::max (1.0, 0.02 * rate));
    estimatesComputed = 0;
    reset();
}

void LimiterStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (std::begin (input[ch]), std::end (input[ch]), 0.0f);
        // Every wanted gain is at most 1, so a 1 before the first sample changes no minimum.
        std::fill (std::begin (wantedHistory[ch]), std::end (wantedHistory[ch]), 1.0);
        unityRun[ch] = targetsKept;
        carriedMinimum[ch].valid = false;
        carriedDips[ch].valid = false;

        for (auto& box : boxes[ch])
        {
            std::fill (std::begin (box.line), std::end (box.line), 1.0);
            box.sum = boxLength;
            box.counter = 0;
        }

        gains[ch] = 1.0;
        lastAverage[ch] = 1.0;
    }

    wantedStart = 0;
    rightMirrorsLeft = true;
}

double LimiterStage::estimateTruePeak (int channel, float x) const noexcept
{
    // The newest 19 samples, then x, at the end of a window that holds the 19 samples each
    // lane of a group of eight (or four) reads before it.
    constexpr int before = truePeakTaps - 1, last = 31;
    alignas (32) float window[last + 1] {};
    std::copy (input[channel] + lookAhead - before, input[channel] + lookAhead, window + last - before);
    window[last] = x;
    alignas (32) double estimates[8];

    if (exactEstimates)
    {
        limiter_stage_detail::estimateFour<SimdPath::sse2> (window + last - 3, estimates);
        return estimates[3];
    }

    limiter_stage_detail::estimateEightWithFallback<SimdPath::sse2> (window + last - 7, estimates);
    return estimates[7];
}

void LimiterStage::slidingMinimum (const double* values, int numMinima, int windowLength, double* minima, double* scratch) noexcept
{
    using limiter_stage_detail::minOf;
    const int total = numMinima + windowLength - 1;
    double* suffix = scratch;
    double* prefix = scratch + total;

    // Within each run of windowLength values the minima from its start and from its end:
    // any window spans the end of one run and the start of the next.
    for (int start = 0; start < total; start += windowLength)
    {
        const int end = std::min (start + windowLength, total);
        prefix[start] = values[start];

        for (int j = start + 1; j < end; ++j)
            prefix[j] = minOf (prefix[j - 1], values[j]);

        suffix[end - 1] = values[end - 1];

        for (int j = end - 2; j >= start; --j)
            suffix[j] = minOf (suffix[j + 1], values[j]);
    }

    for (int i = 0; i < numMinima; ++i)
        minima[i] = minOf (suffix[i], prefix[i + windowLength - 1]);
}

// A box averages at most the values its ring holds: a longer length would read the values it
// is given back as the ones it drops, and run past the pass's copy of the ring.
double LimiterStage::movingAverage (BoxFilter& box, double value, int length) noexcept
{
    jassert (length >= 1 && length <= longestBox);
    length = std::clamp (length, 1, longestBox);

    box.index = (box.index + 1) & 127;
    box.sum -= box.ring[(box.index - length) & 127];
    box.ring[box.index] = value;
    box.sum += value;

    if (++box.counter == 256)
    {
        box.counter = 0;
        box.sum = 0.0;

        for (int j = 0; j < length; ++j)
            box.sum += box.ring[(box.index - j) & 127];
    }

    return std::clamp (box.sum * (1.0 / length), 0.0, 1.0);
}

void LimiterStage::movingAverages (BoxFilter& box, const double* values, int n, int length, double* averages) noexcept
{
    jassert (length >= 1 && length <= longestBox);
    limiter_stage_detail::runMovingAverages<SimdPath::sse2> (box, values, n, std::clamp (length, 1, longestBox), averages);
}

void LimiterStage::processSample (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff) noexcept
{
    process (&left, &right, 1, &threshold, guardMode, linked, guardOff);
}

void LimiterStage::process (float* left, float* right, int numSamples, const double* thresholds, int guardMode, bool linked, bool guardOff) noexcept
{
    // The arguments by value: the body reads them straight from the closure, not through a
    // reference each. Each path's build has that path's vectors.
    const auto passes = [=] (auto onPath) QUOR_ORVO_SIMD_BODY {
        constexpr SimdPath built = decltype (onPath)::value;

        for (int offset = 0; offset < numSamples; offset += chunkLength)
        {
            const int n = std::min (chunkLength, numSamples - offset);
            const auto smallestThreshold = limiter_stage_detail::takeThresholds<built> (thresholds + offset, n, thresholdOf);
            processChunk<built> (left + offset, right + offset, n, limiter_stage_detail::ThresholdPerSample<built> { thresholdOf }, smallestThreshold, guardMode,
                                 linked, guardOff);
        }
    };

    runWithSimdPath (path, passes);
}

void LimiterStage::process (float* left, float* right, int numSamples, double threshold, int guardMode, bool linked, bool guardOff) noexcept
{
    // Every sample's threshold and the pass's smallest, as takeThresholds makes them from
    // this threshold at every sample (a NaN stays NaN and leaves the smallest at the largest
    // double), without a threshold array to fill and copy.
    const auto used = std::max (threshold, 1.0e-5);
    const auto smallestThreshold = std::min (std::numeric_limits<double>::max(), used);

    const auto passes = [=] (auto onPath) QUOR_ORVO_SIMD_BODY {
        constexpr SimdPath built = decltype (onPath)::value;

        for (int offset = 0; offset < numSamples; offset += chunkLength)
            processChunk<built> (left + offset, right + offset, std::min (chunkLength, numSamples - offset), limiter_stage_detail::SteadyThreshold<built> { &used },
                                 smallestThreshold, guardMode, linked, guardOff);
    };

    runWithSimdPath (path, passes);
}

template <SimdPath simd, typename Thresholds>
[[gnu::always_inline]] inline void LimiterStage::processChunk (float* left, float* right, int n, Thresholds thresholds, double smallestThreshold, int guardMode,
                                                              bool linked, bool guardOff) noexcept
{
    static_assert (targetsKept % 4 == 0);

    // Where the pass's wanted gains would run past the room, the kept ones move to the front.
    if (wantedStart + n > roomForPasses)
    {
        for (auto& values : wantedHistory)
            limiter_stage_detail::moveToFront<simd> (values, wantedStart, targetsKept);

        wantedStart = 0;
    }

    const bool guard = ! guardOff && guardMode > 0;

    // After the look-ahead's samples: the pass's first n inputs are now the delayed signal.
    // With the guard on, findPeaks brings them in as it reads them.
    if (! guard)
    {
        std::copy (left, left + n, input[0] + lookAhead);
        std::copy (right, right + n, input[1] + lookAhead);
    }

    const bool unityWanted = ! guard || (findPeaks<simd> (left, right, n, guardMode, smallestThreshold) ? computeWantedGains<simd> (n, linked, thresholds) : true);
    bool unityGain[2] {};
    bool written = false;

    if (linked)
    {
        // A right chain that no longer mirrors the left is fed the left chain's values, so
        // its state stays in step; its gain is the left's.
        const bool follow = ! rightMirrorsLeft;

        if (follow && ! unityWanted)
        {
            const double* const leftWanted = wantedHistory[0] + wantedStart + targetsKept;
            std::copy (leftWanted, leftWanted + n, wantedHistory[1] + wantedStart + targetsKept);
        }

        const bool unityMinima = slideMinimum<simd> (0, n, unityWanted, true);

        // Both channels take the left chain's gain: the output is written as it is worked out,
        // unless the right chain follows, which reads the left chain's first averages.
        if (follow)
            unityGain[0] = unityGain[1] = runGainChain<simd> (0, n, unityMinima, thresholds);
        else
            written = ! (unityGain[0] = unityGain[1] = runGainChain<simd> (0, n, unityMinima, thresholds, left, right, guard, guard && guardMode == 1));

        if (follow)
        {
            slideMinimum<simd> (1, n, unityWanted, false);
            followGainChain<simd> (n, unityGain[0]);
        }

        gains[1] = gains[0];
        lastAverage[1] = lastAverage[0];
    }
    else
    {
        if (rightMirrorsLeft)
            takeLeftChainState();

        for (int ch = 0; ch < 2; ++ch)
        {
            const bool unityMinima = slideMinimum<simd> (ch, n, unityWanted, true);
            unityGain[ch] = runGainChain<simd> (ch, n, unityMinima, thresholds);
        }
    }

    if (! written)
        writeOutput<simd> (left, right, n, thresholds, guardMode, linked, guard, unityGain);

    static_assert (lookAhead % 8 == 0);

    for (auto& x : input)
        limiter_stage_detail::moveToFront<simd> (x, n, lookAhead);

    // The newest wanted gains kept now start n on.
    wantedStart += n;
}

template <SimdPath simd>
[[gnu::always_inline]] inline bool LimiterStage::findPeaks (const float* left, const float* right, int n, int guardMode, double smallestThreshold) noexcept
{
    using namespace limiter_stage_detail;
    using V8f = typename vector_ops::On<simd>::V8f;
    // Read once: the vector stores below may alias any member.
    const bool skip = skipEstimates;

    if (guardMode < 2 || ! skip)
    {
        std::copy (left, left + n, input[0] + lookAhead);
        std::copy (right, right + n, input[1] + lookAhead);
    }

    if (guardMode < 2)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < n; ++i)
                peaks[ch][i] = std::abs (input[ch][lookAhead + i]);

            std::fill (groupEstimated[ch], groupEstimated[ch] + (n + 7) / 8, true);
        }

        return true;
    }

    V8f far[2] {};
    bool none[2] {};

    if (skip)
    {
        // The magnitudes the per-sample bound reads (the history's and the pass's, in groups
        // of eight), and in the same loop the whole pass's sample peak (with the samples
        // before it): times the largest overshoot any estimate can have (1e-6 covers the
        // rounding, see the bound's test) it may show that no estimate can exceed. Both
        // channels in one loop, which also brings the pass's samples in after the look-ahead's
        // as it reads them (where a copy of their own would read them once more).
        static_assert (historyKept % 8 == 0);
        constexpr auto largest = std::numeric_limits<float>::max();
        const float* in[2] = { left, right };
        float* const x[2] = { input[0] + lookAhead, input[1] + lookAhead };
        V8f peakLanes[2] {};
        decltype (peakLanes[0] < largest) finite[2] = { peakLanes[0] <= largest, peakLanes[1] <= largest };

        const auto take = [&] (int ch, int i, V8f samples) __attribute__ ((always_inline))
        {
            const auto m = absOf (samples);
            store (magnitude[ch] + historyKept + i, m);
            peakLanes[ch] = maxOf (peakLanes[ch], m);
            finite[ch] &= m <= largest;
        };

        int i = -historyKept;

        for (; i < 0; i += 8)
            for (int ch = 0; ch < 2; ++ch)
                take (ch, i, load<V8f> (x[ch] + i));

        for (const int whole = n & ~7; i < whole; i += 8)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto samples = load<V8f> (in[ch] + i);
                store (x[ch] + i, samples);
                take (ch, i, samples);
            }
        }

        // A last, partial group: its samples in first, then the group as the history holds it
        // (the lanes past the pass's end as they stand).
        if (i < n)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int j = i; j < n; ++j)
                    x[ch][j] = in[ch][j];

                take (ch, i, load<V8f> (x[ch] + i));
            }
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto peak = largestLane (peakLanes[ch]);

            if (peak * truePeakOvershootBound * (1.0 + 1.0e-6) <= smallestThreshold)
            {
                std::fill (groupEstimated[ch], groupEstimated[ch] + (n + 7) / 8, false);
                none[ch] = true;
                continue;
            }

            // The bound's outermost taps (see mayExceed), rounded up past the float rounding;
            // infinite where a sample of the pass or its history is not finite.
            const auto farPart = anyOf (~finite[ch]) ? std::numeric_limits<float>::infinity() : (float) (tables.farTaps * peak * (1.0 + 1.0e-6));
            far[ch] = V8f {} + farPart;
        }
    }

    const bool leftMayReduce = ! none[0] && estimateTruePeaks<simd> (0, n, smallestThreshold, skip, far[0]);
    const bool rightMayReduce = ! none[1] && estimateTruePeaks<simd> (1, n, smallestThreshold, skip, far[1]);
    return leftMayReduce || rightMayReduce;
}

template <SimdPath simd>
[[gnu::always_inline]] inline bool LimiterStage::estimateTruePeaks (int channel, int n, double smallestThreshold, bool skip,
                                                                   typename vector_ops::On<simd>::V8f far) noexcept
{
    using namespace limiter_stage_detail;
    using V4d = typename vector_ops::On<simd>::V4d;
    const float* x = input[channel] + lookAhead;
    double* out = peaks[channel];
    bool* const estimated = groupEstimated[channel];
    // Read once: the vector stores below may alias any member.
    const bool exact = exactEstimates;

    // A float at or below every threshold of the pass.
    const auto limit = (float) (smallestThreshold * (1.0 - 1.0e-6));

    // A loop built for the skip test and the precision, each as read above, so that no group
    // asks them again.
    const auto estimateGroups = [&] (auto skipping, auto exactly) __attribute__ ((always_inline))
    {
        constexpr bool tested = decltype (skipping)::value, inDouble = decltype (exactly)::value;
        bool any = false;

        for (int group = 0, i = 0; i < n; ++group, i += 8)
        {
            const int exceeding = tested ? mayExceed<simd> (x + i, magnitude[channel] + historyKept + i, limit, far) : 3;
            estimated[group] = exceeding != 0;

            // Single precision: all eight at once (a lane shown not to exceed gets an estimate
            // at or below the limit, which asks for no reduction). A group shown not to exceed
            // leaves its peaks unwritten: its wanted gains are 1 without them. On the SSE2
            // path, whose estimate takes the halves one after the other, as in double
            // precision: only a half that may exceed.
            if constexpr (! inDouble && ! isHalves<V4d>)
            {
                if (exceeding != 0)
                {
                    estimateEightWithFallback<simd> (x + i, out + i);
                    estimatesComputed += std::min (8, n - i);
                    any = true;
                }
            }
            else
            {
                for (int half = 0; half < 2 && i + 4 * half < n; ++half)
                {
                    const int at = i + 4 * half;

                    if ((exceeding & (1 << half)) != 0)
                    {
                        if constexpr (inDouble)
                            estimateFour<simd> (x + at, out + at);
                        else
                            estimateFourWithFallback (x + at, out + at);

                        estimatesComputed += std::min (4, n - at);
                        any = true;
                    }
                    else
                    {
                        // Shown not to exceed the threshold: it asks for no reduction, as 0 does.
                        store (out + at, V4d {});
                    }
                }
            }
        }

        return any;
    };

    using Yes = std::true_type;
    using No = std::false_type;

    if (skip)
        return exact ? estimateGroups (Yes {}, Yes {}) : estimateGroups (Yes {}, No {});

    return exact ? estimateGroups (No {}, Yes {}) : estimateGroups (No {}, No {});
}

template <SimdPath simd, typename Thresholds>
[[gnu::always_inline]] inline bool LimiterStage::computeWantedGains (int n, bool linked, Thresholds thresholds) noexcept
{
    using namespace limiter_stage_detail;
    using V4d = typename vector_ops::On<simd>::V4d;
    bool unity = true;
    const auto threshold = thresholds.held();

    for (int ch = 0; ch < (linked ? 1 : 2); ++ch)
    {
        double* wanted = wantedHistory[ch] + wantedStart + targetsKept;
        const int otherChannel = linked ? 1 : ch;
        const V4d one = V4d {} + 1.0, smallest = V4d {} + 1.0e-9;
        decltype (one < smallest) reduced {};

        // Group by group of eight (the last may be shorter). A channel whose group was not
        // estimated asks for no reduction there, and its peaks are not read: the larger peak
        // is the other channel's, which gives the same gains as a peak of 0 (a peak above the
        // threshold stays the larger one; one at or below it, or NaN, asks for none either
        // way). Neither estimated: every gain is 1.
        // Four at a time, as below: a lane that asks for no reduction divides by 1 instead (its
        // quotient is not taken), so a silent lane's peak of 0 never gives threshold / 0.
        const auto fourFromPeaks = [&] (const double* own, const double* other, int at) __attribute__ ((always_inline))
        {
            const auto p = maxOf (load<V4d> (own + at), load<V4d> (other + at));
            const auto t = threshold.four (at);
            const auto reduce = (p > t) & (p > smallest);
            store (wanted + at, select (reduce, t / select (reduce, p, one), one));
            reduced |= reduce;
        };

        const bool* ownEstimated = groupEstimated[ch];
        const bool* otherEstimated = groupEstimated[otherChannel];
        int i = 0;

        for (int group = 0, whole = n & ~7; i < whole; ++group, i += 8)
        {
            const bool ownRead = ownEstimated[group], otherRead = otherEstimated[group];

            if (! (ownRead || otherRead))
            {
                store (wanted + i, one);
                store (wanted + i + 4, one);
                continue;
            }

            const double* own = peaks[ownRead ? ch : otherChannel];
            const double* other = peaks[otherRead ? otherChannel : ch];
            fourFromPeaks (own, other, i);
            fourFromPeaks (own, other, i + 4);
        }

        if (i < n)
        {
            const bool ownRead = ownEstimated[i / 8], otherRead = otherEstimated[i / 8];
            const double* own = peaks[ownRead ? ch : otherChannel];
            const double* other = peaks[otherRead ? otherChannel : ch];

            if (! (ownRead || otherRead))
            {
                std::fill (wanted + i, wanted + n, 1.0);
                i = n;
            }

            for (; i + 4 <= n; i += 4)
                fourFromPeaks (own, other, i);

            for (; i < n; ++i)
            {
                const auto p = std::max (own[i], other[i]);
                const auto t = threshold.one (i);
                const bool reduce = p > t && p > 1.0e-9;
                wanted[i] = reduce ? t / p : 1.0;
                unity = unity && ! reduce;
            }
        }

        unity = unity && ! anyOf (reduced);
    }

    return unity;
}

template <SimdPath simd>
[[gnu::always_inline]] inline bool LimiterStage::slideMinimum (int channel, int n, bool allUnity, bool wantMinima) noexcept
{
    double* values = wantedHistory[channel] + wantedStart;
    double* wanted = values + targetsKept;
    auto& run = unityRun[channel];
    bool unityMinima = false;

    if (allUnity)
    {
        limiter_stage_detail::fillOnes<simd> (wanted, n);
        unityMinima = run >= targetsKept;
        run = std::min (run + n, 1 << 30);
    }
    else
    {
        // Four at a time from the end while all four are 1, then one at a time.
        using namespace limiter_stage_detail;
        using V4d = typename vector_ops::On<simd>::V4d;
        const V4d one = V4d {} + 1.0;
        int trailing = 0;

        while (trailing + 4 <= n && ! anyOf (load<V4d> (wanted + n - 4 - trailing) != one))
            trailing += 4;

        while (trailing < n && wanted[n - 1 - trailing] == 1.0)
            ++trailing;

        run = trailing;
    }

    auto& carried = carriedMinimum[channel];
    auto& dips = carriedDips[channel];
    int below[fewDipsLimit];
    int found = 0;
    bool fewDips = false;

    if (wantMinima && ! unityMinima)
    {
        // The dips among the earlier 60 gains are carried from the last pass where it found
        // them; the pass's own are looked for only where they are not all 1.

        if (dips.valid)
        {
            found = dips.count;
            std::copy (dips.index, dips.index + found, below);
            fewDips = true;
        }
        else
        {
            fewDips = limiter_stage_detail::findDips<simd> (values, 0, targetsKept, below, found);
        }

        fewDips = fewDips && (allUnity || limiter_stage_detail::findDips<simd> (values, targetsKept, targetsKept + n, below, found));

        if (fewDips)
        {
            limiter_stage_detail::lowerMinima<simd> (values, n, window, minimaOf (channel), below, found);
            carried.valid = false;
        }
        else
        {
            if (! carried.valid)
                carried.restart (values);

            carried.push (wanted, n, minimaOf (channel));
        }
    }
    else
    {
        carried.valid = false;
    }

    // The dips among the newest 60 gains, for the next pass.
    if (unityMinima)
    {
        // The earlier 60 and the pass's gains are all 1.
        dips.count = 0;
        dips.valid = true;
    }
    else if (fewDips || (allUnity && dips.valid))
    {
        if (! fewDips)
        {
            found = dips.count;
            std::copy (dips.index, dips.index + found, below);
        }

        dips.count = 0;

        for (int f = 0; f < found; ++f)
            if (below[f] >= n)
                dips.index[dips.count++] = below[f] - n;

        dips.valid = true;
    }
    else
    {
        dips.valid = false;
    }

    return unityMinima;
}

bool LimiterStage::isResting (int channel) const noexcept
{
    if (gains[channel] != 1.0 || lastAverage[channel] != 1.0)
        return false;

    for (const auto& box : boxes[channel])
    {
        if (box.sum != (double) boxLength)
            return false;

        for (int j = 0; j < boxLength; ++j)
            if (box.line[j] != 1.0)
                return false;
    }

    return true;
}

[[gnu::always_inline]] inline void LimiterStage::restGainChain (int channel, int n) noexcept
{
    // Ones into averages of ones (a resting chain's newest values are ones): the running
    // sums stay exactly 12 (and so does every recomputation), the gain stays 1, the newest
    // values stay ones. Only the count of calls moves.
    for (auto& box : boxes[channel])
        box.counter = (box.counter + n) & 255;
}

template <SimdPath simd, typename Thresholds>
[[gnu::always_inline]] inline bool LimiterStage::runGainChain (int channel, int n, bool minimaAllUnity, Thresholds thresholds, float* left, float* right,
                                                              bool guard, bool clampToThreshold) noexcept
{
    if (minimaAllUnity && isResting (channel))
    {
        restGainChain (channel, n);
        return true;
    }

    if (minimaAllUnity)
        limiter_stage_detail::fillOnes<simd> (minimaOf (channel), n);

    using limiter_stage_detail::maxOf;
    using limiter_stage_detail::minOf;
    using V4d = typename vector_ops::On<simd>::V4d;
    auto& chain = boxes[channel];

    if (left == nullptr)
    {
        double* gainsOut = gainOf[channel];
        double* firstOut = firstAverage;
        limiter_stage_detail::runGainChainPass<simd> (chain, n, release, gains[channel], lastAverage[channel],
                                                [gainsOut, firstOut] (int i, double first, double, double gain, auto) __attribute__ ((always_inline))
                                                {
                                                    gainsOut[i] = gain;
                                                    firstOut[i] = first;
                                                },
                                                [] (int, const V4d*) {});
    }
    else
    {
        // A linked pass's output, four samples at a time as each fourth gain is known, by
        // writeOutput's own steps: the gain's recursion is a chain of dependent operations
        // that leaves most of each step's issue slots free, and a group's vector work fills
        // them. The guard's and the clamp's choices are made once per pass, outside the loop.
        double* gainsOut = gainOf[channel];
        constexpr bool notUnity[2] = { false, false };
        const auto threshold = thresholds.held();

        const auto runWith = [&] (auto guarded, auto clamped) __attribute__ ((always_inline))
        {
            constexpr bool capping = decltype (guarded)::value, clamping = decltype (clamped)::value;

            limiter_stage_detail::runGainChainPass<simd> (chain, n, release, gains[channel], lastAverage[channel],
                                                    [gainsOut] (int i, double, double, double gain, auto grouped) __attribute__ ((always_inline))
                                                    {
                                                        // A turn's four gains are stored as one vector with its group.
                                                        if constexpr (! decltype (grouped)::value)
                                                            gainsOut[i] = gain;
                                                    },
                                                    [&] (int i, const V4d* groupGains) __attribute__ ((always_inline))
                                                    {
                                                        if (groupGains != nullptr)
                                                            vector_ops::store (gainsOut + i, *groupGains);

                                                        writeGroup<simd> (left, right, i, n, threshold, true, capping, clamping, notUnity, groupGains);
                                                    });

            // The last, partial group.
            if ((n & 3) != 0)
                writeGroup<simd> (left, right, n & ~3, n, threshold, true, capping, clamping, notUnity);
        };

        using Yes = std::true_type;
        using No = std::false_type;

        if (! guard)
            runWith (No {}, No {});
        else if (clampToThreshold)
            runWith (Yes {}, Yes {});
        else
            runWith (Yes {}, No {});
    }

    return false;
}

template <SimdPath simd>
[[gnu::always_inline]] inline void LimiterStage::followGainChain (int n, bool leaderAtRest) noexcept
{
    // The right chain's averages take the left chain's values; its gain is the left's.
    if (leaderAtRest && isResting (1))
        return restGainChain (1, n);

    // Only the running sums move: the right chain's gain is the left's.
    using limiter_stage_detail::onesOfAPass;

    if (leaderAtRest)
        limiter_stage_detail::advanceRunningSums<simd> (boxes[1], onesOfAPass.data(), onesOfAPass.data(), n);
    else
        limiter_stage_detail::advanceRunningSums<simd> (boxes[1], minimaOf (0), firstAverage, n);
}

void LimiterStage::takeLeftChainState() noexcept
{
    std::copy (wantedHistory[0] + wantedStart, wantedHistory[0] + wantedStart + targetsKept, wantedHistory[1] + wantedStart);
    unityRun[1] = unityRun[0];
    carriedMinimum[1] = carriedMinimum[0];
    carriedDips[1] = carriedDips[0];
    // Of a box only the newest values are read again.
    for (int b = 0; b < 2; ++b)
    {
        std::copy (boxes[0][b].line, boxes[0][b].line + boxLength, boxes[1][b].line);
        boxes[1][b].sum = boxes[0][b].sum;
        boxes[1][b].counter = boxes[0][b].counter;
    }
    rightMirrorsLeft = false;
}

template <SimdPath simd, typename Thresholds>
[[gnu::always_inline]] inline void LimiterStage::writeOutput (float* left, float* right, int n, Thresholds thresholds, int guardMode, bool linked, bool guard,
                                                             const bool (&unityGain)[2]) noexcept
{
    if (unityGain[0] && unityGain[1] && ! guard)
    {
        std::copy (input[0], input[0] + n, left);
        std::copy (input[1], input[1] + n, right);
        return;
    }

    const bool clampToThreshold = guard && guardMode == 1;
    const auto threshold = thresholds.held();

    for (int i = 0; i < n; i += 4)
        writeGroup<simd> (left, right, i, n, threshold, linked, guard, clampToThreshold, unityGain);
}

template <SimdPath simd, typename Thresholds>
[[gnu::always_inline]] inline void LimiterStage::writeGroup (float* left, float* right, int i, int n, Thresholds thresholds, bool linked, bool guard,
                                                            bool clampToThreshold, const bool (&unityGain)[2],
                                                            const typename vector_ops::On<simd>::V4d* leftGains) noexcept
{
    using namespace limiter_stage_detail;
    using V4d = typename vector_ops::On<simd>::V4d;

    const float* delayed[2] = { input[0], input[1] };
    float* out[2] = { left, right };
    const int rightChain = linked ? 0 : 1;
    const double* gain[2] = { gainOf[0], gainOf[rightChain] };
    const V4d one = { 1.0, 1.0, 1.0, 1.0 };
    const V4d d[2] = { toDoubles<V4d> (delayed[0] + i), toDoubles<V4d> (delayed[1] + i) };
    V4d g[2];

    // Linked, both channels have the left chain's gain and the larger magnitude: the right
    // channel's gain is the left's, worked out once.
    const int numGains = linked ? 1 : 2;

    // A sample's gain is the smaller of the released gain and the average, and that is the
    // released gain: where it is not below the average it takes the average, and otherwise
    // g + fl (fl (a - g) r) stays at or below a (a > g, the release r at most 1 - 1/e: the
    // rounded step is below a - g, or equals it where that difference is exact, so the sum is
    // at most a, a double). Neither is ever NaN: every value averaged lies in 0..1.
    for (int ch = 0; ch < numGains; ++ch)
        g[ch] = unityGain[ch] ? one : (ch == 0 && leftGains != nullptr ? *leftGains : load<V4d> (gain[ch] + i));

    if (guard)
    {
        const auto threshold = thresholds.four (i);
        V4d magnitude[2] = { absOf (d[0]), absOf (d[1]) };

        if (linked)
            magnitude[0] = maxOf (magnitude[0], magnitude[1]);

        for (int ch = 0; ch < numGains; ++ch)
        {
            // Linked, the quotient is taken in every lane and kept only where the sample is
            // over (a lane of magnitude 0 divides harmlessly): one division a group, in the
            // gain chain's free issue slots, costs less than asking. Unlinked, two divisions
            // a group would hold up the output loop: only a group with a sample over takes them.
            const auto over = (magnitude[ch] * g[ch] > threshold) & (magnitude[ch] > 1.0e-9);

            if (linked || anyOf (over))
                g[ch] = select (over, threshold / magnitude[ch], g[ch]);
        }
    }

    if (linked)
        g[1] = g[0];

    for (int ch = 0; ch < 2; ++ch)
    {
        auto limited = floatsOf (d[ch] * g[ch]);

        if (clampToThreshold)
        {
            const auto t = floatsOf (thresholds.four (i));
            limited = limited < -t ? -t : (t < limited ? t : limited);
        }

        // A last, partial group: only its lanes within the pass reach the output.
        if (i + 4 <= n)
        {
            store (out[ch] + i, limited);
        }
        else
        {
            for (int lane = 0; lane < n - i; ++lane)
                out[ch][i + lane] = limited[lane];
        }
    }
}

} // namespace project::orvo_clip
