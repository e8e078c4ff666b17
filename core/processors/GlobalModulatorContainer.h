#pragma once

#include "core/processors/ModulatorSynth.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>

namespace quor
{

/** "GlobalModulatorContainer": a sound generator that renders no sound. Its gain chain,
    renamed "Global Modulators" (mode 3), computes its modulators once for the whole tree
    and keeps their output, which the global modulators elsewhere in the tree mirror
    (GlobalModulator) and which nodes and script objects may read:

    - time-variant modulators: the raw values of the current block (one buffer each);
    - envelopes: the raw values of the current block per container voice (256 buffers);
    - voice-start modulators: the pending value of the current note-on and the value last
      computed for each note number.

    The container must render before the synths that mirror it (it sits before them in
    its parent chain): a mirror reads the block the container wrote, from the same start
    sample. Its pitch and effect chains are switched off; monophonic envelopes in its
    chain are not mirrored.

    It also keeps the modulation targets that scripts connect to its modulators (three
    lists: time-variant, voice-start, envelope). While a voice-start target exists, every
    note-on sends the value of each targeted voice-start modulator to the first cable of
    its targets; every block sends the last value of each targeted time-variant modulator
    to the cables of its targets. Envelopes have one value per voice and feed no cable.

    Thread contract:
    - The data records change on the message or loading thread (modulators added to or
      removed from the chain, preparation) under the write side of getDataLock(); each
      change only inserts, removes or resizes whole records inside that section, and a
      removed record is freed under the audio lock (a reader inside a block keeps its
      pointer valid to the block's end).
    - The audio thread holds the read side of getDataLock() while the container renders
      (waiting: the write sections are short). Readers elsewhere on the audio thread (the
      mirrors, nodes) make one attempt at the read side (ScopedTryReadLock) and treat a
      failure as "no data"; the pointers returned by getTimeVariantValues and
      getEnvelopeValues are valid only while that read side is held.
    - The target lists change on the scripting (or message) thread under the write side
      of their own lock; the note-on forwarding makes one attempt at its read side.
    - The parameter connections are written and read on the message and the scripting
      thread under their own critical section; the audio thread never reads them.
*/
class GlobalModulatorContainer : public ModulatorSynth,
                                 public Chain::Handler::Listener
{
public:
    static inline const juce::Identifier typeId { "GlobalModulatorContainer" };

    static constexpr int maxEnvelopeVoices = 256;
    static constexpr int numNoteNumbers = 128;

    /** The object a modulation target's data may hold instead of the cable itself. */
    class CableSource
    {
    public:
        virtual ~CableSource() = default;

        /** The cable to drive, or null. Audio thread: must not allocate or lock. */
        virtual nodeflow::routing::GlobalRoutingManager::Cable* getCableForModulationTarget() = 0;
    };

    /** A script's connection of one of the container's modulators to a target. */
    struct ModulationTarget
    {
        juce::WeakReference<Processor> modulator;
        juce::var data;

        bool operator== (const ModulationTarget& other) const noexcept { return modulator == other.modulator && data == other.data; }
    };

    enum class TargetList
    {
        TimeVariant = 0,
        VoiceStart,
        Envelope,
        numTargetLists
    };

    GlobalModulatorContainer (MainController* mc, const juce::String& id, int numVoices);
    ~GlobalModulatorContainer() override;

    juce::Identifier getType() const override { return typeId; }
    juce::String getName() const override { return "Global Modulator Container"; }
    juce::String getDescription() const override
    {
        return "A container that processes Modulator instances that can be used at different locations.";
    }

    /** The "Global Modulators" chain (the gain chain). */
    ModulatorChain* getModulatorChain() const noexcept { return getGainChain(); }

    //==============================================================================
    // The mirrored output (see the thread contract)

    ReadWriteSpinLock& getDataLock() const noexcept { return dataLock; }

    /** The source's pending value of the current note-on when it is not -1, else the value
        stored for the note number when it was last computed; 1.0 when the source is not one
        of the container's voice-start modulators, the note number is outside 0..127 or the
        data is being changed. Takes the read side itself (one attempt). */
    float getVoiceStartValue (const Modulator* source, int noteNumber) const noexcept;

    /** The stored block of the time-variant source from the start sample, or null when the
        source is not one of its time-variant modulators, nothing is stored (bypassed,
        not rendered yet) or the range lies outside the block. Caller holds the read side. */
    const float* getTimeVariantValues (const Modulator* source, int startSample, int numSamples) const noexcept;

    /** The stored block of the envelope for one container voice, or null as above (also
        for a voice outside 0..255). Caller holds the read side. */
    const float* getEnvelopeValues (const Modulator* source, int startSample, int numSamples, int voiceIndex) const noexcept;

    /** Whether the modulator is one of the container's modulators of that family. Caller
        holds the read side. */
    bool isTimeVariantSource (const Modulator* source) const noexcept { return findTimeVariantData (source) != nullptr; }
    bool isEnvelopeSource (const Modulator* source) const noexcept { return findEnvelopeData (source) != nullptr; }
    bool isVoiceStartSource (const Modulator* source) const noexcept { return findVoiceStartData (source) != nullptr; }

    //==============================================================================
    // Modulation targets (scripting thread)

    /** Adds (when add) or removes a target of the modulator. An addition picks the list by
        the modulator's family and keeps one entry per (modulator, data) pair; a removal
        takes the pair out of every list. The note-on forwarding is on exactly while the
        voice-start list holds an entry. */
    void setModulationTarget (Modulator* modulator, const juce::var& targetData, bool add);

    int getNumModulationTargets (TargetList list) const;
    ModulationTarget getModulationTarget (TargetList list, int index) const;

    /** Whether note-ons forward voice-start values to cables (the gain chain's callback). */
    bool hasVoiceStartTargetCallback() const noexcept { return voiceStartCallback.load(); }

    /** The cable a target's data yields: the cable object itself, or a CableSource's. */
    static nodeflow::routing::GlobalRoutingManager::Cable* getCableForTarget (const juce::var& data) noexcept;

    //==============================================================================
    // Parameter connections (message or scripting thread)

    /** A processor attribute that one of the container's objects drives. */
    struct ParameterTarget
    {
        juce::WeakReference<Processor> processor;
        int attributeIndex = -1;
    };

    /** Records that the source drives the targets (a source may hold several connections). */
    void addParameterConnection (Processor* source, const juce::Array<ParameterTarget>& targets);

    /** Removes every connection of the source. */
    void removeParameterConnection (Processor* source);

    /** The source of the first connection whose targets include (processor, attributeIndex);
        null when no connection holds the pair or that connection's source is gone. */
    Processor* getSourceForParameter (const Processor* processor, int attributeIndex) const;

    //==============================================================================
    // Overrides

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, const QuorEventBuffer& parentEvents) override;
    void preRenderModulation (int startSample, int numSamples) override;
    void preHandleEvent (const QuorEvent& e) override;
    void processorChanged (Chain::Handler::EventType t, Processor* p) override;

private:
    struct TimeVariantData
    {
        Modulator* modulator = nullptr;
        juce::AudioBuffer<float> values { 1, 0 };
        bool hasValues = false;
    };

    struct EnvelopeData
    {
        Modulator* modulator = nullptr;
        juce::AudioBuffer<float> values { maxEnvelopeVoices, 0 };
    };

    struct VoiceStartData
    {
        Modulator* modulator = nullptr;
        std::array<float, numNoteNumbers> noteValues;
    };

    TimeVariantData* findTimeVariantData (const Modulator* m) const noexcept;
    EnvelopeData* findEnvelopeData (const Modulator* m) const noexcept;
    VoiceStartData* findVoiceStartData (const Modulator* m) const noexcept;

    void addRecordFor (Processor* p);
    void removeRecordFor (Processor* p);
    void removeAllRecords();
    void storeEnvelopeValues (int voiceIndex, Modulator* envelope, const float* values, int startSample, int numSamples) noexcept;

    /** A cleared voice leaves no stale block behind: its envelope buffers become 0 at the
        start of the next block (the current block's values are still read after it ended). */
    void markVoiceCleared (int voiceIndex) noexcept;
    void clearEndedVoices() noexcept;
    friend class ContainerVoice;
    void forwardVoiceStartValues();

    /** Sends each targeted time-variant modulator's value at the sample to its cables
        (audio thread, one attempt at the target lock). */
    void forwardTimeVariantValues (int lastSample);
    juce::Array<ModulationTarget>& getTargets (TargetList list) noexcept { return targets[(size_t) list]; }

    mutable ReadWriteSpinLock dataLock;
    juce::OwnedArray<TimeVariantData> timeVariantData;
    juce::OwnedArray<EnvelopeData> envelopeData;
    juce::OwnedArray<VoiceStartData> voiceStartData;
    juce::HeapBlock<float> neutralScratch;
    std::bitset<maxEnvelopeVoices> clearedVoices; // audio thread (or under the audio lock)
    int preparedBlockSize = 0;

    struct ParameterConnection
    {
        juce::WeakReference<Processor> source;
        juce::Array<ParameterTarget> targets;
    };

    juce::CriticalSection connectionLock; // the message and the scripting thread
    juce::Array<ParameterConnection> parameterConnections;

    mutable ReadWriteSpinLock targetLock;
    std::array<juce::Array<ModulationTarget>, (size_t) TargetList::numTargetLists> targets;
    std::atomic<bool> voiceStartCallback { false };
    std::atomic<bool> timeVariantTargets { false };

    JUCE_DECLARE_NON_COPYABLE (GlobalModulatorContainer)
};

} // namespace quor
