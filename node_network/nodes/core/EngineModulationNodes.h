#pragma once

#include "core/processors/ModulatorSynth.h"
#include "nodeflow/core/PerVoiceData.h"
#include "nodeflow/data/DisplayBufferBase.h"
#include "nodeflow/nodes/ModValue.h"
#include "nodeflow/nodes/NodeParameters.h"
#include "tools/events/QuorEvent.h"

#include <atomic>

namespace quor { class Processor; }

namespace nodeflow
{
class NodeBase;

/** What extra_mod reads of the scripted synthesiser that hosts its network: the values of
    its extra modulation chains (2 and 3). The synthesiser implements it.
    Thread contract: called on the audio thread while the synth renders; no lock. */
class ExtraModulationHost
{
public:
    virtual ~ExtraModulationHost() { masterReference.clear(); }

    /** Chain chainIndex's value at the sample of the current block: its per-sample value
        when the chain has them for this block, else its constant value; -1 asks for the
        synth's own current position. */
    virtual double getChainValueForNode (int chainIndex, int sampleIndex) const noexcept = 0;

    virtual double getHostSampleRate() const noexcept = 0;
    virtual int getHostBlockSize() const noexcept = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ExtraModulationHost)
};

/** What global_mod reads of the engine's global modulator container: its modulator chain
    ("Global Modulators") and the values it keeps of each modulator. The container
    implements it.
    Thread contract: the values are read on the audio thread; getGlobalModulator on the
    thread that sets the node's Index. */
class GlobalModulatorHost
{
public:
    virtual ~GlobalModulatorHost() { masterReference.clear(); }

    /** The child of the container's modulator chain at the index; null when there is
        none or it is no modulator. */
    virtual quor::Processor* getGlobalModulator (int index) const = 0;

    /** A voice-start modulator's value for the note: its stored value when set, else the
        one stored for the note (0..127), else 1.0. */
    virtual double getConstantVoiceValue (const quor::Processor* modulator, int noteNumber) const noexcept = 0;

    /** A time-variant modulator's values of this block from the start index (null when
        the container has none for it). */
    virtual const float* getModulationValues (const quor::Processor* modulator, int startIndex) const noexcept = 0;

    virtual double getHostSampleRate() const noexcept = 0;
    virtual int getHostBlockSize() const noexcept = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GlobalModulatorHost)
};

namespace core
{

/** The base of the engine modulation nodes: a read position per voice that follows the
    host's per-sample modulation buffer (it moves by host rate / network rate per sample
    and wraps at the host's block size), the host's value at that position as the node's
    modulation output (only when it changed), and that value in the display buffer.

    - Initialise keeps the hosting node, listens to the engine's block size (a change
      freezes the read position until the next prepare) and finds the host.
    - Prepare checks the host (a missing or wrong host is a network error 23 and the
      value is 0), takes its rate and block size.
    - A note-on starts the voice's reading where the note falls in the host's block.

    Threads: processing, events and the value queries on the audio thread; initialise,
    prepare and Index on the thread that builds or prepares the network. The host is held
    weakly; the read state is per voice and written on the audio thread only (prepare
    runs while the audio thread is kept away).
*/
class quor_mod_base : public data::display_buffer_base<1>
{
public:
    static constexpr bool isPolyphonic() { return true; }
    static constexpr int numVoices = 256;

    quor_mod_base();
    ~quor_mod_base() override;

    void initialise (NodeBase* n);
    void prepare (PlaybackSpecs specs) override;
    void reset() noexcept;
    void process (ProcessBlockData& d) noexcept { advance (d.numSamples); }

    template <size_t C>
    void processFrame (std::array<float, C>&) noexcept { advance (1); }

    virtual void handleEvent (quor::QuorEvent& e) noexcept;

    int handleModulation (double& v) noexcept { return values.get().getChangedValue (v); }

    /** The host's value at the position (-1: no position). */
    virtual double getModulationValue (int position) const noexcept = 0;

    /** What the display shows for a value (the value itself unless a kind maps it into 0..1). */
    virtual double getDisplayValue (double value) const noexcept { return value; }

    double getReadPosition() noexcept { return positions.get(); }
    double getIncrement() const noexcept { return increment; }
    double getWrapLength() const noexcept { return wrapLength; }

protected:
    /** Finds the host (initialise). */
    virtual void findHost (NodeBase& n) = 0;

    /** Checks the host and takes its rate and block size (prepare); returns the error text
        when the host is missing or wrong, else empty. */
    virtual juce::String checkHost (const PlaybackSpecs& specs) = 0;

    void setTiming (double hostRate, int hostBlockSize, double sampleRate) noexcept;
    void advance (int numSamples) noexcept;

    juce::WeakReference<NodeBase> parentNode;
    VoiceIndexHandler* voiceHandler = nullptr;
    PerVoiceData<ModValue, numVoices> values;
    PerVoiceData<double, numVoices> positions;
    double increment = 0.0;
    double wrapLength = 1.0;
    int validEnd = 0;

private:
    void reportError (const juce::String& message);
    void clearError();

    juce::WeakReference<quor::MainController> controller;

    JUCE_DECLARE_WEAK_REFERENCEABLE (quor_mod_base)
};

/** "core.extra_mod": chain 2 ("Extra 1") or 3 ("Extra 2") of the scripted synthesiser. */
class extra_mod : public quor_mod_base
{
public:
    static constexpr bool isNormalisedModulation() { return true; }

    void createParameters (ParameterDataList& list);
    void setIndex (double v);
    int getChainIndex() const noexcept { return chainIndex.load(); }

    double getModulationValue (int position) const noexcept override;

private:
    void findHost (NodeBase& n) override;
    juce::String checkHost (const PlaybackSpecs& specs) override;

    juce::WeakReference<ExtraModulationHost> synth;
    std::atomic<int> chainIndex { -1 };
};

/** "core.pitch_mod": the pitch values of the sound generator that hosts the network
    (unnormalised factors); the display shows them as (log2 v + 1) / 2. */
class pitch_mod : public quor_mod_base
{
public:
    static constexpr bool isNormalisedModulation() { return false; }

    double getModulationValue (int position) const noexcept override;

    /** (log2 v + 1) / 2: an octave down shows 0, no change 0.5, an octave up 1. A factor
        that is not a positive finite number shows 0. */
    double getDisplayValue (double value) const noexcept override;

private:
    void findHost (NodeBase& n) override;
    juce::String checkHost (const PlaybackSpecs& specs) override;

    juce::WeakReference<quor::Processor> synth;
};

/** "core.global_mod": one modulator of the engine's global modulator container, chosen by
    Index; a voice-start modulator gives its value for the voice's note (with transpose),
    a time-variant one its value at the read position. */
class global_mod : public quor_mod_base
{
public:
    static constexpr bool isNormalisedModulation() { return true; }

    void createParameters (ParameterDataList& list);

    /** Selects the container's modulator at the rounded index; an index that names no
        modulator clears the selection (the value becomes 0). Published atomically. */
    void setIndex (double v);

    void handleEvent (quor::QuorEvent& e) noexcept override;
    void prepare (PlaybackSpecs specs) override;

    double getModulationValue (int position) const noexcept override;

    quor::Processor* getSelectedModulator() const noexcept { return reinterpret_cast<quor::Processor*> (selection.load() & ~(uintptr_t) 1); }

private:
    void findHost (NodeBase& n) override;
    juce::String checkHost (const PlaybackSpecs& specs) override;

    /** The selected modulator and whether it is a voice-start one (the lowest bit) in one
        atomic word, so the audio thread never sees one without the other. The modulator
        is only handed back to the host, which owns it and answers for it. */
    juce::WeakReference<GlobalModulatorHost> container;
    std::atomic<uintptr_t> selection { 0 };
    PerVoiceData<int, numVoices> noteNumbers;
};

} // namespace core
} // namespace nodeflow
