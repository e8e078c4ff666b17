#pragma once

#include "core/processors/Chain.h"
#include "core/processors/VoiceEffectProcessor.h"
#include "modules/AttributeState.h"
#include "modules/effects/EffectMath.h"
#include "modules/effects/FilterEffect.h"
#include "modules/filters/FilterBank.h"

namespace quor
{

class ModulatorSynth;

/** The filter module of a synth's effect chain ("PolyphonicFilter", "Filter"): 18 filter
    modes (FilterBank::FilterMode), a gain for the shelf and peak modes, Q, and four
    modulation chains: 0 "Frequency Modulation" and 1 "Gain Modulation" (multiplying),
    2 "Bipolar Freq Modulation" (adding, scaled by BipolarIntensity) and 3 "Q Modulation".

    Two regimes follow the chains. While some chain holds an active voice-start modulator
    or polyphonic envelope, every voice is filtered by its own filter (a 256-voice bank,
    cleared when the voice starts), and the summed buffer is left alone. Otherwise the
    voices pass and the synth's summed voices are filtered once by a single filter; that
    filter runs on until 32 blocks after the last voice was rendered. Modulation is read
    once per chunk of 64 samples; on the summed buffer the chunks lie on a grid that runs
    on across blocks of any size. In a container's effect chain the summed path always
    filters.

    Attributes: 0 "Gain" (dB, -100 or less is silence), 1 "Frequency" (Hz), 2 "Q",
    3 "Mode", 4 "Quality" (a power of two, stored only), 5 "BipolarIntensity" (-1 ... 1).
    Non-finite values are ignored; LadderFourPoleHP has no filter of its own, so choosing
    it keeps the running filter and says so in the console.

    Threads: the audio thread renders; attributes may change from the message or scripting
    thread (the banks' spin locks serialise filter replacement with rendering); the chain
    listener runs where the chains change.
*/
class PolyFilterEffect : public WithNumericAttributeState<PolyFilterEffect, VoiceEffectProcessor, attribute_state::Missing::zero>,
                         public FilterEffect,
                         public Chain::Handler::Listener
{
public:
    static constexpr const char* typeId = "PolyphonicFilter";
    static constexpr int controlRate = 64;
    static constexpr int monophonicTailBlocks = 32;

    enum Parameters
    {
        Gain = 0,
        Frequency,
        Q,
        Mode,
        Quality,
        BipolarIntensity,
        numParameters
    };

    enum InternalChains
    {
        FrequencyChain = 0,
        GainChain,
        BipolarFrequencyChain,
        ResonanceChain,
        numInternalChains
    };

    PolyFilterEffect (MainController* mc, const juce::String& id, int numVoices);
    ~PolyFilterEffect() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Filter"; }
    juce::String getDescription() const override { return "The filter module of QUOR."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    int getNumInternalChains() const override { return numInternalChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    bool hasTail() const override { return false; }
    bool isSuspendedOnSilence() const override { return false; }

    /** The summed voices (or, in a container's effect chain, the whole buffer). */
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** The voice's chain values, then applyEffect over 64-sample pieces. */
    void renderVoice (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    void applyEffect (int voiceIndex, juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;
    void startVoice (int voiceIndex, const QuorEvent& e) override;
    void stopVoice (int voiceIndex) override;
    void resetVoice (int voiceIndex) override;

    FilterDataObject::CoefficientSet getApproximateCoefficients() override;

    /** Recomputes the per-voice regime when a chain's modulators change. */
    void processorChanged (Chain::Handler::EventType t, Processor* p) override;

    /** Per-voice filtering while some chain holds an active voice-start modulator or
        polyphonic envelope (leaving one out: it is being removed). */
    void chainChanged (const Processor* leaving = nullptr);

    bool isPolyphonic() const noexcept { return polyphonicModulation.load(); }
    bool isMonophonicActive() const noexcept { return monophonicActive; }
    int getCountdown() const noexcept { return countdown; }
    int getGridPhase() const noexcept { return gridPhase; }

    FilterBank& getPolyphonicBank() noexcept { return polyBank; }
    FilterBank& getMonophonicBank() noexcept { return monoBank; }

private:
    struct ChunkModulation
    {
        double frequencyFactor = 1.0, bipolarOffset = 0.0, gainFactor = 1.0, qFactor = 1.0;
        double cutoff = 20.0; // the effective frequency, for the display
    };

    ChunkModulation readModulation (int startSample, bool voicePath);
    float readChain (int chainIndex, int startSample) const noexcept;
    bool isChainActive (int chainIndex) const noexcept;
    bool isInContainerEffectChain() const;
    void refreshDisplayOnly (int startSample);
    static void fillRequest (FilterRenderData& r, const ChunkModulation& m) noexcept;

    effect_math::SharedFloat gain { 0.0f }, frequency { 20000.0f }, q { 1.0f }, bipolar { 0.0f };
    std::atomic<int> mode { FilterBank::StateVariableLP };

    std::atomic<bool> polyphonicModulation { false };
    bool monophonicActive = false;
    int countdown = 0;
    int gridPhase = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bipolarSmoother { 0.0f };

    FilterBank polyBank;
    FilterBank monoBank { 1 };
    juce::WeakReference<Processor> parentSynth;
};

} // namespace quor
