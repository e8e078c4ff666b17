#include "modules/effects/AnalyserEffect.h"

#include "modules/effects/EffectMath.h"

namespace quor
{

AnalyserEffect::AnalyserEffect (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id), ProcessorWithStaticExternalData (mc, 0, 0)
{
    parameterNames.add ("BufferSize");
    getAnalyserBuffer()->setRingBufferSize (2, defaultBufferSize);
}

AnalyserEffect::~AnalyserEffect() = default;

float AnalyserEffect::getAttribute (int index) const
{
    if (index == BufferSize)
        return (float) const_cast<AnalyserEffect*> (this)->getAnalyserBuffer()->getLength();

    return 1.0f;
}

void AnalyserEffect::setAttributeDirect (int index, float value)
{
    if (index != BufferSize || ! std::isfinite (value))
        return;

    auto* rb = getAnalyserBuffer();
    const int length = (int) effect_math::limitHuge (value);

    if (length > 0 && length != rb->getLength())
        rb->setRingBufferSize (juce::jmax (1, rb->getNumChannels()), length);
}

void AnalyserEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    getAnalyserBuffer()->setSampleRate (sampleRate);
}

void AnalyserEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    auto* rb = getAnalyserBuffer();
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (rb == nullptr || ! rb->isActive() || numChannels == 0 || numSamples <= 0)
        return;

    const float* channels[2] = { buffer.getReadPointer (0, startSample), numChannels > 1 ? buffer.getReadPointer (1, startSample) : nullptr };
    rb->write (channels, numChannels, numSamples);
}

} // namespace quor
