#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Drawing of a resizable edge by a look-and-feel that needs the edge itself (its sheet, its
    place among its siblings). JUCE's resizer-bar drawing gets only a size, so an edge that
    knows this interface asks its look-and-feel through it first; `false` leaves the drawing
    to the edge's own look, as if no such look-and-feel were set.

    Message thread only (called from the edge's paint). */
struct ResizableEdgeLookAndFeelMethods
{
    virtual ~ResizableEdgeLookAndFeelMethods() = default;

    /** Draws the edge over its bounds; `kind` is the edge it resizes, `isMouseOver` and
        `isDragging` its mouse state. */
    virtual bool drawResizableEdge (juce::Graphics& g, juce::ResizableEdgeComponent& edge,
                                    juce::ResizableEdgeComponent::Edge kind, bool isMouseOver, bool isDragging) = 0;
};

} // namespace quor
