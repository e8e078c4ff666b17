#pragma once

#include "node_network/core/Parameter.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

class DspNetwork;
class NodeBase;

/** The bookkeeping of one connection source (a container's macro parameter, a
    modulation source node, an output slot of a multi-output node).

    The source's connections tree holds one "Connection" child ("NodeId", "ParameterId")
    per target. For each child the manager keeps a CableRemoveListener that resolves the
    target in the network's trees, marks the target parameter ("Automated" true), deletes
    the connection when the source or the target node leaves the network, and asks the
    owner to rebuild its run-time chain (rebuildConnections) when a target's range changes.

    A connection whose target cannot be resolved yet (a node that is not inserted, an id no
    node carries) stays inert and pending: it retries whenever the network runs its
    post-initialisation functions.

    Rebuilds: every added or removed connection, and every change of a target range, calls
    rebuildConnections once. While one connection is attached, the range watchers'
    first reports are folded into that one rebuild.

    Thread contract: everything runs on the thread that edits the network's trees, inside
    the synchronous tree notifications. The audio thread only sees the chains that the
    owner builds (swapped under its holder's lock).
*/
class ConnectionSourceManager
{
public:
    ConnectionSourceManager (DspNetwork* network, const juce::ValueTree& connectionsTree);
    virtual ~ConnectionSourceManager();

    /** The owner builds its run-time chain from the current connections. */
    virtual void rebuildConnections() = 0;

    /** Starts watching the connections tree; the stored connections are attached at once.
        Owners call it at the end of their construction. */
    void startListening();

    /** Marks the target as driven and gets or makes the connection to it; returns the
        connection's script object. */
    juce::var addTarget (Parameter* target);

    /** Whether a child of the connections tree targets the parameter. */
    bool isConnectedTo (const Parameter* p) const;

    /** The first child with both texts, else a new "Connection" appended through the undo
        manager. */
    static juce::ValueTree getOrCreateConnection (juce::ValueTree connectionsTree, const juce::String& nodeId,
                                                  const juce::String& parameterId, juce::UndoManager* um);

    juce::ValueTree getConnectionsTree() const { return connectionsTree; }

    /** The node the first connection targets (what a holder's setParameter is told); null
        without connections or while that node does not exist. */
    NodeBase* getFirstTargetNode() const;
    DspNetwork* getNetwork() const;

    /** The number of connections attached (live or pending). */
    int getNumListeners() const noexcept { return listeners.size(); }

    /** Whether the listener at the index has resolved its target. */
    bool isListenerLive (int index) const;

    /** The number of rebuilds asked of the owner so far (for tests and diagnostics). */
    int getNumRebuilds() const noexcept { return numRebuilds; }

    /** What sends this source's values at once (see ConnectionLoopCheck): the macro
        parameter, or the control node whose parameters send its output; null for a source
        that sends only while its node processes. */
    virtual const void* getValueOrigin() const { return nullptr; }

    /** The connections the last build put in the source's run-time chain (the build sets
        them); refused and unresolved ones are not among them. Each comes with the node it
        reached when it was built (the loop check walks them without looking nodes up). */
    const juce::Array<juce::ValueTree>& getLiveConnections() const noexcept { return liveConnections; }
    const juce::Array<juce::WeakReference<NodeBase>>& getLiveTargetNodes() const noexcept { return liveTargetNodes; }

    void setLiveConnections (const juce::Array<juce::ValueTree>& connections,
                             const juce::Array<juce::WeakReference<NodeBase>>& targetNodes = {})
    {
        jassert (targetNodes.isEmpty() || targetNodes.size() == connections.size());
        liveConnections = connections;
        liveTargetNodes = targetNodes;
    }

    /** The cable generation (GlobalRoutingManager::Cable::getMembershipGeneration) at which the
        live connections were last checked; a build keeps a live connection unchecked only
        while no cable changed its members since. */
    juce::uint32 getLiveCheckGeneration() const noexcept { return liveCheckGeneration; }
    void setLiveCheckGeneration (juce::uint32 g) noexcept { liveCheckGeneration = g; }

    /** The nodes that carry an error of this source's refused connections (its own node):
        a build clears them first, so that one source's build never clears another source's
        refusal. */
    void noteCycleError (NodeBase* node) { cycleErrorNodes.addIfNotAlreadyThere (node); }
    void clearCycleErrors();

    class CableRemoveListener;

protected:
    /** Calls rebuildConnections unless rebuilds are being folded; then one is noted. */
    void requestRebuild();

    /** When a rebuild found a connection whose target tree is in place but whose node
        object is not made yet (a node later in a loading tree), the owner asks for one more
        rebuild at the network's next run of its post-initialisation functions (the end of
        its construction). Queued once until it has run. */
    void rebuildAfterInitIfTargetsAreMissing();

    /** Folds the rebuild requests made while it exists into at most one. */
    struct ScopedRebuildFolding
    {
        explicit ScopedRebuildFolding (ConnectionSourceManager& m);
        ~ScopedRebuildFolding();

        ConnectionSourceManager& manager;
    };

    juce::WeakReference<DspNetwork> network;
    juce::ValueTree connectionsTree;

private:
    friend class CableRemoveListener;

    void connectionChanged (juce::ValueTree child, bool wasAdded);
    void purgeRetiredListeners();

    /** Whether a live listener other than the given one, of any source of the network,
        marks the parameter: a source rebuilt in place (the outputs of a multi-output node)
        or a second source of the same target keeps the marker when one listener goes. */
    bool isMarkedByAnotherListener (const juce::ValueTree& parameterTree, const CableRemoveListener& except) const;

    juce::OwnedArray<CableRemoveListener> listeners;
    juce::OwnedArray<CableRemoveListener> retired; // taken out during their own callback
    juce::Array<juce::ValueTree> liveConnections;
    juce::Array<juce::WeakReference<NodeBase>> liveTargetNodes;
    juce::uint32 liveCheckGeneration = 0;
    juce::Array<juce::WeakReference<NodeBase>> cycleErrorNodes;
    quor::valuetree::ChildListener childWatcher;
    int foldingDepth = 0;
    bool rebuildPending = false;
    int numRebuilds = 0;
    bool destroying = false;
    bool retryQueued = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ConnectionSourceManager)
    JUCE_DECLARE_NON_COPYABLE (ConnectionSourceManager)
};

/** Watches one connection for its manager (see ConnectionSourceManager). */
class ConnectionSourceManager::CableRemoveListener : private juce::ValueTree::Listener
{
public:
    CableRemoveListener (ConnectionSourceManager& parent, const juce::ValueTree& connectionTree,
                         const juce::ValueTree& sourceNodeTree);
    ~CableRemoveListener() override;

    /** Resolves the target again and attaches the watchers; false while unresolved (no
        marker, nothing attached). Removes the legacy range keys of the connection. */
    bool initListeners();

    bool isLive() const noexcept { return live; }
    const juce::ValueTree& getConnectionTree() const noexcept { return connectionTree; }
    const juce::ValueTree& getTargetParameterTree() const noexcept { return targetParameterTree; }

    /** Detaches everything and resets the marker unless another live connection still
        marks the parameter (the manager calls it before it retires a listener that is
        inside its own callback). */
    void release();

    /** The target node tree for the connection: depth first from the network's root node
        tree ("Node" with the id and, unless a bypass connection, the parameter). */
    static juce::ValueTree findTargetNodeTree (DspNetwork& network, const juce::ValueTree& connection);

private:
    void removeCable (juce::ValueTree& removedTree);
    void valueTreeParentChanged (juce::ValueTree& tree) override;
    juce::UndoManager* getUndoManager() const;

    juce::ValueTree connectionTree;
    juce::ValueTree sourceNodeTree;
    juce::ValueTree targetNodeTree;
    juce::ValueTree targetParameterTree;
    ConnectionSourceManager& parent;
    quor::valuetree::PropertyListener rangeWatcher;
    bool live = false;
    bool released = false;
    int callbackDepth = 0;

    friend class ConnectionSourceManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CableRemoveListener)
    JUCE_DECLARE_NON_COPYABLE (CableRemoveListener)
};

} // namespace nodeflow
