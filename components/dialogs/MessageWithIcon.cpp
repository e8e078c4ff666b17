/*
 * Prepares an engine message for display and paints it. Construction settles the icon and text
 * style first, then parses the markdown and sizes the component from the result. Painting decides
 * afresh who draws: a look-and-feel found through the enclosing alert window, or the built-in
 * methods held as a member. The look-and-feel passed at construction is consulted only there and
 * no reference to it is kept.
 */
#include "components/dialogs/MessageWithIcon.h"

namespace quor
{

namespace
{
/** The built-in icons: a round information mark, a question mark, a warning triangle and an
    error octagon, light on a dark plate. */
juce::Image drawIcon (int kind)
{
    using Icon = MessageWithIcon;
    // Both tables are indexed by the kind without a check, so the kind must be 0 to 3;
    // getIconImage turns other values away before calling here.
    const juce::Colour plate[] = { juce::Colour (0xff3a6a8a), juce::Colour (0xff4a7a4a), juce::Colour (0xffb08020), juce::Colour (0xffa03030) };
    const char* glyph[] = { "i", "?", "!", "x" };

    juce::Image image (juce::Image::ARGB, Icon::iconWidth, Icon::iconHeight, true);
    juce::Graphics g (image);
    // The 64 pixel square is centred in the 74 x 82 image: 5 pixels remain at the left and right,
    // 9 above and below.
    const auto area = juce::Rectangle<float> (5.0f, 9.0f, 64.0f, 64.0f);
    juce::Path shape;

    switch (kind)
    {
        case 2:
            shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            break;
        case 3:
        {
            const auto c = area.getCentre();

            for (int i = 0; i < 8; ++i)
            {
                // Corners lie at 22.5 degrees plus steps of 45, so the octagon has flat sides at
                // the top, bottom, left and right instead of standing on a corner.
                const auto angle = juce::MathConstants<float>::pi * (0.125f + 0.25f * (float) i);
                const juce::Point<float> p (c.x + 32.0f * std::cos (angle), c.y + 32.0f * std::sin (angle));

                if (i == 0)
                    shape.startNewSubPath (p);
                else
                    shape.lineTo (p);
            }

            shape.closeSubPath();
            break;
        }
        default:
            shape.addEllipse (area);
    }

    g.setColour (plate[kind]);
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.setFont (juce::Font (40.0f, juce::Font::bold));
    // Trimming 12 pixels off the top lowers the centred glyph by 6, towards the wider part of the
    // triangle.
    g.drawText (glyph[kind], area.withTrimmedTop (kind == 2 ? 12.0f : 0.0f), juce::Justification::centred, false);
    return image;
}
} // namespace

//==============================================================================
void MessageWithIcon::LookAndFeelMethods::paintMessage (MessageWithIcon& message, juce::Graphics& g)
{
    if (message.getIcon().isValid())
        g.drawImageAt (message.getIcon(), 0, 0);

    g.setColour (juce::Colour (0xff999999));
    message.getRenderer().draw (g, message.getTextArea());
}

MarkdownStyleData MessageWithIcon::LookAndFeelMethods::getMessageStyleData()
{
    MarkdownStyleData s;
    s.fontSize = 14.0f;
    s.textColour = juce::Colours::white.withAlpha ((juce::uint8) 0xcc);
    return s;
}

juce::Image MessageWithIcon::LookAndFeelMethods::getIconImage (int kind)
{
    return juce::isPositiveAndBelow (kind, 4) ? drawIcon (kind) : juce::Image();
}

//==============================================================================
MessageWithIcon::MessageWithIcon (int kind, juce::LookAndFeel& laf, const juce::String& markdownText)
    : renderer (markdownText), iconKind (kind)
{
    icon = builtIn.getIconImage (kind);
    style = builtIn.getMessageStyleData();

    if (auto* alert = dynamic_cast<juce::AlertWindow::LookAndFeelMethods*> (&laf))
    {
        style.font = alert->getAlertWindowFont();
        style.boldFont = alert->getAlertWindowTitleFont();
        style.useSpecialBoldFont = true;
    }

    if (auto* own = dynamic_cast<LookAndFeelMethods*> (&laf))
    {
        // This replaces the whole style, including the alert fonts set above. A look-and-feel that
        // implements both interfaces must therefore put the fonts it wants into its own message
        // style.
        style = own->getMessageStyleData();
        icon = own->getIconImage (kind);
    }

    renderer.setStyleData (style);
    renderer.parse();

    const int iconW = icon.isValid() ? icon.getWidth() : 0;
    const int iconH = icon.isValid() ? icon.getHeight() : 0;
    // The raw markdown is measured, markup characters included. A 200 pixel text gives a 230 pixel
    // column; 700 would give 730 and is cut to 600, where the rendered height must make up for it.
    const auto textWidth = juce::jmin ((float) maxTextWidth, style.getRegularFont().getStringWidthFloat (markdownText) + (float) textPadding);
    const auto textHeight = renderer.getHeightForWidth (textWidth);

    setSize (iconW + (int) std::ceil (textWidth), juce::jmax ((int) std::ceil (textHeight), iconH));
}

juce::Rectangle<float> MessageWithIcon::getTextArea() const
{
    // The minimum keeps the text width from going negative: a component shrunk to 50 pixels with a
    // 74 pixel icon gets x = 50 and width 0.
    const auto x = (float) juce::jmin (getWidth(), icon.isValid() ? icon.getWidth() : 0);
    return { x, 0.0f, (float) getWidth() - x, (float) getHeight() };
}

MessageWithIcon::LookAndFeelMethods& MessageWithIcon::findPainter()
{
    auto* alert = findParentComponentOfClass<juce::AlertWindow>();

    if (alert == nullptr)
        return builtIn;

    // getLookAndFeel answers the window's own, else its nearest parent's, else the default.
    if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&alert->getLookAndFeel()))
        return *methods;

    return builtIn;
}

void MessageWithIcon::paint (juce::Graphics& g)
{
    findPainter().paintMessage (*this, g);
}

} // namespace quor
