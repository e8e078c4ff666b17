/*
 * Compares the oscillator with a Python model for its deterministic waveforms, then pins down edge
 * cases and measures how much aliasing the saw has left. The oscillator holds a phase between 0
 * and 1: get reads the waveform there without moving, advance adds the increment and reports a
 * wrap, and sync sets the phase directly. The tests therefore read before they advance, and they
 * use a new oscillator per case so that no phase is carried over.
 */
#include "dsp_library/oscillators/PolyBLEP.h"
#include "quor_test/PythonModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The input is optional: the waveform model works from its parameters alone, while the alias model
// is given a rendered signal to analyse.
std::vector<double> runOscillatorModel (const juce::String& model, const juce::StringPairArray& params, const std::vector<float>& input = {})
{
    return quor::test::runPythonModel ("dsp_library/tests/oscillator_models.py", model, input, params);
}

// Reading comes before advancing, so the first sample belongs to the starting phase. The other
// order would shift the result by one sample against the model.
std::vector<float> render (mf::PolyBLEP& osc, int n)
{
    std::vector<float> out ((size_t) n);

    for (auto& v : out)
    {
        v = osc.get();
        osc.advance();
    }

    return out;
}
} // namespace

TEST (PolyBLEP, EveryWaveformFollowsTheModelForItsIncrementsAndPulseWidths)
{
    constexpr int n = 3000;
    constexpr float amplitude = 0.8f;

    for (double dt : { 0.001, 0.01, 0.1 })
    {
        for (double pw : { 0.3, 0.5 })
        {
            juce::StringPairArray p;
            // WhiteNoise serves as a count here: the values below it are the waveforms that can be
            // predicted, and random noise has no reference to compare with.
            p.set ("waves", juce::String ((int) mf::PolyBLEP::WhiteNoise));
            // Many decimals are passed on because an error in the increment is added to the phase
            // at each of the 3000 samples.
            p.set ("dt", juce::String (dt, 17));
            p.set ("pw", juce::String (pw, 17));
            p.set ("amp", juce::String (amplitude, 9));
            p.set ("n", juce::String (n));
            const auto model = runOscillatorModel ("polyblep", p);
            // Checked before indexing, as the model returns its waveforms one after the other, n
            // samples each.
            ASSERT_EQ (model.size(), (size_t) (n * mf::PolyBLEP::WhiteNoise));

            for (int wave = 0; wave < mf::PolyBLEP::WhiteNoise; ++wave)
            {
                mf::PolyBLEP osc (48000.0, 440.0);
                // Replaces the increment that follows from the 440 Hz above. The largest, 0.1,
                // stays below the quarter of the sample rate where the waveform gives way to a
                // sine.
                osc.setIncrement (dt);
                osc.setPulseWidth (pw);
                osc.setAmplitude (amplitude);
                osc.setWaveform (wave);

                const auto rendered = render (osc, n);
                double worst = 0.0;

                // Sample i of a waveform is at wave * n + i; sample 5 of waveform 2, for example,
                // is at 6005.
                for (size_t i = 0; i < rendered.size(); ++i)
                    worst = std::max (worst, std::abs ((double) rendered[i] - model[(size_t) (wave * n) + i]));

                EXPECT_LT (worst, 1e-6) << "wave " << wave << " dt " << dt << " pw " << pw;
            }
        }
    }
}

TEST (PolyBLEP, EdgeCasesOfRateNoiseSyncAndWrap)
{
    // A base frequency of a quarter of the sample rate or more is a sine whatever the waveform.
    for (int wave : { 3, 5, 8, 14, 99 })
    {
        // 12000 / 48000 is exactly 0.25, the lowest frequency at which the sine takes over.
        mf::PolyBLEP osc (48000.0, 12000.0);
        osc.setWaveform (wave);
        osc.setAmplitude (0.5f);
        osc.sync (0.1);
        EXPECT_FLOAT_EQ (osc.get(), (float) std::sin (2.0 * juce::MathConstants<double>::pi * 0.1) * 0.5f) << wave;
    }

    // Noise ignores the amplitude and stays in [-1, 1).
    {
        mf::PolyBLEP osc (48000.0, 100.0);
        osc.setWaveform (mf::PolyBLEP::WhiteNoise);
        osc.setAmplitude (0.01f);
        // Both start at the opposite end of the range, so the first samples replace them.
        float lo = 1.0f, hi = -1.0f;

        for (int i = 0; i < 20000; ++i)
        {
            const float v = osc.getAndAdvance();
            lo = std::min (lo, v);
            hi = std::max (hi, v);
        }

        EXPECT_GE (lo, -1.0f);
        EXPECT_LT (hi, 1.0f);
        // Scaled by 0.01, the noise could span at most 0.02.
        EXPECT_GT (hi - lo, 1.5f) << "the amplitude must not scale the noise";
    }

    // dt 0: the corrections vanish, the square is exactly +-1.
    {
        mf::PolyBLEP osc (48000.0, 0.0);
        osc.setWaveform (mf::PolyBLEP::Square);

        // 0.4999 and 0.5 lie on either side of the edge, and 0.5 itself already belongs to the low
        // half.
        for (double phase : { 0.0, 0.25, 0.4999, 0.5, 0.75, 0.9999 })
        {
            osc.sync (phase);
            EXPECT_EQ (osc.get(), phase < 0.5 ? 1.0f : -1.0f) << phase;
        }
    }

    // sync: the fractional part, negative values counted from 1.
    struct SyncCase { double in, phase; };
    // For -1.25 the fraction is -0.25, and counting from 1 gives 0.75. A whole number such as -1
    // must end at 0, not at 1, since the phase stays below 1.
    for (auto c : { SyncCase { -0.25, 0.75 }, SyncCase { 1.25, 0.25 }, SyncCase { -1.25, 0.75 }, SyncCase { -1.0, 0.0 }, SyncCase { 3.0, 0.0 } })
    {
        mf::PolyBLEP osc (48000.0, 100.0);
        osc.sync (c.in);
        EXPECT_NEAR (osc.getPhase(), c.phase, 1e-12) << c.in;
    }

    {
        mf::PolyBLEP osc (48000.0, 100.0);
        // A phase other than 0 is set first, so that an ignored value can be told from a reset.
        osc.sync (0.3);
        osc.sync (std::nan (""));
        EXPECT_EQ (osc.getPhase(), 0.3) << "a value that is not finite leaves the phase";
    }

    // advance is true exactly on the sample where t + dt reaches 1.
    {
        mf::PolyBLEP osc (48000.0, 100.0);
        // 0.25 is exact in binary, so the sum reaches 1 on the fourth and eighth calls without
        // rounding moving the wrap.
        osc.setIncrement (0.25);
        std::vector<bool> wraps;

        for (int i = 0; i < 9; ++i)
            wraps.push_back (osc.advance());

        EXPECT_EQ (wraps, (std::vector<bool> { false, false, false, true, false, false, false, true, false }));
    }

    // The frequency survives a change of sample rate; the modulation factor scales dt only.
    {
        mf::PolyBLEP osc (44100.0, 440.0);
        // The stored increment has to change from 440 / 44100 to 440 / 96000 for the pitch to
        // stay.
        osc.setSampleRate (96000.0);
        EXPECT_NEAR (osc.getFrequency(), 440.0, 1e-9);
        osc.setIncrementFactor (2.0);
        EXPECT_NEAR (osc.getEffectiveIncrement(), 2.0 * 440.0 / 96000.0, 1e-15);
        EXPECT_NEAR (osc.getIncrement(), 440.0 / 96000.0, 1e-15);
    }
}

// Both powers come from the Python model: powers[0] is the alias power of the rendered saw,
// powers[1] that of a naive saw with the same frequency.
TEST (PolyBLEP, TheSawAliasesTwelveDecibelsLessThanTheNaiveSaw)
{
    // The seventh harmonic, 21700 Hz, still lies below half the sample rate; the eighth, 24800 Hz,
    // folds back to 23200 Hz, between the true harmonics.
    constexpr double fs = 48000.0, f0 = 3100.0;
    mf::PolyBLEP osc (fs, f0);
    osc.setWaveform (mf::PolyBLEP::Sawtooth);
    const auto saw = render (osc, (int) fs);

    juce::StringPairArray p;
    p.set ("fs", juce::String (fs));
    p.set ("f0", juce::String (f0));
    const auto powers = runOscillatorModel ("alias", p, saw);
    ASSERT_EQ (powers.size(), 2u);
    // Guards the division and the logarithm below.
    ASSERT_GT (powers[0], 0.0);

    // Powers take a factor of 10, not 20, so 12 dB means about 15.8 times less alias power.
    const double improvement = 10.0 * std::log10 (powers[1] / powers[0]);
    EXPECT_GE (improvement, 12.0) << "alias power " << powers[0] << " against the naive " << powers[1];
}
