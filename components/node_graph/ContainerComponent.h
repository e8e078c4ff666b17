#pragma once

#include "CloneComponents.h"
#include "DefaultParameterNodeComponent.h"

#include "node_network/containers/NodeContainer.h"

namespace nodeflow
{

/** What the graph canvas tells a container while a node box is dragged over it: the
    pointer position ((0, 0): no target), that the drag left the box's old container, that
    the box was dropped here (copy: Alt held), and that the drag is over. */
struct NodeDropTarget
{
    virtual ~NodeDropTarget() = default;
    virtual void setDropTarget (juce::Point<int> position) = 0;
    virtual void removeDraggedNode (NodeComponent* dragged) = 0;
    virtual void insertDraggedNode (NodeComponent* dragged, bool copyNode) = 0;
    virtual void clearDropTarget() = 0;
};

/** The grey stand-in that keeps the slot of a node box dragged out of its container: a
    node box of the same node that paints 0xff555555 with a 0xff888888 frame and places
    nothing. */
class DeactivatedComponent : public NodeComponent
{
public:
    explicit DeactivatedComponent (NodeBase* n);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override {}
};

/** The box of a container node: a node box that owns the boxes of its child nodes, in the
    order of the container's node list, and lays them out (SerialNodeComponent stacks them,
    ParallelNodeComponent puts them side by side). The children are rebuilt when a child is
    added, removed or moved in the container's "Nodes" list and when "Folded" changes; a
    folded container shows no children.

    Thread contract: the message thread only; tree changes from any thread are collected by
    an async updater and rebuild the children on the message thread. */
class ContainerComponent : public NodeComponent,
                           public NodeDropTarget,
                           private juce::ValueTree::Listener,
                           private juce::AsyncUpdater
{
public:
    /** y of the first child: 164 with the parameter row shown ("ShowParameters"), else 58. */
    static constexpr int firstChildYWithParameters = 164;
    static constexpr int firstChildY = 58;

    class MacroToolbar;
    class ParameterComponent;

    explicit ContainerComponent (NodeBase* containerNode);
    ~ContainerComponent() override;

    /** The box for any node: a serial or parallel container box for containers (a serial
        chain with "IsVertical" false is laid out side by side), else a knob box. */
    static std::unique_ptr<NodeComponent> createComponentForNode (NodeBase* n);

    /** Deletes and recreates the child boxes. */
    void rebuildNodes();

    /** The child index a node dropped or created at the point is inserted at. */
    virtual int getInsertPosition (juce::Point<int> p) const = 0;

    /** The insert marker for the child index. */
    virtual juce::Rectangle<float> getInsertRuler (int index) const = 0;

    //==============================================================================
    // Signal lines

    /** The base size of the moving arrows: 4 serial, 6 parallel. */
    virtual int getSignalArrowSize() const = 0;

    /** The x offset of channel c of n from the centre of a box w wide:
        (w / 2 + (2c - n + 1) * 12) - w * 0.5, channels 24 apart. */
    static float getChannelOffset (int width, int numChannels, int channel);

    /** The arrow (and line) level of a peak: 0 with the display off or below 0, else
        m = min(p, 1), 0.25 + 0.75 m when m >= 0.001, times the base size. */
    static float getArrowLevel (float peak, float baseSize, bool displayOn);

    /** Moving arrows on the segment (one per 12 px, at least one, 20 px per second, size
        0.75 s to each side), closed triangles added to the path; nothing for size 0. */
    static void addMovingArrows (juce::Path& p, juce::Line<float> segment, float size, float timeSeconds);

    /** The peak a node reports for the channel (input or output); the graph sets where it
        comes from. Null: no levels, so the arrows have size 0. */
    using PeakSource = std::function<float (NodeBase& n, int channel, bool output)>;
    static PeakSource peakSource;

    /** Whether the graph shows signal levels (off: every arrow has size 0). */
    void setSignalDisplay (bool shouldShow);
    bool isSignalDisplayOn() const noexcept { return signalDisplay; }

    /** The arrow size of a child's (index -1: the container's) channel. */
    float getArrowSize (int childIndex, int channel, bool output) const;

    /** The channel points of a child box: its top or bottom at the channel's offset. */
    juce::Point<float> getChildChannelPoint (int childIndex, int channel, bool bottom) const;

    /** The signal lines and arrows of one channel (painting builds and fills them). */
    virtual juce::Path createSignalPath (int channel) const = 0;

    /** The first stripe's offset: (the box's top in the graph + 39) % 10, 0 outside a graph. */
    int getFirstStripeOffset() const;

    /** The container's node colour darkened for the lines, 0xffaaaaaa when it has none. */
    juce::Colour getSignalColour() const;

    /** The fixed colour of the container kind (modulation and MIDI chains, clones) when it
        has one, else the node box's outline colour. */
    juce::Colour getOutlineColour() const override;

    /** The size of the node's box: a folded node is one 24-pixel row; a knob box takes its
        knob grid; a container is at least 128 wide (or its title width + 96, or 100 per
        macro parameter) and grows with its children's boxes, stacked (serial) with a 10-pixel
        gap and 24 below, or side by side with 10 between and 34 below. */
    static juce::Point<int> getBoxSize (NodeBase& n);

    /** A locked serial container: shown as a knob box with the locked-container strip. */
    static bool isShownAsLockedBox (const NodeBase& n);

    const juce::OwnedArray<NodeComponent>& getChildNodeComponents() const noexcept { return childNodeComponents; }

    //==============================================================================
    // Dragging boxes between containers (the graph canvas drives it)

    void setDropTarget (juce::Point<int> position) override;

    /** Resets the insert marker here and in every container box below. */
    void clearDropTarget() override;

    /** Takes the dragged box out of this container without deleting it and puts a
        DeactivatedComponent in its slot. */
    void removeDraggedNode (NodeComponent* dragged) override;

    /** Drops the dragged box's node at the insert marker: the placeholder goes (a move past
        its slot lands one lower), then the node moves here, or a copy of its tree with new
        ids is added here, through the network's undo manager. Nothing without a marker. */
    void insertDraggedNode (NodeComponent* dragged, bool copyNode) override;

    int getAddPosition() const noexcept { return addPosition; }

    /** The nodes of the boxes below this container (at any depth) whose bounds meet the
        area (in this box's coordinates): not the root, not this container, and not a node
        whose ancestor is already listed, so a container chosen first stands for its children. */
    juce::Array<NodeBase*> findLassoItemsInArea (juce::Rectangle<int> area) const;

    /** The "workspace" button ("Show this container as root"); the graph canvas acts on it. */
    quor::QuorShapeButton& getRootButton() noexcept { return rootButton; }

    /** F2 renames (the header's editor), F3 clicks the root button. */
    bool keyPressed (const juce::KeyPress& k) override;

    /** The insert position under the pointer (-1 outside) follows the mouse; a click
        without shift asks the graph for the node-creation popup at that position. */
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Shift + drag: the canvas's lasso, which selects the outermost nodes it meets. */
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    int getHoverPosition() const noexcept { return hoverPosition; }

    /** Width of the options strip a clone container keeps at its right. */
    static constexpr int cloneOptionsWidth = 30;

    /** The clones the container does not display ("ShowClones", "DisplayedClones"). */
    static int getNumHiddenClones (const CloneNode& clone);

    /** A clone container's card stack of its hidden clones (null when all show) and its
        options strip; null for other containers. */
    DuplicateComponent* getDuplicateComponent() const noexcept { return duplicateComponent.get(); }
    CloneOptionComponent* getCloneOptions() const noexcept { return cloneOptions.get(); }

    /** The macro parameter row (ContainerParameterRow.h), shown while "ShowParameters" is
        true at (10, 24), as wide as the box less 20; made the first time it shows (null
        before). */
    ParameterComponent* getParameterComponent() const noexcept { return parameters.get(); }

    void resized() override;

protected:
    /** The top-left of the first child. */
    juce::Point<int> getStartPosition() const;

    /** The child's box at the position, of getBoxSize. */
    static juce::Rectangle<int> getChildBounds (NodeComponent& child, juce::Point<int> position);

    /** The width the children are laid out in: the content less a clone container's strip. */
    int getLayoutWidth() const;

    /** Puts the card stack of hidden clones at the position, as large as the first clone's box. */
    void placeDuplicateComponent (juce::Point<int> position);

    /** The serial fill and outline both layouts start their painting with. */
    void paintContainerBackground (juce::Graphics& g);

    juce::OwnedArray<NodeComponent> childNodeComponents;
    std::unique_ptr<DuplicateComponent> duplicateComponent;
    std::unique_ptr<CloneOptionComponent> cloneOptions;
    int addPosition = -1;
    int hoverPosition = -1;
    float signalTime = 0.0f;
    bool signalDisplay = false;

    /** The channel count of the container node (at least 1 so an unprepared network shows a line). */
    int getNumSignalChannels() const;

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

    juce::ValueTree nodesTree;
    NodeComponentFactory rootIconFactory;
    quor::QuorShapeButton rootButton;
    std::unique_ptr<ParameterComponent> parameters;
};

/** A container whose children are stacked top to bottom, each centred in the width. */
class SerialNodeComponent : public ContainerComponent
{
public:
    using ContainerComponent::ContainerComponent;

    /** The first child whose vertical centre lies below the point; the child count when none. */
    int getInsertPosition (juce::Point<int> p) const override;

    /** (10, y of child i - 7, width - 20, 5); y = height - 24 past the last child. */
    juce::Rectangle<float> getInsertRuler (int index) const override;

    int getSignalArrowSize() const override { return 4; }
    juce::Path createSignalPath (int channel) const override;

    /** The lines and arrows of createSignalPath that reach into the area (the others left
        out): a paint builds and strokes only what it repaints, not a line per child of a
        chain of thousands. */
    juce::Path createSignalPathWithin (int channel, juce::Rectangle<float> area) const;

    /** The dots and lines of every channel (line path of 2 px over 4 px dark). */
    void paintSignalPaths (juce::Graphics& g);

    void resized() override;
    void paint (juce::Graphics& g) override;
};

/** A container whose children sit side by side from the left. */
class ParallelNodeComponent : public ContainerComponent
{
public:
    using ContainerComponent::ContainerComponent;

    /** The first child whose horizontal centre lies right of the point; the child count when none. */
    int getInsertPosition (juce::Point<int> p) const override;

    /** (x of child i - 7, 24, 5, height - 24); x = width past the last child, width / 2 - 2
        without children. */
    juce::Rectangle<float> getInsertRuler (int index) const override;

    int getSignalArrowSize() const override { return 6; }

    /** By kind: split (and clones in a split mode) to every child (8 or more: first and
        last only, no arrows, plus a straight line), branch to the current child, a
        side-by-side chain through its children, a multi container per channel's child. */
    juce::Path createSignalPath (int channel) const override;

    void resized() override;
    void paint (juce::Graphics& g) override;
};

} // namespace nodeflow
