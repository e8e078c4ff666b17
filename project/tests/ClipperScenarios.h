#pragma once

// The clipper's equivalence renders: every oversampling setting across a seeded cover of the
// controls, a table of host block sizes, mono blocks, control changes while playing, and the
// benchmark's own signals at every setting and at host blocks of 32, 64 and 512, its driven
// settings at every setting with every curve. The benchmark compares two builds with them, the tests the two instruction-set paths.

#include "project/orvo_clip/ClipperEngine.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace clipper_scenarios
{
using project::orvo_clip::ClipperEngine;
namespace P = project::orvo_clip;

constexpr int numSamples = 6144;

struct Scenario
{
    std::vector<std::pair<int, double>> parameters;
    std::vector<int> blockSizes { 512 };
    // Applied once the output reaches sample `changeAt` (0: never).
    int changeAt = 0;
    std::vector<std::pair<int, double>> change;
    bool mono = false;
    // Which of makeInput's signals; -1: the scenario's index modulo 3.
    int input = -1;
};

constexpr int numInputs = 7;

inline juce::AudioBuffer<float> makeInput (int kind)
{
    juce::AudioBuffer<float> b (2, numSamples);
    juce::Random r (11 + kind);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = juce::MathConstants<double>::twoPi * i / 48000.0;

        switch (kind)
        {
            case 0: // stereo noise
                b.setSample (0, i, 0.7f * (2.0f * r.nextFloat() - 1.0f));
                b.setSample (1, i, 0.7f * (2.0f * r.nextFloat() - 1.0f));
                break;
            case 1: // a driven sine, the right channel shifted, with a DC offset on the left
                b.setSample (0, i, (float) (1.6 * std::sin (997.0 * t) + 0.1));
                b.setSample (1, i, (float) (1.6 * std::sin (997.0 * t + 1.0)));
                break;
            case 2: // impulses and a quiet tone
                b.setSample (0, i, (i % 701 == 0 ? 1.5f : 0.0f) + (float) (0.05 * std::sin (8500.0 * t)));
                b.setSample (1, i, i % 997 == 0 ? -1.2f : 0.0f);
                break;
            case 3: // the benchmark's cost signal: stereo noise at half scale
                b.setSample (0, i, 0.5f * (2.0f * r.nextFloat() - 1.0f));
                b.setSample (1, i, 0.5f * (2.0f * r.nextFloat() - 1.0f));
                break;
            case 4: // the benchmark's aliasing signal: 8.5 kHz 6 dB over full scale, the right shifted by 1 radian
                b.setSample (0, i, (float) (2.0 * std::sin (8500.0 * t)));
                b.setSample (1, i, (float) (2.0 * std::sin (8500.0 * t + 1.0)));
                break;
            case 6: // the benchmark's driven signal: stereo noise at +6 dBFS
                b.setSample (0, i, 2.0f * (2.0f * r.nextFloat() - 1.0f));
                b.setSample (1, i, 2.0f * (2.0f * r.nextFloat() - 1.0f));
                break;
            default: // the worst inter-sample peaks: a quarter-rate sine at 45 degrees, then alternating samples
                b.setSample (0, i, i < numSamples / 2 ? (float) (1.4 * std::sin (juce::MathConstants<double>::halfPi * i + 0.7853981633974483))
                                                      : (i % 2 == 0 ? 1.2f : -1.2f));
                b.setSample (1, i, b.getSample (0, i) * 0.9f);
                break;
        }
    }

    return b;
}

inline std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> scenarios;
    juce::Random r (2024);

    // Every oversampling setting with a seeded cover of the controls.
    for (int oversample = 0; oversample <= 4; ++oversample)
    {
        for (int linearPhase = 0; linearPhase <= (oversample > 0 ? 1 : 0); ++linearPhase)
        {
            for (int k = 0; k < 24; ++k)
            {
                Scenario s;
                s.parameters = { { P::Oversample, oversample },
                                 { P::LinearPhase, linearPhase },
                                 { P::Mode, k % 5 },
                                 { P::Mode1, (k / 5) % 5 },
                                 { P::DualStage, k % 3 != 0 ? 1 : 0 },
                                 { P::StereoLink, k % 2 },
                                 { P::CeilingGuard, k % 3 },
                                 { P::Drive, 12.0 * r.nextDouble() },
                                 { P::Ceiling, -6.0 * r.nextDouble() },
                                 { P::Stage1, -6.0 * r.nextDouble() },
                                 { P::Stage2, 6.0 * r.nextDouble() },
                                 { P::Knee, k % 4 == 0 ? 0.0 : 100.0 * r.nextDouble() },
                                 { P::Knee1, 100.0 * r.nextDouble() },
                                 { P::Character, k % 4 == 1 ? 0.0 : 100.0 * r.nextDouble() },
                                 { P::Mix, k % 6 == 5 ? 60.0 : 100.0 },
                                 { P::AutoGain, k % 5 != 3 ? 1 : 0 },
                                 { P::Delta, k % 11 == 7 ? 1 : 0 },
                                 { P::Bypass1, k % 13 == 4 ? 1 : 0 },
                                 { P::Bypass2, k % 13 == 9 ? 1 : 0 },
                                 { P::Input, k % 7 == 2 ? 6.0 : 0.0 },
                                 { P::Output, k % 7 == 3 ? -3.0 : 0.0 } };
                scenarios.push_back (s);
            }
        }
    }

    // Host block sizes, at the default settings and a busy one.
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 7 }, { 64 }, { 333 }, { 512 }, { 4097 }, { 5000 }, { 1, 511, 2, 1024, 13 } })
    {
        for (int busy = 0; busy < 2; ++busy)
        {
            Scenario s;
            s.blockSizes = sizes;

            if (busy == 1)
                s.parameters = { { P::Oversample, 4 }, { P::LinearPhase, 0 }, { P::Drive, 9.0 }, { P::Character, 40.0 }, { P::Knee, 30.0 }, { P::Mode, 2 } };

            scenarios.push_back (s);
        }
    }

    // Mono blocks (dual mono), plain and busy.
    for (int busy = 0; busy < 2; ++busy)
    {
        Scenario s;
        s.mono = true;

        if (busy == 1)
            s.parameters = { { P::Oversample, 3 }, { P::Drive, 9.0 }, { P::Character, 40.0 }, { P::Mode, 3 } };

        scenarios.push_back (s);
    }

    // The benchmark's signals at every setting: its noise at the defaults (also in host blocks
    // of 32 and 64), its aliasing sine linked and unlinked, and the worst inter-sample peaks.
    for (int oversample = 0; oversample <= 4; ++oversample)
    {
        for (int linearPhase = 0; linearPhase <= (oversample > 0 ? 1 : 0); ++linearPhase)
        {
            const std::vector<std::pair<int, double>> setting { { P::Oversample, oversample }, { P::LinearPhase, linearPhase } };

            for (const int blockSize : { 32, 64, 512 })
            {
                Scenario s;
                s.parameters = setting;
                s.blockSizes = { blockSize };
                s.input = 3;
                scenarios.push_back (s);
            }

            for (int link = 0; link <= 1; ++link)
            {
                Scenario s;
                s.parameters = setting;
                s.parameters.push_back ({ P::StereoLink, link });
                s.input = 4;
                scenarios.push_back (s);
            }

            Scenario worst;
            worst.parameters = setting;
            worst.parameters.push_back ({ P::Ceiling, -1.0 });
            worst.blockSizes = { 64 };
            worst.input = 5;
            scenarios.push_back (worst);
        }
    }

    // The benchmark's driven settings (both stages and the limiter working on nearly every
    // sample) at the host rate, with the IIR and with the linear-phase oversampler.
    for (const auto& [oversample, linearPhase] : std::vector<std::pair<int, int>> { { 0, 0 }, { 1, 0 }, { 3, 1 } })
    {
        Scenario s;
        s.parameters = { { P::Input, 6.0 }, { P::Drive, 6.0 }, { P::Stage2, 6.0 }, { P::Ceiling, -6.0 }, { P::CeilingGuard, 2.0 },
                         { P::StereoLink, 1.0 }, { P::Oversample, oversample }, { P::LinearPhase, linearPhase } };
        s.blockSizes = { 512, 64 };
        s.input = 6;
        scenarios.push_back (s);
    }

    // The same driven settings at every oversampling setting and with every curve in both
    // stages (the shipped knees, and a knee and character that bend every curve), the right
    // channel unlinked in every other one.
    for (int oversample = 0; oversample <= 4; ++oversample)
    {
        for (int linearPhase = 0; linearPhase <= (oversample > 0 ? 1 : 0); ++linearPhase)
        {
            for (int mode = 0; mode < 5; ++mode)
            {
                Scenario s;
                const bool bent = (mode + oversample) % 2 == 1;
                s.parameters = { { P::Input, 6.0 }, { P::Drive, 6.0 }, { P::Stage2, 6.0 }, { P::Ceiling, -6.0 }, { P::CeilingGuard, 2.0 },
                                 { P::StereoLink, mode % 2 == 0 ? 1.0 : 0.0 }, { P::Oversample, oversample }, { P::LinearPhase, linearPhase },
                                 { P::Mode, mode }, { P::Mode1, mode }, { P::Knee, bent ? 60.0 : 0.0 }, { P::Knee1, bent ? 40.0 : 0.0 },
                                 { P::Character, bent ? 50.0 : 0.0 } };
                s.input = 6;
                scenarios.push_back (s);
            }
        }
    }

    // Controls changed while playing: smoothing, the configuration fade, bypass fades.
    const std::vector<std::vector<std::pair<int, double>>> changes {
        { { P::Drive, 12.0 }, { P::Ceiling, -6.0 } },
        { { P::Oversample, 4 } },
        { { P::Oversample, 0 } },
        { { P::LinearPhase, 0 } },
        { { P::Bypass, 1 } },
        { { P::Mode, 4 }, { P::Character, 80.0 } },
        { { P::DualStage, 0 } },
        { { P::Bypass1, 1 }, { P::Bypass2, 1 } },
        { { P::StereoLink, 0 }, { P::Delta, 1 } },
    };

    for (const auto& change : changes)
    {
        Scenario s;
        s.parameters = { { P::Drive, 6.0 }, { P::Mode, 1 } };
        s.blockSizes = { 256, 300 };
        s.changeAt = 2048;
        s.change = change;
        scenarios.push_back (s);
    }

    return scenarios;
}

/** Every input signal, by its number. */
inline std::vector<juce::AudioBuffer<float>> makeInputs()
{
    std::vector<juce::AudioBuffer<float>> inputs;

    for (int kind = 0; kind < numInputs; ++kind)
        inputs.push_back (makeInput (kind));

    return inputs;
}

/** The input of scenario number k. */
inline const juce::AudioBuffer<float>& inputOf (const std::vector<juce::AudioBuffer<float>>& inputs, const Scenario& s, size_t k)
{
    return inputs[(size_t) (s.input >= 0 ? s.input : (int) (k % 3))];
}

/** The output of both channels and the telemetry record at the end, appended to `out`.
    setUp, when given, sees the engine after prepare. */
inline void render (const Scenario& s, const juce::AudioBuffer<float>& input, std::vector<float>& out,
                    const std::function<void (ClipperEngine&)>& setUp = {})
{
    auto engine = std::make_unique<ClipperEngine>();
    engine->prepare (48000.0, 512);

    if (setUp)
        setUp (*engine);

    for (const auto& [index, value] : s.parameters)
        engine->parameters().set (index, value);

    auto buffer = input;
    size_t which = 0;
    bool changed = false;

    for (int pos = 0; pos < numSamples;)
    {
        if (s.changeAt > 0 && ! changed && pos >= s.changeAt)
        {
            for (const auto& [index, value] : s.change)
                engine->parameters().set (index, value);

            changed = true;
        }

        const auto n = std::min (s.blockSizes[which++ % s.blockSizes.size()], numSamples - pos);
        float* channels[2] = { buffer.getWritePointer (0, pos), buffer.getWritePointer (1, pos) };
        engine->process (channels, s.mono ? 1 : 2, n);
        pos += n;
    }

    for (int c = 0; c < 2; ++c)
        out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + numSamples);

    const auto record = engine->makeTelemetryRecord();
    out.insert (out.end(), record.begin(), record.begin() + 16);
}

} // namespace clipper_scenarios
