#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"

#include <array>

namespace quor
{

/** A phaser ("PhaseFX"): each channel runs through six first-order all-pass stages with
    feedback, whose corner sweeps between Frequency1 and Frequency2 by the "Phase
    Modulation" chain (gain mode; constant blocks arrive as one value); the output is
    x + Mix x (all-pass output).

    Attributes: 0 "Frequency1" (Hz), 1 "Frequency2" (Hz), 2 "Feedback" (the loop gets
    0.99 x Feedback), 3 "Mix". Non-finite values are ignored; a feedback beyond +-1 is
    limited to +-1 and a negative frequency to 0, so the loop stays stable.

    Frequency changes glide over 50 ms (counted in blocks) once prepared; before the first
    preparation they apply at once. A one-channel view runs the left path only; non-finite
    samples are processed as 0.

    Thread contract: setters store atomics; the audio thread hands new frequency targets to
    its smoothers at the start of each block and owns the all-pass state.
*/
class PhaseFX : public WithNumericAttributeState<PhaseFX, MasterEffectProcessor, attribute_state::Missing::zero>
{
public:
    static constexpr const char* typeId = "PhaseFX";

    enum Parameters
    {
        Frequency1 = 0,
        Frequency2,
        Feedback,
        Mix,
        numParameters
    };

    /** Six equal first-order all-pass stages in a feedback loop, one per channel. */
    struct AllpassChain
    {
        void setSampleRate (double newSampleRate) noexcept;
        void setRange (float a, float b) noexcept;
        void setPosition (float p) noexcept;
        float process (float x) noexcept;

        std::array<float, 6> states {};
        float coefficient = 0.0f;
        float feedback = 0.7f;
        double sampleRate = -1.0;
        float lower = 440.0f, upper = 1600.0f;
        float dmin = 0.0f, dmax = 0.0f;
        float lastOutput = 0.0f;
    };

    PhaseFX (MainController* mc, const juce::String& id);

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Phase FX"; }
    juce::String getDescription() const override { return "A general purpose phase effect used for phasers."; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;

    int getNumInternalChains() const override { return 1; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return true; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

private:
    effect_math::SharedFloat frequency1 { 400.0f }, frequency2 { 1600.0f }, feedback { 0.7f }, mix { 1.0f };

    // Audio thread (and prepareToPlay with the audio stopped or locked).
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother1, smoother2;
    AllpassChain left, right;
    double lastSampleRate = 0.0;
};

} // namespace quor
