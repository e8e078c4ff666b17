#include "dsp_library/filters/ButterworthBiquad.h"

#include <gtest/gtest.h>

using namespace quor;

namespace
{
/** The level of a sine of frequency f after the filter, once it has settled. */
double bqSineGain (ButterworthBiquad& f, double fs, double hz)
{
    const int n = (int) fs;
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / fs);

    f.reset();
    f.processSamples (x.data(), n);

    float peak = 0.0f;

    for (int i = n / 2; i < n; ++i)
        peak = juce::jmax (peak, std::abs (x[(size_t) i]));

    return peak;
}
} // namespace

TEST (ButterworthBiquad, SecondOrderButterworthLevels)
{
    // |H| at the corner is 1/sqrt 2; an octave away on the stop side 1/sqrt(1 + 2^4).
    struct Case { bool highPass; double corner, probe, gain; };
    const Case cases[] = {
        { false, 1000.0, 1000.0, std::sqrt (0.5) },  { false, 1000.0, 100.0, 1.0 },
        { false, 1000.0, 2000.0, 1.0 / std::sqrt (1.0 + 16.0) },
        { true, 1000.0, 1000.0, std::sqrt (0.5) },   { true, 1000.0, 10000.0, 1.0 },
        { true, 1000.0, 500.0, 1.0 / std::sqrt (1.0 + 16.0) },
        { true, 30.0, 30.0, std::sqrt (0.5) },
    };

    for (const auto& c : cases)
    {
        ButterworthBiquad f;
        c.highPass ? f.setHighPass (48000.0, c.corner) : f.setLowPass (48000.0, c.corner);
        // The bilinear transform warps the stop side a little; 1% covers it below fs / 20.
        EXPECT_NEAR (bqSineGain (f, 48000.0, c.probe), c.gain, 0.01 * c.gain) << c.highPass << " " << c.corner << " " << c.probe;
    }
}

TEST (ButterworthBiquad, BadSettingsKeepItStable)
{
    ButterworthBiquad f;
    EXPECT_NEAR (bqSineGain (f, 44100.0, 1000.0), 1.0, 1e-4) << "a new filter is a wire (the sampled peak is within 1e-4 of 1)";

    f.setLowPass (44100.0, 8000.0);

    for (double bad : { 0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        f.setLowPass (44100.0, bad);
        f.setLowPass (bad, 1000.0);
    }

    EXPECT_NEAR (bqSineGain (f, 44100.0, 8000.0), std::sqrt (0.5), 0.01) << "bad settings were ignored";

    // At and above Nyquist the design stays just below it: finite and bounded.
    for (double hz : { 22050.0, 30000.0, 1.0e9 })
    {
        f.setLowPass (44100.0, hz);
        const double g = bqSineGain (f, 44100.0, 1000.0);
        EXPECT_TRUE (std::isfinite (g) && g < 1.01) << hz;
    }
}
