// The core DSP modules as scripts use them, at 48 kHz through "processBlock": the biquad's
// modes against scipy (lfilter and freqz of the cookbook coefficients), the sine's spectral
// peak (numpy), the delay's lag (numpy), mono at width 0, the smoother's recursion, and the
// errors and sizes of block processing.

#include "DspTestModules.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/PythonModel.h"
#include "quor_test/UniqueTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quor::dsp_script_test
{
using dsp_test::LibrariesProcessor;

// amplitudeAt and the generated test sines use this rate, while the scripts and the model
// parameters spell out 48000 as text. All of them have to change together, or the measured and
// expected frequencies drift apart.
constexpr double rate = 48000.0;
const juce::String modelScript ("scripting/tests/script_dsp_models.py");

// One import of both packages is tried, and any non-zero exit counts as missing. A machine with
// numpy but no scipy therefore also skips the tests that name only numpy.
bool numpyMissing()
{
    return test::runProgram ({ "/usr/bin/python3", "-c", "import numpy, scipy" }) != 0;
}

// Two pointers in the braces select the vector's iterator-range constructor, so this copies n
// samples and the result outlives the local fixture buffer.
std::vector<float> noise (int n, int seed)
{
    const auto b = test::fixtures::noise (1, n, 1.0f, seed);
    return { b.getReadPointer (0), b.getReadPointer (0) + n };
}

/** The processor with the script's buffers made by an onInit text. */
struct ScriptDsp
{
    // EXPECT rather than ASSERT, since a constructor cannot return early the way ASSERT needs; a
    // failed compile is recorded and the test carries on.
    explicit ScriptDsp (const juce::String& onInit) { EXPECT_TRUE (p.compile (onInit).wasOk()); }

    VariantBuffer& buffer (const juce::String& name)
    {
        auto v = p.eval (name);
        // The caller gets a plain reference to the buffer, so the var that owns a count on it is
        // stored here instead of being released when this function returns.
        keep.add (v);
        auto* b = VariantBuffer::fromVar (v);
        EXPECT_NE (b, nullptr) << name;
        return *b;
    }

    void fill (const juce::String& name, const std::vector<float>& values)
    {
        auto& b = buffer (name);
        // The vector must be exactly as long as the Buffer.create call in the script. A mismatch
        // ends only this function, not the calling test, and leaves the buffer unwritten.
        ASSERT_EQ ((size_t) b.size, values.size());
        std::copy (values.begin(), values.end(), b.getWritePointer());
    }

    std::vector<float> read (const juce::String& name)
    {
        auto& b = buffer (name);
        // A copy is returned, so a result taken here stays as it was when a later processBlock
        // overwrites the buffer in place.
        return std::vector<float> (b.getReadPointer(), b.getReadPointer() + b.size);
    }

    void run (const juce::String& code)
    {
        const auto r = p.execute (code);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
    }

    LibrariesProcessor p;
    // Declared after the processor, so it is destroyed first and lets go of its buffers while the
    // processor still exists.
    juce::Array<juce::var> keep;
};

/** The amplitude of the sine of frequency hz in the last n samples (a whole number of
    cycles: hz and n / rate whole), by projection onto sine and cosine. */
double amplitudeAt (const std::vector<float>& y, double hz, int n)
{
    double s = 0.0, c = 0.0;
    // Only the tail is measured, which leaves out the filter's start-up transient at the front.
    const auto start = y.size() - (size_t) n;

    for (size_t i = start; i < y.size(); ++i)
    {
        const auto w = juce::MathConstants<double>::twoPi * hz * (double) i / rate;
        s += y[i] * std::sin (w);
        c += y[i] * std::cos (w);
    }

    // For y = 0.5 sin(w) over 48000 samples, s is 0.5 * 24000 = 12000 and c is about 0, giving 2 *
    // 12000 / 48000 = 0.5. Combining both sums makes the result independent of the phase shift the
    // filter adds.
    return 2.0 * std::sqrt (s * s + c * c) / (double) n;
}

TEST (DspInstanceScripts, EveryBiquadModeMatchesScipyInTimeAndFrequency)
{
    if (numpyMissing())
        GTEST_SKIP() << "python3-numpy and python3-scipy are missing (scripts/setup.sh installs them)";

    const double frequencies[] = { 50, 150, 400, 700, 1300, 2000, 3500, 6000, 11000, 17000 };
    // One second to settle, then one second to measure. At 48 kHz each whole-number frequency in
    // the list completes whole cycles in that second, as amplitudeAt requires. The sum must equal
    // the 96000 in the sine script below.
    const int settle = 48000, measure = 48000;
    const auto input = noise (4800, 3);

    for (int mode = 0; mode < 7; ++mode)
    {
        SCOPED_TRACE ("mode " + juce::String (mode));
        const juce::String setup = "f.prepareToPlay(48000, 512); f.setParameter(f.Mode, " + juce::String (mode)
                                 + "); f.setParameter(f.Frequency, 1000); f.setParameter(f.Q, 0.8); f.setParameter(f.Gain, 6);";
        juce::StringPairArray params;
        params.set ("mode", juce::String (mode));
        params.set ("fs", "48000");
        params.set ("f", "1000");
        params.set ("q", "0.8");
        params.set ("gain", "6");

        // Noise through the filter against scipy's lfilter of the same coefficients.
        ScriptDsp s ("const var f = Libraries.load(\"biquad\");\n" + setup + "\nconst var l = Buffer.create(4800); const var r = Buffer.create(4800);");
        s.fill ("l", input);
        // Both channels get the same noise, so filter state shared between them would show up as a
        // difference in the right output.
        s.fill ("r", input);
        s.run ("f.processBlock([l, r]);");

        const auto expected = test::runPythonModel (modelScript, "biquad", input, params);
        ASSERT_EQ (expected.size(), input.size());
        const auto left = s.read ("l");
        double worst = 0.0;

        for (size_t i = 0; i < input.size(); ++i)
            worst = juce::jmax (worst, std::abs ((double) left[i] - expected[i]));

        EXPECT_LE (worst, 1.0e-5);
        EXPECT_EQ (s.read ("r"), left) << "both channels run the same filter";

        // Sines through the filter against freqz's magnitudes.
        juce::StringArray at;

        for (auto hz : frequencies)
            at.add (juce::String (hz));

        // Added only now, after the time-domain model has run. The frequencies travel in this
        // parameter, and the model's input is just a single zero.
        params.set ("at", at.joinIntoString (","));
        const auto magnitudes = test::runPythonModel (modelScript, "freqz", { 0.0f }, params);
        ASSERT_EQ (magnitudes.size(), std::size (frequencies));

        for (size_t k = 0; k < std::size (frequencies); ++k)
        {
            // A new processor for each frequency starts the filter without memory of the previous
            // sine.
            ScriptDsp t ("const var f = Libraries.load(\"biquad\");\n" + setup + "\nconst var b = Buffer.create(96000);");
            std::vector<float> sine ((size_t) (settle + measure));

            for (size_t i = 0; i < sine.size(); ++i)
                sine[i] = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequencies[k] * (double) i / rate);

            t.fill ("b", sine);
            t.run ("f.processBlock(b);");
            // Dividing by the input amplitude 0.5 turns the reading into a gain: 0.5 gives 0 dB
            // and 0.25 about -6.02 dB. The floor of -400 replaces JUCE's default of -100 dB, which
            // would clamp very deep attenuation.
            const auto db = juce::Decibels::gainToDecibels (amplitudeAt (t.read ("b"), frequencies[k], measure) / 0.5, -400.0);
            EXPECT_NEAR (db, magnitudes[k], 0.05) << frequencies[k] << " Hz";
        }
    }
}

TEST (DspInstanceScripts, ASineOf1kHzPeaksAt1000Hz)
{
    if (numpyMissing())
        GTEST_SKIP() << "python3-numpy is missing (scripts/setup.sh installs it)";

    ScriptDsp s ("const var s = Libraries.load(\"sine\"); s.prepareToPlay(48000, 512);\n"
                 "s.setParameter(s.Frequency, 1000); const var b = Buffer.create(48000);");
    s.run ("s.processBlock(b);");
    const auto signal = s.read ("b");

    const auto dir = test::createUniqueTemporaryFolder ("dspsine");
    // The guard holds its own copy of the path and also runs when an ASSERT below leaves the test
    // early.
    const juce::ScopeGuard removeDir { [dir] { dir.deleteRecursively(); } };
    const auto file = dir.getChildFile ("sine.f32");
    // Raw 32-bit floats without a header, so the sample rate has to be passed on the command line.
    ASSERT_TRUE (file.replaceWithData (signal.data(), signal.size() * sizeof (float)));

    const auto script = juce::File (QUOR_SCRIPT_CORPUS).getParentDirectory().getChildFile ("script_module_models.py");
    juce::String output;
    ASSERT_EQ (test::runProgram ({ "/usr/bin/python3", script.getFullPathName(), "peaks", file.getFullPathName(), "48000", "1" }, &output), 0) << output;
    EXPECT_NEAR (output.trim().getDoubleValue(), 1000.0, 0.5) << output;

    float peak = 0.0f;

    for (auto v : signal)
        peak = juce::jmax (peak, std::abs (v));

    // At 1000 Hz a cycle is 48 samples, so a sine starting at phase zero has its crest exactly on
    // sample 12.
    EXPECT_NEAR (peak, 1.0f, 1.0e-3f) << "amplitude 1 at creation";
}

TEST (DspInstanceScripts, ADelayOf10msLagsBy480SamplesAfterItsFade)
{
    if (numpyMissing())
        GTEST_SKIP() << "python3-numpy is missing (scripts/setup.sh installs it)";

    const int n = 9600;
    const auto input = noise (n, 8);
    ScriptDsp s ("const var d = Libraries.load(\"delay\"); d.prepareToPlay(48000, 512);\n"
                 "d.setParameter(d.DelayTime, 10); const var l = Buffer.create(9600); const var r = Buffer.create(9600);");
    s.fill ("l", input);
    s.fill ("r", input);
    s.run ("d.processBlock([l, r]);");

    auto both = input;
    const auto left = s.read ("l");
    // The model receives one signal: the input followed by the output, with n marking where the
    // second half begins.
    both.insert (both.end(), left.begin(), left.end());

    juce::StringPairArray params;
    params.set ("n", juce::String (n));
    params.set ("from", "2048"); // past the 1024-sample cross-fade
    params.set ("maxlag", "1000");
    const auto lag = test::runPythonModel (modelScript, "bestlag", both, params);
    ASSERT_EQ (lag.size(), 2u);
    // 10 ms * 48 samples per ms = 480.
    EXPECT_EQ (lag[0], 480.0);
    EXPECT_GT (lag[1], 0.999) << "the delayed signal is the input";
    EXPECT_EQ (s.read ("r"), left);
}

TEST (DspInstanceScripts, WidthZeroIsMonoAndTheSmootherFollowsItsRecursion)
{
    ScriptDsp s ("const var w = Libraries.load(\"stereo\"); w.prepareToPlay(48000, 512); w.setParameter(w.Width, 0);\n"
                 "const var m = Libraries.load(\"ms_encoder\"); m.prepareToPlay(48000, 512); m.setParameter(m.Width, 0);\n"
                 "const var sm = Libraries.load(\"smoother\"); sm.prepareToPlay(48000, 512); sm.setParameter(sm.SmoothingTime, 200);\n"
                 "const var l = Buffer.create(2048); const var r = Buffer.create(2048); const var step = Buffer.create(4000);");

    for (const auto* module : { "w", "m" })
    {
        // Refilled for each module because processing is in place and the previous pass left both
        // sides equal. The two seeds make the sides differ beforehand.
        s.fill ("l", noise (2048, 1));
        s.fill ("r", noise (2048, 2));
        s.run (juce::String (module) + ".processBlock([l, r]);");
        EXPECT_EQ (s.read ("l"), s.read ("r")) << module;
    }

    s.fill ("step", std::vector<float> (4000, 1.0f));
    s.run ("sm.processBlock(step);");
    const auto smoothed = s.read ("step");

    // 200 ms becomes 1000 / 200 = 5 Hz, so x = exp(-2 pi * 5 / 48000), about 0.999346, and a0 is
    // about 0.000654.
    const float x = std::exp (-6.2831855f * (1000.0f / 200.0f) / 48000.0f);
    const float a0 = 1.0f - x, b0 = -x;
    float y = 0.0f;

    for (size_t i = 0; i < smoothed.size(); ++i)
    {
        // b0 is negative, so subtracting b0 * y adds x * y. With a constant input of 1 the first
        // value is a0, and after n steps y = 1 - x^n.
        y = 1.0f * a0 - b0 * y;
        ASSERT_NEAR (smoothed[i], y, 1.0e-6f) << i;
    }

    // After 4000 steps x^4000 is about 0.073, so the last value is near 0.927.
    EXPECT_GT (smoothed.back(), 0.9f);
}

TEST (DspInstanceScripts, BlockProcessingRaisesItsErrorsAndTakesAnyLength)
{
    ScriptDsp s ("const var d = Libraries.load(\"smoothed_gainer\");\n"
                 "const var a = Buffer.create(8); const var b = Buffer.create(9);");

    // The order matters: the first row needs an unprepared module, and the second prepares it for
    // all the rows after it.
    const std::pair<const char*, const char*> errors[] = {
        { "d.processBlock(a);", DspInstance::notPreparedText },
        { "d.prepareToPlay(48000, 512); d.processBlock([a, 3]);", DspInstance::notABufferText },
        { "d.processBlock([a, b]);", DspInstance::sizeMismatchText },
        { "d.processBlock([a, a, a]);", DspInstance::tooManyBuffersText },
        { "d.processBlock(5);", DspInstance::notBuffersText },
    };

    for (const auto& [code, text] : errors)
    {
        // Calls execute directly, since run would report the expected failure as a test failure.
        const auto r = s.p.execute (code);
        ASSERT_TRUE (r.failed()) << code;
        EXPECT_TRUE (r.getErrorMessage().contains (text)) << code << ": " << r.getErrorMessage();
    }

    // No buffers, empty buffers and buffers far longer than the prepared block all work.
    s.run ("const var empty = Buffer.create(0); const var big = Buffer.create(100000);\n"
           "d.setParameter(d.FastMode, 0); d.setParameter(d.Gain, 0.5); d.setParameter(d.SmoothingTime, 0);");
    EXPECT_EQ (s.p.eval ("d.processBlock([])").toString(), "1");
    EXPECT_EQ (s.p.eval ("d.processBlock(empty)").toString(), "1");
    s.fill ("big", std::vector<float> (100000, 1.0f));
    EXPECT_EQ (s.p.eval ("d.processBlock([big, big])").toString(), "1") << "one buffer twice is the same channel twice";
    const auto big = s.read ("big");
    // The gain of 0.5 is applied once per listed channel to the same memory: 1 * 0.5 * 0.5 = 0.25.
    // With a smoothing time of 0 the first sample is already at full gain, with no ramp.
    EXPECT_FLOAT_EQ (big.front(), 0.25f);
    EXPECT_FLOAT_EQ (big.back(), 0.25f);

    // Bad parameter values change nothing.
    s.run ("d.setParameter(d.Gain, 1e308); d.setParameter(d.Gain, Math.sqrt(-1)); d.setParameter(d.Gain, 1 / 0);\n"
           "d.setParameter(d.Gain, \"2\"); d.setParameter(40, 2); d.setParameter(-1, 2);");
    // The 0.5 was set before the big buffer was processed. The calls above go through run, so they
    // must also raise no script error; 1e308 is finite as a double but too large for a float.
    EXPECT_EQ ((double) s.p.eval ("d.getParameter(d.Gain)"), 0.5);
}

} // namespace quor::dsp_script_test
