/*
 * Paints a path in layers, from the stroke and the faint box to the gradient fill and the shadow,
 * each setting its own colour, so the context's colour or fill is changed for whatever is drawn
 * next.
 */
#include "tools/helpers/StandardPath.h"

#include "tools/helpers/DrawingLimits.h"

namespace quor
{

void drawStandardPath (juce::Graphics& g, const juce::Path& p)
{
    const auto bounds = p.getBounds();

    // This comes before any drawing, so a path that is flat in one direction, such as a straight
    // horizontal line, leaves the context untouched.
    if (bounds.isEmpty() || ! DrawingLimits::isDrawable (bounds))
        return;

    const auto lightGrey = juce::Colour (0xffd3d3d3);

    g.setColour (lightGrey.withAlpha ((juce::uint8) 0xcc));
    g.strokePath (p, juce::PathStrokeType (1.0f));

    g.setColour (lightGrey.withAlpha ((juce::uint8) 0x1a));
    g.drawRect (DrawingLimits::clamped (bounds.expanded (1.0f)), 1.0f);

    // Both gradient points have x = 0, so the colour changes only with height.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x88ffffff), 0.0f, bounds.getY(),
                                             juce::Colour (0x11ffffff), 0.0f, bounds.getBottom(), false));
    g.fillPath (p);

    juce::DropShadow (juce::Colours::white.withAlpha ((juce::uint8) 0x33), 5, {}).drawForPath (g, p);
}

} // namespace quor
