#include "project/orvo_clip/LimiterStage.h"

#include "project/orvo_clip/CpuFeatures.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
#endif

namespace project::orvo_clip
{

namespace limiter_stage_detail
{
// Seven phases of an 8-times interpolator between history[n - 10] and history[n - 9];
// each phase sums to 1. Phases 4, 5 and 6 are phases 2, 1 and 0 reversed.
constexpr double phase0[20] = { -0.00049184, 0.00148767, -0.00325151, 0.00611824, -0.01057737, 0.0174728, -0.02861633, 0.04916867, -0.10275368, 0.97200001,
                                0.13885714, -0.06165221, 0.03634206, -0.02307768, 0.01478468, -0.00922707, 0.00545079, -0.00294184, 0.00136195, -0.00045449 };
constexpr double phase1[20] = { -0.0008949, 0.00270231, -0.00589373, 0.01105887, -0.01904455, 0.03127924, -0.05075035, 0.08564921, -0.17056833, 0.89638539,
                                0.29879513, -0.12183452, 0.07007662, -0.04398364, 0.02798668, -0.01738851, 0.0102397, -0.00551349, 0.00254789, -0.00084901 };
constexpr double phase2[20] = { -0.00115241, 0.00347429, -0.00756185, 0.01415052, -0.02427804, 0.03965783, -0.06378382, 0.10590199, -0.20238, 0.77994755,
                                0.46796853, -0.17124462, 0.09581609, -0.05938494, 0.03751416, -0.02319901, 0.01361654, -0.00731392, 0.00337359, -0.00112248 };
constexpr double phase3Half[10] = { -0.00123051, 0.00370392, -0.0080456, 0.01501649, -0.02567193, 0.04171801, -0.06654959, 0.10885713, -0.2007281, 0.63293018 };

struct TruePeakTable
{
    // Transposed, [tap][phase], with an eighth all-zero phase: the seven sums then run
    // side by side in vector registers, each still added up in tap order.
    alignas (32) double taps[20][8] {};

    constexpr TruePeakTable()
    {
        const double* forward[3] = { phase0, phase1, phase2 };

        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < 20; ++k)
            {
                taps[k][p] = forward[p][k];
                taps[k][6 - p] = forward[p][19 - k];
            }

        for (int k = 0; k < 10; ++k)
            taps[k][3] = taps[19 - k][3] = phase3Half[k];
    }
};

// Built by the compiler: the audio thread reads it without a first-use guard.
constexpr TruePeakTable truePeakTable;

/** The seven phase sums over a 20-entry history (newest last), each lane added up in tap
    order from zero, written to y[0..7] (y[7] is the zero phase). */
void sumPhasesPortable (const double* newest, double* y) noexcept
{
    using Vec = juce::dsp::SIMDRegister<double>;
    constexpr int lanes = (int) Vec::SIMDNumElements;
    static_assert (8 % lanes == 0, "the phases fill whole registers");

    const auto& taps = truePeakTable.taps;
    Vec sums[8 / lanes] {};

    for (int k = 0; k < 20; ++k)
    {
        const auto v = Vec::expand (newest[-k]);

        for (int r = 0; r < 8 / lanes; ++r)
            sums[r] += Vec::fromRawArray (taps[k] + r * lanes) * v;
    }

    for (int r = 0; r < 8 / lanes; ++r)
        sums[r].copyToRawArray (y + r * lanes);
}

#if QUOR_ORVO_AVX_DISPATCH

/** The same sums four phases to a register, for processors with AVX. Multiplies and adds
    stay separate instructions (no fused multiply-add), so every lane's result is the
    portable one bit for bit. */
[[gnu::target ("avx")]] void sumPhasesAvx (const double* newest, double* y) noexcept
{
    const auto& taps = truePeakTable.taps;
    auto low = _mm256_setzero_pd(), high = _mm256_setzero_pd();

#pragma GCC unroll 20
    for (int k = 0; k < 20; ++k)
    {
        const auto v = _mm256_broadcast_sd (newest - k);
        low = _mm256_add_pd (low, _mm256_mul_pd (_mm256_load_pd (taps[k]), v));
        high = _mm256_add_pd (high, _mm256_mul_pd (_mm256_load_pd (taps[k] + 4), v));
    }

    _mm256_storeu_pd (y, low);
    _mm256_storeu_pd (y + 4, high);
}

#endif

inline void sumPhases (SimdPath path, const double* newest, double* y) noexcept
{
#if QUOR_ORVO_AVX_DISPATCH
    if (path == SimdPath::avx)
        return sumPhasesAvx (newest, y);
#else
    (void) path;
#endif
    sumPhasesPortable (newest, y);
}
} // namespace limiter_stage_detail

void LimiterStage::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
    path = chosenSimdPath();
    release = 1.0 - std::exp (-1.0 / std::max (1.0, 0.02 * rate));
    reset();
}

void LimiterStage::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        std::fill (std::begin (delayRing[ch]), std::end (delayRing[ch]), 0.0f);
        std::fill (std::begin (history[ch]), std::end (history[ch]), 0.0);
        deques[ch].head = deques[ch].tail = 0;

        for (auto& box : boxes[ch])
        {
            std::fill (std::begin (box.ring), std::end (box.ring), 1.0);
            box.sum = boxLength;
            box.index = 0;
            box.counter = 0;
        }

        gains[ch] = 1.0;
        lastAverage[ch] = 1.0;
    }

    delayIndex = 0;
    historyIndex = 0;
    sampleCounter = 0;
    rightMirrorsLeft = true;
}

double LimiterStage::estimateTruePeak (int channel, float x) const noexcept
{
    const double* newest = history[channel] + historyIndex + 32;
    alignas (32) double y[8];
    limiter_stage_detail::sumPhases (path, newest, y);

    auto e = std::max ({ (double) std::abs (x), std::abs (newest[-9]), std::abs (newest[-10]) });

    for (int p = 0; p < 7; ++p)
        e = std::max (e, 1.008 * std::abs (y[p]));

    return e;
}

double LimiterStage::slidingMinimum (MinimumDeque& deque, int64_t n, double value, int windowLength) noexcept
{
    while (deque.head != deque.tail && deque.entries[(deque.tail - 1) & 511].value >= value)
        deque.tail = (deque.tail - 1) & 511;

    deque.entries[deque.tail] = { n, value };
    deque.tail = (deque.tail + 1) & 511;

    const auto oldest = std::max<int64_t> (0, n - (windowLength - 1));

    while (deque.head != deque.tail && deque.entries[deque.head].sample < oldest)
        deque.head = (deque.head + 1) & 511;

    return deque.entries[deque.head].value;
}

double LimiterStage::movingAverage (BoxFilter& box, double value, int length) noexcept
{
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

    return std::clamp (box.sum / length, 0.0, 1.0);
}

LimiterStage::GainSteps LimiterStage::computeGain (int channel, double target) noexcept
{
    GainSteps steps;
    steps.minimum = slidingMinimum (deques[channel], sampleCounter, target, window);
    steps.firstAverage = movingAverage (boxes[channel][0], steps.minimum, boxLength);
    const auto b = movingAverage (boxes[channel][1], steps.firstAverage, boxLength);
    auto& g = gains[channel];
    g = g >= b ? b : g + (b - g) * release;
    lastAverage[channel] = b;
    return steps;
}

void LimiterStage::followGain (int channel, double target, GainSteps leader) noexcept
{
    // The linked right chain is fed the left chain's values so its state stays in step.
    slidingMinimum (deques[channel], sampleCounter, target, window);
    movingAverage (boxes[channel][0], leader.minimum, boxLength);
    movingAverage (boxes[channel][1], leader.firstAverage, boxLength);
    gains[channel] = gains[0];
    lastAverage[channel] = lastAverage[0];
}

void LimiterStage::takeLeftChainState() noexcept
{
    deques[1] = deques[0];
    boxes[1][0] = boxes[0][0];
    boxes[1][1] = boxes[0][1];
    rightMirrorsLeft = false;
}

void LimiterStage::processSample (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff) noexcept
{
    runOnSimdPath (path, [&] () QUOR_ORVO_SIMD_BODY { step (left, right, threshold, guardMode, linked, guardOff); });
}

[[gnu::always_inline]] inline void LimiterStage::step (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff) noexcept
{
    delayIndex = (delayIndex + 1) & 511;
    delayRing[0][delayIndex] = left;
    delayRing[1][delayIndex] = right;
    const auto dl = delayRing[0][(delayIndex - lookAhead) & 511];
    const auto dr = delayRing[1][(delayIndex - lookAhead) & 511];

    historyIndex = (historyIndex + 1) & 31;
    history[0][historyIndex] = history[0][historyIndex + 32] = left;
    history[1][historyIndex] = history[1][historyIndex + 32] = right;

    const bool guard = ! guardOff && guardMode > 0;
    threshold = std::max (threshold, 1.0e-5);

    double targets[2] = { 1.0, 1.0 };

    if (guard)
    {
        double peaks[2];

        if (guardMode >= 2)
        {
            peaks[0] = estimateTruePeak (0, left);
            peaks[1] = estimateTruePeak (1, right);
        }
        else
        {
            peaks[0] = std::abs (left);
            peaks[1] = std::abs (right);
        }

        if (linked)
            peaks[0] = peaks[1] = std::max (peaks[0], peaks[1]);

        for (int ch = 0; ch < 2; ++ch)
            if (peaks[ch] > threshold && peaks[ch] > 1.0e-9)
                targets[ch] = threshold / peaks[ch];
    }

    if (linked)
    {
        const auto leader = computeGain (0, targets[0]);

        if (rightMirrorsLeft)
        {
            gains[1] = gains[0];
            lastAverage[1] = lastAverage[0];
        }
        else
        {
            followGain (1, targets[0], leader);
        }
    }
    else
    {
        if (rightMirrorsLeft)
            takeLeftChainState();

        computeGain (0, targets[0]);
        computeGain (1, targets[1]);
    }

    double gainL = std::min (gains[0], lastAverage[0]);
    double gainR = std::min (gains[1], lastAverage[1]);

    if (guard)
    {
        const double magL = linked ? std::max (std::abs ((double) dl), std::abs ((double) dr)) : std::abs ((double) dl);
        const double magR = linked ? magL : std::abs ((double) dr);

        if (magL * gainL > threshold && magL > 1.0e-9)
            gainL = threshold / magL;

        if (magR * gainR > threshold && magR > 1.0e-9)
            gainR = threshold / magR;
    }

    left = (float) (dl * gainL);
    right = (float) (dr * gainR);

    if (guard && guardMode == 1)
    {
        const auto t = (float) threshold;
        left = std::clamp (left, -t, t);
        right = std::clamp (right, -t, t);
    }

    ++sampleCounter;
}

} // namespace project::orvo_clip
