#include "MarkdownContentFooter.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownDatabaseHolder.h"

namespace quor
{

MarkdownParser::ContentFooter::ContentFooter (MarkdownParser& p, int line, const MarkdownFrontMatter& frontMatter)
    : Element (p, line), pageFrontMatter (frontMatter)
{
    metadataText.setLineSpacing (0.0f);
    metadataText.setJustification (juce::Justification::left);
    metadataText.setWordWrap (juce::AttributedString::byWord);

    const juce::Colour grey (0xff808080);
    metadataText.append ("Author: " + frontMatter.getFirstValue ("author") + "\n", grey);
    metadataText.append ("Modified: " + frontMatter.getFirstValue ("modified"), grey);
}

MarkdownParser::ContentFooter::Neighbours MarkdownParser::ContentFooter::findNeighbours() const
{
    Neighbours n;
    n.currentLink = getParser().getCurrentLink().withAnchor ({});
    n.nextLink = n.currentLink;

    auto* holder = getParser().getHolder();

    if (holder == nullptr)
        return n;

    auto& db = holder->getDatabase();
    const auto list = db.getFlatList();
    const auto current = n.currentLink.toString (MarkdownLink::UrlWithExtra);

    for (int i = 0; i < list.size(); ++i)
    {
        if (list.getReference (i).url.toString (MarkdownLink::UrlWithExtra) != current)
            continue;

        // The entries right after a page are its own headlines: the next page is past them.
        int next = i + 1;

        while (next < list.size() && list.getReference (next).url.withAnchor ({}).toString (MarkdownLink::UrlWithExtra) == current)
            ++next;

        if (next < list.size())
        {
            n.nextLink = db.getLink (list.getReference (next).url.toString (MarkdownLink::UrlWithAnchor));
            n.nextTitle = list.getReference (next).tocString;
        }
        else
        {
            n.nextLink = {};
            n.nextTitle = {};
        }

        break;
    }

    return n;
}

juce::String MarkdownParser::ContentFooter::toHtml() const
{
    using C = Markdown2HtmlConverter;
    auto n = findNeighbours();

    if (n.discussionLink.getKind() == MarkdownLink::Invalid)
        if (auto* holder = getParser().getHolder())
            n.discussionLink = MarkdownLink ({}, holder->getDocumentationServerURL().toString (false));

    auto href = [] (const MarkdownLink& l)
    {
        return "href=\"" + C::escapeHtml (l.toString (MarkdownLink::HtmlPath)) + "\"";
    };

    const auto discussion = C::createHtmlTag ("Join Discussion", "a", href (n.discussionLink));
    const auto next = C::createHtmlTag (C::escapeHtml (n.nextTitle), "a", href (n.nextLink));
    const auto metadata = C::escapeHtml (pageFrontMatter.getFirstValue ("author")) + "<br>"
                        + C::escapeHtml (pageFrontMatter.getFirstValue ("modified")) + "<br>";

    const auto inner = C::createHtmlTag (discussion, "span", "class=\"content-footer-left\"") + "\n"
                     + C::createHtmlTag ("Next: " + next, "span", "class=\"content-footer-right\"") + "\n"
                     + C::createHtmlTag (metadata, "p", "class=\"content-footer-metadata\"");

    return C::createHtmlTag (inner, "div", "class=\"content-footer\"");
}

} // namespace quor
