/*
 * Tests the multi-channel filter wrapper, the sub-types it is built on, and an attack/release
 * follower. The wrapper limits parameters, smooths them in update(), applies modulation in
 * render(), and hands the work to a sub-type. Some tests therefore go through the wrapper, while
 * others drive a sub-type directly with setMode(), resetChannels() and computeCoefficients().
 * Whether a change acts at once or ramps depends on a sample rate having been set and a render
 * having happened since the last clear, so the order of calls in a test is part of what it checks.
 */
#include "FilterTestSupport.h"

#include "dsp_library/filters/LadderSubType.h"
#include "dsp_library/filters/LinkwitzRiley.h"
#include "dsp_library/filters/MoogFilterSubType.h"
#include "dsp_library/filters/PhaseAllpassSubType.h"
#include "dsp_library/filters/RingmodFilterSubType.h"
#include "dsp_library/filters/SimpleOnePoleSubType.h"
#include "dsp_library/filters/StateVariableEqSubType.h"
#include "dsp_library/filters/StateVariableFilterSubType.h"
#include "dsp_library/filters/StaticBiquadSubType.h"
#include "dsp_library/filters/AttackReleaseCoefficients.h"
#include "quor_test/AllocationCounter.h"

#include <functional>

using namespace quor;
using namespace quor::filter_test;

namespace
{
bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

// from must not exceed v.size(), since the subtraction is unsigned. When they are equal the sum is
// empty and the divisor of 1 gives 0 instead of 0/0.
double rms (const std::vector<float>& v, size_t from = 0)
{
    double s = 0.0;

    for (size_t i = from; i < v.size(); ++i)
        s += (double) v[i] * v[i];

    return std::sqrt (s / (double) juce::jmax<size_t> (1, v.size() - from));
}

/** Runs f over every sub-type's filter. */
template <typename F>
void forEachSubType (F&& f)
{
    // Each filter is a fresh temporary, so nothing set for one sub-type carries over to the next.
    f (MultiChannelFilter<StateVariableEqSubType>());
    f (MultiChannelFilter<LinkwitzRiley>());
    f (MultiChannelFilter<StateVariableFilterSubType>());
    f (MultiChannelFilter<LadderSubType>());
    f (MultiChannelFilter<PhaseAllpassSubType>());
    f (MultiChannelFilter<StaticBiquadSubType>());
    f (MultiChannelFilter<RingmodFilterSubType>());
    f (MultiChannelFilter<SimpleOnePoleSubType>());
    f (MultiChannelFilter<MoogFilterSubType>());
}
} // namespace

TEST (MultiChannelFilter, ParametersAndChannelsAreHeldToTheirLimits)
{
    MultiChannelFilter<StateVariableFilterSubType> filter;

    // One input goes to all three setters, whose ranges differ. For example 12.0 is raised to 20
    // Hz as a frequency, cut to 9.999 as a Q and kept as a gain.
    const struct { double in, frequency, q, gain; } cases[] = {
        { 0.1, 20.0, 0.3, 0.1 },         // below the ranges (the gain factor is inside)
        { 30000.0, 20000.0, 9.999, 18.0 },
        { 12.0, 20.0, 9.999, 12.0 },
        { 20.0, 20.0, 9.999, 18.0 },
        { 1.0e308, 20000.0, 9.999, 18.0 },
    };

    for (const auto& c : cases)
    {
        filter.setFrequency (c.in);
        filter.setQ (c.in);
        filter.setGain (c.in);
        EXPECT_EQ (filter.getFrequency(), c.frequency) << c.in;
        EXPECT_EQ (filter.getQ(), c.q) << c.in;
        EXPECT_EQ (filter.getGain(), c.gain) << c.in;
    }

    // The count is held to 0 to 16, so 17 is the first value that gets cut.
    const struct { int in, stored; } channels[] = { { 40, 16 }, { -1, 0 }, { 17, 16 }, { 3, 3 } };

    for (const auto& c : channels)
    {
        filter.setNumChannels (c.in);
        EXPECT_EQ (filter.getNumChannels(), c.stored) << c.in;
    }
}

TEST (MultiChannelFilter, NonFiniteParametersKeepTheLastValue)
{
    MultiChannelFilter<StaticBiquadSubType> filter;
    filter.setFrequency (500.0);
    filter.setQ (2.0);
    filter.setGain (3.0);

    // Infinity is ignored like NaN rather than limited: a frequency of +infinity leaves 500 Hz,
    // whereas the finite 1.0e308 is cut to 20 kHz.
    for (double bad : { std::nan (""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
    {
        filter.setFrequency (bad);
        filter.setQ (bad);
        filter.setGain (bad);
        filter.setSampleRate (bad);
        filter.setSmoothingTime (bad);
    }

    EXPECT_EQ (filter.getFrequency(), 500.0);
    EXPECT_EQ (filter.getQ(), 2.0);
    EXPECT_EQ (filter.getGain(), 3.0);
    // The rate and smoothing time were not set above, so these are their defaults.
    EXPECT_EQ (filter.getSampleRate(), 44100.0);
    EXPECT_EQ (filter.getSmoothingTime(), 0.03);
}

TEST (MultiChannelFilter, ChangesActAtOnceBeforeTheFirstRenderAndRampOverTwentyUpdatesAfter)
{
    MultiChannelFilter<SimpleOnePoleSubType> filter;
    filter.setSampleRate (44100.0);
    filter.setFrequency (500.0);
    // No render has happened yet, so one update lands on the target without a ramp.
    filter.update();
    EXPECT_EQ (filter.getAppliedFrequency(), 500.0);

    // This render makes later changes ramp. The frequency is already at its target, so no ramp is
    // running when the new one is set.
    renderMono (filter, impulse (64));
    filter.setFrequency (2500.0);

    // 44100 / 64 * 0.03 is 20.67, cut to 20 steps. The 2000 Hz change is thus 100 Hz per update:
    // 600 after the first, 2500 after the last.
    for (int i = 1; i <= 20; ++i)
    {
        filter.update();
        EXPECT_NEAR (filter.getAppliedFrequency(), 500.0 + 100.0 * i, 1.0e-9) << i; // 44100 / 64 * 0.03 -> 20 steps
    }

    // An update past the end of the ramp must stay on the target and not step on to 2600.
    filter.update();
    EXPECT_EQ (filter.getAppliedFrequency(), 2500.0);

    // A new smoothing time acts like a new rate: the state is cleared and changes are
    // immediate again until the next render.
    filter.setSmoothingTime (0.1);
    EXPECT_FALSE (filter.hasProcessed());
    filter.setFrequency (100.0);
    filter.update();
    EXPECT_EQ (filter.getAppliedFrequency(), 100.0);
}

TEST (MultiChannelFilter, WithoutASampleRateEveryChangeIsImmediate)
{
    MultiChannelFilter<SimpleOnePoleSubType> filter;
    // Rendering first rules out the other reason for an immediate change, that nothing has been
    // processed yet. What remains is the sample rate that was not set, even though getSampleRate()
    // has a default.
    renderMono (filter, impulse (64));
    filter.setFrequency (3000.0);
    filter.update();
    EXPECT_EQ (filter.getAppliedFrequency(), 3000.0);
}

TEST (MultiChannelFilter, ModulationMovesTheNormalisedFrequencyAndIsLimited)
{
    MultiChannelFilter<SimpleOnePoleSubType> filter;
    filter.setSampleRate (44100.0);
    filter.setFrequency (10010.0); // the middle of the range
    filter.setQ (2.0);
    juce::AudioBuffer<float> b (1, 64);
    b.clear();

    // The frequency is normalised as (f - 20) / 19980, so 10010 Hz is 0.5. It is multiplied by the
    // factor, the offset is added, and the result is limited to 0 to 1. Row two: 0.5 * 1 + 0.25 =
    // 0.75, and 20 + 0.75 * 19980 = 15005 Hz. Row three reaches 1.5 and is held at 1, which is 20
    // kHz.
    const struct { double factor, offset, gainMod, qMod, frequency, gain, q; } cases[] = {
        { 0.5, 0.0, 1.0, 1.0, 5015.0, 1.0, 2.0 },
        { 1.0, 0.25, 0.5, 2.0, 15005.0, 0.5, 4.0 },
        { 1.0, 1.0, 100.0, 10.0, 20000.0, 18.0, 9.999 },
        { 0.0, 0.0, 1.0, 0.01, 20.0, 1.0, 0.3 },
    };

    // The same filter serves all rows, so the expected values hold only if modulation starts from
    // the set parameters each time, does not accumulate, and acts within the block it comes with
    // instead of ramping.
    for (const auto& c : cases)
    {
        FilterRenderData r (b);
        r.numSamples = 64;
        r.freqModValue = c.factor;
        r.bipolarDelta = c.offset;
        r.gainModValue = c.gainMod;
        r.qModValue = c.qMod;
        filter.render (r);
        EXPECT_NEAR (filter.getAppliedFrequency(), c.frequency, 1.0e-9);
        EXPECT_NEAR (filter.getAppliedGain(), c.gain, 1.0e-12);
        EXPECT_NEAR (filter.getAppliedQ(), c.q, 1.0e-12);
    }
}

TEST (MultiChannelFilter, DisplayShowsTheModeKindAtTheTargets)
{
    // Checks the stage count as well as the five coefficients, since one set can stand for several
    // identical stages in series.
    const auto sameAs = [] (const FilterDataObject::CoefficientSet& set, const juce::IIRCoefficients& c, int stages)
    {
        EXPECT_EQ (set.numStages, stages);

        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ (set.coefficients.coefficients[i], c.coefficients[i]) << i;
    };

    const double fs = 44100.0, f = 2000.0, q = 3.0;
    const auto defaultLowPass = juce::IIRCoefficients::makeLowPass (fs, f);

    // A mode never set draws a low-pass at 1/sqrt 2 (whatever the sub-type).
    MultiChannelFilter<LadderSubType> ladder;
    // Frequency and Q are set but no mode, so the curve must use the frequency and ignore the Q of
    // 3.
    ladder.setFrequency (f);
    ladder.setQ (q);
    sameAs (ladder.getApproximateCoefficients(), defaultLowPass, 1);

    // The ladder draws two stages of a resonant low-pass; svf "Notch" a band-pass.
    ladder.setType (0);
    sameAs (ladder.getApproximateCoefficients(), juce::IIRCoefficients::makeLowPass (fs, f, q), 2);

    MultiChannelFilter<StateVariableFilterSubType> svf;
    svf.setFrequency (f);
    svf.setQ (q);
    svf.setType (StateVariableFilterSubType::Notch);
    // The band-pass is drawn with a fixed Q of 0.7071, not with the Q of 3 set above.
    sameAs (svf.getApproximateCoefficients(), juce::IIRCoefficients::makeBandPass (fs, f, std::sqrt (0.5)), 1);
    // A mode outside the list draws the same curve as a mode that was not set.
    svf.setType (42);
    sameAs (svf.getApproximateCoefficients(), defaultLowPass, 1);

    MultiChannelFilter<StateVariableEqSubType> eq;
    eq.setFrequency (f);
    eq.setQ (q);
    eq.setGain (2.0);
    eq.setType (StateVariableEqSubType::Peak);
    sameAs (eq.getApproximateCoefficients(), juce::IIRCoefficients::makePeakFilter (fs, f, q, 2.0f), 1);

    // The display follows the targets, not the ramp.
    eq.setSampleRate (fs);
    // After a render with a sample rate set, the next change ramps. The applied frequency is then
    // still 2000 Hz, which tells the target and the ramp apart.
    renderMono (eq, impulse (64));
    eq.setFrequency (4000.0);
    sameAs (eq.getApproximateCoefficients(), juce::IIRCoefficients::makePeakFilter (fs, 4000.0, q, 2.0f), 1);

    // The one-pole carries its frequency ratio and mode for its own magnitude curve.
    MultiChannelFilter<SimpleOnePoleSubType> onePole;
    onePole.setFrequency (4410.0);
    onePole.setType (SimpleOnePoleSubType::HP);
    const auto set = onePole.getApproximateCoefficients();
    // These slots do not hold biquad coefficients here: the first is 4410 / 44100 = 0.1 and the
    // second is the mode, 1 for HP. Code that draws the curve has to treat this sub-type
    // separately.
    EXPECT_FLOAT_EQ (set.coefficients.coefficients[0], 0.1f);
    EXPECT_FLOAT_EQ (set.coefficients.coefficients[1], 1.0f);
    // Both are taken at the cutoff. The low-pass gives 0.7071 and the high-pass curve is its
    // complement, 1 - 0.7071 = 0.2929, not the 0.7071 of a usual first-order high-pass.
    EXPECT_NEAR (SimpleOnePoleSubType::getDisplayMagnitude (0.1, 0, 0.1), std::sqrt (0.5), 1.0e-12);
    EXPECT_NEAR (SimpleOnePoleSubType::getDisplayMagnitude (0.1, 1, 0.1), 1.0 - std::sqrt (0.5), 1.0e-12);
}

TEST (MultiChannelFilter, BadSamplesRatesAndChannelCountsGiveNoNaN)
{
    forEachSubType ([] (auto filter)
    {
        filter.setSampleRate (0.0);    // ignored
        filter.setSampleRate (-44100.0);
        EXPECT_EQ (filter.getSampleRate(), 44100.0);
        filter.setType (0);
        filter.setFrequency (1000.0);
        // The top of both ranges, where resonance and gain are most likely to make a state grow.
        filter.setQ (9.999);
        filter.setGain (18.0);

        // NaN and infinite samples are silence before any state: what follows is clean.
        auto x = noise (512, 3);
        // The bad samples come early, so about 480 samples follow in which a state that had taken
        // one in would show it.
        x[10] = std::nanf ("");
        x[20] = std::numeric_limits<float>::infinity();
        x[30] = -std::numeric_limits<float>::infinity();
        const auto y = renderMono (filter, x);
        EXPECT_TRUE (allFinite (y));

        // 0 samples, then 40 channels: the first 16 are filtered, the rest untouched.
        juce::AudioBuffer<float> wide (40, 64);
        wide.clear();
        // Channel 0 is within the 16 that are filtered and channel 20 is beyond them, so the
        // second impulse must come back exactly as written.
        wide.setSample (0, 0, 1.0f);
        wide.setSample (20, 0, 1.0f);
        FilterRenderData none (wide);
        filter.render (none);
        FilterRenderData all (wide);
        all.numSamples = 64;
        filter.render (all);
        // The first full render can change the channel count, which clears the state. The second
        // finds the count settled.
        filter.render (all);
        EXPECT_EQ (filter.getNumChannels(), 16);
        EXPECT_TRUE (filter.hasProcessed()); // the count no longer changes, so no reset
        EXPECT_TRUE (allFinite (wide));
        EXPECT_EQ (wide.getSample (20, 0), 1.0f);

        // Unknown modes neither crash nor produce NaN.
        for (int mode : { 99, -5 })
        {
            filter.setType (mode);
            EXPECT_TRUE (allFinite (renderMono (filter, noise (256, mode + 100))));
        }
    });
}

TEST (MultiChannelFilter, RenderingAllocatesNothing)
{
    MultiChannelFilter<StaticBiquadSubType> biquad;
    MultiChannelFilter<StateVariableEqSubType> eq;
    MultiChannelFilter<MoogFilterSubType> moog;
    juce::AudioBuffer<float> b (2, 512);
    b.clear();

    // Created after the filters and the buffer, so that their own allocations are not counted. The
    // first render of each filter is counted, including its change to two channels.
    test::ScopedAllocationCounter counter;

    for (int i = 0; i < 8; ++i)
    {
        FilterRenderData r (b);
        r.startSample = i * 64;
        r.numSamples = 64;
        // Moving the frequency in each block makes the coefficients be computed again, so that
        // path is covered too.
        biquad.setFrequency (1000.0 + i * 100.0);
        biquad.render (r);
        eq.render (r);
        moog.render (r);
    }

    EXPECT_EQ (counter.getNumAllocations(), 0);
}

namespace
{
juce::AudioBuffer<float> twoChannelNoise (int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);

    for (int c = 0; c < 2; ++c)
    {
        // Seeds 3 and 4 give the channels different noise, so state shared or swapped between them
        // would change the result.
        const auto x = noise (numSamples, 3 + c);
        b.copyFrom (c, 0, x.data(), numSamples);
    }

    return b;
}

/** Two channels of noise through a fresh sub-type, once as a block and once frame by frame. */
template <class SubType>
std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> blockAndFrames (int mode, int numSamples)
{
    const auto input = twoChannelNoise (numSamples);

    auto render = [&] (bool inFrames)
    {
        // Each path gets its own sub-type, so both start from cleared state. The mode, channels
        // and coefficients must be set by hand here, as no wrapper does it.
        SubType subType;
        subType.setMode (mode);
        subType.resetChannels (2);
        subType.computeCoefficients (44100.0, 1200.0, 3.0, 2.0);
        juce::AudioBuffer<float> out (input);

        if (! inFrames)
        {
            // Filters out in place, from sample 0, on both channels.
            subType.processBlock (out, 0, numSamples);
            return out;
        }

        for (int i = 0; i < numSamples; ++i)
        {
            // A frame holds one sample per channel. It is filtered in place, then written back to
            // the same position.
            float frame[2] = { out.getSample (0, i), out.getSample (1, i) };
            subType.processFrame (frame, 2);
            out.setSample (0, i, frame[0]);
            out.setSample (1, i, frame[1]);
        }

        return out;
    };

    return { render (false), render (true) };
}

// Compares exactly, with no tolerance, so a NaN counts as a difference. The sizes come from a, and
// b must be at least as large.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;

    return true;
}
} // namespace

// The sub-types filtered one sample at a time (PerSampleFilter) give the same samples in
// blocks and in frames, and a mode outside a sub-type's list passes both paths untouched.
TEST (FilterSubTypes, PerSampleSubTypesFilterBlocksAndFramesAlikeAndPassUnknownModes)
{
    const int n = 512;

    // filters says whether the mode should change the signal; run renders both paths for a mode
    // and a length.
    struct Case
    {
        const char* name;
        int mode;
        bool filters;
        std::function<std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> (int, int)> run;
    };

    // numModes is the first value past a sub-type's list and -1 the last one before it, so both
    // ends of the mode check are tried.
    const Case cases[] = {
        { "ladder", 0, true, blockAndFrames<LadderSubType> },
        { "allpass", 0, true, blockAndFrames<PhaseAllpassSubType> },
        { "moog", 2, true, blockAndFrames<MoogFilterSubType> },
        { "one_pole LP", SimpleOnePoleSubType::LP, true, blockAndFrames<SimpleOnePoleSubType> },
        { "one_pole HP", SimpleOnePoleSubType::HP, true, blockAndFrames<SimpleOnePoleSubType> },
        { "one_pole past its modes", SimpleOnePoleSubType::numModes, false, blockAndFrames<SimpleOnePoleSubType> },
        { "one_pole -1", -1, false, blockAndFrames<SimpleOnePoleSubType> },
        { "svf LP", StateVariableFilterSubType::LP, true, blockAndFrames<StateVariableFilterSubType> },
        { "svf HP", StateVariableFilterSubType::HP, true, blockAndFrames<StateVariableFilterSubType> },
        { "svf BP", StateVariableFilterSubType::BP, true, blockAndFrames<StateVariableFilterSubType> },
        { "svf Notch", StateVariableFilterSubType::Notch, true, blockAndFrames<StateVariableFilterSubType> },
        { "svf Allpass", StateVariableFilterSubType::Allpass, true, blockAndFrames<StateVariableFilterSubType> },
        { "svf past its modes", StateVariableFilterSubType::numModes, false, blockAndFrames<StateVariableFilterSubType> },
        { "svf -1", -1, false, blockAndFrames<StateVariableFilterSubType> },
    };

    const auto input = twoChannelNoise (n);

    for (const auto& c : cases)
    {
        const auto [block, frames] = c.run (c.mode, n);
        EXPECT_TRUE (sameSamples (block, frames)) << c.name;
        // Comparing two flags with NE works as an exclusive or: a known mode must alter the noise,
        // and an unknown one must return it bit for bit. Without this, two paths that both did
        // nothing would pass the check above.
        EXPECT_NE (sameSamples (block, input), c.filters) << c.name;
    }
}

TEST (FilterSubTypes, EdgesOfTheRanges)
{
    // svf_eq "Peak" at 0 dB passes the signal unchanged.
    {
        MultiChannelFilter<StateVariableEqSubType> eq;
        eq.setSampleRate (44100.0);
        eq.setType (StateVariableEqSubType::Peak);
        eq.setGain (1.0);
        eq.setQ (2.0);
        // The equaliser's coefficients glide, so silence runs through first. Noise sent in
        // straight away could meet coefficients still on their way to the flat setting.
        renderMono (eq, std::vector<float> (4096, 0.0f));
        const auto x = noise (1024, 11);
        const auto y = renderMono (eq, x);

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR (y[i], x[i], 1.0e-6f) << i;
    }

    // The ladder at 20 kHz and 44.1 kHz uses g 0.8.
    {
        LadderSubType ladder;
        ladder.computeCoefficients (44100.0, 20000.0, 1.0, 1.0);
        EXPECT_FLOAT_EQ (ladder.getCutoffCoefficient(), 0.8f);
    }

    // The ring modulator at Q 0.3 passes; at the top of the range it is a full ring modulator.
    {
        MultiChannelFilter<RingmodFilterSubType> ring;
        ring.setSampleRate (44100.0);
        ring.setQ (0.3);
        const auto x = noise (512, 5);
        // Exact equality: at the bottom of the Q range no trace of the carrier may be mixed in,
        // not even rounding.
        EXPECT_EQ (renderMono (ring, x), x);
        RingmodFilterSubType full;
        // Drives the sub-type directly, so no wrapper limits the values. 9.999 is the highest Q
        // the wrapper would pass on.
        full.computeCoefficients (44100.0, 440.0, 9.999, 1.0);
        EXPECT_FLOAT_EQ (full.getMix(), 1.0f);
    }

    // The Moog resonance at Q 9.999 is capped at 4.
    {
        MoogFilterSubType moog;
        moog.computeCoefficients (44100.0, 1000.0, 9.999, 1.0);
        EXPECT_EQ (moog.getResonance(), 4.0);
    }

    // svf at the top of Q keeps a positive damping and stays bounded.
    {
        MultiChannelFilter<StateVariableFilterSubType> svf;
        svf.setType (StateVariableFilterSubType::LP);
        svf.setQ (9.999);
        const auto y = renderMono (svf, impulse (44100));
        // Looks at the last 4100 samples, from about 0.9 s on, when the ringing from the impulse
        // has to be gone.
        EXPECT_LT (rms (y, 40000), 1.0e-3);
    }
}

TEST (FilterSubTypes, RingModulatorPhaseWraps)
{
    MultiChannelFilter<RingmodFilterSubType> ring;
    ring.setSampleRate (44100.0);
    ring.setFrequency (19000.0);
    ring.setQ (9.999);
    // The phase moves by about 2.7 radians per sample, so 200000 samples make some 86000 turns.
    // Without wrapping, it would end near 541000 radians and lose precision on the way.
    renderMono (ring, std::vector<float> (200000, 0.0f));
    EXPECT_GE (ring.getSubType().getPhase(), 0.0);
    EXPECT_LT (ring.getSubType().getPhase(), juce::MathConstants<double>::twoPi);
}

TEST (FilterSubTypes, PhaserAllpassFeedbackStaysBelowOneAndResetSilencesIt)
{
    MultiChannelFilter<PhaseAllpassSubType> phaser;
    phaser.setSampleRate (44100.0);
    phaser.setQ (0.3);
    // Nothing has been rendered yet, so update() takes the new Q to the sub-type in one step.
    phaser.update();
    EXPECT_EQ (phaser.getSubType().getFeedback(), 0.0f);

    phaser.setQ (9.999);
    phaser.update();
    // Strictly below 1, because a loop with a gain of 1 would hold its ringing for ever.
    EXPECT_LT (phaser.getSubType().getFeedback(), 1.0f);

    // At the top of Q the ringing decays instead of growing.
    const auto y = renderMono (phaser, impulse (441000));
    EXPECT_TRUE (allFinite (y));
    // 441000 samples are 10 s. The last 41000 must be less than a tenth as loud as the whole,
    // which holds only if the ringing dies away.
    EXPECT_LT (rms (y, 400000), 0.1 * rms (y, 0));

    // A reset leaves no ringing: silence in gives silence out.
    renderMono (phaser, noise (4096, 9));
    phaser.reset();
    const auto after = renderMono (phaser, std::vector<float> (1024, 0.0f));
    // Exactly 0, since any value left in the state would come through as a small tail.
    EXPECT_EQ (rms (after), 0.0);
}

TEST (FilterSubTypes, BiquadModeChangeClearsItsChannels)
{
    MultiChannelFilter<StaticBiquadSubType> biquad;
    biquad.setType (StaticBiquadSubType::LowPass);
    renderMono (biquad, noise (512, 2));
    // Going away and back ends on the starting mode, so the coefficients match those of the noise
    // run. Only cleared state can then turn silence into exact silence.
    biquad.setType (StaticBiquadSubType::HighPass);
    biquad.setType (StaticBiquadSubType::LowPass);
    const auto after = renderMono (biquad, std::vector<float> (64, 0.0f));
    EXPECT_EQ (rms (after), 0.0);
}

TEST (AttackReleaseCoefficients, FollowsWithinOnePercentInTheGivenTime)
{
    nodeflow::AttackReleaseCoefficients ar (10.0f, 100.0f);

    // Unprepared, the input passes (no oscillation around it).
    EXPECT_EQ (ar.process (0.5f), 0.5f);
    // This also leaves 0.25 as the state, from which the checks after setSampleRate() carry on.
    EXPECT_EQ (ar.process (0.25f), 0.25f);

    ar.setSampleRate (44100.0);
    // 10 ms at 44.1 kHz is 441 samples. The coefficient is the 441st root of 0.01, so after that
    // many samples 1 % of the distance is left. The release of 100 ms takes 4410 samples in the
    // same way.
    EXPECT_DOUBLE_EQ (ar.getAttackCoefficient(), std::exp (std::log (0.01) / 441.0));
    EXPECT_DOUBLE_EQ (ar.getReleaseCoefficient(), std::exp (std::log (0.01) / 4410.0));

    // An input equal to the state leaves it unchanged.
    EXPECT_EQ (ar.process (0.25f), 0.25f);

    // A step up reaches 99 % after 441 samples.
    float y = 0.0f;
    for (int i = 0; i < 441; ++i)
        y = ar.process (1.0f);
    // The step starts at 0.25, so the distance is 0.75 and 1 % of it remains: 1 - 0.0075 = 0.9925.
    EXPECT_NEAR (y, 1.0f - 0.01f * 0.75f, 1.0e-5f);

    ar.setRelease (0.0f);
    // With a release time of 0 a falling input is reached in one sample, here from 0.9925 down to
    // exactly 0.
    EXPECT_EQ (ar.process (0.0f), 0.0f);
    EXPECT_EQ (ar.process (std::nanf ("")), 0.0f);
    ar.setRelease (std::numeric_limits<float>::infinity());
    // An infinite time gives the coefficient 0, the same as no smoothing. The formula alone would
    // tend to 1, which would freeze the state.
    EXPECT_EQ (ar.getReleaseCoefficient(), 0.0);
}
