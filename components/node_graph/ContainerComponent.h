#pragma once

#include "CloneComponents.h"
#include "DefaultParameterNodeComponent.h"

#include "nodeflow/network/containers/NodeContainer.h"

namespace nodeflow
{

/** The box of a container node: a node box that owns the boxes of its child nodes, in the
    order of the container's node list, and lays them out (SerialNodeComponent stacks them,
    ParallelNodeComponent puts them side by side). The children are rebuilt when a child is
    added, removed or moved in the container's "Nodes" list and when "Folded" changes; a
    folded container shows no children.

    Thread contract: the message thread only; tree changes from any thread are collected by
    an async updater and rebuild the children on the message thread. */
class ContainerComponent : public NodeComponent,
                           private juce::ValueTree::Listener,
                           private juce::AsyncUpdater
{
public:
    /** y of the first child: 164 with the parameter row shown ("ShowParameters"), else 58. */
    static constexpr int firstChildYWithParameters = 164;
    static constexpr int firstChildY = 58;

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

    /** The fixed colour of the container kind (modulation and MIDI chains, clones) when it
        has one, else the node box's outline colour. */
    juce::Colour getOutlineColour() const override;

    /** The size of the node's box: a folded node is one 24-pixel row; a knob box takes its
        knob grid; a container is at least 128 wide (or its title width + 96, or 100 per
        macro parameter) and grows with its children's boxes, stacked (serial) with a 10-pixel
        gap and 24 below, or side by side with 10 between and 34 below. */
    static juce::Point<int> getBoxSize (NodeBase& n);

    const juce::OwnedArray<NodeComponent>& getChildNodeComponents() const noexcept { return childNodeComponents; }

    /** Width of the options strip a clone container keeps at its right. */
    static constexpr int cloneOptionsWidth = 30;

    /** The clones the container does not display ("ShowClones", "DisplayedClones"). */
    static int getNumHiddenClones (const CloneNode& clone);

    /** A clone container's card stack of its hidden clones (null when all show) and its
        options strip; null for other containers. */
    DuplicateComponent* getDuplicateComponent() const noexcept { return duplicateComponent.get(); }
    CloneOptionComponent* getCloneOptions() const noexcept { return cloneOptions.get(); }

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

private:
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void handleAsyncUpdate() override;

    juce::ValueTree nodesTree;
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

    void resized() override;
    void paint (juce::Graphics& g) override;
};

} // namespace nodeflow
