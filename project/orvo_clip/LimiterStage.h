#pragma once

#include "project/orvo_clip/CarriedWindowMinimum.h"
#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cstdint>

namespace project::orvo_clip
{

/** The clipper's last stage: a two-channel look-ahead limiter with a ceiling guard.

    The signal is always delayed by the 48-sample look-ahead, also with the guard off,
    so the node's latency does not depend on the guard. Guard modes: 0 off, 1 sample peak
    (each output is also clamped to the threshold), 2 estimated true peak (an 8-times
    interpolation of the input history: seven phases of 20 taps, each phase's magnitude
    taken 1.008 times).

    What the true-peak guard holds to: the wanted gain of each sample is the threshold over
    its estimate, and the output step caps each sample's gain so that its magnitude stays at
    the threshold. With the single-precision estimate (the default, see EstimatePrecision) an
    estimate may read up to singlePrecisionEstimateBound (about 1.1e-6) times the peak of the
    20 samples it reads below the exact one. Where the estimate that sets a gain is at least
    that peak (as at the ceiling, where a loud sample's own estimate takes its magnitude), the
    gain, and so the limited sample, is at most ceilingExcessBound =
    1 / (1 - singlePrecisionEstimateBound) times the one the exact estimate gives, before the
    output's rounding to float: the output may pass the ceiling that the exact estimate keeps
    by about 9.6e-6 dB. The double-precision estimate has no such excess.

    The gain per channel is the sliding minimum of the wanted gains over 61 samples,
    smoothed by two 12-sample moving averages; it falls at once and rises with a 20 ms
    release.

    A block runs in passes of at most chunkLength samples, each over the whole pass: the
    delay; the wanted gains (in true-peak mode the estimate, skipped where a proven bound
    shows it cannot exceed the threshold, see the bounds below); the sliding minimum; the
    moving averages and the release, which stand still while the gain rests at 1; and the
    output. The samples are those of running the algorithm one sample at a time, bit for
    bit. No allocation: everything lives in fixed arrays. Audio thread only.
*/
class LimiterStage
{
public:
    static constexpr int lookAhead = 48;
    static constexpr int window = 61;
    static constexpr int boxLength = 12;
    static constexpr int chunkLength = 256;
    static constexpr int truePeakTaps = 20;
    // The most values a BoxFilter averages: as many as its ring holds.
    static constexpr int longestBox = 128;
    // The most wanted gains below 1 among a pass's windows for which the minima are worked
    // out from those gains alone.
    static constexpr int fewDipsLimit = 16;

    /** The true-peak estimate of a sample never exceeds the largest magnitude among the 20
        history samples it reads times this factor (1.008 times the largest sum of absolute
        taps of any phase): where a stretch's sample peak times it stays at or below the
        threshold, the estimate cannot ask for a reduction and is not computed. */
    static const double truePeakOvershootBound;

    /** How the true-peak estimate is computed: in single precision, eight samples at once
        (the default; the mirrored phases share folded sums, see estimateTruePeak), or in
        double precision, four at once, seven plain sums (the reference the single one is
        checked against). The limiter's own choice: the clip core's curve maths does not
        change it. */
    enum class EstimatePrecision
    {
        single,
        exact
    };

    /** The single-precision estimate lies within this much times the largest magnitude among
        the 20 history samples it reads of the exact estimate (about 1.1e-6). */
    static const double singlePrecisionEstimateBound;

    /** With the single-precision estimate, where the estimate that sets a gain is at least
        the peak it reads, a limited sample stands at most this factor above the one the exact
        estimate gives, before the output's rounding to float:
        1 / (1 - singlePrecisionEstimateBound), about 9.6e-6 dB. */
    static const double ceilingExcessBound;

    /** Sets the rate (a rate of 1000 Hz or less, above SampleRateRange::highest or no
        number counts as 48000), the release and the instruction set (chosenSimdPath()),
        then resets. */
    void prepare (double sampleRate) noexcept;

    /** Chooses the estimate's precision from the next sample on (no state depends on it).
        Audio thread, or before the first block. */
    void setEstimatePrecision (EstimatePrecision precision) noexcept { exactEstimates = precision == EstimatePrecision::exact; }

    EstimatePrecision getEstimatePrecision() const noexcept { return exactEstimates ? EstimatePrecision::exact : EstimatePrecision::single; }

    /** Empties the delay lines and histories and sets the gains back to 1. */
    void reset() noexcept;

    /** Replaces each stereo sample of the block by the limited sample of 48 samples earlier.

        thresholds holds one linear threshold per sample (at least 1e-5 is used). With
        guardOff, or guardMode 0, the signal passes at the current gain: a reduction that was
        in force when the guard went off releases at the 20 ms release instead of jumping
        back to unity, so switching the guard off does not click. With the gain at rest that
        is exactly the delayed input.
    */
    void process (float* left, float* right, int numSamples, const double* thresholds, int guardMode, bool linked, bool guardOff) noexcept;

    /** process() with the one threshold for every sample of the block: the same samples as
        with an array holding it at each, without reading one. */
    void process (float* left, float* right, int numSamples, double threshold, int guardMode, bool linked, bool guardOff) noexcept;

    /** process() for one stereo sample. */
    void processSample (float& left, float& right, double threshold, int guardMode, bool linked, bool guardOff) noexcept;

    /** The true-peak estimate of the channel's history, whose newest entry is the last sample
        processed, with |x| taken into the estimate as well. In single precision the phases p
        and 6 - p (mirror images) are read from two sums over the folded history,
        x[-k] + x[-(19 - k)] and x[-k] - x[-(19 - k)] for k = 0..9, and the self-mirrored
        middle phase from one: half the multiplies of seven plain sums. */
    double estimateTruePeak (int channel, float x) const noexcept;

    double getRate() const noexcept { return rate; }
    double getReleaseCoefficient() const noexcept { return release; }

    /** Test hook: with skipping off every true-peak estimate is computed. The output is the
        same either way. */
    void setEstimateSkipping (bool shouldSkip) noexcept { skipEstimates = shouldSkip; }

    /** How many true-peak estimates (per channel and sample) were computed since prepare. */
    int64_t getNumEstimatesComputed() const noexcept { return estimatesComputed; }

    struct BoxFilter
    {
        double ring[128];
        int index = 0;
        double sum = 0.0;
        int counter = 0;
    };

    /** minima[i] = the minimum of values[i .. i + windowLength - 1] for i < numMinima, by
        van Herk / Gil-Werman: three comparisons per value whatever the window.
        scratch holds 2 * (numMinima + windowLength - 1) values. */
    static void slidingMinimum (const double* values, int numMinima, int windowLength, double* minima, double* scratch) noexcept;

    /** A running mean over the last length values (the running sum times the reciprocal of
        length: a multiplication, where a division would hold up the gain's chain), clamped
        to 0..1; the running sum is recomputed every 256 calls to bound its drift. length is
        1..longestBox (a release build clamps it there). */
    static double movingAverage (BoxFilter& box, double value, int length) noexcept;

    /** movingAverage for each of values[0..n) in turn: averages[i] receives what the i-th
        call returns and the box ends as the n calls leave it, bit for bit. The running sums
        go one after the other (with the recomputation every 256 calls), the means after them
        in a vector pass, off the sums' chain. values and averages may be the same array.
        length is 1..longestBox, as for movingAverage (a release build clamps it there). */
    static void movingAverages (BoxFilter& box, const double* values, int n, int length, double* averages) noexcept;

private:
    static constexpr int historyKept = 24; // at least truePeakTaps - 1, a multiple of 8
    static constexpr int targetsKept = window - 1;

    /** The body of process() for one pass, built once per instruction set. thresholds gives
        each sample's threshold (at least 1e-5) as four (i) for samples i .. i + 3 and one (i),
        from thresholdOf[] or one value for the pass; smallestThreshold is the smallest.
        simd is the instruction set it is built for (each of process()'s builds passes its own,
        as path chooses at run time), and its vectors are that path's (see vector_ops::On);
        so are those of the members below that take it. */
    template <SimdPath simd, typename Thresholds>
    [[gnu::always_inline]] void processChunk (float* left, float* right, int n, Thresholds thresholds, double smallestThreshold, int guardMode, bool linked, bool guardOff) noexcept;

    /** Brings the pass's samples (left and right) into input[] after the look-ahead's, and
        makes peaks[][] of the pass: |x| in sample-peak mode, the estimate in true-peak mode, left
        unwritten (groupEstimated false) for a group of eight where a bound shows no estimate
        can exceed the threshold. Returns false when no peak can ask for a reduction. */
    template <SimdPath simd>
    bool findPeaks (const float* left, const float* right, int n, int guardMode, double smallestThreshold) noexcept;
    /** A channel's true-peak estimates where skip is off, or where mayExceed, given far (see
        findPeaks), shows they may exceed the threshold. */
    template <SimdPath simd>
    bool estimateTruePeaks (int channel, int n, double smallestThreshold, bool skip, typename vector_ops::On<simd>::V8f far) noexcept;

    /** The wanted gains of the pass, from peaks[][]; returns whether every one is 1. */
    template <SimdPath simd, typename Thresholds>
    bool computeWantedGains (int n, bool linked, Thresholds thresholds) noexcept;

    /** Pushes the pass's wanted gains into a channel's sliding minimum; with wantMinima,
        minimaOf (channel) receives the minima unless they are all 1. Returns whether they are all 1
        (known without computing them when the last 60 and the new wanted gains are 1).
        Few gains below 1 among the windows: the minima from those gains alone, the ones of
        the earlier 60 carried from the last pass; otherwise the carried sliding minimum. */
    template <SimdPath simd>
    bool slideMinimum (int channel, int n, bool allUnity, bool wantMinima) noexcept;

    /** Runs a channel's moving averages and release over its minima into gainOf[] (and the
        first box's averages into firstAverage[]). Returns true, and fills
        nothing, when the gain rests at 1 throughout. Otherwise, given left and right, it
        also writes the linked output there as the gains are worked out, the samples
        writeOutput would write with this chain's gain on both channels, and leaves
        firstAverage[] unfilled. */
    template <SimdPath simd, typename Thresholds>
    bool runGainChain (int channel, int n, bool minimaAllUnity, Thresholds thresholds, float* left = nullptr, float* right = nullptr, bool guard = false,
                       bool clampToThreshold = false) noexcept;

    /** A linked right chain that no longer mirrors the left: its averages are fed the left
        chain's values (ones when the left chain rested). */
    template <SimdPath simd>
    void followGainChain (int n, bool leaderAtRest) noexcept;
    bool isResting (int channel) const noexcept;
    /** Where a channel's sliding minima of the pass go: its chain's first box reads them there. */
    double* minimaOf (int channel) noexcept { return boxes[channel][0].line + boxLength; }
    void restGainChain (int channel, int n) noexcept;
    void takeLeftChainState() noexcept;

    template <SimdPath simd, typename Thresholds>
    void writeOutput (float* left, float* right, int n, Thresholds thresholds, int guardMode, bool linked, bool guard, const bool (&unityGain)[2]) noexcept;
    /** writeOutput's samples i .. i + 3 (those below n) from gainOf[], or, where leftGains is
        given, with those four gains of the left chain as the caller holds them. */
    template <SimdPath simd, typename Thresholds>
    void writeGroup (float* left, float* right, int i, int n, Thresholds thresholds, bool linked, bool guard, bool clampToThreshold, const bool (&unityGain)[2],
                     const typename vector_ops::On<simd>::V4d* leftGains = nullptr) noexcept;

    SimdPath path = chosenSimdPath();
    // The true-peak estimate in double precision (the reference) instead of single.
    bool exactEstimates = false;
    double rate = 48000.0;
    double release = 0.0;
    bool skipEstimates = true;
    int64_t estimatesComputed = 0;

    // The inputs: the lookAhead samples before the pass, then the pass's samples (and room for
    // the last group of lanes to read past the end). The pass's first n entries are its
    // delayed signal; the true-peak history reads back from the pass's first sample.
    float input[2][lookAhead + chunkLength + 8] {};
    static_assert (historyKept <= lookAhead);

    // Room for the passes between two moves of the kept wanted gains to the front.
    static constexpr int roomForPasses = 2 * chunkLength;

    // From wantedStart on, each chain's last 60 wanted gains (1 before the first sample), then
    // the pass's.
    double wantedHistory[2][targetsKept + roomForPasses] {};
    // Where the kept wanted gains start: a pass appends its own after them and then moves
    // wantedStart on by its length, so the newest are kept where they stand; only a pass that
    // would run past the room first moves them to the front.
    int wantedStart = 0;
    int unityRun[2] {}; // how many of the newest wanted gains in a row are 1
    // Each chain's sliding minimum, carried from pass to pass while every pass computes it;
    // a pass that skips it (all ones, or the few-dips shortcut) makes the next restart from
    // wantedHistory.
    CarriedWindowMinimum<window> carriedMinimum[2];

    // Each chain's gains below 1 among its last 60 wanted gains (their indices in
    // wantedHistory), carried while each pass finds them few; otherwise found again.
    struct CarriedDips
    {
        int index[fewDipsLimit] {};
        int count = 0;
        bool valid = false;
    };

    CarriedDips carriedDips[2];

    // A moving average of a gain chain: between passes its newest boxLength values (oldest
    // first) stand at the front of line, so a pass appends its own after them and reads one
    // straight line, and then moves the newest to the front again. The running sum and the
    // count of calls since its last recomputation are movingAverage's.
    struct ChainBox
    {
        double line[boxLength + chunkLength];
        double sum = boxLength;
        int counter = 0;
    };

    // Each chain's two boxes; the first box's line holds the pass's minima after its newest
    // values (see minimaOf).
    ChainBox boxes[2][2];
    double gains[2] { 1.0, 1.0 };
    double lastAverage[2] { 1.0, 1.0 };

    // Linked from the last reset on, the right chain is fed exactly what the left one is, so
    // its state equals the left's: it is not updated, only copied from the left chain when
    // the link is first released.
    bool rightMirrorsLeft = true;

    // Per-pass scratch.
    double thresholdOf[chunkLength + 8] {};
    double peaks[2][chunkLength + 8] {};
    // Per group of eight samples of the pass, whether peaks[][] holds its peaks; a group that
    // does not was shown to ask for no reduction.
    bool groupEstimated[2][chunkLength / 8] {};
    float magnitude[2][historyKept + chunkLength + 8] {};
    double firstAverage[chunkLength] {};
    double gainOf[2][chunkLength + 8] {};
};

} // namespace project::orvo_clip
