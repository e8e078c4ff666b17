#include "project/orvo_clip/ClipperEngine.h"

#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/SampleRateRange.h"
#include "project/orvo_clip/StereoCurves.h"
#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <type_traits>

#include <xmmintrin.h>

namespace project::orvo_clip
{

// The block code's own helpers: gains and readings in decibels, the finite-sample copies and
// the rings of the input and pad delays.
namespace clipper_engine_detail
{
constexpr double pi = 3.141592653589793;

inline float gainOf (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

inline float toDecibelReading (float value) noexcept
{
    return 20.0f * std::log10 (std::max (value, 0.001f));
}

/** reductionDecibels' constants, each in both lanes of a vector. */
struct ReductionConstants
{
    using V2d = double __attribute__ ((vector_size (16)));
    using V2u = unsigned long long __attribute__ ((vector_size (16)));

    V2d one, smallest, largestMantissa, floor, exponentOffset, series[7], decibelsPerOctave, twoOverLn2, marginFactor;
    V2u mantissaBits, exponentOfOne, halfBit, unbiased, magnitudeBits;
};

alignas (16) inline const ReductionConstants reductionConstants {
    { 1.0, 1.0 },
    { 0x1p-100, 0x1p-100 },
    { 1.4142135623730951, 1.4142135623730951 },
    { -100.0, -100.0 },
    { 0x1.8p52, 0x1.8p52 },
    { { 1.0 / 3, 1.0 / 3 }, { 1.0 / 5, 1.0 / 5 }, { 1.0 / 7, 1.0 / 7 }, { 1.0 / 9, 1.0 / 9 }, { 1.0 / 11, 1.0 / 11 }, { 1.0 / 13, 1.0 / 13 }, { 1.0 / 15, 1.0 / 15 } },
    { 6.020599913279624, 6.020599913279624 },   // 20 log10 (2)
    { 2.8853900817779268, 2.8853900817779268 }, // 2 / ln 2
    { 0x1p-36, 0x1p-36 },
    { (1ULL << 52) - 1, (1ULL << 52) - 1 },
    { 1023ULL << 52, 1023ULL << 52 },
    { 1ULL << 52, 1ULL << 52 },
    { 0x4338000000000000ULL - 1023, 0x4338000000000000ULL - 1023 },
    { ~0ULL >> 1, ~0ULL >> 1 }
};

/** The readings of two gain reductions with after / before = ratio, for ratios in (0, 1]
    (or 0, or not a number: -100): (float) max (-100, 20 log10 (2) log2 (ratio)) with the
    library's log2, the float that finishPiece has always read.

    log2 of ratio = 2^e m (m within [sqrt 1/2, sqrt 2)) is e + 2 atanh (s) / ln 2 with
    s = (m - 1) / (m + 1), |s| <= 0.172, whose series to s^15 leaves out less than 4e-14 of it,
    and the rest rounds at the last bits of a double: every reading comes out within 2^-36 of
    its value (relative) of the library's, which is within a bit of the exact one. Where the
    value's float is the same from 2^-36 below it to 2^-36 above (all but about one ratio in
    2000), it is the library's float; where not, the library's log2 makes it. Both ratios in
    the two lanes of one vector: a fraction of the two calls' instructions. */
[[gnu::always_inline]] inline std::array<float, 2> reductionDecibels (double ratio1, double ratio2) noexcept
{
    using V2d = ReductionConstants::V2d;
    using V2u = ReductionConstants::V2u;
    using V2f = float __attribute__ ((vector_size (8)));

    // The constants read from memory as they are, each one operand: a constant the compiler
    // knows it makes on SSE2 by copying a double into both lanes, two instructions each.
    const auto* k = &reductionConstants;
    asm ("" : "+r"(k));

    // A ratio outside [2^-100, 1] (or not a number) is worked out from 1 here and read below.
    const V2d ratio { ratio1, ratio2 };
    const auto inRange = (ratio >= k->smallest) & (ratio <= k->one);
    const auto x = inRange ? ratio : k->one;

    // x = 2^e m with m in [1, 2), then in [sqrt 1/2, sqrt 2) (halved by its exponent's
    // bits); e as a double from the exponent's own bits (e + 1.5 2^52 is exact, |e| < 1100).
    const auto bits = (V2u) x;
    const auto m0 = (V2d) ((bits & k->mantissaBits) | k->exponentOfOne);
    const auto high = (V2u) (m0 > k->largestMantissa);
    const auto m = (V2d) ((V2u) m0 - (high & k->halfBit));
    const auto octavesOfE = (V2d) ((bits >> 52) + k->unbiased - high) - k->exponentOffset;

    const auto s = (m - k->one) / (m + k->one);
    const auto s2 = s * s;
    const auto* c = k->series;
    const auto series = c[0] + s2 * (c[1] + s2 * (c[2] + s2 * (c[3] + s2 * (c[4] + s2 * (c[5] + s2 * c[6])))));
    const auto decibels = k->decibelsPerOctave * (octavesOfE + k->twoOverLn2 * (s + s * s2 * series));
    const auto margin = (V2d) ((V2u) decibels & k->magnitudeBits) * k->marginFactor;
    const auto floor = k->floor;
    const auto readingOf = [floor] (V2d d) { return __builtin_convertvector (floor < d ? d : floor, V2f); };
    const auto below = readingOf (decibels - margin);
    const auto above = readingOf (decibels + margin);

    const auto library = [] (double r) {
        constexpr double decibelsPerOctave = 6.020599913279624; // 20 log10 (2)
        return r > 0.0 ? (float) std::max (-100.0, decibelsPerOctave * std::log2 (r)) : -100.0f;
    };

    std::array<float, 2> readings;

    for (int lane = 0; lane < 2; ++lane)
        readings[(size_t) lane] = inRange[lane] != 0 && below[lane] == above[lane] ? below[lane] : library (ratio[lane]);

    return readings;
}

/** Denormals flushed to zero (FTZ and DAZ) while it lives, as juce::ScopedNoDenormals sets
    them, without its two calls a block. */
class FlushDenormals
{
public:
    FlushDenormals() noexcept : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
    FlushDenormals (const FlushDenormals&) = delete;
    FlushDenormals& operator= (const FlushDenormals&) = delete;

private:
    unsigned saved;
};

/** A non-finite sample (NaN, +-inf) counts as silence where it enters a path with memory. */
inline float finiteOrSilence (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

/** What smoothInto found: a gain of 1 throughout, another value throughout, or a ramp. */
enum class Smoothing
{
    unity,
    constant,
    ramp
};

/** A one-pole smoothed control moved toward its target for n samples; out[i] is its value
    after step i. Once a step leaves it unchanged it stays so (the target is fixed for the
    block), and the rest is filled without stepping. Fills nothing when the first step
    already leaves it unchanged: unity when the value is 1, else constant (the value holds for
    every sample). */
inline Smoothing smoothInto (float& value, float target, float coefficient, float* out, int n) noexcept
{
    if (value == 1.0f && target == 1.0f)
        return Smoothing::unity;

    if (value + (target - value) * coefficient == value)
        return value == 1.0f ? Smoothing::unity : Smoothing::constant;

    int i = 0;

    while (i < n)
    {
        const auto before = value;
        value += (target - value) * coefficient;
        out[i++] = value;

        if (value == before)
            break;
    }

    std::fill (out + i, out + n, value);
    return Smoothing::ramp;
}

/** Each of two vectors' largest lane (as vector_ops::largestLane, for the same values:
    magnitudes, neither NaN nor -0), both reduced at once: their lower and upper halves
    side by side, then the halves of each four and the last two of each pair, where a
    reduction of its own for each took twice the shuffles and maxima on the AVX path. */
template <typename V8f>
[[gnu::always_inline]] inline std::array<float, 2> largestLanes (V8f a, V8f b) noexcept
{
    using vector_ops::maxOf;
    using vector_ops::shuffle;
    const auto four = maxOf (shuffle<0, 1, 2, 3, 8, 9, 10, 11> (a, b), shuffle<4, 5, 6, 7, 12, 13, 14, 15> (a, b));
    const auto two = maxOf (four, shuffle<2, 3, 2, 3, 6, 7, 6, 7> (four, four));
    const auto one = maxOf (two, shuffle<1, 1, 1, 1, 5, 5, 5, 5> (two, two));
    return { one[0], one[4] };
}

/** out[i] = in[i], or 0 where it is not finite. */
template <SimdPath path>
[[gnu::always_inline]] inline void copyFinite (const float* in, float* out, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    int i = 0;

    for (; i + 8 <= n; i += 8)
        store (out + i, finiteOrZero (load<V8f> (in + i)));

    for (; i < n; ++i)
        out[i] = finiteOrSilence (in[i]);
}

/** out[i] = in[i] (finite samples); returns the largest |in[i]|: vector_ops::peakOf in the
    pass that copies. */
template <SimdPath path>
[[gnu::always_inline]] inline float copyWithPeak (const float* in, float* out, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    V8f peak {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto x = load<V8f> (in + i);
        store (out + i, x);
        peak = maxOf (peak, absOf (x));
    }

    auto largest = largestLane (peak);

    for (; i < n; ++i)
    {
        out[i] = in[i];
        largest = std::max (largest, std::abs (in[i]));
    }

    return largest;
}

/** copyWithPeak for two channels at the same places, in one loop for both; returns each
    channel's largest |in[i]|. */
template <SimdPath path>
[[gnu::always_inline]] inline std::array<float, 2> copyBothWithPeak (const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    V8f peakLeft {}, peakRight {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto l = load<V8f> (left + i), r = load<V8f> (right + i);
        store (outLeft + i, l);
        store (outRight + i, r);
        peakLeft = maxOf (peakLeft, absOf (l));
        peakRight = maxOf (peakRight, absOf (r));
    }

    auto largest = largestLanes (peakLeft, peakRight);

    for (; i < n; ++i)
    {
        outLeft[i] = left[i];
        outRight[i] = right[i];
        largest[0] = std::max (largest[0], std::abs (left[i]));
        largest[1] = std::max (largest[1], std::abs (right[i]));
    }

    return largest;
}

/** A gain per sample, or one for all of them (which needs no loads), for scaleFinite. */
struct GainRamp
{
    const float* gains;
    template <typename V8f>
    [[gnu::always_inline]] V8f eightAt (int i) const noexcept { return vector_ops::load<V8f> (gains + i); }
    float at (int i) const noexcept { return gains[i]; }
};

struct SteadyGain
{
    float gain;
    template <typename V8f>
    [[gnu::always_inline]] V8f eightAt (int) const noexcept { return V8f {} + gain; }
    float at (int) const noexcept { return gain; }
};

/** out[i] = in[i] * gain i, or 0 where that is not finite; returns the largest |out[i]|. */
template <SimdPath path, typename Gains>
[[gnu::always_inline]] inline float scaleFinite (const float* in, const Gains& gains, float* out, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    V8f peak {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto y = finiteOrZero (load<V8f> (in + i) * gains.template eightAt<V8f> (i));
        store (out + i, y);
        peak = maxOf (peak, absOf (y));
    }

    auto largest = largestLane (peak);

    for (; i < n; ++i)
    {
        out[i] = finiteOrSilence (in[i] * gains.at (i));
        largest = std::max (largest, std::abs (out[i]));
    }

    return largest;
}

/** A gain of 1, for copyBothFiniteAndScale: a finite sample times 1 is itself. */
struct UnityGain
{
};

/** For each of the two channels c, raw[c][i] = in[c][i] or 0 where it is not finite, and
    out[c][i] = raw[c][i] * gain i as scaleFinite gives it, in one pass, both channels in one
    loop (their places being the same); returns each channel's largest |out[c][i]|. */
template <SimdPath path, typename Gains>
[[gnu::always_inline]] inline std::array<float, 2> copyBothFiniteAndScale (const float* const* in, float* const* raw, const Gains& gains, float* const* out, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    constexpr bool unity = std::is_same_v<Gains, UnityGain>;
    V8f peak[2] {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const V8f x[2] = { finiteOrZero (load<V8f> (in[0] + i)), finiteOrZero (load<V8f> (in[1] + i)) };

        for (int c = 0; c < 2; ++c)
        {
            store (raw[c] + i, x[c]);
            V8f y;

            if constexpr (unity)
                y = x[c];
            else
                y = finiteOrZero (x[c] * gains.template eightAt<V8f> (i));

            store (out[c] + i, y);
            peak[c] = maxOf (peak[c], absOf (y));
        }
    }

    auto largest = largestLanes (peak[0], peak[1]);

    for (; i < n; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            raw[c][i] = finiteOrSilence (in[c][i]);

            if constexpr (unity)
                out[c][i] = raw[c][i];
            else
                out[c][i] = finiteOrSilence (raw[c][i] * gains.at (i));

            largest[(size_t) c] = std::max (largest[(size_t) c], std::abs (out[c][i]));
        }
    }

    return largest;
}

/** scaleFinite by what smoothInto found (not for unity). */
template <SimdPath path>
[[gnu::always_inline]] inline float scaleFinite (const float* in, Smoothing smoothing, float steadyGain, const float* ramp, float* out, int n) noexcept
{
    return smoothing == Smoothing::constant ? scaleFinite<path> (in, SteadyGain { steadyGain }, out, n) : scaleFinite<path> (in, GainRamp { ramp }, out, n);
}

/** Writes n values into a ring (mask + 1 long) from position start on. */
inline void writeRing (float* ring, int mask, int start, const float* values, int n) noexcept
{
    start &= mask;
    const int first = std::min (n, mask + 1 - start);
    std::copy (values, values + first, ring + start);
    std::copy (values + first, values + n, ring);
}

/** Whether a finiteness probe (lanes that summed x * 0 over samples x, or squared powers, so
    each is 0, or NaN once a sample was not finite) met such a sample: one comparison and a
    sign-bit mask, where adding the lanes up one by one took up to fifteen instructions. */
template <typename V8f>
[[gnu::always_inline]] inline bool probeFoundNonFinite (V8f probe) noexcept
{
    return vector_ops::anyOf (probe != probe);
}

[[gnu::always_inline]] inline bool probeFoundNonFinite (vector_ops::V4f probe) noexcept
{
    return _mm_movemask_ps ((__m128) (probe != probe)) != 0;
}

/** out[i] = in[i], or 0 where in[i] is not finite; returns whether every in[i] was finite.
    The copy checks as it goes (x * 0 is NaN exactly when x is not finite) and goes over the
    values once more only when one was not. */
template <SimdPath path>
[[gnu::always_inline]] inline bool copyCheckingFinite (const float* in, float* out, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    V8f probe {};
    float rest = 0.0f;
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto x = load<V8f> (in + i);
        store (out + i, x);
        probe = probe + x * 0.0f;
    }

    for (; i < n; ++i)
    {
        out[i] = in[i];
        rest += in[i] * 0.0f;
    }

    if (rest == 0.0f && ! probeFoundNonFinite (probe))
        return true;

    for (i = 0; i < n; ++i)
        out[i] = finiteOrSilence (in[i]);

    return false;
}

/** copyCheckingFinite for two channels at the same places (left into outLeft, right into
    outRight): one loop for both, where a loop per channel repeated the loop's own
    instructions. Where a value is not finite, both channels go over their values once more. */
template <SimdPath path>
[[gnu::always_inline]] inline bool copyBothCheckingFinite (const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    V8f probe {};
    float rest = 0.0f;
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto l = load<V8f> (left + i), r = load<V8f> (right + i);
        store (outLeft + i, l);
        store (outRight + i, r);
        probe = probe + (l * 0.0f + r * 0.0f);
    }

    for (; i < n; ++i)
    {
        outLeft[i] = left[i];
        outRight[i] = right[i];
        rest += left[i] * 0.0f + right[i] * 0.0f;
    }

    if (rest == 0.0f && ! probeFoundNonFinite (probe))
        return true;

    for (i = 0; i < n; ++i)
    {
        outLeft[i] = finiteOrSilence (left[i]);
        outRight[i] = finiteOrSilence (right[i]);
    }

    return false;
}

/** Copies n samples of two channels at the same places, in one loop for both. */
template <SimdPath path>
[[gnu::always_inline]] inline void copyBoth (const float* left, const float* right, float* outLeft, float* outRight, int n) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        store (outLeft + i, load<V8f> (left + i));
        store (outRight + i, load<V8f> (right + i));
    }

    for (; i < n; ++i)
    {
        outLeft[i] = left[i];
        outRight[i] = right[i];
    }
}

/** writeRing with each value that is not finite written as 0; returns whether all were. */
template <SimdPath path>
[[gnu::always_inline]] inline bool writeRingFinite (float* ring, int mask, int start, const float* values, int n) noexcept
{
    start &= mask;
    const int first = std::min (n, mask + 1 - start);
    const bool head = copyCheckingFinite<path> (values, ring + start, first);
    const bool tail = first == n || copyCheckingFinite<path> (values + first, ring, n - first);
    return head && tail;
}

inline bool isFinite (const Biquad& b) noexcept { return std::isfinite (b.z1 + b.z2); }

// The DC blocker lets the input's part below its 4 Hz corner through beside the curves, so
// a block of input far beyond any audio (a broken source's 1e10, or the largest float,
// which overflows nothing at 1x) would leave its share in the blocker for seconds: 3e8
// still 100 ms after 64 samples of 1e10. Audio never brings the blocker's states near this
// bound (see ClipperEngine::areClipStatesSound): +60 dBFS through the largest gains (+30 dB)
// is 3.2e4.
constexpr double largestDcState = 16777216.0;

/** The K-weighting (the shelf, then the high-pass, each as PairBiquad::processUnflushed) of
    both channels and the power of each weighted sample, yl^2 + yr^2 in float.

    The recursions are one product and one difference long each; the high-pass of sample
    i - 1 and the shelf of sample i run side by side as the four lanes of one step (high-pass
    left and right, shelf left and right), each lane the same operations in the same order as
    the filter's own: the same values as running the two filters one after the other, in half
    the instructions. The shelf in the upper lanes makes the next step's input (the shelf's
    output below, the new samples above) one move of halves, and the high-pass output the
    lower half, stored as it is. Near the largest float the filters can overflow: a stretch
    whose powers are not all finite runs again sample by sample from its start, where the
    filters start again from silence after such a sample (and the loudness leaves it out of
    its block's mean). The states are flushed once a piece, off the recursion (storeInto): the
    block runs with denormals flushed to zero, and silence still settles to zeros. */
struct KWeightingLanes
{
    static constexpr int stretch = 256;

    /** The coefficients of the four lanes (high-pass left and right, shelf left and right):
        b0, b1, b2, a1, a2, each a row of four; made once for a rate (see laneTaps). */
    using LaneTaps = double[5][4];
    /** The states z1 and z2 of the four lanes, each a row of four. */
    using LaneStates = double[2][4];

    static void laneTaps (const Biquad& s, const Biquad& h, LaneTaps& taps) noexcept
    {
        const double rows[5][2] = { { h.b0, s.b0 }, { h.b1, s.b1 }, { h.b2, s.b2 }, { h.a1, s.a1 }, { h.a2, s.a2 } };

        for (int r = 0; r < 5; ++r)
            for (int lane = 0; lane < 4; ++lane)
                taps[r][lane] = rows[r][lane / 2];
    }
};

/** KWeightingLanes run on path, in that path's vectors (see vector_ops::On). */
template <SimdPath path>
class KWeighting : public KWeightingLanes
{
    using V4d = typename vector_ops::On<path>::V4d;

public:
    KWeighting (const LaneTaps& taps, const LaneStates& states, const Biquad& shelf, const Biquad& highPass) noexcept
        : shelfCoefficients (shelf), highPassCoefficients (highPass)
    {
        using vector_ops::load;
        b0 = load<V4d> (taps[0]);
        b1 = load<V4d> (taps[1]);
        b2 = load<V4d> (taps[2]);
        a1 = load<V4d> (taps[3]);
        a2 = load<V4d> (taps[4]);
        z1 = load<V4d> (states[0]);
        z2 = load<V4d> (states[1]);
    }

    /** powers[i] for the n (1..stretch) samples of left and right; whether every one of
        them is finite (false: some may not be). When summing, sum has each power added in
        turn (in double, as the loudness adds them), which counts only where all of them came
        out finite. */
    template <bool summing = false>
    [[gnu::always_inline]] bool run (const float* left, const float* right, int n, float* powers, double& sum) noexcept
    {
        const auto startZ1 = z1, startZ2 = z2;

        if (runSideBySide<summing> (left, right, n, powers, sum))
            return true;

        z1 = startZ1;
        z2 = startZ2;
        runSampleBySample (left, right, n, powers);
        return false;
    }

    /** The states, tiny ones flushed to zero, back into the lanes' states. */
    [[gnu::always_inline]] void storeInto (LaneStates& states) const noexcept
    {
        using namespace vector_ops;
        const V4d tiny = V4d {} + 1.0e-18;
        store (states[0], select (absOf (z1) < tiny, V4d {}, z1));
        store (states[1], select (absOf (z2) < tiny, V4d {}, z2));
    }

private:
    using V2d = double __attribute__ ((vector_size (16)));

    [[gnu::always_inline]] V4d step (V4d in) noexcept
    {
        const auto y = b0 * in + z1;
        z1 = (b1 * in + z2) - a1 * y;
        z2 = b2 * in - a2 * y;
        return y;
    }

    /** The powers; whether they all came out finite, checked in the pass that makes them
        (p * 0 is 0 for a finite p and NaN otherwise, and the products' sum tells; when
        summing, the sum of the powers itself). */
    template <bool summing>
    [[gnu::always_inline]] bool runSideBySide (const float* left, const float* right, int n, float* powers, double& sum) noexcept
    {
        using namespace vector_ops;
        // The weighted samples of the steps outside the loop of four, for their powers.
        alignas (32) double weighted[stretch + 1][2];

        // The first step runs the shelf only: the high-pass lanes keep their states.
        auto y = V4d {};
        {
            const auto keep1 = z1, keep2 = z2;
            y = step (V4d { 0.0, 0.0, (double) left[0], (double) right[0] });
            z1 = shuffle<0, 1, 6, 7> (keep1, z1);
            z2 = shuffle<0, 1, 6, 7> (keep2, z2);
        }

        // Step i takes the shelf's output of sample i - 1 (y's upper half) and the samples
        // of i (x's lower or upper half, by half), and gives the weighted sample i - 1 (y's
        // lower half; the whole step's output is returned, so that two steps' weighted samples
        // are put side by side by one shuffle of the two, without each half being moved out
        // on its own first).
        const auto stepFrom = [&] (V4d x, auto upperHalf) __attribute__ ((always_inline))
        {
            if constexpr (decltype (upperHalf)::value)
                y = step (shuffle<2, 3, 6, 7> (y, x));
            else
                y = step (shuffle<2, 3, 4, 5> (y, x));

            return y;
        };

        using Lower = std::false_type;
        using Upper = std::true_type;
        V4f probe {};
        int i = 1;

        // Four steps' weighted samples (each step's in its lower half) converted to float and
        // squared into the powers of samples i - 1 to i + 2, and summed when summing (the sum
        // then tells whether they were finite, see allPowersFinite: no probe is kept).
        const auto powersOfFour = [&] (V4d w0, V4d w1, V4d w2, V4d w3) __attribute__ ((always_inline))
        {
            const auto first = floatsOf (shuffle<0, 1, 4, 5> (w0, w1));
            const auto second = floatsOf (shuffle<0, 1, 4, 5> (w2, w3));
            const auto wl = __builtin_shufflevector (first, second, 0, 2, 4, 6);
            const auto wr = __builtin_shufflevector (first, second, 1, 3, 5, 7);
            const auto p = wl * wl + wr * wr;
            store (powers + i - 1, p);

            if constexpr (summing)
            {
                // Half by half on the AVX path (__builtin_convertvector): doublesOf's one
                // conversion of the whole took 28 instructions a block of 64 more here, where
                // each lane goes into the sum on its own.
                V4d d;

                if constexpr (isHalves<V4d>)
                    d = doublesOf<V4d> (p);
                else
                    d = __builtin_convertvector (p, V4d);

                sum += d[0];
                sum += d[1];
                sum += d[2];
                sum += d[3];
            }
            else
            {
                probe = probe + p * 0.0f;
            }
        };

        // Whether every power made was finite. When summing, the sum tells: it starts from the
        // 100 ms block's sum of finite powers, and a block's floats (each below 2^128, a few
        // ten thousand at most) add up far below the largest double, so it is finite exactly
        // when each power added was. Otherwise the probe and probeRest (each power times 0,
        // which is NaN exactly when the power is not finite).
        const auto allPowersFinite = [&] (float probeRest) __attribute__ ((always_inline))
        {
            if constexpr (summing)
                return std::isfinite (sum);
            else
                return probeRest == 0.0f && ! probeFoundNonFinite (probe);
        };

        // Four samples a turn: both channels' four converted to double at once and paired
        // up by shuffles (the same values as converting one sample at a time), and the four
        // weighted samples the steps give converted to float and squared in the same turn,
        // each power as yl * yl + yr * yr. The loop's bound is made once (i + 4 <= n, as
        // i < n - 3), not each turn.
        for (const int end = n - 3; i < end; i += 4)
        {
            const auto l = toDoubles<V4d> (left + i), r = toDoubles<V4d> (right + i);
            const auto even = shuffle<0, 4, 2, 6> (l, r);
            const auto odd = shuffle<1, 5, 3, 7> (l, r);
            const auto w0 = stepFrom (even, Lower {});
            const auto w1 = stepFrom (odd, Lower {});
            const auto w2 = stepFrom (even, Upper {});
            const auto w3 = stepFrom (odd, Upper {});
            powersOfFour (w0, w1, w2, w3);
        }

        // A stretch of a multiple of four samples (every stretch of a host block of such a
        // length) ends in three samples and the last step: their four weighted samples make
        // the last four powers as in the loop, in one turn of the same vector operations. The
        // three samples come as the last three of the four from i - 1 on, converted and paired
        // up as in the loop, rather than one conversion each.
        if (i == n - 3)
        {
            const auto l = toDoubles<V4d> (left + i - 1), r = toDoubles<V4d> (right + i - 1);
            const auto even = shuffle<0, 4, 2, 6> (l, r);
            const auto odd = shuffle<1, 5, 3, 7> (l, r);
            const auto w0 = stepFrom (odd, Lower {});
            const auto w1 = stepFrom (even, Upper {});
            const auto w2 = stepFrom (odd, Upper {});
            const auto keep1 = z1, keep2 = z2;
            const auto w3 = step (shuffle<2, 3, 4, 5> (y, V4d {}));
            z1 = shuffle<0, 1, 6, 7> (z1, keep1);
            z2 = shuffle<0, 1, 6, 7> (z2, keep2);
            powersOfFour (w0, w1, w2, w3);

            return allPowersFinite (0.0f);
        }

        // The rest one sample at a time, their weighted samples from i - 1 on kept for the
        // powers.
        const int rest = i - 1;

        for (; i < n; ++i)
        {
            const auto w = stepFrom (V4d { (double) left[i], (double) right[i], 0.0, 0.0 }, Lower {});
            store (weighted[i - 1], lowHalf (w));
        }

        // The last step runs the high-pass only: the shelf lanes keep their states.
        {
            const auto keep1 = z1, keep2 = z2;
            y = step (shuffle<2, 3, 4, 5> (y, V4d {}));
            z1 = shuffle<0, 1, 6, 7> (z1, keep1);
            z2 = shuffle<0, 1, 6, 7> (z2, keep2);
            store (weighted[n - 1], lowHalf (y));
        }

        float probeRest = 0.0f;

        for (int j = rest; j < n; ++j)
        {
            const auto yl = (float) weighted[j][0], yr = (float) weighted[j][1];
            powers[j] = yl * yl + yr * yr;

            if constexpr (summing)
                sum += (double) powers[j];
            else
                probeRest += powers[j] * 0.0f;
        }

        return allPowersFinite (probeRest);
    }

    /** The filters one sample at a time, starting again from silence after a sample whose
        power is not finite. */
    void runSampleBySample (const float* left, const float* right, int n, float* powers) noexcept
    {
        using stereo_curves::PairBiquad;
        PairBiquad highPass { Pair::of (z1[0], z1[1]), Pair::of (z2[0], z2[1]) };
        PairBiquad shelf { Pair::of (z1[2], z1[3]), Pair::of (z2[2], z2[3]) };

        for (int i = 0; i < n; ++i)
        {
            alignas (16) double weighted[2];
            highPass.processUnflushed (shelf.processUnflushed (Pair::of ((double) left[i], (double) right[i]), shelfCoefficients), highPassCoefficients).store (weighted);
            const auto yl = (float) weighted[0], yr = (float) weighted[1];
            powers[i] = yl * yl + yr * yr;

            if (! std::isfinite (powers[i]))
                shelf = highPass = PairBiquad { Pair::both (0.0), Pair::both (0.0) };
        }

        z1 = V4d { highPass.z1.lane (0), highPass.z1.lane (1), shelf.z1.lane (0), shelf.z1.lane (1) };
        z2 = V4d { highPass.z2.lane (0), highPass.z2.lane (1), shelf.z2.lane (0), shelf.z2.lane (1) };
    }

    const Biquad& shelfCoefficients;
    const Biquad& highPassCoefficients;
    V4d b0, b1, b2, a1, a2, z1, z2;
};
} // namespace clipper_engine_detail

ClipperEngine::ClipperEngine() = default;

std::array<float, 2> ClipperEngine::reductionReadings (double ratio1, double ratio2) noexcept
{
    return clipper_engine_detail::reductionDecibels (ratio1, ratio2);
}

void ClipperEngine::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = SampleRateRange::usable (newSampleRate);
    simdPath = chosenSimdPath();
    curveMaths = chosenCurveMaths();
    blockSize = std::clamp (newBlockSize, 64, largestPreparedBlock);
    maxBlockLength = std::max (4096, blockSize);

    // The oversamplers' scratch holds the announced block at the highest factor: a longer
    // piece runs through them in parts that fit (see processNormalPiece), and is metered
    // whole. The clamp above keeps the shift within int.
    static_assert (largestPreparedBlock <= (std::numeric_limits<int>::max() >> OversamplerBank::maximumFactorIndex));
    bank.build (maxBlockLength, blockSize << OversamplerBank::maximumFactorIndex);

    working.setSize (2, maxBlockLength);
    working.clear();

    for (auto& points : displayPoints)
        points.assign ((size_t) maxBlockLength, 0.0f);

    stage1Display.assign ((size_t) maxBlockLength, 0.0f);

    const auto rawSize = (int) juce::nextPowerOfTwo (maxBlockLength + 256);

    for (auto& line : rawLine)
        line.assign ((size_t) rawSize, 0.0f);

    rawMask = rawSize - 1;

    limiterFeed.setSize (2, maxBlockLength);
    limiterFeed.clear();
    limiterThresholds.assign ((size_t) maxBlockLength, 1.0);
    gainRamp.assign ((size_t) maxBlockLength, 1.0f);
    outputTruePeak.prepare();

    loudnessBlockLength = std::max (100, roundHalfToEven (0.1 * sampleRate));
    fadeLength = std::max (128, roundHalfToEven (0.004 * sampleRate));
    displayDecimation = std::max (24, roundHalfToEven (sampleRate / 1024.0));

    designKWeighting (kShelf, kHighPass, sampleRate);
    clipper_engine_detail::KWeightingLanes::laneTaps (kShelf, kHighPass, kWeightingTaps);

    for (auto* display : displays)
        if (display != nullptr)
            display->setSampleRate (sampleRate);

    loudness.prepare (loudnessBlockLength);
    limiter.prepare (sampleRate);
    smoothingCache = {};
    pieceCache = {};
    settingsCurrent = false;

    configurationKey = -1;
    reset();
}

void ClipperEngine::reset() noexcept
{
    bank.resetAll();
    resetClipStates();
    limiter.reset();

    std::fill (std::begin (inputDisplayRing), std::end (inputDisplayRing), 0.0f);
    std::fill (std::begin (stage1DisplayRing), std::end (stage1DisplayRing), 0.0f);
    inputDisplayIndex = 0;

    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (std::begin (padLine[ch]), std::end (padLine[ch]), 0.0f);
        std::fill (rawLine[ch].begin(), rawLine[ch].end(), 0.0f);
    }

    padLineUnchecked = 0;

    for (auto& row : kWeightingStates)
        std::fill (std::begin (row), std::end (row), 0.0);

    padIndex = 0;
    rawIndex = 0;
    bypassed = false;

    loudness.reset();

    readings = {};
    displaySampleCounter = 0;
    pointCounter = 0;
    inputHold = stage1Hold = outputHold = 0.0f;
    telemetryCounter = 0;
    fadeCounter = 0;
    configurationKey = -1;
}

void ClipperEngine::resetClipStates() noexcept
{
    for (auto& c : clip)
    {
        const auto lowpass = c.lowpass;
        const auto pole = c.dcPole;
        c = ChannelClipState {};
        c.lowpass = lowpass;
        c.lowpass.clearState();
        c.dcPole = pole;
    }

    std::fill (std::begin (stage1MagnitudeRing), std::end (stage1MagnitudeRing), 0.0f);

    for (auto* ring : { wetRing, compensatedRing, finalRing })
        for (int i = 0; i < 128; ++i)
            ring[i][0] = ring[i][1] = 0.0;

    outputTruePeak.clear();

    dryIndex = wetIndex = finalIndex = 0;
    coreHistoriesCurrent = false;
}

void ClipperEngine::setDisplay (int slot, ClipDisplayBuffer* buffer) noexcept
{
    if (slot < 0 || slot >= numDisplaySlots)
        return;

    displays[slot] = buffer;

    if (buffer != nullptr)
        buffer->setSampleRate (sampleRate);
}

ClipDisplayBuffer* ClipperEngine::getDisplay (int slot) const noexcept
{
    return slot >= 0 && slot < numDisplaySlots ? displays[slot] : nullptr;
}

int ClipperEngine::effectiveFactorIndex (int oversampleIndex) const noexcept
{
    auto fi = std::clamp (oversampleIndex, 0, 4);

    if (sampleRate > 160000.0)
        fi = std::min (fi, 2);
    else if (sampleRate > 72000.0)
        fi = std::min (fi, 3);

    return fi;
}

ClipperEngine::Readings ClipperEngine::getReadings() const noexcept
{
    auto r = readings;
    r.shortTermLoudness = loudness.getShortTerm();
    r.integratedLoudness = loudness.getIntegrated();
    return r;
}

ClipperEngine::Targets ClipperEngine::computeTargets (const ParameterSnapshot& p) const noexcept
{
    using clipper_engine_detail::gainOf;

    Targets t;
    t.stage1On = p.dualStage && ! p.bypass1;
    t.stage2On = ! p.dualStage || ! p.bypass2;

    t.input = gainOf (p.inputDb);
    t.drive = (p.dualStage && p.bypass1) ? 1.0f : gainOf (p.driveDb);
    t.ceiling = gainOf (p.ceilingDb);
    t.stage1 = gainOf (p.stage1Db);
    t.stage2 = (p.dualStage && ! p.bypass2) ? gainOf (p.stage2Db) : 1.0f;
    t.output = gainOf (p.outputDb);
    t.wet = p.bypass ? 0.0f : 1.0f;
    t.enable1 = (p.dualStage && p.bypass1) ? 0.0f : 1.0f;
    t.enable2 = (p.dualStage && p.bypass2) ? 0.0f : 1.0f;

    float totalDrive = p.driveDb;

    if (p.dualStage)
        totalDrive = (p.bypass1 ? 0.0f : p.driveDb) + (p.bypass2 ? 0.0f : p.stage2Db);

    t.autoGain = (p.autoGain && totalDrive > 0.01f) ? gainOf (-0.55f * totalDrive) : 1.0f;
    return t;
}

void ClipperEngine::configure (BlockSettings& s) noexcept
{
    using clipper_engine_detail::pi;

    restingFound = false;
    s.factorIndex = effectiveFactorIndex (s.p.oversample);
    const int lp = s.p.linearPhase ? 1 : 0;
    const int key = s.factorIndex + 8 * lp;
    s.factor = 1 << s.factorIndex;
    s.entry = s.factorIndex >= 1 ? &bank.get (lp, s.factorIndex) : nullptr;
    s.pad = std::max (0, maximumPathLatency - (s.entry != nullptr ? s.entry->pathLatency : 0));

    const bool first = configurationKey == -1;

    if (key != configurationKey)
    {
        configurationKey = key;

        if (s.entry != nullptr)
            s.entry->oversampler->reset();

        resetClipStates();

        if (first)
            limiter.reset();

        const auto fsOS = s.factor * sampleRate;
        const auto clampedRate = std::max (fsOS, 1000.0);

        for (auto& c : clip)
        {
            lowpass90 (c.lowpass, fsOS);
            c.dcPole = std::exp (-8.0 * pi / clampedRate);
        }

        tiltCoefficient = 1.0 - std::exp (-2.0 * pi * 2400.0 / clampedRate);

        // The new path needs up to 82 samples to fill; hold the raw signal until then, so
        // the fade never blends with the silence of a freshly reset oversampler.
        if (! first)
            fadeCounter = fadeLength + maximumPathLatency;
    }

    const TargetInputs inputs { s.p.inputDb, s.p.driveDb, s.p.ceilingDb, s.p.stage1Db, s.p.stage2Db, s.p.outputDb,
                                s.p.dualStage, s.p.bypass1, s.p.bypass2, s.p.bypass, s.p.autoGain };

    if (! targetsCache.valid || ! (targetsCache.inputs == inputs))
    {
        targetsCache.valid = true;
        targetsCache.inputs = inputs;
        targetsCache.targets = computeTargets (s.p);
        ++targetsCache.generation;
    }

    s.targets = targetsCache.targets;

    if (first)
    {
        restingControls.valid = false;
        const auto& t = s.targets;
        smoothed.input = t.input;
        smoothed.drive = t.drive;
        smoothed.ceiling = t.ceiling;
        smoothed.stage1 = t.stage1;
        smoothed.stage2 = t.stage2;
        smoothed.output = t.output;
        smoothed.wet = t.wet;
        smoothed.enable1 = t.enable1;
        smoothed.enable2 = t.enable2;
        smoothed.autoGain = t.autoGain;
        smoothed.knee1 = s.p.knee1;
        smoothed.knee2 = s.p.knee;
        smoothed.character = s.p.character;
        smoothed.mix = s.p.mix;
    }

    if (smoothingCache.factor != s.factor)
    {
        smoothingCache.factor = s.factor;
        smoothingCache.a = (float) (1.0 - std::exp (-1.0 / (0.008 * sampleRate)));
        smoothingCache.aOS = (float) (1.0 - std::exp (-1.0 / (0.008 * sampleRate * s.factor)));
    }

    s.a = smoothingCache.a;
    s.aOS = smoothingCache.aOS;

    // The block's switches become template arguments: the clip core of each combination,
    // chosen here once for the settings (the link needs two channels).
    for (int two = 0; two < 2; ++two)
    {
        const bool switches[numCoreSwitches] = { s.factor >= 2, s.p.stereoLink && two == 1, s.p.dualStage, s.p.mode == 4 };
        s.clipCores[two] = chooseClipCore<> (switches);
    }

    readDisplaySlots (s);
}

[[gnu::always_inline]] inline void ClipperEngine::readDisplaySlots (BlockSettings& s) const noexcept
{
    // The three slots one after the other, without a loop, and displayActive from the values
    // as they were read rather than from s's copies read back.
    const bool input = isSlotActive (0), stage1 = isSlotActive (1), output = isSlotActive (2);
    s.slotActive[0] = input;
    s.slotActive[1] = stage1;
    s.slotActive[2] = output;
    s.displayActive = input || stage1 || output;
}

void ClipperEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const clipper_engine_detail::FlushDenormals noDenormals;

    const int ch = std::min (numChannels, 2);

    if (numSamples <= 0 || ch <= 0 || working.getNumSamples() == 0)
        return;

    if (params.takeLoudnessResetRequest())
        loudness.reset();

    // The count first: a set() that it misses counts after its store, so the next block sees it.
    const auto changeCount = params.getChangeCount();

    if (! parameterCache.valid || changeCount != parameterCache.changeCount)
    {
        parameterCache = { true, changeCount, params.snapshot() };
        settingsCurrent = false;
    }

    // With the same parameters as the block before, and no reset since (which clears
    // configurationKey), configure would find the same settings again: only the display
    // slots, which the message thread may open or close at any time, are read anew.
    auto& s = blockSettings;

    if (! settingsCurrent || configurationKey == -1)
    {
        s = BlockSettings {};
        s.p = parameterCache.snapshot;
        configure (s);
        settingsCurrent = true;
    }
    else
    {
        readDisplaySlots (s);
    }

    for (int offset = 0; offset < numSamples;)
    {
        const bool bypassPiece = s.p.bypass && smoothed.wet < 1.0e-4f;
        const int len = std::min (numSamples - offset, maxBlockLength);

        // A normal piece calls the instruction set's build of its body straight, with the
        // arguments in registers, where runOnSimdPath's closure had them stored first.
        if (bypassPiece)
            processBypassPiece (channels, ch, offset, len, s);
        else
        {
#if QUOR_ORVO_AVX_DISPATCH
            if (simdPath == SimdPath::avx)
                processNormalPieceOnAvx (channels, ch, offset, len, s);
            else
#endif
                processNormalPieceOnSse2 (channels, ch, offset, len, s);
        }

        offset += len;
    }

    // The count's and the slot's tests here: a block that writes no record makes no call
    // (without a telemetry slot the count stays at the interval, block after block).
    if (telemetryCounter >= telemetryInterval && displays[3] != nullptr)
        writeTelemetry();
}

// processNormalPiece inlined into a function of each instruction set (the AVX one named
// ...OnAvx, which scripts/check_simd_path_calls.py checks as it checks runAvx's bodies).
QUOR_ORVO_AVX_TARGET void ClipperEngine::processNormalPieceOnAvx (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept
{
    processNormalPiece<SimdPath::avx> (channels, numChannels, offset, len, s);
}

void ClipperEngine::processNormalPieceOnSse2 (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept
{
    processNormalPiece<SimdPath::sse2> (channels, numChannels, offset, len, s);
}

template <SimdPath path>
[[gnu::always_inline]] inline bool ClipperEngine::isPieceFinite (float* const* work, int len) noexcept
{
    using namespace vector_ops;
    using V8f = typename On<path>::V8f;

    // x * 0 is NaN exactly when x is not finite; sums check the piece without branches.
    V8f probe {};
    float rest = 0.0f;

    for (int c = 0; c < 2; ++c)
    {
        int i = 0;

        for (; i + 8 <= len; i += 8)
            probe = probe + load<V8f> (work[c] + i) * 0.0f;

        for (; i < len; ++i)
            rest += work[c][i] * 0.0f;
    }

    return rest == 0.0f && ! clipper_engine_detail::probeFoundNonFinite (probe);
}

template <SimdPath path>
[[gnu::always_inline]] inline bool ClipperEngine::areClipStatesSound() const noexcept
{
    using namespace vector_ops;
    using V4d = typename On<path>::V4d;

    // The common case in one go, in vectors: the twelve states that areClipStatesSoundOneByOne
    // sums first and the low-pass's each within 2^1019, so that their sums cannot overflow in
    // any order, and the DC blocker's within their bound. Each term finite and that small
    // makes every test there pass; a NaN fails the comparisons here too, and the states
    // beyond these bounds (or not finite) get that function's tests one by one.
    constexpr double smallState = 0x1p1019;
    constexpr double largestDcState = clipper_engine_detail::largestDcState;
    // The twelve from stage1 on, and the low-pass's z1, z2 with dcX1, dcY1 right after them.
    static_assert (offsetof (ChannelClipState, prevDry2) - offsetof (ChannelClipState, stage1) == 11 * sizeof (double));
    static_assert (offsetof (ChannelClipState, dcY1) - (offsetof (ChannelClipState, lowpass) + offsetof (Biquad, z1)) == 3 * sizeof (double));

    const V4d small = V4d {} + smallState;
    const V4d lastBounds { smallState, smallState, largestDcState, largestDcState };
    auto within = small == small;

    for (const auto& c : clip)
    {
        const auto* base = reinterpret_cast<const char*> (&c);
        const auto* states = base + offsetof (ChannelClipState, stage1);
        const auto* last = base + offsetof (ChannelClipState, lowpass) + offsetof (Biquad, z1);
        within &= absOf (load<V4d> (states)) <= small;
        within &= absOf (load<V4d> (states + 4 * sizeof (double))) <= small;
        within &= absOf (load<V4d> (states + 8 * sizeof (double))) <= small;
        within &= absOf (load<V4d> (last)) <= lastBounds;
    }

    return ! anyOf (~within) || areClipStatesSoundOneByOne();
}

bool ClipperEngine::areClipStatesSoundOneByOne() const noexcept
{
    using clipper_engine_detail::isFinite;
    using clipper_engine_detail::largestDcState;

    for (const auto& c : clip)
    {
        const auto sum = c.stage1.p0 + c.stage1.A0 + c.stage2.p0 + c.stage2.A0 + c.mode4.p0 + c.mode4.A0 + c.tilt1 + c.tilt2
                       + c.prevDriven + c.prevOut1 + c.prevLow + c.prevDry2 + c.dcX1 + c.dcY1;

        if (! std::isfinite (sum) || ! isFinite (c.lowpass))
            return false;

        // Not finite is covered above; a comparison with NaN would be false anyway.
        if (std::abs (c.dcX1) > largestDcState || std::abs (c.dcY1) > largestDcState)
            return false;
    }

    return true;
}

template <SimdPath path>
[[gnu::always_inline]] inline void ClipperEngine::measureOutput (const float* left, const float* right, int len, bool twoChannels, bool samplePeaksTaken,
                                                                PieceAccumulators& acc) noexcept
{
    using KWeighting = clipper_engine_detail::KWeighting<path>;
    using V8f = typename vector_ops::On<path>::V8f;

    if (! samplePeaksTaken)
    {
        acc.outputPeak[0] = std::max (acc.outputPeak[0], vector_ops::peakOf<V8f> (left, len));
        acc.outputPeak[1] = std::max (acc.outputPeak[1], vector_ops::peakOf<V8f> (right, len));
    }
    acc.truePeak = std::max (acc.truePeak, outputTruePeak.measure (left, right, len, twoChannels));

    KWeighting weighting (kWeightingTaps, kWeightingStates, kShelf, kHighPass);
    float* powers = gainRamp.data();
    bool allFinite = true;
    // A piece within the loudness's 100 ms block has its powers summed onto the block's sum
    // in the pass that makes them, in the order the loudness would add them.
    const bool summing = len <= loudness.getSamplesLeftInBlock();
    double sum = loudness.getBlockSum();

    for (int start = 0; start < len; start += KWeighting::stretch)
    {
        const int n = std::min (KWeighting::stretch, len - start);
        const bool finite = summing ? weighting.template run<true> (left + start, right + start, n, powers + start, sum)
                                    : weighting.run (left + start, right + start, n, powers + start, sum);
        allFinite = finite && allFinite;
    }

    // The weighting has checked the powers already where they all came out finite.
    if (allFinite && summing)
        loudness.addFiniteSum (sum, len);
    else if (allFinite)
        loudness.addFinitePowers (powers, len);
    else
        loudness.addPowers (powers, len);
    weighting.storeInto (kWeightingStates);
}

void ClipperEngine::advanceDisplayPoint (PieceAccumulators& acc) noexcept
{
    if (++displaySampleCounter < displayDecimation)
        return;

    pointCounter = (pointCounter + 1) % 112;
    const auto inputPoint = pointCounter == 0 ? -std::max (1.0e-6f, inputHold) : inputHold;

    if (acc.numPoints < maxBlockLength)
    {
        displayPoints[0][(size_t) acc.numPoints] = inputPoint;
        displayPoints[1][(size_t) acc.numPoints] = stage1Hold;
        displayPoints[2][(size_t) acc.numPoints] = outputHold;
        ++acc.numPoints;
    }

    displaySampleCounter = 0;
    inputHold = stage1Hold = outputHold = 0.0f;
}

void ClipperEngine::processBypassPiece (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept
{
    using clipper_engine_detail::finiteOrSilence;
    PieceAccumulators acc;
    const bool two = numChannels == 2;
    float* left = channels[0] + offset;
    float* right = two ? channels[1] + offset : nullptr;
    const auto inputTarget = s.targets.input;
    const auto limiterThreshold = 1.0;
    float* work[2] = { working.getWritePointer (0), working.getWritePointer (1) };
    float* feed[2] = { limiterFeed.getWritePointer (0), limiterFeed.getWritePointer (1) };
    double* thresholds = limiterThresholds.data();

    for (int i = 0; i < len; ++i)
    {
        const float x[2] = { finiteOrSilence (left[i]), finiteOrSilence (two ? right[i] : left[i]) };

        rawIndex = (rawIndex + 1) & rawMask;
        padIndex = (padIndex + 1) & (padLineLength - 1);
        float out[2], raw82[2];

        for (int c = 0; c < 2; ++c)
        {
            rawLine[c][(size_t) rawIndex] = x[c];
            out[c] = rawLine[c][(size_t) ((rawIndex - latencySamples) & rawMask)];
            raw82[c] = rawLine[c][(size_t) ((rawIndex - maximumPathLatency) & rawMask)];
            padLine[c][padIndex] = x[c] * inputTarget;
        }

        feed[0][i] = raw82[0];
        feed[1][i] = raw82[1];
        thresholds[i] = limiterThreshold;

        left[i] = out[0];

        if (two)
            right[i] = out[1];

        work[0][i] = out[0];
        work[1][i] = out[1];

        if (s.displayActive)
        {
            const auto v = std::max (std::abs (out[0]), std::abs (out[1]));

            if (v >= inputHold)
                inputHold = stage1Hold = outputHold = v;

            advanceDisplayPoint (acc);
        }
    }

    padLineUnchecked = padLineLength;

    // Keep the limiter's look-ahead filled with what the normal path will fade in from,
    // so leaving the bypass does not replay audio from before it.
    limiter.process (feed[0], feed[1], len, thresholds, 0, s.p.stereoLink, true);

    runWithSimdPath (simdPath, [&] (auto onPath) QUOR_ORVO_SIMD_BODY { measureOutput<decltype (onPath)::value> (work[0], work[1], len, two, false, acc); });
    acc.inputPeak[0] = acc.outputPeak[0];
    acc.inputPeak[1] = acc.outputPeak[1];
    finishPiece (len, true, s, acc);
    bypassed = true;
}

template <SimdPath path, typename Take>
[[gnu::always_inline]] inline bool ClipperEngine::throughPadLine (float* const* work, int len, int pad, Take&& take) noexcept
{
    constexpr int mask = padLineLength - 1;
    bool allFinite = true;

    for (int start = 0; start < len; start += padStretch)
    {
        const int n = std::min (padStretch, len - start);

        for (int c = 0; c < 2; ++c)
        {
            allFinite = clipper_engine_detail::writeRingFinite<path> (padLine[c], mask, padIndex + 1, work[c] + start, n) && allFinite;
            const int from = (padIndex + 1 - pad) & mask;
            const int first = std::min (n, padLineLength - from);
            take (padLine[c] + from, work[c] + start, first, start);
            take (padLine[c], work[c] + start + first, n - first, start + first);
        }

        padIndex = (padIndex + n) & mask;
    }

    return allFinite;
}

template <SimdPath path>
[[gnu::always_inline]] inline bool ClipperEngine::throughPadLineAsItIs (float* const* work, int len, int pad) noexcept
{
    using namespace clipper_engine_detail;
    constexpr int mask = padLineLength - 1;
    bool allFinite = true;

    for (int start = 0; start < len; start += padStretch)
    {
        const int n = std::min (padStretch, len - start);
        float* const left = work[0] + start;
        float* const right = work[1] + start;

        // Both channels' samples into the line, then the padded ones back, each in the
        // stretch's one or two places that do not wrap around the line's end.
        const int to = (padIndex + 1) & mask;
        const int head = std::min (n, padLineLength - to);
        allFinite = copyBothCheckingFinite<path> (left, right, padLine[0] + to, padLine[1] + to, head) && allFinite;
        allFinite = (head == n || copyBothCheckingFinite<path> (left + head, right + head, padLine[0], padLine[1], n - head)) && allFinite;

        const int from = (padIndex + 1 - pad) & mask;
        const int first = std::min (n, padLineLength - from);
        copyBoth<path> (padLine[0] + from, padLine[1] + from, left, right, first);

        if (first < n)
            copyBoth<path> (padLine[0], padLine[1], left + first, right + first, n - first);

        padIndex = (padIndex + n) & mask;
    }

    return allFinite;
}

template <SimdPath path>
[[gnu::always_inline]] inline void ClipperEngine::processNormalPiece (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept
{
    const bool two = numChannels == 2;
    float* io[2] = { channels[0] + offset, two ? channels[1] + offset : channels[0] + offset };

    if (bypassed)
    {
        bypassed = false;

        if (s.entry != nullptr)
            s.entry->oversampler->reset();

        resetClipStates();
        fadeCounter = fadeLength + maximumPathLatency;
    }

    PieceAccumulators acc;
    float* work[2] = { working.getWritePointer (0), working.getWritePointer (1) };
    const int rawStart = rawIndex;
    const int displayStart = inputDisplayIndex;

    takePieceInput<path> (io, work, len, s, acc);
    runClipPath<path> (work, len, two, s, acc);
    runOutputStage<path> (io, work, len, two, rawStart, s, acc);

    if (s.displayActive)
    {
        const int stage1DisplayDelay = LimiterStage::lookAhead + s.pad
                                     + (s.entry != nullptr ? roundHalfToEven (s.entry->uncompensatedLatency / 2.0) : 0);
        advanceDisplays (work, len, displayStart, stage1DisplayDelay, s.targets.stage1On, acc);
    }

    measureOutput<path> (work[0], work[1], len, two, true, acc);
    finishPiece (len, false, s, acc);
}

template <SimdPath path>
[[gnu::always_inline]] inline void ClipperEngine::takePieceInput (float* const* io, float* const* work, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    using namespace clipper_engine_detail;

    // The raw input into its delay line, then the smoothed input gain.
    const int rawStart = rawIndex;
    float* ramp = gainRamp.data();
    const auto inputSmoothing = smoothInto (smoothed.input, s.targets.input, s.a, ramp, len);
    // Where the piece's place in the raw line does not wrap around its end (all but one piece
    // a turn), the finite input goes straight into the line and the gain into work in the
    // same pass.
    const int ringStart = (rawStart + 1) & rawMask;
    const bool ringContiguous = ringStart + len <= rawMask + 1;

    if (ringContiguous)
    {
        // The copy into the line and the gain in one pass, both channels in one loop.
        float* raw[2] = { rawLine[0].data() + ringStart, rawLine[1].data() + ringStart };
        std::array<float, 2> peaks;

        if (inputSmoothing == Smoothing::unity)
            peaks = copyBothFiniteAndScale<path> (io, raw, UnityGain {}, work, len);
        else if (inputSmoothing == Smoothing::constant)
            peaks = copyBothFiniteAndScale<path> (io, raw, SteadyGain { smoothed.input }, work, len);
        else
            peaks = copyBothFiniteAndScale<path> (io, raw, GainRamp { ramp }, work, len);

        acc.inputPeak[0] = peaks[0];
        acc.inputPeak[1] = peaks[1];
    }
    else
    {
        for (int c = 0; c < 2; ++c)
        {
            copyFinite<path> (io[c], work[c], len);
            writeRing (rawLine[c].data(), rawMask, rawStart + 1, work[c], len);

            // A finite sample times 1 is itself.
            if (inputSmoothing != Smoothing::unity)
                acc.inputPeak[c] = scaleFinite<path> (work[c], inputSmoothing, smoothed.input, ramp, work[c], len);
            else
                acc.inputPeak[c] = vector_ops::peakOf<typename vector_ops::On<path>::V8f> (work[c], len);
        }
    }

    rawIndex = (rawStart + len) & rawMask;

    if (s.displayActive)
    {
        for (int i = 0; i < len; ++i)
        {
            inputDisplayRing[inputDisplayIndex] = std::max (std::abs (work[0][i]), std::abs (work[1][i])) * s.targets.drive;
            inputDisplayIndex = (inputDisplayIndex + 1) & 8191;
        }
    }
}

template <SimdPath path>
[[gnu::always_inline]] inline void ClipperEngine::runClipPath (float* const* work, int len, bool two, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    using clipper_engine_detail::finiteOrSilence;
    auto* entry = s.entry;

    // Up-sampling, clip core, down-sampling, in parts that fit the oversampler's scratch: the
    // whole piece, unless the host announced a block shorter than the piece and the factor is
    // high. The core's peaks and counts add up over the parts, so the meters still step once
    // for the whole piece.
    const auto runPart = [&] (int at, int part, bool checkOutput) __attribute__ ((always_inline))
    {
        float* partWork[2] = { work[0] + at, work[1] + at };
        stage1TraceOfPart = stage1Display.data() + at;

        if (entry != nullptr)
        {
            auto* const* up = entry->oversampler->processUp (partWork, part);
            float* osChannels[2] = { up[0], up[1] };
            runClipCore (osChannels, part * entry->factor, part, two, s, acc);
            entry->oversampler->processDown (partWork, part);
        }
        else
        {
            runClipCore (partWork, part, part, two, s, acc);
        }

        // A finite input can still overflow inside the path (a huge sample times the drive):
        // such states start again from silence instead of poisoning every later sample. The
        // check of a whole piece's output is left to the pass that writes it into the pad line
        // (see runOutputStage), which nothing before reads.
        // States beyond what audio gives (see areClipStatesSound) start again the same way,
        // the oversampler's too, whose filters still hold the input that brought them there.
        const bool pathOverflowed = checkOutput && ! isPieceFinite<path> (partWork, part);
        const bool restart = pathOverflowed || ! areClipStatesSound<path>();

        if (restart && entry != nullptr)
            entry->oversampler->reset();

        if (pathOverflowed)
            for (auto* w : partWork)
                for (int i = 0; i < part; ++i)
                    w[i] = finiteOrSilence (w[i]);

        if (restart)
            resetClipStates();
    };

    // The whole piece in one part without an oversampler or where its scratch holds it.
    const int partLimit = entry != nullptr ? entry->maximumBlockLength : len;

    if (len <= partLimit)
    {
        runPart (0, len, false);
        return;
    }

    for (int at = 0; at < len; at += partLimit)
        runPart (at, std::min (partLimit, len - at), true);
}

template <SimdPath path>
[[gnu::always_inline]] inline void ClipperEngine::runOutputStage (float* const* io, float* const* work, int len, bool two, int rawStart, const BlockSettings& s,
                                                                 PieceAccumulators& acc) noexcept
{
    using namespace clipper_engine_detail;

    const bool guardOff = s.p.bypass || s.p.delta || s.p.ceilingGuard <= 0;
    const bool stage2Bypassed = s.p.dualStage && s.p.bypass2;

    // The smoothed output gain, and the limiter's threshold from it.
    // At a unity output gain only non-finite samples (from a huge input that the bypass
    // path's gain overflowed) change.
    float* ramp = gainRamp.data();
    const auto outputSmoothing = smoothInto (smoothed.output, s.targets.output, s.a, ramp, len);
    const auto applyOutputGain = [&] (const float* in, float* out, int n, int at) __attribute__ ((always_inline))
    {
        if (outputSmoothing == Smoothing::unity)
            copyFinite<path> (in, out, n);
        else
            scaleFinite<path> (in, outputSmoothing, smoothed.output, ramp + at, out, n);
    };

    bool pathFinite;

    if (fadeCounter > 0)
    {
        pathFinite = padAndFadeIn (work, len, rawStart, s.pad);

        for (int c = 0; c < 2; ++c)
            applyOutputGain (work[c], work[c], len, 0);
    }
    else if (outputSmoothing == Smoothing::unity && padLineUnchecked == 0)
    {
        // Every sample in the pad line is finite: at a unity output gain the padded samples
        // come back as they are.
        pathFinite = throughPadLineAsItIs<path> (work, len, s.pad);
    }
    else
    {
        // No fade: the output gain reads the padded samples where they lie in the pad line,
        // in the pass that brings them back.
        pathFinite = throughPadLine<path> (work, len, s.pad, applyOutputGain);
    }

    padLineUnchecked = std::max (0, padLineUnchecked - len);

    // The clip path's output went into the pad line as silence where it was not finite (see
    // runClipPath): the path's states start again from silence, as after a part that
    // overflowed.
    if (! pathFinite)
    {
        if (s.entry != nullptr)
            s.entry->oversampler->reset();

        resetClipStates();
    }

    const auto ceiling = stage2Bypassed ? 1.0f : std::min (smoothed.ceiling, s.targets.ceiling);

    if (outputSmoothing == Smoothing::ramp)
    {
        double* thresholds = limiterThresholds.data();

        for (int i = 0; i < len; ++i)
            thresholds[i] = (double) (std::min (ramp[i], s.targets.output) * ceiling);

        limiter.process (work[0], work[1], len, thresholds, s.p.ceilingGuard, s.p.stereoLink, guardOff);
    }
    else
    {
        // A steady gain (1 at unity) gives a steady threshold: the limiter takes the one value.
        const auto gain = outputSmoothing == Smoothing::unity ? 1.0f : smoothed.output;
        limiter.process (work[0], work[1], len, (double) (std::min (gain, s.targets.output) * ceiling), s.p.ceilingGuard, s.p.stereoLink, guardOff);
    }

    // The output's sample peaks in the pass that copies it out.
    if (two)
    {
        const auto peaks = copyBothWithPeak<path> (work[0], work[1], io[0], io[1], len);
        acc.outputPeak[0] = peaks[0];
        acc.outputPeak[1] = peaks[1];
    }
    else
    {
        acc.outputPeak[0] = copyWithPeak<path> (work[0], io[0], len);
        acc.outputPeak[1] = vector_ops::peakOf<typename vector_ops::On<path>::V8f> (work[1], len);
    }
}

bool ClipperEngine::padAndFadeIn (float* const* work, int len, int rawStart, int pad) noexcept
{
    using namespace clipper_engine_detail;

    // The pad to the constant latency: the padded samples back into the piece.
    // Built once, for the file's plain instruction set (SSE2): its vectors are that path's.
    const bool allFinite = throughPadLine<SimdPath::sse2> (work, len, pad, [] (const float* from, float* to, int n, int) { std::copy (from, from + n, to); });

    // The configuration fade from the raw input delayed by 82 samples.
    for (int i = 0; i < len && fadeCounter > 0; ++i)
    {
        const auto t = std::min (1.0, (double) fadeCounter / std::max (1, fadeLength));
        const auto w = (float) (0.5 * (1.0 - std::cos (clipper_engine_detail::pi * (1.0 - t))));
        const auto r82 = (rawStart + 1 + i - maximumPathLatency) & rawMask;

        for (int c = 0; c < 2; ++c)
            work[c][i] = (1.0f - w) * rawLine[c][(size_t) r82] + w * work[c][i];

        --fadeCounter;
    }

    return allFinite;
}

void ClipperEngine::advanceDisplays (float* const* work, int len, int displayStart, int stage1DisplayDelay, bool stage1On, PieceAccumulators& acc) noexcept
{
    for (int i = 0; i < len; ++i)
    {
        const auto position = (displayStart + i) & 8191;
        const auto pre = inputDisplayRing[(position - latencySamples) & 8191];
        auto shown = pre;

        if (stage1On)
        {
            stage1DisplayRing[position] = stage1Display[(size_t) i];
            shown = stage1DisplayRing[(position - stage1DisplayDelay) & 8191];
        }

        inputHold = std::max (inputHold, pre);
        stage1Hold = std::max (stage1Hold, shown);
        outputHold = std::max (outputHold, std::max (std::abs (work[0][i]), std::abs (work[1][i])));
        advanceDisplayPoint (acc);
    }
}

const ClipperEngine::CoreControls& ClipperEngine::controlsFor (int mode1, int mode2, bool dual, bool mode4, float k1, float k2) noexcept
{
    // Settled controls give the same again from piece to piece: made once.
    auto& cache = controlsCache;
    const auto& sm = smoothed;
    const auto& was = cache.smoothed;
    const bool same = cache.valid && cache.mode1 == mode1 && cache.mode2 == mode2 && cache.dual == dual && cache.mode4 == mode4
                   && was.drive == sm.drive && was.ceiling == sm.ceiling && was.stage1 == sm.stage1 && was.stage2 == sm.stage2
                   && was.knee1 == sm.knee1 && was.knee2 == sm.knee2 && was.character == sm.character
                   && was.enable1 == sm.enable1 && was.enable2 == sm.enable2;

    if (! same)
    {
        const auto next = cache.generation + 1;
        cache = { true, sm, mode1, mode2, dual, mode4, makeCoreControls (sm, mode1, mode2, dual, mode4, k1, k2), next };
    }

    const bool exact = curveMaths == CurveMaths::exact;
    cache.controls.shape1.exactMaths = cache.controls.shape2.exactMaths = cache.controls.softShape.exactMaths = exact;
    return cache.controls;
}

void ClipperEngine::storeCoreHistories() noexcept
{
    // The histories' newest entries into the rings, the newest at index 63.
    constexpr int H = coreHistory;
    const auto& c = coreScratch;

    for (int j = 0; j < H; ++j)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            clip[ch].xRing[j] = c.x[j][ch];
            clip[ch].gxRing[j] = c.gx[j][ch];
            wetRing[j][ch] = wetRing[j + 64][ch] = c.wet[j][ch];
            compensatedRing[j][ch] = compensatedRing[j + 64][ch] = c.compensated[j][ch];
            finalRing[j][ch] = finalRing[j + 64][ch] = c.output[j][ch];
        }

        stage1MagnitudeRing[j] = c.stage1Magnitude[j];
    }

    dryIndex = wetIndex = finalIndex = H - 1;
    coreHistoriesCurrent = false;
}

void ClipperEngine::loadCoreHistories() noexcept
{
    constexpr int H = coreHistory;
    auto& c = coreScratch;

    for (int j = 0; j < H; ++j)
    {
        const int dry = (dryIndex - (H - 1) + j) & 63, wet = (wetIndex - (H - 1) + j) & 63, fin = (finalIndex - (H - 1) + j) & 63;

        for (int ch = 0; ch < 2; ++ch)
        {
            c.x[j][ch] = clip[ch].xRing[dry];
            c.gx[j][ch] = clip[ch].gxRing[dry];
            c.wet[j][ch] = wetRing[wet][ch];
            c.compensated[j][ch] = compensatedRing[wet][ch];
            c.output[j][ch] = finalRing[fin][ch];
        }

        c.stage1Magnitude[j] = stage1MagnitudeRing[dry];
    }
}

ClipperEngine::CoreControls ClipperEngine::makeCoreControls (const Smoothed& sm, int mode1, int mode2, bool dual, bool mode4, float k1, float k2) noexcept
{
    using clip_curves_detail::makeCurveShape;

    CoreControls k;
    k.drive = sm.drive;
    k.ceiling = sm.ceiling;
    k.threshold1 = sm.stage1;
    k.drive2 = sm.stage2;
    k.knee1 = sm.knee1;
    k.knee2 = sm.knee2;
    k.character = sm.character;
    k.e1 = sm.enable1;
    k.e2 = sm.enable2;
    k.runStage1 = dual && k.e1 > 1.0e-4f;
    k.runStage2 = ! dual || k.e2 > 1.0e-4f;
    k.split = mode4 && k.runStage2;
    k.g1 = dual ? (1.0f - k.e1) + k.e1 * sm.drive : sm.drive;
    k.g2 = dual ? (1.0f - k.e2) + k.e2 * sm.stage2 : 1.0f;
    k.w1 = k.character > 1.0e-4 ? k.character * k1 : 0.0;
    k.w2 = k.character > 1.0e-4 ? k.character * k2 : 0.0;
    k.shape1 = makeCurveShape (k.threshold1, k.knee1, k.character, mode1);
    k.shape2 = makeCurveShape (k.ceiling, k.knee2, k.character, mode2);
    k.softShape = makeCurveShape (k.ceiling, 0.45, 0.0, 0);
    // Without the character shaping, a pair below both knees has link ratios of exactly 1
    // and the link is skipped.
    k.characterOff = k.character <= 1.0e-4;
    k.linear1 = stereo_curves::linearLimit (k.shape1);
    k.linear2 = stereo_curves::linearLimit (k.shape2);
    return k;
}

[[gnu::always_inline]] inline void ClipperEngine::runClipCore (float* const* os, int numOsSamples, int len, bool twoChannels, const BlockSettings& s,
                                                              PieceAccumulators& acc) noexcept
{
    (this->*s.clipCores[twoChannels ? 1 : 0]) (os, numOsSamples, len, s, acc);
}

template <bool... chosen>
ClipperEngine::ClipCore ClipperEngine::chooseClipCore (const bool (&switches)[numCoreSwitches]) noexcept
{
    if constexpr (sizeof... (chosen) == numCoreSwitches)
        return &ClipperEngine::runClipCoreOnPath<chosen...>;
    else if (switches[sizeof... (chosen)])
        return chooseClipCore<chosen..., true> (switches);
    else
        return chooseClipCore<chosen..., false> (switches);
}

[[gnu::always_inline]] inline void ClipperEngine::finishPiece (int len, bool bypassPath, const BlockSettings& s, const PieceAccumulators& acc) noexcept
{
    const auto t = len / sampleRate;

    if (pieceCache.length != len)
        pieceCache = { len, (float) std::exp (-t / 0.12), (float) std::exp (-4.0 * t), (float) (1.0 - std::exp (-t / 0.05)) };

    const auto decay = pieceCache.decay;
    // The piece's peaks as locals, which the readings' stores cannot overlap: the four steps
    // run without tests of where acc lies.
    const float inputPeak[2] { acc.inputPeak[0], acc.inputPeak[1] }, outputPeak[2] { acc.outputPeak[0], acc.outputPeak[1] };

    for (int c = 0; c < 2; ++c)
    {
        readings.inputPeak[c] = std::max (decay * readings.inputPeak[c], inputPeak[c]);
        readings.outputPeak[c] = std::max (decay * readings.outputPeak[c], outputPeak[c]);
    }

    readings.truePeak = std::max (pieceCache.truePeakDecay * readings.truePeak, acc.truePeak);

    double signalPeak = std::max (acc.inputPeak[0], acc.inputPeak[1]);

    if (bypassPath)
    {
        readings.gainReduction *= decay;
        readings.gainReduction1 *= decay;
        readings.gainReduction2 *= decay;
        readings.clipActivity *= decay;
    }
    else
    {
        // A stage's reduction as 20 log10 (after / before), 0 where it reduces nothing (a
        // ratio of 1 reads 0). 20 log10 (ratio) as a multiple of log2 (ratio): the library's
        // log2 takes a fraction of log10's instructions, and the reading keeps its float value
        // but for the last bit at most; reductionDecibels gives the same floats as the
        // library's log2 does, most often without it.
        // Each stage's ratio 1 where it is off, reduces nothing or had next to no input, else
        // after / before: both stages in the two lanes of one division and one choice.
        using V2d = clipper_engine_detail::ReductionConstants::V2d;
        using Lanes = decltype (V2d {} < V2d {});
        const V2d before { acc.drivenPeak, acc.stage2InputPeak }, after { acc.stage1Peak, acc.stage2OutputPeak };
        const Lanes on { s.targets.stage1On ? -1 : 0, s.targets.stage2On ? -1 : 0 };
        const auto reduces = on & ~(before <= after) & ~(before <= 1.0e-5);
        const V2d ratio = reduces ? after / before : V2d {} + 1.0;

        const auto [gr1, gr2] = clipper_engine_detail::reductionDecibels (ratio[0], ratio[1]);
        // A reduction at least as deep as the reading takes over at once; a shallower one lets
        // the reading decay. (Equal counts as "at least": a steady reduction must read steady.)
        const auto follow = [decay] (float& reading, float value) { reading = reading >= value ? value : decay * reading; };
        follow (readings.gainReduction1, gr1);
        follow (readings.gainReduction2, gr2);
        follow (readings.gainReduction, gr1 + gr2);

        const auto numOsSamples = len * s.factor;
        const auto activity = numOsSamples > 0 ? 100.0f * (float) acc.clipped / (float) numOsSamples : 0.0f;
        readings.clipActivity += (activity - readings.clipActivity) * pieceCache.activityCoefficient;
        signalPeak = std::max (signalPeak, acc.drivenPeak);
    }

    readings.silenceSeconds = signalPeak > 1.0e-5 ? 0.0 : std::min (2.0, readings.silenceSeconds + t);

    if (acc.numPoints > 0)
    {
        for (int slot = 0; slot < 3; ++slot)
        {
            if (! s.slotActive[slot])
                continue;

            const float* points[1] = { displayPoints[slot].data() };
            displays[slot]->write (points, 1, acc.numPoints);
        }
    }

    // Held at the interval: without a telemetry slot nothing resets the count, and a sum of
    // every sample since would pass the int's range after 12 hours at 48 kHz.
    telemetryCounter = std::min (telemetryCounter + len, telemetryInterval);
}

std::array<float, ClipperEngine::telemetrySize> ClipperEngine::makeTelemetryRecord() const noexcept
{
    using clipper_engine_detail::toDecibelReading;

    std::array<float, telemetrySize> record {};
    const auto r = getReadings();
    record[0] = 1.0f;
    record[1] = toDecibelReading (r.inputPeak[0]);
    record[2] = toDecibelReading (r.inputPeak[1]);
    record[3] = toDecibelReading (r.outputPeak[0]);
    record[4] = toDecibelReading (r.outputPeak[1]);
    record[5] = r.gainReduction;
    record[6] = r.gainReduction1;
    record[7] = r.gainReduction2;
    record[8] = r.clipActivity;
    record[9] = r.shortTermLoudness;
    record[10] = r.integratedLoudness;
    record[11] = toDecibelReading (r.truePeak);
    record[12] = sampleRate > 0.0 ? (float) (latencySamples * 1000.0 / sampleRate) : 0.0f;
    record[13] = r.silenceSeconds < 0.5 ? 1.0f : 0.0f;
    record[14] = (float) sampleRate;
    record[15] = (float) latencySamples;
    return record;
}

void ClipperEngine::writeTelemetry() noexcept
{
    if (telemetryCounter < telemetryInterval || ! isSlotActive (3))
        return;

    telemetryCounter = 0;
    const auto n = displays[3]->getNumSamples();

    if (n < 1 || n > telemetrySize)
        return;

    telemetry = makeTelemetryRecord();
    const float* channels[1] = { telemetry.data() };
    displays[3]->write (channels, 1, n);
}

} // namespace project::orvo_clip
