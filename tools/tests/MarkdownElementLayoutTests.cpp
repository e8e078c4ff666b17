/*
 * Lays out parsed markdown at chosen widths and checks the heights, margins, cell areas and pixels
 * that come out. Asking an element for its height is what runs its layout, so the tests call
 * getHeightForWidth before they read a layout, a link area or a table row. Apart from the bullet
 * marker test, they parse through CountingParser, whose measuring callback also counts its calls.
 */
#include "tools/markdown/MarkdownImageElement.h"
#include "tools/markdown/MarkdownLinkResolver.h"
#include "tools/markdown/MarkdownTable.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
struct CountingParser
{
    // The measuring callback captures this, so a copied or moved CountingParser would go on
    // counting into the old object.
    explicit CountingParser (const juce::String& text)
        : parser (juce::String(), [this] (const juce::Font& f, const juce::String& s) { ++measures; return f.getStringWidthFloat (s); })
    {
        parser.setNewText (text);
    }

    // Dereferences without a check, so i must be the index of an element that the text really
    // produced.
    MarkdownParser::Element& operator[] (int i) { return *parser.getElements()[i]; }

    // Declared before parser so that it is already 0 when the parser's constructor receives the
    // callback; in the other order a count made during construction would be reset.
    int measures = 0;
    MarkdownParser parser;
};

// Gives each link a blank image of one fixed size and ignores the offered width, so a height that
// differs from the image's own comes from the element and not from scaling here.
struct FixedImageProvider : MarkdownParser::ImageProvider
{
    FixedImageProvider (MarkdownParser* p, int w, int h) : ImageProvider (p), width (w), height (h) {}
    int getPriority() const override { return 9; }
    juce::Identifier getId() const override { return "FixedImageProvider"; }
    juce::Image getImage (const MarkdownLink&, float) override { return juce::Image (juce::Image::ARGB, width, height, true); }
    int width, height;
};

TEST (MarkdownElementLayout, TextBlockHeightIsCachedPerWidth)
{
    CountingParser p ("some words that wrap around");
    auto& e = p[0];
    const auto h = e.getHeightForWidth (200.0f);
    // Snapshot after the first layout: asking again for 200 must leave the count as it is, while a
    // new width must raise it.
    const auto measured = p.measures;
    EXPECT_GT (h, 10.0f);
    EXPECT_EQ (e.getHeightForWidth (200.0f), h);
    EXPECT_EQ (p.measures, measured);
    e.getHeightForWidth (100.0f);
    EXPECT_GT (p.measures, measured);

    auto* block = dynamic_cast<MarkdownParser::TextBlock*> (&e);
    const auto h300 = e.getHeightForWidth (300.0f);
    // The block adds a fixed 10 to the height of its text layout, and the layout read here is the
    // one made for 300.
    EXPECT_NEAR (h300, block->layout.getHeight() + 10.0f, 1.0e-4);
}

TEST (MarkdownElementLayout, FixedHeightsAndMargins)
{
    // Gives four elements: 0 is the paragraph, 1 the ruler, 2 the $[Go](x) line and 3 the quote.
    CountingParser p ("a\n\n---\n\n$[Go](x)\n\n> quote");
    ASSERT_EQ (p.parser.getElements().size(), 4);
    EXPECT_EQ (p[1].getHeightForWidth (300.0f), 22.0f);
    // The font height is cut to a whole number before 20 is added, so a font 17.6 high would give
    // 37 and not 37.6.
    EXPECT_EQ (p[2].getHeightForWidth (300.0f), (float) (int) p.parser.getStyleData().getRegularFont().getHeight() + 20.0f);
    EXPECT_EQ (p[2].getTopMargin(), 20.0f);

    p.parser.setFontSize (17.0f);
    // Fetched only after the font size has changed, so the test does not depend on an element
    // pointer surviving that change.
    auto* comment = dynamic_cast<MarkdownParser::Comment*> (&p[3]);
    ASSERT_NE (comment, nullptr);
    EXPECT_NEAR (comment->getTopMargin(), 12.0f, 1.0e-5);
    const auto h = comment->getHeightForWidth (400.0f);
    EXPECT_NEAR (h, comment->layout.getHeight() + 36.0f, 1.0e-4);
}

TEST (MarkdownElementLayout, ListHeightsAddTheItemGaps)
{
    CountingParser p ("- one\n- two\n- [three](link)");
    auto* list = dynamic_cast<MarkdownParser::BulletPointList*> (&p[0]);
    const auto h = list->getHeightForWidth (400.0f);

    // A list has 16 of its own and 10 more per item; the three items here make 46 plus their three
    // layout heights.
    float expected = 16.0f;
    for (const auto& item : list->getItems())
        expected += 10.0f + item.layout.getHeight();

    EXPECT_NEAR (h, expected, 1.0e-4);
    ASSERT_EQ (list->getLinks().size(), 1);
    EXPECT_FALSE (list->getLinks()[0].area.isEmpty());
    // The link is in the third item, so two items with their gaps of 10 lie above it and its area
    // must start below 20.
    EXPECT_GT (list->getLinks()[0].area.getY(), 20.0f);
}

// The ink of the marker drawn left of a bullet item is the ink of U+2022 in the same font:
// one round dot, not the three glyphs its bytes give when read twice as UTF-8.
TEST (MarkdownElementLayout, BulletMarkerIsTheBulletCharacter)
{
    // Finds the smallest rectangle around the pixels brighter than half and counts them in count,
    // which is reset first. It relies on bright ink over a dark background.
    const auto inkBox = [] (const juce::Image& image, juce::Rectangle<int> region, int& count)
    {
        juce::Rectangle<int> box;
        count = 0;

        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                {
                    ++count;
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
                }

        return box;
    };

    // The braces matter: with round brackets this line would declare a function instead of a
    // parser.
    MarkdownParser parser (juce::String {});
    auto style = parser.getStyleData();
    style.textColour = juce::Colours::white;
    parser.setStyleData (style);
    parser.setNewText ("- item");
    auto* list = dynamic_cast<MarkdownParser::BulletPointList*> (parser.getElements()[0]);
    ASSERT_NE (list, nullptr);

    const auto h = list->getHeightForWidth (300.0f);
    // The list is drawn 30 rows down in an image about 40 rows higher than itself, so a marker
    // that strays above or below its area is still seen.
    juce::Image drawn (juce::Image::RGB, 300, (int) h + 40, true);
    {
        juce::Graphics g (drawn);
        list->draw (g, { 0.0f, 30.0f, 300.0f, h });
    }

    // Left of the item's text (indented by 1.2 x the font size) only the marker is drawn.
    const auto indent = (int) (1.2f * style.fontSize) - 1;
    int markerInk = 0;
    const auto marker = inkBox (drawn, { 0, 0, indent, drawn.getHeight() }, markerInk);
    ASSERT_FALSE (marker.isEmpty());

    juce::Image reference (juce::Image::RGB, 100, 100, true);
    {
        juce::Graphics g (reference);
        g.setColour (juce::Colours::white);
        g.setFont (style.getRegularFont());
        // Built from the code point, so the encoding of this source file cannot change the
        // reference glyph.
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x2022), juce::Rectangle<float> (10.0f, 10.0f, 80.0f, 80.0f),
                    juce::Justification::topLeft, false);
    }

    int referenceInk = 0;
    const auto dot = inkBox (reference, reference.getBounds(), referenceInk);
    ASSERT_FALSE (dot.isEmpty());

    EXPECT_NEAR (marker.getWidth(), dot.getWidth(), 1) << marker.toString() << " against " << dot.toString();
    EXPECT_NEAR (marker.getHeight(), dot.getHeight(), 1) << marker.toString() << " against " << dot.toString();
    // Smoothed edges can fall on either side of the half brightness limit, so a fifth of the ink
    // may differ, but at least 2 pixels: 50 allows 10.
    EXPECT_NEAR (markerInk, referenceInk, juce::jmax (2, referenceInk / 5));

    // The marker sits beside the item's first line, after one space.
    const auto space = style.getRegularFont().getStringWidthFloat (" ");
    // Subtracting 10 removes the left edge of the reference box and leaves the glyph's own offset.
    EXPECT_NEAR ((float) marker.getX(), space + (float) (dot.getX() - 10), 2.0f);
}

TEST (MarkdownElementLayout, TableColumnWidths)
{
    // Two plain columns halve the width, and a column fixed at 200 leaves the other at the full
    // 600. In the last case weights of 100000 and 3 share 600, which gives about 599.98 and 0.018.
    struct Case { const char* separator; float width; float first; float second; };
    const Case cases[] = {
        { "|---|---|", 600.0f, 300.0f, 300.0f },
        { "|:200|---|", 600.0f, 200.0f, 600.0f },
        { "|:--:|---|", 600.0f, 600.0f * 100000.0f / 100003.0f, 600.0f * 3.0f / 100003.0f },
    };

    for (const auto& c : cases)
    {
        // The data row has one cell more than the separator has columns; that third cell must be
        // kept, with width 0.
        CountingParser p (juce::String ("| a | b |\n") + c.separator + "\n| 1 | 2 | 3 |\n");
        SCOPED_TRACE (c.separator);
        auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (&p[0]);
        ASSERT_NE (table, nullptr);
        table->getHeightForWidth (c.width);
        const auto& row = table->getRows()[0].cells;
        ASSERT_EQ (row.size(), 3);
        EXPECT_NEAR (row[0].area.getWidth(), c.first, 1.0e-3);
        EXPECT_NEAR (row[1].area.getWidth(), c.second, 1.0e-3);
        EXPECT_EQ (row[2].area.getWidth(), 0.0f);
    }
}

TEST (MarkdownElementLayout, MissingImageCellGivesAnInsetOnlyRow)
{
    CountingParser p ("|---|\n| ![x](missing.png) |\n");
    // Cleared before the layout, so the image finds no source and adds nothing to the row height.
    p.parser.clearResolvers();
    auto* table = dynamic_cast<MarkdownParser::MarkdownTable*> (&p[0]);
    table->getHeightForWidth (300.0f);
    EXPECT_EQ (table->getRows()[0].height, 16.0f);
}

TEST (MarkdownElementLayout, ImageHeights)
{
    // The same 300 x 200 picture gives 250 here and 200 for the png: the height depends on the
    // link's extension, which also counts in capitals.
    CountingParser gif ("![anim](clip.GIF)");
    gif.parser.setImageProvider (new FixedImageProvider (&gif.parser, 300, 200));
    EXPECT_EQ (gif[0].getHeightForWidth (500.0f), 250.0f);

    CountingParser png ("![still](pic.png)");
    png.parser.setImageProvider (new FixedImageProvider (&png.parser, 300, 200));
    EXPECT_EQ (png[0].getHeightForWidth (500.0f), 200.0f);

    CountingParser none ("![none](pic.png)");
    none.parser.clearResolvers();
    EXPECT_EQ (none[0].getHeightForWidth (500.0f), 0.0f);
}

TEST (MarkdownElementLayout, RulerInAZeroWidthAreaDrawsNothing)
{
    CountingParser p ("a\n\n---");
    juce::Image img (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (img);
    p[1].draw (g, { 5.0f, 5.0f, 0.0f, 10.0f });

    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (img.getPixelAt (x, y).getAlpha(), 0);

    // The same ruler with a real width does leave ink, which shows that the empty result above
    // came from the zero width.
    p[1].draw (g, { 0.0f, 5.0f, 20.0f, 10.0f });
    EXPECT_GT (img.getPixelAt (10, 6).getAlpha(), 0);
}

TEST (MarkdownElementLayout, BadWidthsNeverCrash)
{
    CountingParser p ("# Head\n\ntext [link](x)\n\n- a\n\n1. b\n\n> c\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n![i](p.png)\n\n```\ncode\n```\n");
    juce::Image img (juce::Image::ARGB, 50, 50, true);
    juce::Graphics g (img);

    for (float w : { 0.0f, -100.0f, 5.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e6f })
    {
        for (auto* e : p.parser.getElements())
        {
            const auto h = e->getHeightCached (w, true);
            // Written as "not below zero" so that a NaN height also passes, which a test for zero
            // or more would reject.
            EXPECT_FALSE (h < 0.0f) << e->getKindName() << " at " << w;
            // Negative and non-finite widths are drawn as an area of width 0, while 1.0e6 is
            // passed on as it is.
            e->draw (g, { 0.0f, 0.0f, juce::jmax (0.0f, std::isfinite (w) ? w : 0.0f), 40.0f });
        }
    }
}

} // namespace
} // namespace quor
