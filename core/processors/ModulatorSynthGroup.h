#pragma once

#include "core/processors/Chain.h"
#include "core/processors/ModulatorSynth.h"
#include "core/processors/ChildSynthListHandler.h"
#include "core/processors/ModulatorSynthSound.h"

#include <array>
#include <atomic>

namespace quor
{

class ModulatorSynthGroupVoice;

/** The one sound of a synth group: it applies to every note, channel and velocity, so every
    note starts exactly one group voice. */
class ModulatorSynthGroupSound : public ModulatorSynthSound
{
public:
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
    bool appliesToVelocity (int) override { return true; }
};

/** "SynthGroup": a synth whose voices drive the voices of up to eight child synths, so the
    children sound as one instrument with the group's envelope and polyphonic effects.

    On top it offers unison (1 ... 16 copies of each child voice, detuned and spread, with
    the chains "Detune Mod" and "Spread Mod"), FM (the child at the 1-based position
    "ModulatorIndex" bends the pitch of the child at "CarrierIndex"), a mono mode and a
    retrigger rule that kills the older voice of a repeated note ("KillSecondVoices").

    Child processors: 0 ... 3 the synth's chains, 4 "Detune Mod", 5 "Spread Mod", 6 and
    above the children.

    Deliberate choices: a ninth child (or a non-synth) is logged and deleted; non-polyphonic
    effects of a new child are removed with a log line (no modal window: the handler may run
    on the loading thread); "ForceMono" is saved with the other attributes.

    Thread contract: as ModulatorSynth. The handler's add, remove and clear change the child
    list under the iterator lock and then the audio lock while the group is live (the voices'
    child lists always under the audio lock) and tell listeners outside the locks. The FM
    state is recomputed through the kill-state handler, so the audio thread sees it change
    only while silent. The attributes are atomics read by the audio thread.
*/
class ModulatorSynthGroup : public ModulatorSynth,
                            public Chain
{
public:
    enum SpecialParameters
    {
        EnableFM = ModulatorSynth::numModulatorSynthParameters,
        CarrierIndex,
        ModulatorIndex,
        UnisonoVoiceAmount,
        UnisonoDetune,
        UnisonoSpread,
        ForceMono,
        KillSecondVoices,
        numSynthGroupParameters
    };

    enum GroupChains
    {
        DetuneModulation = ModulatorSynth::numInternalChains,
        SpreadModulation,
        numGroupInternalChains
    };

    static constexpr int maxChildren = 8;

    class ModulatorSynthGroupHandler : public ChildSynthListHandler
    {
    public:
        explicit ModulatorSynthGroupHandler (ModulatorSynthGroup* group);

        /** Appends (the sibling is ignored); a ninth child or a non-synth is logged and deleted. */
        void add (Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove (Processor* processorToBeRemoved, bool deleteProcessor = true) override;

        /** Takes every child out under the locks, then deletes them. */
        void clear() override;

    private:
        ModulatorSynthGroup* group;
    };

    ModulatorSynthGroup (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthGroup() override;

    juce::Identifier getType() const override { return "SynthGroup"; }
    juce::String getName() const override { return "Synthesiser Group"; }
    juce::String getDescription() const override { return "A container for other Sound generators that allows FM and other additional synthesis types."; }

    //==============================================================================
    // Synth overrides

    int getNumActiveVoices() const override;
    void preRenderModulation (int startSample, int numSamples) override;
    void preHandleEvent (const QuorEvent& e) override;
    void resetAllVoices() override;
    void killAllVoices() override;
    int collectSoundsToBeStarted (const QuorEvent& e) override;
    void clearInternalBuffer() override;
    void handleRetriggeredNote (ModulatorSynthVoice* voice) override;
    bool handleVoiceLimit (int numVoicesToStart) override;
    void childVoicesWillBeDeleted (ModulatorSynth& child) override;

    //==============================================================================
    // Processor overrides

    ProcessorDocumentation* createDocumentation() override;
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    Processor* getChildProcessor (int processorIndex) override;
    const Processor* getChildProcessor (int processorIndex) const override;
    int getNumChildProcessors() const override { return numGroupInternalChains + synths.size(); }
    int getNumInternalChains() const override { return numGroupInternalChains; }
    int getNumParameters() const override { return numSynthGroupParameters; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void setAttributeDirect (int index, float newValue) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    //==============================================================================
    // Chain overrides

    Processor* getParentProcessor() override { return nullptr; }
    const Processor* getParentProcessor() const override { return nullptr; }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    //==============================================================================

    /** The child at the 1-based position "CarrierIndex", or null. */
    ModulatorSynth* getCarrier() const;

    /** The child at the 1-based position "ModulatorIndex" while FM is set up, else null. */
    ModulatorSynth* getFmModulator() const;

    bool isFmCorrectlySetup() const noexcept { return fmIsCorrectlySetup.load(); }

    /** "Detune Mod" / "Spread Mod" of the voice being rendered at the sample (audio thread). */
    float getDetuneModValue (int sampleIndex) const noexcept;
    float getSpreadModValue (int sampleIndex) const noexcept;

    int getNumChildSynths() const noexcept { return synths.size(); }
    ModulatorSynth* getChildSynth (int index) const noexcept { return synths[index]; }
    bool isChildEnabled (int index) const noexcept { return enabledChildren[index]; }

    /** The children that the current note-on starts and their number of sounds (audio thread). */
    struct ChildSoundCount
    {
        ModulatorSynth* synth = nullptr;
        int numSounds = 0;
    };

    int getNumChildSynthsToStart() const noexcept { return numChildSynthsToStart; }
    const ChildSoundCount& getChildSynthToStart (int i) const noexcept { return childSynthsToStart[(size_t) i]; }

    ModulatorSynthGroupVoice* getGroupVoice (int index) const;

private:
    friend class ModulatorSynthGroupHandler;

    /** Recomputes the FM state when the audio is silent, then notifies "EnableFM". */
    void checkFmState();
    void checkFmStateInternal();

    std::array<ChildSoundCount, maxChildren> childSynthsToStart;
    int numChildSynthsToStart = 0;

    std::atomic<bool> forceMono { false };
    std::atomic<bool> fmEnabled { false };
    std::atomic<bool> fmIsCorrectlySetup { false };
    std::atomic<int> modulatorIndex { -1 };
    std::atomic<int> carrierIndex { -1 };
    std::atomic<bool> carrierIsSampler { false }; // whether the carrier was a sampler when its index was last set
    std::atomic<int> unisonoVoiceAmount { 1 };
    std::atomic<double> unisonoDetune { 0.0 };
    std::atomic<float> unisonoSpread { 1.0f };
    std::atomic<bool> killSecondVoices { true };

    ModulatorSynthGroupHandler handler;
    const int numVoices;
    juce::BigInteger enabledChildren;
    juce::OwnedArray<ModulatorSynth> synths;
    ModulatorSynthGroupSound* groupSound = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSynthGroup)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSynthGroup)
};

} // namespace quor
