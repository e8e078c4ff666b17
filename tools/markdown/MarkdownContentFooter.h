#pragma once

#include "MarkdownElement.h"

namespace quor
{

/** The element that ends every page when the parser's footer flag is set. Stand-in until the
    documentation database lands: it keeps the page's front matter and shows no text and no
    HTML yet (the "Next" link and the author/date block need the database's page order).
*/
class MarkdownParser::ContentFooter : public MarkdownParser::Element
{
public:
    ContentFooter (MarkdownParser& p, int line, const MarkdownFrontMatter& frontMatter)
        : Element (p, line), pageFrontMatter (frontMatter) {}

    float getTopMargin() const override { return 30.0f; }
    juce::String getPlainText() const override { return {}; }
    juce::String getKindName() const override { return "ContentFooter"; }
    void draw (juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth (float) override { return 0.0f; }

    const MarkdownFrontMatter pageFrontMatter;
};

} // namespace quor
