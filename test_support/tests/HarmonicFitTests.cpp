#include "quor_test/HarmonicFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr double twoPi = 6.283185307179586;

TEST (HarmonicFit, FindsTheFrequencyAndTheLevelOfWhatIsNotTheTone)
{
    // A sine of amplitude 0.5 (power 0.125) a few cents off the guess, plus what is known:
    // white noise of a set power, or a third harmonic of a set level.
    struct Row { double noisePower; double thirdHarmonic; int fittedHarmonics; double expectedDb; };
    const Row rows[] = {
        { 1.25e-6, 0.0, 1, -50.0 },    // noise 50 dB below the sine
        { 1.25e-9, 0.0, 1, -80.0 },
        { 0.0, 0.01, 1, -40.0 },       // a harmonic at 1 % of the fundamental counts as distortion...
        { 0.0, 0.01, 3, -200.0 },     // ...unless the fit takes it as the tone's own
    };

    constexpr double rate = 48000.0, f = 1003.7;
    constexpr size_t n = 16384;

    for (const auto& r : rows)
    {
        std::mt19937 random (7);
        std::normal_distribution<double> noise (0.0, std::sqrt (r.noisePower));
        std::vector<float> x (n);

        for (size_t i = 0; i < n; ++i)
            x[i] = (float) (0.5 * std::sin (twoPi * f * (double) i / rate + 0.3) + 0.5 * r.thirdHarmonic * std::sin (twoPi * 3 * f * (double) i / rate)
                            + (r.noisePower > 0.0 ? noise (random) : 0.0));

        const auto fit = quor::test::fitHarmonics (x.data(), n, rate, 1000.0, r.fittedHarmonics);
        EXPECT_NEAR (fit.centsFrom (f), 0.0, 0.001) << r.noisePower << " " << r.fittedHarmonics;

        if (r.expectedDb > -150.0)
            EXPECT_NEAR (fit.noiseAndDistortionDb, r.expectedDb, 0.5) << r.noisePower << " " << r.fittedHarmonics;
        else
            EXPECT_LT (fit.noiseAndDistortionDb, -110.0) << "only float rounding is left";
    }
}

TEST (HarmonicFit, TheSpeechLikeToneHoldsItsHarmonicsAndNothingElse)
{
    constexpr double rate = 44100.0;
    const auto tone = quor::test::harmonicTone (150.0, 20, rate, 16384);
    const auto fit = quor::test::fitHarmonics (tone.data(), tone.size(), rate, 150.0, 20);
    EXPECT_NEAR (fit.centsFrom (150.0), 0.0, 0.001);
    EXPECT_LT (fit.noiseAndDistortionDb, -100.0) << "only float rounding is left";

    // With its upper harmonics left out of the fit, they count against it.
    EXPECT_GT (quor::test::fitHarmonics (tone.data(), tone.size(), rate, 150.0, 5).noiseAndDistortionDb, -30.0);
}

} // namespace
