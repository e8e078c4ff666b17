#include "modules/effects/SimpleReverbEffect.h"

#include "nodeflow/core/ProcessorRate.h"

namespace quor
{

SimpleReverbEffect::SimpleReverbEffect (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id)
{
    for (auto* name : { "RoomSize", "Damping", "WetLevel", "DryLevel", "Width", "FreezeMode" })
        parameterNames.add (name);

    for (int i = 0; i < numParameters; ++i)
        values[i].set (getDefaultValue (i));

    attachModulationChains();
    updateParameterSlots();
}

float SimpleReverbEffect::getAttribute (int index) const
{
    return juce::isPositiveAndBelow (index, (int) numParameters) ? values[index].get() : 0.0f;
}

float SimpleReverbEffect::getDefaultValue (int index) const
{
    const juce::Reverb::Parameters defaults;

    switch (index)
    {
        case RoomSize:   return defaults.roomSize;
        case Damping:    return defaults.damping;
        case WetLevel:   return defaults.wetLevel;
        case DryLevel:   return defaults.dryLevel;
        case Width:      return defaults.width;
        case FreezeMode: return defaults.freezeMode;
        default:         return 0.0f;
    }
}

void SimpleReverbEffect::setAttributeDirect (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, (int) numParameters) || ! std::isfinite (value))
        return;

    values[index].set (juce::jlimit (0.0f, 1.0f, value));
    parametersStale.store (true);
}

juce::Reverb::Parameters SimpleReverbEffect::makeParameters() const noexcept
{
    juce::Reverb::Parameters p;
    p.roomSize = values[RoomSize].get();
    p.damping = values[Damping].get();
    p.wetLevel = values[WetLevel].get();
    p.dryLevel = values[DryLevel].get();
    p.width = values[Width].get();
    p.freezeMode = values[FreezeMode].get();
    return p;
}

void SimpleReverbEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // The parameters first: setting the rate makes the reverb's smoothed levels start at them.
    parametersStale.store (false);
    reverb.setParameters (makeParameters());

    // A rate outside the range the reverb's buffers allow runs it at the nearest one
    // (the tail's length then differs from its setting; the output stays finite).
    reverb.setSampleRate (nodeflow::ProcessorRate::limitForReverb (sampleRate));

    reverb.reset();
}

void SimpleReverbEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (parametersStale.exchange (false))
        reverb.setParameters (makeParameters());

    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* d = buffer.getWritePointer (c, startSample);

        for (int i = 0; i < numSamples; ++i)
            d[i] = effect_math::sanitise (d[i]);
    }

    if (numChannels == 2)
        reverb.processStereo (buffer.getWritePointer (0, startSample), buffer.getWritePointer (1, startSample), numSamples);
    else
        reverb.processMono (buffer.getWritePointer (0, startSample), numSamples);
}

} // namespace quor
