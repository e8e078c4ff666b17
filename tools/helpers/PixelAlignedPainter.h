#pragma once

#include "tools/helpers/SnappedGraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Draws grid lines and frames exactly one physical pixel wide, snapped to physical pixels,
    so they stay sharp at any zoom and display scale.

    Built at the start of a paint call from the paint's graphics context and the painted
    component. The physical-pixel scale is the context's scale relative to the component:
    when a component is painted through its parents, the context already carries every
    transform of the component and its parents (and the display's scale), so px, the width of
    one physical pixel in the component's coordinates, is 1 / that scale (1 at a scale of 1).

    With alignToTopLevel the coordinates are snapped in the top-level component's space (the
    one the window's pixels map onto); otherwise in the painted component's own space.

    Thread contract: the thread that paints (the message thread); it holds references only for
    the paint call.
*/
class PixelAlignedPainter
{
public:
    PixelAlignedPainter (juce::Graphics& g, const juce::Component& component, bool alignToTopLevel);

    /** Fills from left to right, px high, with y and both ends snapped. */
    void drawHorizontalLine (float y, float left, float right);

    /** Fills from top to bottom, px wide, with x and both ends snapped. */
    void drawVerticalLine (float x, float top, float bottom);

    /** The rectangle's outline with snapped edges, px thick; 1.0 thick at the given edges when
        the snapped ones are not valid numbers. */
    void drawRectangleOutline (juce::Rectangle<float> area);

    float getPx() const noexcept { return px; }
    float getPhysicalPixelScale() const noexcept { return scale; }
    juce::Graphics& getGraphics() const noexcept { return g; }
    const juce::Component& getComponent() const noexcept { return component; }
    const juce::Component& getTopLevelComponent() const noexcept { return topLevel; }

private:
    juce::Graphics& g;
    const juce::Component& component;
    const juce::Component& topLevel;
    float scale, px;
    SnappedGraphics snapped;
};

} // namespace quor
