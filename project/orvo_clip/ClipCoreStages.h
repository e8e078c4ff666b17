#pragma once

// The clip core's per-sample steps, shared by its sample-by-sample and its settled form
// (ClipCoreBody.h): the control smoothing, the two clip stages, the DC blocker and mix, the
// tilts' weights and the anti-aliasing's compensation taps.

#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/ClipperEngine.h"
#include "project/orvo_clip/StereoCurves.h"
#include "project/orvo_clip/StereoPair.h"

#include <algorithm>

namespace project::orvo_clip::clip_core_detail
{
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

/** The compensation taps for an oversampling factor, with or without the mode-4 split. */
inline const double* compensationTaps (int factor, bool split) noexcept
{
    if (factor == 2)
        return split ? compensationSplit2x : compensation2x;

    return split ? compensationSplitHigh : compensationHigh;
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

    /** Each curve memory's antiderivative taken again at its input with the controls' curve
        (stage 1's, stage 2's and mode 4's soft curve), for curves that have just changed. */
    template <typename Controls>
    [[gnu::always_inline]] void reanchor (const Controls& k) noexcept
    {
        using stereo_curves::CurvePart;
        stage1Memory.A0 = stereo_curves::evaluate<CurvePart::integral> (stage1Memory.p0, k.shape1).A;
        stage2Memory.A0 = stereo_curves::evaluate<CurvePart::integral> (stage2Memory.p0, k.shape2).A;
        mode4Memory.A0 = stereo_curves::evaluate<CurvePart::integral> (mode4Memory.p0, k.softShape).A;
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

/** Both clip stages of one driven stereo sample (xd): the first tilt, stage 1, the drive into
    stage 2, the second tilt and stage 2, with the stages' peaks; adds one to clipped when
    either working stage clips a lane. The tilts' one-pole smoothers run as t keep + x take
    (take the tilt coefficient, keep 1 - take): one product and one sum on the recursion,
    instead of a difference, a product and a sum. Returns stage 2's output, stage 1's in out1. */
template <bool oversampled, bool link, bool dual, bool mode4, typename Controls>
[[gnu::always_inline]] inline Pair runBothStages (CoreLanes& l, const Controls& k, int mode1, int mode2, const Biquad& lowpassCoefficients,
                                                  bool stage1On, bool stage2On, Pair keep, Pair take, Pair xd, Pair& out1, int& clipped) noexcept
{
    const auto half = Pair::both (0.5);
    l.drivenPeak = Pair::max (l.drivenPeak, xd.abs());

    l.tilt1 = l.tilt1 * keep + xd * take;
    const auto mid1 = oversampled ? half * (xd + l.prevDriven) : xd;
    l.prevDriven = xd;

    out1 = runStage1<oversampled, link> (l, k, mode1, xd, mid1);

    l.stage1Peak = Pair::max (l.stage1Peak, out1.abs());
    const auto s2 = out1 * Pair::both (k.drive2);
    l.stage2InputPeak = Pair::max (l.stage2InputPeak, s2.abs());

    auto clippedLanes = PairMask::none();

    if (stage2On)
        clippedLanes = clippedLanes | (s2.abs() > Pair::both (k.ceiling));

    if (stage1On)
        clippedLanes = clippedLanes | (xd.abs() > Pair::both (k.threshold1));

    if (clippedLanes.any())
        ++clipped;

    l.tilt2 = l.tilt2 * keep + s2 * take;
    const auto mid2 = oversampled ? half * (out1 + l.prevOut1) : out1;
    l.prevOut1 = out1;

    const auto finalPair = runStage2<oversampled, link, dual, mode4> (l, k, mode2, lowpassCoefficients, s2, mid2);
    l.stage2OutputPeak = Pair::max (l.stage2OutputPeak, finalPair.abs());
    return finalPair;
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

} // namespace project::orvo_clip::clip_core_detail
