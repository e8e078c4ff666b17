#pragma once

#include "tools/markdown/MarkdownRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The content of the engine's message windows: an icon at the top left and the message,
    rendered from markdown, beside it.

    Icon kinds: 0 information, 1 question, 2 warning, 3 error (the callers choose); each built-in
    icon is a 74 x 82 image, any other kind has none. The text column is as wide as the message
    in its font plus 30 pixels, at most 600, and as high as the rendered markdown needs; the
    component is the icon's width plus that column wide and the larger of the two heights high.

    A look-and-feel may take over the icons, the text style and the painting by implementing
    MessageWithIcon::LookAndFeelMethods; the one given to the constructor supplies the fonts
    (its alert-window font for the text, its alert-window title font for bold text), and
    when shown inside an alert window, that window's look-and-feel paints it.

    Thread contract: message thread only.
*/
class MessageWithIcon : public juce::Component
{
public:
    static constexpr int iconWidth = 74;
    static constexpr int iconHeight = 82;
    static constexpr int maxTextWidth = 600;
    static constexpr int textPadding = 30;

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** The built-in painting: the icon unscaled at the top left, the text in colour
            0xff999999 in the area from x = min (width, icon width) to the right edge. */
        virtual void paintMessage (MessageWithIcon& message, juce::Graphics& g);

        /** The markdown renderer's default style with size 14 and white at alpha 0xcc. */
        virtual MarkdownStyleData getMessageStyleData();

        /** The built-in 74 x 82 icon of the kind; an invalid image for other kinds. */
        virtual juce::Image getIconImage (int iconKind);
    };

    MessageWithIcon (int iconKind, juce::LookAndFeel& laf, const juce::String& markdownText);

    void paint (juce::Graphics& g) override;

    int getIconKind() const noexcept { return iconKind; }
    const juce::Image& getIcon() const noexcept { return icon; }
    MarkdownRenderer& getRenderer() noexcept { return renderer; }
    const MarkdownStyleData& getStyle() const noexcept { return style; }

    /** The area the text is drawn into (from the icon's right edge to the component's). */
    juce::Rectangle<float> getTextArea() const;

private:
    /** The look-and-feel that paints: the enclosing alert window's (or its nearest parent's,
        or the default one) when it implements the methods, else the built-in methods. */
    LookAndFeelMethods& findPainter();

    MarkdownRenderer renderer;
    const int iconKind;
    LookAndFeelMethods builtIn;
    juce::Image icon;
    MarkdownStyleData style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageWithIcon)
};

} // namespace quor
