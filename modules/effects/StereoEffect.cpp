/*
 * Pans the voices one at a time and applies a mid/side width in a separate pass. A voice goes
 * through renderVoice, which has the chain compute the block's modulation values and then hands
 * the block to applyEffect in pieces; that order matters because applyEffect just reads what the
 * chain holds. The width pass in renderNextBlock does not use the chain. Setters and render calls
 * share two floats, kept in scaled form rather than percent.
 */
#include "modules/effects/StereoEffect.h"

#include "core/main_controller/CustomKeyboardState.h"
#include "modules/effects/ChainValueText.h"

namespace quor
{

StereoEffect::StereoEffect (MainController* mc, const juce::String& id, int numVoices)
    : WithNumericAttributeState (mc, id, numVoices)
{
    parameterNames.add ("Pan");
    parameterNames.add ("Width");

    auto* chain = addModulationChain ("Pan Modulation", BufferedModulatorChain::Normal, Modulation::PanMode);
    attachModulationChains();
    // Lets renderVoice check the block for an unchanging value, which applyEffect then meets as a
    // null read pointer.
    chain->checkForConstantValues = true;
    chain->includeMonophonicValues = true;
    editorStateIdentifiers.add ("PanChainShown");

    setChainValueText (*this, 0, [] (const StereoEffect& fx, float x)
    {
        return formatBalanceText (juce::roundToInt (fx.getAttribute (Pan) * x));
    });
}

float StereoEffect::getAttribute (int index) const
{
    switch (index)
    {
        case Pan:   return pan.get() * 200.0f - 100.0f;
        case Width: return width.get() * 100.0f;
        default:    return 1.0f;
    }
}

void StereoEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    // Pan 50 is kept as 0.75, and getAttribute turns it back with 0.75 * 200 - 100 = 50. Other
    // indexes store nothing.
    if (index == Pan)
        pan.set ((value + 100.0f) / 200.0f);
    else if (index == Width)
        width.set (value / 100.0f);
}

bool StereoEffect::isPanChainActive() const noexcept
{
    const auto* chain = getModulationChain (0)->getChain();
    return ! chain->isBypassed() && chain->getHandler()->hasActiveMods;
}

void StereoEffect::renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const float w = width.get();

    if (w == 1.0f || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    float* l = buffer.getWritePointer (0, startSample);
    float* r = buffer.getWritePointer (1, startSample);

    for (int i = 0; i < numSamples; ++i)
    {
        // Both sums are taken before either channel is written. With l = 1, r = 0 and w = 2, mid
        // is 0.5 and side is -1, giving l = 1.5 and r = -0.5; a width of 0 leaves mid in both
        // channels.
        const float mid = (l[i] + r[i]) * 0.5f;
        const float side = (r[i] - l[i]) * w * 0.5f;
        l[i] = mid - side;
        r[i] = mid + side;
    }
}

void StereoEffect::renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isPanChainActive() || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    auto* chain = getModulationChain (0);
    // Computed once for the whole block before it is split, since the pieces read their part by
    // start sample.
    chain->calculateModulationValuesForCurrentVoice (voiceIndex, startSample, numSamples);

    if (chain->checkForConstantValues)
        chain->checkVoiceValuesForConstant (voiceIndex, startSample, numSamples);

    while (numSamples > 0)
    {
        const int n = juce::jmin (pieceSize, numSamples);
        applyEffect (voiceIndex, buffer, startSample, n);
        startSample += n;
        numSamples -= n;
    }
}

void StereoEffect::applyEffect (int, juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (! isPanChainActive() || buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const float depth = getAttribute (Pan);
    const auto* chain = getModulationChain (0);
    // Offset by startSample like the write pointers, so index i means the same sample in all
    // three.
    const float* values = chain->getReadPointer (startSample);
    float* l = buffer.getWritePointer (0, startSample);
    float* r = buffer.getWritePointer (1, startSample);

    if (values == nullptr)
    {
        // Pan 50 with a chain value of -0.5 gives a balance of -25, and one gain pair serves the
        // whole piece.
        const auto g = effect_math::balanceGains (depth * chain->getConstantOrVoiceValue (startSample));
        juce::FloatVectorOperations::multiply (l, g.left, numSamples);
        juce::FloatVectorOperations::multiply (r, g.right, numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto g = effect_math::balanceGains (depth * values[i]);
        l[i] *= g.left;
        r[i] *= g.right;
    }
}

void StereoEffect::startVoice (int voiceIndex, const QuorEvent& e)
{
    VoiceEffectProcessor::startVoice (voiceIndex, e);
    getModulationChain (0)->startVoice (voiceIndex);
}

void StereoEffect::stopVoice (int voiceIndex)
{
    VoiceEffectProcessor::stopVoice (voiceIndex);
    getModulationChain (0)->stopVoice (voiceIndex);
}

void StereoEffect::resetVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetVoice (voiceIndex);
    getModulationChain (0)->resetVoice (voiceIndex);
}

} // namespace quor
