#include "modules/effects/SaturatorEffect.h"

#include "core/processors/ModulatorFactoryTypes.h"

#include <limits>

namespace quor
{

SaturatorEffect::SaturatorEffect (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id)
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

namespace
{
/** Non-finite samples count as silence; written as a compare and select so the loops vectorise. */
inline float finiteOrZero (float x) noexcept
{
    return std::abs (x) <= std::numeric_limits<float>::max() ? x : 0.0f;
}

// SaturatorEffect::process folded for a run of samples: with b = gIn x,
// gOut w (1 + k) b / (1 + k |b|) + d x = x (m / (1 + a |x|) + d), m = (1 + k) gIn gOut w, a = k gIn.
void saturateRun (float* __restrict data, int numSamples, float k, float gIn, float gOut, float w, float d) noexcept
{
    const float m = (1.0f + k) * gIn * gOut * w, a = k * gIn;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrZero (data[i]);
        data[i] = x * (m / (1.0f + a * std::abs (x)) + d);
    }
}

void saturateRun (float* __restrict data, const float* __restrict k, int numSamples, float gIn, float gOut, float w, float d) noexcept
{
    const float g = gIn * gOut * w;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrZero (data[i]);
        data[i] = x * ((1.0f + k[i]) * g / (1.0f + k[i] * gIn * std::abs (x)) + d);
    }
}
} // namespace

void SaturatorEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    const float amount = saturation.get();
    const float gIn = preGain.get(), gOut = postGain.get(), w = wet.get(), d = dry.get();
    const auto* chain = getModulationChain (0);
    const float* values = chain->getReadPointer (startSample);

    if (values == nullptr)
    {
        const float c = coefficientFor (chain->getConstantOrVoiceValue (startSample) * amount);
        k.set (c);

        for (int ch = 0; ch < numChannels; ++ch)
            saturateRun (buffer.getWritePointer (ch, startSample), numSamples, c, gIn, gOut, w, d);

        return;
    }

    // Per-sample values: the coefficient is recomputed except at offsets 0, 8, 16, ...,
    // where the previous sample's (or the last block's) coefficient stays in use. The
    // coefficients of a chunk go to the stack so each channel runs as one plain loop.
    constexpr int chunkSize = 256;
    float coefficients[chunkSize];
    float c = k.get();

    for (int offset = 0; offset < numSamples; offset += chunkSize)
    {
        const int n = juce::jmin (chunkSize, numSamples - offset);

        for (int i = 0; i < n; ++i)
        {
            if (((offset + i) & 7) != 0)
                c = coefficientFor (values[offset + i] * amount);

            coefficients[i] = c;
        }

        for (int ch = 0; ch < numChannels; ++ch)
            saturateRun (buffer.getWritePointer (ch, startSample + offset), coefficients, n, gIn, gOut, w, d);
    }

    k.set (c);
}

} // namespace quor
