#pragma once

#include "node_network/core/ChildCall.h"
#include "node_network/core/NodeBase.h"

namespace nodeflow
{

/** The part every container shares: the child nodes mirrored from the container's "Nodes"
    tree (in its order), one parameter per child of "Parameters" for containers with
    macro controls, the preparation of the children and the script access by index.

    Preparation: the container stores the rate and block size it was prepared with; every
    child is prepared in order with the container's playback specs (after the hooks
    sampleRateForChildren / blockSizeForChildren). An error thrown by one child is
    registered for that child and the others are still prepared; errors of the container's
    own checks propagate to whoever prepared it. Once prepared, every change of the child
    list re-prepares the container at once with the stored sizes.

    Scripts read element i as the i-th child (undefined outside the list), write a node to
    element i to move it there (a move into the node itself or below it is refused and
    changes nothing), and write anything else to remove the child at i.

    Thread contract: the lists change on the thread that edits the tree (the listeners are
    synchronous). The list the audio thread walks is swapped, and a re-preparation runs,
    under the write side of the network holder's lock while the network is live; children
    that leave are released after the lock.
*/
class NodeContainer : public quor::AssignableObject
{
public:
    /** A container parameter that drives other parameters through connections
        (MacroParameter.h). */
    class MacroParameter;

    ~NodeContainer() override;

    /** Connects the macro parameter whose id the source value names to the target and
        returns the connection object; void when there is no such macro parameter. */
    juce::var connectMacroParameter (const juce::var& source, Parameter* target);

    //==============================================================================
    // Script access by index

    void assign (int index, juce::var newValue) override;
    juce::var getAssignedValue (int index) const override;
    int getCachedIndex (const juce::var& indexExpression) const override;

    //==============================================================================

    /** The child nodes in the order of the "Nodes" tree. */
    const juce::Array<NodeBase*>& getChildNodeList() const noexcept { return processList; }

    /** The same children as the loops call them (ChildCall), entry i for child i. */
    const juce::Array<ChildCall>& getChildCallList() const noexcept { return callList; }

    /** Every node below the container, depth first, parents before their children. */
    juce::Array<NodeBase*> getChildNodesRecursive() const;

    /** The "Nodes" child of the container's tree (made through the undo manager when missing). */
    juce::ValueTree getNodeTree();

    /** The "Locked" property of the container's tree (false when absent). */
    bool isLocked() const;

    /** True for containers whose parameters are built in (listOwnParameters) instead of
        mirrored from "Parameters". */
    virtual bool hasFixedParameters() const { return false; }

    /** ARGB colour of the container in the graph; 0 (no own colour) by default. */
    virtual juce::uint32 getContainerColour() const { return 0; }

    /** The block size and rate the children are prepared with (the stored ones here). */
    virtual int blockSizeForChildren() const { return storedBlockSize; }
    virtual double sampleRateForChildren() const { return storedSampleRate; }

    /** Called before a re-preparation caused by a structure change (null: the container's
        own tree changed). Nothing here. */
    virtual void channelLayoutChanged (NodeBase* /*changedChild*/) {}

    /** The rate and block size of the container's last preparation (0 before the first). */
    double getStoredSampleRate() const noexcept { return storedSampleRate; }
    int getStoredBlockSize() const noexcept { return storedBlockSize; }
    VoiceIndexHandler* getStoredVoiceIndex() const noexcept { return voiceIndex; }

    /** The container's size in the graph editor at the position: the vertical layout
        (children stacked) or the horizontal one (side by side). The header's extra width
        (the macro toolbar) is an input: 0 until the graph editor exists. */
    juce::Rectangle<int> computeContainerBounds (bool vertical, juce::Point<int> position, int extraComponentWidth = 0) const;

    NodeBase& asNode() noexcept { return owner; }
    const NodeBase& asNode() const noexcept { return owner; }

protected:
    explicit NodeContainer (NodeBase& ownerNode);

    /** Starts mirroring "Nodes" (and "Parameters" when asked): existing children are taken
        at once. Call at the end of the container's constructor. */
    void initListeners (bool withParameterListener);

    /** Builds the built-in parameters from listOwnParameters, in order: a "Parameter" tree
        of "Parameters" with the same "ID" is reused (its value and range survive), a
        missing one is made from the description. Each parameter's target calls the
        description's callback. Only for containers with hasFixedParameters. */
    void initFixedParameters();

    /** Stores the playback specs' rate and block size and prepares and resets every child
        (see the class comment for errors). */
    void prepareContainer (const PlaybackSpecs& specs);

    void resetChildren();

    /** Stores the rate, block size and voice handler of the container's preparation
        (prepareContainer does it; containers that prepare their children themselves call it). */
    void storeSpecs (const PlaybackSpecs& specs) noexcept;

    /** Calls the predicate with the container and then with every child's visitNodes. */
    bool visitContainer (const std::function<bool (NodeBase&)>& predicate);

    /** Re-prepares the container with its stored sizes once it has been prepared; an error
        is registered for the container. */
    void refreshAfterChange (NodeBase* changedChild);

    /** Releases the children (called by the derived destructor before its members go). */
    void clearChildren();

private:
    void nodeAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    void parameterAddedOrRemoved (juce::ValueTree child, bool wasAdded);
    /** Lists the nodes of the child trees in their order; added: the node just made or found
        for an added tree (or null). */
    void rebuildChildList (NodeBase* added = nullptr);

    NodeBase& owner;
    juce::ReferenceCountedArray<NodeBase> children;
    juce::Array<NodeBase*> processList; // what process walks; swapped under the lock
    juce::Array<ChildCall> callList;    // the same children; swapped with it
    double storedSampleRate = 0.0;
    int storedBlockSize = 0;
    VoiceIndexHandler* voiceIndex = nullptr;
    quor::valuetree::ChildListener nodeListener, parameterListener;
    bool initialising = false;
    bool refreshing = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeContainer)
};

} // namespace nodeflow
