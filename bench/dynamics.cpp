// Cost of the dynamics effect with all three stages on, against a plain loop of the same
// laws written inline (gate, compressor in dB, look-ahead limiter with hold), and against
// JUCE's NoiseGate, Compressor and Limiter in series (reported). Pairs run interleaved in
// one process; the median of effect time / baseline time is printed.

#include "bench/BenchRatio.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/DynamicsEffect.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using namespace quor::bench::standard_blocks; // sampleRate, blockSize, numBlocks, rounds, medianRatio
using quor::bench::BlockFunction;

/** The three laws in one plain loop per stage, at the bench's settings. */
struct PlainDynamics
{
    // State carried from block to block. The limiter's 0.5 lies just below limT (about 0.501), so
    // the first sample replaces limPeak at once.
    double gateEnv = 1.0e-25, compEnv = 0.0, limEnv = 0.5, limPeak = 0.5;
    int timer = 0, write = 0;
    std::array<double, 4096> ringL {}, ringR {};

    // The settings are written into these constants and into the formulas of process(), so a
    // change to the table in main() has to be repeated here, or the two sides no longer do the
    // same work.
    const double gateT = std::pow (10.0, -40.0 / 20.0);
    const double gateA = std::exp (-1000.0 / (1.0 * sampleRate)), gateR = std::exp (-1000.0 / (50.0 * sampleRate));
    const double compA = std::exp (-1000.0 / (5.0 * sampleRate)), compR = std::exp (-1000.0 / (80.0 * sampleRate));
    const double limT = std::pow (10.0, -6.0 / 20.0);
    // These coefficients leave 1 % of the distance to the target after the given time, while the
    // exp() ones above leave about 37 %.
    const double limA = std::pow (0.01, 1000.0 / (1.0 * sampleRate)), limR = std::pow (0.01, 1000.0 / (20.0 * sampleRate));
    // Serves twice: as the number of samples a peak is held and as the look-ahead delay.
    const int hold = 48;

    void process (juce::AudioBuffer<float>& b)
    {
        float* l = b.getWritePointer (0);
        float* r = b.getWritePointer (1);
        const int n = b.getNumSamples();

        for (int i = 0; i < n; ++i)
        {
            // The louder channel decides for both, so left and right get the same gain. The tiny
            // offset keeps the envelope from decaying into denormal numbers, which are slow on
            // many processors; it is taken off again where the gain is applied.
            const double target = (std::max (std::abs (l[i]), std::abs (r[i])) > gateT ? 1.0 : 0.0) + 1.0e-25;
            gateEnv = (gateEnv - target) * (target > gateEnv ? gateA : gateR) + target;
            l[i] = (float) (l[i] * (gateEnv - 1.0e-25));
            r[i] = (float) (r[i] * (gateEnv - 1.0e-25));
        }

        for (int i = 0; i < n; ++i)
        {
            const double key = std::max (std::abs (l[i]), std::abs (r[i]));
            // Decibels above the -20 dB threshold, never negative. The offset avoids the logarithm
            // of zero: silence gives -500 dB, is raised to -100 and ends as 0 over.
            const double over = std::max (0.0, std::max (-100.0, 20.0 * std::log10 (key + 1.0e-25)) + 20.0);
            compEnv = over + (over > compEnv ? compA : compR) * (compEnv - over);
            // 0.25 is one over the ratio of 4. A steady key of 0.5 is about 14 dB over, so the
            // gain settles near -10.5 dB and the output at -16.5 dB, a quarter of the excess.
            const double g = std::pow (10.0, compEnv * (0.25 - 1.0) / 20.0);
            l[i] = (float) (l[i] * g);
            r[i] = (float) (r[i] * g);
        }

        for (int i = 0; i < n; ++i)
        {
            const double key = std::max ({ (double) std::abs (l[i]), (double) std::abs (r[i]), limT });

            // A louder key is taken at once; otherwise the old peak stands until 48 samples have
            // passed and then drops to the current key.
            if (++timer >= hold || limPeak < key)
            {
                limPeak = key;
                timer = 0;
            }

            limEnv = (limEnv - limPeak) * (limPeak > limEnv ? limA : limR) + limPeak;
            // The key is never below limT, so the gain settles at 1 for quiet input; for a held
            // peak of 1.0 it settles at about 0.5.
            const double g = limT / limEnv;
            // The gain comes from the newest sample but is applied to the one 48 samples older, so
            // the envelope can rise before the peak comes out. The mask wraps negative indices
            // too: write = 10 reads slot 4058. The first 48 outputs are the ring's initial zeros.
            const int read = (write - hold) & 4095;
            const double dl = ringL[(size_t) read], dr = ringR[(size_t) read];
            ringL[(size_t) write] = l[i];
            ringR[(size_t) write] = r[i];
            write = (write + 1) & 4095;
            l[i] = (float) (g * dl);
            r[i] = (float) (g * dr);
        }
    }
};
} // namespace

int main()
{
    using namespace quor;
    MainController mc;
    DynamicsEffect fx (&mc, "dyn");
    fx.prepareToPlay (sampleRate, blockSize);

    const std::pair<int, float> settings[] = {
        { DynamicsEffect::GateThreshold, -40.0f }, { DynamicsEffect::GateAttack, 1.0f }, { DynamicsEffect::GateRelease, 50.0f },
        { DynamicsEffect::CompressorThreshold, -20.0f }, { DynamicsEffect::CompressorRatio, 4.0f }, { DynamicsEffect::CompressorAttack, 5.0f },
        { DynamicsEffect::CompressorRelease, 80.0f }, { DynamicsEffect::LimiterThreshold, -6.0f }, { DynamicsEffect::LimiterAttack, 1.0f },
        { DynamicsEffect::LimiterRelease, 20.0f }, { DynamicsEffect::GateEnabled, 1.0f }, { DynamicsEffect::CompressorEnabled, 1.0f },
        { DynamicsEffect::LimiterEnabled, 1.0f },
    };

    for (auto [index, value] : settings)
        fx.setAttributeDirect (index, value);

    const BlockFunction effect = [&] (juce::AudioBuffer<float>& b) { fx.applyEffect (b, 0, b.getNumSamples()); };

    PlainDynamics plain;
    // Here the effect goes first and the baseline second, and the ratio is effect time over plain
    // time.
    std::printf ("%-48s %6.3f (target at most 1.2)\n", "dynamics, all stages / plain loop of the laws",
                 medianRatio (effect, [&] (juce::AudioBuffer<float>& b) { plain.process (b); }));

    juce::dsp::NoiseGate<float> gate;
    juce::dsp::Compressor<float> compressor;
    juce::dsp::Limiter<float> limiter;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
    gate.prepare (spec);
    compressor.prepare (spec);
    limiter.prepare (spec);
    // Only the thresholds and the compressor's ratio are set; attack and release stay at JUCE's
    // defaults and so are not matched to the effect's.
    gate.setThreshold (-40.0f);
    compressor.setThreshold (-20.0f);
    compressor.setRatio (4.0f);
    limiter.setThreshold (-6.0f);

    std::printf ("%-48s %6.3f (reported)\n", "dynamics, all stages / JUCE gate, comp, limiter", medianRatio (effect, [&] (juce::AudioBuffer<float>& b)
    {
        // The block is a view of b and the context replaces in place, so each processor works on
        // the output of the one before it.
        juce::dsp::AudioBlock<float> block (b);
        juce::dsp::ProcessContextReplacing<float> context (block);
        gate.process (context);
        compressor.process (context);
        limiter.process (context);
    }));

    return 0;
}
