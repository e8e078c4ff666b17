#include "MarkdownElement.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownLinkResolver.h"

namespace quor
{

MarkdownParser::Element::Element (MarkdownParser& parentParser, int line)
    : parent (&parentParser), links (parentParser.currentLinks), lineNumber (line)
{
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
