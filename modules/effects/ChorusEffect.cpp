#include "modules/effects/ChorusEffect.h"

namespace quor
{

ChorusEffect::ChorusEffect (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id)
{
    for (auto* name : { "Rate", "Width", "Feedback", "Delay" })
        parameterNames.add (name);

    attachModulationChains();
    updateDerivedValues();
}

float ChorusEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Rate:     return rate.get();
        case Width:    return width.get();
        case Feedback: return feedback.get();
        case Delay:    return delay.get();
        default:       return 1.0f;
    }
}

void ChorusEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        case Rate:  rate.set (value); break;
        case Width: width.set (value); break;
        case Delay: delay.set (value); break;
        case Feedback:
            feedback.set (juce::jlimit (0.0f, 1.0f, value));
            restartPhase.store (true);
            break;
        default: return;
    }

    derivedStale.store (true);
}

void ChorusEffect::updateDerivedValues() noexcept
{
    const float r = rate.get();
    const double sr = getSampleRate();

    if (r < 0.01f || sr <= 0.0)
    {
        phaseIncrement = 0.0f;

        if (r < 0.01f)
            phase = 0.0f;
    }
    else
    {
        // More than one period per sample has no meaning: the step stays within 0 ... 2.
        phaseIncrement = (float) juce::jmin (2.0, 2.0 * std::pow (10.0, 3.0 * r - 2.0) / sr);
    }

    const float w = width.get();
    const float d = 2000.0f * w * w;
    sweep = d * delay.get();
    offset = d - sweep;
    feedbackCoefficient = 1.9f * feedback.get() - 0.95f;
}

void ChorusEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    derivedStale.store (false);
    updateDerivedValues();
}

void ChorusEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (restartPhase.exchange (false))
        phase = 0.0f;

    if (derivedStale.exchange (false))
        updateDerivedValues();

    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    constexpr int mask = ringSize - 1;
    float* l = buffer.getWritePointer (0, startSample);
    float* r = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += phaseIncrement;

        if (phase > 1.0f)
            phase -= 2.0f;

        writeIndex = (writeIndex - 1) & mask;

        float d = (1.0f - phase * phase) * sweep + offset;
        d = d >= 0.0f ? juce::jmin (d, maxReadDelay) : 0.0f; // NaN counts as 0
        const int whole = (int) d;
        const float fraction = d - (float) whole;
        const int a = (writeIndex + whole) & mask;
        const int b = (a + 1) & mask;

        const float xL = effect_math::sanitise (l[i]);
        ringL[(size_t) writeIndex] = feedbackL * feedbackCoefficient + xL;
        const float dL = ringL[(size_t) a] + (ringL[(size_t) b] - ringL[(size_t) a]) * fraction;
        l[i] = xL * dryGain - dL * wetGain;
        feedbackL = dL;

        if (r != nullptr)
        {
            const float xR = effect_math::sanitise (r[i]);
            ringR[(size_t) writeIndex] = feedbackR * feedbackCoefficient + xR;
            const float dR = ringR[(size_t) a] + (ringR[(size_t) b] - ringR[(size_t) a]) * fraction;
            r[i] = xR * dryGain - dR * wetGain;
            feedbackR = dR;
        }
    }

    if (std::abs (feedbackL) <= 1e-10f)
        feedbackL = feedbackR = 0.0f;
}

} // namespace quor
