#pragma once

#include "core/processors/ModulatorChain.h"
#include "modules/modulators/WithEnvelopeStates.h"

#include <memory>

namespace quor
{

/** The attack-release envelope ("SimpleEnvelope"): a voice rises to 1 over the attack
    time, stays at 1 while the note is held and falls to 0 over the release time, with
    linear or exponential segments. A voice-start chain ("Attack Time Modulation") scales
    the attack time per voice; the release time is the same for every voice.

    Exponential segments aim past their target (attack at 1.3, release at -0.0001), so
    the attack crosses 1 after exactly the attack time and the release ends at 0.0001,
    about 92.5 % of the release time.

    Thread contract: voice calls, events and rendering on the audio thread under the audio
    lock (no allocation); attributes, preparation and restore on the message or loading
    thread. Times that are negative or not finite are stored as 0.
*/
class SimpleEnvelope : public WithEnvelopeStates<SimpleEnvelope>
{
public:
    enum SpecialParameters
    {
        Attack = EnvelopeModulator::Retrigger + 1,
        Release,
        LinearMode,
        numTotalParameters
    };

    using Stage = EnvelopeStage;

    struct SimpleEnvelopeState : public StagedEnvelopeState
    {
        explicit SimpleEnvelopeState (int voiceIndex) : StagedEnvelopeState (voiceIndex) {}

        float linearAttackIncrement = 1.0f;
        float attackCoefficient = 0.0f;
        float attackOffset = 0.0f;
    };

    using State = SimpleEnvelopeState;

    static constexpr const char* typeId = "SimpleEnvelope";

    SimpleEnvelope (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~SimpleEnvelope() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Simple Envelope"; }
    juce::String getDescription() const override { return "The most simple envelope (only attack and release)."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    Processor* getChildProcessor (int) override { return attackChain.get(); }
    const Processor* getChildProcessor (int) const override { return attackChain.get(); }
    int getNumChildProcessors() const override { return 1; }
    int getNumInternalChains() const override { return 1; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    /** 0 while the attack has to run, 1 for a zero attack time (see the class comment). */
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startSample, int numSamples) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    ModulatorChain& getAttackChain() noexcept { return *attackChain; }

    /** Change per sample (linear) or multiplier (exponential) of a segment of t ms that
        aims at a target ratio r, at the modulator's rate (44.1 kHz before preparation). */
    float calculateCoefficient (float timeMs, float targetRatio) const noexcept;

private:
    void setupRelease() noexcept;
    void setupAttack (SimpleEnvelopeState& s, float attackTime) const noexcept;
    float getAttackFactor (int voiceIndex);
    double getRate() const noexcept { return TimeModulation::sampleRate > 0.0 ? TimeModulation::sampleRate : 44100.0; }

    float attack = 5.0f;
    float release = 10.0f;
    bool linearMode = true;

    float releaseCoefficient = 0.0f;
    float releaseOffset = 0.0f;
    float linearReleaseDecrement = 1.0f;

    SimpleEnvelopeState* lastRendered = nullptr; // audio thread
    std::unique_ptr<ModulatorChain> attackChain;
};

} // namespace quor
