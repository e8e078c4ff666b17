#pragma once

#include "core/processors/Modulator.h"
#include "core/processors/TimeModulation.h"
#include "core/processors/VoiceModulation.h"

#include <bitset>

namespace quor
{

/** A modulator with one stream of values per voice and a state object per voice (AHDSR,
    table envelope...). Attribute 0 "Monophonic" makes one state serve all voices (the
    held keys then decide between retrigger and legato), attribute 1 "Retrigger".
    Its intensity always changes at once.

    Thread contract: render, events and voice calls run on the audio thread under the
    audio lock; attributes are set on the message thread.
*/
class EnvelopeModulator : public Modulator,
                          public VoiceModulation,
                          public TimeModulation
{
public:
    enum Parameters
    {
        Monophonic = 0,
        Retrigger
    };

    class ModulatorState
    {
    public:
        explicit ModulatorState (int index) : voiceIndex (index) {}
        virtual ~ModulatorState() = default;
        const int voiceIndex;
    };

    EnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~EnvelopeModulator() override;

    virtual bool isPlaying (int voiceIndex) const = 0;
    virtual void reset (int /*voiceIndex*/) {}

    /** A new state for the voice (owned by the caller). */
    virtual ModulatorState* createSubclassedState (int voiceIndex) const = 0;

    /** Computes the voice's block into the scratch memory and folds it into values. */
    void render (int voiceIndex, float* values, float* scratch, int startSample, int numSamples);

    float startVoice (int) override { return 1.0f; }
    void stopVoice (int) override {}

    void handleQuorEvent (const QuorEvent& e) override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override { return index == Retrigger ? 1.0f : 0.0f; }

    /** "Monophonic" also tells the bypass listeners, so a chain moves the envelope between
        its polyphonic and monophonic lists. */
    void setAttributeDirect (int index, float value) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void resetVoiceState (bool flag, int voiceIndex) override;
    bool isDisplayVoice() const override { return isMonophonic || currentVoice == lastStartedVoice; }

    Processor* getProcessor() override { return this; }
    bool isInMonophonicMode() const noexcept { return isMonophonic; }
    bool shouldRetriggerVoice() const noexcept { return shouldRetrigger; }
    int getNumHeldKeys() const noexcept { return numHeldKeys; }

    /** Chains store neither attribute. */
    virtual bool isModulatorChain() const { return false; }

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

protected:
    /** The voice's state as the module's own state type; null for a voice without one. */
    template <class State>
    State* getTypedState (int voiceIndex) const noexcept
    {
        return isValidVoice (voiceIndex) && voiceIndex < states.size() ? static_cast<State*> (states.getUnchecked (voiceIndex)) : nullptr;
    }

    juce::OwnedArray<ModulatorState> states;
    std::unique_ptr<ModulatorState> monophonicState;

private:
    bool isMonophonic = false;
    bool shouldRetrigger = true;
    std::bitset<128> heldKeys;
    uint8_t numHeldKeys = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (EnvelopeModulator)
};

} // namespace quor
