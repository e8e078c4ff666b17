#pragma once

#include "core/processors/MasterEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"
#include "tools/audio/Smoother.h"
#include "tools/audio/DelayLine.h"

#include <atomic>
#include <memory>

namespace quor
{

/** A utility stage for the stereo signal ("SimpleGain"): polarity inversion, a smoothed
    gain, a static delay per channel, a mid/side width and a constant-power balance, each of
    gain, delay, width and balance scaled by its own modulation chain (the chain's first
    value of the block).

    Attributes: 0 "Gain" (dB, stored as a factor), 1 "Delay" (ms), 2 "Width" (percent,
    stored as a factor), 3 "Balance" (-100 ... 100), 4 "InvertPolarity". Non-finite values
    are ignored. Every default is 0.

    After preparation gain changes ramp over 50 ms, delay changes cross-fade over one block
    and the balance follows a one-pole smoothing (1 s) at the block rate. A one-channel view
    runs the left path: polarity, gain and delay; width and balance need two channels and
    are skipped. Non-finite samples are processed as 0.

    Thread contract: setters store atomics (the delay lines and the balance smoother guard
    their own fields with spin locks, taken once per block on the audio thread); the gain
    smoothers belong to the audio thread and prepareToPlay.
*/
class GainEffect : public WithNumericAttributeState<GainEffect, MasterEffectProcessor, attribute_state::Missing::zero>
{
public:
    static constexpr const char* typeId = "SimpleGain";
    static constexpr int delayLineSize = 16384;

    enum Parameters
    {
        Gain = 0,
        Delay,
        Width,
        Balance,
        InvertPolarity,
        numParameters
    };

    enum Chains
    {
        GainChain = 0,
        DelayChain,
        WidthChain,
        BalanceChain,
        numChains
    };

    GainEffect (MainController* mc, const juce::String& id);
    ~GainEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Simple Gain"; }
    juce::String getDescription() const override { return "A utility effect that allows smooth gain changes, static delays and panning."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int) const override { return 0.0f; }
    void setAttributeDirect (int index, float value) override;

    int getNumInternalChains() const override { return numChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    void applyEffect (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The delay in samples the left line runs at (after any pending cross-fade). */
    int getLeftDelaySamples() const { return delayL->getCurrentDelay(); }

private:
    using Line = DelayLine<delayLineSize>;

    static bool isChainActive (const BufferedModulatorChain& c) noexcept;
    void applyGain (juce::SmoothedValue<float>& smoother, float* data, int numSamples) noexcept;

    effect_math::SharedFloat gain { 1.0f }, delayMs { 0.0f }, width { 1.0f }, balance { 0.0f };
    std::atomic<bool> invert { false };

    juce::SmoothedValue<float> gainL { 1.0f }, gainR { 1.0f };
    std::unique_ptr<Line> delayL, delayR;
    Smoother balanceSmoother;
};

} // namespace quor
