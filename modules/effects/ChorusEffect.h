#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"

#include <array>
#include <atomic>

namespace quor
{

/** A stereo chorus ("Chorus"): one modulated, linearly interpolated delay per channel on a
    2048-sample ring, a common parabolic oscillator, feedback, and the fixed blend
    0.53 x dry - 0.47 x delayed.

    Attributes (normalised): 0 "Rate" (10^(3 Rate - 2) Hz, stopped below 0.01), 1 "Width"
    (depth D = 2000 Width^2 samples), 2 "Feedback" (factor 1.9 Feedback - 0.95; setting it
    restarts the oscillator), 3 "Delay" (the share of D the oscillator sweeps). Non-finite
    values are ignored; Feedback is limited to 0 ... 1. The delay read from the ring is
    limited to 2046 samples (a larger Width would otherwise wrap round the ring).

    A one-channel view runs the left path only; non-finite samples are processed as 0.

    Thread contract: setters store atomics and mark the derived values stale; the audio
    thread recomputes them (and restarts the phase when asked) at the start of its next
    block. The rings, phase and feedback values belong to the audio thread.
*/
class ChorusEffect : public WithNumericAttributeState<ChorusEffect, MasterEffectProcessor, attribute_state::Missing::zero>
{
public:
    static constexpr const char* typeId = "Chorus";
    static constexpr int ringSize = 2048;
    static constexpr float maxReadDelay = 2046.0f;
    static constexpr float wetGain = 0.47f;
    static constexpr float dryGain = 1.0f - wetGain;

    enum Parameters
    {
        Rate = 0,
        Width,
        Feedback,
        Delay,
        numParameters
    };

    ChorusEffect (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Chorus"; }
    juce::String getDescription() const override { return "A simple chorus effect."; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The oscillator's step per sample as last derived (audio thread's view). */
    float getPhaseIncrement() const noexcept { return phaseIncrement; }

private:
    void updateDerivedValues() noexcept;

    effect_math::SharedFloat rate { 0.3f }, width { 0.43f }, feedback { 0.3f }, delay { 1.0f };
    std::atomic<bool> derivedStale { true };
    std::atomic<bool> restartPhase { false };

    // Audio thread (and prepareToPlay with the audio stopped or locked).
    std::array<float, ringSize> ringL {}, ringR {};
    int writeIndex = 0;
    float phase = 0.0f;
    float feedbackL = 0.0f, feedbackR = 0.0f;
    float phaseIncrement = 0.0f, sweep = 0.0f, offset = 0.0f, feedbackCoefficient = 0.0f;
};

} // namespace quor
