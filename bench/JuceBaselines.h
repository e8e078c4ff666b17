#pragma once

#include "bench/BenchRatio.h"

#include <juce_dsp/juce_dsp.h>

namespace quor::bench
{

/** A JUCE dsp processor prepared for stereo blocks and run over each block in place: the
    baseline of a bench pair. */
template <class Processor>
BlockFunction juceProcessorBlock (Processor& p, double sampleRate, int blockSize)
{
    p.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    return [&p] (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b);
        p.process (juce::dsp::ProcessContextReplacing<float> (block));
    };
}

/** One mono JUCE IIR filter per channel of a stereo block, sharing the coefficients. */
struct StereoIIR
{
    explicit StereoIIR (juce::dsp::IIR::Coefficients<float>::Ptr c) { left.coefficients = c; right.coefficients = c; }

    void process (juce::AudioBuffer<float>& b)
    {
        juce::dsp::AudioBlock<float> block (b);
        auto l = block.getSingleChannelBlock (0);
        auto r = block.getSingleChannelBlock (1);
        left.process (juce::dsp::ProcessContextReplacing<float> (l));
        right.process (juce::dsp::ProcessContextReplacing<float> (r));
    }

    juce::dsp::IIR::Filter<float> left, right;
};

} // namespace quor::bench
