#include "MarkdownElement.h"

#include "MarkdownDatabaseHolder.h"

#include "Markdown2HtmlConverter.h"
#include "MarkdownLayout.h"
#include "MarkdownLinkResolver.h"
#include "MarkdownSearchRanges.h"
#include "tools/text/TextReplacements.h"

namespace quor
{

MarkdownParser::Element::Element (MarkdownParser& parentParser, int line)
    : parent (&parentParser), links (parentParser.currentLinks), lineNumber (line)
{
    // A copied array keeps room for eight links: a page of many short blocks keeps only its own.
    links.minimiseStorageOverheads();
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

void MarkdownParser::Element::searchInText (const juce::AttributedString& text, const juce::String& searchText)
{
    searchMatches.clear();

    if (searchText.isEmpty())
        return;

    const auto ranges = findSearchRanges (text.getText(), searchText, false);

    if (ranges.isEmpty())
        return;

    MarkdownLayout layout (text, lastWidth, parent->getStringWidthFunction(), true);
    layout.translateY (getTopMargin());

    for (int i = 0; i < juce::jmin (ranges.size(), maxSearchHits); ++i)
        searchMatches.add (layout.normalText.getBoundingBox (ranges[i].getStart(), ranges[i].getLength(), true));
}

juce::Result MarkdownParser::Element::resolveLinksForExport()
{
    auto* holder = parent->getHolder();

    for (auto& link : links)
    {
        // The documentation database knows the kind of every page it lists (a site URL that
        // names nothing below the export's root on its own).
        auto resolved = holder != nullptr ? holder->getDatabase().getLink (link.url.toString (MarkdownLink::UrlWithAnchor))
                                          : link.url;

        if (resolved.getKind() == MarkdownLink::FileOrFolder && link.url.getKind() != MarkdownLink::FileOrFolder)
            resolved = link.url;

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
    const auto html = toHtml();
    static const juce::String marker ("{LINK");

    if (links.isEmpty() || ! html.contains (marker))
        return html;

    // One pass from left to right: each "{LINKn}" with a link n is replaced by that link's
    // target, every other text is copied. Searching the page once per link would make a
    // paragraph of thousands of links quadratic. A target is escaped with '{' as an entity,
    // so it can never hold a placeholder of its own.
    juce::StringArray targets;
    targets.ensureStorageAllocated (links.size());

    for (const auto& l : links)
        targets.add (text::replaceAll (l.url.toString (MarkdownLink::HtmlPath, root),
                                       { { "&", "&amp;" }, { "<", "&lt;" }, { ">", "&gt;" }, { "\"", "&quot;" }, { "{", "&#123;" } }));

    juce::MemoryOutputStream out;
    auto p = html.getCharPointer();
    auto* copiedUpTo = p.getAddress();

    while (! p.isEmpty())
    {
        if (*p != '{' || p.compareUpTo (marker.getCharPointer(), 5) != 0)
        {
            ++p;
            continue;
        }

        auto digits = p + 5;
        juce::int64 index = 0;
        int numDigits = 0;

        for (; digits.isDigit() && numDigits < 10; ++digits, ++numDigits)
            index = index * 10 + (*digits - '0');

        // The placeholder of link n is written with n in plain decimal: "{LINK01}" is none.
        const auto leadingZero = numDigits > 1 && p[5] == '0';

        if (numDigits == 0 || leadingZero || *digits != '}' || index >= links.size())
        {
            ++p;
            continue;
        }

        out.write (copiedUpTo, (size_t) (p.getAddress() - copiedUpTo));
        out << targets[(int) index];
        p = digits + 1;
        copiedUpTo = p.getAddress();
    }

    out.write (copiedUpTo, (size_t) (p.getAddress() - copiedUpTo));
    return out.toString();
}

} // namespace quor
