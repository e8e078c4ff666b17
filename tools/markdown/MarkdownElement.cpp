#include "MarkdownElement.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownLinkResolver.h"

namespace quor
{

MarkdownParser::Element::Element (MarkdownParser& parentParser, int line)
    : parent (&parentParser), links (parentParser.currentLinks), lineNumber (line)
{
}

float MarkdownParser::Element::getHeightCached (float width, bool force)
{
    if (width == lastWidth && ! force)
        return lastHeight;

    lastWidth = width;
    lastHeight = getHeightForWidth (width);
    return lastHeight;
}

void MarkdownParser::Element::drawHighlight (juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (selected)
    {
        g.setColour (parent->getStyleData().bgColour.contrasting().withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (area.expanded (0.0f, 6.0f), 3.0f);
    }

    for (auto r : searchMatches)
    {
        r = r.translated (area.getX(), area.getY());
        g.setColour (juce::Colours::red.withAlpha (0.5f));
        g.fillRoundedRectangle (r, 3.0f);
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }
}

juce::Result MarkdownParser::Element::resolveLinksForExport()
{
    for (auto& link : links)
    {
        auto resolved = link.url;

        for (auto* r : parent->getLinkResolvers())
            resolved = r->resolveLink (resolved);

        if (resolved.getKind() == MarkdownLink::FileOrFolder)
            return juce::Result::fail ("Can't resolve link `" + link.url.toString (MarkdownLink::UrlWithAnchor) + "`");

        link.url = resolved;
    }

    return juce::Result::ok();
}

juce::String MarkdownParser::Element::generateHtmlWithLinks (const juce::File& root) const
{
    auto html = toHtml();

    for (int i = 0; i < links.size(); ++i)
    {
        const auto placeholder = "{LINK" + juce::String (i) + "}";
        // '{' as an entity: a target can then never hold a later link's placeholder.
        const auto target = Markdown2HtmlConverter::escapeHtml (links.getReference (i).url.toString (MarkdownLink::HtmlPath, root))
                                .replace ("{", "&#123;");

        // Left to right, continuing after each insertion, so a target is never replaced again.
        for (int pos = html.indexOf (placeholder); pos >= 0; pos = html.indexOf (pos + target.length(), placeholder))
            html = html.replaceSection (pos, placeholder.length(), target);
    }

    return html;
}

} // namespace quor
