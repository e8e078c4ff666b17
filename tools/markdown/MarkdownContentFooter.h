#pragma once

#include "MarkdownElement.h"
#include "MarkdownPathProvider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quor
{

/** The element that ends every page when the parser's footer flag is set: the link to the
    next page of the documentation database (the page's own headline entries skipped), and
    the page's author and modification date from its front matter. In the HTML export it is
    a "content-footer" block with a discussion link, the next-page link and the metadata.

    On screen the footer is its Content component: a "Next" button (its look-and-feel draws
    "Next: <title>" and an arrow icon) that leads to the next page, a separator and the
    metadata. The neighbours are looked up in the parser's holder's database each time they
    are asked for; without a holder there is no next page. Message thread (the parser's thread)
    only; a height query from another thread takes the message manager lock first.
*/
class MarkdownParser::ContentFooter : public MarkdownParser::Element
{
public:
    ContentFooter (MarkdownParser& p, int line, const MarkdownFrontMatter& frontMatter);

    struct Neighbours
    {
        MarkdownLink currentLink;
        MarkdownLink nextLink;       ///< kind Invalid past the last page
        MarkdownLink discussionLink;
        juce::String nextTitle;

        /** The button is enabled only when there is a next link. */
        bool hasNext() const { return nextLink.getKind() != MarkdownLink::Invalid; }
    };

    Neighbours findNeighbours() const;

    float getTopMargin() const override { return 30.0f; }
    juce::String getPlainText() const override { return metadataText.getText(); }
    juce::String getKindName() const override { return "ContentFooter"; }
    juce::String toHtml() const override;
    void draw (juce::Graphics&, juce::Rectangle<float>) override {}

    /** 4 units; creates or resizes the component for the width. */
    float getHeightForWidth (float width) override;

    /** The component (made on first use from the neighbours), maximumWidth wide, 4 units high. */
    juce::Component* createComponent (int maximumWidth) override;

    /** The footer's two icons, "next" and "discussion"; names go through the link name rules
        ("Next" is "next"), web addresses are taken as they are. */
    struct Factory : public IconPathSource
    {
        juce::String getId() const override { return "FooterFactory"; }
        juce::Path createPath (const juce::String& name) override;

        juce::StringArray ids; ///< the names it knows, recorded on first use
    };

    /** The button's look: a light hover and press fill, "Next: <title>" right-aligned before the
        arrow icon in the square at the right, both faded to 0.1 when disabled. */
    struct ButtonLookAndFeel : public juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool over, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool over, bool down) override;

        juce::Font font;
        juce::Colour textColour;
        juce::String nextTitle;
        int unit = 0;
        Factory factory;
    };

    /** The footer on screen: the button at the top right, under it the separator and the
        metadata. A click on the button goes to the next page (asynchronously; dropped when the
        parser has gone meanwhile). */
    class Content : public juce::Component,
                    private juce::Button::Listener
    {
    public:
        Content (ContentFooter& owner, const Neighbours& neighbours);
        ~Content() override;

        void resized() override;
        void paint (juce::Graphics& g) override;

        juce::TextButton& getNextButton() noexcept { return nextButton; }
        int getUnit() const noexcept { return lookAndFeel.unit; }

    private:
        void buttonClicked (juce::Button* b) override;

        ContentFooter& footer;
        ButtonLookAndFeel lookAndFeel;
        juce::TextButton nextButton { "Next" };
        MarkdownLink currentLink, nextLink;
        juce::String nextTitle;
    };

    Content* getContent() const noexcept { return content.get(); }

    const MarkdownFrontMatter pageFrontMatter;
    juce::AttributedString metadataText;

private:
    std::unique_ptr<Content> content;
};

} // namespace quor
