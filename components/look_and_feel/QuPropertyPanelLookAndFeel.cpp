/*
 * Paints property panels and their widgets from the public font, width and colour members, the
 * colours set in the constructor and some fixed ones. The members are read at each paint, so an
 * owner can change them at any time but has to trigger the repaint. The label painter asks
 * getPropertyComponentContentPosition for the row's layout, so the names follow the same column
 * split as the content, also when a subclass overrides it.
 */
#include "QuPropertyPanelLookAndFeel.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/PopupLookAndFeel.h"

namespace quor
{

namespace
{
bool isDisabledHere (const juce::Component& c)
{
    return ! c.isEnabled() || (c.getParentComponent() != nullptr && ! c.getParentComponent()->isEnabled());
}
} // namespace

QuPropertyPanelLookAndFeel::QuPropertyPanelLookAndFeel()
{
    setFontForAll (FrameworkFonts::getLatoRegular (13.0f));

    // In this order: the later write to the popup highlight wins.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF90FFB1));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF333333));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF999999));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFF999999));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF333333));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF999999));
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x8090FFB1));
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xFF90FFB1));
}

QuPropertyPanelLookAndFeel::~QuPropertyPanelLookAndFeel() = default;

void QuPropertyPanelLookAndFeel::setFontForAll (const juce::Font& font)
{
    // labelFont also draws the property names, so this changes them together with the ordinary
    // labels. Button texts and section headers use a fixed bold font and are not affected.
    comboBoxFont = textButtonFont = labelFont = popupMenuFont = font;
}

void QuPropertyPanelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool highlighted, bool down)
{
    const auto area = b.getLocalBounds().toFloat();

    if (b.getToggleState())
    {
        g.setColour (juce::Colour (0x6690FFB1));
        g.fillRoundedRectangle (area, 2.0f);
    }

    // The hover and press fills share this colour and add up: a button pressed under the mouse
    // gets both layers, about 19 percent white, on top of the green if it is toggled on.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));

    if (highlighted)
        g.fillRoundedRectangle (area, 2.0f);

    if (down)
        g.fillRoundedRectangle (area, 2.0f);
}

void QuPropertyPanelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.setColour (b.getToggleState() ? juce::Colours::black : juce::Colours::white);
    g.drawText (b.getButtonText(), b.getLocalBounds(), juce::Justification::centred, true);
}

void QuPropertyPanelLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void QuPropertyPanelLookAndFeel::drawLinearSlider (juce::Graphics& g, int, int, int width, int height, float, float, float,
                                                   juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    const auto innerWidth = (double) (width - 2);
    const auto range = slider.getRange();
    double barX = 2.0, barWidth = 0.0;

    // A range with zero inside it grows the bar from the middle of the track. For -10 to 10 and an
    // inner width of 200, the value 5 gives t = 0.75, so the bar is 50 wide from x 102; -5 gives
    // 50 from x 52. The test also rules out a range of length zero, so the division is sound.
    if (range.getStart() < 0.0 && range.getEnd() > 0.0)
    {
        const auto t = (slider.getValue() - range.getStart()) / range.getLength();
        barWidth = std::abs (0.5 - t) * innerWidth;
        barX = (t < 0.5 ? innerWidth * t : innerWidth * 0.5) + 2.0;
    }
    else
    {
        // Other ranges fill from the left, and this conversion takes the slider's skew into
        // account.
        barWidth = slider.valueToProportionOfLength (slider.getValue()) * innerWidth;
    }

    // A value at the starting point of the bar shows the background alone.
    if (barWidth <= 0.0)
        return;

    auto colour = slider.findColour (juce::Slider::thumbColourId);
    colour = colour.withMultipliedAlpha (isDisabledHere (slider) ? 0.4f : 0.8f);
    g.setGradientFill (juce::ColourGradient (colour, 0.0f, 0.0f, colour, 0.0f, (float) height, false));
    g.fillRect ((float) barX, 2.0f, (float) barWidth, (float) (height - 2));
}

void QuPropertyPanelLookAndFeel::drawPropertyPanelSectionHeader (juce::Graphics& g, const juce::String& name, bool isOpen,
                                                                 int width, int height)
{
    const juce::Rectangle<int> area (0, 0, width, height);
    g.setColour (juce::Colour (0xFF1B1B1B));
    g.fillRect (area);
    PopupLookAndFeel::drawBevelStrip (g, area);

    const auto buttonSize = (float) height * 0.75f;
    const auto indent = ((float) height - buttonSize) * 0.5f;
    drawTreeviewPlusMinusBox (g, { indent, indent, buttonSize, buttonSize }, juce::Colours::black, isOpen, false);

    // The box and its two indents add up to the height, so the text starts at height + 2: a height
    // of 20 gives a box of 15, an indent of 2.5 and text at 22.
    const auto textX = (int) (indent * 2.0f + buttonSize + 2.0f);
    g.setColour (juce::Colour (0xFFA2A2A2));
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (name, textX, 0, width - textX - 4, height, juce::Justification::centredLeft, true);
}

void QuPropertyPanelLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height, juce::PropertyComponent&)
{
    g.setColour (propertyBackgroundColour);
    // Fills the clip region, so the background is painted even when the width is zero and the
    // separator lines are skipped.
    g.fillRect (g.getClipBounds());

    if (width <= 0)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x08));
    g.fillRect (0, 0, width, 1);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0D));
    g.fillRect (0, height - 1, width, 1);
}

juce::Rectangle<int> QuPropertyPanelLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& c)
{
    // A row 240 wide gets a label column of 80; from 330 upwards labelWidth, at its default of
    // 110, is the limit.
    const auto label = juce::jmin (labelWidth, c.getWidth() / 3);
    // One pixel stays free above and two below, so the content does not cover the separator lines
    // at the row's top and bottom.
    return { label, 1, c.getWidth() - label - 1, c.getHeight() - 3 };
}

void QuPropertyPanelLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int, juce::PropertyComponent& c)
{
    g.setColour (juce::Colour (0xFFDDDDDD).withAlpha (isDisabledHere (c) ? 0.6f : 1.0f));
    g.setFont (labelFont);

    const auto r = getPropertyComponentContentPosition (c);

    // The text is r.getX() - 8 wide, so a column of 8 or less leaves no room for it. With a column
    // of 110 the name spans 3 to 105, which keeps a gap of 5 before the content.
    if (r.getX() < 9)
        return;

    g.drawFittedText (c.getName(), 3, r.getY(), r.getX() - 8, r.getHeight(), juce::Justification::centredRight, 2, 0.0f);
}

} // namespace quor
