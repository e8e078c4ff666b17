// Cost of two effects against what they are made of: the harmonic filter (monophonic, 16
// bands, band gains set every 64 samples) against 16 dsp::IIR::Filter peaks in series on
// the left channel, copied to the right (the harmonic filter's output is the filtered left
// channel on both); the convolution effect against the convolution engine alone with the
// same impulse (20k samples) and settings. Each pair runs interleaved in one process; the
// median of ours / the baseline's time is printed.

#include "bench/BenchReport.h"
#include "bench/BenchRatio.h"
#include "bench/ConvolutionBench.h"
#include "core/main_controller/MainController.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/HarmonicFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>

namespace
{
using quor::bench::benchRate;
constexpr int blockSize = 512;

constexpr quor::bench::RatioRows report { 56, 2 };

double harmonicFilterRatio (quor::MainController& mc)
{
    quor::HarmonicMonophonicFilter fx (&mc, "harmonic");
    fx.setAttributeDirect (quor::BaseHarmonicFilter::NumFilterBands, 5.0f);
    fx.setAttributeDirect (quor::BaseHarmonicFilter::QFactor, 4.0f);

    for (int i = 0; i < 16; ++i)
    {
        fx.getSliderPack (0)->setValue (i, (float) (i % 5) * 2.0f - 4.0f, juce::dontSendNotification);
        fx.getSliderPack (1)->setValue (i, (float) (i % 3) * 3.0f - 3.0f, juce::dontSendNotification);
    }

    fx.prepareToPlay (benchRate, blockSize);
    quor::QuorEvent note (quor::QuorEvent::Type::NoteOn, 45, 100, 1); // 110 Hz: 16 bands
    fx.startMonophonicVoice (note);

    std::vector<juce::dsp::IIR::Filter<float>> peaks (16);

    for (int i = 0; i < 16; ++i)
        peaks[(size_t) i].coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
            benchRate, 110.0 * (i + 1), 4.0, juce::Decibels::decibelsToGain ((float) (i % 5) * 2.0f - 4.0f));

    const quor::bench::BlockFunction ours = [&fx] (juce::AudioBuffer<float>& b) { fx.renderNextBlock (b, 0, b.getNumSamples()); };
    const quor::bench::BlockFunction baseline = [&peaks] (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b);
        auto left = block.getSingleChannelBlock (0);

        for (auto& f : peaks)
            f.process (juce::dsp::ProcessContextReplacing<float> (left));

        b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    };

    return quor::bench::medianBlockRatio (ours, baseline, blockSize, 400, 21);
}

double convolutionEffectRatio (quor::MainController& mc)
{
    const auto ir = quor::bench::makeImpulse (20000);

    quor::ConvolutionEffect fx (&mc, "convolution");
    fx.setAttributeDirect (quor::ConvolutionEffect::DryGain, -6.0f);
    fx.getAudioFileBuffer().loadFromBuffer (ir, benchRate);
    fx.prepareToPlay (benchRate, blockSize);
    fx.reset();

    quor::bench::ConvolutionEngine engine (ir);
    engine.setDryGain (juce::Decibels::decibelsToGain (-6.0f));
    engine.prepare (benchRate, blockSize);
    engine.reset();

    const quor::bench::BlockFunction ours = [&fx] (juce::AudioBuffer<float>& b) { fx.applyEffect (b, 0, b.getNumSamples()); };
    const quor::bench::BlockFunction baseline = [&engine] (juce::AudioBuffer<float>& b)
    {
        engine.process (b.getArrayOfWritePointers(), 2, b.getNumSamples());
    };

    return quor::bench::medianBlockRatio (ours, baseline, blockSize, 200, 15);
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::setvbuf (stdout, nullptr, _IONBF, 0);
    quor::MainController mc;

    report ("harmonic filter, 16 bands / 16 dsp::IIR peaks", harmonicFilterRatio (mc), 1.3);
    report ("convolution effect / convolution engine, 20k", convolutionEffectRatio (mc), 1.05);
    return 0;
}
