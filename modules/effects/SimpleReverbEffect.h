#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"

#include <atomic>

namespace quor
{

/** "SimpleReverb": JUCE's Freeverb-style reverb (juce::Reverb) as an effect.

    Attributes, each 0 ... 1 (limited; non-finite values ignored), with JUCE's defaults:
    0 "RoomSize" (0.5), 1 "Damping" (0.5), 2 "WetLevel" (0.33), 3 "DryLevel" (0.4),
    4 "Width" (1), 5 "FreezeMode" (0; at 0.5 and above the tail holds forever).
    Two channels run the stereo reverb; a one-channel view the mono one. Non-finite samples
    enter as 0. The reverb runs at the engine's rate limited as ProcessorRate::limitForReverb
    says (JUCE's reverb divides by zero below about 196 Hz and overflows its buffer sizes
    above about 1.31 MHz).

    Thread contract: setters store atomics and mark the parameters stale; the audio thread
    hands them to the reverb (which smooths the levels itself) at the start of its next
    block. The reverb's buffers are made in prepareToPlay.
*/
class SimpleReverbEffect : public WithNumericAttributeState<SimpleReverbEffect, MasterEffectProcessor, attribute_state::Missing::defaultValue>
{
public:
    static constexpr const char* typeId = "SimpleReverb";

    enum Parameters
    {
        RoomSize = 0,
        Damping,
        WetLevel,
        DryLevel,
        Width,
        FreezeMode,
        numParameters
    };

    SimpleReverbEffect (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Simple Reverb"; }
    juce::String getDescription() const override { return "A simple reverb effect."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return true; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The reverb's parameters from the attributes. */
    juce::Reverb::Parameters makeParameters() const noexcept;

private:
    effect_math::SharedFloat values[numParameters];
    std::atomic<bool> parametersStale { true };
    juce::Reverb reverb; // audio thread (and prepareToPlay)
};

} // namespace quor
