// Cost of the LFO, the AHDSR envelope (64 voices) and the MPE modulator (64 voices) per block
// against bare loops of the same recurrences: the LFO's table read, fade and smoothing; the
// AHDSR's attack and decay recursions; the MPE's one-pole per voice. Each pair runs in the
// same process, in turns; the median of modulator time / loop time is printed with its target.

#include "bench/PairedRatio.h"
#include "core/main_controller/MainController.h"
#include "modules/modulators/AhdsrEnvelope.h"
#include "modules/modulators/LfoModulator.h"
#include "modules/modulators/MPEModulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// One LFO round runs 400 blocks of 512, 204,800 samples or about 4.3 s of audio. The voice benches
// divide by 8, so 50 blocks for 64 voices make 3,200 voice blocks.
constexpr int numBlocks = 400;
constexpr int numVoices = 64;
constexpr int rounds = 21;

// Volatile, so the compiler must carry out each write and cannot discard the loops whose results
// end here.
volatile float sink = 0.0f;

// Reads one sample in 64, 8 per block, so the check itself adds little to either side's time. In
// the bare loops a late sample depends on the earlier ones, so the whole recurrence has to run.
void consume (const float* data, int n)
{
    float s = 0.0f;

    for (int i = 0; i < n; i += 64)
        s += data[i];

    sink = sink + s;
}

// Phase, fade and smoothing state live outside the lambdas, so both sides carry on from round to
// round instead of restarting.
double lfoRatio (quor::MainController& mc)
{
    quor::LfoModulator lfo (&mc, "lfo", quor::Modulation::GainMode);
    lfo.prepareToPlay (sampleRate, blockSize);
    lfo.setAttributeDirect (quor::LfoModulator::Frequency, 5.0f);
    lfo.setAttributeDirect (quor::LfoModulator::FadeIn, 100000.0f);
    lfo.setAttributeDirect (quor::LfoModulator::SmoothingTime, 5.0f);
    lfo.handleQuorEvent (quor::QuorEvent (quor::QuorEvent::Type::NoteOn, 60, 100, 1));

    std::vector<float> scratch (blockSize), loop (blockSize);
    const float* table = quor::LfoModulator::getSharedTables().sine.data();

    auto measured = [&]
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            // The output has to point at scratch before the block is calculated, because consume
            // reads the result from there.
            lfo.referToScratch (scratch.data(), blockSize);
            lfo.calculateBlock (0, blockSize);
            consume (scratch.data(), blockSize);
        }
    };

    // The same per-sample work written out: phase, interpolated table, fade, map, smooth.
    double phase = 0.0;
    // Table steps per sample: 5 / 48000 * 512 is about 0.0533, so one cycle of the 512-entry table
    // takes 9,600 samples.
    const double inc = 5.0 / sampleRate * 512.0;
    float fade = 0.0f, y = 0.0f;
    // The fade recursion heads for 0.00013 / 0.0001 = 1.3 and is clamped at 1 after roughly 14,700
    // samples, in the 29th block. The clamp and the multiply still run for each later sample, so
    // the work stays the same.
    const float c = 0.9999f, base = 0.00013f, k = 0.974f;

    auto baseline = [&]
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            for (int s = 0; s < blockSize; ++s)
            {
                const int i = (int) phase;
                const float f = (float) (phase - i);
                // The mask wraps the upper neighbour: at i = 511 it reads entry 0. The index i
                // stays below 512 because phase is wrapped after every step.
                const float h = (1.0f - f) * table[i] + f * table[(i + 1) & 511];
                fade = std::min (1.0f, std::max (0.0f, c * fade + base));
                const float v = 1.0f - fade * (1.0f - h);
                y = (1.0f - k) * v + k * y;
                loop[(size_t) s] = y;
                phase += inc;

                if (phase >= 512.0)
                    phase -= 512.0;
            }

            consume (loop.data(), blockSize);
        }
    };

    // The baseline goes first; swapping the two would invert the printed ratio.
    return quor::bench::medianPairedRatio (rounds, baseline, measured);
}

// Both sides begin each round afresh: one restarts its voices, the other zeroes its states and
// stages.
double ahdsrRatio (quor::MainController& mc)
{
    quor::AhdsrEnvelope env (&mc, "env", numVoices, quor::Modulation::GainMode);
    env.prepareToPlay (sampleRate, blockSize);
    // Long stages keep every voice inside the attack and decay recursions.
    env.setAttributeDirect (quor::AhdsrEnvelope::Attack, 2000.0f);
    env.setAttributeDirect (quor::AhdsrEnvelope::Hold, 0.0f);
    env.setAttributeDirect (quor::AhdsrEnvelope::Decay, 20000.0f);
    env.setAttributeDirect (quor::AhdsrEnvelope::Sustain, -100.0f);
    env.setAttributeDirect (quor::AhdsrEnvelope::AttackCurve, 0.3f);

    std::vector<float> values (blockSize, 1.0f), scratch (blockSize), loop (blockSize);
    std::vector<float> states ((size_t) numVoices, 0.0f);
    std::vector<int> stages ((size_t) numVoices, 0);

    auto measured = [&]
    {
        for (int v = 0; v < numVoices; ++v)
            env.startVoice (v);

        for (int b = 0; b < numBlocks / 8; ++b)
            for (int v = 0; v < numVoices; ++v)
            {
                // The envelope is applied to values in place, so they return to unity for each
                // voice. The bare loop pays for the same fill.
                std::fill (values.begin(), values.end(), 1.0f);
                env.render (v, values.data(), scratch.data(), 0, blockSize);
                consume (values.data(), blockSize);
            }
    };

    // The two recursions with the stage test per sample.
    const float ac = 0.99998f, ab = 0.00002f, dc = 0.99999f, db = 0.0f;

    auto baseline = [&]
    {
        std::fill (states.begin(), states.end(), 0.0f);
        std::fill (stages.begin(), stages.end(), 0);

        for (int b = 0; b < numBlocks / 8; ++b)
            for (int v = 0; v < numVoices; ++v)
            {
                // The state is held in locals during the block and written back afterwards, so
                // each voice resumes where it stopped although 63 others run in between.
                float x = states[(size_t) v];
                int stage = stages[(size_t) v];

                for (int s = 0; s < blockSize; ++s)
                {
                    if (stage == 0)
                    {
                        x = ac * x + ab;

                        if (x >= 1.0f)
                            stage = 1;
                    }
                    else
                    {
                        x = dc * x + db;
                    }

                    loop[(size_t) s] = x;
                }

                states[(size_t) v] = x;
                stages[(size_t) v] = stage;
                // Without this reset the products would pile up: a gain of 0.5 would leave 0.25
                // after two blocks.
                std::fill (values.begin(), values.end(), 1.0f);
                juce::FloatVectorOperations::multiply (values.data(), loop.data(), blockSize); // as the chain applies it
                consume (values.data(), blockSize);
            }
    };

    return quor::bench::medianPairedRatio (rounds, baseline, measured);
}

// Voices start once, before timing, and keep their smoothing state over all rounds, as ys does in
// the bare loop.
double mpeRatio (quor::MainController& mc)
{
    quor::MPEModulator mpe (&mc, "MPEBench", numVoices, quor::Modulation::GainMode);
    mpe.prepareToPlay (sampleRate, blockSize);

    for (int v = 0; v < numVoices; ++v)
    {
        // Keys run from 30 to 93 and channels from 1 to 16, so four voices share a channel: voices
        // 0, 16, 32 and 48 are on channel 1.
        mpe.handleQuorEvent (quor::QuorEvent (quor::QuorEvent::Type::NoteOn, (uint8_t) (30 + v), 100, (uint8_t) (1 + v % 16)));
        mpe.startVoice (v);
    }

    std::vector<float> scratch (blockSize), loop (blockSize), values (blockSize, 1.0f);
    std::vector<float> ys ((size_t) numVoices, 0.0f);

    auto measured = [&]
    {
        for (int b = 0; b < numBlocks / 8; ++b)
        {
            // One pressure message per block, moving to the next channel each time; over 50 blocks
            // the value climbs from 0 to 49.
            mpe.handleQuorEvent (quor::QuorEvent (juce::MidiMessage::channelPressureChange (1 + b % 16, b % 128)));

            for (int v = 0; v < numVoices; ++v)
            {
                std::fill (values.begin(), values.end(), 1.0f);
                mpe.render (v, values.data(), scratch.data(), 0, blockSize);
                consume (values.data(), blockSize);
            }
        }
    };

    // Taken from the modulator so that both sides smooth at the same rate.
    const float b = mpe.getCoefficient(), a = 1.0f - b;

    auto baseline = [&]
    {
        for (int block = 0; block < numBlocks / 8; ++block)
            for (int v = 0; v < numVoices; ++v)
            {
                float y = ys[(size_t) v];
                // Scaling by a = 1 - b makes y settle at the pressure itself: block 49 heads for
                // 49 / 127, about 0.386.
                const float target = a * (float) (block % 128) / 127.0f;

                for (int s = 0; s < blockSize; ++s)
                {
                    y = y * b + target;
                    loop[(size_t) s] = y;
                }

                ys[(size_t) v] = y;
                std::fill (values.begin(), values.end(), 1.0f);
                juce::FloatVectorOperations::multiply (values.data(), loop.data(), blockSize); // as the chain applies it
                consume (values.data(), blockSize);
            }
    };

    return quor::bench::medianPairedRatio (rounds, baseline, measured);
}
} // namespace

int main()
{
    // Declared first so that it is destroyed last, after the controller that relies on JUCE.
    juce::ScopedJuceInitialiser_GUI gui;
    quor::MainController mc;

    std::printf ("modulators, 48 kHz, %d-sample blocks (modulator / bare loop of its recurrences; target <= 1.5)\n", blockSize);
    std::printf ("  LFO                    %.3f\n", lfoRatio (mc));
    std::printf ("  AHDSR, %d voices       %.3f\n", numVoices, ahdsrRatio (mc));
    std::printf ("  MPE, %d voices         %.3f\n", numVoices, mpeRatio (mc));
    // The target is only printed: a ratio above 1.5 still exits with 0.
    return 0;
}
