#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"

namespace quor
{

/** A soft saturation curve y = (1 + k) b / (1 + k |b|) on the stereo signal ("Saturator"),
    with k = 2 s / (1 - s) and s = min (0.999, Saturation x chain value); input gain before
    the curve, output gain after it and a wet/dry mix. One modulation chain ("Saturation
    Modulation", gain mode) scales the saturation; a block whose values stay within 0.001
    arrives as one constant.

    Attributes: 0 "Saturation", 1 "WetAmount" (dry = 1 - wet), 2 "PreGain" and 3
    "PostGain" in decibels (stored as factors). Non-finite values are ignored; a negative
    saturation counts as 0 (the curve would divide by zero on its way to k = -1).

    A one-channel view runs the left path only. Non-finite samples are processed as 0.

    Thread contract: setters store atomics from any thread; the audio thread reads them per
    block. s and k are written by the Saturation setter and by the audio thread.
*/
class SaturatorEffect : public WithNumericAttributeState<SaturatorEffect, MasterEffectProcessor, attribute_state::Missing::zero>
{
public:
    static constexpr const char* typeId = "Saturator";

    enum Parameters
    {
        Saturation = 0,
        WetAmount,
        PreGain,
        PostGain,
        numParameters
    };

    SaturatorEffect (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Saturator"; }
    juce::String getDescription() const override { return "Applies a simple saturation effect"; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    int getNumInternalChains() const override { return 1; }

    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The curve coefficient k in use (the last one computed). */
    float getCurrentCoefficient() const noexcept { return k.get(); }

    /** The curve for one sample with the given coefficient and factors. */
    static float process (float x, float k, float preGain, float postGain, float wet, float dry) noexcept
    {
        const float b = x * preGain;
        const float y = (1.0f + k) * b / (1.0f + k * std::abs (b));
        return y * postGain * wet + x * dry;
    }

    static float coefficientFor (float saturation) noexcept
    {
        const float s = juce::jlimit (0.0f, 0.999f, saturation);
        return 2.0f * s / (1.0f - s);
    }

private:
    effect_math::SharedFloat saturation { 0.0f }, wet { 1.0f }, dry { 0.0f }, preGain { 1.0f }, postGain { 1.0f };
    effect_math::SharedFloat k { 0.0f };
};

} // namespace quor
