#pragma once

// The steps of the clip core with settled controls (ClipperEngine::runSettledClipCore), one
// pass each over a stretch of the core's scratch: the recursive filters sample by sample for
// both channels, everything else two samples at a time. Each is inlined into the core's
// stretch loop; Scratch and Controls are the engine's CoreScratch and CoreControls.

#include "project/orvo_clip/ClipCurves.h"
#include "project/orvo_clip/ClipperEngine.h" // CurveMemory
#include "project/orvo_clip/StereoCurves.h"
#include "project/orvo_clip/StereoOcto.h"
#include "project/orvo_clip/StereoPair.h"
#include "project/orvo_clip/StereoQuad.h"
#include "project/orvo_clip/VectorOps.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace project::orvo_clip::settled_core
{

/** The tilts' one-pole smoother as t keep + x take, keep = 1 - take: one product and one sum
    on the recursion, instead of a difference, a product and a sum. */
struct Tilt
{
    Pair keep, take;
};

/** The steps for one instruction-set path: its Quad and Octo (see vector_ops::On), one
    source for both builds. */
template <SimdPath path>
struct Steps
{
using Quad = QuadOn<path>;
using QuadMask = typename Quad::Mask;
using Octo = OctoOn<path>;
using OctoMask = typename Octo::Mask;
using V4d = typename vector_ops::On<path>::V4d;
using V4l = typename vector_ops::On<path>::V4l;

/** The core's memories over a piece, loaded from the channel states at its start and written
    back at its end: the recursive filters, each curve's previous point as the quad before the
    next two samples (its second sample is the memory), the piece's peaks and clip count.
    A local of the core, which the passes' stores cannot alias: it stays in registers. */
struct Lanes
{
    Pair tilt1, tilt2;
    Quad previousP1, previousA1, previousP2, previousA2, previousPS, previousAS, previousMid2;
    stereo_curves::PairBiquad lowpass;
    Pair dcX1, dcY1, dcPole;
    Quad drivenPeak = Quad::both (0.0), stage1Peak = Quad::both (0.0), stage2InputPeak = Quad::both (0.0),
         stage2OutputPeak = Quad::both (0.0);
    int clipped = 0;

    /** The lanes from the channel states; the "one sample before" entries of the scratch
        (driven, stage-1 output, low band) from them too. */
    template <typename ClipState, typename Scratch>
    [[gnu::always_inline]] static Lanes load (const ClipState (&clip)[2], Scratch& c) noexcept
    {
        const auto pairOf = [&clip] (double ClipState::*member) __attribute__ ((always_inline)) { return Pair::of (clip[0].*member, clip[1].*member); };
        const auto quadOf = [&clip] (CurveMemory ClipState::*member, double CurveMemory::*part) __attribute__ ((always_inline)) {
            return Quad::of (0.0, 0.0, clip[0].*member.*part, clip[1].*member.*part);
        };

        Lanes l;
        l.tilt1 = pairOf (&ClipState::tilt1);
        l.tilt2 = pairOf (&ClipState::tilt2);
        l.previousP1 = quadOf (&ClipState::stage1, &CurveMemory::p0);
        l.previousA1 = quadOf (&ClipState::stage1, &CurveMemory::A0);
        l.previousP2 = quadOf (&ClipState::stage2, &CurveMemory::p0);
        l.previousA2 = quadOf (&ClipState::stage2, &CurveMemory::A0);
        l.previousPS = quadOf (&ClipState::mode4, &CurveMemory::p0);
        l.previousAS = quadOf (&ClipState::mode4, &CurveMemory::A0);
        const auto prevDry2 = pairOf (&ClipState::prevDry2);
        l.previousMid2 = Quad::of (0.0, 0.0, prevDry2.lane (0), prevDry2.lane (1));
        l.lowpass = { Pair::of (clip[0].lowpass.z1, clip[1].lowpass.z1), Pair::of (clip[0].lowpass.z2, clip[1].lowpass.z2) };
        l.dcX1 = pairOf (&ClipState::dcX1);
        l.dcY1 = pairOf (&ClipState::dcY1);
        l.dcPole = pairOf (&ClipState::dcPole);
        pairOf (&ClipState::prevDriven).store (c.driven[0]);
        pairOf (&ClipState::prevOut1).store (c.stage1Out[0]);
        pairOf (&ClipState::prevLow).store (c.lowBand[0]);
        return l;
    }

    /** The state as the sample-by-sample core would leave it, and the piece's peaks and clip
        count into the accumulators. */
    template <bool oversampled, typename ClipState, typename Scratch, typename Controls, typename Accumulators>
    [[gnu::always_inline]] void storeInto (ClipState (&clip)[2], const Scratch& c, const Controls& k, Accumulators& acc) const noexcept
    {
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

        const auto setMemory = [&clip] (CurveMemory ClipState::*member, Pair p0, Pair A0) __attribute__ ((always_inline)) {
            for (int ch = 0; ch < 2; ++ch)
                clip[ch].*member = { p0.lane (ch), A0.lane (ch) };
        };
        const auto secondSample = [] (Quad q) __attribute__ ((always_inline)) { return Pair::of (q.lane (2), q.lane (3)); };
        const auto zeroPair = Pair::both (0.0);

        if (k.runStage1)
            setMemory (&ClipState::stage1, secondSample (previousP1), oversampled ? secondSample (previousA1) : zeroPair);
        else
            setMemory (&ClipState::stage1, lastDriven, halfPair * lastDriven * lastDriven);

        if (k.runStage2)
        {
            setMemory (&ClipState::stage2, secondSample (previousP2), oversampled ? secondSample (previousA2) : zeroPair);

            if (k.split)
                setMemory (&ClipState::mode4, secondSample (previousPS), oversampled ? secondSample (previousAS) : zeroPair);
        }
        else
        {
            setMemory (&ClipState::stage2, lastStage2In, halfPair * lastStage2In * lastStage2In);
            setMemory (&ClipState::mode4, lastMid2, halfPair * lastMid2 * lastMid2);
        }

        acc.clipped += clipped;

        // The four peaks' largest lanes in one Quad, each as std::max (std::max (lane 0,
        // lane 1), std::max (lane 2, lane 3)) picks it (Quad::max is std::max lane by lane),
        // and with the accumulators' four peaks, which lie side by side, in one step: four
        // reductions and four scalar maxima took some forty instructions per piece.
        static_assert (offsetof (Accumulators, stage1Peak) == offsetof (Accumulators, drivenPeak) + sizeof (double)
                       && offsetof (Accumulators, stage2InputPeak) == offsetof (Accumulators, drivenPeak) + 2 * sizeof (double)
                       && offsetof (Accumulators, stage2OutputPeak) == offsetof (Accumulators, drivenPeak) + 3 * sizeof (double));
        // Lanes 0 and 1 of each, and 2 and 3: [a01, b01, a23, b23].
        const auto pairwise = [] (Quad a, Quad b) __attribute__ ((always_inline)) {
            return Quad::max (Quad { vector_ops::shuffle<0, 4, 2, 6> (a.v, b.v) }, Quad { vector_ops::shuffle<1, 5, 3, 7> (a.v, b.v) });
        };
        const auto first = pairwise (drivenPeak, stage1Peak), second = pairwise (stage2InputPeak, stage2OutputPeak);
        const auto largest = Quad::max (Quad { vector_ops::shuffle<0, 1, 4, 5> (first.v, second.v) }, Quad { vector_ops::shuffle<2, 3, 6, 7> (first.v, second.v) });
        Quad::max (Quad::load (&acc.drivenPeak), largest).store (&acc.drivenPeak);
    }
};

/** The taps of the compensation and of the fractional delay as quads. */
template <int numCompensationTaps, int numFirTaps>
struct Taps
{
    Quad compensationTap[numCompensationTaps], firTap[numFirTaps];

    Taps (const double* compensation, const double* fir) noexcept
    {
        for (int tap = 0; tap < numCompensationTaps; ++tap)
            compensationTap[tap] = Quad::both (compensation[tap]);

        for (int tap = 0; tap < numFirTaps; ++tap)
            firTap[tap] = Quad::both (fir != nullptr ? fir[tap] : 0.0);
    }
};

/** The input, the dry signal with the stage gains and the driven signal of a stretch into
    the scratch (the first from firstHistory on). */
template <typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void takeInput (Scratch& c, float* const* os, int start, int n, int firstHistory, const Controls& k, Lanes& l) noexcept
{
    const float stageGains = k.g1 * k.g2;
    const auto driveQuad = Quad::both (k.drive);
    // The channels' pointers once: the stores into the scratch (byte copies, which may alias
    // anything) would otherwise have them read again for every four samples.
    const float* const channels[2] = { os[0] + start, os[1] + start };
    int interleaved = 0;

    for (; interleaved + 4 <= n; interleaved += 4)
    {
        const auto left = vector_ops::load<vector_ops::V4f> (channels[0] + interleaved);
        const auto right = vector_ops::load<vector_ops::V4f> (channels[1] + interleaved);
        vector_ops::store (c.x[firstHistory + interleaved], vector_ops::shuffle<0, 4, 1, 5> (left, right));
        vector_ops::store (c.x[firstHistory + interleaved + 2], vector_ops::shuffle<2, 6, 3, 7> (left, right));
    }

    for (int i = interleaved; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            c.x[firstHistory + i][ch] = channels[ch][i];

    for (int i = 0; i < n; i += 2)
    {
        const auto x = vector_ops::load<vector_ops::V4f> (c.x[firstHistory + i]);
        vector_ops::store (c.gx[firstHistory + i], stageGains * x);
        const auto xd = Quad { vector_ops::doublesOf<V4d> (x) } * driveQuad;
        l.drivenPeak = Quad::max (l.drivenPeak, xd.abs());
        xd.store (c.driven[1 + i]);
    }
}

/** The first tilt's smoother t over two samples' driven values xd (over the first only
    where second is false: an odd stretch's last), its values after each sample in their
    lanes. Stage 1 runs it in its own loop: the recursion, a product and a sum per sample, is
    a chain that leaves a loop of its own waiting, and beside the curve's work it costs
    nothing. */
[[gnu::always_inline]] static inline Quad firstTiltOfTwo (Quad xd, Tilt tilt, Pair& t, bool second = true) noexcept
{
    const auto first = t * tilt.keep + xd.lowPair() * tilt.take;
    t = first;

    if (second)
        t = first * tilt.keep + xd.highPair() * tilt.take;

    return Quad::ofPairs (first, t);
}

/** Four samples' (an Octo's) first tilt, two at a time. */
[[gnu::always_inline]] static inline Octo firstTiltOfTwo (Octo xd, Tilt tilt, Pair& t) noexcept
{
    const auto first = firstTiltOfTwo (xd.first, tilt, t);
    return { first, firstTiltOfTwo (xd.second, tilt, t) };
}

/** A stage's tilted input of two (or four) samples, x + (x - t) w for the input x and the
    smoother's value t after each sample: the sample-by-sample core's expression, lane by lane. */
template <typename V>
[[gnu::always_inline]] static inline V tiltedInput (V x, V t, V w) noexcept
{
    return x + (x - t) * w;
}

/** A stage's mix of its curve output with its dry signal, dry keep + wet take with
    keep = 1 - take: made once per pass, so the loop does not convert and broadcast the
    control again for every two samples (the registers cannot hold it across the curve). */
struct StageMix
{
    Quad keep, take;

    [[gnu::always_inline]] static StageMix of (double take) noexcept
    {
        return { Quad::bothInRegisters (1.0 - take), Quad::bothInRegisters (take) };
    }

    template <typename V>
    [[gnu::always_inline]] V operator() (V dry, V wet) const noexcept
    {
        return widened<V> (keep) * dry + widened<V> (take) * wet;
    }
};

/** The larger of a peak and every lane's magnitude in v (a Quad, or an Octo half by half). */
template <typename V>
[[gnu::always_inline]] static inline Quad peakWith (Quad peak, V v) noexcept
{
    if constexpr (sizeof (V) == sizeof (Quad))
        return Quad::max (peak, v.abs());
    else
        return Quad::max (Quad::max (peak, v.low().abs()), v.high().abs());
}

/** Stage 1, two samples at a time: the curve, the link and the stage's mix, the clip count,
    stage 2's input and each sample's stage-1 magnitude. At the host rate, runHostRateStage1
    (oversampled, this loop through hostRateStage1Samples' per-sample shape measured 1 to 2 %
    slower: the quotient's memory and the half-sample averages crowd its registers). */
template <bool oversampled, bool link, stereo_curves::CurvePart stage1Part, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runStage1 (Scratch& c, int n, int firstHistory, const Controls& k, int mode1, bool stage1On, bool stage2On, Tilt tilt, Lanes& l) noexcept
{
    using stereo_curves::differenceQuotient;
    using stereo_curves::evaluate;
    const auto half = Quad::both (0.5);
    // The controls in four lanes once for the pass, not per two samples (made in registers:
    // spilled, each is one store the loop's loads forward from).
    const auto mix1 = StageMix::of ((double) k.e1);
    const auto w1 = Quad::bothInRegisters (k.w1), drive2 = Quad::bothInRegisters (k.drive2);
    const auto ceiling = Quad::bothInRegisters (k.ceiling), threshold1 = Quad::bothInRegisters (k.threshold1);

    for (int i = 0; i < n; i += 2)
    {
        const auto xd = Quad::load (c.driven[1 + i]);
        const auto mid1 = oversampled ? half * (xd + Quad::load (c.driven[i])) : xd;
        Quad out1 = mid1;
        const auto tilt1 = firstTiltOfTwo (xd, tilt, l.tilt1);

        if (k.runStage1)
        {
            const auto t1 = tiltedInput (xd, tilt1, w1);
            const auto shaped = stereo_curves::characterShape (t1, k.threshold1, k.character, mode1);
            const auto point = evaluate<stage1Part> (shaped, k.shape1);
            auto y1 = point.f;

            if constexpr (oversampled)
            {
                y1 = differenceQuotient (shaped, point.A, Quad::previous (l.previousP1, shaped), Quad::previous (l.previousA1, point.A), k.shape1);
                l.previousP1 = shaped;
                l.previousA1 = point.A;
            }
            else
            {
                l.previousP1 = shaped;
            }

            if constexpr (link)
                if (! (k.characterOff && stereo_curves::bothLinear (t1, k.linear1)))
                    y1 = stereo_curves::applyLink (y1, stereo_curves::linkRatio (t1, point.f));

            out1 = mix1 (mid1, y1);
        }

        l.stage1Peak = Quad::max (l.stage1Peak, out1.abs());
        const auto s2 = out1 * drive2;
        l.stage2InputPeak = Quad::max (l.stage2InputPeak, s2.abs());

        auto clippedLanes = QuadMask::none();

        if (stage2On)
            clippedLanes = clippedLanes | (s2.abs() > ceiling);

        if (stage1On)
            clippedLanes = clippedLanes | (xd.abs() > threshold1);

        l.clipped += clippedLanes.samplesSet();
        out1.store (c.stage1Out[1 + i]);
        s2.store (c.stage2In[i]);

        // Each sample's larger channel magnitude, as std::max picks it.
        const auto magnitudes = out1.abs().v;
        const auto swapped = vector_ops::shuffle<1, 0, 3, 2> (magnitudes, magnitudes);
        const auto larger = vector_ops::select (magnitudes < swapped, swapped, magnitudes);
        c.stage1Magnitude[firstHistory + i] = (float) larger[0];
        c.stage1Magnitude[firstHistory + i + 1] = (float) larger[2];
    }
}

/** The controls stage 1's pass at the host rate reads per sample, in four lanes once for the
    pass (the mix made in registers: spilled, each is one store the loop's loads forward
    from). The doubles are broadcast straight from the controls: one instruction each, where
    made in registers each took three, and spilled, one store all the same. */
struct Stage1Controls
{
    StageMix mix1;
    Quad w1, drive2, ceiling, threshold1;

    template <typename Controls>
    [[gnu::always_inline]] static Stage1Controls of (const Controls& k) noexcept
    {
        return { StageMix::of ((double) k.e1), Quad::both (k.w1), Quad::both (k.drive2), Quad::both (k.ceiling), Quad::both (k.threshold1) };
    }
};

/** The memories stage 1's pass at the host rate moves on (the curve's last input, the second
    tilt's smoother and the low band's states, see runSecondTiltAndLowBand) and its peaks and
    clip count, as Lanes holds them. */
struct Stage1Memory
{
    Quad previousP1, stage1Peak, stage2InputPeak;
    Pair tilt1, tilt2;
    stereo_curves::PairBiquad lowpass;
    int clipped;

    /** From the Lanes, or from another Stage1Memory member by member: copied whole, the
        struct went through the stack as a block, both ways. */
    template <typename Memories>
    [[gnu::always_inline]] static Stage1Memory of (const Memories& l) noexcept
    {
        return { l.previousP1, l.stage1Peak, l.stage2InputPeak, l.tilt1, l.tilt2, { l.lowpass.z1, l.lowpass.z2 }, l.clipped };
    }

    template <typename Memories>
    [[gnu::always_inline]] void storeInto (Memories& l) const noexcept
    {
        l.previousP1 = previousP1;
        l.tilt1 = tilt1;
        l.tilt2 = tilt2;
        l.lowpass.z1 = lowpass.z1;
        l.lowpass.z2 = lowpass.z2;
        l.stage1Peak = stage1Peak;
        l.stage2InputPeak = stage2InputPeak;
        l.clipped = clipped;
    }
};

/** One sample's second tilt (its smoother's value for tiltedInput) and 90 Hz low band, s2 its
    stage-2 input. */
template <typename Scratch>
[[gnu::always_inline]] static inline void secondTiltAndLowBand (Scratch& c, int i, Pair s2, bool runStage2, bool split, Tilt tilt, const Biquad& lowpassCoefficients, Pair& tilt2,
                                                         stereo_curves::PairBiquad& lowpass) noexcept
{
    tilt2 = tilt2 * tilt.keep + s2 * tilt.take;

    if (runStage2)
        tilt2.store (c.tilt2[i]);

    if (split)
        (Pair::both (0.45) * lowpass.process (s2, lowpassCoefficients)).store (c.lowBand[1 + i]);
}

/** What the second tilt and the low band read of the controls in stage 1's pass at the host
    rate: whether stage 2 runs and splits, and the low-pass's coefficients. With known, stage 2
    runs and splits where the core's mode does (mode 4 splits whenever stage 2 runs): the
    loop does not test them. */
template <bool known, bool mode4>
struct LowBandControls
{
    bool runStage2, split;
    Biquad coefficients;
};

template <bool mode4>
struct LowBandControls<true, mode4>
{
    static constexpr bool runStage2 = true, split = mode4;
    Biquad coefficients;
};

/** Stage 1 at the host rate for the samples from i (two in a Quad, four in an Octo): the
    curve, the link and the stage's mix, stage 2's input and each sample's stage-1 magnitude
    (which start at the stretch's first sample at this rate). Returns the lanes that clipped
    (for ClipTally). */
template <bool link, stereo_curves::CurvePart stage1Part, int knownMode1, typename V, typename Scratch, typename Controls, typename LowBand>
[[gnu::always_inline]] static inline typename V::Mask hostRateStage1Samples (Scratch& c, int i, int n, const Controls& k, const Stage1Controls& q, const LowBand& low, int mode1,
                                                                     bool stage1On, bool stage2On, Tilt tilt, Stage1Memory& l) noexcept
{
    const auto xd = V::load (c.driven[1 + i]);
    V out1 = xd;
    V tilt1;

    if constexpr (sizeof (V) == sizeof (Quad))
        tilt1 = firstTiltOfTwo (xd, tilt, l.tilt1, i + 1 < n);
    else
        tilt1 = firstTiltOfTwo (xd, tilt, l.tilt1);

    if (k.runStage1)
    {
        const auto t1 = tiltedInput (xd, tilt1, widened<V> (q.w1));
        const auto shaped = stereo_curves::characterShape (t1, k.threshold1, k.character, mode1);
        const auto point = stereo_curves::evaluate<stage1Part, false, knownMode1> (shaped, k.shape1);
        auto y1 = point.f;
        l.previousP1 = lastTwoSamples (shaped);

        if constexpr (link)
            if (! (k.characterOff && stereo_curves::bothLinear (t1, k.linear1)))
                y1 = stereo_curves::applyLink (y1, stereo_curves::linkRatio (t1, point.f));

        out1 = q.mix1 (xd, y1);
    }

    l.stage1Peak = peakWith (l.stage1Peak, out1);
    const auto s2 = out1 * widened<V> (q.drive2);
    l.stage2InputPeak = peakWith (l.stage2InputPeak, s2);

    auto clippedLanes = V::Mask::none();

    if (stage2On)
        clippedLanes = clippedLanes | (s2.abs() > widened<V> (q.ceiling));

    if (stage1On)
        clippedLanes = clippedLanes | (xd.abs() > widened<V> (q.threshold1));

    out1.store (c.stage1Out[1 + i]);
    s2.store (c.stage2In[i]);

    // The second tilt and the low band, sample by sample, on the stage-2 inputs as they are
    // in the registers (see hostRateStage1Pass).
    const auto recursions = [&c, &low, &l, tilt] (int at, Quad two, bool second) __attribute__ ((always_inline)) {
        secondTiltAndLowBand (c, at, two.lowPair(), low.runStage2, low.split, tilt, low.coefficients, l.tilt2, l.lowpass);

        if (second)
            secondTiltAndLowBand (c, at + 1, two.highPair(), low.runStage2, low.split, tilt, low.coefficients, l.tilt2, l.lowpass);
    };

    if constexpr (sizeof (V) == sizeof (Quad))
    {
        recursions (i, s2, i + 1 < n);
    }
    else
    {
        recursions (i, s2.low(), true);
        recursions (i + 2, s2.high(), true);
    }

    // Each sample's larger channel magnitude, as std::max picks it (in both of its lanes).
    const auto larger = [] (Quad two) __attribute__ ((always_inline)) {
        const auto magnitudes = two.abs().v;
        const auto swapped = vector_ops::shuffle<1, 0, 3, 2> (magnitudes, magnitudes);
        return vector_ops::select (magnitudes < swapped, swapped, magnitudes);
    };

    if constexpr (sizeof (V) == sizeof (Quad))
    {
        const auto two = larger (out1);
        c.stage1Magnitude[i] = (float) two[0];
        c.stage1Magnitude[i + 1] = (float) two[2];
    }
    else
    {
        // The four samples' magnitudes in one vector, converted and stored at once.
        const auto four = vector_ops::shuffle<0, 2, 4, 6> (larger (out1.low()), larger (out1.high()));
        vector_ops::store (c.stage1Magnitude + i, vector_ops::floatsOf (four));
    }

    return clippedLanes;
}

/** Stage 1's clip count over a pass, in the lanes of a Quad: 1 for each sample with either
    channel clipped, summed in doubles (exact: a pass has far fewer than 2^53 samples) and
    read once at the pass's end, instead of two mask moves and scalar sums for every two
    samples. */
struct ClipTally
{
    Quad sums = Quad::both (0.0);

    [[gnu::always_inline]] void add (QuadMask clipped) noexcept
    {
        // Lanes 0 and 2, one per sample.
        sums = sums + Quad { (V4d) (eitherChannel (clipped) & (V4l) V4d { 1.0, 0.0, 1.0, 0.0 }) };
    }

    [[gnu::always_inline]] void add (OctoMask clipped) noexcept
    {
        // The first half's lanes 0 and 2 and the second half's 1 and 3: one per sample (a
        // blend of the two, taken on the masks as doubles, see eitherChannel).
        const auto first = (V4d) eitherChannel (clipped.first), second = (V4d) eitherChannel (clipped.second);
        const auto perSample = (V4l) vector_ops::shuffle<0, 5, 2, 7> (first, second);
        sums = sums + Quad { (V4d) (perSample & (V4l) Quad::both (1.0).v) };
    }

    [[gnu::always_inline]] int count() const noexcept { return (int) ((sums.lane (0) + sums.lane (1)) + (sums.lane (2) + sums.lane (3))); }

private:
    /** Each sample's two lanes set where either channel's is. The channels are swapped on
        the mask's bits taken as doubles: one shuffle of the floating-point unit, where the
        same shuffle of 64-bit integers is taken half by half without AVX2. */
    [[gnu::always_inline]] static V4l eitherChannel (QuadMask m) noexcept
    {
        const auto bits = (V4d) m.bits;
        return m.bits | (V4l) vector_ops::shuffle<1, 0, 3, 2> (bits, bits);
    }
};

/** What stage 1's pass at the host rate reads of its controls per sample, copied for the
    pass: a local, which the loop's stores cannot alias, so that the values stay in
    registers or in the pass's own frame. Only these (the curve's shape, the threshold, the
    character, the link's bound and the switches): a copy of the whole controls, three curve
    shapes, was a block copy of 552 bytes for every stretch. With knownSwitches, runStage1
    and characterOff are constants of the same values and the character 0 (the character
    shape of any character up to 1e-4 is x itself): the loop does not test them. */
template <bool knownSwitches, typename = void>
struct Stage1PassControls
{
    bool runStage1, characterOff;
    double threshold1, character, linear1;
    clip_curves_detail::CurveShape shape1;

    template <typename Controls>
    [[gnu::always_inline]] static Stage1PassControls of (const Controls& k) noexcept
    {
        return { k.runStage1, k.characterOff, k.threshold1, k.character, k.linear1, k.shape1 };
    }
};

template <typename Unused>
struct Stage1PassControls<true, Unused>
{
    static constexpr bool runStage1 = true, characterOff = true;
    static constexpr double character = 0.0;
    double threshold1, linear1;
    clip_curves_detail::CurveShape shape1;

    template <typename Controls>
    [[gnu::always_inline]] static Stage1PassControls of (const Controls& k) noexcept
    {
        return { k.threshold1, k.linear1, k.shape1 };
    }
};

/** Stage 1 at the host rate over a stretch, four samples at a time: without the quotient no
    sample waits for the one before, so two samples' chains run side by side (see Octo).
    knownMode1 is the curve's mode where the pass is built for one (see evaluate). The pass
    works on a local copy of what it reads of the controls, a Stage1PassControls with
    knownSwitches. It runs the second tilt and the low band too (runSecondTiltAndLowBand's
    steps, on a LowBandControls with knownLowBand): their recursions, a chain through every
    sample, left a loop of their own waiting on it, and beside the curves' work they cost
    little. */
template <bool link, bool mode4, stereo_curves::CurvePart stage1Part, int knownMode1, bool knownSwitches, bool knownLowBand, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void hostRateStage1Pass (Scratch& c, int n, const Controls& controls, const Biquad& lowpassCoefficients, int mode1, bool stage1On, bool stage2On,
                                                       Tilt tilt, Stage1Memory& memory) noexcept
{
    const auto k = Stage1PassControls<knownSwitches>::of (controls);
    auto l = Stage1Memory::of (memory);
    const auto q = Stage1Controls::of (controls);
    LowBandControls<knownLowBand, mode4> low;
    low.coefficients = lowpassCoefficients;

    if constexpr (! knownLowBand)
    {
        low.runStage2 = controls.runStage2;
        low.split = controls.split;
    }

    ClipTally clipped;
    int i = 0;

    for (; i + 4 <= n; i += 4)
        clipped.add (hostRateStage1Samples<link, stage1Part, knownMode1, Octo> (c, i, n, k, q, low, mode1, stage1On, stage2On, tilt, l));

    for (; i < n; i += 2)
        clipped.add (hostRateStage1Samples<link, stage1Part, knownMode1, Quad> (c, i, n, k, q, low, mode1, stage1On, stage2On, tilt, l));

    l.clipped += clipped.count();
    l.storeInto (memory);
}

/** Stage 1 at the host rate over a stretch. Stage 1 running with the character off, as settled
    controls nearly always have it, takes a loop that knows those switches (see
    Stage1PassControls), and in mode 0 (the hard clip and the tanh knee) the mode too: the
    loop no longer tests the character, the switch and the curve's mode for every four
    samples. Any other controls take a loop that tests them. Those with stage 2 running and
    splitting as the core's mode does (see LowBandControls) know that too. */
template <bool link, bool mode4, stereo_curves::CurvePart stage1Part, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runHostRateStage1 (Scratch& c, int n, const Controls& controls, const Biquad& lowpassCoefficients, int mode1, bool stage1On, bool stage2On,
                                                      Tilt tilt, Stage1Memory& memory) noexcept
{
    using stereo_curves::anyMode;
    const bool lowBandKnown = controls.runStage2 && controls.split == mode4;

    if (controls.runStage1 && controls.characterOff)
    {
        // Both stages counting clips (the driven case) as constants too: the tests fold away.
        if (controls.shape1.mode == 0 && stage1On && stage2On && lowBandKnown)
            hostRateStage1Pass<link, mode4, stage1Part, 0, true, true> (c, n, controls, lowpassCoefficients, mode1, true, true, tilt, memory);
        else if (controls.shape1.mode == 0 && lowBandKnown)
            hostRateStage1Pass<link, mode4, stage1Part, 0, true, true> (c, n, controls, lowpassCoefficients, mode1, stage1On, stage2On, tilt, memory);
        else if (controls.shape1.mode == 0)
            hostRateStage1Pass<link, mode4, stage1Part, 0, true, false> (c, n, controls, lowpassCoefficients, mode1, stage1On, stage2On, tilt, memory);
        else
            hostRateStage1Pass<link, mode4, stage1Part, anyMode, true, false> (c, n, controls, lowpassCoefficients, mode1, stage1On, stage2On, tilt, memory);
    }
    else
    {
        hostRateStage1Pass<link, mode4, stage1Part, anyMode, false, false> (c, n, controls, lowpassCoefficients, mode1, stage1On, stage2On, tilt, memory);
    }
}

/** The second tilt's smoother (its values for tiltedInput) and the 90 Hz low band, sample by
    sample (at the host rate, stage 1's pass runs them). */
template <typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runSecondTiltAndLowBand (Scratch& c, int n, const Controls& k, Tilt tilt, const Biquad& lowpassCoefficients, Lanes& l) noexcept
{
    for (int i = 0; i < n; ++i)
        secondTiltAndLowBand (c, i, Pair::load (c.stage2In[i]), k.runStage2, k.split, tilt, lowpassCoefficients, l.tilt2, l.lowpass);
}

/** Stage 2's mix of its controls (the wet share 1 with a single stage). */
template <bool dual, typename Controls>
[[gnu::always_inline]] static inline StageMix stage2Mix (const Controls& k) noexcept
{
    return StageMix::of (dual ? (double) k.e2 : 1.0);
}

/** Stage 2's mix of two (or four) samples' curve output y2 with their dry signal (mid2 their
    stage-1 output's half-sample average). */
template <bool oversampled, bool mode4, typename V, typename Memory>
[[gnu::always_inline]] static inline V mixStage2 (const StageMix& mix, V y2, V mid2, const Memory& l) noexcept
{
    auto dry2 = mid2;

    if constexpr (mode4 && oversampled)
        dry2 = V::both (0.5) * (mid2 + V::previous (l.previousMid2, mid2));

    return mix (dry2, y2);
}

/** One anti-aliased curve step for two (or four) samples: the curve at x, and oversampled,
    its antiderivative's difference quotient from the previous input (previousP, previousA
    the curve's memory, the last two samples before x, moved on to x's last two). y is the
    step's output, f the curve's value at x. */
template <typename V>
struct CurveStep
{
    V y, f;
};

template <bool oversampled, stereo_curves::CurvePart part, int knownMode, typename V, typename Shape>
[[gnu::always_inline]] static inline CurveStep<V> antiAliasedStep (V x, const Shape& shape, Quad& previousP, Quad& previousA) noexcept
{
    const auto point = stereo_curves::evaluate<part, false, knownMode> (x, shape);
    auto y = point.f;

    if constexpr (oversampled)
    {
        y = stereo_curves::differenceQuotient (x, point.A, V::previous (previousP, x), V::previous (previousA, point.A), shape);
        previousA = lastTwoSamples (point.A);
    }

    previousP = lastTwoSamples (x);
    return { y, point.f };
}

/** The first half of mode 4's stage 2 for two (or four) samples (t2 their tilted input): the
    cubic curve on the high band, t2 less the low band, with the low band added back after it,
    the soft clip's input. */
template <bool oversampled, stereo_curves::CurvePart stage2Part, typename V, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline V clipHighBand (const Scratch& c, int i, const Controls& k, int mode2, V t2, Lanes& l) noexcept
{
    const auto low = V::load (c.lowBand[1 + i]);
    const auto lowMid = oversampled ? V::both (0.5) * (low + V::load (c.lowBand[i])) : low;
    const auto shaped = stereo_curves::characterShape (t2 - low, k.ceiling, k.character, mode2);
    return antiAliasedStep<oversampled, stage2Part, 4> (shaped, k.shape2, l.previousP2, l.previousA2).y + lowMid;
}

/** Mode 4's soft clip for two samples (q the high band's curve output with the low band added
    back, t2 their tilted input): the tanh knee (mode 0), its quotient and the link, before the
    stage's mix. knownMode2 is stage 2's curve mode as the caller knows it, for the link. */
template <bool oversampled, bool link, int knownMode2, stereo_curves::CurvePart softPart, typename Controls, typename V, typename Memory>
[[gnu::always_inline]] static inline V softClip (const Controls& k, V q, V t2, Memory& l) noexcept
{
    auto y2 = antiAliasedStep<oversampled, softPart, 0> (q, k.softShape, l.previousPS, l.previousAS).y;

    // The link looks at the full band, not the high band the curve saw.
    if constexpr (link)
        if (! (k.characterOff && stereo_curves::bothLinear (t2, k.linear2)))
            y2 = stereo_curves::applyLink (y2, stereo_curves::linkedGainRatio<knownMode2, ! oversampled> (t2, k.ceiling, k.character, k.shape2));

    return y2;
}

/** The link of mode 4's soft clip as a factor on its output (see linkGain), for two (or
    four) samples with the tilted input t2: 1 where the link changes nothing. It reads only t2,
    so the pass that makes t2's second tilt (runLowBandAndSoftClipLink) works it out, off the
    soft clip's chain. */
template <typename Controls, typename V>
[[gnu::always_inline]] static inline V softClipLinkGain (const Controls& k, V t2) noexcept
{
    if (k.characterOff && stereo_curves::bothLinear (t2, k.linear2))
        return V::both (1.0);

    return stereo_curves::linkGain (stereo_curves::linkedGainRatio<4> (t2, k.ceiling, k.character, k.shape2));
}

/** The second half of the oversampled mode 4's stage 2 for two (or four) samples (q from
    clipHighBand, linkGain from softClipLinkGain when linked, mid2 as for clipStage2): the
    soft clip, the link and the stage's mix, as softClip and mixStage2 give them. */
template <bool link, stereo_curves::CurvePart softPart, typename Controls, typename V, typename Memory>
[[gnu::always_inline]] static inline V softClipStage2 (const Controls& k, const StageMix& mix, V q, V linkGain, V mid2, Memory& l) noexcept
{
    auto y2 = antiAliasedStep<true, softPart, 0> (q, k.softShape, l.previousPS, l.previousAS).y;

    if constexpr (link)
        y2 = y2 * linkGain;

    return mixStage2<true, true> (mix, y2, mid2, l);
}

/** Stage 2 of two (or four) samples in one pass (t2 their tilted input, mid2 their stage-1
    output's half-sample average): the optional low-band split with mode 4's soft clip after
    it, the curve, the link and the stage's mix. runStage2 takes it for every mode but the
    oversampled mode 4, which runs as clipHighBand and softClipStage2; at the host rate,
    runHostRateStage2. */
template <bool oversampled, bool link, bool mode4, stereo_curves::CurvePart stage2Part, stereo_curves::CurvePart softPart, typename Scratch, typename Controls,
          typename V, typename Memory>
[[gnu::always_inline]] static inline V clipStage2 (const Scratch& c, int i, const Controls& k, const StageMix& mix, int mode2, V t2, V mid2, Memory& l) noexcept
{
    const auto half = V::both (0.5);
    auto h = t2;
    V lowMid = V::both (0.0);

    if (k.split)
    {
        const auto low = V::load (c.lowBand[1 + i]);
        lowMid = oversampled ? half * (low + V::load (c.lowBand[i])) : low;
        h = t2 - low;
    }

    // In mode 4 the curve is the cubic one, and the soft clip's is the tanh knee (mode 0).
    constexpr int knownMode2 = mode4 ? 4 : stereo_curves::anyMode;
    const auto shaped = stereo_curves::characterShape (h, k.ceiling, k.character, mode2);
    const auto point = antiAliasedStep<oversampled, stage2Part, knownMode2> (shaped, k.shape2, l.previousP2, l.previousA2);
    auto y2 = point.y;

    if (k.split)
    {
        y2 = softClip<oversampled, link, knownMode2, softPart> (k, y2 + lowMid, t2, l);
    }
    else if constexpr (link)
    {
        if (! (k.characterOff && stereo_curves::bothLinear (t2, k.linear2)))
            y2 = stereo_curves::applyLink (y2, stereo_curves::linkRatio (t2, point.f));
    }

    return mixStage2<oversampled, mode4> (mix, y2, mid2, l);
}

/** The memories of the oversampled mode 4's soft clip (its curve's, the stage-1 output's
    half-sample average's) and stage 2's output peak, as Lanes holds them: what its pass
    (runSoftClip) reads and moves on. */
struct SoftClipMemory
{
    Quad previousPS, previousAS, previousMid2, stage2OutputPeak;

    [[gnu::always_inline]] static SoftClipMemory of (const Lanes& l) noexcept { return { l.previousPS, l.previousAS, l.previousMid2, l.stage2OutputPeak }; }

    [[gnu::always_inline]] void storeInto (Lanes& l) const noexcept
    {
        l.previousPS = previousPS;
        l.previousAS = previousAS;
        l.previousMid2 = previousMid2;
        l.stage2OutputPeak = stage2OutputPeak;
    }
};

/** The soft-clip pass of the oversampled mode 4 for the samples from i (two in a Quad, four
    in an Octo): the soft clip of the high band's output in softInput, the link by its factor
    in softLinkGain and the stage's mix, into the wet history. */
template <bool link, stereo_curves::CurvePart softPart, typename V, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void softClipSamples (Scratch& c, int i, int firstHistory, const Controls& k, const StageMix& mix, SoftClipMemory& l) noexcept
{
    const auto out1 = V::load (c.stage1Out[1 + i]);
    const auto mid2 = V::both (0.5) * (out1 + V::load (c.stage1Out[i]));
    auto final = mid2;

    if (k.runStage2)
        final = softClipStage2<link, softPart> (k, mix, V::load (c.softInput[i]), link ? V::load (c.softLinkGain[i]) : V::both (1.0), mid2, l);

    l.previousMid2 = lastTwoSamples (mid2);
    l.stage2OutputPeak = peakWith (l.stage2OutputPeak, final);

    final.store (c.wet[firstHistory + i]);
}

/** The soft-clip pass of the oversampled mode 4 over a stretch, after runStage2 (see there),
    four samples at a time: two chains side by side (see Octo). The core calls it through
    runOnSimdPath, as a function of its own: inlined into the core's, its registers and
    those of the other passes crowded each other (every pass spilled more). */
template <bool link, bool dual, stereo_curves::CurvePart softPart, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runSoftClip (Scratch& c, int n, int firstHistory, const Controls& controls, SoftClipMemory& memory) noexcept
{
    const auto k = controls;
    auto l = memory;
    const auto mix = stage2Mix<dual> (k);
    int i = 0;

    for (; i + 4 <= n; i += 4)
        softClipSamples<link, softPart, Octo> (c, i, firstHistory, k, mix, l);

    for (; i < n; i += 2)
        softClipSamples<link, softPart, Quad> (c, i, firstHistory, k, mix, l);

    memory = l;
}

/** The memories stage 2's pass at the host rate moves on (each curve's last input, the
    stage-1 output's last value) and stage 2's output peak, as Lanes holds them. */
struct HostRateStage2Memory
{
    Quad previousP2, previousA2, previousPS, previousAS, previousMid2, stage2OutputPeak;

    [[gnu::always_inline]] static HostRateStage2Memory of (const Lanes& l) noexcept
    {
        return { l.previousP2, l.previousA2, l.previousPS, l.previousAS, l.previousMid2, l.stage2OutputPeak };
    }

    [[gnu::always_inline]] void storeInto (Lanes& l) const noexcept
    {
        l.previousP2 = previousP2;
        l.previousA2 = previousA2;
        l.previousPS = previousPS;
        l.previousAS = previousAS;
        l.previousMid2 = previousMid2;
        l.stage2OutputPeak = stage2OutputPeak;
    }
};

/** Stage 2 at the host rate for the samples from i (two in a Quad, four in an Octo), into the
    wet history (which starts at the stretch's first sample at this rate). */
template <bool link, bool mode4, stereo_curves::CurvePart stage2Part, typename V, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void hostRateStage2Samples (Scratch& c, int i, const Controls& k, const StageMix& mix, int mode2, Quad w2,
                                                         HostRateStage2Memory& l) noexcept
{
    const auto out1 = V::load (c.stage1Out[1 + i]);
    auto final = out1;

    if (k.runStage2)
    {
        const auto t2 = tiltedInput (V::load (c.stage2In[i]), V::load (c.tilt2[i]), widened<V> (w2));
        final = clipStage2<false, link, mode4, stage2Part, stereo_curves::CurvePart::value> (c, i, k, mix, mode2, t2, out1, l);
    }

    l.previousMid2 = lastTwoSamples (out1);
    l.stage2OutputPeak = peakWith (l.stage2OutputPeak, final);
    final.store (c.wet[i]);
}

/** Controls whose stage-2 switches a pass knows where it is built: the controls it copies,
    with runStage2, split and characterOff as constants of the same values, so that the loop
    over a settled stretch does not test them again for every four samples. The character
    being off, character reads 0: the character shape of any character up to 1e-4 is x
    itself, which characterShape then gives without a test. The soft clip's shape is a
    KneeShape (neither the hard clip alone nor one for the exact maths, as it must then be),
    so the soft clip does not test those either. */
template <typename Controls, bool splits>
struct KnownStage2Controls : Controls
{
    static constexpr bool runStage2 = true, split = splits, characterOff = true;
    static constexpr double character = 0.0;
    stereo_curves::KneeShape softShape;
};

/** KnownStage2Controls whose curve (shape2) and soft clip both have a first knee wider than
    the vanishing width, as their types know (see WideShape): the curves do not test the
    widths for the hard clip for every four samples either. */
template <typename Controls, bool splits>
struct WideStage2Controls : KnownStage2Controls<Controls, splits>
{
    stereo_curves::WideKneeShape softShape;
    stereo_curves::WideShape shape2;
};

template <bool link, bool dual, bool mode4, stereo_curves::CurvePart stage2Part, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void hostRateStage2Pass (Scratch& c, int n, const Controls& controls, int mode2, HostRateStage2Memory& memory) noexcept
{
    // Local copies, which the loop's stores cannot alias: they stay in registers.
    const auto k = controls;
    auto l = memory;
    const auto mix = stage2Mix<dual> (k);
    const auto w2 = Quad::bothInRegisters (k.w2);
    int i = 0;

    for (; i + 4 <= n; i += 4)
        hostRateStage2Samples<link, mode4, stage2Part, Octo> (c, i, k, mix, mode2, w2, l);

    for (; i < n; i += 2)
        hostRateStage2Samples<link, mode4, stage2Part, Quad> (c, i, k, mix, mode2, w2, l);

    memory = l;
}

/** Stage 2 at the host rate over a stretch, four samples at a time: without the quotients no
    sample's curves wait for another's, so two samples' chains (the curves' exp, the tanh's
    and the link's divisions) run side by side (see Octo). Stage 2 running with the
    character off and the split that the core's mode makes (mode 4 splits whenever stage 2
    runs), as settled controls nearly always have it, takes a loop that knows those switches
    (see KnownStage2Controls), and where the curve's and the soft clip's knees are wider than
    the vanishing width (nearly always), one that knows that too (see WideStage2Controls); any
    other controls, or a soft-clip shape that is the hard clip alone or for the exact maths, a
    loop that tests them. */
template <bool link, bool dual, bool mode4, stereo_curves::CurvePart stage2Part, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runHostRateStage2 (Scratch& c, int n, const Controls& controls, int mode2, HostRateStage2Memory& memory) noexcept
{
    using clip_curves_detail::minimumWidth;

    if (controls.runStage2 && controls.characterOff && controls.split == mode4 && ! controls.softShape.hardOnly && ! controls.softShape.exactMaths)
    {
        const auto known = KnownStage2Controls<Controls, mode4> { controls, { controls.softShape } };

        if (controls.shape2.knees[0].width > minimumWidth && controls.softShape.knees[0].width > minimumWidth)
            hostRateStage2Pass<link, dual, mode4, stage2Part> (c, n, WideStage2Controls<Controls, mode4> { known, { { controls.softShape } }, { controls.shape2 } }, mode2, memory);
        else
            hostRateStage2Pass<link, dual, mode4, stage2Part> (c, n, known, mode2, memory);
    }
    else
        hostRateStage2Pass<link, dual, mode4, stage2Part> (c, n, controls, mode2, memory);
}

/** Stage 2, two samples at a time, into the wet history. Oversampled, mode 4's runs as two
    passes, the high band's curve and quotient for the whole stretch (into softInput) before
    the soft clip, its quotient and the link (runSoftClip, which the core calls after this):
    each sample's work is one long dependent chain, and two shorter ones per sample in
    separate loops let the processor overlap the chains of several samples. The link's factor
    (into softLinkGain), which reads only the tilted input, is worked out before them, beside
    the low band's recursion (runLowBandAndSoftClipLink): the soft-clip pass, whose Octo of
    four samples fills the registers, keeps fewer values. At the host rate, without the
    quotients, the two passes measured slower than clipStage2's one. */
template <bool oversampled, bool link, bool dual, bool mode4, stereo_curves::CurvePart stage2Part, stereo_curves::CurvePart softPart, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runStage2 (Scratch& c, int n, int firstHistory, const Controls& k, int mode2, Lanes& l) noexcept
{
    const auto half = Quad::both (0.5);
    const auto mix = stage2Mix<dual> (k);
    const auto w2 = Quad::bothInRegisters (k.w2);
    const auto tilted = [&c, w2] (int i) __attribute__ ((always_inline)) {
        return tiltedInput (Quad::load (c.stage2In[i]), Quad::load (c.tilt2[i]), w2);
    };

    if constexpr (mode4 && oversampled)
    {
        // Four samples a turn, two chains side by side (see Octo): the curve and its
        // quotient are one long chain per two samples.
        if (k.runStage2)
        {
            int i = 0;

            for (; i + 4 <= n; i += 4)
            {
                const auto t2 = tiltedInput (Octo::load (c.stage2In[i]), Octo::load (c.tilt2[i]), widened<Octo> (w2));
                clipHighBand<oversampled, stage2Part> (c, i, k, mode2, t2, l).store (c.softInput[i]);
            }

            for (; i < n; i += 2)
                clipHighBand<oversampled, stage2Part> (c, i, k, mode2, tilted (i), l).store (c.softInput[i]);
        }

        return;
    }

    for (int i = 0; i < n; i += 2)
    {
        const auto out1 = Quad::load (c.stage1Out[1 + i]);
        const auto mid2 = oversampled ? half * (out1 + Quad::load (c.stage1Out[i])) : out1;
        Quad final = mid2;

        if (k.runStage2)
            final = clipStage2<oversampled, link, mode4, stage2Part, softPart> (c, i, k, mix, mode2, tilted (i), mid2, l);

        l.previousMid2 = mid2;
        l.stage2OutputPeak = Quad::max (l.stage2OutputPeak, final.abs());
        final.store (c.wet[firstHistory + i]);
    }
}

/** The second tilt and the low band of the oversampled mode 4 (runSecondTiltAndLowBand's
    steps, two samples a turn) and, linked with stage 2 running, the link's factor of the
    soft clip for each pair (softClipLinkGain, into softLinkGain) from its tilted input, the
    second tilt's two values as they are in the registers. The recursions, a chain through
    every sample (the low band's takes four operations a sample), left a loop of their own
    waiting on it; the link's factor, which reads only the tilted input, fills that wait, and
    the high band's pass (runStage2), whose own chain is long, no longer makes it. */
template <bool link, typename Scratch, typename Controls>
[[gnu::always_inline]] static inline void runLowBandAndSoftClipLink (Scratch& c, int n, const Controls& k, Tilt tilt, const Biquad& lowpassCoefficients, Lanes& l) noexcept
{
    if (! (link && k.runStage2))
    {
        runSecondTiltAndLowBand (c, n, k, tilt, lowpassCoefficients, l);
        return;
    }

    const auto w2 = Quad::bothInRegisters (k.w2);

    // Two samples' second tilt and low band, their tilted input back.
    const auto twoSamples = [&] (int i) __attribute__ ((always_inline)) {
        const auto s2 = Quad::load (c.stage2In[i]);
        secondTiltAndLowBand (c, i, s2.lowPair(), true, k.split, tilt, lowpassCoefficients, l.tilt2, l.lowpass);
        const auto firstTilt2 = l.tilt2;
        secondTiltAndLowBand (c, i + 1, s2.highPair(), true, k.split, tilt, lowpassCoefficients, l.tilt2, l.lowpass);
        const auto tilt2 = Quad::ofPairs (firstTilt2, l.tilt2);
        return tiltedInput (s2, tilt2, w2);
    };

    // Four samples a turn, their link factors as an Octo: the factor of two pairs is one long
    // chain (the curve's magnitude, the ratios, the division), and two side by side leave the
    // processor more to overlap beside the recursions.
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto first = twoSamples (i);
        softClipLinkGain (k, Octo { first, twoSamples (i + 2) }).store (c.softLinkGain[i]);
    }

    for (; i < n; i += 2)
        softClipLinkGain (k, twoSamples (i)).store (c.softLinkGain[i]);
}

/** The compensation of the anti-aliasing's high-frequency loss, over the wet history. */
template <typename Scratch, typename TapQuads>
[[gnu::always_inline]] static inline void compensate (Scratch& c, int n, int firstHistory, const TapQuads& t) noexcept
{
    constexpr int numTaps = (int) std::extent_v<decltype (TapQuads::compensationTap)>;

    for (int i = 0; i < n; i += 2)
    {
        auto sum = Quad::both (0.0);

        for (int tap = 0; tap < numTaps; ++tap)
            sum = sum + Quad::load (c.wet[firstHistory + i - tap]) * t.compensationTap[tap];

        sum.store (c.compensated[firstHistory + i]);
    }
}

/** The DC blocker on the added distortion, one sample: the wet signal into dcBlocked[i].
    True where it just stepped (neither idle nor tiny). */
[[gnu::always_inline]] static inline bool blockDcSample (double (*dcBlocked)[2], int i, const double (*wetAt)[2], const float (*dryAt)[2], Pair& x1, Pair& y1,
                                                  Pair pole) noexcept
{
    const auto idleDistortion = Pair::both (1.0e-12), idleMemory = Pair::both (1.0e-15), tiny = Pair::both (1.0e-18);
    const auto wetA = Pair::load (wetAt[i]);
    const auto dry = Pair::of ((double) dryAt[i][0], (double) dryAt[i][1]);
    const auto d = wetA - dry;
    const auto y = d - x1 + pole * y1;
    const auto dAbs = d.abs(), yAbs = y.abs();

    // Nearly always neither idle nor tiny: then the blocker just steps.
    if (((dAbs < idleDistortion) | (yAbs < tiny)).laneBits() == 0)
    {
        x1 = d;
        y1 = y;
        (dry + y).store (dcBlocked[i]);
        return true;
    }

    const auto still = (dAbs < idleDistortion) & (y1.abs() < idleMemory) & (x1.abs() < idleMemory);
    const auto zero = Pair::both (0.0);
    x1 = Pair::select (still, x1, Pair::select (dAbs < tiny, zero, d));
    y1 = Pair::select (still, y1, Pair::select (yAbs < tiny, zero, y));
    Pair::select (still, dry, dry + y).store (dcBlocked[i]);
    return false;
}

/** The DC blocker on the added distortion: the wet signal. wetAt is the first sample's wet
    value (the compensated one wetDelay samples back when oversampled), dryAt the first
    sample's dry value in the histories. Two samples at a time: the distortion d, its
    difference from the sample before (d - x1, the first term of the recursion
    y = d - x1 + pole y1), the checks and the sum with the dry signal in four lanes, only the
    recursion's product and sum sample by sample, the same operations in the same order as
    blockDcSample's. Where either sample is idle or tiny, the two run again through
    blockDcSample from the state before them, and the pairs after them go through it too
    until the second sample of one steps. On local copies of the memories, which the
    stores into the scratch cannot alias: they stay in registers. Each pair's output, once
    made, goes to afterPair (its first sample's index and the pair's four lanes); the single
    samples of an odd stretch's end do not. */
struct NoAfterPair
{
    [[gnu::always_inline]] void operator() (int, Quad) const noexcept {}
};

template <typename Scratch, typename AfterPair = NoAfterPair>
[[gnu::always_inline]] static inline void blockDc (Scratch& c, int n, const double (*wetAt)[2], const float (*dryAt)[2], Lanes& l, AfterPair afterPair = {}) noexcept
{
    const auto idleDistortion = Quad::both (1.0e-12), tiny = Quad::both (1.0e-18);
    const auto pole = l.dcPole;
    auto y1 = l.dcY1;
    // The memory x1 in the upper lanes of the distortion of the pair before (the pair's own d
    // where it just stepped): the next pair's differences take it with one shuffle of the
    // two, without x1 being taken out of d and put back beside the next d.
    const auto withX1 = [] (Pair x1) __attribute__ ((always_inline)) { return Quad::ofPairs (x1, x1); };
    const auto x1Of = [] (Quad withX1Above) __attribute__ ((always_inline)) { return withX1Above.highPair(); };
    auto previousD = withX1 (l.dcX1);
    int i = 0;

    // Whether the last sample stepped: in a quiet stretch (the blocker idle or its values
    // tiny) the samples go one by one without first trying the pair.
    bool pairs = true;

    // The two samples one by one through blockDcSample, from the state before them.
    const auto bySamples = [&] (int at) __attribute__ ((always_inline)) {
        auto x1 = x1Of (previousD);
        blockDcSample (c.dcBlocked, at, wetAt, dryAt, x1, y1, pole);
        pairs = blockDcSample (c.dcBlocked, at + 1, wetAt, dryAt, x1, y1, pole);
        previousD = withX1 (x1);
    };

    for (; i + 2 <= n; i += 2)
    {
        if (! pairs)
        {
            bySamples (i);
            afterPair (i, Quad::load (c.dcBlocked[i]));
            continue;
        }

        const auto wetA = Quad::load (wetAt[i]);
        const auto dry = Quad { vector_ops::doublesOf<V4d> (vector_ops::load<vector_ops::V4f> (dryAt[i])) };
        const auto d = wetA - dry;
        const auto e = d - Quad { vector_ops::shuffle<2, 3, 4, 5> (previousD.v, d.v) };
        const auto y0 = e.lowPair() + pole * y1;
        const auto yNext = e.highPair() + pole * y0;
        const auto y = Quad::ofPairs (y0, yNext);

        // Nearly always neither idle nor tiny: then the blocker just steps.
        if (! ((d.abs() < idleDistortion) | (y.abs() < tiny)).any()) [[likely]]
        {
            previousD = d;
            y1 = yNext;
            const auto blocked = dry + y;
            blocked.store (c.dcBlocked[i]);
            afterPair (i, blocked);
            continue;
        }

        bySamples (i);
        afterPair (i, Quad::load (c.dcBlocked[i]));
    }

    auto x1 = x1Of (previousD);

    for (; i < n; ++i)
        blockDcSample (c.dcBlocked, i, wetAt, dryAt, x1, y1, pole);

    l.dcX1 = x1;
    l.dcY1 = y1;
}

/** The mix (or the delta) and the bypass fade of two samples, its controls made once: the
    output of the input dryX, the dry signal dry and the DC-blocked wet signal wet. */
struct MixAndFade
{
    Quad autoGain, mixQuad;
    vector_ops::V4f dryShare, wetShare, fadeShare;
    bool delta;

    [[gnu::always_inline]] static MixAndFade of (bool delta, float mix, float wetControl, float autoGainControl) noexcept
    {
        const auto broadcast = [] (float v) __attribute__ ((always_inline)) { return vector_ops::V4f { v, v, v, v }; };
        return { Quad::both ((double) autoGainControl), Quad::both ((double) mix), broadcast (1.0f - mix), broadcast (wetControl), broadcast (1.0f - wetControl), delta };
    }

    [[gnu::always_inline]] vector_ops::V4f operator() (vector_ops::V4f dryX, Quad dry, Quad wet) const noexcept
    {
        return delta ? apply<true> (dryX, dry, wet) : apply<false> (dryX, dry, wet);
    }

    /** The same for a loop built for the mix or for the delta, which knows the switch. */
    template <bool isDelta>
    [[gnu::always_inline]] vector_ops::V4f apply (vector_ops::V4f dryX, Quad dry, Quad wet) const noexcept
    {
        const auto mixed = isDelta ? (wet - dry) * autoGain
                                   : wet * autoGain * mixQuad + Quad { vector_ops::doublesOf<V4d> (dryShare * dryX) };
        return fadeShare * dryX + wetShare * vector_ops::floatsOf (mixed.v);
    }
};

/** The mix (or the delta) and the bypass fade, two samples at a time: into the output
    history when oversampled, else straight into the block. */
template <bool oversampled, typename Scratch>
[[gnu::always_inline]] static inline void mixAndFade (Scratch& c, float* const* os, int start, int n, int firstHistory, int dryOffset, bool delta, float mix,
                                               float wetControl, float autoGainControl) noexcept
{
    const auto mixAndFadeOf = MixAndFade::of (delta, mix, wetControl, autoGainControl);
    // The block's pointers once (see takeInput).
    float* const channels[2] = { os[0] + start, os[1] + start };

    // A loop for the mix and one for the delta: asked in the loop, the switch took a test
    // and a jump every two samples.
    const auto run = [&] (auto deltaSwitch) __attribute__ ((always_inline)) {
        for (int i = 0; i < n; i += 2)
        {
            const auto dryX = vector_ops::load<vector_ops::V4f> (c.x[dryOffset + i]);
            const auto dry = Quad { vector_ops::doublesOf<V4d> (vector_ops::load<vector_ops::V4f> (c.gx[dryOffset + i])) };
            const auto o = mixAndFadeOf.template apply<decltype (deltaSwitch)::value> (dryX, dry, Quad::load (c.dcBlocked[i]));

            if constexpr (oversampled)
            {
                Quad { vector_ops::doublesOf<V4d> (o) }.store (c.output[firstHistory + i]);
            }
            else
            {
                // The channels parted by one shuffle, each channel's two samples stored at once.
                const auto parted = vector_ops::shuffle<0, 2, 1, 3> (o, o);
                std::memcpy (channels[0] + i, &parted, 2 * sizeof (float));
                std::memcpy (channels[1] + i, reinterpret_cast<const char*> (&parted) + 2 * sizeof (float), 2 * sizeof (float));
            }
        }
    };

    if (delta)
        run (std::true_type {});
    else
        run (std::false_type {});
}

/** The DC blocker and then, pair by pair in the same loop, the mix and the bypass fade into
    the output history, for the oversampled cores (blockDc and mixAndFade's steps; the
    stretch's length is even there): the blocker's recursion, a product and a sum a sample,
    left its loop waiting on it, and the mix, which reads each pair as it is made, fills that
    wait. */
template <typename Scratch>
[[gnu::always_inline]] static inline void blockDcMixAndFade (Scratch& c, int n, int firstHistory, const double (*wetAt)[2], int dryOffset, bool delta, float mix,
                                                      float wetControl, float autoGainControl, Lanes& l) noexcept
{
    const auto mixAndFadeOf = MixAndFade::of (delta, mix, wetControl, autoGainControl);

    blockDc (c, n, wetAt, c.gx + dryOffset, l, [&c, &mixAndFadeOf, firstHistory, dryOffset] (int i, Quad wet) __attribute__ ((always_inline)) {
        const auto dryX = vector_ops::load<vector_ops::V4f> (c.x[dryOffset + i]);
        const auto dry = Quad { vector_ops::doublesOf<V4d> (vector_ops::load<vector_ops::V4f> (c.gx[dryOffset + i])) };
        Quad { vector_ops::doublesOf<V4d> (mixAndFadeOf (dryX, dry, wet)) }.store (c.output[firstHistory + i]);
    });
}

/** The output history back into the up-sampled block through the fractional delay (or the
    whole-sample delay of five). */
template <typename Scratch, typename TapQuads>
[[gnu::always_inline]] static inline void delayIntoBlock (const Scratch& c, float* const* os, int start, int n, int firstHistory, bool fractional, const TapQuads& t) noexcept
{
    constexpr int numTaps = (int) std::extent_v<decltype (TapQuads::firTap)>;

    // Samples i and i + 1 of both channels (left, right, left, right).
    const auto delayedPair = [&] (int i) __attribute__ ((always_inline))
    {
        Quad value = Quad::load (c.output[firstHistory + i - 5]);

        if (fractional)
        {
            value = Quad::both (0.0);

            for (int tap = 0; tap < numTaps; ++tap)
                value = value + Quad::load (c.output[firstHistory + i - tap]) * t.firTap[tap];
        }

        return value;
    };

    // Four samples at a time: two pairs rounded to float at once and parted into the channels
    // by one shuffle each, where the lanes one by one took a conversion and a store apiece.
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const auto first = vector_ops::floatsOf (delayedPair (i).v);
        const auto second = vector_ops::floatsOf (delayedPair (i + 2).v);
        vector_ops::store (os[0] + start + i, vector_ops::shuffle<0, 2, 4, 6> (first, second));
        vector_ops::store (os[1] + start + i, vector_ops::shuffle<1, 3, 5, 7> (first, second));
    }

    for (; i < n; i += 2)
    {
        const auto value = delayedPair (i);

        for (int j = 0; j < 2; ++j)
            for (int ch = 0; ch < 2; ++ch)
                os[ch][start + i + j] = (float) value.lane (2 * j + ch);
    }
}

/** The stretch's stage-1 magnitudes (magnitudes[i] for up-sampled sample start + i) into
    the trace: the largest of each host-rate point's samples (the point's first starts it). */
[[gnu::always_inline]] static inline void addToStage1Trace (float* trace, const float* magnitudes, int start, int n, int factor, int len) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int sample = start + i, at = sample / factor;

        if (at >= len)
            continue;

        const auto v = magnitudes[i];
        trace[at] = sample % factor == 0 ? v : std::max (trace[at], v);
    }
}

/** The newest H entries of each history stay for the next stretch (when oversampled); the
    newest sample stays as the one before the next stretch's first. */
template <bool oversampled, int H, typename Scratch>
[[gnu::always_inline]] static inline void keepForNextStretch (Scratch& c, int n, bool split) noexcept
{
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

    if (split)
        std::memcpy (c.lowBand[0], c.lowBand[n], sizeof (c.lowBand[0]));

    std::memcpy (c.lastStage2In, c.stage2In[n - 1], sizeof (c.lastStage2In));
}

};

} // namespace project::orvo_clip::settled_core
