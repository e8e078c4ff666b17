#pragma once

#include "DspNetworkGraph.h"
#include "NodeComponentFactory.h"

#include "components/look_and_feel/PathFactory.h"

namespace nodeflow
{

/** One button of the row above a container shown as root: the container's kind icon and
    title in a box outlined in the node's colour, and an arrow to its right unless it is the
    shown root itself. A click (mouse-up) shows its container as root, with undo and
    animated, from a posted call; drags near the viewport's edge scroll it. A cable that
    starts at the button starts 5 px below its left end. */
class DspNetworkGraph::BreadcrumbButton : public juce::Component,
                                          public juce::SettableTooltipClient
{
public:
    BreadcrumbButton (NodeBase* container, bool isCurrentRoot);

    NodeBase* getNode() const noexcept { return node.get(); }
    bool isShownRoot() const noexcept { return isCurrentRoot; }
    const juce::Path& getIcon() const noexcept { return icon; }
    const juce::Path& getNextIcon() const noexcept { return nextIcon; }

    /** The node's colour, 0xff999999 for one that is fully transparent black. */
    juce::Colour getColour() const;

    /** Posts the change of the enclosing graph's shown root to this button's node (nothing
        when the graph or the node is gone by then). */
    void postShowAsRoot();

    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::WeakReference<NodeBase> node;
    const bool isCurrentRoot;
    NodeComponentFactory factory;
    juce::Path icon, nextIcon;
    juce::Font font;
};

/** The undo and redo buttons of the shown-root history (the graph's own undo manager, not
    the network's): laid out side by side, enabled and named by that history at each layout;
    the back and forward mouse buttons anywhere in the graph click them. */
class DspNetworkGraph::RootUndoButtons : public juce::Component,
                                         public quor::PathFactory,
                                         public juce::Button::Listener
{
public:
    explicit RootUndoButtons (DspNetworkGraph& graph);
    ~RootUndoButtons() override;

    juce::String getId() const override { return "RootUndo"; }

    /** One arrow for both: "redo" as drawn, "undo" turned by half a turn. */
    juce::Path createPath (const juce::String& name) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void resized() override;
    void buttonClicked (juce::Button* b) override;

    quor::QuorShapeButton& getUndoButton() noexcept { return undoButton; }
    quor::QuorShapeButton& getRedoButton() noexcept { return redoButton; }

private:
    DspNetworkGraph& graph;
    quor::QuorShapeButton undoButton, redoButton;
};

} // namespace nodeflow
