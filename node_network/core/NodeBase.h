#pragma once

#include <map>

#include "nodeflow/core/Error.h"
#include "nodeflow/core/ParameterDescription.h"
#include "nodeflow/core/PlaybackSpecs.h"
#include "node_network/core/Parameter.h"
#include "scripting_base/api/ScriptingObject.h"
#include "tools/valuetree/ValueTreeListeners.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace quor { class QuorEvent; }

namespace nodeflow
{

class CloneNode;
class DspNetwork;
class HelpManager;
class NetworkHolder;
class OpaqueNode;

/** One sample frame of a channel count known at run time, processed in place: a type
    tag (128, the tag every span view of the node interface carries in its first word),
    the channel count and the samples, one float per channel. Built on the stack by the
    containers' frame paths and by processMonoFrame / processStereoFrame. */
struct FrameView
{
    static constexpr int32_t spanTag = 128;

    FrameView() noexcept = default;
    FrameView (int32_t channels, float* samples) noexcept : numChannels (channels), data (samples) {}

    int32_t tag = spanTag;
    int32_t numChannels = 0;
    float* data = nullptr;

    float* begin() const noexcept { return data; }
    float* end() const noexcept { return data + numChannels; }
    float& operator[] (int i) const noexcept { return data[i]; }
};

/** The base of every node of a node network: containers, nodes that host compiled
    nodes, cable and routing nodes.

    A node is a view on one "Node" tree inside its network's tree. It keeps the tree,
    its parameters (one nodeflow::Parameter per child of "Parameters", in tree order),
    the bypass state, the playback specs of its last preparation, a few values for the
    graph editor, and it is a script object ("Node") with the methods scripts use to
    edit it. The audio work (process, processFrame, reset) belongs to the derived
    classes; the base fixes the contract, the default prepare and the bookkeeping every
    node shares.

    Keys of the node tree the base reads or writes: "ID" and "FactoryPath" (set by the
    creator), "Bypassed" (added as false), "Name" (added as the id), "NodeColour" (0),
    "Comment" (""), "Folded" (read only), "Frozen" (see setEmbeddedNetwork) and the
    children "Properties", "Parameters", "ComplexData" and, for containers, "Nodes".
    Defaults are added only for missing keys; existing values are kept.

    Thread contract:
    - construction, tree edits, script methods and the listeners run on the thread that
      edits the network (the message thread or the scripting thread); tree changes made
      through the network's undo manager reach the listeners synchronously there;
    - prepare runs on the thread that prepares the network, under the write side of the
      network holder's lock once the network is live;
    - process, processFrame, handleEvent and reset run on the audio thread (or on the
      thread holding the holder's write lock) and must neither allocate nor lock;
    - the bypass flag, the CPU usage and the last block size are atomics, written on
      one thread and read on others without a lock.
*/
class NodeBase : public quor::ConstScriptingObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<NodeBase>;
    using List = juce::Array<juce::WeakReference<NodeBase>>;

    /** The part of a network (or of another node owner) that keeps its nodes alive: the
        root node and the list of every node it created. Written on the tree-editing
        thread; the audio thread never reads it. */
    class Holder
    {
    public:
        virtual ~Holder();

        NodeBase* getRootNode() const noexcept { return root.get(); }
        const juce::ReferenceCountedArray<NodeBase>& getNodeList() const noexcept { return nodes; }

        /** Appends the node unless it is listed already. */
        void addNodeToList (NodeBase* n) { nodes.addIfNotAlreadyThere (n); }

        /** Counts the changes of the list other than appends (removals, reorders, clears):
            what follows the list by appending (NodeIdIndex) starts again when it moves. */
        juce::uint32 getNodeListVersion() const noexcept { return nodeListVersion; }

    protected:
        /** The only ways to change the list besides addNodeToList: each counts the change,
            so that nothing that follows the list keeps a pointer to a node it dropped. */
        void removeNodeFromList (int index);
        void clearNodeList();
        void replaceNodeList (juce::ReferenceCountedArray<NodeBase>& newList);

        Ptr root;

    private:
        juce::ReferenceCountedArray<NodeBase> nodes;
        juce::uint32 nodeListVersion = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    /** The run-time target of a "Bypassed" connection (connections/DynamicBypassParameter.h). */
    class DynamicBypassParameter;

    /** The node of the network for the tree, set up with its listeners and defaults. */
    NodeBase (DspNetwork* rootNetwork, juce::ValueTree nodeTree);
    ~NodeBase() override;

    juce::Identifier getObjectName() const override;
    juce::String getDebugValue() const override { return getId(); }

    //==============================================================================
    // What every node kind provides (see the thread contract above)

    /** Processes the block in place. */
    virtual void process (ProcessBlockData& data) = 0;

    /** Stores the playback specs; may throw an Error that the caller registers. The base:
        on the first preparation applies the stored bypass state (setBypassed), copies the
        playback specs, clears the CPU usage and sends every parameter that is not driven
        by a connection ("Automated" false) its current value again. */
    virtual void prepare (PlaybackSpecs specs);

    /** Processes one frame in place. */
    virtual void processFrame (FrameView& frame) = 0;

    virtual void reset() = 0;

    /** For the loops of containers that call a child many times per block (per sample, per
        chunk): the compiled object that process and processFrame of one or two channels
        hand their data to unchanged, after testing the flag returned in bypassFlag (while
        it is set they do nothing) and, for blocks, measuring the call while CPU profiling
        is on. Such a loop may make those calls itself (ChildCall). Null, the default, for
        nodes whose entries do more: they are always called through them. */
    virtual OpaqueNode* getForwardedObject (const std::atomic<bool>*& bypassFlag) noexcept
    {
        juce::ignoreUnused (bypassFlag);
        return nullptr;
    }

    /** Calls the predicate with this node; containers go on with their children in order,
        stopping at the first true. Returns the first true answer. */
    virtual bool visitNodes (const std::function<bool (NodeBase&)>& predicate) { return predicate (*this); }

    void processMonoFrame (float* sample) { FrameView f { 1, sample }; processFrame (f); }
    void processStereoFrame (float* samples) { FrameView f { 2, samples }; processFrame (f); }

    /** Connects (or disconnects) the node to the engine's run-time targets; nothing here. */
    virtual void linkRuntimeTargets (bool /*add*/) {}

    /** A node-kind flag (the hosted compiled node processes events); false here. */
    virtual bool queryNodeFlag() const { return false; }

    virtual void handleEvent (quor::QuorEvent&) {}

    /** "A container for serial processing of nodes" and the like; empty here. */
    virtual juce::String getKindDescription() const { return {}; }

    /** The node's box in the graph: 108 x 28 at the point moved by 10, 10. */
    virtual juce::Rectangle<int> getGraphBox (juce::Point<int> topLeft) const { return { topLeft.x + 10, topLeft.y + 10, 108, 28 }; }

    /** The descriptions of the node's own parameters (compiled nodes list theirs). */
    virtual ParameterDataList listOwnParameters() const { return {}; }

    /** Whether a connection may drive this node's bypass state ("ParameterId" "Bypassed"):
        only the soft-bypass container answers true; a bypass connection to any other node
        is refused with error 17. */
    virtual bool acceptsBypassConnections() const { return false; }

    /** Connects a source of this node to the target parameter and returns the connection
        object: for a container the source names one of its macro parameters. Void when
        this node has no such source. */
    virtual juce::var addModulationConnection (const juce::var& source, Parameter* target);

    /** Connects the source named by the value (a "node.parameter" text or an object with
        "ID", "ParameterId" and optional "SwitchTarget") to this node's bypass state; a value
        that names no source removes the current bypass connection. */
    void connectToBypass (const juce::var& source);

    /** Called by NodeProfiler after a measured block: stores the number of samples. */
    virtual void reportProcessingLoad (double cpuUsageMs, int numSamples);

    /** Stores the flag (after checking that the network still has its holder). Node kinds
        that keep their own copy for the audio path override it and call the base. */
    virtual void setBypassed (bool shouldBeBypassed);

    virtual bool isPolyphonic() const { return false; }
    virtual juce::Rectangle<int> getExtraAreaSize() const { return {}; }

    /** The channel count of the last preparation. */
    virtual int getCurrentChannelCount() const { return lastSpecs.numChannels; }

    //==============================================================================
    // Tree and network

    juce::ValueTree getValueTree() const { return data; }

    /** The "ID" the node had when it was made (error texts name the node by it). */
    const juce::String& getCachedId() const noexcept { return cachedId; }

    /** The current "ID" of the tree. */
    juce::String getId() const;

    /** The tree's "Name", or the id when the name is empty. */
    juce::String getTitleText() const;

    /** "FactoryPath" with every "." replaced by "::". */
    juce::String getPathWithNamespaceSeparator() const;

    DspNetwork* getRootNetwork() const;
    DspNetwork* getEmbeddedNetwork() const;

    /** The owner the network had as creation target when this node was made. */
    Holder* getOwningHolder() const { return owningHolder.get(); }

    /** The network's undo manager (null while undo is off; during an undo or redo step
        only with evenDuringUndo). */
    juce::UndoManager* getUndoManager (bool evenDuringUndo = false) const;

    /** True when the network still has its holder. False means the processor that owned
        the network is gone: the callers then do nothing (the reason is logged once). */
    bool checkParentNetwork() const;

    /** Without recursion: the tree has a parent. With: walking up reaches a "Network". */
    bool isActive (bool recursive) const;

    /** Index of the tree among its parent's children, -1 without parent. */
    int getIndexInParent() const;

    //==============================================================================
    // Parent node and moves

    /** The cached parent, else the node whose tree is the tree's grandparent "Node" (made
        by the network when a creation target is set and it is not listed); null at top. */
    NodeBase* getParentNode() const;

    /** Stores the parent (containers call it). Without parent the network drops the errors
        of this node (and of the nodes below it) except codes 14 and 17. */
    void setParentNode (NodeBase* newParent);

    /** The nearest clone container above the node (its parent nodes followed up); null
        outside every clone container. */
    CloneNode* findParentCloneNode() const;

    bool isNodeOrParentBeingMoved() const;
    bool isNodeOrParentBeingReparented() const;

    /** False when the node or an ancestor has "Folded" set. */
    bool isVisibleInGraph() const;

    /** Moves the node into the container given by node or id (or the network object for
        the root) at the index, through the undo manager: one undoable operation with the
        move marks set. An unknown parent leaves the node outside every container; a move
        into the node itself or below it, or one that would nest deeper than
        DspNetwork::maxNestingDepth, is refused and changes nothing. Returns a failed
        result with the reason for the last two and for an unknown, non-empty parent. */
    juce::Result setParent (const juce::var& parent, int index);

    //==============================================================================
    // Parameters

    int getNumParameters() const noexcept { return parameters.size(); }
    Parameter* getParameterFromIndex (int index) const { return parameters[index].get(); }
    Parameter* getParameterFromName (const juce::String& id) const;

    /** Inserts the parameter where its tree's position in "Parameters" puts it. */
    void addParameter (Parameter* p);

    /** Ignored for an index out of range. */
    void removeParameter (int index);

    /** The parameter object of a script argument (index or id). On a container an unknown
        id appends a "Parameter" tree (0..1, step 0, skew 1, value 1) when the node has a
        "Parameters" child and returns the parameter the container made for it. */
    juce::var getScriptParameter (const juce::var& indexOrId);

    //==============================================================================
    // Node properties ("Properties" children with "ID" and "Value")

    juce::ValueTree getPropertyTree();
    juce::ValueTree getParameterTree();

    bool hasNodeProperty (const juce::Identifier& id) const;
    juce::var getNodePropertyValue (const juce::Identifier& id);

    /** Writes the property child's "Value" (when there is one) and, when the node tree
        itself has a property of that id, that too; through the undo manager. */
    void setNodePropertyValue (const juce::Identifier& id, const juce::var& value);

    /** A value bound to the property child's "Value"; an empty value when missing. */
    juce::Value getNodePropertyAsValue (const juce::Identifier& id);

    /** A property of the node tree itself, through the undo manager. */
    void setNodeProperty (const juce::Identifier& id, const juce::var& value);

    /** A property of the node tree, set only when missing, without undo. */
    void setDefaultValue (const juce::Identifier& id, const juce::var& value);

    /** Sets "Index" of the slot of "ComplexData"/<type>s (through the undo manager); false
        when the list or slot does not exist. */
    bool setComplexDataIndex (const juce::String& dataType, int slot, int index);

    //==============================================================================
    // State read by other threads

    bool isBypassed() const noexcept { return bypassed.load(); }

    /** The flag isBypassed reads (for getForwardedObject of hosts that test it). */
    const std::atomic<bool>& getBypassFlag() const noexcept { return bypassed; }

    /** Where the dynamic bypass comes from ("source.Parameter" or "source[i]"); with
        recompute the network tree is searched again. */
    juce::String getDynamicBypassSource (bool recompute);

    /** The bypass connections of a network tree by target node id (the first in tree order
        for each node), found in one walk: for a caller that asks every node (the graph's cable
        pass), so that it walks the network once instead of once per node. */
    using BypassConnections = std::map<juce::String, juce::ValueTree>;
    static BypassConnections findBypassConnections (const juce::ValueTree& networkTree);

    /** getDynamicBypassSource (true) from connections found by findBypassConnections; the
        result is kept for getDynamicBypassSource (false). */
    juce::String updateDynamicBypassSource (const BypassConnections& connections);

    /** Binds an embedded network; when it has a compiled counterpart the node adds
        "Frozen" (true) and switches the network's forwarding with it. */
    void setEmbeddedNetwork (DspNetwork* n);

    /** The network's CPU-profiling switch, read on the audio thread without following the
        weak network reference (false once the network is gone). */
    bool isCpuProfilingEnabled() const noexcept { return profilingFlag.load (std::memory_order_relaxed)->load (std::memory_order_relaxed); }

    double getCpuUsage() const noexcept { return cpuUsage.load(); }
    void setCpuUsage (double ms) noexcept { cpuUsage.store (ms); }
    int getLastBlockSize() const noexcept { return lastNumSamples.load(); }

    /** The child nodes of a container in order (depth first with recursion). */
    juce::Array<NodeBase*> getChildNodes (bool recursive) const;

    const PlaybackSpecs& getLastSpecs() const noexcept { return lastSpecs; }

    //==============================================================================
    // What the graph editor asks of every node (message thread)

    /** The node's help panel, made on the first call (the graph editor's boxes ask for it). */
    HelpManager& getHelpManager();

    /** The help panel when a box has asked for one, else null. */
    HelpManager* getHelpManagerIfCreated() const noexcept { return helpManager.get(); }

    /** The box the graph editor gives the node: at least 128 and the title width (default
        font, 14) + 96 wide; one 24-pixel row when folded; grown by the help area (added to
        the height when the help sits below, beside a side-by-side serial parent, else to
        the width); at least 150 high while the network holds an error text for the node. */
    juce::Rectangle<int> getGraphBounds (juce::Rectangle<int> box) const;

    /** The box without its help area (never below zero); a folded node's 24-pixel row. */
    juce::Rectangle<int> getBoundsWithoutHelp (juce::Rectangle<int> box) const;

    /** The help area getGraphBounds adds: collapsed 30 x 30 when there is a comment, shown
        its width + 30 by height + 20 while it has rendered text, else empty. */
    juce::Rectangle<int> getHelpArea() const;

    /** " - 10.0%": the share of the last block's duration that processing took, one
        decimal; empty until the node was prepared with a rate and a block size. */
    juce::String getCpuUsageText() const;

    /** The node's colour: the owning processor's for the network's root, a container's own
        kind colour when it has one, else "NodeColour" (parseNodeColour). */
    juce::Colour getColour() const;

    /** The first "NodeColour" with an alpha from the tree up through its parents (a tree
        without parent is not read); transparent black when none. */
    static juce::Colour findNodeColour (const juce::ValueTree& tree);

    /** The one reading of "NodeColour": a text starting with "#" or "0x" is hexadecimal, a
        number or a text of digits an integer, anything else no colour (transparent black). */
    static juce::Colour parseNodeColour (const juce::var& value);

    /** Text the scripting of another issue uses for an unresolved parent. */
    static juce::String getParentNotFoundText (const juce::String& parent) { return "parent node " + parent + " not found."; }

    /** What checkParentNetwork reports. */
    static constexpr const char* parentDeletedText = "Parent of DSP Network is deleted";

protected:
    /** The node's tree. */
    juce::ValueTree data;

    PlaybackSpecs lastSpecs;

    /** The parameters, in the order of their trees. */
    juce::ReferenceCountedArray<Parameter> parameters;

private:
    friend class DspNetwork;

    /** Called by the network that goes away while the node may live on. */
    void forgetNetworkSwitches() noexcept;

    void registerScriptMethods();
    void addPropertyConstants();

    std::atomic<int> lastNumSamples { 0 };
    bool isBeingMoved = false;
    bool isBeingReparented = false;
    juce::String dynamicBypassSource;
    quor::valuetree::PropertyListener frozenListener;
    quor::valuetree::PropertyListener bypassListener;
    quor::valuetree::PropertyListener idListener; // tells the network's id look-up of a rename
    std::atomic<bool> bypassed { false };
    juce::WeakReference<DspNetwork> embeddedNetwork;
    juce::WeakReference<DspNetwork> parentNetwork;
    juce::WeakReference<Holder> owningHolder;
    std::atomic<double> cpuUsage { 0.0 };
    juce::String cachedId;
    juce::WeakReference<NodeBase> parentNode;
    std::atomic<const std::atomic<bool>*> profilingFlag;
    std::unique_ptr<HelpManager> helpManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeBase)
    JUCE_DECLARE_NON_COPYABLE (NodeBase)
};

} // namespace nodeflow
