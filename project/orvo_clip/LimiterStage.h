#pragma once

#include "project/orvo_clip/CpuFeatures.h"

#include <cstdint>

namespace project::orvo_clip
{

/** The clipper's last stage: a two-channel look-ahead limiter with a ceiling guard.

    The signal is always delayed by the 48-sample look-ahead, also with the guard off,
    so the node's latency does not depend on the guard. Guard modes: 0 off, 1 sample peak
    (each output is also clamped to the threshold), 2 estimated true peak (an 8-times
    interpolation of the input history).

    The gain per channel is the sliding minimum of the wanted gains over 61 samples,
    smoothed by two 12-sample moving averages; it falls at once and rises with a 20 ms
    release. Constant work per sample, no allocation: everything lives in fixed arrays.
    Audio thread only.
*/
class LimiterStage
{
public:
    static constexpr int lookAhead = 48;
    static constexpr int window = 61;
    static constexpr int boxLength = 12;

    /** Sets the rate (a rate of 1000 Hz or less counts as 48000), the release and the
        instruction set (chosenSimdPath()), then resets. */
    void prepare (double sampleRate) noexcept;

    /** Empties the delay lines and histories and sets the gains back to 1. */
    void reset() noexcept;

    /** Takes one stereo sample in and replaces it by the limited sample of 48 samples earlier.

        threshold is linear (at least 1e-5 is used). With guardOff, or guardMode 0, the
        signal passes at the current gain: a reduction that was in force when the guard went
        off releases at the 20 ms release instead of jumping back to unity, so switching the
        guard off does not click. With the gain at rest that is exactly the delayed input.
    */
    void processSample (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff) noexcept;

    /** The true-peak estimate of the channel's history, whose newest entry is x. */
    double estimateTruePeak (int channel, float x) const noexcept;

    double getRate() const noexcept { return rate; }
    double getReleaseCoefficient() const noexcept { return release; }

    struct MinimumDeque
    {
        struct Entry
        {
            int64_t sample;
            double value;
        };

        Entry entries[512];
        int head = 0, tail = 0;
    };

    struct BoxFilter
    {
        double ring[128];
        int index = 0;
        double sum = 0.0;
        int counter = 0;
    };

    /** The minimum of the last window values pushed, value being the newest (sample number n). */
    static double slidingMinimum (MinimumDeque& deque, int64_t n, double value, int window) noexcept;

    /** A running mean over the last length values, clamped to 0..1; the running sum is
        recomputed every 256 calls to bound its drift. */
    static double movingAverage (BoxFilter& box, double value, int length) noexcept;

private:
    struct GainSteps
    {
        double minimum = 1.0, firstAverage = 1.0;
    };

    /** processSample's work, built once per instruction set. */
    void step (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff) noexcept;
    GainSteps computeGain (int channel, double target) noexcept;
    void followGain (int channel, double target, GainSteps leader) noexcept;
    void takeLeftChainState() noexcept;

    SimdPath path = chosenSimdPath();
    double rate = 48000.0;
    double release = 0.0;

    float delayRing[2][512] {};
    // 32-entry rings stored twice over (at i and i + 32), so the newest 20 entries are
    // always contiguous below index + 32.
    double history[2][64] {};
    MinimumDeque deques[2];
    BoxFilter boxes[2][2];
    double gains[2] { 1.0, 1.0 };
    double lastAverage[2] { 1.0, 1.0 };
    int delayIndex = 0;
    int historyIndex = 0;
    int64_t sampleCounter = 0;

    // Linked from the last reset on, the right chain is fed exactly what the left one is, so
    // its state equals the left's: it is not updated, only copied from the left chain when
    // the link is first released.
    bool rightMirrorsLeft = true;
};

} // namespace project::orvo_clip
