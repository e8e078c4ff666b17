#pragma once

#include "core/main_controller/automation/MPEData.h"
#include "core/processors/LookupTableProcessor.h"
#include "modules/modulators/WithEnvelopeStates.h"

#include <array>
#include <atomic>
#include <vector>

namespace quor
{

/** The envelope "MPEModulator": turns one MPE gesture of the voices' own MIDI channels into
    a per-voice signal. Each voice remembers the channel of the note that started it and
    hears only that channel's expression events: Press (aftertouch), Slide (controller 74),
    Glide (pitch bend, +-2048 around the centre spans 0..1), Stroke (the note-on velocity)
    or Lift (the note-off velocity). Values are clamped to 0..1, mapped through the table
    and smoothed per voice with a one-pole filter (b = exp(-2 pi x (1000 / ms) / rate)).
    While "Monophonic" is on, one state serves all voices and the channels are combined:
    Press and Slide take the largest of the 16 channel values, Glide the one farthest from
    0.5 (the higher channel on a tie) and Lift the sending channel's value.

    It works only while MPE mode is on and the controller's MPE data lists it as connected;
    otherwise it is bypassed.

    Attributes: 0 "Monophonic", 1 "Retrigger", 2 "GestureCC" (1..5; other values are
    ignored), 3 "SmoothingTime" (ms), 4 "DefaultValue" (0..1; pitch mode -12..12 semitones,
    pan mode -100..100), 5 "SmoothedIntensity" (pitch mode in semitones, pan mode in pan
    units). Non-finite values count as 0.

    Mended faults: the monophonic combiner ignores events on channels outside 1..16 (it
    indexed its arrays unchecked); the list of states that hear gestures has room for every
    voice and the monophonic state (a 256th entry overwrote the last slot); Press reads the
    pressure byte, so polyphonic key pressure (whose number byte is the key) works as
    channel pressure does; a bypass change always tells the chain, whose lists follow it.
    Deliberate deviation: one smoothing coefficient for all states (they share the time and
    the rate).

    Thread contract: events, voices and rendering on the audio thread (no allocation: the
    states and the list exist from construction). Attribute changes that reset voices and
    the MPE callbacks hold the controller's audio lock while the modulator is live; the
    smoothing coefficient is an atomic. */
class MPEModulator : public WithEnvelopeStates<MPEModulator>,
                     public LookupTableProcessor,
                     public MPEData::Modulator
{
public:
    static constexpr const char* typeId = "MPEModulator";
    static constexpr int numChannels = 16;

    enum Gesture
    {
        Press = 1,
        Slide,
        Glide,
        Stroke,
        Lift,
        numGestures
    };

    enum SpecialParameters
    {
        GestureCC = EnvelopeModulator::Retrigger + 1,
        SmoothingTime,
        DefaultValue,
        SmoothedIntensity,
        numTotalParameters
    };

    struct MPEState : public ModulatorState
    {
        explicit MPEState (int voiceIndex) : ModulatorState (voiceIndex) {}

        int midiChannel = -1;
        bool isPlaying = false;
        bool isRingingOff = false;
        float previousValue = 0.0f;
        float scaledTarget = 0.0f;
        float currentValue = 0.0f;
        float startValue = 0.0f;

        /** A voice stays active until it has rung off to 0. */
        bool isActive() const noexcept { return ! (isRingingOff && currentValue == 0.0f); }
    };

    using State = MPEState;

    MPEModulator (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~MPEModulator() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "MPE Modulator"; }
    juce::String getDescription() const override { return "A modulator that uses MPE messages to create a polyphonic modulation signal."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startSample, int numSamples) override;
    void handleQuorEvent (const QuorEvent& e) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    // MPEData::Modulator
    void resetToDefaultSettings() override;
    void mpeEnabledChanged (bool enabled) override;
    void modulatorConnectionChanged (MPEData::Modulator* m, bool connected) override;
    void mpeDataRestored() override {}

    /** Stores the time and recomputes the coefficient; an equal time does nothing. */
    void setSmoothingTime (float milliseconds);

    int getNumActiveStates() const noexcept { return numActiveStates; }
    int getGesture() const noexcept { return gesture.load(); }
    float getCoefficient() const noexcept { return coefficientB.load(); }

    /** The output a meter shows: the first sample of the last block rendered for the voice
        started last (every block in monophonic mode). Written by the audio thread, read by
        any thread (an atomic, so an interface timer may poll it). */
    float getDisplayValue() const noexcept { return displayValue.load (std::memory_order_relaxed); }
    SampleLookupTable* getGestureTable() const noexcept { return table; }

    /** The raw value an event gives for the gesture (clamped to 0..1), or -1 when the event
        does not carry that gesture. */
    static float getGestureValue (int gesture, const QuorEvent& e) noexcept;

private:
    void onLinkCreated (int dataType, int index) override;
    void updateCoefficient() noexcept;
    void resetAllVoices();
    void resetChannelValues() noexcept;
    void setTableTextForGesture();
    float combineChannelValue (int channel, float value) noexcept;
    void addActiveState (MPEState* s) noexcept;
    void removeActiveState (MPEState* s) noexcept;
    void startState (MPEState& s, float start, float target) noexcept;
    MPEData* getMPEData() const;
    bool isConnectedToMPEData() const;

    std::atomic<int> gesture { Press };
    std::atomic<float> smoothingTime { -1.0f };
    std::atomic<float> defaultValue { 0.0f };
    float smoothedIntensity = 1.0f;
    std::atomic<float> coefficientB { 0.0f };
    std::atomic<float> displayValue { 0.0f };

    float strokeValue = 0.0f;
    int lastNoteOnChannel = -1;
    int monoKeyCount = 0;
    bool mpeEnabled = true;

    std::vector<MPEState*> activeStates; // sized at construction: every voice and the monophonic state
    int numActiveStates = 0;
    std::array<std::array<float, numChannels>, numGestures> channelValues {};
    SampleLookupTable* table = nullptr;
};

} // namespace quor
