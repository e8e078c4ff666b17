// Cost of the built-in effects against a plain loop of each effect's own law (Saturator,
// StereoFX width, RouteFX, PhaseFX), against JUCE's dsp classes (GainEffect: Gain and
// DelayLine; Delay: DelayLine with feedback), and the chorus on its own. Each pair runs the
// same signal in the same process, interleaved; the median of effect / baseline thread CPU time
// over the pairs is printed.

#include "bench/BenchReport.h"
#include "bench/BenchRatio.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/RouteEffect.h"
#include "modules/effects/SaturatorEffect.h"
#include "modules/effects/StereoEffect.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstdio>

namespace
{
using namespace quor::bench::standard_blocks; // sampleRate, blockSize, numBlocks, rounds, medianRatio
using quor::bench::BlockFunction;

/** An effect's whole block: its voices' render, then its pass over the summed signal. */
template <typename Effect>
BlockFunction renderThenApply (Effect& fx)
{
    return [&fx] (juce::AudioBuffer<float>& b)
    {
        fx.renderNextBlock (b, 0, blockSize);
        fx.applyEffect (b, 0, blockSize);
    };
}

constexpr quor::bench::RatioRows report { 44 };

// One function per row, kept out of line so that each row's timed loops, the effect's and its
// baseline's, are compiled the same way whatever main looks like.

// Saturator against its curve in a loop.
[[gnu::noinline]] void saturatorRow (quor::MainController& mc)
{
    quor::SaturatorEffect fx (&mc, "sat");
    fx.setAttributeDirect (quor::SaturatorEffect::Saturation, 0.6f);
    fx.prepareToPlay (sampleRate, blockSize);
    const float k = quor::SaturatorEffect::coefficientFor (0.6f);

    report ("Saturator / plain curve loop", medianRatio (renderThenApply (fx), [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = b.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
                d[i] = (1.0f + k) * d[i] / (1.0f + k * std::abs (d[i]));
        }
    }), 1.3);
}

// StereoFX width on the summed voices against a mid/side loop.
[[gnu::noinline]] void stereoWidthRow (quor::MainController& mc)
{
    quor::StereoEffect fx (&mc, "st", 4);
    fx.setAttributeDirect (quor::StereoEffect::Width, 150.0f);
    fx.prepareToPlay (sampleRate, blockSize);

    report ("StereoFX width / plain mid-side loop", medianRatio ([&] (juce::AudioBuffer<float>& b)
    {
        fx.renderNextBlock (b, 0, blockSize);
    }, [&] (juce::AudioBuffer<float>& b)
    {
        float* l = b.getWritePointer (0);
        float* rr = b.getWritePointer (1);

        for (int i = 0; i < blockSize; ++i)
        {
            const float mid = (l[i] + rr[i]) * 0.5f, side = (rr[i] - l[i]) * 1.5f * 0.5f;
            l[i] = mid - side;
            rr[i] = mid + side;
        }
    }), 1.3);
}

// RouteFX: a send 0 -> 1 against adding the channel.
[[gnu::noinline]] void routeRow (quor::MainController& mc)
{
    quor::RouteEffect fx (&mc, "r");
    fx.getMatrix().addSendConnection (0, 1);
    fx.prepareToPlay (sampleRate, blockSize);

    report ("RouteFX / plain channel add", medianRatio ([&] (juce::AudioBuffer<float>& b)
    {
        fx.processWholeBuffer (b);
    }, [&] (juce::AudioBuffer<float>& b)
    {
        juce::FloatVectorOperations::add (b.getWritePointer (1), b.getReadPointer (0), blockSize);
    }), 1.3);
}

// PhaseFX against six all-pass stages with feedback in a loop.
[[gnu::noinline]] void phaseRow (quor::MainController& mc)
{
    quor::PhaseFX fx (&mc, "ph");
    fx.prepareToPlay (sampleRate, blockSize);
    float states[2][6] = {};
    float last[2] = {};
    const float a = 1600.0f / (float) (sampleRate / 2.0);
    const float coefficient = (1.0f - a) / (1.0f + a);

    report ("PhaseFX / plain all-pass loop", medianRatio (renderThenApply (fx), [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = b.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
            {
                float u = 0.693f * last[c] + d[i];

                for (int s = 5; s >= 0; --s)
                {
                    const float y = states[c][s] - coefficient * u;
                    states[c][s] = y * coefficient + u;
                    u = y;
                }

                last[c] = u;
                d[i] = d[i] + u;
            }
        }
    }), 1.3);
}

// GainEffect (gain and a static delay) against juce::dsp::Gain and juce::dsp::DelayLine.
[[gnu::noinline]] void gainRow (quor::MainController& mc)
{
    quor::GainEffect fx (&mc, "g");
    fx.prepareToPlay (sampleRate, blockSize);
    fx.setAttributeDirect (quor::GainEffect::Gain, -6.0f);
    fx.setAttributeDirect (quor::GainEffect::Delay, 10.0f);

    juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
    juce::dsp::Gain<float> gain;
    gain.prepare (spec);
    gain.setGainDecibels (-6.0f);
    gain.setRampDurationSeconds (0.05);
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line (16384);
    line.prepare (spec);
    line.setDelay (480.0f);

    report ("GainEffect / dsp::Gain + dsp::DelayLine", medianRatio (renderThenApply (fx), [&] (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b);
        juce::dsp::ProcessContextReplacing<float> context (block);
        line.process (context);
        gain.process (context);
    }), 1.5);
}

// Delay against juce::dsp::DelayLine with feedback.
[[gnu::noinline]] void delayRow (quor::MainController& mc)
{
    quor::DelayEffect fx (&mc, "d");
    fx.setAttributeDirect (quor::DelayEffect::TempoSync, 0.0f);
    fx.setAttributeDirect (quor::DelayEffect::DelayTimeLeft, 250.0f);
    fx.setAttributeDirect (quor::DelayEffect::DelayTimeRight, 250.0f);
    fx.prepareToPlay (sampleRate, blockSize);

    juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 2 };
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> line (65536);
    line.prepare (spec);
    line.setDelay (12000.0f);

    report ("Delay / dsp::DelayLine with feedback", medianRatio (renderThenApply (fx), [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = b.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
            {
                const float y = line.popSample (c);
                line.pushSample (c, d[i] + 0.3f * y);
                d[i] = y + d[i];
            }
        }
    }), 1.5);
}

// Chorus, reported against the saturator's plain loop as a yardstick.
[[gnu::noinline]] void chorusRow (quor::MainController& mc)
{
    quor::ChorusEffect fx (&mc, "ch");
    fx.prepareToPlay (sampleRate, blockSize);

    report ("Chorus / plain saturator loop (yardstick)", medianRatio (renderThenApply (fx), [&] (juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* d = b.getWritePointer (c);

            for (int i = 0; i < blockSize; ++i)
                d[i] = 2.0f * d[i] / (1.0f + std::abs (d[i]));
        }
    }), 0.0);
}
} // namespace


int main()
{
    quor::MainController mc;

    saturatorRow (mc);
    stereoWidthRow (mc);
    routeRow (mc);
    phaseRow (mc);
    gainRow (mc);
    delayRow (mc);
    chorusRow (mc);

    return 0;
}
