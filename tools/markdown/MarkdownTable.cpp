/*
 * Holds a parsed table, lays out its rows for a width, paints them and writes them as HTML. Layout
 * comes before painting: getHeightForWidth fills the cell layouts, images, areas and row heights
 * that draw reads. Links live in the cells and are copied into the table's own list, header first
 * and then row by row, so that list has to be gathered again whenever a layout moves their areas.
 */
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
            // An index past the end of a juce::Array reads as 0, so a cell beyond the given specs
            // gets no width.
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

// Lays out the cells from left to right and returns the y at which the next row starts. The row is
// as high as its tallest cell.
float MarkdownParser::MarkdownTable::Row::updateHeight (float width, float y, MarkdownParser& parser)
{
    height = 0.0f;
    total = 0;

    // Specs up to 100000 are weights that share the width, and larger ones are fixed widths plus
    // 100000. At width 400, weights 1 and 3 give 100 and 300, while 100120 gives 120 at any width.
    for (const auto& c : cells)
        if (c.widthSpec <= 100000)
            total += c.widthSpec;

    float x = 0.0f;

    for (auto& c : cells)
    {
        const auto w = c.widthSpec > 100000 ? (float) (c.widthSpec - 100000)
                                            : (total < 1 ? 0.0f : (float) c.widthSpec / (float) total * width);
        const auto inner = w - 2.0f * inset;

        c.layout = MarkdownLayout (c.content, inner, parser.getStringWidthFunction(), false, MarkdownLayout::rangesOf (c.links));
        c.layout.colours = MarkdownLayout::Colours (parser.getStyleData());

        float contentHeight = 0.0f;

        // Text decides the height when there is some; an image is looked up just for cells without
        // text. One that is not found adds nothing, which leaves the two insets.
        if (c.content.getText().isNotEmpty())
            contentHeight = c.layout.getHeight();
        else if (c.imageLink.getKind() != MarkdownLink::Invalid)
        {
            c.image = parser.findImage (c.imageLink, inner - 4.0f);
            contentHeight = c.image.isValid() ? (float) c.image.getHeight() : 0.0f;
        }

        height = juce::jmax (height, 2.0f * inset + contentHeight);
        // The layout is moved before its link areas are copied, so that they match the painted
        // text. With fontSize 18 the shift below is 2, so the links of a row at y 40 are offset by
        // 48.
        c.layout.translateY (2.0f * inset + 10.0f);
        c.layout.translateX (x + inset);
        // draw puts the row at the table's top inset (10) plus the rows above it, moved up
        // by the shift of the font size.
        c.layout.copyLinkAreas (c.links, 10.0f + y - (20.0f - parser.getStyleData().fontSize));
        // This holds the height reached so far, which a later cell may exceed; the final value is
        // the row's height.
        c.area = { x, 0.0f, w, height };
        x += w;
    }

    return y + height;
}

void MarkdownParser::MarkdownTable::Row::draw (juce::Graphics& g, juce::Rectangle<float> r, float shift) const
{
    for (const auto& c : cells)
    {
        if (! c.image.isValid())
        {
            // The layout already carries the cell's x from updateHeight, so it gets the row's x.
            // An image has no such offset and adds the cell's area itself.
            c.layout.draw (g, { r.getX(), r.getY() - shift, r.getWidth(), r.getHeight() });
            continue;
        }

        if (g.getClipBounds().isEmpty())
            continue;

        // Images are painted with the current opacity, which a translucent table colour set
        // earlier would otherwise lower.
        g.setOpacity (1.0f);
        // The image is centred in the cell: 120 wide in a cell of 200 starts 40 from its left
        // edge.
        g.drawImageAt (c.image, (int) (r.getX() + c.area.getX() + (c.area.getWidth() - (float) c.image.getWidth()) * 0.5f),
                       (int) (r.getY() + c.area.getY() + (r.getHeight() - (float) c.image.getHeight()) * 0.5f));
    }
}

float MarkdownParser::MarkdownTable::getHeightForWidth (float width)
{
    // The same width returns at once and leaves layouts, images and links untouched.
    if (width == cachedWidth)
        return cachedHeight;

    cachedWidth = width;
    // The 20 is the margin of 10 above and 10 below that draw takes off again.
    float h = 20.0f;
    float y = 0.0f;
    // The list holds copies, and updateHeight writes new areas into the cells' links, so the old
    // copies are dropped and gathered again in the constructor's order.
    links.clearQuick();

    y = header.updateHeight (width, y, *parent);

    for (const auto& c : header.cells)
        links.addArray (c.links);

    h += header.height;

    for (auto& row : rows)
    {
        y = row.updateHeight (width, y, *parent);

        for (const auto& c : row.cells)
            links.addArray (c.links);

        h += row.height;
    }

    cachedHeight = h;
    return h;
}

void MarkdownParser::MarkdownTable::draw (juce::Graphics& g, juce::Rectangle<float> area)
{
    area.removeFromTop (juce::jmin (area.getHeight(), 10.0f));
    area.removeFromBottom (juce::jmin (area.getHeight(), 10.0f));

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    g.setColour (style.tableBgColour);
    g.fillRect (area);

    const auto hh = juce::jmin (h, juce::jmax (0.0f, header.height));
    g.setColour (style.tableHeaderBgColour);
    g.fillRect (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, hh - 2.0f));
    g.setColour (style.tableLineColour);
    g.drawRect (juce::Rectangle<float> (x, y, w, hh), 1.0f);

    auto top = y + hh;
    const auto bottom = y + h;

    if (top < bottom)
    {
        g.drawVerticalLine ((int) x, top, bottom);

        // The last column is left out because the line at the table's right edge closes it.
        // Without header cells the loop does not run.
        for (int i = 0; i < header.cells.size() - 1; ++i)
            g.drawVerticalLine ((int) (x + header.cells[i].area.getRight()), top, bottom);

        g.drawVerticalLine ((int) (x + w) - 1, top, bottom);
    }

    // This is the same shift that updateHeight takes off the link areas; the two must change
    // together or links no longer lie over their text.
    const auto shift = 20.0f - style.fontSize;
    header.draw (g, { x, y, w, hh }, shift);

    if (header.cells.isEmpty())
        g.drawHorizontalLine ((int) top, x, x + w);

    auto remaining = h - hh;

    for (const auto& row : rows)
    {
        // Rows are cut to the space left: with 70 remaining, two rows of 50 get 50 and 20, and
        // further rows get 0.
        const auto rh = juce::jmin (juce::jmax (0.0f, remaining), row.height);
        row.draw (g, { x, top, w, rh }, shift);
        g.setColour (style.tableLineColour);
        top += rh;
        g.drawHorizontalLine ((int) top, x, x + w);
        remaining -= rh;
    }
}

// The pointers lead into the table's own cells, so they hold as long as the table lives and its
// rows are not changed.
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
    // One counter runs through header and body so that link numbers continue from cell to cell,
    // matching the order of links.
    int counter = 0;
    juce::MemoryOutputStream headerHtml;

    for (const auto& c : header.cells)
        headerHtml << Markdown2HtmlConverter::createHtmlTag (Markdown2HtmlConverter::textToHtml (c.content, counter, c.links), "td");

    // A table without a header row writes no <thead>: an empty one is invalid HTML.
    juce::MemoryOutputStream html;

    if (! header.cells.isEmpty())
        html << Markdown2HtmlConverter::createHtmlTag (headerHtml.toString(), "thead");

    for (const auto& row : rows)
    {
        juce::MemoryOutputStream rowHtml;

        for (const auto& c : row.cells)
        {
            // An image link takes the place of the cell's text, which is then not converted and
            // does not use the counter.
            const auto cellHtml = c.imageLink.getKind() != MarkdownLink::Invalid
                                      ? imageTag (c.imageLink)
                                      : Markdown2HtmlConverter::textToHtml (c.content, counter, c.links);

            rowHtml << Markdown2HtmlConverter::createHtmlTag (cellHtml, "td");
        }

        html << Markdown2HtmlConverter::createHtmlTag (rowHtml.toString(), "tr");
    }

    return Markdown2HtmlConverter::createHtmlTag (html.toString(), "table");
}

} // namespace quor
