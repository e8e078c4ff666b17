/*
 * Processes up to two channels in place: samples are cleaned, optionally inverted, delayed and
 * given a smoothed gain, and a stereo pair then gets width and balance. Setters store each value
 * in the form the audio code needs, such as a linear factor instead of decibels. Once per block
 * applyEffect combines these values with the modulation chains and passes the results to the delay
 * lines and gain smoothers, which hold the state between blocks. prepareToPlay sets the ramp and
 * fade lengths; until then gain changes take effect at once.
 */
#include "modules/effects/GainEffect.h"

#include "core/main_controller/CustomKeyboardState.h"
#include "modules/effects/ChainValueText.h"

namespace quor
{

GainEffect::GainEffect (MainController* mc, const juce::String& id)
    : WithNumericAttributeState (mc, id), delayL (std::make_unique<Line>()), delayR (std::make_unique<Line>())
{
    for (auto* name : { "Gain", "Delay", "Width", "Balance", "InvertPolarity" })
        parameterNames.add (name);

    addModulationChain ("Gain Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    addModulationChain ("Delay Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    addModulationChain ("Width Modulation", BufferedModulatorChain::Normal, Modulation::GainMode);
    addModulationChain ("Pan Modulation", BufferedModulatorChain::Normal, Modulation::PanMode);
    attachModulationChains();

    for (auto* name : { "GainChainShown", "DelayChainShown", "WidthChainShown", "BalanceChainShown" })
        editorStateIdentifiers.add (name);

    // The value texts repeat the arithmetic of applyEffect, so a change there belongs here too. A
    // gain of 0 dB at a chain value of 0.5 shows -6.0 dB.
    setChainValueText (*this, GainChain, [] (const GainEffect& fx, float x)
    {
        const float product = x * effect_math::decibelsToGain (fx.getAttribute (Gain));
        const float dB = product > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (product)) : -100.0f;
        return juce::String (dB, 1) + " dB";
    });
    setChainValueText (*this, DelayChain, [] (const GainEffect& fx, float x)
    {
        return juce::String (juce::roundToInt (fx.getAttribute (Delay) * x)) + " ms";
    });
    // The chain scales the distance from 100 %, not the width itself: 200 % at a chain value of
    // 0.5 gives (2 - 1) * 0.5 + 1 = 1.5, shown as 150%.
    setChainValueText (*this, WidthChain, [] (const GainEffect& fx, float x)
    {
        return juce::String (juce::roundToInt (((fx.getAttribute (Width) / 100.0f - 1.0f) * x + 1.0f) * 100.0f)) + "%";
    });
    setChainValueText (*this, BalanceChain, [] (const GainEffect& fx, float x)
    {
        return formatBalanceText (juce::roundToInt (fx.getAttribute (Balance) * x));
    });

    // A ramp of no steps makes a new target apply immediately, as long as prepareToPlay has not
    // set a real length.
    gainL.reset (0);
    gainR.reset (0);
}

GainEffect::~GainEffect() = default;

float GainEffect::getAttribute (int index) const
{
    switch (index)
    {
        // Only the factor is kept, so settings of -100 dB or below are stored as 0 and read back
        // as -100.
        case Gain:           return effect_math::gainToDecibels (gain.get());
        case Delay:          return delayMs.get();
        case Width:          return width.get() * 100.0f;
        case Balance:        return balance.get();
        case InvertPolarity: return invert.load() ? 1.0f : 0.0f;
        default:             return 1.0f;
    }
}

void GainEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        case Gain: gain.set (effect_math::decibelsToGain (value)); break;
        case Delay:
            // The plain time is kept beside the lines because applyEffect multiplies it by the
            // chain value for each block.
            delayMs.set (value);
            delayL->setDelayTimeSeconds (value / 1000.0);
            delayR->setDelayTimeSeconds (value / 1000.0);
            break;
        case Width:          width.set (value / 100.0f); break;
        case Balance:        balance.set (value); break;
        // Any value other than 0 inverts, so 0.3 counts as on.
        case InvertPolarity: invert.store (value != 0.0f); break;
        default: break;
    }
}

void GainEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    // Without a valid rate there is no ramp length or block rate to derive, so lines and smoothers
    // keep their earlier setup.
    if (sampleRate <= 0.0)
        return;

    for (auto* line : { delayL.get(), delayR.get() })
    {
        line->prepareToPlay (sampleRate);
        line->setFadeTimeSamples (samplesPerBlock);
    }

    for (auto* s : { &gainL, &gainR })
    {
        // At 44100 Hz the ramp is 2205 samples. The length is set first; the next call then starts
        // both channels at the current gain, with no ramp from an old value.
        s->reset ((int) std::floor (0.05 * sampleRate));
        s->setCurrentAndTargetValue (gain.get());
    }

    // The balance is smoothed once per block, so its rate is blocks per second: 48000 / 512 =
    // 93.75. The lower limit of 1 avoids a division by zero.
    balanceSmoother.prepareToPlay (sampleRate / juce::jmax (1, samplesPerBlock));
    balanceSmoother.setSmoothingTime (1000.0f);
}

bool GainEffect::isChainActive (const BufferedModulatorChain& c) noexcept
{
    const auto* chain = c.getChain();
    return ! chain->isBypassed() && chain->getHandler()->hasActiveMods;
}

void GainEffect::applyGain (juce::SmoothedValue<float>& smoother, float* data, int numSamples) noexcept
{
    // Only a running ramp needs the sample loop. If it ends inside the block, getNextValue goes on
    // returning the target.
    if (smoother.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            data[i] *= smoother.getNextValue();
    }
    else
    {
        juce::FloatVectorOperations::multiply (data, smoother.getTargetValue(), numSamples);
    }
}

void GainEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // Channels beyond the second get no delay, gain, width or balance.
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    float* channels[2] = { buffer.getWritePointer (0, startSample), numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr };

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = effect_math::sanitise (channels[c][i]);

    // 1. Polarity, over the whole view.
    if (invert.load())
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGain (c, 0, buffer.getNumSamples(), -1.0f);

    // 2. Gain target.
    const float g = getModulationChain (GainChain)->getConstantOrVoiceValue (startSample) * gain.get();
    // An unchanged target does not restart a running ramp, so setting it for every block is
    // harmless.
    gainL.setTargetValue (g);
    gainR.setTargetValue (g);

    // 3. Delay modulation.
    const float delayFactor = getModulationChain (DelayChain)->getConstantOrVoiceValue (startSample);
    const float delayTime = delayMs.get();

    if (delayFactor != 1.0f)
    {
        // A delay of 200 ms at a chain value of 0.5 becomes 0.1 seconds. At a factor of exactly 1
        // the time from the setter needs no scaling.
        delayL->setDelayTimeSeconds (delayFactor * delayTime / 1000.0);
        delayR->setDelayTimeSeconds (delayFactor * delayTime / 1000.0);
    }

    // 4. Delay and gain.
    juce::SmoothedValue<float>* smoothers[2] = { &gainL, &gainR };
    Line* lines[2] = { delayL.get(), delayR.get() };

    for (int c = 0; c < numChannels; ++c)
    {
        if (delayTime != 0.0f)
            lines[c]->processBlock (channels[c], numSamples);

        applyGain (*smoothers[c], channels[c], numSamples);
    }

    // A one-channel view has no width or balance.
    if (numChannels < 2)
    {
        getDisplayValues().outL = buffer.getMagnitude (0, startSample, numSamples);
        return;
    }

    float* l = channels[0];
    float* r = channels[1];

    // 5. Width.
    const float w = width.get();

    if (w != 1.0f)
    {
        // 0 folds the pair to mono and 1 leaves it as it is. At 2, left 1 and right 0 give mid 0.5
        // and side -1, so left becomes 1.5 and right -0.5.
        const float wb = (w - 1.0f) * getModulationChain (WidthChain)->getConstantOrVoiceValue (startSample) + 1.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const float mid = (l[i] + r[i]) * 0.5f;
            const float side = (r[i] - l[i]) * wb * 0.5f;
            l[i] = mid - side;
            r[i] = mid + side;
        }
    }

    // 6. Balance.
    float b = balanceSmoother.smooth (balance.get());
    const auto* panChain = getModulationChain (BalanceChain);

    // The chain scales the balance after the smoother, so modulation is not slowed by the long
    // smoothing time.
    if (isChainActive (*panChain))
        b *= panChain->getConstantOrVoiceValue (startSample);

    const auto gains = effect_math::balanceGains (b);

    // Equal gains mean the centre, where both are 1 and the multiplies can be skipped. A balance
    // of 50 gives about 0.54 left and 1.31 right.
    if (gains.left != gains.right)
    {
        juce::FloatVectorOperations::multiply (l, gains.left, numSamples);
        juce::FloatVectorOperations::multiply (r, gains.right, numSamples);
    }

    // 7. Levels.
    getDisplayValues().outL = buffer.getMagnitude (0, startSample, numSamples);
    getDisplayValues().outR = buffer.getMagnitude (1, startSample, numSamples);
}

} // namespace quor
