#pragma once

#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/properties/NodeProperty.h"

#include <vector>

namespace nodeflow::parameter
{

/** The outputs of a control node with several outputs: the node property "NumParameters"
    (0 to maxNumParameters) sets how many; each output is one "SwitchTarget" child of the
    node's "SwitchTargets" tree with a connection list ("Connections") of its own, and one
    slot whose holder forwards the values the node sends to that output.

    The slots follow the tree: a change of "NumParameters" adds or removes "SwitchTarget"
    children (through the undo manager), and any other change of "SwitchTargets" (a paste,
    an undo) rebuilds the slots. A build that meets a connection whose target does not
    exist yet fails; the first one is tried again whenever the network runs its
    post-initialisation functions, until it succeeds. A legacy "ModulationTargets" child of
    the node is removed when the list is bound.

    Thread contract: binding and every rebuild run on the tree-editing thread; the slot list
    is swapped under the network holder's write lock while the network is live and the old
    slots are freed after it. call runs on the thread that drives the outputs (the audio
    thread among them) and allocates nothing. */
class dynamic_list
{
public:
    /** One output: its connection list and its holder. */
    class MultiOutputSlot : public ConnectionSourceManager
    {
    public:
        MultiOutputSlot (NodeBase* parentNode, juce::ValueTree switchTargetTree);
        ~MultiOutputSlot() override;

        /** Builds the holder's target from the connection list. */
        void rebuildConnections() override;

        /** The node when its parameters send its outputs at once (control nodes). */
        const void* getValueOrigin() const override;

        dynamic_base_holder& getHolder() const noexcept { return *holder; }

        /** Whether the slot has no target because a connection names a node that does not
            exist yet (a refused connection does not count). */
        bool isWaitingForTargets() const;
        juce::ValueTree getSwitchTargetTree() const { return switchTarget; }

    private:
        juce::ValueTree switchTarget;
        juce::WeakReference<NodeBase> parent;
        const NodeBase* parentNodeKey; // the key of the network's slot list, also once the node is gone
        dynamic_base_holder::Ptr holder;
    };

    /** The most outputs a list keeps. */
    static constexpr int maxNumParameters = 128;

    dynamic_list();
    ~dynamic_list();

    /** Binds the list to its node (see the class comment). */
    void initialise (NodeBase* node);

    /** Sets "NumParameters" of a node whose output count is fixed (the envelopes' two),
        without undo, and builds the outputs. Call it after initialise. */
    void setNumOutputs (int numOutputs);

    /** The change callback of "NumParameters" (limited to 0..maxNumParameters). */
    void numParametersChanged (juce::Identifier id, juce::var value);

    /** Builds one slot per "SwitchTarget"; false when a slot waits for a node that does not exist yet
        (the slots stay as built). */
    bool rebuildMultiOutputSlots();

    /** Sends the value to output index (ignored past the outputs) and keeps it, so that a
        rebuilt slot starts from it. */
    void call (int index, double value) noexcept;

    int getNumSlots() const noexcept { return slots.size(); }
    MultiOutputSlot* getSlot (int index) const noexcept { return slots[index]; }
    juce::ValueTree getOutputsTree() const { return outputsTree; }

    /** The node the list was bound to (null before initialise). */
    NodeBase* getParentNode() const noexcept { return parentNode; }

private:
    juce::UndoManager* getUndoManager() const;

    quor::valuetree::ChildListener outputsListener;
    NodePropertyT<int> numParameters { "NumParameters", 0 };
    bool rebuilding = false;
    juce::ValueTree outputsTree;
    NodeBase* parentNode = nullptr;
    std::vector<double> lastValues;
    juce::OwnedArray<MultiOutputSlot> slots;

    JUCE_DECLARE_WEAK_REFERENCEABLE (dynamic_list)
    JUCE_DECLARE_NON_COPYABLE (dynamic_list)
};

} // namespace nodeflow::parameter
