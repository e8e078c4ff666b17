#pragma once

#include "MarkdownElement.h"
#include "MarkdownLayout.h"

namespace quor
{

/** A '|' table: an optional header row, the column widths given by its separator row
    (above 100000: a fixed width of value - 100000 points; otherwise a relative weight) and
    its body rows. Empty cells keep their column.
*/
class MarkdownParser::MarkdownTable : public MarkdownParser::Element
{
public:
    /** A cell costs several hundred bytes (its text, layout, links and image): the parser
        makes at most this many cells per row, rows per table and table cells per page, and
        shows the text past them as plain text after the table, so a page's memory stays a
        few times its size. */
    static constexpr int maxCellsPerRow = 64;
    static constexpr int maxRowsPerTable = 1024;
    static constexpr int maxCellsPerPage = 16384;

    struct Cell
    {
        juce::AttributedString content;
        MarkdownLink imageLink;
        int index = -1;
        int widthSpec = 0;
        juce::Array<TextLink> links;
        MarkdownLayout layout;
        juce::Rectangle<float> area;
        juce::Image image;
    };

    struct Row
    {
        /** Lays the cells out for the table width; returns the running y below the row. */
        float updateHeight (float width, float y, MarkdownParser& parser);

        /** Draws the cells into r, their text moved up by shift. */
        void draw (juce::Graphics& g, juce::Rectangle<float> r, float shift) const;

        float inset = 8.0f;
        juce::Array<Cell> cells;
        int rowIndex = -1;
        float height = -1.0f;
        int total = 0;
    };

    MarkdownTable (MarkdownParser& p, int line, const juce::Array<Cell>& headerCells,
                   const juce::Array<int>& widthSpecs, const juce::Array<juce::Array<Cell>>& rows);

    float getTopMargin() const override { return 10.0f; }
    juce::String getPlainText() const override { return "Table"; }
    juce::String toHtml() const override;
    juce::String getKindName() const override { return "MarkdownTable"; }
    juce::Array<const juce::AttributedString*> getStyledTexts() const override;
    void collectImageLinks (juce::Array<MarkdownLink>& list) override;
    void draw (juce::Graphics& g, juce::Rectangle<float> area) override;
    float getHeightForWidth (float width) override;

    const Row& getHeader() const noexcept { return header; }
    const juce::Array<Row>& getRows() const noexcept { return rows; }

private:
    Row header;
    juce::Array<Row> rows;
    float cachedWidth = -1.0f, cachedHeight = -1.0f;
    MarkdownStyleData style;
};

} // namespace quor
