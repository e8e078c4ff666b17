#include "project/orvo_clip/ClipperEngine.h"

#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/SampleRateRange.h"
#include "project/orvo_clip/StereoCurves.h"
#include "project/orvo_clip/VectorOps.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include <immintrin.h>

namespace project::orvo_clip
{

namespace clipper_engine_detail
{
constexpr double pi = 3.141592653589793;

// High-frequency compensation of the anti-aliasing's half-sample averages (symmetric,
// each sums to 1): the inverse of cos^2(w/2), or cos^3(w/2) with the mode-4 split.
constexpr double compensation2x[11] = { -0.0038993924, 0.0364749135, -0.17663442, 0.585637159, -1.4892366676, 3.0953168151,
                                        -1.4892366676, 0.585637159, -0.17663442, 0.0364749135, -0.0038993924 };
constexpr double compensationHigh[11] = { -0.0014227645, 0.0178767676, -0.1089076763, 0.4295416114, -1.238456823, 2.8027377696,
                                          -1.238456823, 0.4295416114, -0.1089076763, 0.0178767676, -0.0014227645 };
constexpr double compensationSplit2x[10] = { 0.0527508274, -0.3116516667, 0.9245081355, -1.6659279109, 1.5003206148,
                                             1.5003206148, -1.6659279109, 0.9245081355, -0.3116516667, 0.0527508274 };
constexpr double compensationSplitHigh[10] = { 0.0147009707, -0.1317591601, 0.5324827342, -1.203873911, 1.2884493663,
                                               1.2884493663, -1.203873911, 0.5324827342, -0.1317591601, 0.0147009707 };

inline float gainOf (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

inline float toDecibelReading (float value) noexcept
{
    return 20.0f * std::log10 (std::max (value, 0.001f));
}

inline float tiltWeight (int mode) noexcept
{
    switch (mode)
    {
        case 2: return 0.22f;
        case 3: return 0.18f;
        case 4: return 0.24f;
        default: return 0.14f;
    }
}

/** Filter taps laid out as pairs (each tap twice), so a tap is one aligned load for both
    channels instead of a broadcast per tap and sample. */
template <int numTaps>
struct PairTaps
{
    alignas (16) double taps[numTaps][2] {};

    explicit PairTaps (const double* source) noexcept
    {
        for (int k = 0; k < numTaps; ++k)
            taps[k][0] = taps[k][1] = source[k];
    }
};

/** One FIR over both channels of an interleaved ring at once: out[c] = sum of
    taps[k] * newest[-k][c], added up in tap order for each channel. */
template <int numTaps>
[[gnu::always_inline]] inline void filterPair (const PairTaps<numTaps>& t, const double (*newest)[2], double* out) noexcept
{
    using Pair = juce::dsp::SIMDRegister<double>;

    if constexpr (Pair::SIMDNumElements == 2)
    {
        Pair sum {};

        for (int k = 0; k < numTaps; ++k)
            sum += Pair::fromRawArray (newest[-k]) * Pair::fromRawArray (t.taps[k]);

        sum.copyToRawArray (out);
    }
    else
    {
        out[0] = out[1] = 0.0;

        for (int k = 0; k < numTaps; ++k)
        {
            out[0] += t.taps[k][0] * newest[-k][0];
            out[1] += t.taps[k][1] * newest[-k][1];
        }
    }
}

/** Writes both channels' values into an interleaved ring stored twice over, as whole pairs:
    the filters read the newest pair back at once, and a pair written as two halves would
    make that read wait until both halves have reached the cache. */
[[gnu::always_inline]] inline void storePair (double (*ring)[2], int index, double left, double right) noexcept
{
#if defined(__SSE2__)
    const auto pair = _mm_set_pd (right, left);
    _mm_store_pd (ring[index], pair);
    _mm_store_pd (ring[index + 64], pair);
#else
    ring[index][0] = ring[index + 64][0] = left;
    ring[index][1] = ring[index + 64][1] = right;
#endif
}


/** A non-finite sample (NaN, +-inf) counts as silence where it enters a path with memory. */
inline float finiteOrSilence (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

/** A one-pole smoothed control moved toward its target for n samples; out[i] is its value
    after step i. Once a step leaves it unchanged it stays so (the target is fixed for the
    block), and the rest is filled without stepping. Returns true, and fills nothing, when
    the value is 1 and stays 1: a gain that changes nothing. */
inline bool smoothInto (float& value, float target, float coefficient, float* out, int n) noexcept
{
    if (value == 1.0f && target == 1.0f)
        return true;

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
    return false;
}

/** out[i] = in[i], or 0 where it is not finite. */
[[gnu::always_inline]] inline void copyFinite (const float* in, float* out, int n) noexcept
{
    using namespace vector_ops;
    int i = 0;

    for (; i + 8 <= n; i += 8)
        store (out + i, finiteOrZero (load<V8f> (in + i)));

    for (; i < n; ++i)
        out[i] = finiteOrSilence (in[i]);
}

/** out[i] = in[i] * gains[i], or 0 where that is not finite; returns the largest |out[i]|. */
[[gnu::always_inline]] inline float scaleFinite (const float* in, const float* gains, float* out, int n) noexcept
{
    using namespace vector_ops;
    V8f peak {};
    int i = 0;

    for (; i + 8 <= n; i += 8)
    {
        const auto y = finiteOrZero (load<V8f> (in + i) * load<V8f> (gains + i));
        store (out + i, y);
        peak = maxOf (peak, absOf (y));
    }

    auto largest = largestLane (peak);

    for (; i < n; ++i)
    {
        out[i] = finiteOrSilence (in[i] * gains[i]);
        largest = std::max (largest, std::abs (out[i]));
    }

    return largest;
}

/** Writes n values into a ring (mask + 1 long) from position start on. */
inline void writeRing (float* ring, int mask, int start, const float* values, int n) noexcept
{
    start &= mask;
    const int first = std::min (n, mask + 1 - start);
    std::copy (values, values + first, ring + start);
    std::copy (values + first, values + n, ring);
}

/** Reads n values from a ring (mask + 1 long) from position start on. */
inline void readRing (const float* ring, int mask, int start, float* values, int n) noexcept
{
    start &= mask;
    const int first = std::min (n, mask + 1 - start);
    std::copy (ring + start, ring + start + first, values);
    std::copy (ring, ring + (n - first), values + first);
}

inline bool isFinite (const Biquad& b) noexcept { return std::isfinite (b.z1 + b.z2); }

/** The clip core's per-channel memories side by side for one piece (loaded from the channel
    states at its start, written back at its end), with the piece's peaks. */
struct CoreLanes
{
    Pair tilt1, tilt2, prevDriven, prevOut1, prevLow, prevDry2;
    stereo_curves::PairMemory stage1Memory, stage2Memory, mode4Memory;
    stereo_curves::PairBiquad lowpass;
    Pair dcX1, dcY1, dcPole;
    Pair drivenPeak = Pair::both (0.0), stage1Peak = Pair::both (0.0), stage2InputPeak = Pair::both (0.0),
         stage2OutputPeak = Pair::both (0.0);

    template <typename ClipState>
    [[gnu::always_inline]] static CoreLanes load (const ClipState (&clip)[2]) noexcept
    {
        const auto pairOf = [&clip] (double ClipState::*member) { return Pair::of (clip[0].*member, clip[1].*member); };
        const auto memoryOf = [&clip] (CurveMemory ClipState::*member) {
            return stereo_curves::PairMemory { Pair::of ((clip[0].*member).p0, (clip[1].*member).p0), Pair::of ((clip[0].*member).A0, (clip[1].*member).A0) };
        };

        CoreLanes l;
        l.tilt1 = pairOf (&ClipState::tilt1);
        l.tilt2 = pairOf (&ClipState::tilt2);
        l.prevDriven = pairOf (&ClipState::prevDriven);
        l.prevOut1 = pairOf (&ClipState::prevOut1);
        l.prevLow = pairOf (&ClipState::prevLow);
        l.prevDry2 = pairOf (&ClipState::prevDry2);
        l.stage1Memory = memoryOf (&ClipState::stage1);
        l.stage2Memory = memoryOf (&ClipState::stage2);
        l.mode4Memory = memoryOf (&ClipState::mode4);
        l.lowpass = { Pair::of (clip[0].lowpass.z1, clip[1].lowpass.z1), Pair::of (clip[0].lowpass.z2, clip[1].lowpass.z2) };
        l.dcX1 = pairOf (&ClipState::dcX1);
        l.dcY1 = pairOf (&ClipState::dcY1);
        l.dcPole = pairOf (&ClipState::dcPole);
        return l;
    }

    template <typename ClipState, typename Accumulators>
    [[gnu::always_inline]] void storeInto (ClipState (&clip)[2], Accumulators& acc) const noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& st = clip[ch];
            st.tilt1 = tilt1.lane (ch);
            st.tilt2 = tilt2.lane (ch);
            st.prevDriven = prevDriven.lane (ch);
            st.prevOut1 = prevOut1.lane (ch);
            st.prevLow = prevLow.lane (ch);
            st.prevDry2 = prevDry2.lane (ch);
            st.stage1 = { stage1Memory.p0.lane (ch), stage1Memory.A0.lane (ch) };
            st.stage2 = { stage2Memory.p0.lane (ch), stage2Memory.A0.lane (ch) };
            st.mode4 = { mode4Memory.p0.lane (ch), mode4Memory.A0.lane (ch) };
            st.lowpass.z1 = lowpass.z1.lane (ch);
            st.lowpass.z2 = lowpass.z2.lane (ch);
            st.dcX1 = dcX1.lane (ch);
            st.dcY1 = dcY1.lane (ch);
        }

        acc.drivenPeak = std::max (acc.drivenPeak, drivenPeak.largerLane());
        acc.stage1Peak = std::max (acc.stage1Peak, stage1Peak.largerLane());
        acc.stage2InputPeak = std::max (acc.stage2InputPeak, stage2InputPeak.largerLane());
        acc.stage2OutputPeak = std::max (acc.stage2OutputPeak, stage2OutputPeak.largerLane());
    }
};

/** One step of the control smoothing toward the block's targets; true while any control
    still moved (a step that changes nothing changes nothing after it). */
template <typename SmoothedControls, typename ControlTargets>
[[gnu::always_inline]] inline bool smoothTowardTargets (SmoothedControls& sm, const ControlTargets& t, float aOS, float knee1Target,
                                                        float knee2Target, float characterTarget, float mixTarget) noexcept
{
    const auto before = sm;
    sm.drive += (t.drive - sm.drive) * aOS;
    sm.ceiling += (t.ceiling - sm.ceiling) * aOS;
    sm.stage1 += (t.stage1 - sm.stage1) * aOS;
    sm.stage2 += (t.stage2 - sm.stage2) * aOS;
    sm.knee1 += (knee1Target - sm.knee1) * aOS;
    sm.knee2 += (knee2Target - sm.knee2) * aOS;
    sm.character += (characterTarget - sm.character) * aOS;
    sm.mix += (mixTarget - sm.mix) * aOS;
    sm.wet += (t.wet - sm.wet) * aOS;
    sm.enable1 += (t.enable1 - sm.enable1) * aOS;
    sm.enable2 += (t.enable2 - sm.enable2) * aOS;
    sm.autoGain += (t.autoGain - sm.autoGain) * aOS;

    return before.drive != sm.drive || before.ceiling != sm.ceiling || before.stage1 != sm.stage1
        || before.stage2 != sm.stage2 || before.knee1 != sm.knee1 || before.knee2 != sm.knee2
        || before.character != sm.character || before.mix != sm.mix || before.wet != sm.wet
        || before.enable1 != sm.enable1 || before.enable2 != sm.enable2 || before.autoGain != sm.autoGain;
}

/** Stage 1 of one stereo sample: the driven input (xd) and its half-sample average (mid1)
    through the tilt, the character and the anti-aliased curve, then the stage's mix. */
template <bool oversampled, bool link, typename Controls>
[[gnu::always_inline]] inline Pair runStage1 (CoreLanes& l, const Controls& k, int mode1, Pair xd, Pair mid1) noexcept
{
    if (! k.runStage1)
    {
        l.stage1Memory = { xd, Pair::both (0.5) * xd * xd };
        return mid1;
    }

    const auto t1 = xd + (xd - l.tilt1) * Pair::both (k.w1);
    const auto shaped = stereo_curves::characterShape (t1, k.threshold1, k.character, mode1);
    Pair fAtShaped;
    auto y1 = stereo_curves::antiAliasedCurve<oversampled, link> (shaped, l.stage1Memory, k.shape1, fAtShaped);

    if constexpr (link)
        if (! (k.characterOff && stereo_curves::bothLinear (t1, k.linear1)))
            y1 = stereo_curves::applyLink (y1, stereo_curves::linkRatio (t1, fAtShaped));

    return Pair::both (1.0 - k.e1) * mid1 + Pair::both ((double) k.e1) * y1;
}

/** Stage 2 of one stereo sample: the stage's input (s2), stage 1's output and its half-sample
    average (mid2) through the tilt, the optional low-band split (mode 4's soft clip after it),
    the curve and the link, then the stage's mix. */
template <bool oversampled, bool link, bool dual, bool mode4, typename Controls>
[[gnu::always_inline]] inline Pair runStage2 (CoreLanes& l, const Controls& k, int mode2, const Biquad& lowpassCoefficients, Pair s2, Pair mid2) noexcept
{
    const auto half = Pair::both (0.5);

    if (! k.runStage2)
    {
        l.stage2Memory = { s2, half * s2 * s2 };
        l.mode4Memory = { mid2, half * mid2 * mid2 };
        l.prevDry2 = mid2;
        return mid2;
    }

    const auto t2 = s2 + (s2 - l.tilt2) * Pair::both (k.w2);
    auto h = t2;
    Pair lowMid;

    if (k.split)
    {
        const auto low = Pair::both (0.45) * l.lowpass.process (s2, lowpassCoefficients);
        lowMid = oversampled ? half * (low + l.prevLow) : low;
        l.prevLow = low;
        h = t2 - low;
    }

    const auto shaped = stereo_curves::characterShape (h, k.ceiling, k.character, mode2);
    Pair fAtShaped;
    // In mode 4 (where split holds here) the link reads the curve again at the full band.
    auto y2 = stereo_curves::antiAliasedCurve<oversampled, link && ! mode4> (shaped, l.stage2Memory, k.shape2, fAtShaped);

    if (k.split)
    {
        Pair unused;
        y2 = stereo_curves::antiAliasedCurve<oversampled, false> (y2 + lowMid, l.mode4Memory, k.softShape, unused);

        // The link looks at the full band, not the high band the curve saw.
        if constexpr (link)
            if (! (k.characterOff && stereo_curves::bothLinear (t2, k.linear2)))
                y2 = stereo_curves::applyLink (y2, stereo_curves::linkedGainRatio (t2, k.ceiling, k.character, k.shape2));
    }
    else if constexpr (link)
    {
        if (! (k.characterOff && stereo_curves::bothLinear (t2, k.linear2)))
            y2 = stereo_curves::applyLink (y2, stereo_curves::linkRatio (t2, fAtShaped));
    }

    const double e = dual ? (double) k.e2 : 1.0;
    auto dry2 = mid2;

    if constexpr (mode4 && oversampled)
        dry2 = half * (mid2 + l.prevDry2);

    l.prevDry2 = mid2;
    return Pair::both (1.0 - e) * dry2 + Pair::both (e) * y2;
}

/** The DC blocker on the added distortion only (so a DC input keeps its DC; it holds still
    while both the distortion and its memory are negligible), then the auto gain and the dry
    mix (or the difference alone with delta): the mixed stereo sample. */
[[gnu::always_inline]] inline void blockDcAndMix (CoreLanes& l, Pair wetA, const float (&dryX)[2], const float (&dryG)[2], bool delta,
                                                  float mix, float autoGainControl, double* mixed) noexcept
{
    const auto zero = Pair::both (0.0);
    const auto dry = Pair::of ((double) dryG[0], (double) dryG[1]);
    const auto d = wetA - dry;
    const auto still = (d.abs() < Pair::both (1.0e-12)) & (l.dcY1.abs() < Pair::both (1.0e-15)) & (l.dcX1.abs() < Pair::both (1.0e-15));
    const auto y = d - l.dcX1 + l.dcPole * l.dcY1;
    const auto tiny = Pair::both (1.0e-18);
    l.dcX1 = Pair::select (still, l.dcX1, Pair::select (d.abs() < tiny, zero, d));
    l.dcY1 = Pair::select (still, l.dcY1, Pair::select (y.abs() < tiny, zero, y));
    const auto wet = Pair::select (still, dry, dry + y);
    const auto autoGain = Pair::both ((double) autoGainControl);

    if (delta)
    {
        ((wet - dry) * autoGain).store (mixed);
    }
    else
    {
        const auto dryPart = Pair::of ((double) ((1.0f - mix) * dryX[0]), (double) ((1.0f - mix) * dryX[1]));
        (wet * autoGain * Pair::both ((double) mix) + dryPart).store (mixed);
    }
}
} // namespace clipper_engine_detail

ClipperEngine::ClipperEngine() = default;

void ClipperEngine::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = SampleRateRange::usable (newSampleRate);
    simdPath = chosenSimdPath();
    curveMaths = chosenCurveMaths();
    blockSize = std::clamp (newBlockSize, 64, largestPreparedBlock);
    maxBlockLength = std::max (4096, blockSize);

    // The oversamplers' scratch holds the announced block at the highest factor: a longer
    // block is processed in pieces that fit (see process). The clamp above keeps the shift
    // within int.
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

    for (int ch = 0; ch < 2; ++ch)
        designKWeighting (kShelf[ch], kHighPass[ch], sampleRate);

    for (auto* display : displays)
        if (display != nullptr)
            display->setSampleRate (sampleRate);

    loudness.prepare (loudnessBlockLength);
    limiter.prepare (sampleRate);
    smoothingCache = {};
    pieceCache = {};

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
        kShelf[ch].clearState();
        kHighPass[ch].clearState();
    }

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

bool ClipperEngine::isSlotActive (int slot) const noexcept
{
    return displays[slot] != nullptr && displays[slot]->isActive();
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
        targetsCache = { true, inputs, computeTargets (s.p) };

    s.targets = targetsCache.targets;

    if (first)
    {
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

    for (int slot = 0; slot < 3; ++slot)
        s.slotActive[slot] = isSlotActive (slot);

    s.displayActive = s.slotActive[0] || s.slotActive[1] || s.slotActive[2];
}

void ClipperEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int ch = std::min (numChannels, 2);

    if (numSamples <= 0 || ch <= 0 || working.getNumSamples() == 0)
        return;

    if (params.takeLoudnessResetRequest())
        loudness.reset();

    BlockSettings s;
    s.p = params.snapshot();
    configure (s);

    for (int offset = 0; offset < numSamples;)
    {
        const bool bypassPiece = s.p.bypass && smoothed.wet < 1.0e-4f;
        // An oversampled piece fits the oversampler's scratch.
        const int pieceLimit = bypassPiece || s.entry == nullptr ? maxBlockLength : s.entry->maximumBlockLength;
        const int len = std::min (numSamples - offset, pieceLimit);

        if (bypassPiece)
            processBypassPiece (channels, ch, offset, len, s);
        else
            runOnSimdPath (simdPath, [&] () QUOR_ORVO_SIMD_BODY { processNormalPiece (channels, ch, offset, len, s); });

        offset += len;
    }

    writeTelemetry();
}

[[gnu::always_inline]] inline bool ClipperEngine::isPieceFinite (float* const* work, int len) noexcept
{
    using namespace vector_ops;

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

    for (int lane = 0; lane < 8; ++lane)
        rest += probe[lane];

    return rest == 0.0f;
}

bool ClipperEngine::areClipStatesFinite() const noexcept
{
    using clipper_engine_detail::isFinite;

    for (const auto& c : clip)
    {
        const auto sum = c.stage1.p0 + c.stage1.A0 + c.stage2.p0 + c.stage2.A0 + c.mode4.p0 + c.mode4.A0 + c.tilt1 + c.tilt2
                       + c.prevDriven + c.prevOut1 + c.prevLow + c.prevDry2 + c.dcX1 + c.dcY1;

        if (! std::isfinite (sum) || ! isFinite (c.lowpass))
            return false;
    }

    return true;
}

[[gnu::always_inline]] inline void ClipperEngine::measureOutput (const float* left, const float* right, int len, bool twoChannels, PieceAccumulators& acc) noexcept
{
    using stereo_curves::PairBiquad;

    acc.outputPeak[0] = std::max (acc.outputPeak[0], vector_ops::peakOf (left, len));
    acc.outputPeak[1] = std::max (acc.outputPeak[1], vector_ops::peakOf (right, len));
    acc.truePeak = std::max (acc.truePeak, outputTruePeak.measure (left, right, len, twoChannels));

    PairBiquad shelf { Pair::of (kShelf[0].z1, kShelf[1].z1), Pair::of (kShelf[0].z2, kShelf[1].z2) };
    PairBiquad highPass { Pair::of (kHighPass[0].z1, kHighPass[1].z1), Pair::of (kHighPass[0].z2, kHighPass[1].z2) };
    const auto shelfCoefficients = kShelf[0], highPassCoefficients = kHighPass[0];
    float* powers = gainRamp.data();

    for (int i = 0; i < len; ++i)
    {
        alignas (16) double weighted[2];
        highPass.process (shelf.process (Pair::of ((double) left[i], (double) right[i]), shelfCoefficients), highPassCoefficients).store (weighted);
        const auto yl = (float) weighted[0], yr = (float) weighted[1];
        powers[i] = yl * yl + yr * yr;

        // Near the largest float the weighting filters can overflow: they start again from
        // silence, and the loudness skips the sample.
        if (! std::isfinite (powers[i]))
            shelf = highPass = PairBiquad { Pair::both (0.0), Pair::both (0.0) };
    }

    loudness.addPowers (powers, len);

    for (int c = 0; c < 2; ++c)
    {
        kShelf[c].z1 = shelf.z1.lane (c);
        kShelf[c].z2 = shelf.z2.lane (c);
        kHighPass[c].z1 = highPass.z1.lane (c);
        kHighPass[c].z2 = highPass.z2.lane (c);
    }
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
        padIndex = (padIndex + 1) & 255;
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

    // Keep the limiter's look-ahead filled with what the normal path will fade in from,
    // so leaving the bypass does not replay audio from before it.
    limiter.process (feed[0], feed[1], len, thresholds, 0, s.p.stereoLink, true);

    runOnSimdPath (simdPath, [&] () QUOR_ORVO_SIMD_BODY { measureOutput (work[0], work[1], len, two, acc); });
    acc.inputPeak[0] = acc.outputPeak[0];
    acc.inputPeak[1] = acc.outputPeak[1];
    finishPiece (len, true, s, acc);
    bypassed = true;
}

[[gnu::always_inline]] inline void ClipperEngine::processNormalPiece (float* const* channels, int numChannels, int offset, int len, const BlockSettings& s) noexcept
{
    using namespace clipper_engine_detail;
    const bool two = numChannels == 2;
    float* io[2] = { channels[0] + offset, two ? channels[1] + offset : channels[0] + offset };
    auto* entry = s.entry;

    if (bypassed)
    {
        bypassed = false;

        if (entry != nullptr)
            entry->oversampler->reset();

        resetClipStates();
        fadeCounter = fadeLength + maximumPathLatency;
    }

    PieceAccumulators acc;
    float* work[2] = { working.getWritePointer (0), working.getWritePointer (1) };

    // Input stage: the raw input into its delay line, then the smoothed input gain.
    const int rawStart = rawIndex;
    const int displayStart = inputDisplayIndex;
    float* ramp = gainRamp.data();
    const bool unityInput = smoothInto (smoothed.input, s.targets.input, s.a, ramp, len);

    for (int c = 0; c < 2; ++c)
    {
        copyFinite (io[c], work[c], len);
        writeRing (rawLine[c].data(), rawMask, rawStart + 1, work[c], len);
        // A finite sample times 1 is itself.
        acc.inputPeak[c] = unityInput ? vector_ops::peakOf (work[c], len) : scaleFinite (work[c], ramp, work[c], len);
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

    // Up-sampling, clip core, down-sampling.
    if (entry != nullptr)
    {
        auto* const* up = entry->oversampler->processUp (work, len);
        float* osChannels[2] = { up[0], up[1] };
        runClipCore (osChannels, len * entry->factor, len, two, s, acc);
        entry->oversampler->processDown (work, len);
    }
    else
    {
        runClipCore (work, len, len, two, s, acc);
    }

    // A finite input can still overflow inside the path (a huge sample times the drive):
    // such states start again from silence instead of poisoning every later sample.
    const bool pathOverflowed = ! isPieceFinite (work, len);

    if (pathOverflowed)
    {
        if (entry != nullptr)
            entry->oversampler->reset();

        for (auto* w : work)
            for (int i = 0; i < len; ++i)
                w[i] = finiteOrSilence (w[i]);
    }

    if (pathOverflowed || ! areClipStatesFinite())
        resetClipStates();

    // Output stage.
    const bool guardOff = s.p.bypass || s.p.delta || s.p.ceilingGuard <= 0;
    const bool stage2Bypassed = s.p.dualStage && s.p.bypass2;
    const int stage1DisplayDelay = LimiterStage::lookAhead + s.pad
                                 + (entry != nullptr ? roundHalfToEven (entry->uncompensatedLatency / 2.0) : 0);

    padAndFadeIn (work, len, rawStart, s.pad);

    // The smoothed output gain, and the limiter's threshold from it.
    // At a unity output gain only non-finite samples (from a huge input that the bypass
    // path's gain overflowed) change.
    const bool unityOutput = smoothInto (smoothed.output, s.targets.output, s.a, ramp, len);

    if (unityOutput)
        std::fill (ramp, ramp + len, 1.0f);

    for (int c = 0; c < 2; ++c)
    {
        if (unityOutput)
            copyFinite (work[c], work[c], len);
        else
            scaleFinite (work[c], ramp, work[c], len);
    }

    const auto ceiling = stage2Bypassed ? 1.0f : std::min (smoothed.ceiling, s.targets.ceiling);
    double* thresholds = limiterThresholds.data();

    for (int i = 0; i < len; ++i)
        thresholds[i] = (double) (std::min (ramp[i], s.targets.output) * ceiling);

    limiter.process (work[0], work[1], len, thresholds, s.p.ceilingGuard, s.p.stereoLink, guardOff);
    std::copy (work[0], work[0] + len, io[0]);

    if (two)
        std::copy (work[1], work[1] + len, io[1]);

    if (s.displayActive)
        advanceDisplays (work, len, displayStart, stage1DisplayDelay, s.targets.stage1On, acc);

    measureOutput (work[0], work[1], len, two, acc);
    finishPiece (len, false, s, acc);
}

void ClipperEngine::padAndFadeIn (float* const* work, int len, int rawStart, int pad) noexcept
{
    using namespace clipper_engine_detail;

    // The pad to the constant latency, in stretches short enough that the 256-sample line
    // is read before it is written over.
    for (int start = 0; start < len; start += 128)
    {
        const int n = std::min (128, len - start);

        for (int c = 0; c < 2; ++c)
        {
            writeRing (padLine[c], 255, padIndex + 1, work[c] + start, n);
            readRing (padLine[c], 255, padIndex + 1 - pad, work[c] + start, n);
        }

        padIndex = (padIndex + n) & 255;
    }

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
        cache = { true, sm, mode1, mode2, dual, mode4, makeCoreControls (sm, mode1, mode2, dual, mode4, k1, k2) };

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

void ClipperEngine::runClipCore (float* const* os, int numOsSamples, int len, bool twoChannels, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    // The block's switches become template arguments: each combination gets its own core,
    // whose per-sample loop carries no tests of them.
    const bool switches[numCoreSwitches] = { s.factor >= 2, s.p.stereoLink && twoChannels, s.p.dualStage, s.p.mode == 4 };
    dispatchClipCore<> (switches, os, numOsSamples, len, s, acc);
}

template <bool... chosen>
void ClipperEngine::dispatchClipCore (const bool (&switches)[numCoreSwitches], float* const* os, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    if constexpr (sizeof... (chosen) == numCoreSwitches)
        runOnSimdPath (simdPath, [&] () QUOR_ORVO_SIMD_BODY { runClipCoreFor<chosen...> (os, numOsSamples, len, s, acc); });
    else if (switches[sizeof... (chosen)])
        dispatchClipCore<chosen..., true> (switches, os, numOsSamples, len, s, acc);
    else
        dispatchClipCore<chosen..., false> (switches, os, numOsSamples, len, s, acc);
}

/** One up-sampled sample's stage-1 magnitude into the trace: the largest of each host-rate
    point's samples (the point's first sample starts it). */
[[gnu::always_inline]] inline void ClipperEngine::addToStage1Display (int sample, int factor, float magnitude) noexcept
{
    auto& point = stage1Display[(size_t) (sample / factor)];
    point = sample % factor == 0 ? magnitude : std::max (point, magnitude);
}

/** The dry rings serve the alignment delay, which only the oversampled path has. The stage-1
    magnitudes serve only the stage-1 trace: while nobody shows it, only the piece's last 64
    samples are kept, all that the trace can later reach back to. */
[[gnu::always_inline]] inline void ClipperEngine::storeDryRings (const float (&x)[2], const float (&gx)[2], const double (&out1)[2], bool keepMagnitude) noexcept
{
    dryIndex = (dryIndex + 1) & 63;

    if (keepMagnitude)
        stage1MagnitudeRing[dryIndex] = (float) std::max (std::abs (out1[0]), std::abs (out1[1]));

    for (int ch = 0; ch < 2; ++ch)
    {
        clip[ch].xRing[dryIndex] = x[ch];
        clip[ch].gxRing[dryIndex] = gx[ch];
    }
}

/** One output sample of the oversampled core: through the final ring and the fractional delay
    (or the whole-sample delay of five) into the up-sampled block. */
template <typename Taps>
[[gnu::always_inline]] inline void ClipperEngine::writeDelayedOutput (float* const* os, int n, const float (&o)[2], bool fractional, const Taps& fir) noexcept
{
    using namespace clipper_engine_detail;

    finalIndex = (finalIndex + 1) & 63;
    storePair (finalRing, finalIndex, o[0], o[1]);
    const auto* finalNewest = finalRing + finalIndex + 64;

    if (fractional)
    {
        alignas (16) double value[2];
        filterPair (fir, finalNewest, value);

        os[0][n] = (float) value[0];
        os[1][n] = (float) value[1];
    }
    else
    {
        os[0][n] = (float) finalNewest[-5][0];
        os[1][n] = (float) finalNewest[-5][1];
    }
}

template <bool oversampled, bool link, bool dual, bool mode4>
[[gnu::always_inline]] inline void ClipperEngine::runClipCoreFor (float* const* os, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    using namespace clipper_engine_detail;

    const auto& p = s.p;
    const auto& t = s.targets;
    const int mode1 = p.mode1;
    const int mode2 = mode4 ? 4 : p.mode; // a constant where the switch fixes it
    const int D = s.entry != nullptr ? s.entry->integerDelay : 0;
    const bool fractional = s.entry != nullptr && s.entry->fractional;
    // The filters' taps in pairs; the compensation filter has 10 taps with the split, else 11.
    static const double noTaps[OversamplerBank::numFirTaps] {};
    const PairTaps<OversamplerBank::numFirTaps> fir (s.entry != nullptr ? s.entry->fir.data() : noTaps);
    const PairTaps<mode4 ? 10 : 11> compensation (s.factor == 2 ? (mode4 ? compensationSplit2x : compensation2x)
                                                                : (mode4 ? compensationSplitHigh : compensationHigh));
    const int wetDelay = std::max (0, D - 6);
    const int displayDelay = std::max (0, D - 1);
    const bool fillStage1Display = s.slotActive[1];
    const float k1 = tiltWeight (mode1), k2 = tiltWeight (mode2);
    const auto F = s.factor;

    // The controls as the smoothed values make them, remade only while those move.
    CoreControls k;
    int blockFrom = numOsSamples;

    // Once a sample leaves every smoothed control unchanged, they stay put for the rest of
    // the piece (the targets are fixed per block): skip the smoothing from there on.
    bool settling = true;

    auto lanes = CoreLanes::load (clip);
    const auto lowpassCoefficients = clip[0].lowpass;
    // The tilts' one-pole smoothers as t (1 - c) + x c: one product and one sum on the
    // recursion, instead of a difference, a product and a sum.
    const auto half = Pair::both (0.5), cPair = Pair::both (tiltCoefficient), keepPair = Pair::both (1.0 - tiltCoefficient);

    for (int n = 0; n < numOsSamples; ++n)
    {
        if (settling)
        {
            // The knee, character and mix parameters are smoothed toward their stored values.
            settling = smoothTowardTargets (smoothed, t, s.aOS, p.knee1, p.knee, p.character, p.mix);
            k = controlsFor (mode1, mode2, dual, mode4, k1, k2);
        }

        // Settled (a step that changes nothing changes nothing after it): the rest of the
        // piece runs as block passes, two samples at a time.
        if (! settling && useBlockCore && (numOsSamples - n) % 2 == 0)
        {
            blockFrom = n;
            break;
        }

        if (coreHistoriesCurrent)
            storeCoreHistories();

        // Both channels at once up to the wet signal: each lane is the scalar expression.
        const float x[2] = { os[0][n], os[1][n] };
        const float gx[2] = { k.g1 * k.g2 * x[0], k.g1 * k.g2 * x[1] };
        const auto xd = Pair::of ((double) x[0], (double) x[1]) * Pair::both (k.drive);
        lanes.drivenPeak = Pair::max (lanes.drivenPeak, xd.abs());

        lanes.tilt1 = lanes.tilt1 * keepPair + xd * cPair;
        const auto mid1 = oversampled ? half * (xd + lanes.prevDriven) : xd;
        lanes.prevDriven = xd;

        const auto out1 = runStage1<oversampled, link> (lanes, k, mode1, xd, mid1);

        lanes.stage1Peak = Pair::max (lanes.stage1Peak, out1.abs());
        const auto s2 = out1 * Pair::both (k.drive2);
        lanes.stage2InputPeak = Pair::max (lanes.stage2InputPeak, s2.abs());

        auto clippedLanes = PairMask::none();

        if (t.stage2On)
            clippedLanes = clippedLanes | (s2.abs() > Pair::both (k.ceiling));

        if (t.stage1On)
            clippedLanes = clippedLanes | (xd.abs() > Pair::both (k.threshold1));

        if (clippedLanes.any())
            ++acc.clipped;

        lanes.tilt2 = lanes.tilt2 * keepPair + s2 * cPair;
        const auto mid2 = oversampled ? half * (out1 + lanes.prevOut1) : out1;
        lanes.prevOut1 = out1;

        const auto finalPair = runStage2<oversampled, link, dual, mode4> (lanes, k, mode2, lowpassCoefficients, s2, mid2);

        lanes.stage2OutputPeak = Pair::max (lanes.stage2OutputPeak, finalPair.abs());
        const double final[2] = { finalPair.lane (0), finalPair.lane (1) };
        const double out1Lanes[2] = { out1.lane (0), out1.lane (1) };

        if constexpr (oversampled)
            storeDryRings (x, gx, out1Lanes, fillStage1Display || n >= numOsSamples - 64);

        // Both channels side by side through the two filters: same order of sums per channel.
        Pair wetA;
        float dryX[2], dryG[2];

        if (oversampled)
        {
            wetIndex = (wetIndex + 1) & 63;

            storePair (wetRing, wetIndex, final[0], final[1]);

            const auto* wetNewest = wetRing + wetIndex + 64;
            alignas (16) double compensated[2];
            filterPair (compensation, wetNewest, compensated);

            storePair (compensatedRing, wetIndex, compensated[0], compensated[1]);
            wetA = Pair::load (compensatedRing[wetIndex + 64 - wetDelay]);

            for (int ch = 0; ch < 2; ++ch)
            {
                dryX[ch] = clip[ch].xRing[(dryIndex - D) & 63];
                dryG[ch] = clip[ch].gxRing[(dryIndex - D) & 63];
            }
        }
        else
        {
            wetA = finalPair;

            for (int ch = 0; ch < 2; ++ch)
            {
                dryX[ch] = x[ch];
                dryG[ch] = gx[ch];
            }
        }

        alignas (16) double mixed[2];
        blockDcAndMix (lanes, wetA, dryX, dryG, p.delta, smoothed.mix, smoothed.autoGain, mixed);

        float o[2];

        for (int ch = 0; ch < 2; ++ch)
            o[ch] = (1.0f - smoothed.wet) * dryX[ch] + smoothed.wet * (float) mixed[ch];

        if (oversampled)
            writeDelayedOutput (os, n, o, fractional, fir);
        else
            for (int ch = 0; ch < 2; ++ch)
                os[ch][n] = o[ch];

        if (fillStage1Display && n / F < len)
            addToStage1Display (n, F, oversampled ? stage1MagnitudeRing[(dryIndex - displayDelay) & 63]
                                                  : (float) std::max (std::abs (out1Lanes[0]), std::abs (out1Lanes[1])));
    }

    lanes.storeInto (clip, acc);

    if (blockFrom < numOsSamples)
        runSettledClipCore<oversampled, link, dual, mode4> (os, blockFrom, numOsSamples, len, s, k, acc);
}

template <bool oversampled, bool link, bool dual, bool mode4>
[[gnu::always_inline]] inline void ClipperEngine::runSettledClipCore (float* const* os, int from, int numOsSamples, int len, const BlockSettings& s, const CoreControls& controls, PieceAccumulators& acc) noexcept
{
    using namespace clipper_engine_detail;
    using stereo_curves::CurvePart;
    using stereo_curves::differenceQuotient;
    using stereo_curves::evaluate;

    // The parts of each curve this core reads: f at the host rate, A when oversampled, and f
    // too where the link reads it (in mode 4 the link evaluates the curve at the full band).
    constexpr auto valueOrIntegral = oversampled ? CurvePart::integral : CurvePart::value;
    constexpr auto stage1Part = oversampled && link ? CurvePart::both : valueOrIntegral;
    constexpr auto stage2Part = oversampled && link && ! mode4 ? CurvePart::both : valueOrIntegral;

    constexpr int H = coreHistory;
    const auto& p = s.p;
    // Local copies, which the passes' stores cannot alias: they stay in registers.
    const auto k = controls;
    const bool stage1On = s.targets.stage1On, stage2On = s.targets.stage2On, delta = p.delta;
    const auto mix = smoothed.mix, wetControl = smoothed.wet, autoGainControl = smoothed.autoGain;
    int clipped = 0;
    const int mode1 = p.mode1;
    const int mode2 = mode4 ? 4 : p.mode;
    const int D = s.entry != nullptr ? s.entry->integerDelay : 0;
    const bool fractional = s.entry != nullptr && s.entry->fractional;
    const double* firTaps = s.entry != nullptr ? s.entry->fir.data() : nullptr;
    const double* compensation = s.factor == 2 ? (mode4 ? compensationSplit2x : compensation2x) : (mode4 ? compensationSplitHigh : compensationHigh);
    constexpr int compensationTaps = mode4 ? 10 : 11;
    const int wetDelay = std::max (0, D - 6);
    const int displayDelay = std::max (0, D - 1);
    const bool fillStage1Display = s.slotActive[1];
    const auto F = s.factor;
    auto& c = coreScratch;

    const auto pairOf = [this] (double ChannelClipState::*member) { return Pair::of (clip[0].*member, clip[1].*member); };
    // A memory as the quad before the first: its second sample is the memory.
    const auto quadOf = [this] (CurveMemory ChannelClipState::*member, double CurveMemory::*part) __attribute__ ((always_inline)) {
        return Quad::of (0.0, 0.0, clip[0].*member.*part, clip[1].*member.*part);
    };

    auto tilt1 = pairOf (&ChannelClipState::tilt1), tilt2 = pairOf (&ChannelClipState::tilt2);
    Quad previousP1 = quadOf (&ChannelClipState::stage1, &CurveMemory::p0), previousA1 = quadOf (&ChannelClipState::stage1, &CurveMemory::A0);
    Quad previousP2 = quadOf (&ChannelClipState::stage2, &CurveMemory::p0), previousA2 = quadOf (&ChannelClipState::stage2, &CurveMemory::A0);
    Quad previousPS = quadOf (&ChannelClipState::mode4, &CurveMemory::p0), previousAS = quadOf (&ChannelClipState::mode4, &CurveMemory::A0);
    const auto prevDry2 = pairOf (&ChannelClipState::prevDry2);
    Quad previousMid2 = Quad::of (0.0, 0.0, prevDry2.lane (0), prevDry2.lane (1));
    const auto lowpassCoefficients = clip[0].lowpass;
    stereo_curves::PairBiquad lowpass { Pair::of (clip[0].lowpass.z1, clip[1].lowpass.z1), Pair::of (clip[0].lowpass.z2, clip[1].lowpass.z2) };
    auto dcX1 = pairOf (&ChannelClipState::dcX1), dcY1 = pairOf (&ChannelClipState::dcY1);
    const auto dcPole = pairOf (&ChannelClipState::dcPole);
    pairOf (&ChannelClipState::prevDriven).store (c.driven[0]);
    pairOf (&ChannelClipState::prevOut1).store (c.stage1Out[0]);
    pairOf (&ChannelClipState::prevLow).store (c.lowBand[0]);

    // The rings' last H entries, oldest first, as the histories of the passes (unless the
    // histories are newer than the rings: the last stretch ran here).
    if constexpr (oversampled)
    {
        if (! coreHistoriesCurrent)
        {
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

        coreHistoriesCurrent = true;
    }

    const auto half = Quad::both (0.5), zeroQuad = Quad::both (0.0);
    const auto cPair = Pair::both (tiltCoefficient), keepPair = Pair::both (1.0 - tiltCoefficient);
    Quad compensationTap[compensationTaps], firTap[OversamplerBank::numFirTaps];

    for (int tap = 0; tap < compensationTaps; ++tap)
        compensationTap[tap] = Quad::both (compensation[tap]);

    for (int tap = 0; tap < OversamplerBank::numFirTaps; ++tap)
        firTap[tap] = Quad::both (firTaps != nullptr ? firTaps[tap] : 0.0);
    const auto driveQuad = Quad::both (k.drive);
    const auto w1Pair = Pair::both (k.w1);
    auto drivenPeak = zeroQuad, stage1Peak = zeroQuad, stage2InputPeak = zeroQuad, stage2OutputPeak = zeroQuad;

    for (int start = from; start < numOsSamples; start += coreChunk)
    {
        const int n = std::min (coreChunk, numOsSamples - start);

        // Where the stretch's first sample goes in the histories.
        constexpr int firstHistory = oversampled ? H : 0;

        // The input, the dry signal with the stage gains and the driven signal.
        const float stageGains = k.g1 * k.g2;

        int interleaved = 0;

        for (; interleaved + 4 <= n; interleaved += 4)
        {
            const auto left = vector_ops::load<vector_ops::V4f> (os[0] + start + interleaved);
            const auto right = vector_ops::load<vector_ops::V4f> (os[1] + start + interleaved);
            vector_ops::store (c.x[firstHistory + interleaved], __builtin_shufflevector (left, right, 0, 4, 1, 5));
            vector_ops::store (c.x[firstHistory + interleaved + 2], __builtin_shufflevector (left, right, 2, 6, 3, 7));
        }

        for (int i = interleaved; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                c.x[firstHistory + i][ch] = os[ch][start + i];

        for (int i = 0; i < n; i += 2)
        {
            const auto x = vector_ops::load<vector_ops::V4f> (c.x[firstHistory + i]);
            vector_ops::store (c.gx[firstHistory + i], stageGains * x);
            const auto xd = Quad { __builtin_convertvector (x, vector_ops::V4d) } * driveQuad;
            drivenPeak = Quad::max (drivenPeak, xd.abs());
            xd.store (c.driven[1 + i]);
        }

        // The first tilt, sample by sample.
        for (int i = 0; i < n; ++i)
        {
            const auto xd = Pair::load (c.driven[1 + i]);
            tilt1 = tilt1 * keepPair + xd * cPair;

            if (k.runStage1)
                (xd + (xd - tilt1) * w1Pair).store (c.tilted1[i]);
        }

        // Stage 1, two samples at a time.
        for (int i = 0; i < n; i += 2)
        {
            const auto xd = Quad::load (c.driven[1 + i]);
            const auto mid1 = oversampled ? half * (xd + Quad::load (c.driven[i])) : xd;
            Quad out1 = mid1;

            if (k.runStage1)
            {
                const auto t1 = Quad::load (c.tilted1[i]);
                const auto shaped = stereo_curves::characterShape (t1, k.threshold1, k.character, mode1);
                const auto point = evaluate<stage1Part> (shaped, k.shape1);
                auto y1 = point.f;

                if constexpr (oversampled)
                {
                    y1 = differenceQuotient (shaped, point.A, Quad::previous (previousP1, shaped), Quad::previous (previousA1, point.A), k.shape1);
                    previousP1 = shaped;
                    previousA1 = point.A;
                }
                else
                {
                    previousP1 = shaped;
                }

                if constexpr (link)
                    if (! (k.characterOff && stereo_curves::bothLinear (t1, k.linear1)))
                        y1 = stereo_curves::applyLink (y1, stereo_curves::linkRatio (t1, point.f));

                out1 = Quad::both (1.0 - k.e1) * mid1 + Quad::both ((double) k.e1) * y1;
            }

            stage1Peak = Quad::max (stage1Peak, out1.abs());
            const auto s2 = out1 * Quad::both (k.drive2);
            stage2InputPeak = Quad::max (stage2InputPeak, s2.abs());

            auto clippedLanes = QuadMask::none();

            if (stage2On)
                clippedLanes = clippedLanes | (s2.abs() > Quad::both (k.ceiling));

            if (stage1On)
                clippedLanes = clippedLanes | (xd.abs() > Quad::both (k.threshold1));

            clipped += clippedLanes.samplesSet();
            out1.store (c.stage1Out[1 + i]);
            s2.store (c.stage2In[i]);

            // Each sample's larger channel magnitude, as std::max picks it.
            const auto magnitudes = out1.abs().v;
            const auto swapped = __builtin_shufflevector (magnitudes, magnitudes, 1, 0, 3, 2);
            const auto larger = magnitudes < swapped ? swapped : magnitudes;
            c.stage1Magnitude[firstHistory + i] = (float) larger[0];
            c.stage1Magnitude[firstHistory + i + 1] = (float) larger[2];
        }

        // The second tilt and the 90 Hz low band, sample by sample.
        for (int i = 0; i < n; ++i)
        {
            const auto s2 = Pair::load (c.stage2In[i]);
            tilt2 = tilt2 * keepPair + s2 * cPair;

            if (k.runStage2)
                (s2 + (s2 - tilt2) * Pair::both (k.w2)).store (c.tilted2[i]);

            if (k.split)
                (Pair::both (0.45) * lowpass.process (s2, lowpassCoefficients)).store (c.lowBand[1 + i]);
        }

        // Stage 2, two samples at a time.
        for (int i = 0; i < n; i += 2)
        {
            const auto out1 = Quad::load (c.stage1Out[1 + i]);
            const auto mid2 = oversampled ? half * (out1 + Quad::load (c.stage1Out[i])) : out1;
            Quad final = mid2;

            if (k.runStage2)
            {
                const auto t2 = Quad::load (c.tilted2[i]);
                auto h = t2;
                Quad lowMid = zeroQuad;

                if (k.split)
                {
                    const auto low = Quad::load (c.lowBand[1 + i]);
                    lowMid = oversampled ? half * (low + Quad::load (c.lowBand[i])) : low;
                    h = t2 - low;
                }

                const auto shaped = stereo_curves::characterShape (h, k.ceiling, k.character, mode2);
                const auto point = evaluate<stage2Part> (shaped, k.shape2);
                auto y2 = point.f;

                if constexpr (oversampled)
                {
                    y2 = differenceQuotient (shaped, point.A, Quad::previous (previousP2, shaped), Quad::previous (previousA2, point.A), k.shape2);
                    previousA2 = point.A;
                }

                previousP2 = shaped;

                if (k.split)
                {
                    const auto q = y2 + lowMid;
                    const auto soft = evaluate<valueOrIntegral> (q, k.softShape);
                    y2 = soft.f;

                    if constexpr (oversampled)
                    {
                        y2 = differenceQuotient (q, soft.A, Quad::previous (previousPS, q), Quad::previous (previousAS, soft.A), k.softShape);
                        previousAS = soft.A;
                    }

                    previousPS = q;

                    // The link looks at the full band, not the high band the curve saw.
                    if constexpr (link)
                        if (! (k.characterOff && stereo_curves::bothLinear (t2, k.linear2)))
                            y2 = stereo_curves::applyLink (y2, stereo_curves::linkedGainRatio (t2, k.ceiling, k.character, k.shape2));
                }
                else if constexpr (link)
                {
                    if (! (k.characterOff && stereo_curves::bothLinear (t2, k.linear2)))
                        y2 = stereo_curves::applyLink (y2, stereo_curves::linkRatio (t2, point.f));
                }

                const double e = dual ? (double) k.e2 : 1.0;
                auto dry2 = mid2;

                if constexpr (mode4 && oversampled)
                    dry2 = half * (mid2 + Quad::previous (previousMid2, mid2));

                final = Quad::both (1.0 - e) * dry2 + Quad::both (e) * y2;
            }

            previousMid2 = mid2;
            stage2OutputPeak = Quad::max (stage2OutputPeak, final.abs());
            final.store (c.wet[firstHistory + i]);
        }

        // The compensation of the anti-aliasing's high-frequency loss.
        if constexpr (oversampled)
        {
            for (int i = 0; i < n; i += 2)
            {
                auto sum = zeroQuad;

                for (int tap = 0; tap < compensationTaps; ++tap)
                    sum = sum + Quad::load (c.wet[firstHistory + i - tap]) * compensationTap[tap];

                sum.store (c.compensated[firstHistory + i]);
            }
        }

        // The DC blocker on the added distortion, sample by sample: the wet signal.
        const int dryOffset = firstHistory - (oversampled ? D : 0);
        const auto idleDistortion = Pair::both (1.0e-12), idleMemory = Pair::both (1.0e-15), tiny = Pair::both (1.0e-18);

        for (int i = 0; i < n; ++i)
        {
            const auto wetA = Pair::load (oversampled ? c.compensated[firstHistory + i - wetDelay] : c.wet[i]);
            const auto dry = Pair::of ((double) c.gx[dryOffset + i][0], (double) c.gx[dryOffset + i][1]);
            const auto d = wetA - dry;
            const auto y = d - dcX1 + dcPole * dcY1;
            const auto dAbs = d.abs(), yAbs = y.abs();

            // Nearly always neither idle nor tiny: then the blocker just steps.
            if (((dAbs < idleDistortion) | (yAbs < tiny)).laneBits() == 0)
            {
                dcX1 = d;
                dcY1 = y;
                (dry + y).store (c.dcBlocked[i]);
                continue;
            }

            const auto still = (dAbs < idleDistortion) & (dcY1.abs() < idleMemory) & (dcX1.abs() < idleMemory);
            const auto zero = Pair::both (0.0);
            dcX1 = Pair::select (still, dcX1, Pair::select (dAbs < tiny, zero, d));
            dcY1 = Pair::select (still, dcY1, Pair::select (yAbs < tiny, zero, y));
            Pair::select (still, dry, dry + y).store (c.dcBlocked[i]);
        }

        // The mix (or the delta) and the bypass fade, two samples at a time.
        const auto autoGain = Quad::both ((double) autoGainControl), mixQuad = Quad::both ((double) mix);
        const auto broadcast = [] (float v) __attribute__ ((always_inline)) { return vector_ops::V4f { v, v, v, v }; };
        const auto dryShare = broadcast (1.0f - mix), wetShare = broadcast (wetControl), fadeShare = broadcast (1.0f - wetControl);

        for (int i = 0; i < n; i += 2)
        {
            const auto dryX = vector_ops::load<vector_ops::V4f> (c.x[dryOffset + i]);
            const auto dry = Quad { __builtin_convertvector (vector_ops::load<vector_ops::V4f> (c.gx[dryOffset + i]), vector_ops::V4d) };
            const auto wet = Quad::load (c.dcBlocked[i]);
            const auto mixed = delta ? (wet - dry) * autoGain
                                     : wet * autoGain * mixQuad + Quad { __builtin_convertvector (dryShare * dryX, vector_ops::V4d) };
            const auto o = fadeShare * dryX + wetShare * __builtin_convertvector (mixed.v, vector_ops::V4f);

            if constexpr (oversampled)
            {
                Quad { __builtin_convertvector (o, vector_ops::V4d) }.store (c.output[firstHistory + i]);
            }
            else
            {
                for (int j = 0; j < 2; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                        os[ch][start + i + j] = o[2 * j + ch];
            }
        }

        // Back into the up-sampled block through the fractional delay.
        if constexpr (oversampled)
        {
            for (int i = 0; i < n; i += 2)
            {
                Quad value = Quad::load (c.output[firstHistory + i - 5]);

                if (fractional)
                {
                    value = zeroQuad;

                    for (int tap = 0; tap < OversamplerBank::numFirTaps; ++tap)
                        value = value + Quad::load (c.output[firstHistory + i - tap]) * firTap[tap];
                }

                for (int j = 0; j < 2; ++j)
                    for (int ch = 0; ch < 2; ++ch)
                        os[ch][start + i + j] = (float) value.lane (2 * j + ch);
            }
        }

        if (fillStage1Display)
        {
            for (int i = 0; i < n; ++i)
            {
                const int sample = start + i, at = sample / F;

                if (at >= len)
                    continue;

                const auto v = c.stage1Magnitude[firstHistory + i - (oversampled ? displayDelay : 0)];
                stage1Display[(size_t) at] = sample % F == 0 ? v : std::max (stage1Display[(size_t) at], v);
            }
        }

        // The newest H entries of each history stay for the next stretch; the newest sample
        // stays as the one before the next stretch's first.
        if constexpr (oversampled)
        {
            std::memmove (c.x, c.x + n, sizeof (c.x[0]) * H);
            std::memmove (c.gx, c.gx + n, sizeof (c.gx[0]) * H);
            std::memmove (c.stage1Magnitude, c.stage1Magnitude + n, sizeof (float) * H);
            std::memmove (c.wet, c.wet + n, sizeof (c.wet[0]) * H);
            std::memmove (c.compensated, c.compensated + n, sizeof (c.compensated[0]) * H);
            std::memmove (c.output, c.output + n, sizeof (c.output[0]) * H);
        }

        std::memcpy (c.driven[0], c.driven[n], sizeof (c.driven[0]));
        std::memcpy (c.stage1Out[0], c.stage1Out[n], sizeof (c.stage1Out[0]));
        if (k.split)
            std::memcpy (c.lowBand[0], c.lowBand[n], sizeof (c.lowBand[0]));

        std::memcpy (c.lastStage2In, c.stage2In[n - 1], sizeof (c.lastStage2In));
    }

    // The state as the sample-by-sample core would leave it. The rings stay behind the
    // histories until the sample-by-sample core needs them (storeCoreHistories).
    const auto lastDriven = Pair::load (c.driven[0]);
    const auto lastStage2In = Pair::load (c.lastStage2In);
    const auto lastMid2 = Pair::of (previousMid2.lane (2), previousMid2.lane (3));
    const auto halfPair = Pair::both (0.5);

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& st = clip[ch];
        st.tilt1 = tilt1.lane (ch);
        st.tilt2 = tilt2.lane (ch);
        st.prevDriven = c.driven[0][ch];
        st.prevOut1 = c.stage1Out[0][ch];
        st.prevLow = c.lowBand[0][ch];
        st.prevDry2 = lastMid2.lane (ch);
        st.lowpass.z1 = lowpass.z1.lane (ch);
        st.lowpass.z2 = lowpass.z2.lane (ch);
        st.dcX1 = dcX1.lane (ch);
        st.dcY1 = dcY1.lane (ch);
    }

    const auto setMemory = [this] (CurveMemory ChannelClipState::*member, Pair p0, Pair A0) {
        for (int ch = 0; ch < 2; ++ch)
            clip[ch].*member = { p0.lane (ch), A0.lane (ch) };
    };
    const auto secondSample = [] (Quad q) __attribute__ ((always_inline)) { return Pair::of (q.lane (2), q.lane (3)); };
    const auto zeroPair = Pair::both (0.0);

    if (k.runStage1)
        setMemory (&ChannelClipState::stage1, secondSample (previousP1), oversampled ? secondSample (previousA1) : zeroPair);
    else
        setMemory (&ChannelClipState::stage1, lastDriven, halfPair * lastDriven * lastDriven);

    if (k.runStage2)
    {
        setMemory (&ChannelClipState::stage2, secondSample (previousP2), oversampled ? secondSample (previousA2) : zeroPair);

        if (k.split)
            setMemory (&ChannelClipState::mode4, secondSample (previousPS), oversampled ? secondSample (previousAS) : zeroPair);
    }
    else
    {
        setMemory (&ChannelClipState::stage2, lastStage2In, halfPair * lastStage2In * lastStage2In);
        setMemory (&ChannelClipState::mode4, lastMid2, halfPair * lastMid2 * lastMid2);
    }

    const auto largest = [] (Quad q) __attribute__ ((always_inline)) { return std::max (std::max (q.lane (0), q.lane (1)), std::max (q.lane (2), q.lane (3))); };
    acc.clipped += clipped;
    acc.drivenPeak = std::max (acc.drivenPeak, largest (drivenPeak));
    acc.stage1Peak = std::max (acc.stage1Peak, largest (stage1Peak));
    acc.stage2InputPeak = std::max (acc.stage2InputPeak, largest (stage2InputPeak));
    acc.stage2OutputPeak = std::max (acc.stage2OutputPeak, largest (stage2OutputPeak));
}

void ClipperEngine::finishPiece (int len, bool bypassPath, const BlockSettings& s, const PieceAccumulators& acc) noexcept
{
    const auto t = len / sampleRate;

    if (pieceCache.length != len)
        pieceCache = { len, (float) std::exp (-t / 0.12), (float) std::exp (-4.0 * t), (float) (1.0 - std::exp (-t / 0.05)) };

    const auto decay = pieceCache.decay;

    for (int c = 0; c < 2; ++c)
    {
        readings.inputPeak[c] = std::max (decay * readings.inputPeak[c], acc.inputPeak[c]);
        readings.outputPeak[c] = std::max (decay * readings.outputPeak[c], acc.outputPeak[c]);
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
        const auto reduction = [] (bool on, double before, double after) {
            if (! on || before <= after || before <= 1.0e-5)
                return 0.0f;

            const auto ratio = after / before;
            return ratio > 0.0 ? (float) std::max (-100.0, 20.0 * std::log10 (ratio)) : -100.0f;
        };

        const auto gr1 = reduction (s.targets.stage1On, acc.drivenPeak, acc.stage1Peak);
        const auto gr2 = reduction (s.targets.stage2On, acc.stage2InputPeak, acc.stage2OutputPeak);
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

    telemetryCounter += len;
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
    if (telemetryCounter < 256 || ! isSlotActive (3))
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
