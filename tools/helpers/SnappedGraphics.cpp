/*
 * Coordinates go through one rounding routine that maps them into a reference space, rounds them
 * to a multiple of the pixel step there and maps them back. The constructor chooses that space and
 * works out the step once, so the transforms must not change while the object is in use. Lines
 * become filled rectangles and outlines become drawn ones, both passing through the drawing limits
 * before they reach the graphics context.
 */
#include "tools/helpers/SnappedGraphics.h"

#include "tools/helpers/DrawingLimits.h"

#include <cmath>

namespace quor
{

namespace
{
// The size of one physical pixel in the context's units, 0.5 at a scale of 2. A zero, negative or
// non-finite scale gives 1, so later divisions by the size stay valid.
float physicalPixelSize (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    return scale > 0.0f && std::isfinite (scale) ? 1.0f / scale : 1.0f;
}

// Returning the component itself is how snapping in its own space is expressed: the other methods
// compare the two references and skip the conversions when they are equal.
const juce::Component& topLevelOf (const juce::Component& c, bool snapInTopLevel)
{
    auto* top = snapInTopLevel ? c.getTopLevelComponent() : nullptr;
    return top != nullptr ? *top : c;
}
} // namespace

SnappedGraphics::SnappedGraphics (juce::Graphics& context, const juce::Component& paintedComponent)
    : SnappedGraphics (context, paintedComponent, physicalPixelSize (context))
{
}

SnappedGraphics::SnappedGraphics (juce::Graphics& context, const juce::Component& paintedComponent, float size, float thickness,
                                  bool snapInTopLevel)
    : g (context),
      topLevel (topLevelOf (paintedComponent, snapInTopLevel)),
      painted (paintedComponent),
      lineThickness (thickness > 0.0f ? thickness : size),
      pixelSize (size > 0.0f && std::isfinite (size) ? size : 1.0f)
{
    // The initialiser list falls back to the raw size, which may itself be zero, NaN or infinite,
    // so the thickness is checked again once pixelSize is valid. The negated comparison also
    // catches NaN.
    if (! (lineThickness > 0.0f) || ! std::isfinite (lineThickness))
        lineThickness = pixelSize;

    // The rounding happens in the top-level's space, where a physical pixel is pixelSize
    // scaled by the transforms between the painted component and the top level.
    snapStep = pixelSize;

    if (&topLevel != &painted)
    {
        // Converting two points one pixel apart and taking their distance cancels the component's
        // offset and leaves only the scaling. With a pixel size of 0.5 and a transform that
        // doubles sizes, the step becomes 1.
        const auto a = topLevel.getLocalPoint (&painted, juce::Point<float>());
        const auto b = topLevel.getLocalPoint (&painted, juce::Point<float> (pixelSize, 0.0f));
        const auto step = a.getDistanceFrom (b);

        if (step > 0.0f && std::isfinite (step))
            snapStep = step;
    }
}

// Only one axis is of interest, so the other coordinate goes through the conversion as 0.
float SnappedGraphics::snap (float value, bool isX) const
{
    auto p = juce::Point<float> (isX ? value : 0.0f, isX ? 0.0f : value);

    if (&topLevel != &painted)
        p = topLevel.getLocalPoint (&painted, p);

    // std::nearbyint rounds halves to the even neighbour in the default rounding mode.
    auto& coordinate = isX ? p.x : p.y;
    // With a step of 0.5, a coordinate of 10.3 gives 20.6, rounds to 21 and becomes 10.5. If the
    // top level adds an offset of 0.25, it is 10.55 that rounds to 10.5, and converting back gives
    // 10.25 in the component.
    coordinate = (float) std::nearbyint (coordinate / snapStep) * snapStep;

    if (&topLevel != &painted)
        p = painted.getLocalPoint (&topLevel, p);

    return isX ? p.x : p.y;
}

float SnappedGraphics::snapX (float x) const { return snap (x, true); }
float SnappedGraphics::snapY (float y) const { return snap (y, false); }

void SnappedGraphics::fill (juce::Rectangle<float> area)
{
    if (DrawingLimits::isDrawable (area))
        g.fillRect (DrawingLimits::clamped (area));
}

void SnappedGraphics::drawHorizontalLine (float y, float left, float right)
{
    // Both ends are snapped and the length is their difference; snapping a length by itself could
    // leave the far end between two pixels.
    const float x0 = snapX (left);
    fill (juce::Rectangle<float> (x0, snapY (y), snapX (right) - x0, lineThickness));
}

void SnappedGraphics::drawVerticalLine (float x, float top, float bottom)
{
    const float y0 = snapY (top);
    fill (juce::Rectangle<float> (snapX (x), y0, lineThickness, snapY (bottom) - y0));
}

void SnappedGraphics::drawRect (juce::Rectangle<float> area)
{
    const float left = snapX (area.getX());
    const float right = snapX (area.getRight());
    const float top = snapY (area.getY());
    const float bottom = snapY (area.getBottom());

    // A conversion can turn a finite edge into a non-finite one, for instance through a degenerate
    // transform, so the results are tested rather than the input.
    if (! (std::isfinite (left) && std::isfinite (right) && std::isfinite (top) && std::isfinite (bottom)))
    {
        if (DrawingLimits::isDrawable (area))
            g.drawRect (DrawingLimits::clamped (area), 1.0f);

        return;
    }

    g.drawRect (DrawingLimits::clamped (juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom)), lineThickness);
}

} // namespace quor
