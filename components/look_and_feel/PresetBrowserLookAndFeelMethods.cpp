/*
 * Builds the preset browser's icons as paths and paints its parts from the colour members and the
 * one font member, next to a few fixed colours. Icon paths are built anew on each call in
 * coordinates of their own, so the list item and the search bar scale them to a target rectangle
 * before filling. The painting methods leave their colour and font set in the Graphics, so the
 * order of the calls inside each one matters. The default look-and-feel sends JUCE's two button
 * callbacks to the shared button methods, which split the toggle fill and the hover fill between
 * them.
 */
#include "components/look_and_feel/PresetBrowserLookAndFeelMethods.h"

namespace quor
{

namespace preset_laf_detail
{
// Takes the corners as x, y pairs. At least one pair is required, since the first two values are
// read unchecked; a lone value at the end is dropped by the i + 1 test.
juce::Path polygon (std::initializer_list<float> xy)
{
    juce::Path p;
    auto it = xy.begin();
    p.startNewSubPath (it[0], it[1]);

    for (size_t i = 2; i + 1 < xy.size(); i += 2)
        p.lineTo (it[i], it[i + 1]);

    p.closeSubPath();
    return p;
}

juce::Path favoriteOn()
{
    return polygon ({ 173.654f, 0.0f, 214.648f, 126.167f, 347.308f, 126.167f, 239.984f, 204.143f, 280.978f, 330.31f,
                      173.654f, 252.334f, 66.33f, 330.31f, 107.324f, 204.143f, 0.0f, 126.167f, 132.66f, 126.167f });
}

juce::Path favoriteOff()
{
    auto p = polygon ({ 217.562f, 193.402f, 216.621f, 196.012f, 214.416f, 202.125f, 205.148f, 202.422f, 212.473f, 208.109f,
                        209.889f, 217.016f, 217.563f, 211.807f, 225.234f, 217.016f, 222.65f, 208.109f, 229.975f, 202.422f,
                        220.707f, 202.125f, 217.563f, 193.402f });

    // The inner star runs the other way round, so non-zero winding cuts it out.
    auto hole = polygon ({ 217.562f, 199.297f, 219.287f, 204.082f, 224.367f, 204.244f, 220.352f, 207.361f, 221.768f, 212.244f,
                           217.562f, 209.389f, 213.355f, 212.246f, 214.771f, 207.361f, 210.756f, 204.244f, 215.836f, 204.082f });
    p.addPath (hole);
    p.setUsingNonZeroWinding (true);
    return p;
}

juce::Path searchIcon()
{
    // A ring around (704, 704), radius 448, with a handle out to (1664, -128); the caller turns it by pi.
    juce::Path circle;
    // This ellipse is the centre line of the ring: radius 384 stroked 128 wide covers the radii
    // from 320 to 448.
    circle.addEllipse (704.0f - 384.0f, 704.0f - 384.0f, 768.0f, 768.0f);

    juce::Path icon;
    juce::PathStrokeType (128.0f).createStrokedPath (icon, circle);

    juce::Path handleLine;
    // The start lies about 510 from the ring's centre, outside its edge at 448. The rounded cap of
    // radius 75 reaches back to about 435, so the handle and the ring join without a gap.
    handleLine.startNewSubPath (1090.0f, 370.0f);
    handleLine.cubicTo (1300.0f, 190.0f, 1480.0f, 30.0f, 1600.0f, -70.0f);

    juce::Path handle;
    juce::PathStrokeType (150.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (handle, handleLine);
    icon.addPath (handle);
    // The handle's cap overlaps the ring; even-odd filling would leave a hole where they meet.
    icon.setUsingNonZeroWinding (true);
    return icon;
}

void drawTextWithEllipsis (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification j)
{
    g.drawText (text, area, j, true);
}
} // namespace preset_laf_detail

juce::DropShadowEffect& PresetBrowserLookAndFeelMethods::getIconShadow()
{
    static juce::DropShadowEffect effect;
    // The lambda runs on the first call only, so later callers get the effect already set up. As
    // all share one object, a caller that changes its properties changes them for the others too.
    static const bool initialised = [] { effect.setShadowProperties (juce::DropShadow (juce::Colour (0x80000000), 3, {})); return true; }();
    juce::ignoreUnused (initialised);
    return effect;
}

juce::Path PresetBrowserLookAndFeelMethods::createDeleteIcon()
{
    juce::Path p;
    // The bar's middle is the pivot of both turns: -2 + 29.7 / 2 = 12.85 across and 10.85 + 4 / 2
    // = 12.85 down. Turning one copy by 45 degrees each way therefore gives a symmetric cross.
    p.addRoundedRectangle (-2.0f, 10.85f, 29.7f, 4.0f, 2.0f);
    p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4.0f, 12.85f, 12.85f));
    juce::Path q;
    q.addRoundedRectangle (-2.0f, 10.85f, 29.7f, 4.0f, 2.0f);
    q.applyTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::pi / 4.0f, 12.85f, 12.85f));
    p.addPath (q);
    return p;
}

juce::Path PresetBrowserLookAndFeelMethods::createPresetBrowserIcons (const juce::String& id)
{
    using namespace preset_laf_detail;

    if (id == "favorite_on")
        return favoriteOn();

    if (id == "favorite_off")
        return favoriteOff();

    if (id == "searchIcon")
    {
        auto p = searchIcon();
        // The half turn is about the origin, so the ring's centre goes from (704, 704) to (-704,
        // -704) and the handle points down to the left. The path has to be scaled to a target
        // before it can be seen.
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi));
        return p;
    }

    return {};
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserBackground (juce::Graphics& g, juce::Component& browser)
{
    if (backgroundColour.getAlpha() == 0)
        return;

    // A brightness of 0.5 becomes 0.6 at the top edge; above about 0.83 the cap holds it at 1.0.
    // Black stays black, so it gives a flat fill.
    const auto top = backgroundColour.withBrightness (juce::jmin (1.0f, backgroundColour.getBrightness() * 1.2f));
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, backgroundColour, 0.0f, (float) browser.getHeight(), false));
    g.fillAll();
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserColumnBackground (juce::Graphics& g, juce::Component&, int,
                                                                         juce::Rectangle<int> listArea,
                                                                         const juce::String& emptyText)
{
    // withAlpha replaces the alpha instead of scaling it, so the alpha of highlightColour itself
    // has no effect on the frame.
    g.setColour (highlightColour.withAlpha ((juce::uint8) 0x1a));
    g.drawRoundedRectangle (listArea.toFloat(), 2.0f, 2.0f);

    if (emptyText.isNotEmpty())
    {
        g.setFont (font);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x4c));
        preset_laf_detail::drawTextWithEllipsis (g, emptyText, { 0, 0, listArea.getWidth(), listArea.getHeight() },
                                                 juce::Justification::centred);
    }
}

juce::Font PresetBrowserLookAndFeelMethods::getTagFont (juce::Component&)
{
    return font.withHeight (14.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserTag (juce::Graphics& g, juce::Component* tag, bool, bool blinking,
                                                            bool active, bool selected, const juce::String& name,
                                                            juce::Rectangle<int> area)
{
    // The 2-pixel selection frame below is centred on this edge and reaches one pixel outwards, so
    // the inset keeps it within the area. The jmax calls stop areas under 2 pixels from giving
    // negative sizes.
    const juce::Rectangle<float> r ((float) area.getX() + 1.0f, (float) area.getY() + 1.0f,
                                    (float) juce::jmax (area.getWidth() - 2, 0), (float) juce::jmax (area.getHeight() - 2, 0));

    // The two states add up, from 0.1 for an idle tag to 0.6 for an active one that blinks.
    const float alpha = (active ? 0.4f : 0.1f) + (blinking ? 0.2f : 0.0f);
    g.setColour (highlightColour.withAlpha (alpha));
    g.fillRoundedRectangle (r, 2.0f);
    g.drawRoundedRectangle (r, 2.0f, 1.0f);

    // getTagFont is virtual and needs a component; a tag drawn without one gets the default height
    // directly, and an override is not asked.
    if (tag != nullptr)
        g.setFont (getTagFont (*tag));
    else
        g.setFont (font.withHeight (14.0f));

    g.setColour (juce::Colours::white.withAlpha (selected ? 0.9f : 0.6f));
    // Only the drawn text is replaced; the name is compared exactly, including its case.
    const auto text = name == "Agressive" ? juce::String ("Aggressive") : name;
    g.drawText (text, r, juce::Justification::centred, true);

    // Drawn in the colour left over from the text, which is white at 0.9 here because the tag is
    // selected.
    if (selected)
        g.drawRoundedRectangle (r, 2.0f, 2.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserDialog (juce::Graphics& g, juce::Component&, juce::Rectangle<int> area,
                                                               juce::Rectangle<int> labelArea, const juce::String& title,
                                                               const juce::String& text)
{
    // The dimming covers the whole clip region, so it has to come before the panel and the texts.
    g.setColour (modalBackgroundColour);
    g.fillAll();

    g.setColour (juce::Colour (0xfa212121));
    // The panel reaches 40 pixels past the area on each side: an area of 300 by 100 gets a panel
    // of 380 by 180.
    g.fillRoundedRectangle (juce::Rectangle<int> (area.getX() - 40, area.getY() - 40, juce::jmax (area.getWidth() + 80, 0),
                                                  juce::jmax (area.getHeight() + 80, 0)).toFloat(), 2.0f);

    if (labelArea.getWidth() > 0 && labelArea.getHeight() > 0)
    {
        g.setColour (juce::Colour (0x228e8e8e));
        g.fillRect (labelArea);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.setFont (font.withHeight (18.0f));
    // The title hangs on the top of the label area, even when that is empty and was not filled: a
    // label at y 200 puts the title between 120 and 150.
    g.drawText (title, juce::Rectangle<int> (area.getX(), labelArea.getY() - 80, area.getWidth(), 30),
                juce::Justification::centredTop, true);

    g.setFont (font);
    g.drawText (text, area, juce::Justification::centredTop, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserListItem (juce::Graphics& g, juce::Component&, int columnIndex, int,
                                                                 const juce::String& itemName, juce::Rectangle<int> position,
                                                                 bool rowIsSelected, bool deleteMode, bool hover)
{
    // Hover shows on selected rows only, where the gradient goes from 0.4 to 0.3 instead of 0.3 to
    // 0.2.
    const float b = hover ? 0.1f : 0.0f;

    if (rowIsSelected)
    {
        g.setGradientFill (juce::ColourGradient (highlightColour.withAlpha (0.3f + b), 0.0f, 0.0f,
                                                 highlightColour.withAlpha (0.2f + b), 0.0f, (float) position.getHeight(), false));
        g.fillRect (position);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));

    if (deleteMode)
    {
        // Cuts a square off the right end: a row of 200 by 30 at the origin shrinks to 170 wide,
        // and the icon gets 24 by 24 pixels at x 173. position is a copy, and the name below is
        // laid out with the reduced width.
        const int s = juce::jmin (position.getWidth(), position.getHeight());
        position.removeFromRight (s);
        auto icon = createDeleteIcon();
        const juce::Rectangle<float> iconArea ((float) (position.getX() + position.getWidth() + 3), (float) (position.getY() + 3),
                                               (float) juce::jmax (s - 6, 0), (float) juce::jmax (position.getHeight() - 6, 0));

        if (! iconArea.isEmpty())
        {
            icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
            g.fillPath (icon);
        }
    }

    g.setColour (textColour);
    g.setFont (font.withHeight (16.0f));
    g.drawText (itemName, columnIndex == 2 ? 36 : 10, 0, position.getWidth() - 20, position.getHeight(),
                juce::Justification::centredLeft, true);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserSearchBar (juce::Graphics& g, juce::Component&, juce::Rectangle<int> area)
{
    g.setColour (highlightColour);
    g.drawRoundedRectangle (juce::Rectangle<int> (area.getX() + 1, area.getY() + 1, juce::jmax (area.getWidth() - 2, 0),
                                                  juce::jmax (area.getHeight() - 2, 0)).toFloat(), 2.0f, 1.0f);

    auto icon = createPresetBrowserIcons ("searchIcon");

    // An override may return an empty path, in which case only the frame is drawn.
    if (! icon.isEmpty())
    {
        // The target is a fixed 18-pixel square, whatever the area; the fit keeps the proportions
        // and also brings the turned icon back from its negative coordinates.
        icon.applyTransform (icon.getTransformToScaleToFit (juce::Rectangle<float> (6.0f, 5.0f, 18.0f, 18.0f), true));
        g.fillPath (icon);
    }
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                         const juce::Colour&, bool, bool)
{
    // Hovering leaves no mark here, because drawPresetBrowserButtonText paints that fill.
    if (! button.getToggleState())
        return;

    g.setColour (highlightColour.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (juce::Rectangle<int> (3, 1, juce::jmax (button.getWidth() - 6, 0), juce::jmax (button.getHeight() - 2, 0)).toFloat(),
                            2.0f);
}

void PresetBrowserLookAndFeelMethods::drawPresetBrowserButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                   bool isMouseOver, bool isDown)
{
    const float alpha = (isMouseOver || button.getToggleState()) ? 1.0f : 0.7f;
    g.setColour (highlightColour.withAlpha (alpha));
    g.setFont (font);
    g.drawText (button.getButtonText(), 0, isDown ? 1 : 0, button.getWidth(), button.getHeight(), juce::Justification::centred, true);

    // This fill goes over the text, and at alpha 0x1a it tints the text only slightly. On a button
    // that is toggled on, it adds to the equal fill from the background method.
    if (isMouseOver)
    {
        g.setColour (highlightColour.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (juce::Rectangle<int> (3, 1, juce::jmax (button.getWidth() - 6, 0), juce::jmax (button.getHeight() - 2, 0)).toFloat(),
                                2.0f);
    }
}

// The colour handed in has no influence, since the fill is derived from highlightColour.
void DefaultPresetBrowserLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour& c,
                                                            bool isMouseOverButton, bool isButtonDown)
{
    drawPresetBrowserButtonBackground (g, b, c, isMouseOverButton, isButtonDown);
}

void DefaultPresetBrowserLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool isMouseOverButton, bool isButtonDown)
{
    drawPresetBrowserButtonText (g, b, isMouseOverButton, isButtonDown);
}

} // namespace quor
