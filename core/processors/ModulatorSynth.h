#pragma once

#include "core/processors/BufferedModulatorChain.h"
#include "core/processors/EffectProcessorChain.h"
#include "core/processors/FixedPointerStack.h"
#include "core/processors/MidiProcessorChain.h"
#include "core/processors/ModulatorSynthSound.h"
#include "core/processors/ModulatorSynthVoice.h"
#include "core/processors/ScriptVoiceValueTarget.h"
#include "core/processors/Processor.h"
#include "core/processors/RoutableProcessor.h"
#include "tools/events/QuorEventBuffer.h"

#include <array>
#include <bitset>
#include <atomic>

namespace quor
{

class UniformVoiceHandler;

/** The base of every sound generator of the processor tree (the synth chain, the synth
    group, and the synths of other areas).

    It is a juce::Synthesiser (voices, sounds, pedal state), a Processor with four
    attributes ("Gain", "Balance", "VoiceLimit", "KillFadeTime") and four internal chains
    (0 MIDI processors, 1 gain modulation, 2 pitch modulation, 3 effects), and a
    RoutableProcessor whose matrix maps its internal channels onto its parent's buffer.

    Per block it copies the parent's events, adds timer and transport events, runs its MIDI
    processor chain, then walks the events in timestamp order: it renders the active voices
    up to each event and handles the event. The voices render into the internal buffer with
    their gain and pitch modulation; the synth then applies its monophonic gain, runs its
    master effects and adds the internal buffer into the output through the routing matrix
    with gain and balance.

    Voice allocation is the synth's own: fixed stacks of active and pending-remove voices
    (every one of the 256 slots usable; a push onto a full stack is refused and the voice is
    not started), a voice limit that fades out (or, without room, clears) the oldest voices,
    note-offs matched by event id, and an optional uniform voice handler so that sibling
    synths use the same voice index for one event.

    Thread contract:
    - The render, event handling, voice start/kill/stop and the timers run on the audio
      thread under the audio lock held by the main controller.
    - prepareToPlay, resetAllVoices and deleteAllVoices take the audio lock (a no-op on a
      thread that holds it); voices are taken from the list under the synthesiser's lock.
    - gain, balance, the balance gains, the kill fade time and factor, the voice limits,
      the soft-bypass flag and the timer values are atomics: the message and script
      threads set them while the audio thread reads.
    - A bypass change reaches the audio side through the kill-state handler only.
*/
class ModulatorSynth : public juce::Synthesiser,
                       public Processor,
                       public RoutableProcessor,
                       public ScriptVoiceValueTarget
{
public:
    enum Parameters
    {
        Gain = 0,
        Balance,
        VoiceLimit,
        KillFadeTime,
        numModulatorSynthParameters
    };

    enum InternalChains
    {
        MidiProcessor = 0,
        GainModulation,
        PitchModulation,
        EffectChain,
        numInternalChains
    };

    enum EditorStates
    {
        OverviewFolded = Processor::numEditorStates,
        MidiProcessorShown,
        GainModulationShown,
        PitchModulationShown,
        EffectChainShown,
        numModulatorSynthEditorStates
    };

    static constexpr int maxVoices = 256;
    static constexpr int numTimers = 4;
    static constexpr int clockOff = 4095;

    /** Chooses the sounds of a note-on instead of the synth's own loop. */
    class SoundCollectorBase
    {
    public:
        virtual ~SoundCollectorBase() = default;
        virtual void collectSounds (const QuorEvent& e, FixedPointerStack<ModulatorSynthSound>& soundsToBeStarted) = 0;
    };

    ModulatorSynth (MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynth() override;

    /** The processor's rate (juce::Synthesiser has one of its own). */
    using Processor::getSampleRate;

    //==============================================================================
    // juce::Synthesiser overrides

    /** Builds a NoteOn event (velocity x 127, truncated) and runs handleNoteOnEvent. */
    void noteOn (int midiChannel, int midiNoteNumber, float velocity) override;

    //==============================================================================
    // The synth's own virtual operations

    virtual int getNumActiveVoices() const;
    virtual void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, const QuorEventBuffer& parentEvents);
    virtual void preRenderModulation (int startSample, int numSamples);
    virtual void updateOutputLevels (int numSamples);
    virtual void preHandleEvent (const QuorEvent& e);
    virtual void startSynthVoice (int voiceIndex, const QuorEvent& e);
    virtual void resetAllVoices();
    virtual void killAllVoices();
    virtual bool areVoicesActive() const;

    /** Stores the limit (2 ... 256); the effective limit is the limit times the controller's
        voice amount factor, at least 8 (a limit of 8 or less is used as it is). */
    virtual void setVoiceLimit (int newVoiceLimit);
    virtual bool soundCanBePlayed (ModulatorSynthSound* sound, int midiChannel, int midiNoteNumber, float velocity);
    virtual int collectSoundsToBeStarted (const QuorEvent& e);
    virtual void handleNoteOff (const QuorEvent& e);
    /** Adds a "SimpleEnvelope" with the id "DefaultEnvelope" to the gain chain (made by the
        gain chain's factory) when the chain holds no envelope yet, and shows the gain chain
        (editor state "GainModulationShown"). Nothing when no envelope type is registered.
        Message or loading thread. */
    virtual void addDefaultEnvelope();
    virtual void clearInternalBuffer() { internalBuffer.clear(); }
    virtual void handleRetriggeredNote (ModulatorSynthVoice* voice);

    /** Whether this synth is a sampler ("StreamingSampler", which lives with the modules):
        a synth group hands retriggered voices to a sampler carrier. */
    virtual bool isSampler() const noexcept { return false; }
    virtual bool handleVoiceLimit (int numVoicesToStart);
    virtual void setUseUniformVoiceHandler (bool shouldUse, UniformVoiceHandler* handler);
    virtual bool synthNeedsEnvelope() const { return true; }

    //==============================================================================
    // Processor overrides

    ProcessorDocumentation* createDocumentation() override;
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    Processor* getChildProcessor (int processorIndex) override;
    const Processor* getChildProcessor (int processorIndex) const override;
    /** The four internal chains, then a synth's own modulation chains in record order
        (index 4 is the first record after "GainModulation" and "PitchModulation"). */
    int getNumChildProcessors() const override { return numInternalChains + getNumExtraModulationChains(); }
    int getNumInternalChains() const override { return numInternalChains + getNumExtraModulationChains(); }
    int getNumExtraModulationChains() const noexcept { return juce::jmax (0, modChains.size() - 2); }
    juce::Colour getColour() const override;
    void setBypassed (bool shouldBeBypassed, dispatch::DispatchType notify) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void resetVoiceState (bool flag, int voiceIndex) override;
    int getNumParameters() const override { return numModulatorSynthParameters; }

    /** A value that is no finite number takes the attribute's default (getDefaultValue). */
    void setAttributeDirect (int index, float newValue) override;

    juce::ValueTree saveToValueTree() const override;
    void loadFromValueTree (const juce::ValueTree& v) override;

    void numSourceChannelsChanged() override;
    void numDestinationChannelsChanged() override;

    //==============================================================================
    // Attributes and state (any thread)

    void setGain (float newGain) noexcept { gain.store (newGain); }
    float getGain() const noexcept { return gain.load(); }

    /** -1 ... 1 (larger magnitudes saturate); 0 gives exactly 1.0 on both sides. */
    void setBalance (float newBalance) noexcept;

    /** The pan law of balances and sample pans: left cos ((b + 1) pi / 4) sqrt 2, right
        sin ((b + 1) pi / 4) sqrt 2 with b limited to -1 ... 1; 0 (or a value that is not
        finite) gives exactly 1.0 on both sides. */
    static std::array<float, 2> getBalanceGains (float balance) noexcept;
    float getBalance() const noexcept { return balance.load(); }
    float getBalanceGain (int channel) const noexcept { return balanceGains[(size_t) (channel & 1)].load(); }

    /** Negative or non-finite times count as 0; before prepare the rate is taken as 44.1 kHz,
        so the factor always lies within 0 ... 1. */
    void setKillFadeTime (float milliseconds);
    float getKillFadeTime() const noexcept { return killFadeTime.load(); }
    float getKillFadeFactor() const noexcept { return killFadeFactor.load(); }

    int getVoiceLimit() const noexcept { return voiceLimit.load(); }
    int getEffectiveVoiceLimit() const noexcept { return effectiveVoiceLimit.load(); }


    void setIconColour (juce::uint32 argb);
    juce::uint32 getIconColour() const noexcept { return iconColour; }
    static juce::uint32 getDefaultIconColour() noexcept { return 0xff414141; }

    // Written by scripts on their thread, read by the render: atomics.
    void setShouldKillRetriggeredNote (bool shouldKill) noexcept { killRetriggeredNote.store (shouldKill); }
    bool shouldKillRetriggeredNote() const noexcept { return killRetriggeredNote.load(); }

    /** The exponent of the clock: 2 ^ speed ticks per quarter note; clockOff (4095) is off. */
    void setClockSpeed (int newClockSpeed) noexcept { clockSpeed.store (newClockSpeed); }
    int getClockSpeed() const noexcept { return clockSpeed.load(); }

    void disableChain (int chainIndex, bool shouldBeDisabled);
    bool isChainDisabled (int chainIndex) const;

    void setGroup (ModulatorSynth* newGroup);

    /** A synth taken out of its group forgets it: the group may be deleted before it is. */
    void leaveGroup() noexcept { group = nullptr; }
    ModulatorSynth* getGroup() const noexcept { return group; }

    /** Called on a group by its child, under the audio lock, before the child deletes its
        voices: the group's voices let go of them. Nothing for other synths. */
    virtual void childVoicesWillBeDeleted (ModulatorSynth&) {}
    bool isInGroup() const noexcept { return group != nullptr; }

    /** A negative index means voice 0; an index beyond the voices is ignored. */
    void setVoiceGainValue (int voiceIndex, float value);
    void setVoicePitchValue (int voiceIndex, double value);

    //==============================================================================
    // Events, timers and voice allocation (audio thread unless said otherwise)

    /** Every voice playing the note on channel 1 is marked for killing. */
    void killNote (int noteNumber);

    /** Indices 0 ... 3; any thread. */
    void startSynthTimer (int index, double intervalSeconds, int offsetSamples);
    void stopSynthTimer (int index);
    double getTimerInterval (int index) const noexcept;
    int getFreeTimerSlot() const noexcept;

    /** Takes the first free slot (interval 0) for the interval with one atomic exchange, so
        two threads never take the same slot; -1 when all four are taken. Start it with
        startSynthTimer. Any thread. */
    int claimTimerSlot (double intervalSeconds) noexcept;

    void setPitchFadeForEvent (uint16_t eventId, int fadeMs, double targetFactor);
    void setVolumeFadeForEvent (uint16_t eventId, int fadeMs, float targetGain);

    void handleQuorEvent (const QuorEvent& e);

    /** Pedal and all-notes-off handling without the voice lock (audio thread). Channel 1..16;
        releaseAllNotes takes 0 for every channel. */
    void setSustainPedal (int channel, bool isDown) noexcept;
    void setSostenutoPedal (int channel, bool isDown) noexcept;
    void releaseAllNotes (int channel, bool allowTailOff) noexcept;
    void handleNoteOnEvent (const QuorEvent& e);
    void startVoiceInternal (ModulatorSynthVoice* voice, ModulatorSynthSound* sound, const QuorEvent& e);
    ModulatorSynthVoice* getFreeVoice (const QuorEvent& e);

    /** The number of voices freed (0 when none was found). */
    int killLastVoice (bool allowTailOff);
    int killVoiceAndSiblings (ModulatorSynthVoice* voice, bool allowTailOff);

    //==============================================================================
    // Access for voices and subclasses

    QuorEventBuffer& getEventBuffer() noexcept { return eventBuffer; }
    ModulatorSynthVoice* getLastStartedVoice() const noexcept { return lastStartedVoice; }
    bool isLastStartedVoice (const ModulatorSynthVoice* v) const noexcept { return v == lastStartedVoice; }
    UniformVoiceHandler* getUniformVoiceHandler() const;
    int getNumFreeVoices() const noexcept;
    ModulatorSynthVoice* getVoice (int index) const;

    float getConstantGainModValue() const noexcept;
    const float* getVoiceGainValues() const noexcept;
    float getConstantPitchModValue() const noexcept;
    const float* getPitchValuesForVoice() const noexcept;
    void overwritePitchValues (const float* values, int startSample, int numSamples);

    /** Queues a cleared voice for the next removal pass; false when it could not be queued. */
    bool addPendingRemoveVoice (ModulatorSynthVoice* v) noexcept { return pendingRemoveVoices.push (v); }
    void stopVoiceModulation (int voiceIndex);
    void deleteAllVoices();
    /** The first idle voice that can play the sound, or null (nothing is stolen). Audio thread,
        inside the audio lock, which every change of the voice list holds: it takes no lock,
        where JUCE's findFreeVoice takes the synthesiser's lock (a group voice starts its
        children's voices through this). */
    ModulatorSynthVoice* findFreeVoiceForSound (juce::SynthesiserSound* sound) const noexcept;
    void updateEnvelopeRequirement() { needsEnvelope = ! isInGroup() && synthNeedsEnvelope(); }

    const FixedPointerStack<ModulatorSynthVoice>& getActiveVoices() const noexcept { return activeVoices; }
    const FixedPointerStack<ModulatorSynthVoice>& getPendingRemoveVoices() const noexcept { return pendingRemoveVoices; }

    void setSoftBypass (bool shouldBeBypassed, bool notify);
    /** The audio side's bypass. Switching it off first gives the voices their buffers (a
        synth bypassed when prepared has none): a silent job or the message thread, never the
        audio thread. */
    void setSoftBypassFlag (bool shouldBeBypassed);
    bool isSoftBypassed() const noexcept { return softBypassed.load(); }

    // ScriptVoiceValueTarget: one preallocated slot per voice, written by the thread that runs
    // the script, read by the render; plain atomics.
    int getNumVoiceSlots() const override { return juce::jmin (getNumVoices(), maxVoices); }
    void setScriptGainValue (int voiceIndex, float gainValue) override;
    void setScriptPitchValue (int voiceIndex, double pitchValue) override;
    float getScriptGainValue (int voiceIndex) const noexcept;
    double getScriptPitchValue (int voiceIndex) const noexcept;

    MidiProcessorChain* getMidiProcessorChain() const noexcept { return midiProcessorChain.get(); }
    ModulatorChain* getGainChain() const noexcept { return gainChain; }
    ModulatorChain* getPitchChain() const noexcept { return pitchChain; }
    EffectProcessorChain* getEffectChain() const noexcept { return effectChain.get(); }
    BufferedModulatorChain* getModulationChain (int index) const noexcept { return modChains[index]; }

    const juce::AudioBuffer<float>& getInternalBuffer() const noexcept { return internalBuffer; }
    float getMidiActivity() const noexcept { return midiActivity; }

    juce::CriticalSection& getSynthLock() noexcept { return lock; }

protected:
    /** Adds the voice (the synth owns it). Call from the concrete constructor, before
        prepareToPlay. */
    ModulatorSynthVoice* addSynthVoice (ModulatorSynthVoice* v);

    /** Adds one more modulation chain record; call before wireGainAndPitchChains. */
    void addModulationChainRecord (const juce::String& chainId, Modulation::Mode mode);

    /** Builds the modulation chains; the concrete synth calls it once at the end of its
        constructor. */
    void wireGainAndPitchChains();

    void preprocessEvents (const QuorEventBuffer& parentEvents, int numSamples);

    /** Runs on the synth's own copy of the parent's events, before its MIDI processors. */
    virtual void filterIncomingEvents (QuorEventBuffer&) {}
    void renderActiveVoices (int startSample, int numSamples);
    void calculateModulationValuesForVoice (ModulatorSynthVoice* v, int startSample, int numSamples);
    /** After the voices of a range: the monophonic gain and the effect chain's pre-render. */
    virtual void postVoiceRendering (int startSample, int numSamples);
    void clearPendingRemoveVoices();

    bool isTimerDue (int k, int numSamples) const noexcept;
    void addTimerEvents (int k, int numSamples);
    void addTransportEvents (int numSamples);

    /** The first active voice being killed, else JUCE's heuristic. */
    ModulatorSynthVoice* findVoiceToSteal (juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber) const override;

    bool isMainSynthChain() const;

    juce::OwnedArray<BufferedModulatorChain> modChains;
    std::unique_ptr<SoundCollectorBase> soundCollector;
    QuorEventBuffer eventBuffer;
    juce::AudioBuffer<float> internalBuffer { 2, 0 };
    std::array<juce::AudioBuffer<float>, 2> scratchBuffers { juce::AudioBuffer<float> (1, 0), juce::AudioBuffer<float> (1, 0) };

    ModulatorChain* gainChain = nullptr;
    ModulatorChain* pitchChain = nullptr;
    std::unique_ptr<MidiProcessorChain> midiProcessorChain;
    std::unique_ptr<EffectProcessorChain> effectChain;

    FixedPointerStack<ModulatorSynthVoice> activeVoices;
    FixedPointerStack<ModulatorSynthSound> soundsToBeStarted;
    FixedPointerStack<ModulatorSynthVoice> pendingRemoveVoices;

    /** Channels (1..16) whose sustain pedal is down; written by event handling on the audio
        thread, and by prepareToPlay while audio is stopped. */
    std::bitset<17> sustainedChannels;

private:
    // The group voice drives its children's voices directly (modulation, pitch, removal).
    friend class ModulatorSynthGroupVoice;

    struct ChainRecord
    {
        juce::String id;
        Modulation::Mode mode;
    };

    void applyRampToVoice (ModulatorSynthVoice& v, bool isPitch, double seconds, double target);
    bool eventsAreHandled() const noexcept;

    juce::Array<ChainRecord> chainRecords;
    std::array<std::atomic<float>, maxVoices> scriptGainValues;
    std::array<std::atomic<double>, maxVoices> scriptPitchValues;
    juce::BigInteger disabledChains;

    struct DisplayUpdateDivider
    {
        int counter = 0;
        double rate = 30.0;
        int blocks = 1;
    } displayUpdateDivider;

    juce::WeakReference<UniformVoiceHandler> uniformVoiceHandler;
    ModulatorSynthVoice* lastStartedVoice = nullptr;
    bool needsEnvelope = true;
    juce::uint32 iconColour = getDefaultIconColour();
    std::atomic<int> clockSpeed { clockOff };
    int lastClockTick = 0;
    bool pitchValuesOverwritten = false;
    std::atomic<bool> killRetriggeredNote { true };
    std::array<std::atomic<double>, numTimers> timerIntervals;
    std::array<std::atomic<double>, numTimers> timerNextTicks;
    ModulatorSynth* group = nullptr;
    float midiActivity = 0.0f;
    bool wasPlaying = false;
    std::atomic<float> gain { 0.25f };
    std::atomic<float> balance { 0.0f };
    std::array<std::atomic<float>, 2> balanceGains;
    std::atomic<float> killFadeTime { 20.0f };
    std::atomic<float> killFadeFactor { 0.5f };
    std::atomic<int> voiceLimit { 64 };
    std::atomic<int> effectiveVoiceLimit { 64 };
    std::atomic<bool> softBypassed { false };
    std::atomic<bool> timersActive { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSynth)
    JUCE_DECLARE_NON_COPYABLE (ModulatorSynth)
};

} // namespace quor
