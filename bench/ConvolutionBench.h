#pragma once

#include "nodeflow/nodes/filters/ConvolutionEffectBase.h"

#include <cmath>

namespace quor::bench
{

constexpr double benchRate = 48000.0;

/** The convolution engine over an impulse of its own (loaded at the bench rate). */
struct ConvolutionEngine : public ConvolutionEffectBase
{
    explicit ConvolutionEngine (const juce::AudioBuffer<float>& ir) : file (new MultiChannelAudioBuffer())
    {
        file->loadFromBuffer (ir, benchRate);
    }

    ~ConvolutionEngine() override { cancelPendingUpdate(); }

    MultiChannelAudioBuffer* getImpulseAudioFile() override { return file.get(); }
    const MultiChannelAudioBuffer* getImpulseAudioFile() const override { return file.get(); }

    juce::ReferenceCountedObjectPtr<MultiChannelAudioBuffer> file;
};

/** A decaying stereo noise impulse of the given length (the same for every run). */
inline juce::AudioBuffer<float> makeImpulse (int length)
{
    juce::AudioBuffer<float> ir (2, length);
    juce::Random r (length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ir.setSample (c, i, (r.nextFloat() * 2.0f - 1.0f) * std::exp (-3.0f * (float) i / (float) length));

    return ir;
}

} // namespace quor::bench
