/*
 * Takes the physical pixel size from the graphics context once, at construction, and passes every
 * line and outline on to the snapping helper set up with it.
 */
#include "tools/helpers/PixelAlignedPainter.h"

#include <cmath>

namespace quor
{

namespace
{
float contextScale (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // A zero, negative or non-finite factor counts as 1, so px never comes from a division by
    // zero.
    return s > 0.0f && std::isfinite (s) ? s : 1.0f;
}

const juce::Component& topLevelOf (const juce::Component& c)
{
    auto* top = c.getTopLevelComponent();
    return top != nullptr ? *top : c;
}
} // namespace

// Members are initialised in declaration order: px needs scale, and snapped needs px. A scale of 2
// gives a px of 0.5.
PixelAlignedPainter::PixelAlignedPainter (juce::Graphics& context, const juce::Component& painted, bool alignToTopLevel)
    : g (context),
      component (painted),
      topLevel (topLevelOf (painted)),
      scale (contextScale (context)),
      px (1.0f / scale),
      snapped (context, painted, px, px, alignToTopLevel)
{
}

void PixelAlignedPainter::drawHorizontalLine (float y, float left, float right)
{
    snapped.drawHorizontalLine (y, left, right);
}

void PixelAlignedPainter::drawVerticalLine (float x, float top, float bottom)
{
    snapped.drawVerticalLine (x, top, bottom);
}

void PixelAlignedPainter::drawRectangleOutline (juce::Rectangle<float> area)
{
    snapped.drawRect (area);
}

} // namespace quor
