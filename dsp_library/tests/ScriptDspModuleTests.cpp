// The small DSP modules that scripts load: real-time safety of every module, the
// Butterworth creation state of the biquad, allpass laws, silence for bad samples, the
// smoothers' treatment of bad times, the meter's laws, noise statistics and glitches.

#include "dsp_library/script_dsp/AdditiveSynthesiser.h"
#include "dsp_library/script_dsp/Allpass.h"
#include "dsp_library/script_dsp/Biquad.h"
#include "dsp_library/script_dsp/Delay.h"
#include "dsp_library/script_dsp/GlitchCreator.h"
#include "dsp_library/script_dsp/MidSideEncoder.h"
#include "dsp_library/script_dsp/NoiseGenerator.h"
#include "dsp_library/script_dsp/PeakMeter.h"
#include "dsp_library/script_dsp/SignalSmoother.h"
#include "dsp_library/script_dsp/SineGenerator.h"
#include "dsp_library/script_dsp/SmoothedGainer.h"
#include "dsp_library/script_dsp/StereoWidener.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/LockCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace script_dsp_test
{
using namespace quor::ScriptingDsp;
using quor::DspBaseObject;

// Two equally long channels, silent until filled, with the pointer array that processBlock takes.
struct Stereo
{
    explicit Stereo (int n) : l ((size_t) n), r ((size_t) n) {}

    float* channels[2];
    std::vector<float> l, r;

    // The pointers are set again on each call, so they stay right after l or r has been assigned
    // new contents. Before the first call the array is uninitialised.
    float** data()
    {
        channels[0] = l.data();
        channels[1] = r.data();
        return channels;
    }

    // One generator feeds both channels in turn, so they differ from each other, while the same
    // seed gives the same block again. Values lie from -1 up to, but not including, 1.
    void fillNoise (int seed)
    {
        juce::Random rng (seed);

        for (size_t i = 0; i < l.size(); ++i)
        {
            l[i] = rng.nextFloat() * 2.0f - 1.0f;
            r[i] = rng.nextFloat() * 2.0f - 1.0f;
        }
    }
};

// One way to set up a module for the tests that run over the whole table: make gives a fresh
// instance, so no state passes from one test to another, and the tests call activate after
// prepareToPlay.
struct ModuleRow
{
    const char* name;
    std::function<std::unique_ptr<DspBaseObject>()> make;
    std::function<void (DspBaseObject&)> activate; // settings that make it do work
};

const std::vector<ModuleRow>& allModules()
{
    // Built once, at the first call. The smoothed gainer appears twice because its parameter 2
    // chooses between two processing paths. The name "peak_meter" is also compared in the
    // non-finite test, so both places must change together.
    static const std::vector<ModuleRow> rows {
        { "delay", [] { return std::make_unique<Delay>(); }, [] (DspBaseObject& m) { m.setParameter (0, 12.5f); } },
        { "smoother", [] { return std::make_unique<SignalSmoother>(); }, [] (DspBaseObject& m) { m.setParameter (0, 50.0f); } },
        { "smoothed_gainer (fast)", [] { return std::make_unique<SmoothedGainer>(); }, [] (DspBaseObject& m) { m.setParameter (0, 0.25f); } },
        { "smoothed_gainer (slow)", [] { return std::make_unique<SmoothedGainer>(); },
          [] (DspBaseObject& m) { m.setParameter (2, 0.0f); m.setParameter (0, 0.25f); } },
        { "stereo", [] { return std::make_unique<StereoWidener>(); }, [] (DspBaseObject& m) { m.setParameter (0, 0.8f); m.setParameter (1, 1.0f); } },
        { "sine", [] { return std::make_unique<SineGenerator>(); },
          [] (DspBaseObject& m) { m.setParameter (4, 30.0f); m.setParameter (1, 880.0f); m.setParameter (3, 0.5f); } },
        { "noise", [] { return std::make_unique<NoiseGenerator>(); }, [] (DspBaseObject& m) { m.setParameter (0, 0.5f); } },
        { "allpass", [] { return std::make_unique<Allpass>(); },
          [] (DspBaseObject& m) { m.setParameter (2, 20.0f); m.setParameter (0, 3.0f); m.setParameter (1, 7.0f); } },
        { "ms_encoder", [] { return std::make_unique<MidSideEncoder>(); }, [] (DspBaseObject& m) { m.setParameter (0, 1.5f); } },
        { "peak_meter", [] { return std::make_unique<PeakMeter>(); }, [] (DspBaseObject& m) { m.setParameter (1, 1.0f); } },
        { "additive_synth", [] { return std::make_unique<AdditiveSynthesiser>(); },
          [] (DspBaseObject& m) { for (int k = 0; k < 6; ++k) m.setParameter (k, 0.1f * (float) k); } },
        { "glitch_creator", [] { return std::make_unique<GlitchCreator>(); }, [] (DspBaseObject& m) { m.setParameter (1, 0.0f); } },
        { "biquad", [] { return std::make_unique<Biquad>(); },
          [] (DspBaseObject& m) { m.setParameter (3, 4.0f); m.setParameter (0, 800.0f); m.setParameter (2, 6.0f); } },
    };

    return rows;
}

TEST (ScriptDspModules, ProcessBlockNeitherAllocatesNorLocksInAnyModule)
{
    for (const auto& row : allModules())
    {
        SCOPED_TRACE (row.name);
        auto m = row.make();
        m->prepareToPlay (48000.0, 512);
        row.activate (*m);

        Stereo block (512);
        // The counters below live for one round only, so their results are added up here and
        // checked after the loop.
        int numAllocations = 0, numLocks = 0;

        // 200 rounds of a stereo and a mono block are 204800 samples, over four seconds at 48 kHz,
        // which gives work that happens only now and then a chance to be counted.
        for (int i = 0; i < 200; ++i)
        {
            // The noise is written before the counters exist, so that only the three processBlock
            // calls are measured.
            block.fillNoise (i);
            const quor::test::ScopedAllocationCounter allocations;
            const quor::test::ScopedLockCounter locks;
            m->processBlock (block.data(), 2, 512);
            m->processBlock (block.data(), 1, 512); // mono blocks take the same paths
            // A block of no samples is a valid call and must not allocate or lock either.
            m->processBlock (block.data(), 2, 0);
            numAllocations += allocations.getNumAllocations();
            numLocks += locks.getNumLocks();
        }

        EXPECT_EQ (numAllocations, 0);
        EXPECT_EQ (numLocks, 0);

        for (float s : block.l)
            ASSERT_TRUE (std::isfinite (s));
    }
}

TEST (ScriptDspModules, NonFiniteSamplesCountAsSilenceBeforeAnyRecursiveState)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const auto& row : allModules())
    {
        SCOPED_TRACE (row.name);
        auto m = row.make();
        m->prepareToPlay (48000.0, 256);
        row.activate (*m);

        Stereo block (256);
        // The noise comes first, as it would overwrite the bad samples planted next. Both channels
        // get some, at different positions.
        block.fillNoise (1);
        block.l[10] = nan;
        block.r[20] = inf;
        block.l[30] = -inf;
        m->processBlock (block.data(), 2, 256);

        // The meter passes its input on unchanged (and skips bad samples in its readings);
        // every other module's output and state stay finite.
        const bool passesInput = juce::String (row.name) == "peak_meter";

        // The first round checks the block that held the bad samples. The later ones get clean
        // noise, so a non-finite output there could only come from state the module kept, such as
        // a filter's feedback.
        for (int b = 0; b < 40 && ! passesInput; ++b)
        {
            for (size_t i = 0; i < block.l.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (block.l[i]) && std::isfinite (block.r[i])) << "block " << b << " sample " << i;
            }

            block.fillNoise (b + 2);
            m->processBlock (block.data(), 2, 256);
        }

        // Read for the meter too: its levels are parameters, so a NaN that got into a reading
        // would show here.
        for (int p = 0; p < m->getNumParameters(); ++p)
            EXPECT_TRUE (std::isfinite (m->getParameter (p))) << "parameter " << p;
    }
}

TEST (ScriptDspModules, BiquadStartsAsTheButterworthLowPassAt20kHz)
{
    Biquad b;
    // The bilinear transform of a second-order low-pass: c is about 0.1471 and a0 about 0.8132, so
    // b1 is 1.6265, a1 1.5913 and a2 0.6617. The gain at DC is 4 * a0 / (1 + a1 + a2) = 1.
    const double c = 1.0 / std::tan (juce::MathConstants<double>::pi * 20000.0 / 44100.0);
    const double a0 = 1.0 / (1.0 + std::sqrt (2.0) * c + c * c);
    // A copy taken before prepareToPlay, so it still holds the creation state when the designed
    // coefficients are compared with it.
    const auto k = b.getCoefficients();

    EXPECT_NEAR (k.b0, a0, 1.0e-7);
    EXPECT_NEAR (k.b1, 2.0 * a0, 1.0e-7);
    EXPECT_NEAR (k.b2, a0, 1.0e-7);
    EXPECT_NEAR (k.a1, 2.0 * a0 * (1.0 - c * c), 1.0e-7);
    EXPECT_NEAR (k.a2, a0 * (1.0 - std::sqrt (2.0) * c + c * c), 1.0e-7);

    // A prepare designs the cookbook filter of the settings (Q 1 is no Butterworth).
    b.prepareToPlay (44100.0, 64);
    EXPECT_GT (std::abs (b.getCoefficients().a2 - k.a2), 1.0e-4);

    // Parameters are held in range: the mode rounds, the frequency stays below Nyquist.
    b.setParameter (3, 2.6f);
    EXPECT_EQ (b.getParameter (3), 3.0f);
    b.setParameter (3, 99.0f);
    EXPECT_EQ (b.getParameter (3), (float) (Biquad::numModes - 1));
    // The limit follows the prepared sample rate: 0.49 * 44100 = 21609 Hz.
    b.setParameter (0, 1.0e30f);
    EXPECT_FLOAT_EQ (b.getParameter (0), (float) (0.49 * 44100.0));
    b.setParameter (1, 0.0f);
    EXPECT_GT (b.getParameter (1), 0.0f);
}

/** The impulse response of the allpass for one channel delay d. */
std::vector<double> allpassImpulse (float d, int n)
{
    Allpass a;
    a.prepareToPlay (48000.0, n);
    a.setParameter (0, d);
    Stereo block (n);
    // A single 1 at sample 0 makes the output the impulse response itself. The delay has to be in
    // force by then, because the sums taken from the response assume one fixed filter.
    block.l[0] = 1.0f;
    a.processBlock (block.data(), 1, n);
    // Widened to double so that the sums over thousands of samples do not gather float rounding.
    return std::vector<double> (block.l.begin(), block.l.end());
}

TEST (ScriptDspModules, AllpassKeepsTheEnergyAndDelaysLowFrequenciesByItsDelay)
{
    for (float d : { 0.0f, 0.5f, 2.5f, 10.0f })
    {
        SCOPED_TRACE (d);
        const auto h = allpassImpulse (d, 8192);
        double energy = 0.0, sum = 0.0, moment = 0.0;

        for (size_t i = 0; i < h.size(); ++i)
        {
            energy += h[i] * h[i];
            sum += h[i];
            // The sum of i * h[i] over the sum of h[i] is the group delay at DC. A plain delay of
            // two samples has its only 1 at i = 2, which gives 2 / 1 = 2; the fractional delays
            // spread over many samples but keep the same mean.
            moment += (double) i * h[i];
        }

        EXPECT_NEAR (energy, 1.0, 1.0e-5) << "an allpass keeps the energy of the impulse";
        EXPECT_NEAR (sum, 1.0, 1.0e-5) << "gain 1 at DC";
        EXPECT_NEAR (moment / sum, (double) d, 1.0e-3) << "the group delay at DC is the delay";
    }

    // A delay change glides over the smoothing time instead of jumping.
    Allpass a;
    a.prepareToPlay (48000.0, 64);
    // The smoothing time is set before the delay, so that the change to 5 already falls under it.
    a.setParameter (2, 10.0f);
    a.setParameter (0, 5.0f);
    Stereo block (64);
    block.fillNoise (3);
    // processBlock works in place, so the right channel is copied before the call to have
    // something to compare with.
    const auto right = block.r;
    a.processBlock (block.data(), 2, 64);
    EXPECT_EQ (a.getParameter (0), 5.0f);
    EXPECT_EQ (a.getParameter (1), 0.0f);
    EXPECT_EQ (block.r, right) << "the right delay is 0: unchanged";
}

TEST (ScriptDspModules, NegativeAndNonFiniteSmoothingTimesLeaveTheSmoothersInactive)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (float t : { -200.0f, nan, 0.0f })
    {
        SCOPED_TRACE (t);
        SignalSmoother s;
        s.setParameter (0, 50.0f);
        // A valid 50 is set first, so the bad time has to replace it with 0; were the bad value
        // just dropped, 50 would be read back.
        s.setParameter (0, t);
        s.prepareToPlay (48000.0, 128);
        EXPECT_EQ (s.getParameter (0), 0.0f);

        Stereo block (128);
        block.fillNoise (5);
        const auto input = block.l;
        s.processBlock (block.data(), 2, 128);
        EXPECT_EQ (block.l, input) << "an inactive smoother passes the signal unchanged";

        SmoothedGainer g;
        g.setParameter (2, 0.0f); // the smoother path
        g.setParameter (1, t);
        g.setParameter (0, 0.5f);
        g.prepareToPlay (48000.0, 128);
        // The block still holds the input, since the inactive smoother above left it unchanged.
        // That is why the expected output is half of input from the first sample on.
        g.processBlock (block.data(), 2, 128);

        for (size_t i = 0; i < block.l.size(); ++i)
            ASSERT_FLOAT_EQ (block.l[i], 0.5f * input[i]) << "the gain jumps instead of growing without bound";
    }
}

TEST (ScriptDspModules, PeakMeterFollowsItsDecayLawsPerChannelOrTogether)
{
    PeakMeter m;
    m.setParameter (PeakMeter::EnableRMS, 1.0f);
    m.prepareToPlay (48000.0, 4);

    Stereo block (4);
    // The left peak of 1 comes from the negative sample, so levels are measured on absolute
    // values.
    block.l = { 0.5f, -1.0f, 0.25f, std::numeric_limits<float>::quiet_NaN() };
    block.r = { 0.1f, 0.1f, -0.1f, 0.1f };
    m.processBlock (block.data(), 2, 4);

    // The NaN is left out of the divisor as well as the sum: sqrt (1.3125 / 3) is about 0.6614,
    // where a divisor of 4 would give 0.5728. The reading starts at 0 and moves half-way to the
    // new value, so it shows 0.3307.
    const auto rmsLeft = std::sqrt ((0.25 + 1.0 + 0.0625) / 3.0); // the NaN is skipped
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 1.0f);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelRight), 0.1f);
    EXPECT_NEAR (m.getParameter (PeakMeter::RMSLevelLeft), 0.5 * rmsLeft, 1.0e-6);
    EXPECT_NEAR (m.getParameter (PeakMeter::RMSLevelRight), 0.5 * 0.1, 1.0e-6);
    EXPECT_TRUE (std::isnan (block.l[3])) << "the meter does not touch the audio";

    // A quiet block: the peak decays by 0.3, the RMS moves half-way.
    block.l = { 0.0f, 0.0f, 0.0f, 0.0f };
    m.processBlock (block.data(), 2, 4);
    // Silence lets the old peak of 1 fall to 1 * 0.3, and the RMS goes from 0.3307 half-way to 0,
    // which is 0.1654.
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 0.3f);
    EXPECT_NEAR (m.getParameter (PeakMeter::RMSLevelLeft), 0.25 * rmsLeft, 1.0e-6);

    // Writes to the levels are ignored; out-of-range factors are held to 0..1.
    m.setParameter (PeakMeter::PeakLevelLeft, 9.0f);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 0.3f);
    // With the factor held to 1 the old left peak of 0.3 no longer falls, so the 0.7 in the next
    // block has to win against it.
    m.setParameter (PeakMeter::PeakDecayFactor, 3.0f);
    EXPECT_EQ (m.getParameter (PeakMeter::PeakDecayFactor), 1.0f);

    // Stereo mode off measures both channels together.
    m.setParameter (PeakMeter::StereoMode, 0.0f);
    block.l = { 0.2f, 0.0f, 0.0f, 0.0f };
    // The louder sample is in the right channel only; the left level can reach 0.7 only if both
    // are measured together.
    block.r = { 0.0f, -0.7f, 0.0f, 0.0f };
    m.processBlock (block.data(), 2, 4);
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), m.getParameter (PeakMeter::PeakLevelRight));
    EXPECT_FLOAT_EQ (m.getParameter (PeakMeter::PeakLevelLeft), 0.7f);
}

TEST (ScriptDspModules, NoiseIsUniformAfterItsFadeIn)
{
    NoiseGenerator n;
    // The fade-in is ready before any prepareToPlay: 882 samples are 20 ms at 44.1 kHz.
    EXPECT_EQ (n.getGainRamp().stepsLeft, 882);
    EXPECT_FLOAT_EQ (n.getGainRamp().step, 1.0f / 882.0f);

    n.prepareToPlay (44100.0, 1024);
    Stereo block (1024);
    // This block uses up the whole fade, 882 of its 1024 samples, so the statistics below see
    // noise at full gain.
    n.processBlock (block.data(), 2, 1024);

    // The ramp adds its float step once a sample, so after hundreds of steps its gain differs
    // from i / 882 by the rounding of those additions (up to some 1e-5).
    for (int i = 0; i < 882; ++i)
        ASSERT_LE (std::abs (block.l[(size_t) i]), (float) i / 882.0f + 1.0e-4f) << i;

    double sum = 0.0, squares = 0.0;
    int count = 0;

    for (int b = 0; b < 100; ++b)
    {
        // The block is not cleared between calls, so the bound of 1 holds only if the generator
        // replaces its contents instead of adding to them.
        n.processBlock (block.data(), 2, 1024);

        for (float s : block.r)
        {
            ASSERT_LE (std::abs (s), 1.0f);
            sum += s;
            squares += (double) s * s;
            ++count;
        }
    }

    // 102400 uniform samples have a mean with a standard error near 0.0018, so the tolerance of
    // 0.01 leaves over five of them.
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    EXPECT_NEAR (squares / count, 1.0 / 3.0, 0.01) << "the variance of uniform noise in -1..1";
    EXPECT_NE (block.l, block.r) << "each channel draws its own values";
}

TEST (ScriptDspModules, AdditiveSynthesiserPlaysItsHarmonicsAtItsFixedPitch)
{
    AdditiveSynthesiser a;
    // Parameter k is the level of harmonic k + 1, counted from the fundamental at 0.
    a.setParameter (2, 1.0f);  // the third harmonic only
    a.setParameter (0, 5.0f);  // held to 1
    a.setParameter (0, 0.0f);
    EXPECT_EQ (a.getParameter (2), 1.0f);

    Stereo block (20000);
    // No prepareToPlay comes before this: the phase moves by a fixed 0.03 radians a sample, so the
    // fundamental repeats about every 209 samples at whatever rate the output is played.
    a.processBlock (block.data(), 2, 20000);

    // Once the gain has settled the output is sin (3 phase) with phase = 0.03 n.
    for (int i = 15000; i < 20000; ++i)
        ASSERT_NEAR (block.l[(size_t) i], std::sin (3.0 * std::fmod (0.03 * i, juce::MathConstants<double>::twoPi)), 1.0e-4) << i;

    EXPECT_EQ (block.l, block.r);
}

TEST (ScriptDspModules, GlitchesRepeatRecentSegmentsAndStopWhenDisabled)
{
    GlitchCreator g;
    g.prepareToPlay (48000.0, 512);
    const int n = 48000 * 4;
    // The ramp rises with each sample and its steps are far above float rounding, so a value names
    // the one moment it comes from. The checks for delay and repetition below rest on this.
    std::vector<float> ramp ((size_t) n);

    for (int i = 0; i < n; ++i)
        ramp[(size_t) i] = (float) i / (float) n;

    auto out = ramp;
    bool sawGlitch = false;

    for (int start = 0; start < n; start += 512)
    {
        float* ch[1] = { out.data() + start };
        g.processBlock (ch, 1, juce::jmin (512, n - start));
        // Asked after each block, because a glitch may have ended again by the end of the run.
        sawGlitch = sawGlitch || g.isGlitching();
    }

    EXPECT_TRUE (sawGlitch);

    // Every output sample is an input sample of the same time or before, and some come
    // again: repeated segments of at least 10 ms (480 samples).
    int repeatedRun = 0, longestRepeat = 0;
    std::set<float> seen;

    for (int i = 0; i < n; ++i)
    {
        ASSERT_LE (out[(size_t) i], ramp[(size_t) i]) << i;
        // The look-up has to come before the insert, or each sample would count as its own repeat.
        // An output a b c b c d gives runs of 0 0 0 1 2 0, so the longest is 2.
        repeatedRun = seen.count (out[(size_t) i]) > 0 ? repeatedRun + 1 : 0;
        longestRepeat = juce::jmax (longestRepeat, repeatedRun);
        seen.insert (out[(size_t) i]);
    }

    EXPECT_GE (longestRepeat, 480);

    g.setParameter (0, 0.0f);
    // Disabling ends a running glitch at once, before another block is processed.
    EXPECT_FALSE (g.isGlitching());
    auto passed = ramp;

    for (int start = 0; start < n; start += 512)
    {
        float* ch[1] = { passed.data() + start };
        g.processBlock (ch, 1, juce::jmin (512, n - start));
    }

    EXPECT_EQ (passed, ramp) << "disabled, the signal passes unchanged";
}

TEST (ScriptDspModules, ModulesNameTheirParametersAsConstants)
{
    // Filled by emplace_back in a lambda because an initialiser list would have to copy the unique
    // pointers.
    const std::vector<std::pair<std::unique_ptr<DspBaseObject>, juce::StringArray>> rows = [] {
        std::vector<std::pair<std::unique_ptr<DspBaseObject>, juce::StringArray>> r;
        r.emplace_back (std::make_unique<SmoothedGainer>(), juce::StringArray { "Gain", "SmoothingTime", "FastMode", "TargetValue" });
        r.emplace_back (std::make_unique<StereoWidener>(), juce::StringArray { "Width", "PseudoStereoAmount" });
        r.emplace_back (std::make_unique<Allpass>(), juce::StringArray { "DelayLeft", "DelayRight", "SmoothingTime" });
        r.emplace_back (std::make_unique<AdditiveSynthesiser>(), juce::StringArray {});
        return r;
    }();

    for (const auto& [m, names] : rows)
    {
        ASSERT_EQ (m->getNumConstants(), names.size());

        for (int i = 0; i < names.size(); ++i)
        {
            char buffer[64] = {};
            // The size goes in as the room in the buffer and comes back as the length of the name
            // without its terminator, so it is set afresh for each constant.
            int size = (int) sizeof (buffer);
            m->getConstantId (i, buffer, size);
            EXPECT_EQ (juce::String (buffer), names[i]);
            EXPECT_EQ (size, names[i].length());

            int value = -1;
            EXPECT_TRUE (m->getConstant (i, value));
            // The value of a constant is the index of the parameter it names, so the order of the
            // names in the table matters.
            EXPECT_EQ (value, i);
        }

        // A small buffer gets the name cut, still terminated.
        if (names.size() > 0)
        {
            // Filled with x so that a missing terminator would show. "Gain" needs five bytes, so
            // four hold "Gai" and the 0.
            char small[4] = { 'x', 'x', 'x', 'x' };
            int size = 4;
            m->getConstantId (0, small, size);
            EXPECT_EQ (size, 3);
            EXPECT_EQ (small[3], 0);
        }
    }

    // The additive synthesiser has six parameters but no names: no constants.
    AdditiveSynthesiser a;
    EXPECT_EQ (a.getNumParameters(), 6);
    int v = -1;
    EXPECT_TRUE (a.getConstant (5, v)) << "the base's integer form answers for parameter indexes";
    EXPECT_FALSE (a.getConstant (6, v));
}

} // namespace script_dsp_test
