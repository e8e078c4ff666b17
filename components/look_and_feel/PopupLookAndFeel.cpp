/*
 * Draws popup menus, menu bars, combo boxes and tooltips, and opens a menu at a component or at
 * the mouse. One font, comboBoxFont, drives combo boxes directly and menus through
 * getPopupMenuFont, which both measures and draws the items, so a change there moves size and look
 * together. Menus take their colours from this look-and-feel, set in the constructor, while combo
 * boxes look theirs up on the box itself. Gradients are set as the current fill, so each drawing
 * method fills its background first and sets the text colour afterwards.
 */
#include "PopupLookAndFeel.h"

#include "FrameworkFonts.h"
#include "WidgetColourIds.h"

namespace quor
{
namespace
{
// The combo box's arrows: one triangle up, one down, in their original coordinates.
juce::Path createDoubleArrow()
{
    // The first triangle points down and the second up, with a gap of 5 between their bases. Only
    // the proportions matter, 20 wide by 25 high, because drawComboBox scales the path into its
    // arrow area.
    juce::Path p;
    p.setUsingNonZeroWinding (true);
    p.addTriangle (260.0f, 387.362f, 280.0f, 387.362f, 270.0f, 397.362f);
    p.addTriangle (260.0f, 382.362f, 280.0f, 382.362f, 270.0f, 372.362f);
    return p;
}

// Only sets the fill; the caller paints the area afterwards. The fill stays active until the next
// setColour or gradient, so text drawn without a new colour would take the gradient.
void fillVerticalGradient (juce::Graphics& g, juce::Colour top, float topY, juce::Colour bottom, float bottomY)
{
    g.setGradientFill (juce::ColourGradient (top, 0.0f, topY, bottom, 0.0f, bottomY, false));
}

// The product of the components' transform scales from c up to its top-level parent.
float getCombinedScale (juce::Component* c)
{
    // Starts at 1, which is also the result for a null component. Each transform adds the mean of
    // its two diagonal terms: a box scaled by 1.5 in a parent scaled by 2 gives 3, and a scale of
    // 1 by 2 counts as 1.5.
    float s = 1.0f;

    for (; c != nullptr; c = c->getParentComponent())
        if (c->isTransformed())
        {
            const auto t = c->getTransform();
            s *= (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
        }

    return s;
}
} // namespace

PopupLookAndFeel::PopupLookAndFeel()
    : comboBoxFont (FrameworkFonts::getLatoBold (14.0f))
{
    // Text and background swap their two greys on a highlighted row, so the contrast stays the
    // same.
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF333333));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFFAAAAAA));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFAAAAAA));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF333333));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFFAAAAAA));
}

PopupLookAndFeel::~PopupLookAndFeel() = default;

void PopupLookAndFeel::setComboBoxFont (juce::Font f)
{
    // Menus follow at their next drawing, since they read the font each time. A combo box label
    // keeps the font it was given until positionComboBoxText runs again.
    comboBoxFont = f;
}

juce::Colour PopupLookAndFeel::withBrightnessFactor (juce::Colour c, float f)
{
    // Changes only the HSB brightness and keeps hue, saturation and alpha. The cap matters for
    // light colours: 0.8 times 1.6 would be 1.28 and becomes 1. Black stays black with any factor.
    return c.withBrightness (juce::jmin (1.0f, c.getBrightness() * f));
}

void PopupLookAndFeel::drawWidgetBackground (juce::Graphics& g, int x, int y, int width, int height,
                                             juce::Component* c, bool isHighlighted)
{
    auto top = c != nullptr ? c->findColour (itemColour1Id) : juce::Colour (0x66333333);
    auto bottom = c != nullptr ? c->findColour (itemColour2Id) : juce::Colour (0xFB111111);

    bottom = withBrightnessFactor (bottom, isHighlighted ? 1.9f : 1.0f);
    top = withBrightnessFactor (top, isHighlighted ? 1.6f : 1.1f);

    // The gradient is placed from the graphics origin, not from x and y, which suits widgets drawn
    // at 0, 0 as in drawComboBox. It ends 32 below the height, so the full bottom colour is never
    // reached: at height 28 the lower edge is (28 - 8) / (60 - 8), about 38 percent of the way.
    g.setGradientFill (juce::ColourGradient (top, 64.0f, 8.0f, bottom, 64.0f, (float) height + 32.0f, false));
    g.fillRect (x, y, width, height);

    g.setColour (c != nullptr ? c->findColour (itemColour3Id) : juce::Colours::white.withAlpha ((juce::uint8) 0x4C));

    // drawComboBox passes its height less 2, so a very low box can arrive here with a height of
    // zero or less.
    if (width > 0 && height > 0)
        g.drawRect (x, y, width, height, 1);
}

void PopupLookAndFeel::drawBevelStrip (juce::Graphics& g, juce::Rectangle<int> area)
{
    // The colours are nearly transparent, so this shades whatever was painted before and needs a
    // background under it. In a strip one pixel high both edge lines fall on the same row, the
    // dark one on top.
    fillVerticalGradient (g, juce::Colour (0x06FFFFFF), (float) area.getY(), juce::Colour (0x10000000), (float) area.getBottom());
    g.fillRect (area);

    if (area.getWidth() > 0)
    {
        g.setColour (juce::Colour (0x10FFFFFF));
        g.fillRect (area.getX(), area.getY(), area.getWidth(), 1);
        g.setColour (juce::Colour (0x58000000));
        g.fillRect (area.getX(), area.getBottom() - 1, area.getWidth(), 1);
    }
}

//==============================================================================
void PopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto bg = findColour (juce::PopupMenu::backgroundColourId);
    fillVerticalGradient (g, withBrightnessFactor (bg, 1.1f), 0.0f, withBrightnessFactor (bg, 0.9f), (float) height);
    g.fillRect (0, 0, width, height);

    g.setColour (juce::Colour (0xFF555555));
    g.drawRect (0, 0, width, height, 1);
}

void PopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        const auto h = juce::jmax (area.getHeight(), 0);
        // Places a one-pixel line just above the middle: at height 10 the gap is 4 and the line
        // fills the fifth row.
        const auto gap = juce::jmin (h, h / 2 - 1);
        g.setColour (juce::Colour (0x55999999));
        g.fillRect (area.getX(), area.getY() + gap, juce::jmax (area.getWidth(), 0), juce::jmin (h - gap, 1));
        return;
    }

    // A colour given for the item applies only while it is not highlighted; the highlight uses its
    // own text colour so that it stays readable on the light gradient.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);
    r.setSize (juce::jmax (0, r.getWidth()), juce::jmax (0, r.getHeight()));

    if (isHighlighted)
    {
        const auto hl = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        fillVerticalGradient (g, withBrightnessFactor (hl, 1.4f), 0.0f, withBrightnessFactor (hl, 1.1f), (float) r.getHeight());
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour);
    }

    // Has to follow setColour, which would replace the opacity. It dims everything drawn in the
    // current colour below: text, tick, arrow, shortcut and path icons.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // Uses the same 1.3 ratio as getIdealPopupMenuItemSize, but on the row without its one-pixel
    // edge: a row of 18 leaves 16, so a 14 high font is drawn at about 12.3.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The icon column is cut off for every item, with or without an icon, so all texts start at
    // the same x. A row of 18 leaves 16 inside, giving a column of 20 and an icon area of 14 x 10.
    const auto iconWidth = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    const juce::Rectangle<int> iconArea (r.getX() + 3, r.getY() + 3, juce::jmax (iconWidth - 6, 0), juce::jmax (r.getHeight() - 6, 0));
    r.removeFromLeft (iconWidth);

    if (icon != nullptr)
    {
        if (auto* dp = dynamic_cast<const juce::DrawablePath*> (icon))
        {
            // Works on a copy of the path and fills it with the current text colour, so such icons
            // follow the highlight and the dimming. Other drawables keep their own colours at full
            // opacity.
            auto p = dp->getPath();
            p.applyTransform (p.getTransformToScaleToFit (iconArea.toFloat(), true));
            g.fillPath (p);
        }
        else
        {
            icon->drawWithin (g, iconArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.toFloat(), true));
    }

    if (hasSubMenu)
    {
        // Sized from the menu font before it was shrunk to the row. With an ascent of 10, arrowH
        // is 6: the arrow starts 6 pixels before the right edge and is 3.6 wide.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.withTrimmedLeft (r.getWidth() - (int) arrowH).getX();
        const auto cy = (float) r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (x, cy - arrowH * 0.5f, x, cy + arrowH * 0.5f, x + 0.6f * arrowH, cy);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        auto f2 = font;
        // The lower limit keeps the font height above zero when the row has no height left.
        f2.setHeight (juce::jlimit (0.1f, 10000.0f, f2.getHeight() * 0.75f));
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void PopupLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& name)
{
    g.setFont (getPopupMenuFont());
    g.setColour (juce::Colours::white);
    // The text rests on the bottom of the upper 80 percent of the row: in a row of 30 it ends at
    // 24, leaving 6 free above the items that follow.
    g.drawFittedText (name, area.getX() + 12, area.getY(), area.getWidth() - 16, (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1, 0.0f);
}

juce::Font PopupLookAndFeel::getPopupMenuFont()
{
    // A copy, so callers can shrink it to their row without touching the combo box font. The
    // Oxygen size applies to menus only; getComboBoxFont returns the font as it was set.
    auto f = comboBoxFont;

    if (f.getTypefaceName() == "Oxygen")
        f.setHeight (16.0f);

    return f;
}

void PopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                  int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // Below 1 means that no standard height is given, so the row follows the font: 14 * 1.3 = 18.2
    // gives 18. Otherwise the font is shrunk to fit before the text is measured: a height of 24
    // leaves 14 as it is, since 24 / 1.3 is about 18.5.
    if (standardMenuItemHeight < 1)
    {
        idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
    }
    else
    {
        if (font.getHeight() > (float) standardMenuItemHeight / 1.3f)
            font.setHeight ((float) standardMenuItemHeight / 1.3f);

        idealHeight = standardMenuItemHeight;
    }

    idealHeight = juce::jmax (idealHeight, 18);
    // The two extra row heights make room for the parts around the text. At height 18 that is 36,
    // of which the icon column takes 20, the edges 2 and the right margin 3.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight * 2;
}

void PopupLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    // Splits the bar into a top row, a bottom row and the rest: height 20 gives 1, 1 and 18. At
    // height 1 only the top row remains, and no part becomes negative.
    const auto t = juce::jmin (height, 1);
    const auto b = juce::jmin (height - t, 1);

    g.setColour (juce::Colour (0xFF282828));
    g.fillRect (0, 0, width, t);
    g.fillRect (0, height - b, width, b);

    fillVerticalGradient (g, juce::Colour (0xFF282828), 0.0f, juce::Colour (0xFF232323), (float) height);
    g.fillRect (0, t, width, height - t - b);

    g.setColour (juce::Colour (0xFF959595));
    // The line is centred on the lower edge, so only its upper half falls within the bar and
    // blends with the bottom row.
    g.drawLine (0.0f, (float) height, (float) width, (float) height);
}

void PopupLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int, const juce::String& itemText,
                                        bool isMouseOverItem, bool isMenuOpen, bool, juce::MenuBarComponent& bar)
{
    // Tested first, so a disabled bar shows no highlight even under the mouse or with a menu open.
    if (! bar.isEnabled())
    {
        g.setColour (bar.findColour (juce::PopupMenu::textColourId));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        const auto hl = findColour (juce::PopupMenu::highlightedBackgroundColourId);
        fillVerticalGradient (g, withBrightnessFactor (hl, 1.4f), 0.0f, withBrightnessFactor (hl, 1.1f), (float) height);
        g.fillRect (0, 0, width, height);
        g.setColour (juce::Colour (0xFF444444));
    }
    else
    {
        g.setColour (juce::Colour (0xFFBDBDBD));
    }

    g.setFont (getPopupMenuFont());
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1, 0.0f);
}

juce::Component* PopupLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Null when the options name no parent; JUCE then opens the menu in a desktop window of its
    // own.
    return options.getParentComponent();
}

bool PopupLookAndFeel::shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options&)
{
    return true;
}

//==============================================================================
void PopupLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                     juce::ComboBox& box)
{
    const auto c = box.findColour (textColourId);
    // Passes the widget's text colour on to the id JUCE uses for the box's label. Setting a colour
    // that has not changed triggers no update, so doing this in every paint does not cause endless
    // repaints.
    box.setColour (juce::ComboBox::textColourId, c);

    drawWidgetBackground (g, 0, 0, width, height - 2, &box, isButtonDown);

    auto arrow = createDoubleArrow();
    // A 12 x 12 area that starts 20 from the right edge and is centred vertically: at height 28
    // its top is at 8. positionComboBoxText ends the label at the same x, so the two must change
    // together.
    const juce::Rectangle<float> area ((float) width - 20.0f, (float) (height - 12) * 0.5f, 12.0f, 12.0f);
    arrow.applyTransform (arrow.getTransformToScaleToFit (area, true));
    g.setColour (c);
    g.fillPath (arrow);
}

juce::Font PopupLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return comboBoxFont;
}

void PopupLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    // The label starts at 5 and ends at width - 20, where the arrows begin: at width 100 it covers
    // 5 to 80. Boxes lower than 20 get margins of 2 instead of 5, so the text keeps enough height.
    label.setBounds (5, h >= 20 ? 5 : 2, w - 25, h >= 20 ? h - 10 : h - 4);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options PopupLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    auto options = juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);
    const auto alignment = box.getProperties()["popupAlignment"].toString();

    if (alignment.isEmpty())
        return options;

    // The target area is in screen units but the box's size is local, so offsets are multiplied by
    // the scale. For a 100 x 20 box at scale 1.5, "topRight" moves the area 150 right and 30 up. A
    // value not listed here leaves it in place.
    const auto s = getCombinedScale (&box);
    const auto area = options.getTargetScreenArea();
    auto x = (float) area.getX();
    auto y = (float) area.getY();

    if (alignment == "topRight")
    {
        x += (float) box.getWidth() * s;
        y -= (float) box.getHeight() * s;
    }
    else if (alignment == "bottomRight")
    {
        x += (float) box.getWidth() * s;
    }
    else if (alignment == "top")
    {
        y -= (float) box.getHeight() * s;
    }

    return options.withTargetScreenArea ({ juce::roundToInt (x), juce::roundToInt (y), area.getWidth(), area.getHeight() });
}

void PopupLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g, juce::ComboBox& box, juce::Label& label)
{
    const auto c = box.findColour (textColourId);
    g.setColour (c.withAlpha (c.getFloatAlpha() * 0.5f));
    g.setFont (comboBoxFont);

    // These must match the label bounds of positionComboBoxText, so the placeholder sits where the
    // chosen text will appear; for whole numbers h > 19 is the same test as h >= 20.
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    g.drawFittedText (box.getTextWhenNothingSelected(), 5, h > 19 ? 5 : 2, w - 25, h > 19 ? h - 10 : h - 4,
                      label.getJustificationType(), 1, 0.0f);
}

void PopupLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (juce::Colour (0xFF444444));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xCC));
    g.drawRect (0, 0, width, height, 1);
    // Fixed here, so tooltips do not follow setComboBoxFont. The text is drawn on one line and
    // shortened with an ellipsis when it is too wide.
    g.setFont (FrameworkFonts::getLatoBold (14.0f));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, true);
}

juce::Rectangle<int> PopupLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& component)
{
    const auto w = component.getWidth();
    const auto h = component.getHeight();
    // The name column takes a third of the width, at most 200. At 300 x 24 the content starts at
    // 100 and is 174 wide, which leaves height + 2 = 26 free at the right.
    const auto tw = juce::jmin (w / 3, 200);
    return { tw, 1, w - h - tw - 2, h - 3 };
}

//==============================================================================
int showPopupMenuAtComponent (juce::PopupMenu& menu, juce::Component* target, bool alignToTarget)
{
    auto options = juce::PopupMenu::Options();

    if (target != nullptr)
        options = options.withTargetComponent (target);

    // Must come after withTargetComponent, which sets the area to the component's bounds. The
    // empty area at the mouse replaces that, while the component stays the menu's target.
    if (! alignToTarget || target == nullptr)
    {
        const auto mouse = juce::Desktop::getMousePosition();
        options = options.withTargetScreenArea ({ mouse.x, mouse.y, 0, 0 });
    }

    // The mouse buttons as the display has them now, not as the last handled event left them:
    // a menu opened after its click (a delayed context menu, a busy message thread) finds that
    // click's release still queued, and JUCE's menu takes a release it sees more than 250 ms
    // after it opened, with the pointer over it, as the choice of the item under the pointer.
    juce::ComponentPeer::getCurrentModifiersRealtime();

    // Blocks in a modal loop until the menu closes and returns the chosen item's id, or 0 when it
    // is dismissed. Other messages are handled meanwhile, so callers should check afterwards that
    // the components they use still exist.
    return menu.showMenu (options);
}

} // namespace quor
