#pragma once

#include "core/main_controller/ControlledObject.h"
#include "core/main_controller/DllBoundaryTempoSyncer.h"
#include "nodeflow/core/VoiceIndexHandler.h"
#include "nodeflow/routing/GlobalRoutingManager.h"
#include "nodeflow/data/ExternalData.h"
#include "nodeflow/factory/NodeFactory.h"
#include "node_network/core/FaustManager.h"
#include "node_network/core/NetworkErrorRegistry.h"
#include "node_network/core/NetworkLibraryLoader.h"
#include "node_network/core/NetworkSelection.h"
#include "node_network/core/NodeBase.h"
#include "node_network/core/NodeIdIndex.h"
#include "node_network/core/ProjectNodeHolder.h"
#include "node_network/core/ScriptParameterHandler.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace nodeflow
{

class ConnectionSourceManager;
class NetworkHolder;

/** One graph of signal-processing nodes, built from and stored as one "Network" tree.

    The tree: "Network" with "ID" (= the root node's "ID"), "Version" ("0.0.0"),
    "AllowCompilation" (false), "AllowPolyphonic" (the network's polyphony), 
    "CompileChannelAmount" (2), "HasTail" (true) and "SuspendOnSilence" (false); these
    defaults are written without undo for missing keys only. Its first child is the root
    node's tree, normally a "container.chain" with the network's id. Nodes nest through
    "Nodes" children; parameters, properties and complex data are children of each node.

    The network owns its node families (NodeFactory; in the order container, core, math,
    envelope, routing, analyse, fx, control, dynamics, filters, jdsp, then the holder's
    extra families and "project") and, through counted references, every node it creates
    (the node list; the root node leads). Nodes are made from a type path ("family.id")
    and get unique ids ("chain", "chain1", "chain2"...). Node errors go into the error
    registry; while one that stops processing is registered (any but a refused connection
    loop) the network passes its blocks through unprocessed.

    A network always belongs to a NetworkHolder (the processor that owns it), whose
    reader-writer spin lock guards preparation and processing: prepareToPlay, reset,
    parameter-target swaps and structure changes are writers once the network is live;
    process tries the read side once and passes its block through unchanged when a writer
    holds it (unless the writer is the calling thread).

    Thread contract:
    - construction, node creation, the lookups, clear and all tree edits run on the
      message thread or the scripting thread, one at a time; the tree listeners are
      synchronous; the root-id check runs later on the message thread;
    - prepareToPlay, setNumChannels, reset and setProjectNodeForwarding run on the message,
      scripting or loading thread as writers of the holder lock;
    - process, handleEvent and handleModulation run on the audio thread and never wait,
      allocate or log;
    - destruction on the thread that released the last reference, never under the lock.
*/
class NodeTreeIndex;

class DspNetwork : public quor::ConstScriptingObject,
                   public quor::AssignableObject,
                   public quor::ControlledObject,
                   public NodeBase::Holder,
                   private juce::Timer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspNetwork>;
    using Holder = NetworkHolder;
    using ErrorRegistry = NetworkErrorRegistry;
    using SelectionListener = NetworkSelectionListener;
    using SelectionUpdater = NetworkSelectionUpdater;
    using FaustManager = nodeflow::FaustManager;
    using ProjectNodeHolder = nodeflow::ProjectNodeHolder;

    /** Nodes may nest this deep below the root; deeper trees are refused with an error. */
    static constexpr int maxNestingDepth = 64;

    /** A network makes at most this many nodes besides its root (whose children are made
        first); further ones are refused with an error. */
    static constexpr int maxNumNodes = 4096;

    /** Edits within this time form one undo step (while undo is on). */
    static constexpr int undoTransactionIntervalMs = 1500;

    /** The root node's parameters as a parameter handler. */
    class NetworkParameterHandler : public quor::ScriptParameterHandler
    {
    public:
        juce::Identifier getParameterId (int index) const override;
        int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
        int getNumParameters() const override;
        void setParameter (int index, float newValue) override;
        float getParameter (int index) const override;

    private:
        friend class DspNetwork;
        juce::WeakReference<NodeBase> root;
    };

    /** Makes the network for the holder from the tree (see the class comment). The
        external data holder may be null: the holder's own is used then. */
    DspNetwork (NetworkHolder& owner, juce::ValueTree networkTree, bool isPolyphonic,
                sigex::ExternalDataHolder* dataHolder = nullptr);
    ~DspNetwork() override;

    juce::Identifier getObjectName() const override;
    juce::String getDebugValue() const override { return getNetworkId(); }
    juce::String getCategory() const override { return "DspNetwork"; }
    juce::String getDebugDataType() const override { return "DspNetwork"; }

    //==============================================================================
    // Creation

    /** The node for a node tree: unless force, an existing node with the tree's id; else
        the children first (an unknown child is reported through the creation-error
        function and skipped), then the first family that builds the tree. The new node is
        prepared when the network is (an Error is registered), listed and given a unique id.
        Null when no family knows the path, the tree nests too deep or the network has
        maxNumNodes nodes. Nodes that a cap refuses are counted, not reported one by one:
        the outermost call reports each cap once ("The network has N nodes; only the first
        4096 were created", "The network nests N levels deep; only the first 64 levels were
        created"). */
    NodeBase* createFromValueTree (bool createPolyIfAvailable, juce::ValueTree nodeTree, bool forceCreate = false);

    /** Why a tree would not be made now (the node cap or the nesting cap), or an empty text:
        for an editor that asks before it adds the tree, so that a refused node never enters
        the tree. */
    juce::String getCreationRefusal (const juce::ValueTree& tree) const;

    /** The node with that id, else a new node of the path (id = a unique one from the path
        after its first "." when empty). */
    juce::var createNodeFromPath (const juce::String& path, juce::String id);

    /** createNodeFromPath with a unique id, then inserted at the end of the parent. */
    juce::var createAndAdd (const juce::String& path, juce::String id, const juce::var& parent);

    /** A node object passes through; a text is an id (the network id gives the root). */
    juce::var getNodeFromVar (const juce::var& value) const;

    /** The id unchanged when no node has it, else the next free trailing number
        ("chain" -> "chain1", "osc_2" -> "osc_3"); the new id is appended to reserved. */
    juce::String makeUniqueNodeId (const juce::String& wantedId, juce::StringArray& reserved) const;
    juce::String makeUniqueNodeId (const juce::String& wantedId) const;

    /** The next free trailing number of the id (one that no node has and that reserved does
        not hold, never the id itself: see makeUniqueNodeId), appended to reserved. */
    juce::String makeNextNodeId (const juce::String& wantedId, juce::StringArray& reserved) const;

    /** Shows (or logs) the text of a failed creation. Tests replace it. */
    using CreationErrorFunction = std::function<void (const juce::String& message)>;
    static void setCreationErrorFunction (CreationErrorFunction f);
    static void showCreationError (const juce::String& message);

    /** The nesting level of a tree: the number of "Node" trees from it up to the top. */
    static int getNodeDepth (juce::ValueTree tree);

    /** "Error at node `id`:  \n> Can't create node with factory path `path`" */
    static juce::String getCreationErrorText (const juce::String& nodeId, const juce::String& path);

    //==============================================================================
    // Lookups, lists and tree edits

    NodeBase* getNodeWithId (const juce::String& id) const;

    /** The listed node whose tree is this tree; with create and a creation target set, a
        new node for it. */
    NodeBase* getNodeForTree (const juce::ValueTree& tree, bool createIfMissing = false);

    bool isConnectedToRoot (const NodeBase* node) const;
    juce::Array<NodeBase*> getUnusedNodes() const;
    juce::StringArray getUnusedNodeIds() const;
    juce::StringArray getUsedNodeIds() const;
    juce::Array<NodeBase*> getNodesWithPath (const juce::String& path, bool includeUnconnected) const;

    /** Family ids of the families that offer at least one node. */
    juce::StringArray getFactoryIds() const;

    /** Every "family.id" of every family, in family order. */
    juce::StringArray getAllNodePaths() const;

    /** Removes the first listed node with that id that is not connected to the root. */
    bool deleteIfUnused (const juce::String& id);

    /** Parameters of connected nodes that a script set through data. */
    juce::Array<Parameter*> getParametersChangedByData() const;

    /** Removes the root's children and parameters (removeFromGraph) and drops unused
        nodes (removeUnused). On the message thread at once; from another thread the
        unused nodes are dropped later on the message thread. */
    void clear (bool removeFromGraph, bool removeUnused);

    /** The creation target, or the network itself. */
    NodeBase::Holder* getCurrentNodeHolder() const;

    /** Makes another node holder the creation target for the scope (not the network). */
    struct ScopedNodeHolderTarget
    {
        ScopedNodeHolderTarget (DspNetwork& n, NodeBase::Holder* target);
        ~ScopedNodeHolderTarget();

        DspNetwork& network;
        juce::WeakReference<NodeBase::Holder> previous;
    };

    /** One id change of a tree copy: (old id, new id). */
    using IdChange = std::pair<juce::String, juce::String>;

    /** A deep copy of a node tree ready to be inserted without id clashes: "Automated"
        true is dropped; every "Node" whose id a node of the network has, and every later
        "Node" of an id the copy already holds, gets the next free id, one that neither the
        network nor the copy holds (the change is appended to idChanges); with
        updateReferences every reference inside the copy to a renamed id follows the first
        node of that id (updateIdReferences), as the network resolves a reference. */
    juce::ValueTree copyTreeWithUniqueIds (const juce::ValueTree& tree, juce::Array<IdChange>& idChanges,
                                           bool updateReferences) const;

    /** Points references to the node id inside the tree to the new id, without undo: the
        "Value" of a "Property" whose "ID" is "Connection", and the "NodeId" of every
        "Connection", "ModulationTarget" and "SwitchTarget". */
    static void updateIdReferences (juce::ValueTree tree, const juce::String& oldId, const juce::String& newId);

    /** Sorts the node list in depth-first tree order (nodes outside the graph first). */
    void sortNodesInTreeOrder();

    //==============================================================================
    // Preparation and processing

    /** Stores rate and block size and, once a channel count is known, prepares the root
        (and the compiled node while forwarding). Runs the post-initialisation functions.
        A writer of the holder lock once initialised. An Error thrown by a node is passed
        on after the lock is released; a text thrown by a node is logged and leaves the
        network as it was. */
    void prepareToPlay (double sampleRate, double blockSize);

    /** Stores a new channel count and prepares again. */
    void setNumChannels (int numChannels);

    /** Preparation as a node of another network (its specs' voice handler is kept). */
    void prepare (PlaybackSpecs specs);

    /** Processes in place: nothing before the first completed preparation; the compiled
        node while forwarding; else the root, unless a writer on another thread holds the
        lock or an error is registered (the block passes unchanged). */
    void process (ProcessBlockData& data) noexcept;

    /** True while this thread is inside a network's processing or event handling (it
        then holds the read side of a holder's lock): a node whose setter would re-prepare
        defers that instead of waiting for its own thread to leave the lock. */
    static bool isProcessingOnThisThread() noexcept;

    /** process for a plain channel table. */
    void process (float** channels, int numChannels, int numSamples) noexcept;

    /** Resets the root (or the compiled node) under the write lock. */
    void reset();

    /** The audio thread's reset of the voice set in the root voice handler (all voices
        while none is set): the root (or the compiled node) under a single try of the read
        side, as process. Never waits: a writer on another thread makes it do nothing (and
        return false). Before the first preparation nothing happens either. */
    bool resetWithoutWaiting() noexcept;

    /** Passes the event to the compiled node while forwarding, else to the root; dropped
        while a writer on another thread holds the lock (as process does). */
    void handleEvent (quor::QuorEvent& e) noexcept;

    /** The compiled node's modulation while forwarding, else the network's own output:
        true (with the value) when it changed since the last call. Audio thread. */
    bool handleModulation (double& value) noexcept;

    /** The modulation output that nodes write through the tempo syncer. */
    sigex::Types::DllBoundaryTempoSyncer::ModulationOutput& getModulationOutput() noexcept { return modulationOutput; }

    quor::ScriptParameterHandler& getActiveParameterHandler();
    NetworkParameterHandler& getNetworkParameterHandler() noexcept { return networkParameterHandler; }

    /** Switches between the graph and the compiled project node. */
    void setProjectNodeForwarding (bool shouldForward);
    bool isForwardingToProjectNode() const noexcept { return projectNodeHolder.isEnabled(); }
    ProjectNodeHolder& getProjectNodeHolder() noexcept { return projectNodeHolder; }

    bool isInitialised() const noexcept { return initialised.load(); }
    bool isPrepared() const noexcept { return lastPreparedSampleRate.load() > 0.0; }

    /** The sample rate the host processor prepared the network with (0 before). */
    double getPreparedSampleRate() const noexcept { return lastPreparedSampleRate.load(); }
    PlaybackSpecs getCurrentSpecs() const;

    //==============================================================================
    // Holder, lock and voices

    /** The processor that owns the network; null once it is gone. */
    NetworkHolder* getParentHolder() const;

    /** The owner of the script objects of the network's nodes, parameters and connections
        (the holder's); null once the holder is gone. */
    quor::ScriptObjectOwner* getScriptObjectOwner() const;

    /** The holder's lock; null once the holder is gone. */
    quor::ReadWriteSpinLock* getNetworkLock() const;

    /** The write side of the holder's lock for a change the audio thread must not see half
        done. Taken only when the network is live (prepared) and the lock is not already
        held by this thread; otherwise the lock's write-pending flag is raised for the
        scope. Does nothing once the holder is gone. */
    class ScopedLiveWrite
    {
    public:
        explicit ScopedLiveWrite (const DspNetwork& n, bool takeLockIfLive = true);
        ~ScopedLiveWrite();

        ScopedLiveWrite (const ScopedLiveWrite&) = delete;
        ScopedLiveWrite& operator= (const ScopedLiveWrite&) = delete;

    private:
        quor::ReadWriteSpinLock* lock = nullptr;
        std::optional<quor::ReadWriteSpinLock::ScopedWriteLock> writeLock;
        bool raisedPending = false;
    };

    bool isPolyphonic() const noexcept { return polyphonic; }

    /** The handler of the outermost network (parent links followed up). */
    VoiceIndexHandler* getRootVoiceHandler();

    VoiceIndexHandler& getVoiceIndexHandler() noexcept { return voiceIndexHandler; }

    /** Hands the voice resetter to the root voice handler of a polyphonic network. */
    void setVoiceResetter (sigex::Types::VoiceResetter* resetter);

    sigex::Types::DllBoundaryTempoSyncer& getTempoSyncer() noexcept { return tempoSyncer; }

    void setParentNetwork (DspNetwork* parent) { parentNetwork = parent; }
    DspNetwork* getParentNetwork() const { return parentNetwork.get(); }

    sigex::ExternalDataHolder* getExternalDataHolder() const noexcept { return externalDataHolder; }

    //==============================================================================
    // Undo, flags, errors, selection

    /** Null while undo is off, and during an undo or redo step unless asked. */
    juce::UndoManager* getUndoManager (bool returnEvenDuringUndo = false);

    /** On: a new undo transaction every 1500 ms. */
    void setUndoEnabled (bool shouldBeEnabled);
    bool isUndoEnabled() const noexcept { return undoEnabled; }

    juce::String getNetworkId() const;
    const juce::ValueTree& getValueTree() const noexcept { return data; }

    /** The network's node trees by id (one walk after each change of the node structure). */
    NodeTreeIndex& getNodeTreeIndex();

    bool hasTail() const { return hasTailValue.get(); }
    bool canBeSuspended() const { return suspendOnSilenceValue.get(); }

    void setForwardControlsToParameters (bool shouldForward) noexcept { forwardControls = shouldForward; }
    bool shouldForwardControlsToParameters() const noexcept { return forwardControls; }

    void setCpuProfilingEnabled (bool shouldProfile) noexcept { cpuProfiling.store (shouldProfile); }
    bool isCpuProfilingEnabled() const noexcept { return cpuProfiling.load(); }

    /** Queued functions run at the end of construction, in every preparation and when
        containers ask; each stays queued until it returns true. */
    void addPostInitFunction (const std::function<bool()>& f);
    void runPostInitFunctions();
    int getNumPostInitFunctions() const noexcept { return postInitFunctions.size(); }

    ErrorRegistry& getErrorRegistry() noexcept { return errorRegistry; }

    /** The connection sources of the network's nodes, which the loop check of new
        connections walks (ConnectionLoopCheck). Each source adds itself when it is made and
        leaves when it goes; editing thread. */
    void addConnectionSource (ConnectionSourceManager* s) { connectionSources.add (s); }
    void removeConnectionSource (ConnectionSourceManager* s) { connectionSources.removeFirstMatchingValue (s); }
    const juce::Array<ConnectionSourceManager*>& getConnectionSources() const noexcept { return connectionSources; }

    /** The output slots of multi-output nodes by their node, so that the loop check finds a
        node's sources without walking every source. Each slot adds itself when it is made
        and leaves when it goes; editing thread. */
    void addOutputSlot (const NodeBase* node, ConnectionSourceManager* slot) { outputSlots.emplace (node, slot); }
    void removeOutputSlot (const NodeBase* node, ConnectionSourceManager* slot);

    template <typename F>
    void forEachOutputSlot (const NodeBase* node, F&& f) const
    {
        const auto range = outputSlots.equal_range (node);

        for (auto it = range.first; it != range.second; ++it)
            f (*it->second);
    }

    /** The registry of the network's local cables (routing::local_cable_base::Manager),
        made with the network; void once the network is being destroyed. */
    const juce::var& getLocalCableManager() const noexcept { return localCableManager; }

    /** The scripts' DSP library loader kept for the network's lifetime (NetworkLibraryLoader);
        null when the scripting area registered no way to make one. */
    juce::ReferenceCountedObject* getLibraryLoader() const noexcept { return libraryLoader.get(); }
    FaustManager& getFaustManager() noexcept { return faustManager; }

    /** Shift (1) adds; command (2) toggles; without modifiers the node becomes the only
        selection. A second plain click on the only selected node clears the selection;
        any modifier leaves the selection unchanged when a parent is selected. */
    void addToSelection (NodeBase* node, int modifierFlags);
    void deselect (NodeBase* node);
    void deselectAll();
    bool isSelected (NodeBase* node) const;
    NodeSelection& getSelection() noexcept { return selection; }

    void addSelectionListener (SelectionListener* l);
    void removeSelectionListener (SelectionListener* l);

    const juce::OwnedArray<NodeFactory>& getFactories() const noexcept { return factories; }

    //==============================================================================
    // Script methods (registered at construction: "processBlock", "prepareToPlay",
    // "create", "createAndAdd", "get", "setForwardControlsToParameters",
    // "setParameterDataFromJSON", "createTest", "clear", "createFromJSON", "undo")

    /** A script's processBlock has one channel per buffer, at most this many. */
    static constexpr int maxScriptChannels = 16;

    /** "processBlock": processes the array's buffers in place as channels (other elements
        are skipped). Throws a script error text for buffers of different lengths ("Buffer
        mismatch"), more than maxScriptChannels buffers, or before any prepareToPlay
        ("Network is not prepared"); a new buffer count becomes the channel count first
        (a preparation on the calling thread). */
    void processScriptBlock (const juce::var& data);

    /** "setParameterDataFromJSON": {"node.Parameter": value, ...} writes each parameter's
        "Value" (through the undo manager when undo is on) and marks it changed by data;
        entries that name nothing are skipped. Always true. */
    bool setParameterDataFromJSON (const juce::var& jsonData);

    /** "createFromJSON": {"FactoryPath", "ID", "Nodes": [...]} made with createAndAdd into
        the parent, children recursively. False for a non-object, empty when a node (or a
        child) could not be made; the nodes made so far stay. */
    juce::var createFromJSON (const juce::var& jsonData, const juce::var& parent);

    /** "undo": one undo step; false while undo is off. */
    bool performScriptUndo();

    /** The script editor's documentation of the network's methods: a "DspNetwork" tree
        with one "method" child per entry ("name", "arguments", "returnType", "description"). */
    static juce::ValueTree getApiDocumentation();

    static juce::String getBufferMismatchText();
    static juce::String getNotPreparedText();
    static juce::String getTooManyBuffersText();

    //==============================================================================
    // Indexing from scripts

    int getCachedIndex (const juce::var& indexExpression) const override;
    juce::var getAssignedValue (int index) const override;
    void assign (int, juce::var) override {}

private:
    friend class NodeBase;

    void timerCallback() override;
    void registerScriptMethods();
    void createFactories();
    void attachTreeListeners();
    NodeBase* createNodeInFactories (bool poly, juce::ValueTree tree);
    /** Which cap refuses the tree (depth first), if any. */
    enum class CreationLimit { none, depth, count };
    CreationLimit findCreationLimit (const juce::ValueTree& tree) const;
    /** The listed nodes of the current holder whose tree is inside the network's tree: a
        deleted node stays listed (an undo brings it back) but no longer counts. */
    int countLiveNodes() const;
    void countRefusedNodes (CreationLimit limit, const juce::ValueTree& tree);
    void reportRefusedNodes();
    void dropUnusedNodes();
    void prepareLocked (bool& errorToThrow, Error& error);
    /** A node's tree changed its id (NodeBase's watcher). */
    void nodeIdChanged() noexcept { nodeIdIndex.invalidate(); }

    // Declared first so that it goes last: nodes and connections that are destroyed after it
    // would otherwise make it anew. Made on first use; it watches data.
    std::unique_ptr<NodeTreeIndex> nodeTreeIndex;
    mutable NodeIdIndex nodeIdIndex; // getNodeWithId; raw pointers only, so it may go last too
    NetworkParameterHandler networkParameterHandler;
    FaustManager faustManager;
    juce::String networkId;
    quor::valuetree::PropertyListener rootIdListener;
    juce::Array<std::function<bool()>> postInitFunctions;
    sigex::Types::DllBoundaryTempoSyncer::ModulationOutput modulationOutput;
    sigex::ExternalDataHolder* externalDataHolder = nullptr;
    juce::WeakReference<DspNetwork> parentNetwork;

    mutable juce::SpinLock specsLock; // the specs are copied whole by readers off the editing thread
    PlaybackSpecs currentSpecs;
    std::atomic<double> lastPreparedSampleRate { 0.0 };

    ErrorRegistry errorRegistry;
    juce::Array<ConnectionSourceManager*> connectionSources;
    std::unordered_multimap<const NodeBase*, ConnectionSourceManager*> outputSlots;
    bool undoEnabled = false;
    bool forwardControls = true;
    juce::UndoManager undoManager { 30000, 30 };
    const bool polyphonic;
    juce::CachedValue<bool> hasTailValue, suspendOnSilenceValue;
    sigex::Types::DllBoundaryTempoSyncer tempoSyncer;
    VoiceIndexHandler voiceIndexHandler;
    routing::GlobalRoutingManager::Ptr routingManager; // keeps the voice handler's event storage
    juce::var localCableManager; // routing::local_cable_base::Manager
    NetworkLibraryLoader::Loader libraryLoader; // the scripts' DSP library loader for the owner
    NodeSelection selection;
    std::atomic<bool> initialised { false };
    std::atomic<bool> cpuProfiling { false };
    std::unique_ptr<SelectionUpdater> selectionUpdater;
    juce::OwnedArray<NodeFactory> factories;
    juce::Array<juce::WeakReference<NodeFactory>> factoryReferences;
    quor::valuetree::RecursiveTypedChildListener removedNodeListener, nodeOrderListener;
    juce::WeakReference<NetworkHolder> parentHolder;
    juce::ValueTree data;
    juce::WeakReference<NodeBase::Holder> currentNodeHolder;
    ProjectNodeHolder projectNodeHolder;
    int creationDepth = 0;
    bool attachingTreeListeners = false;

    /** countLiveNodes of the outermost creation call in progress, at a list size: the nodes
        listed since then are all live (no node is deleted while a tree is being made), so a
        load that meets the cap does not count the list again per refused node. */
    mutable struct LiveCount
    {
        int listSize = -1;
        int live = 0;
    } liveCount;

    /** The nodes the caps refused during the outermost creation call, reported once at its end. */
    struct RefusedNodes
    {
        int byCount = 0;
        int byDepth = 0;
        int deepestLevel = 0;
    } refusedNodes;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DspNetwork)
    JUCE_DECLARE_NON_COPYABLE (DspNetwork)
};

} // namespace nodeflow
