#include "MarkdownTable.h"

#include "Markdown2HtmlConverter.h"

namespace quor
{
namespace
{
juce::String imageTag (const MarkdownLink& link)
{
    return Markdown2HtmlConverter::createHtmlTag ({}, "img", "src=\"" + Markdown2HtmlConverter::escapeHtml (link.toString (MarkdownLink::HtmlPath)) + "\"");
}
} // namespace

MarkdownParser::MarkdownTable::MarkdownTable (MarkdownParser& p, int line, const juce::Array<Cell>& headerCells,
                                              const juce::Array<int>& widthSpecs, const juce::Array<juce::Array<Cell>>& bodyRows)
    : Element (p, line), style (p.getStyleData())
{
    const auto makeRow = [&] (const juce::Array<Cell>& cells, int rowIndex)
    {
        Row row;
        row.rowIndex = rowIndex;

        for (int i = 0; i < cells.size(); ++i)
        {
            auto c = cells.getReference (i);
            c.index = i;
            c.widthSpec = widthSpecs[i];
            row.cells.add (c);
        }

        return row;
    };

    header = makeRow (headerCells, -1);

    for (int r = 0; r < bodyRows.size(); ++r)
        rows.add (makeRow (bodyRows.getReference (r), r));

    // Every cell's links in table order: the order in which the HTML numbers them.
    links.clearQuick();

    for (const auto& c : header.cells)
        links.addArray (c.links);

    for (const auto& row : rows)
        for (const auto& c : row.cells)
            links.addArray (c.links);
}

juce::Array<const juce::AttributedString*> MarkdownParser::MarkdownTable::getStyledTexts() const
{
    juce::Array<const juce::AttributedString*> texts;

    for (const auto& c : header.cells)
        texts.add (&c.content);

    for (const auto& row : rows)
        for (const auto& c : row.cells)
            texts.add (&c.content);

    return texts;
}

void MarkdownParser::MarkdownTable::collectImageLinks (juce::Array<MarkdownLink>& list)
{
    for (const auto& c : header.cells)
        if (c.imageLink.getKind() != MarkdownLink::Invalid)
            list.add (c.imageLink);

    for (const auto& row : rows)
        for (const auto& c : row.cells)
            if (c.imageLink.getKind() != MarkdownLink::Invalid)
                list.add (c.imageLink);
}

juce::String MarkdownParser::MarkdownTable::toHtml() const
{
    int counter = 0;
    juce::String headerHtml;

    for (const auto& c : header.cells)
        headerHtml << Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (c.content, counter), "td");

    // A table without a header row writes no <thead>: an empty one is invalid HTML.
    juce::String html = header.cells.isEmpty() ? juce::String() : Markdown2HtmlConverter::createHtmlTag (headerHtml, "thead");

    for (const auto& row : rows)
    {
        juce::String rowHtml;

        for (const auto& c : row.cells)
        {
            const auto cellHtml = c.imageLink.getKind() != MarkdownLink::Invalid
                                      ? imageTag (c.imageLink)
                                      : Markdown2HtmlConverter::textToHtml (c.content, counter);

            rowHtml << Markdown2HtmlConverter::createHtmlTag (cellHtml, "td");
        }

        html << Markdown2HtmlConverter::createHtmlTag (rowHtml, "tr");
    }

    return Markdown2HtmlConverter::createHtmlTag (html, "table");
}

} // namespace quor
