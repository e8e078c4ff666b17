#pragma once

#include "core/main_controller/DllBoundaryTempoSyncer.h"
#include "core/processors/ProcessorWithExternalData.h"
#include "core/processors/RoutableProcessor.h"
#include "core/processors/HotswappableProcessor.h"
#include "nodeflow/core/RuntimeTargetHolder.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/dll/FactoryBase.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "tools/events/LambdaBroadcaster.h"

#include <array>
#include <atomic>
#include <memory>

namespace quor
{

class Processor;
class QuorEventBuffer;

/** The part of a module that hosts one compiled node, chosen by its id from the
    product's compiled-node factory (the one registered with FrontendHostFactory).

    setEffect loads the node into an opaque node; its parameters become the module's
    attributes (attribute i = the node parameter whose index is i, with the node's names,
    ranges and defaults), its complex data slots are served from the module's own data
    lists (kept across reloads), and it runs over the channels the module's routing
    matrix connects. The network id, the parameter values and the table, slider-pack and
    audio-file contents are the module's state.

    A network id the factory does not offer leaves the module without a node: audio
    passes unchanged, setEffect returns false, and the reason is logged, kept
    (getLastError) and sent through errorBroadcaster, never silent. When such an id came
    from a restored state, that state is written back unchanged.

    Thread contract:
    - setEffect, swap, restoreHardcodedData, the data listeners and the routing callback
      run on the message thread (or the tree-building thread). The node is created,
      prepared and destroyed outside the lock; only the exchange of the node, the
      parameter tables and the routed channels takes the write side of `lock`.
    - The audio thread reads under the read side, but never waits for a writer: when one
      holds the lock longer than a short bounded spin, the block passes unprocessed
      (ScopedAudioReadLock). Readers do not block one another.
    - Attribute values live in a fixed store of atomics (maxParameters), so a value set
      from the interface, a script or the host reaches the node whole, between or during
      blocks, and never lands in memory being resized.
*/
class HardcodedSwappableEffect : public HotswappableProcessor,
                                 public ProcessorWithDynamicExternalData,
                                 public RuntimeTargetHolder
{
public:
    /** The most parameters a hosted node may expose; further ones are not attributes. */
    static constexpr int maxParameters = 128;

    /** The most objects of one data type the module keeps. */
    static constexpr int maxDataObjectsPerType = 64;

    /** The text of a module that never loaded a network. */
    static constexpr const char* noNetworkText = "No network";

    /** Resends a data object to the node whenever its content is replaced or changed. */
    class DataWithListener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        DataWithListener (HardcodedSwappableEffect& owner, nodeflow::OpaqueNode* node, int dataType, int index, ComplexDataUIBase* object);
        ~DataWithListener() override;

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var newValue) override;

        /** Hands the object to the node; takes the effect's write side when asked, which
            is needed once the node is reachable from the audio thread. */
        void updateData (bool nodeIsLive);

    private:
        HardcodedSwappableEffect& owner;
        nodeflow::OpaqueNode* node;
        const int dataType;
        const int index;
        ComplexDataUIBase::Ptr data;
    };

    HardcodedSwappableEffect (MainController* mc, bool isPolyphonic);
    ~HardcodedSwappableEffect() override;

    //==============================================================================
    // HotswappableProcessor

    bool setEffect (const juce::String& networkId, bool synchronously) override;
    bool swap (HotswappableProcessor* other) override;
    juce::StringArray getNetworkList() const override;
    juce::String getCurrentEffectId() const override { return currentEffect; }
    juce::var getParameterProperties() const override;

    //==============================================================================
    // RuntimeTargetHolder: the loaded node hears the controller's run-time sources (the
    // global cables) from its load until just before it goes.

    void connectRuntimeTargets (MainController* mc) override;
    void disconnectRuntimeTargets (MainController* mc) override;
    bool areRuntimeTargetsConnected() const noexcept { return runtimeTargetsConnected; }

    /** The data lists grow on demand up to maxDataObjectsPerType (see the base); filter
        data is never counted. */
    int getNumDataObjects (int dataType) const override;

    //==============================================================================

    /** Rebuilds the routed channel list from the matrix and publishes it under the write
        side; returns whether a node is loaded and its channel count matches. Never called
        with the matrix or the write side held: lock order is "one at a time". */
    bool checkHardcodedChannelCount();

    /** Prepares the node with the module's rate, block size, the given routed channel count
        and the voice handler; the error text (empty on success). Never throws, never reads
        the routing matrix (callers may hold the write side). */
    virtual juce::String prepareNode (nodeflow::OpaqueNode& node, int numChannels);

    /** The node's process call; the polyphonic host replaces it. Audio thread. */
    virtual void runNode (nodeflow::ProcessBlockData& data) noexcept { opaqueNode->process (data); }

    /** Runs the node over the routed channels of the buffer (the pair 0, 1 when
        useChannelPair is set: the two-channel view the master-effect base hands over).
        False, audio untouched, without a node or with a channel-count mismatch. The
        caller holds the read side. Audio thread; no allocation. */
    bool processNode (juce::AudioBuffer<float>& buffer, QuorEventBuffer* events, int startSample, int numSamples, bool useChannelPair) noexcept;

    /** Stores the value for the attribute (= node parameter index) and calls the node's
        parameter callback. Non-finite values are dropped. Any thread; never allocates and
        never waits for a writer: while one holds the lock (a reload or preparation) the
        value is stored and marked, and the next block hands it to the node. */
    void setHardcodedAttribute (int index, float value) noexcept;
    float getHardcodedAttribute (int index) const noexcept;

    /** The node parameter's default, or 1 outside the parameters. */
    float getHardcodedDefaultValue (int index) const noexcept;

    bool hasHardcodedTail() const;

    /** The node's suspend-on-silence flag; true without a node. */
    bool isNodeSuspendedOnSilence() const;

    /** Prepares the loaded node again (new rate or block size) under the write side, so
        it never runs half prepared; a failure is reported and the node stops running
        until a preparation succeeds. Message thread. */
    void reprepareNode();

    /** "Network", one property per parameter, "Tables", "SliderPacks", "AudioFiles";
        the restored tree itself while its network could not be loaded. */
    juce::ValueTree writeHardcodedData (juce::ValueTree& v) const;
    void restoreHardcodedData (const juce::ValueTree& v);

    int getNumHardcodedParameters() const noexcept { return numParameters.load(); }
    int getNumRoutedChannels() const noexcept { return numRoutedChannels.load(); }
    const int* getRoutedChannelIndexes() const noexcept { return routed.indexes.data(); }
    bool doesChannelCountMatch() const noexcept { return channelCountMatches.load(); }
    bool hasNode() const noexcept { return opaqueNode != nullptr; }

    /** Why the last load or preparation failed; empty after a success. */
    juce::String getLastError() const { return lastError; }

    nodeflow::OpaqueNode* getOpaqueNode() const noexcept { return opaqueNode.get(); }
    sigex::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept { return tempoSyncer; }
    nodeflow::VoiceIndexHandler& getVoiceIndexHandler() noexcept { return voiceIndexHandler; }
    ReadWriteSpinLock& getHardcodedLock() const noexcept { return lock; }

    /** The text of the last prepareNode (or the reason a load failed). */
    LambdaBroadcaster<juce::String> errorBroadcaster;

    /** (network id, data-changed flag, has-parameters flag) after every load and swap. */
    LambdaBroadcaster<juce::String, int, bool> effectUpdater;

    /** The read side for the audio thread: a short bounded spin while no writer holds the
        lock; when a writer holds it past the bound, ok() is false and the caller passes
        the block through. */
    struct ScopedAudioReadLock
    {
        explicit ScopedAudioReadLock (ReadWriteSpinLock& l) noexcept;
        ~ScopedAudioReadLock() noexcept;
        bool ok() const noexcept { return canRead; }

        ScopedAudioReadLock (const ScopedAudioReadLock&) = delete;
        ScopedAudioReadLock& operator= (const ScopedAudioReadLock&) = delete;

    private:
        ReadWriteSpinLock& lock;
        bool entered = false;
        bool canRead = false;
    };

protected:
    /** What the module class provides: the processor itself, its routing matrix and its
        attribute names. */
    virtual Processor& getHardcodedProcessor() = 0;
    const Processor& getHardcodedProcessor() const { return const_cast<HardcodedSwappableEffect*> (this)->getHardcodedProcessor(); }
    virtual RoutableProcessor::MatrixData* getHardcodedMatrix() = 0;

    /** Replaces the module's attribute names and gives the attribute notifications their
        slots. Message thread. */
    virtual void setHardcodedAttributeNames (const juce::Array<juce::Identifier>& names) = 0;

    /** An unsized ring buffer would never be written: new display buffers start with the
        smallest shape every display accepts (one channel, 512 samples). New audio-file slots
        get the "SampleMap" and "SFZ" multi-sample providers. */
    void initialiseCreatedObject (ComplexDataUIBase& object) override;

private:
    struct RoutedChannels
    {
        std::array<int, RoutableProcessor::maxChannels> indexes {};
        int numChannels = 0;
    };

    struct ParameterRange
    {
        double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
        bool inverted = false;
        bool isSet = false;
    };

    using DataListenerList = juce::OwnedArray<DataWithListener>;

    RoutedChannels readRoutedChannels();
    void publishRoutedChannels (const RoutedChannels& channels);
    void rebuildDataListeners (nodeflow::OpaqueNode* node, bool nodeIsLive, bool& dataChanged);
    void rebuildAttributes (const nodeflow::OpaqueNode& node);
    void reportError (const juce::String& message);
    void sendTempoToNode();
    void destroyNode (std::unique_ptr<nodeflow::OpaqueNode> node);
    void markPending (int index) noexcept;
    void clearPending() noexcept;

    /** Hands every marked value to the node; the caller holds the read side. */
    void flushPendingParameters() noexcept;

    DataListenerList listeners;

    juce::ValueTree previouslySavedTree;
    bool writeLiveState = true;
    juce::String currentEffect { noNetworkText };
    juce::String lastError;

    // Written under the write side (count) or atomically (values); read anywhere.
    std::atomic<int> numParameters { 0 };
    std::array<std::atomic<float>, maxParameters> lastParameters;
    std::array<ParameterRange, maxParameters> parameterRanges;
    std::array<float, maxParameters> defaultValues;
    std::array<std::atomic<uint64_t>, maxParameters / 64> pendingParameters {}; // values the node has not heard yet

    sigex::Types::DllBoundaryTempoSyncer tempoSyncer;
    nodeflow::VoiceIndexHandler voiceIndexHandler;
    nodeflow::routing::GlobalRoutingManager::Ptr routingManager; // keeps the handler's event storage
    mutable ReadWriteSpinLock lock;
    std::unique_ptr<nodeflow::OpaqueNode> opaqueNode;
    std::unique_ptr<nodeflow::dll::FactoryBase> factory;
    std::atomic<bool> channelCountMatches { false };
    std::atomic<bool> prepareFailed { false }; // a node whose preparation failed never runs
    RoutedChannels routed; // written under the write side only
    std::atomic<int> numRoutedChannels { 0 }; // its count, for readers outside the lock
    bool runtimeTargetsConnected = false;
    const bool polyphonic;

    JUCE_DECLARE_NON_COPYABLE (HardcodedSwappableEffect)
};

} // namespace quor
