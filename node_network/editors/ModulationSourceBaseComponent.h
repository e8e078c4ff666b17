#pragma once

#include "tools/events/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

class NodeBase;

/** What a drag source inside a node's box asks of the box around it: the node it shows.
    The graph editor's node boxes implement it (the network cannot include them). */
struct NodeBoxInterface
{
    virtual ~NodeBoxInterface() = default;
    virtual NodeBase* getNodeShownInBox() const = 0;
};

/** The drag source of a node's modulation output, shown in the node's box: dragging it
    onto a parameter knob connects the output there (the knob reads the description
    {"ID": source id, "Automated": true}).

    - The source node is found through the first enclosing NodeBoxInterface: its node
      when that is a modulation source, or for a container its first child whose factory
      path contains "locked_mod"; it is kept weakly and searched again once it is gone.
    - It draws a rounded outline, its drag icon, the range icon when the source's output
      is not normalised, and "Drag to modulation target" where the text fits; brighter
      while the mouse is over it and again while a button is down on it.
    - A drag starts only with a source node and a drag container around the component.

    Thread contract: the message thread only. */
class ModulationSourceBaseComponent : public juce::Component,
                                      public quor::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr juce::uint32 baseColour = 0xff717171;

    /** 256 x 28; starts the timer with the updater when there is one. */
    explicit ModulationSourceBaseComponent (quor::PooledUIUpdater* updater);

    void timerCallback() override {}

    /** The node whose output this component drags (see above); null when none. */
    NodeBase* getSourceNode() const;

    /** {"ID": the source node's id, "Automated": true}; void without a source node. */
    juce::var createDragDescription() const;

    /** The colour of the current mouse state: the base colour, brightened by 1.4 while
        the mouse is over it and once more while a button is held on it. */
    juce::Colour getCurrentColour() const;

    /** The outline, the icons and the text (empty: "Drag to modulation target"). */
    void drawDragArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, juce::String text = {});

    /** A 28-pixel square (at the main display's scale) with the drag icon in white when
        drawIcon, else empty. */
    static juce::Image renderDragIcon (bool drawIcon);

    /** Starts a drag of description from source, shown with the empty drag icon, when the
        description is not void and source sits in a drag container; dragging is set before the
        container takes the drag. Returns whether the drag started. */
    static bool startDrag (juce::Component& source, const juce::var& description, bool& dragging);

    static juce::MouseCursor createMouseCursor();

    static juce::Path createDragIcon();
    static juce::Path createRangeIcon();

    /** True between the start of a drag from this component and the release. */
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    juce::Path dragPath, rangePath;
    mutable juce::WeakReference<NodeBase> sourceNode;
    bool dragging = false;
};

/** The editor creator of nodes whose extra component is the bare drag source (the
    event-data reader): a ModulationSourceBaseComponent for the updater. */
struct ModulationSourceEditor
{
    static juce::Component* createExtraComponent (void*, quor::PooledUIUpdater* updater)
    {
        return new ModulationSourceBaseComponent (updater);
    }
};

} // namespace nodeflow
