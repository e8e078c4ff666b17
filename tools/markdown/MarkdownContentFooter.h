#pragma once

#include "MarkdownElement.h"

namespace quor
{

/** The element that ends every page when the parser's footer flag is set: the link to the
    next page of the documentation database (the page's own headline entries skipped), and
    the page's author and modification date from its front matter. In the HTML export it is
    a "content-footer" block with a discussion link, the next-page link and the metadata.

    The neighbours are looked up in the parser's holder's database each time they are asked
    for; without a holder there is no next page. Message thread (the parser's thread) only.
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
    float getHeightForWidth (float) override { return 0.0f; }

    const MarkdownFrontMatter pageFrontMatter;
    juce::AttributedString metadataText;
};

} // namespace quor
