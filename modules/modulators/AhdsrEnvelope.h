#pragma once

#include "core/processors/ModulatorChain.h"
#include "modules/modulators/WithEnvelopeStates.h"
#include "nodeflow/nodes/envelope/AhdsrBase.h"

#include <array>
#include <memory>

namespace quor
{

/** The five-stage envelope "AHDSR": attack, hold, decay, sustain and release per voice (or
    one state for all voices while "Monophonic" is on). The stages are the AHDSR core's
    (nodeflow::envelope::pimpl::ahdsr_base, which the node library's "ahdsr" node uses
    too): this module adds the attributes and their units, five voice-start chains that
    scale the times and levels per voice, the voice handling, a sustain stage that costs one
    fill (or, after a sustain change, one linear ramp over a block) and the stage display.

    Attributes: 0 "Monophonic", 1 "Retrigger" (the envelope base), 2 "Attack" (ms,
    0..30000), 3 "AttackLevel" (dB, -100 and below is 0, at most 0 dB), 4 "Hold" (ms),
    5 "Decay" (ms, 1..30000), 6 "Sustain" (dB), 7 "Release" (ms, 1..30000), 8 "AttackCurve"
    and 9 "DecayCurve" (0..1; a new module starts at 0 while the defaults are 1),
    10 "EcoMode" (stored, always reads 1). Non-finite values count as 0.
    Chains (children 0..4): "Attack Time", "Attack Level", "Decay Time", "Sustain Level",
    "Release Time", read once per voice start.

    Deliberate limit: an attack level above 0 dB would read back as 0 dB (the display's
    decibels stop at full scale), so the level is kept at most 0 dB and a save, restore,
    save keeps it. An attack curve whose factor rounds to 1 (near 0.495 and 0.505) rises
    linearly instead of stalling (the core's rule).

    Thread contract: voice calls, events and rendering on the audio thread under the audio
    lock (no allocation); attributes, preparation and restore on the message, script or
    loading thread. The core's setters write whole floats; the display values are written
    under the display buffer's read lock when it can be had at once (never waiting), and
    display positions leave the audio thread as the buffer's lock-free display-index events.
*/
class AhdsrEnvelope : public WithEnvelopeStates<AhdsrEnvelope>
{
public:
    /** The floating-tile panel "AHDSRGraph" that draws a connected envelope; it needs the
        floating tiles, so the front end defines it (frontend/panels/AhdsrEnvelopePanel.h). */
    class Panel;

    using Core = nodeflow::envelope::pimpl::ahdsr_base;

    static constexpr const char* typeId = "AHDSR";
    static constexpr int numChains = 5;

    enum SpecialParameters
    {
        Attack = EnvelopeModulator::Retrigger + 1,
        AttackLevel,
        Hold,
        Decay,
        Sustain,
        Release,
        AttackCurve,
        DecayCurve,
        EcoMode,
        numTotalParameters
    };

    enum InternalChains
    {
        AttackTimeChain = 0,
        AttackLevelChain,
        DecayTimeChain,
        SustainLevelChain,
        ReleaseTimeChain
    };

    struct AhdsrEnvelopeState : public ModulatorState
    {
        AhdsrEnvelopeState (int voiceIndex, Core* core) : ModulatorState (voiceIndex), voice (core) {}

        Core::state_base voice;
        std::array<float, numChains> factors { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
        float lastSustainValue = 1.0f;

        bool isActive() const noexcept { return voice.stage != Core::IDLE; }
    };

    using State = AhdsrEnvelopeState;

    /** A voice's state, on the envelope's curve core (for the state creation of the base). */
    AhdsrEnvelopeState* createState (int voiceIndex) const;

    AhdsrEnvelope (MainController* mc, const juce::String& id, int numVoices, Mode m);
    ~AhdsrEnvelope() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "AHDSR Envelope"; }
    juce::String getDescription() const override { return "A envelope modulator with five states"; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return numChains; }
    int getNumInternalChains() const override { return numChains; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startSample, int numSamples) override;

    /** The shared handling (the chains get the event), then a monophonic envelope with no key
        held any more releases. */
    void handleQuorEvent (const QuorEvent& e) override;
    void reset (int voiceIndex) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    ModulatorChain& getChain (int index) const noexcept { return *chains[(size_t) index]; }
    const Core& getCore() const noexcept { return core; }
    SimpleRingBuffer* getDisplayBuffer() const noexcept { return displayBuffer.get(); }

    /** Blocks between two stage-position displays (round(rate / block size / 30), at least 1). */
    int getDisplayInterval() const noexcept { return displayInterval; }

    /** Decibels to a gain: above -100 dB 10^(dB / 20), else 0. */
    static float decibelsToGain (float dB) noexcept;

    /** A gain to decibels: 20 log10(gain), at least -100 (for 0 and below too). */
    static float gainToDecibels (float gain) noexcept;

private:
    void readChainFactors (AhdsrEnvelopeState& s, int voiceIndex);
    void applyStageParameters (AhdsrEnvelopeState& s) noexcept;
    void updateDisplay (const AhdsrEnvelopeState& s);

    mutable Core core;
    SimpleRingBuffer::Ptr displayBuffer;
    int displayInterval = 1;
    int displayCounter = 0;
    int32_t lastShownStage = Core::IDLE;
    double stageStartTime = 0.0;
    AhdsrEnvelopeState* lastRendered = nullptr; // audio thread
    std::array<std::unique_ptr<ModulatorChain>, numChains> chains;
};

} // namespace quor
