#pragma once

#include "node_network/core/NodeBase.h"
#include "scripting_base/api/ScriptingObject.h"

namespace nodeflow
{

class DspNetwork;

/** The script object ("Connection") of one connection tree.

    It resolves, at construction, the source node (the node whose tree holds the
    connection), the target parameter, the signal source (the node that makes the value;
    for now the source node itself) and the common container (the innermost node that holds
    both the signal source and the target). It reports itself deleted once its tree has no
    parent.

    Script methods: getTarget, getSourceNode (getSignalSource), disconnect, isConnected,
    getConnectionType, getUpdateRate.

    Thread contract: the thread that edits the network's trees; it reads trees and weak
    references only.
*/
class ConnectionBase : public quor::ConstScriptingObject
{
public:
    ConnectionBase (DspNetwork* network, const juce::ValueTree& connectionTree);
    ~ConnectionBase() override;

    juce::Identifier getObjectName() const override;
    juce::String getDebugName() const override { return "Connection"; }

    bool targetWasDeleted() const override { return ! isConnected(); }
    bool targetExists() const override { return isConnected(); }

    /** The target parameter's script object; a null object when missing or gone. */
    juce::var getTarget() const;

    /** Void once disconnected; else the signal source (true) or the source node (false),
        void when that node is gone. */
    juce::var getSourceNode (bool getSignalSource) const;

    /** Removes the connection tree from its parent through the network's undo manager. */
    void disconnect();

    bool isConnected() const { return data.getParent().isValid(); }
    int getConnectionType() const noexcept { return connectionType; }

    /** The block size last reported to the common container; 0 without one. */
    int getUpdateRate() const;

    NodeBase* getCommonContainer() const { return commonContainer.get(); }
    const juce::ValueTree& getConnectionTree() const noexcept { return data; }

    /** The innermost tree above from that is a strict ancestor of of (invalid when none). */
    static juce::ValueTree findCommonParent (const juce::ValueTree& from, const juce::ValueTree& of);

private:
    void registerScriptMethods();

    juce::WeakReference<DspNetwork> network;
    juce::WeakReference<NodeBase> sourceNode;
    juce::WeakReference<NodeBase> signalSource;
    juce::WeakReference<NodeBase> commonContainer;
    int connectionType = 0;
    juce::ValueTree data;
    juce::WeakReference<Parameter> targetParameter;
};

} // namespace nodeflow
