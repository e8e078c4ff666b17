#pragma once

// The clipper's look-ahead limiter written the plain way, one sample at a time in scalar
// double precision: a monotonic-deque sliding minimum, running-sum moving averages, the
// seven-phase true-peak estimate (in single precision as the stage computes it by default,
// the mirrored phases from sums over the folded history, or in double precision as seven
// separate sums, its reference), and a right chain that is always
// updated (fed the left chain's values while linked). The tests hold LimiterStage, which
// works a block at a time in vector passes and skips what cannot matter, to it bit for bit.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace reference_limiter
{

class ReferenceLimiter
{
public:
    static constexpr int lookAhead = 48, window = 61, boxLength = 12;

    /** This limiter's state with the other estimate precision. */
    ReferenceLimiter (const ReferenceLimiter& other, bool doublePrecisionEstimate) : ReferenceLimiter (other)
    {
        exactEstimate = doublePrecisionEstimate;
    }

    /** doublePrecisionEstimate: the estimate of a stage set to LimiterStage::EstimatePrecision::exact. */
    explicit ReferenceLimiter (double sampleRate, bool doublePrecisionEstimate = false) : exactEstimate (doublePrecisionEstimate)
    {
        const auto rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
        release = 1.0 - std::exp (-1.0 / std::max (1.0, 0.02 * rate));

        for (auto& chain : boxes)
            for (auto& box : chain)
                std::fill (box.ring, box.ring + 128, 1.0);
    }

    /** The estimate for the history whose newest entry is x (already stored). */
    double estimateTruePeak (int channel) const
    {
        const auto h = [this, channel] (int back) { return history[channel][(historyIndex - back) & 31]; };
        auto e = std::max ({ std::abs (h (0)), std::abs (h (9)), std::abs (h (10)) });

        if (exactEstimate)
        {
            for (int p = 0; p < 7; ++p)
            {
                double y = 0.0;

                for (int k = 0; k < 20; ++k)
                    y += tap (p, k) * h (k);

                e = std::max (e, 1.008 * std::abs (y));
            }

            return e;
        }

        // Single precision: phases p and 6 - p are mirror images, so with
        // u_k = x[-k] + x[-(19 - k)] and v_k = x[-k] - x[-(19 - k)] their sum is
        // A = sum (t_p[k] + t_p[19 - k]) u_k and their difference D = sum (t_p[k] - t_p[19 - k]) v_k
        // (k = 0..9), and the larger magnitude of the two is (|A| + |D|) / 2. Phase 3 is its own
        // mirror image: sum t_3[k] u_k.
        float u[10], v[10];

        for (int k = 0; k < 10; ++k)
        {
            const auto near = (float) h (k), far = (float) h (19 - k);
            u[k] = near + far;
            v[k] = near - far;
        }

        float total = 0.0f;

        for (int p = 0; p < 3; ++p)
        {
            float a = 0.0f, d = 0.0f;

            for (int k = 0; k < 10; ++k)
            {
                a += (float) (tap (p, k) + tap (p, 19 - k)) * u[k];
                d += (float) (tap (p, k) - tap (p, 19 - k)) * v[k];
            }

            const float magnitudes = std::abs (a) + std::abs (d);
            e = std::max (e, (double) ((float) (1.008 / 2.0) * magnitudes));
            total += magnitudes;
        }

        float y = 0.0f;

        for (int k = 0; k < 10; ++k)
            y += (float) tap (3, k) * u[k];

        e = std::max (e, (double) (1.008f * std::abs (y)));
        total += std::abs (y);

        // A single-precision sum that overflowed (or became NaN): the stage takes the
        // double-precision estimate.
        if (! (total <= std::numeric_limits<float>::max()) || e > (double) std::numeric_limits<float>::max())
            return ReferenceLimiter (*this, true).estimateTruePeak (channel);

        return e;
    }

    void processSample (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff)
    {
        delayIndex = (delayIndex + 1) & 511;
        delay[0][delayIndex] = left;
        delay[1][delayIndex] = right;
        const float d[2] = { delay[0][(delayIndex - lookAhead) & 511], delay[1][(delayIndex - lookAhead) & 511] };

        historyIndex = (historyIndex + 1) & 31;
        history[0][historyIndex] = left;
        history[1][historyIndex] = right;

        const bool guard = ! guardOff && guardMode > 0;
        threshold = std::max (threshold, 1.0e-5);
        double targets[2] = { 1.0, 1.0 };

        if (guard)
        {
            double peaks[2] = { guardMode >= 2 ? estimateTruePeak (0) : std::abs (left), guardMode >= 2 ? estimateTruePeak (1) : std::abs (right) };

            if (linked)
                peaks[0] = peaks[1] = std::max (peaks[0], peaks[1]);

            for (int ch = 0; ch < 2; ++ch)
                if (peaks[ch] > threshold && peaks[ch] > 1.0e-9)
                    targets[ch] = threshold / peaks[ch];
        }

        // Linked, the right chain takes the left's wanted gain and intermediate values.
        double firstAverage = 0.0, minimum = 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const bool follower = linked && ch == 1;
            const auto m = slidingMinimum (ch, linked ? targets[0] : targets[ch]);
            const auto a = movingAverage (boxes[ch][0], follower ? minimum : m);
            const auto b = movingAverage (boxes[ch][1], follower ? firstAverage : a);

            if (follower)
            {
                gains[1] = gains[0];
                averages[1] = averages[0];
                continue;
            }

            minimum = m;
            firstAverage = a;
            gains[ch] = gains[ch] >= b ? b : gains[ch] + (b - gains[ch]) * release;
            averages[ch] = b;
        }

        double gain[2] = { std::min (gains[0], averages[0]), std::min (gains[1], averages[1]) };

        if (guard)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const double magnitude = linked ? std::max (std::abs ((double) d[0]), std::abs ((double) d[1])) : std::abs ((double) d[ch]);

                if (magnitude * gain[ch] > threshold && magnitude > 1.0e-9)
                    gain[ch] = threshold / magnitude;
            }
        }

        left = (float) (d[0] * gain[0]);
        right = (float) (d[1] * gain[1]);

        if (guard && guardMode == 1)
        {
            const auto t = (float) threshold;
            left = std::clamp (left, -t, t);
            right = std::clamp (right, -t, t);
        }

        ++sampleNumber;
    }

    /** Tap k of interpolation phase 0..6. */
    static double tap (int phase, int k)
    {
        static const double phases[4][20] = {
            { -0.00049184, 0.00148767, -0.00325151, 0.00611824, -0.01057737, 0.0174728, -0.02861633, 0.04916867, -0.10275368, 0.97200001,
              0.13885714, -0.06165221, 0.03634206, -0.02307768, 0.01478468, -0.00922707, 0.00545079, -0.00294184, 0.00136195, -0.00045449 },
            { -0.0008949, 0.00270231, -0.00589373, 0.01105887, -0.01904455, 0.03127924, -0.05075035, 0.08564921, -0.17056833, 0.89638539,
              0.29879513, -0.12183452, 0.07007662, -0.04398364, 0.02798668, -0.01738851, 0.0102397, -0.00551349, 0.00254789, -0.00084901 },
            { -0.00115241, 0.00347429, -0.00756185, 0.01415052, -0.02427804, 0.03965783, -0.06378382, 0.10590199, -0.20238, 0.77994755,
              0.46796853, -0.17124462, 0.09581609, -0.05938494, 0.03751416, -0.02319901, 0.01361654, -0.00731392, 0.00337359, -0.00112248 },
            { -0.00123051, 0.00370392, -0.0080456, 0.01501649, -0.02567193, 0.04171801, -0.06654959, 0.10885713, -0.2007281, 0.63293018,
              0.63293018, -0.2007281, 0.10885713, -0.06654959, 0.04171801, -0.02567193, 0.01501649, -0.0080456, 0.00370392, -0.00123051 },
        };

        // Phases 4, 5 and 6 are phases 2, 1 and 0 reversed.
        return phase <= 3 ? phases[phase][k] : phases[6 - phase][19 - k];
    }

private:
    struct Entry
    {
        int64_t sample;
        double value;
    };

    double slidingMinimum (int ch, double value)
    {
        auto& q = queues[ch];
        auto& head = heads[ch];
        auto& tail = tails[ch];

        while (head != tail && q[(tail - 1) & 511].value >= value)
            tail = (tail - 1) & 511;

        q[tail] = { sampleNumber, value };
        tail = (tail + 1) & 511;
        const auto oldest = std::max<int64_t> (0, sampleNumber - (window - 1));

        while (head != tail && q[head].sample < oldest)
            head = (head + 1) & 511;

        return q[head].value;
    }

    struct Box
    {
        double ring[128];
        int index = 0;
        double sum = boxLength;
        int counter = 0;
    };

    static double movingAverage (Box& box, double value)
    {
        box.index = (box.index + 1) & 127;
        box.sum -= box.ring[(box.index - boxLength) & 127];
        box.ring[box.index] = value;
        box.sum += value;

        if (++box.counter == 256)
        {
            box.counter = 0;
            box.sum = 0.0;

            for (int j = 0; j < boxLength; ++j)
                box.sum += box.ring[(box.index - j) & 127];
        }

        // The mean is the sum times the reciprocal of the length, not the sum over it: the
        // stage multiplies (a division is several times a multiplication's latency, and the
        // means sit on the gain's chain), and the two differ by at most one rounding.
        return std::clamp (box.sum * (1.0 / boxLength), 0.0, 1.0);
    }

    bool exactEstimate = false;
    double release = 0.0;
    float delay[2][512] {};
    double history[2][32] {};
    int delayIndex = 0, historyIndex = 0;
    Entry queues[2][512] {};
    int heads[2] {}, tails[2] {};
    Box boxes[2][2];
    double gains[2] { 1.0, 1.0 }, averages[2] { 1.0, 1.0 };
    int64_t sampleNumber = 0;
};

} // namespace reference_limiter
