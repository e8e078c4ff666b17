#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** Draws lines and outlines on whole physical pixels, so a one-pixel line stays crisp at any
    scale factor instead of being smeared over two pixel rows.

    Made for one paint call: it converts each coordinate from the painted component to its
    top-level component (whose coordinates map straight onto the screen), rounds it to the
    nearest whole physical pixel there (pixelSize scaled by the transforms in between; exact
    halves go to the even multiple) and converts it back.

    Thread contract: the thread that paints (the message thread); it holds references only
    for the paint call.
*/
class SnappedGraphics
{
public:
    /** Takes the physical pixel size from the graphics context's scale (1 / scale); a line
        is one physical pixel thick. */
    SnappedGraphics (juce::Graphics& g, const juce::Component& paintedComponent);

    /** With an explicit physical pixel size in the painted component's units (0.5 at a
        scale of 2) and line thickness (0 or less: one physical pixel). With snapInTopLevel
        false the coordinates are rounded in the painted component's own space. */
    SnappedGraphics (juce::Graphics& g, const juce::Component& paintedComponent, float pixelSize, float lineThickness = 0.0f,
                     bool snapInTopLevel = true);

    float snapX (float x) const;
    float snapY (float y) const;

    /** Fills (snapX (left), snapY (y)) .. snapX (right), lineThickness high. */
    void drawHorizontalLine (float y, float left, float right);

    /** Fills (snapX (x), snapY (top)), lineThickness wide, down to snapY (bottom). */
    void drawVerticalLine (float x, float top, float bottom);

    /** Outlines the rectangle with snapped edges; when they cannot be snapped (any snapped
        edge not finite) the rectangle is outlined as given, one unit thick. Edges are held
        inside DrawingLimits first, and a rectangle with a non-finite edge is not drawn. */
    void drawRect (juce::Rectangle<float> area);

    float getPixelSize() const noexcept { return pixelSize; }
    float getLineThickness() const noexcept { return lineThickness; }

private:
    float snap (float value, bool isX) const;
    void fill (juce::Rectangle<float> area);

    juce::Graphics& g;
    const juce::Component& topLevel;
    const juce::Component& painted;
    float lineThickness;
    float pixelSize;
    float snapStep = 1.0f; // one physical pixel in the top level's coordinates
};

} // namespace quor
