#pragma once

#include "MarkdownGlyphs.h"
#include "MarkdownStyleData.h"

#include <unordered_map>

namespace quor
{

/** One paragraph of styled markdown text laid out for a width: word-wrapped glyphs kept in
    three groups (plain text, inline code, one group per link) with rounded background boxes
    for code and links, and the area of every link with the character range it came from.

    A run is a link when its font is underlined and code when its typeface is "Consolas".
    Lines break only after white space was seen on the line; a word wider than the width
    overflows, up to maxLineExtent pixels: an unbreakable run goes on on the next line there
    (JUCE's software renderer crashes on glyph runs millions of pixels long). Each run starts
    2 pixels further right; a break moves down 1.5 × the height of the run's font. All
    measuring happens in the constructor, in time linear in the text; drawing and moving never
    measure, and drawing draws only the lines that meet the clip region.
    Widths of 0, below 0 or NaN give an empty layout.

    The glyphs are kept in compact lists (MarkdownGlyphs): an empty layout holds no glyph
    memory, a laid-out one only its glyphs, so a page keeps one per block and list item.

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
        allInNormalText puts every glyph into normalText (link areas are still recorded).
        linkRanges are the character ranges of the text's links: an underlined run is split
        where one begins or ends, so that adjacent links get an area each. */
    MarkdownLayout (const juce::AttributedString& text, float width, StringWidthFunction widthFunction = {},
                    bool allInNormalText = false, const juce::Array<juce::Range<int>>& linkRanges = {});

    /** The widest a line grows when a word does not fit (or the width, when that is wider). */
    static constexpr float maxLineExtent = 4096.0f;

    /** From the top of the highest glyph (or 0) to the bottom of the lowest. */
    float getHeight() const;

    void draw (juce::Graphics& g) const;

    /** Draws a copy moved to the area's top-left corner. */
    void draw (juce::Graphics& g, juce::Rectangle<float> area) const;

    void translateX (float dx);
    void translateY (float dy);

    /** For each laid-out link run, gives the first link whose character range matches it the
        run's area moved down by yOffset; runs without a matching link are ignored. */
    template <typename LinkType>
    void copyLinkAreas (juce::Array<LinkType>& links, float yOffset) const
    {
        // One look-up per area: comparing every area with every link is quadratic in a
        // paragraph of thousands of links.
        std::unordered_map<juce::int64, int> firstLinkOfRange;

        for (int i = 0; i < links.size(); ++i)
            firstLinkOfRange.emplace (rangeKey (links.getReference (i).range), i);

        for (const auto& a : linkAreas)
            if (const auto found = firstLinkOfRange.find (rangeKey (a.range)); found != firstLinkOfRange.end())
                links.getReference (found->second).area = a.area.translated (0.0f, yOffset);
    }

    /** The character ranges of links, as the constructor takes them. */
    template <typename LinkType>
    static juce::Array<juce::Range<int>> rangesOf (const juce::Array<LinkType>& links)
    {
        juce::Array<juce::Range<int>> ranges;
        ranges.ensureStorageAllocated (links.size());

        for (const auto& l : links)
            ranges.add (l.range);

        return ranges;
    }

    /** The colours the layout draws with: text, code and link glyphs and the backgrounds of
        code and links. Only these, not a whole style record (whose fonts are records of
        their own), are kept with every laid-out block. */
    struct Colours
    {
        Colours() = default;
        explicit Colours (const MarkdownStyleData& style);

        juce::Colour text, code, link, codeBackground, linkBackground;
    };

    /** The colours of the default style. */
    static const Colours& getDefaultColours();

    Colours colours = getDefaultColours();
    MarkdownGlyphs normalText;
    MarkdownGlyphs codeText;
    juce::Array<MarkdownGlyphs> linkTexts;
    juce::RectangleList<float> codeBoxes;
    juce::RectangleList<float> linkBoxes;
    juce::Array<LinkArea> linkAreas;

private:
    static juce::int64 rangeKey (juce::Range<int> r) noexcept
    {
        return (juce::int64) (((juce::uint64) (juce::uint32) r.getStart() << 32) | (juce::uint32) r.getEnd());
    }

    void drawMoved (juce::Graphics& g, juce::Point<float> offset) const;
    void drawVisible (juce::Graphics& g, const MarkdownGlyphs& glyphs, juce::Point<float> offset,
                      juce::Range<float> visible) const;

    float maxGlyphHeight = 0.0f;   ///< tallest font of the text: the margin when lines are culled
};

} // namespace quor
