/*
 * Sets up two filler panels, which differ in how they treat the mouse and where their colour comes
 * from.
 */
#include "components/panels/EmptyComponent.h"

namespace quor
{

EmptyComponent::EmptyComponent (FloatingTile* parent) : FloatingTileContent (parent)
{
    setTooltip ("Right click to create a Panel");
    setInterceptsMouseClicks (false, true);

    juce::Random r;
    r.setSeedRandomly();
    // Alpha 0x1a is 26 of 255, about a tenth opaque.
    fillColour = juce::Colour ((juce::uint32) r.nextInt() & 0x00ffffffu).withAlpha ((juce::uint8) 0x1a);
}

SpacerPanel::SpacerPanel (FloatingTile* parent) : FloatingTileContent (parent)
{
    setInterceptsMouseClicks (false, false);
}

} // namespace quor
