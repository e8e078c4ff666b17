/*
 * Shows a small number in the top right corner of a component's area, painted through whichever
 * look-and-feel implements LookAndFeelMethods. The component holds the offset, size, colour and
 * number, and paint rounds the first two to whole pixels before passing them on.
 */
#include "NumberTag.h"

#include "FrameworkFonts.h"

namespace quor
{

juce::Rectangle<int> NumberTag::getTagArea (juce::Rectangle<int> area, int offset, int size)
{
    const auto w = juce::jmax (0, area.getWidth() - 2 * offset);
    const auto h = juce::jmax (0, area.getHeight() - 2 * offset);
    const auto tw = juce::jmin (w, size);
    const auto th = juce::jmin (h, size);
    // For a 100 x 50 area at the origin, offset 4 and size 20 give a 20 x 20 tag at (76, 4).
    // Smaller areas shrink the tag, down to nothing.
    return { area.getX() + offset + w - tw, area.getY() + offset, tw, th };
}

void NumberTag::LookAndFeelMethods::drawNumberTag (juce::Graphics& g, juce::Component&, juce::Colour colour,
                                                   juce::Rectangle<int> area, int offset, int size, int number)
{
    // Negative numbers pass the zero check in paint and are stopped here.
    if (number <= 0)
        return;

    const auto tag = getTagArea (area, offset, size);

    juce::Path shadowArea;
    shadowArea.addRectangle (tag);
    juce::DropShadow (colour.withAlpha ((juce::uint8) 0x4C), 2 * offset, {}).drawForPath (g, shadowArea);

    auto outline = tag.toFloat().reduced (1.0f);
    outline.setSize (juce::jmax (0.0f, outline.getWidth()), juce::jmax (0.0f, outline.getHeight()));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xB2));
    g.drawRoundedRectangle (outline, 4.0f, 1.0f);

    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (juce::String (number), tag, juce::Justification::centred, false);
}

NumberTag::NumberTag (float offsetToUse, float sizeToUse, juce::Colour colourToUse)
    : offset (offsetToUse), size (sizeToUse), colour (colourToUse)
{
    setLookAndFeel (&defaultLookAndFeel);
    setInterceptsMouseClicks (false, false);
}

NumberTag::~NumberTag()
{
    // JUCE requires a look-and-feel to be detached from its components before it is destroyed.
    setLookAndFeel (nullptr);
}

void NumberTag::paint (juce::Graphics& g)
{
    if (number == 0)
        return;

    // A look-and-feel without the tag interface makes the cast null, and nothing is drawn.
    if (auto* laf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        laf->drawNumberTag (g, *this, colour, getLocalBounds(), juce::roundToInt (offset), juce::roundToInt (size), number);
}

} // namespace quor
