/*
 * Turns attribute values into settings for the inherited convolution engine and restores them from
 * saved state. Setters convert units or truncate, keep atomic copies of values that getAttribute
 * does not ask the engine for, and forward the rest. Changes that need new convolvers go through
 * triggerReload, as do loads and edits of the impulse file. Audio enters in applyEffect, which
 * hands at most two channels to the engine, so prepareToPlay has to come first.
 */
#include "modules/effects/ConvolutionEffect.h"
#include "tools/text/ParserTextCheck.h"

#include "modules/AttributeState.h"

#include "modules/effects/EffectMath.h"

namespace quor
{

ConvolutionEffect::ConvolutionEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id), AudioSampleProcessor (mc)
{
    // The names follow the order of the Parameters enum, so a name's position in the list is its
    // attribute index.
    for (auto* name : { "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput", "UseBackgroundThread", "Predelay", "HiCut",
                        "Damping", "FFTType" })
        parameterNames.add (name);

    // A new effect is all reverb: the dry path starts silent.
    setDryGain (0.0f);
    setWetGain (1.0f);
    getAudioFileBuffer().addListener (this);
}

ConvolutionEffect::~ConvolutionEffect()
{
    // Undoes the constructor's addListener; otherwise the buffer would go on notifying a destroyed
    // effect.
    getAudioFileBuffer().removeListener (this);
}

float ConvolutionEffect::getAttribute (int index) const
{
    switch (index)
    {
        // The gains are held as linear factors, so a value set in dB makes the trip to a factor
        // and back before it is read here.
        case DryGain:             return effect_math::gainToDecibels (getDryGainTarget());
        case WetGain:             return effect_math::gainToDecibels (getWetGainTarget());
        case Latency:             return (float) latency.load();
        case ImpulseLength:       return 1.0f;
        case ProcessInput:        return processInput.load() ? 1.0f : 0.0f;
        // Reports whether the thread is really attached, which need not match the last value set.
        case UseBackgroundThread: return isBackgroundThreadAttached() ? 1.0f : 0.0f;
        case Predelay:            return predelay.load();
        case HiCut:               return (float) hiCut.load();
        case Damping:             return effect_math::gainToDecibels (getDampingGain());
        case FFTType:             return (float) fftType.load();
        default:                  return 1.0f;
    }
}

float ConvolutionEffect::getDefaultValue (int index) const
{
    switch (index)
    {
        case DryGain: return -100.0f;
        case ImpulseLength:
        case ProcessInput: return 1.0f;
        case HiCut: return 20000.0f;
        case WetGain:
        case Latency:
        case UseBackgroundThread:
        case Predelay:
        case Damping:
        case FFTType: return 0.0f;
        default: return 1.0f;
    }
}

void ConvolutionEffect::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    value = effect_math::limitHuge (value);

    switch (index)
    {
        case DryGain: setDryGain (effect_math::decibelsToGain (value)); break;
        case WetGain: setWetGain (effect_math::decibelsToGain (value)); break;
        case Latency:
            // The cast drops the fraction: 12.7 is stored and read back as 12.
            latency.store ((int) value);
            triggerReload (juce::sendNotificationAsync);
            break;
        case ImpulseLength:
            triggerReload (juce::sendNotificationAsync);
            break;
        case ProcessInput:
            // The atomic copy serves getAttribute, while the gate does the audible switching.
            // Exactly 0.5 counts as on here but as off for UseBackgroundThread.
            processInput.store (value >= 0.5f);
            setGateEnabled (value >= 0.5f);
            break;
        case UseBackgroundThread:
            setMultithreading (value > 0.5f);
            break;
        case Predelay:
            predelay.store (value);
            setPredelay (value);
            break;
        case HiCut:
            hiCut.store ((double) value);
            setHighCut (value);
            break;
        case Damping:
            setDamping (value);
            break;
        case FFTType:
            // The comparison uses the truncated number, so 5.9 is ignored just like 5.
            if ((int) value != 5)
            {
                fftType.store ((int) value);
                triggerReload (juce::sendNotificationSync);
            }
            break;
        default:
            break;
    }
}

void ConvolutionEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);
    prepare (sampleRate, samplesPerBlock);
}

void ConvolutionEffect::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numChannels == 0 || numSamples <= 0)
        return;

    // For a mono buffer the second pointer stays null, and the channel count of 1 passed along
    // tells the engine so.
    float* channels[2] = { buffer.getWritePointer (0, startSample), numChannels > 1 ? buffer.getWritePointer (1, startSample) : nullptr };
    process (channels, numChannels, numSamples);
}

juce::ValueTree ConvolutionEffect::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();

    attribute_state::save (*this, v, numParameters);

    saveAudioFileState (v);
    return v;
}

void ConvolutionEffect::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);

    // Values go through setAttributeDirect in index order, so they get the same conversions and
    // limits as live changes. A tree without DryGain gives 0 dB, not the -100 of getDefaultValue;
    // one without FFTType gives 5, which changes nothing.
    for (int i = 0; i < numParameters; ++i)
    {
        // Predelay, HiCut and FFTType fall back to their defaults, the others to 0.
        const bool keepsDefault = i == Predelay || i == HiCut || i == FFTType;
        const double fallback = keepsDefault ? (double) getDefaultValue (i) : 0.0;
        setAttributeDirect (i, (float) parser_text::toDouble (v.getProperty (getAttributeId (i), fallback)));
    }

    // A failed file restore is only logged; the attributes restored above stay in force.
    if (const auto r = restoreAudioFileState (v); r.failed())
        juce::Logger::writeToLog ("Convolution " + getId() + ": " + r.getErrorMessage());
}

} // namespace quor
