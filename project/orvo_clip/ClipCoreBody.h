#pragma once

// The clip core's member functions, always inlined into runClipCoreOnPath, which each of the
// ClipCore*.cpp files builds for its share of the sixteen switch combinations (four at the
// host rate, whose cores are smaller, two oversampled): the combinations compile in
// parallel, each with everything it calls inlined.

#include "project/orvo_clip/ClipCoreStages.h"
#include "project/orvo_clip/ClipperEngine.h"
#include "project/orvo_clip/CpuFeatures.h"
#include "project/orvo_clip/PairFilter.h"
#include "project/orvo_clip/SettledCoreSteps.h"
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
    auto& point = stage1TraceOfPart[sample / factor];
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

/** The oversampled core's wet sample through the compensation filter, taken wetDelay samples
    back, and its dry samples D back: both aligned with the path's delay. Both channels side
    by side through the filter: the same order of sums per channel. */
template <typename Taps>
[[gnu::always_inline]] inline auto ClipperEngine::alignWetAndDry (const double (&final)[2], const Taps& compensation, int wetDelay, int D, float (&dryX)[2], float (&dryG)[2]) noexcept
{
    using namespace pair_filter;

    wetIndex = (wetIndex + 1) & 63;

    storePair (wetRing, wetIndex, final[0], final[1]);

    const auto* wetNewest = wetRing + wetIndex + 64;
    alignas (16) double compensated[2];
    filterPair (compensation, wetNewest, compensated);

    storePair (compensatedRing, wetIndex, compensated[0], compensated[1]);

    for (int ch = 0; ch < 2; ++ch)
    {
        dryX[ch] = clip[ch].xRing[(dryIndex - D) & 63];
        dryG[ch] = clip[ch].gxRing[(dryIndex - D) & 63];
    }

    return Pair::load (compensatedRing[wetIndex + 64 - wetDelay]);
}

template <SimdPath path, bool oversampled, bool link, bool dual, bool mode4>
[[gnu::always_inline]] inline void ClipperEngine::runClipCoreFor (float* const* os, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    const int mode1 = s.p.mode1;
    const int mode2 = mode4 ? 4 : s.p.mode;

    // Controls at rest for this block's targets: the whole piece runs settled, at every rate,
    // without the moving core's set-up (its lanes, taps and first control step), which would
    // only find at its first sample that nothing moves.
    // The comparison once for the block settings: later pieces and parts take its finding.
    const bool resting = useBlockCore && numOsSamples % 2 == 0 && (restingFound || (restingFound = areControlsResting (s, mode1, mode2, dual, mode4)));
    const int blockFrom = resting ? 0 : runMovingClipCore<oversampled, link, dual, mode4> (os, numOsSamples, len, s, acc);

    // From blockFrom on the controls have settled, to the ones controlsCache holds. One call
    // of the settled core: with a second inlined copy both ran more instructions.
    if (blockFrom < numOsSamples)
        runSettledClipCore<path, oversampled, link, dual, mode4> (os, blockFrom, numOsSamples, len, s, controlsCache.controls, acc);
}

template <bool oversampled, bool link, bool dual, bool mode4>
[[gnu::always_inline]] inline int ClipperEngine::runMovingClipCore (float* const* os, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    using namespace clip_core_detail;
    using namespace pair_filter;

    const auto& p = s.p;
    const auto& t = s.targets;
    const int mode1 = p.mode1;
    const int mode2 = mode4 ? 4 : p.mode; // a constant where the switch fixes it

    restingControls.valid = false;
    restingFound = false;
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
    // The tilts' smoothing coefficient and its complement, for runBothStages.
    const auto cPair = Pair::both (tiltCoefficient), keepPair = Pair::both (1.0 - tiltCoefficient);

    for (int n = 0; n < numOsSamples; ++n)
    {
        if (settling)
        {
            // The knee, character and mix parameters are smoothed toward their stored values.
            settling = smoothTowardTargets (smoothed, t, s.aOS, p.knee1, p.knee, p.character, p.mix);
            k = controlsFor (mode1, mode2, dual, mode4, k1, k2);

            // A step's difference quotient takes one curve at both of its ends: where the
            // curves changed (a new mode, a knee, threshold or character moving, a stage
            // turned on), the antiderivatives of the previous inputs are taken again with the
            // new ones. With the old curve's value the quotient held the two curves'
            // difference over the step, an impulse of hundreds where the step was small.
            if (anchoredControls != controlsCache.generation)
            {
                anchoredControls = controlsCache.generation;

                if constexpr (oversampled)
                    lanes.reanchor (k);
            }

            if (! settling)
                restingControls = { true, targetsCache.generation, s.aOS, p.knee1, p.knee, p.character, p.mix, mode1, mode2, dual, mode4 };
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
        Pair out1;
        const auto finalPair = runBothStages<oversampled, link, dual, mode4> (lanes, k, mode1, mode2, lowpassCoefficients, t.stage1On, t.stage2On,
                                                                              keepPair, cPair, xd, out1, acc.clipped);
        const double final[2] = { finalPair.lane (0), finalPair.lane (1) };
        const double out1Lanes[2] = { out1.lane (0), out1.lane (1) };

        if constexpr (oversampled)
            storeDryRings (x, gx, out1Lanes, fillStage1Display || n >= numOsSamples - 64);

        Pair wetA;
        float dryX[2], dryG[2];

        if (oversampled)
        {
            wetA = alignWetAndDry (final, compensation, wetDelay, D, dryX, dryG);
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
    return blockFrom;
}

template <SimdPath path, bool oversampled, bool link, bool dual, bool mode4>
[[gnu::always_inline]] inline void ClipperEngine::runSettledClipCore (float* const* os, int from, int numOsSamples, int len, const BlockSettings& s, const CoreControls& controls, PieceAccumulators& acc) noexcept
{
    using stereo_curves::CurvePart;
    using steps = settled_core::Steps<path>;

    // The parts of each curve this core reads: f at the host rate, A when oversampled, and f
    // too where the link reads it (in mode 4 the link evaluates the curve at the full band).
    constexpr auto valueOrIntegral = oversampled ? CurvePart::integral : CurvePart::value;
    constexpr auto stage1Part = oversampled && link ? CurvePart::both : valueOrIntegral;
    constexpr auto stage2Part = oversampled && link && ! mode4 ? CurvePart::both : valueOrIntegral;

    constexpr int H = coreHistory;
    // Where a stretch's first sample goes in the histories.
    constexpr int firstHistory = oversampled ? H : 0;
    const auto& p = s.p;
    // Local copies, which the passes' stores cannot alias: they stay in registers.
    const auto k = controls;
    const bool stage1On = s.targets.stage1On, stage2On = s.targets.stage2On, delta = p.delta;
    const auto mix = smoothed.mix, wetControl = smoothed.wet, autoGainControl = smoothed.autoGain;
    const int mode1 = p.mode1;
    const int mode2 = mode4 ? 4 : p.mode;
    const int D = s.entry != nullptr ? s.entry->integerDelay : 0;
    const bool fractional = s.entry != nullptr && s.entry->fractional;
    const int wetDelay = std::max (0, D - 6);
    const int displayDelay = std::max (0, D - 1);
    const int dryOffset = firstHistory - (oversampled ? D : 0);
    const bool fillStage1Display = s.slotActive[1];
    auto& c = coreScratch;

    auto lanes = steps::Lanes::load (clip, c);
    const auto lowpassCoefficients = clip[0].lowpass;

    // The rings' last H entries, oldest first, as the histories of the passes (unless the
    // histories are newer than the rings: the last stretch ran here).
    if constexpr (oversampled)
    {
        if (! coreHistoriesCurrent)
            loadCoreHistories();

        coreHistoriesCurrent = true;
    }

    const typename steps::template Taps<mode4 ? 10 : 11, OversamplerBank::numFirTaps> taps (clip_core_detail::compensationTaps (s.factor, mode4),
                                                                         s.entry != nullptr ? s.entry->fir.data() : nullptr);
    const settled_core::Tilt tilt { Pair::both (1.0 - tiltCoefficient), Pair::both (tiltCoefficient) };

    // At the host rate stage 1's pass moves on a copy of its memories (see below), made once
    // for the piece: taken out of the lanes and put back for every stretch, the copy went
    // through the core's frame twice on each side of the call.
    auto stage1Memory = steps::Stage1Memory::of (lanes);

    for (int start = from; start < numOsSamples; start += coreChunk)
    {
        const int n = std::min (coreChunk, numOsSamples - start);

        steps::takeInput (c, os, start, n, firstHistory, k, lanes);
        if constexpr (oversampled)
        {
            steps::template runStage1<oversampled, link, stage1Part> (c, n, firstHistory, k, mode1, stage1On, stage2On, tilt, lanes);
        }
        else
        {
            // Its own function, four samples at a time, on a local copy of the memories it
            // moves on (see runSoftClip): inlined, the Octos' registers crowded the core's,
            // which then ran slower in host blocks of 64. It runs the second tilt and the low
            // band as well (see hostRateStage1Pass).
            runOnSimdPathOf<path> ([&c, &controls, &lowpassCoefficients, &stage1Memory, &tilt, n, mode1, stage1On, stage2On] () QUOR_ORVO_SIMD_BODY {
                steps::template runHostRateStage1<link, mode4, stage1Part> (c, n, controls, lowpassCoefficients, mode1, stage1On, stage2On, tilt, stage1Memory);
            });
        }
        if constexpr (oversampled)
        {
            if constexpr (mode4)
                steps::template runLowBandAndSoftClipLink<link> (c, n, k, tilt, lowpassCoefficients, lanes);
            else
                steps::runSecondTiltAndLowBand (c, n, k, tilt, lowpassCoefficients, lanes);
            steps::template runStage2<oversampled, link, dual, mode4, stage2Part, valueOrIntegral> (c, n, firstHistory, k, mode2, lanes);
        }
        else
        {
            // Inlined, on a local copy of the memories it moves on (through runOnSimdPath as
            // a function of its own, like runSoftClip below, it measured no faster than the
            // Quad loop).
            auto stage2Memory = steps::HostRateStage2Memory::of (lanes);
            steps::template runHostRateStage2<link, dual, mode4, stage2Part> (c, n, controls, mode2, stage2Memory);
            stage2Memory.storeInto (lanes);
        }

        if constexpr (mode4 && oversampled)
        {
            // Its own function (see runSoftClip): the local copies it works on are what
            // crosses the call, not the core's locals, which stay in registers.
            auto softClipMemory = steps::SoftClipMemory::of (lanes);
            runOnSimdPathOf<path> ([&c, &controls, &softClipMemory, n] () QUOR_ORVO_SIMD_BODY {
                steps::template runSoftClip<link, dual, valueOrIntegral> (c, n, firstHistory, controls, softClipMemory);
            });
            softClipMemory.storeInto (lanes);
        }

        if constexpr (oversampled)
            steps::compensate (c, n, firstHistory, taps);

        if constexpr (oversampled)
        {
            steps::blockDcMixAndFade (c, n, firstHistory, c.compensated + firstHistory - wetDelay, dryOffset, delta, mix, wetControl, autoGainControl, lanes);
        }
        else
        {
            steps::blockDc (c, n, c.wet, c.gx + dryOffset, lanes);
            steps::template mixAndFade<oversampled> (c, os, start, n, firstHistory, dryOffset, delta, mix, wetControl, autoGainControl);
        }

        if constexpr (oversampled)
            steps::delayIntoBlock (c, os, start, n, firstHistory, fractional, taps);

        if (fillStage1Display)
            steps::addToStage1Trace (stage1TraceOfPart, c.stage1Magnitude + firstHistory - (oversampled ? displayDelay : 0), start, n, s.factor, len);

        steps::template keepForNextStretch<oversampled, H> (c, n, k.split);
    }

    if constexpr (! oversampled)
        stage1Memory.storeInto (lanes);

    // The rings stay behind the histories until the sample-by-sample core needs them
    // (storeCoreHistories).
    lanes.template storeInto<oversampled> (clip, c, k, acc);
}

template <bool oversampled, bool link, bool dual, bool mode4>
void ClipperEngine::runClipCoreOnPath (float* const* os, int numOsSamples, int len, const BlockSettings& s, PieceAccumulators& acc) noexcept
{
    // Each build is told its path as a constant, so that the passes its core calls as
    // functions of their own (through runOnSimdPath) call that path's copy only: the member
    // simdPath, read again after the core's stores, would leave the AVX core a call of each
    // pass's SSE2 copy too. The arguments go into the lambda by value (the references as
    // they are): it holds them, where captured by reference each was stored and its address
    // taken.
#if QUOR_ORVO_AVX_DISPATCH
    if (simdPath == SimdPath::avx)
        return cpu_features_detail::runAvx ([this, os, numOsSamples, len, &s, &acc] () QUOR_ORVO_SIMD_BODY {
            runClipCoreFor<SimdPath::avx, oversampled, link, dual, mode4> (os, numOsSamples, len, s, acc);
        });
#endif
    cpu_features_detail::runSse2 ([this, os, numOsSamples, len, &s, &acc] () QUOR_ORVO_SIMD_BODY {
        runClipCoreFor<SimdPath::sse2, oversampled, link, dual, mode4> (os, numOsSamples, len, s, acc);
    });
}

} // namespace project::orvo_clip

/** The two cores of one rate, link and stage setting (mode 4 on and off). */
#define QUOR_ORVO_CLIP_CORES(oversampled, link, dual)                                                                                        \
    template void ClipperEngine::runClipCoreOnPath<oversampled, link, dual, false> (float* const*, int, int, const BlockSettings&, PieceAccumulators&) noexcept; \
    template void ClipperEngine::runClipCoreOnPath<oversampled, link, dual, true> (float* const*, int, int, const BlockSettings&, PieceAccumulators&) noexcept;
