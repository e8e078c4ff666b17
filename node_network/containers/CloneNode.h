#pragma once

#include "node_network/containers/SerialNode.h"
#include "tools/events/LambdaBroadcaster.h"
#include "tools/threading/ReadWriteSpinLock.h"

#include <atomic>
#include <vector>

namespace nodeflow
{

namespace wrap
{

/** What the clone nodes and clone parameter holders see of a clone container: the number
    of active clones and of all clones, and listeners told when the active count changes.

    Thread contract: listeners are added and removed on the tree-editing thread; the
    active count is an atomic, and listeners are told on the thread that changed it (the
    thread that sets "NumClones", which may be the audio thread). */
class clone_manager
{
public:
    struct Listener
    {
        virtual ~Listener();
        virtual void numClonesChanged (int newNumActiveClones) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    clone_manager() { lock.setEnabled (true); }
    virtual ~clone_manager();

    /** Adds the listener once (held weakly). */
    void addNumClonesListener (Listener* l);
    void removeNumClonesListener (Listener* l);

    int getNumActiveClones() const noexcept { return activeCount.load (std::memory_order_relaxed); }
    virtual int getTotalNumClones() const = 0;

    quor::ReadWriteSpinLock& getLock() noexcept { return lock; }

protected:
    /** Stores the count and tells the listeners when it changed. */
    void setActiveCount (int newCount);

    quor::ReadWriteSpinLock lock;

private:
    std::atomic<int> activeCount { 1 };
    juce::Array<juce::WeakReference<Listener>> listeners;
};

/** The processing part of the clone container. Split modes: 0 Serial (the active clones
    one after the other on the block), 1 Parallel (each active clone from silence, the
    results added to the input), 2 Copy (each active clone from a copy of the input, the
    output the sum of the results). Parallel and Copy run for 1, 2, 3, 4, 6, 8 or 16
    channels and blocks the buffers hold; other blocks pass unchanged.

    Thread contract: the buffers are built on the preparing thread and swapped in under the
    write side of the lock; processing, reset and event delivery only try the read side and
    skip their work while another thread writes. */
template <typename CloneData, int NumModes>
class clone_base : public clone_manager
{
public:
    explicit clone_base (CloneData data) : cloneData (data) {}

    int getTotalNumClones() const override { return cloneData.getClones().size(); }

    /** Stores the size the buffers are built for and builds them. */
    void prepare (const PlaybackSpecs& specs);

    /** Switches the mode (limited to 0..NumModes - 1) and rebuilds the buffers when it
        changed. Allocates: not on the audio thread. */
    void setMode (int newMode);
    int getMode() const noexcept { return mode.load (std::memory_order_relaxed); }

    void process (ProcessBlockData& d) noexcept;
    void reset() noexcept;
    void handleEvent (quor::QuorEvent& e) noexcept;

    void setNumActiveClones (int n) { setActiveCount (n); }

private:
    void rebuildBuffers();
    bool processSplit (ProcessBlockData& d, int numActive) noexcept;

    CloneData cloneData;
    PlaybackSpecs specs;
    std::vector<float> scratch, copy;
    std::atomic<int> mode { 2 };
};

} // namespace wrap

/** "container.clone": an array of equal sub-networks, the clones (the children, each a
    container with the structure of the first one). "NumClones" (1 to the clone count)
    chooses how many run, the others are bypassed; "SplitSignal" ("Serial", "Parallel",
    "Copy") how the signal reaches them. Bypassed, only the first clone processes.

    The clones are kept equal through the tree: "Automated", "Bypassed" (except of a clone
    itself), "NodeColour", "Folded", "ShowParameters", "IsVertical", "Comment", "Frozen",
    "Index" and "EmbeddedData" set on a tree inside one clone are set on the same tree of
    every other clone, and connections added or removed inside one clone are added (with
    their targets moved to the same place in that clone) or removed in every other. A
    first clone that is no container, or a clone of another structure, registers error
    kind 22 ("clone root element must be a container", "clone doesn't match"); processing
    goes on.

    "ShowClones" (true when absent) and "DisplayedClones" (a list like "1;3-4" of 1-based
    clone numbers and ranges, limited to the clone count) choose the clones an editor shows.

    Thread contract: the tree listeners run synchronously on the tree-editing thread. A
    "NumClones" change may come from the audio thread (it only sets run-time bypass states
    and an atomic count); a "SplitSignal" change made while processing is handed to the
    message thread (the buffers are built there). */
class CloneNode : public SerialNode,
                  private juce::AsyncUpdater
{
public:
    /** The clones as the processing part sees them: the container's child list. */
    struct DynamicCloneData
    {
        const juce::Array<NodeBase*>& getClones() const noexcept { return container->getChildNodeList(); }
        NodeContainer* container = nullptr;
    };

    CloneNode (DspNetwork* network, juce::ValueTree nodeTree);
    ~CloneNode() override;

    static juce::Identifier getStaticId() { return "clone"; }

    /** The most clones "duplicate" makes. */
    static constexpr int maxNumClones = 128;

    void prepare (PlaybackSpecs specs) override;
    void process (ProcessBlockData& data) override;
    void processFrame (FrameView&) override {}
    void reset() override { cloneWrapper.reset(); }
    void handleEvent (quor::QuorEvent& e) override { cloneWrapper.handleEvent (e); }

    bool hasFixedParameters() const override { return true; }
    ParameterDataList listOwnParameters() const override;
    juce::uint32 getContainerColour() const override { return 0xff949494; }
    juce::String getKindDescription() const override { return "An array of equal nodes with dynamic resizing"; }

    /** The callbacks of "NumClones" and "SplitSignal" (NaN is ignored). */
    void setNumClones (double value);
    void setSplitSignal (double value);

    wrap::clone_manager& getCloneManager() noexcept { return cloneWrapper; }
    int getSplitMode() const noexcept { return cloneWrapper.getMode(); }

    /** Told (synchronously, with this node) after every check of the clone list. */
    quor::LambdaBroadcaster<NodeBase*> cloneChangeBroadcaster;

    //==============================================================================
    // Trees

    /** The child indices from the "Nodes" tree down to the tree (the first one is the clone
        index); empty for a tree outside the clones. */
    juce::Array<int> getIndexPath (const juce::ValueTree& tree) const;

    static juce::ValueTree resolveIndexPath (const juce::ValueTree& start, const juce::Array<int>& path);

    /** The trees at the tree's place in every clone, in clone order (the tree itself left
        out when asked). */
    juce::Array<juce::ValueTree> collectEquivalentTrees (const juce::ValueTree& tree, bool leaveOutTree) const;

    /** The parameter of the node or of a node below it whose tree is the given one. */
    static Parameter* findParameterForTree (NodeBase* node, const juce::ValueTree& parameterTree);

    /** Same "FactoryPath" and the same structure of "Nodes", recursively. */
    static bool isSameStructure (const juce::ValueTree& a, const juce::ValueTree& b);

    /** Whether an editor shows the clone (see the class comment). */
    bool shouldShowClone (int index) const;

    /** The 0-based indices a "DisplayedClones" text names, limited to numClones clones;
        {0} when it names none. */
    static juce::BigInteger parseDisplayedClones (const juce::String& text, int numClones);

    //==============================================================================
    // Editing (what the clone options of the editor do)

    /** A typed number of clones: read as a number, limited to 1..maxNumClones (1 when it is
        no number). */
    static int parseCloneCount (const juce::String& text);

    /** Appends count - 1 copies of the first clone (count limited to 1..maxNumClones), with
        new unique ids, as one undoable step, under the network holder's write lock. */
    void duplicateClones (int count);

    /** Replaces the clones by count copies of the first (count limited to 1..maxNumClones):
        removes "DisplayedClones" and every clone but the first, then appends count - 1
        copies with new unique ids, all as one undoable step under the network holder's
        write lock (an undo brings the old clones back). */
    void replaceClones (int count);

    /** Removes every clone but the first (without undo) and "DisplayedClones"; their nodes
        leave the network later on the message thread. */
    void deleteClones();

    /** "NumClones": its value reaches the clone nodes that serve this container at once. */
    Parameter* getNumClonesParameter() const { return getParameterFromName ("NumClones"); }

private:
    void handleAsyncUpdate() override;

    /** Appends count - 1 copies of the first clone in one undoable step, after removing
        "DisplayedClones" and every other clone when asked. */
    void rebuildClonesFromFirst (int count, bool removeOthers);

    void updateClones (const juce::ValueTree& changedParent, bool wasAdded);
    void checkCloneStructure();
    void updateMaxClones();
    void updateDisplayedClones();
    void syncCloneProperty (juce::ValueTree tree, const juce::Identifier& id);
    void syncConnections (const juce::ValueTree& child, bool wasAdded);
    void applySplitMode (int newMode);
    void createFirstCloneIfMissing();

    wrap::clone_base<DynamicCloneData, 3> cloneWrapper;
    juce::BigInteger displayedClones;
    std::atomic<int> requestedSplitMode { -1 };

    quor::valuetree::ChildListener cloneCountListener;
    quor::valuetree::RecursiveTypedChildListener cloneListListener, connectionListener;
    quor::valuetree::RecursivePropertyListener propertyMirror;
    quor::valuetree::PropertyListener displayedClonesListener;
    juce::Array<juce::Identifier> mirroring;
    bool syncingConnections = false;
    bool attaching = true;
};

extern template class wrap::clone_base<CloneNode::DynamicCloneData, 3>;

} // namespace nodeflow
