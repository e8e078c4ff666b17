#pragma once

#include "nodeflow/core/PerVoiceData.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/core/NodeBase.h"
#include "node_network/nodes/ModulationSourceNode.h"
#include "node_network/properties/NodeProperty.h"
#include "nodeflow/routing/GlobalRoutingManager.h"

namespace nodeflow::routing
{

/** The base of the nodes that connect a network to a signal slot of the controller's
    routing manager: "global_send" writes its block into the slot, "global_receive" adds
    the slot's block to its own. The node property "Connection" names the slot; writing
    it re-attaches the node at once (an empty id detaches: "Unconnected").

    The result of the last attachment ("Unconnected", "Slot already has a send node" or a
    spec mismatch text; empty for ok) is kept for the editor.

    Thread contract: the node lock separates connection changes (write side, on the
    thread that writes the property), preparation (blocking read side) and the audio
    thread (process and reset make one attempt at the read side and skip the block when
    a reconfiguration holds it).
*/
class GlobalRoutingNodeBase : public NodeBase,
                              public GlobalRoutingManager::SelectableTargetBase
{
public:
    GlobalRoutingNodeBase (DspNetwork* network, juce::ValueTree tree);
    ~GlobalRoutingNodeBase() override;

    /** Throws error 5 for block size 1 (no frame processing); else re-attaches with the
        new specs. */
    void prepare (PlaybackSpecs specs) override;
    void processFrame (FrameView&) override {}

    juce::Rectangle<int> getExtraAreaSize() const override { return { 0, 0, 256, 250 }; }

    virtual float getDisplayGain() const = 0;
    virtual bool isSendNode() const = 0;

    juce::String getTargetId() const override;

    const juce::String& getConnectionResult() const noexcept { return connectionResult; }
    GlobalRoutingManager::Signal* getSlot() const noexcept { return slot.get(); }

    /** The specs of the last preparation (editors pick the slots a receive node can read). */
    PlaybackSpecs getSpecs() const noexcept { return specs; }
    GlobalRoutingManager* getManager() const noexcept { return manager.get(); }
    quor::ReadWriteSpinLock& getNodeLock() const noexcept { return nodeLock; }

    static constexpr const char* description = "Send the signal anywhere in QUOR!";

protected:
    /** Called at the end of the derived constructor: binds "Connection" (attaching a loaded
        node at once) and makes the "Value" parameter. */
    void initialise();

    /** The "Value" parameter's callback. */
    virtual void setValue (double v) = 0;

    mutable quor::ReadWriteSpinLock nodeLock;
    GlobalRoutingManager::Signal::Ptr slot;
    GlobalRoutingManager::Ptr manager;
    PlaybackSpecs specs;

private:
    void attach();
    void detach();
    void connectionChanged (const juce::var& newId);

    NodePropertyT<juce::String> connection;
    juce::String connectionResult;
};

/** Copies its block, times its gain, into the slot; its own signal passes unchanged. */
class GlobalSendNode : public GlobalRoutingNodeBase
{
public:
    GlobalSendNode (DspNetwork* network, juce::ValueTree tree);

    void process (ProcessBlockData& data) override;
    void reset() override;

    float getDisplayGain() const override { return 1.0f; }
    bool isSendNode() const override { return true; }
    juce::String getKindDescription() const override { return description; }

private:
    void setValue (double v) override { gain.store ((float) v); }

    std::atomic<float> gain { 1.0f };
};

/** Adds the slot's block, times its gain, to its own signal, when the slot's specs fit
    (same rate and channel count, a slot block at least as long). With NV = 256 the gain
    and read position are per voice, and a note-on starts its voice at the note's sample. */
template <int NV>
class GlobalReceiveNode : public GlobalRoutingNodeBase
{
public:
    GlobalReceiveNode (DspNetwork* network, juce::ValueTree tree);

    void prepare (PlaybackSpecs newSpecs) override;
    void process (ProcessBlockData& data) override;
    void reset() override;
    void handleEvent (quor::QuorEvent& e) override;

    bool isPolyphonic() const override { return NV > 1; }
    float getDisplayGain() const override { return gain.get(); }
    bool isSendNode() const override { return false; }
    juce::String getKindDescription() const override { return "Receive the signal of a global send node"; }

    /** The read position of the current voice (entry 0 outside a voice). */
    int getReadPosition() const noexcept { return offset.get(); }

private:
    void setValue (double v) override;

    PerVoiceData<float, NV> gain { 1.0f };
    PerVoiceData<int, NV> offset { 0 };
};

extern template class GlobalReceiveNode<1>;
extern template class GlobalReceiveNode<256>;

/** A control node attached to a named cable ("Connection"). A value set on its "Value"
    parameter goes into the cable (with the node as the source, so it does not come back);
    values other senders put into the cable leave through its modulation output to the
    parameters connected to it ("ModulationTargets", normalised: scaled into each target's
    range). As every modulation source, it builds that output's chain when it is prepared
    and after each target change from then on. A new cable starts at the node's value. It
    carries no audio.

    Thread contract: "Connection" changes take the write side of the node lock on the
    thread that writes the property; the parameter callback may run on the audio thread
    and sends synchronously (see Cable for the cable's own contract); the output holder
    guards its chain (see ModulationSourceNode).
*/
class GlobalCableNode : public ModulationSourceNode,
                        public GlobalRoutingManager::CableTargetBase
{
public:
    GlobalCableNode (DspNetwork* network, juce::ValueTree tree);
    ~GlobalCableNode() override;

    void process (ProcessBlockData&) override {}
    void processFrame (FrameView&) override {}
    void reset() override {}

    juce::Rectangle<int> getExtraAreaSize() const override { return { 0, 0, 256, 234 }; }
    juce::String getKindDescription() const override { return "Send and receive values of a global cable"; }

    // ModulationSourceNode
    bool isUsingNormalisedRange() const override { return true; }
    parameter::dynamic_base_holder* getParameterHolder() override { return holder.get(); }

    /** The node hosts no compiled object: its own address stands for it. */
    void* getObjectPtr() const override { return const_cast<GlobalCableNode*> (this); }

    // CableTargetBase
    void sendValue (double v) override;
    juce::String getTargetId() const override;
    juce::Path getTargetIcon() const override;

    GlobalRoutingManager::Cable* getCable() const noexcept { return cable.get(); }
    GlobalRoutingManager* getManager() const noexcept { return manager.get(); }
    quor::ReadWriteSpinLock& getNodeLock() const noexcept { return nodeLock; }
    double getValue() const noexcept { return value.load(); }

private:
    void setValue (double v);
    void connectionChanged (const juce::var& newId);

    mutable quor::ReadWriteSpinLock nodeLock;
    GlobalRoutingManager::Cable::Ptr cable;
    GlobalRoutingManager::Ptr manager;
    NodePropertyT<juce::String> connection;
    parameter::dynamic_base_holder::Ptr holder;
    std::atomic<double> value { 0.0 };
};

} // namespace nodeflow::routing
