#pragma once

#include "core/processors/VoiceEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"

namespace quor
{

/** A polyphonic stereo panner ("StereoFX"): each voice is panned by its "Pan Modulation"
    chain (pan mode; constant blocks arrive as one value; the chain's time-variant
    modulators take part in each voice's values) times "Pan", and the synth's summed voices
    get a mid/side "Width".

    Attributes: 0 "Pan" (percent, -100 ... 100, stored as (x + 100) / 200), 1 "Width"
    (percent, stored as x / 100). Non-finite values are ignored. With an empty or bypassed
    pan chain the voices stay unpanned whatever Pan holds; a pan position of exactly 0
    leaves the voice unchanged (no 3 dB loss).

    Both need two channels: a one-channel buffer is left as it is.

    Thread contract: setters store atomics; the voice calls and renderNextBlock run on the
    audio thread under the audio lock.
*/
class StereoEffect : public WithNumericAttributeState<StereoEffect, VoiceEffectProcessor, attribute_state::Missing::zero>
{
public:
    static constexpr const char* typeId = "StereoFX";

    enum Parameters
    {
        Pan = 0,
        Width,
        numParameters
    };

    StereoEffect (MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Stereo FX"; }
    juce::String getDescription() const override { return "A polyphonic stereo panner."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override { return index == Pan || index == Width ? 100.0f : 1.0f; }
    void setAttributeDirect (int index, float value) override;

    int getNumInternalChains() const override { return 1; }

    bool hasTail() const override { return false; }

    /** The width, on the summed voices. */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The voice's pan values, then the pan over 64-sample pieces. */
    void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The pan of one piece (the voice's values must be computed). */
    void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void startVoice (int voiceIndex, const QuorEvent& e) override;
    void stopVoice (int voiceIndex) override;
    void resetVoice (int voiceIndex) override;

private:
    bool isPanChainActive() const noexcept;

    effect_math::SharedFloat pan { 1.0f }, width { 1.0f }; // stored forms
};

} // namespace quor
