#pragma once

#include "MarkdownStyleData.h"

namespace quor
{

/** One paragraph of styled markdown text laid out for a width: word-wrapped glyphs kept in
    three groups (plain text, inline code, one group per link) with rounded background boxes
    for code and links, and the area of every link with the character range it came from.

    A run is a link when its font is underlined and code when its typeface is "Consolas".
    Lines break only after white space was seen on the line; a word wider than the width
    overflows. Each run starts 2 pixels further right; a break moves down 1.5 × the height of
    the run's font. All measuring happens in the constructor; drawing and moving never measure.
    Widths of 0, below 0 or NaN give an empty layout.

    A value; message thread (or whichever single thread owns it).
*/
class MarkdownLayout
{
public:
    using StringWidthFunction = std::function<float (const juce::Font&, const juce::String&)>;

    struct LinkArea
    {
        juce::Rectangle<float> area;
        juce::Range<int> range;
    };

    MarkdownLayout() = default;

    /** Lays out at once; an empty width function measures with juce::Font::getStringWidthFloat.
        allInNormalText puts every glyph into normalText (link areas are still recorded). */
    MarkdownLayout (const juce::AttributedString& text, float width, StringWidthFunction widthFunction = {},
                    bool allInNormalText = false);

    /** From the top of the highest glyph (or 0) to the bottom of the lowest. */
    float getHeight() const;

    void draw (juce::Graphics& g) const;

    /** Draws a copy moved to the area's top-left corner. */
    void draw (juce::Graphics& g, juce::Rectangle<float> area) const;

    void translateX (float dx);
    void translateY (float dy);

    /** Gives every link whose character range matches a laid-out link run that run's area,
        moved down by yOffset. */
    template <typename LinkType>
    void copyLinkAreas (juce::Array<LinkType>& links, float yOffset) const
    {
        for (auto& l : links)
            for (const auto& a : linkAreas)
                if (a.range == l.range)
                    l.area = a.area.translated (0.0f, yOffset);
    }

    MarkdownStyleData styleData;
    StringWidthFunction stringWidthFunction;
    juce::GlyphArrangement normalText;
    juce::GlyphArrangement codeText;
    juce::Array<juce::GlyphArrangement> linkTexts;
    juce::RectangleList<float> codeBoxes;
    juce::RectangleList<float> linkBoxes;
    juce::Array<LinkArea> linkAreas;
};

} // namespace quor
