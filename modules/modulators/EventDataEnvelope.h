#pragma once

#include "modules/modulators/WithEnvelopeStates.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

#include <atomic>

namespace quor
{

/** The envelope "EventDataEnvelope": every voice follows the value that scripts or nodes
    store for its note's event in the routing manager's event-data store (slot "SlotIndex"),
    read once per block and approached linearly over "SmoothingTime" ms; "DefaultValue"
    stands in while the event has no value there. It has no stages and never ends a voice
    (isPlaying is always true), and ignores Monophonic and Retrigger (they read 0).

    Attributes: 0 "Monophonic", 1 "Retrigger" (ignored), 2 "SlotIndex" (0..16, 16 reads slot
    0), 3 "DefaultValue" (0..1), 4 "SmoothingTime" (ms). Zero, subnormal and non-finite
    values count as 0. A stored value passes unclamped (1.7 stays 1.7); a non-finite one
    reads as DefaultValue.

    Deliberate deviation: the voice's start event is taken without the synth's voice lock
    (the audio thread already holds the audio lock under which the voices change); the glide
    length is one pair of atomics for all voices rather than a copy per voice.

    Thread contract: voice starts and blocks on the audio thread read the store without a
    lock (see EventDataStorage); attributes from the message or script thread as atomics. */
class EventDataEnvelope : public WithEnvelopeStates<EventDataEnvelope>
{
public:
    static constexpr const char* typeId = "EventDataEnvelope";

    enum SpecialParameters
    {
        SlotIndex = EnvelopeModulator::Retrigger + 1,
        DefaultValue,
        SmoothingTime,
        numTotalParameters
    };

    struct EventDataEnvelopeState : public ModulatorState
    {
        explicit EventDataEnvelopeState (int voiceIndex) : ModulatorState (voiceIndex) {}

        QuorEvent event;
        float currentValue = 0.0f;
        float targetValue = 0.0f;
        float stepDelta = 0.0f;
        int stepsRemaining = 0;

        /** A slot's value holds for as long as its voice exists. */
        bool isActive() const noexcept { return true; }
    };

    using State = EventDataEnvelopeState;

    EventDataEnvelope (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~EventDataEnvelope() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "EventData Envelope"; }
    juce::String getDescription() const override { return "An envelope modulator for time-varying event data slots"; }

    float getAttribute (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int) override {}
    void calculateBlock (int startSample, int numSamples) override;
    bool isPlaying (int) const override { return true; } // every voice, with or without a state
    void reset (int) override {}

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;


    /** Steps of a glide: round(SmoothingTime / (1000 / rate)), 0 without a rate. */
    int getNumSmoothingSteps() const noexcept { return numSteps.load(); }

private:
    float readValue (const EventDataEnvelopeState& s) const noexcept;
    void prepareSmoothing() noexcept;

    nodeflow::routing::GlobalRoutingManager::Ptr manager;
    std::atomic<uint8_t> slotIndex { 0 };
    std::atomic<float> defaultValue { 0.0f };
    std::atomic<float> smoothingTime { 0.0f };
    std::atomic<int> numSteps { 0 };
    std::atomic<float> stepFactor { 0.0f };
};

} // namespace quor
