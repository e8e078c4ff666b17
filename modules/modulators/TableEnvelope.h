#pragma once

#include "core/processors/LookupTableProcessor.h"
#include "core/processors/ModulatorChain.h"
#include "modules/modulators/WithEnvelopeStates.h"

#include <atomic>
#include <memory>

namespace quor
{

/** The envelope "TableEnvelope": a voice reads the attack table (table 0) from left to
    right over "Attack" ms, holds its last value while the note is held and then reads the
    release table (table 1, a falling line to start with) over "Release" ms, scaled by the
    value it had when the release began. Two voice-start chains ("AttackTime Modulation",
    "ReleaseTime Modulation") divide the times per voice (a value of 0.5 halves the time;
    values at or below 0.001 count as 0.001, and an attack factor above 998 counts as a zero
    attack). In polyphonic mode an attack table ending at 0.01 or below releases the voice
    by itself after the attack.

    Attributes: 0 "Monophonic", 1 "Retrigger", 2 "Attack" (ms), 3 "Release" (ms), stored
    unclamped except that non-finite values count as 0; other indices read -1. Position
    steps per sample: 512 / (time x rate / 1000) points, 512 for a time of 0 samples.

    Decision: in monophonic mode the tables show the monophonic state's position (the
    polyphonic rule, "the voice started most recently", never matches the monophonic
    state).

    Thread contract: steps on the audio thread (the tables' lookups are read without a
    lock, as everywhere); attributes, table replacements and axis texts on the message or
    script thread (the steps are atomics). Display positions leave the audio thread as the
    tables' lock-free display-index events.
*/
class TableEnvelope : public WithEnvelopeStates<TableEnvelope>,
                      public LookupTableProcessor
{
public:
    static constexpr const char* typeId = "TableEnvelope";

    enum SpecialParameters
    {
        Attack = EnvelopeModulator::Retrigger + 1,
        Release,
        numTotalParameters
    };

    using Stage = EnvelopeStage;

    enum InternalChains
    {
        AttackChain = 0,
        ReleaseChain
    };

    struct TableEnvelopeState : public StagedEnvelopeState
    {
        explicit TableEnvelopeState (int voiceIndex) : StagedEnvelopeState (voiceIndex) {}

        float attackFactor = 1.0f;
        float releaseFactor = 1.0f;
        float releaseStartValue = 1.0f;
        float position = 0.0f;
    };

    using State = TableEnvelopeState;

    TableEnvelope (MainController* mc, const juce::String& id, int numVoices, Mode m, float attackMs = 20.0f, float releaseMs = 20.0f);
    ~TableEnvelope() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Table Envelope"; }
    juce::String getDescription() const override { return "A Envelope that uses two Tables for the attack and release time."; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void setAttributeDirect (int index, float value) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override { return 2; }
    int getNumInternalChains() const override { return 2; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void calculateBlock (int startSample, int numSamples) override;

    /** The staged reset, and the display's values go with the voice. */
    void reset (int voiceIndex) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    SampleLookupTable* getAttackTable() const noexcept { return attackTable; }
    SampleLookupTable* getReleaseTable() const noexcept { return releaseTable; }
    double getAttackStep() const noexcept { return attackStep.load(); }
    double getReleaseStep() const noexcept { return releaseStep.load(); }
    int getDisplayInterval() const noexcept { return displayInterval; }

    /** The release table of a new module: (0, 1) to (1, 0), a falling line. */
    static juce::Array<Table::GraphPoint> getDefaultReleasePoints();

private:
    void onLinkCreated (int dataType, int index) override;
    void refreshTables();
    static double calculateStep (float timeMs, double sampleRate) noexcept;
    float getChainFactor (ModulatorChain& c, int voiceIndex);
    void startState (TableEnvelopeState& s, int voiceIndex, bool retrigger);
    float tick (TableEnvelopeState& s) noexcept;
    void releaseState (TableEnvelopeState& s) noexcept;
    void updateDisplay (const TableEnvelopeState& s) noexcept;

    std::atomic<float> attack, release;
    std::atomic<double> attackStep { 512.0 }, releaseStep { 512.0 };
    int displayInterval = 1;
    int displayCounter = 0;
    SampleLookupTable* attackTable = nullptr;
    SampleLookupTable* releaseTable = nullptr;
    std::unique_ptr<ModulatorChain> attackChain, releaseChain;
};

} // namespace quor
