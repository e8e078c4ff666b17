#include "modules/effects/SaturatorEffect.h"

#include "core/processors/ModulatorFactoryTypes.h"

namespace quor
{

SaturatorEffect::SaturatorEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (auto* name : { "Saturation", "WetAmount", "PreGain", "PostGain" })
        parameterNames.add (name);

    auto* chain = addModulationChain ("Saturation Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    attachModulationChains();
    chain->checkForConstantValues = true;
    editorStateIdentifiers.add ("SaturationChainShown");

    // The saturation chain offers time-variant modulators only.
    chain->getChain()->setFactoryType (new TimeVariantModulatorFactoryType (Modulation::GainMode, this));
}

float SaturatorEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Saturation: return saturation.get();
        case WetAmount:  return wet.get();
        case PreGain:    return effect_math::gainToDecibels (preGain.get());
        case PostGain:   return effect_math::gainToDecibels (postGain.get());
        default:         return 0.0f;
    }
}

float SaturatorEffect::getDefaultValue (int index) const
{
    return index == WetAmount ? 1.0f : 0.0f;
}

void SaturatorEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        case Saturation:
            saturation.set (value);
            k.set (coefficientFor (value));
            break;
        case WetAmount:
            wet.set (value);
            dry.set (1.0f - value);
            break;
        case PreGain:  preGain.set (effect_math::decibelsToGain (value)); break;
        case PostGain: postGain.set (effect_math::decibelsToGain (value)); break;
        default: break;
    }
}

void SaturatorEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    const float amount = saturation.get();
    const float gIn = preGain.get(), gOut = postGain.get(), w = wet.get(), d = dry.get();
    const auto* chain = getModulationChain (0);
    const float* values = chain->getReadPointer (startSample);

    float* l = buffer.getWritePointer (0, startSample);
    float* r = numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr;

    if (values == nullptr)
    {
        const float c = coefficientFor (chain->getConstantOrVoiceValue (startSample) * amount);
        k.set (c);

        for (int i = 0; i < numSamples; ++i)
        {
            l[i] = process (effect_math::sanitise (l[i]), c, gIn, gOut, w, d);

            if (r != nullptr)
                r[i] = process (effect_math::sanitise (r[i]), c, gIn, gOut, w, d);
        }

        return;
    }

    // Per-sample values: the coefficient is recomputed except at offsets 0, 8, 16, ...,
    // where the previous sample's (or the last block's) coefficient stays in use.
    float c = k.get();

    for (int i = 0; i < numSamples; ++i)
    {
        if ((i & 7) != 0)
            c = coefficientFor (values[i] * amount);

        l[i] = process (effect_math::sanitise (l[i]), c, gIn, gOut, w, d);

        if (r != nullptr)
            r[i] = process (effect_math::sanitise (r[i]), c, gIn, gOut, w, d);
    }

    k.set (c);
}

juce::ValueTree SaturatorEffect::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty (getAttributeId (i), (double) getAttribute (i), nullptr);

    return v;
}

void SaturatorEffect::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);

    for (int i = 0; i < numParameters; ++i)
        setAttributeDirect (i, (float) (double) v.getProperty (getAttributeId (i), 0.0));
}

} // namespace quor
