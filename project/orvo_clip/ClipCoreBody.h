#pragma once

// The clip core's member functions, always inlined into runClipCoreOnPath, which each of the
// ClipCore*.cpp files builds for its share of the sixteen switch combinations (four at the
// host rate, whose cores are smaller, two oversampled): the combinations compile in
// parallel, each with everything it calls inlined.

#include "project/orvo_clip/ClipCoreStages.h"
#include "project/orvo_clip/ClipperEngine.h"
#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/PairFilter.h"
#include "project/orvo_clip/StereoCurves.h"
#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace project::orvo_clip
{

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
    using namespace pair_filter;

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
    using namespace clip_core_detail;
    using namespace pair_filter;

    const auto& p = s.p;
    const auto& t = s.targets;
    const int mode1 = p.mode1;
    const int mode2 = mode4 ? 4 : p.mode; // a constant where the switch fixes it
    const int D = s.entry != nullptr ? s.entry->integerDelay : 0;
    const bool fractional = s.entry != nullptr && s.entry->fractional;
    // The filters' taps in pairs; the compensation filter has 10 taps with the split, else 11.
    static const double noTaps[OversamplerBank::numFirTaps] {};
    const PairTaps<OversamplerBank::numFirTaps> fir (s.entry != nullptr ? s.entry->fir.data() : noTaps);
    const PairTaps<mode4 ? 10 : 11> compensation (compensationTaps (s.factor, mode4));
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
    using namespace clip_core_detail;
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
    const double* compensation = compensationTaps (s.factor, mode4);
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

template <bool oversampled, bool link, bool dual, bool mode4>
void ClipperEngine::runClipCoreOnPath (float* const* os, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    runOnSimdPath (simdPath, [&] () QUOR_ORVO_SIMD_BODY { runClipCoreFor<oversampled, link, dual, mode4> (os, numOsSamples, len, s, acc); });
}

} // namespace project::orvo_clip

/** The two cores of one rate, link and stage setting (mode 4 on and off). */
#define QUOR_ORVO_CLIP_CORES(oversampled, link, dual)                                                                                        \
    template void ClipperEngine::runClipCoreOnPath<oversampled, link, dual, false> (float* const*, int, int, const BlockSettings&, PieceAccumulators&) noexcept; \
    template void ClipperEngine::runClipCoreOnPath<oversampled, link, dual, true> (float* const*, int, int, const BlockSettings&, PieceAccumulators&) noexcept;
