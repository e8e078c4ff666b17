#include "modules/effects/MidiMetronome.h"

#include "modules/AttributeState.h"

#include "core/main_controller/MainController.h"

#include <cmath>

namespace quor
{

MidiMetronome::MidiMetronome (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    for (auto* name : { "Enabled", "Volume" })
        parameterNames.add (name);

    attachModulationChains();
    updateParameterSlots();
}

float MidiMetronome::getAttribute (int index) const
{
    switch (index)
    {
        case Enabled: return enabled.load() ? 1.0f : 0.0f;
        case Volume:  return volumeDb.get();
        default:      return 0.0f;
    }
}

float MidiMetronome::getDefaultValue (int index) const
{
    return index == Enabled ? 1.0f : (index == Volume ? -6.0f : 0.0f);
}

void MidiMetronome::setAttributeDirect (int index, float value)
{
    if (! std::isfinite (value))
        return;

    switch (index)
    {
        case Enabled: enabled.store (value > 0.5f); break;
        case Volume:  volumeDb.set (juce::jlimit (-100.0f, 0.0f, value)); break;
        default:      break;
    }
}

void MidiMetronome::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    if (sampleRate > 0.0)
        clickLength = juce::jmax (1, juce::roundToInt (clickSeconds * sampleRate));

    clickPosition = -1;
    lastBeat = -1;
}

void MidiMetronome::renderClick (juce::AudioBuffer<float>& buffer, int start, int end, float gain) noexcept
{
    const double sr = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
    const double w = juce::MathConstants<double>::twoPi * clickFrequency / sr;

    for (int i = start; i < end && clickPosition >= 0; ++i)
    {
        const double t = (double) clickPosition / (double) clickLength;
        const float s = gain * (float) ((1.0 - t) * (1.0 - t) * std::sin (w * clickPosition));

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.getWritePointer (c)[i] += s;

        if (++clickPosition >= clickLength)
            clickPosition = -1;
    }
}

void MidiMetronome::applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (numSamples <= 0 || buffer.getNumChannels() == 0)
        return;

    const float gain = effect_math::decibelsToGain (volumeDb.get());
    const int end = startSample + numSamples;
    int pos = startSample;
    auto* mc = getMainController();
    const double sr = getSampleRate();

    if (enabled.load() && mc != nullptr && mc->isHostPlaying() && sr > 0.0 && mc->getBpm() > 0.0)
    {
        const double ppq = mc->getLastPpqPosition();
        const double quartersPerSample = mc->getBpm() / (60.0 * sr);

        for (auto beat = (int64_t) std::ceil (ppq - 1.0e-9);; ++beat)
        {
            const int offset = (int) std::ceil (((double) beat - ppq) / quartersPerSample - 1.0e-6);

            if (offset >= numSamples)
                break;

            if (beat == lastBeat)
                continue;

            renderClick (buffer, pos, startSample + offset, gain);
            pos = startSample + juce::jmax (0, offset);
            clickPosition = 0;
            lastBeat = beat;
        }
    }
    else
    {
        lastBeat = -1;
    }

    renderClick (buffer, pos, end, gain);
}

juce::ValueTree MidiMetronome::saveToValueTree() const
{
    auto v = MasterEffectProcessor::saveToValueTree();

    attribute_state::save (*this, v, numParameters);

    return v;
}

void MidiMetronome::loadFromValueTree (const juce::ValueTree& v)
{
    MasterEffectProcessor::loadFromValueTree (v);

    attribute_state::load (*this, v, numParameters);
}

} // namespace quor
