/*
 * Tests text search from plain character ranges up to highlight boxes on the page.
 * findSearchRanges gives ranges in a string, elements turn them into glyph boxes, and the renderer
 * collects those boxes in page coordinates. Expected boxes come from a second MarkdownLayout of
 * the same content, built with the same width and the same fixed-width measuring function, then
 * shifted by margins and indents. An element has to be laid out before it can report boxes. The
 * last test covers the related step of copying link areas into link records.
 */
#include "tools/markdown/MarkdownLayout.h"
#include "tools/markdown/MarkdownRenderer.h"
#include "tools/markdown/MarkdownSearchRanges.h"
#include "tools/markdown/MarkdownTextElements.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using Ranges = std::vector<std::pair<int, int>>;

// Turns the ranges into standard pairs so that they compare directly with the expected lists. The
// end is exclusive, as in juce::Range.
Ranges toPairs (const juce::Array<juce::Range<int>>& ranges)
{
    Ranges out;

    for (const auto& r : ranges)
        out.push_back ({ r.getStart(), r.getEnd() });

    return out;
}

TEST (MarkdownSearchRanges, Table)
{
    struct Case
    {
        const char* text;
        const char* search;
        // Decides whether a line feed takes up an index. In "a\n\nbc bc" the two feeds are
        // skipped, the text counts as "abc bc", and the hits are 1 to 3 and 4 to 6.
        bool countLineFeeds;
        Ranges expected;
    };

    const Case cases[] = {
        { "aaaa", "aa", false, { { 0, 2 }, { 2, 4 } } },      // no overlaps
        { "aaaa", "a", false, {} },                           // one character finds nothing
        { "ab\ncd", "cd", false, { { 2, 4 } } },              // line feed not counted
        { "ab\ncd", "cd", true, { { 3, 5 } } },               // line feed counted
        { "a\n\nbc bc", "bc", false, { { 1, 3 }, { 4, 6 } } },
        { "Hello hello", "hello", false, { { 6, 11 } } },     // case-sensitive
        { "abc", "abcd", false, {} },                         // longer than the text
        { "", "ab", false, {} },
        { "abab", "", false, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toPairs (findSearchRanges (c.text, c.search, c.countLineFeeds)), c.expected)
            << c.text << " / " << c.search << " / " << c.countLineFeeds;
}

// Every character 10 wide: breaking decisions depend only on word lengths.
float searchFixedWidth (const juce::Font&, const juce::String& s) { return 10.0f * (float) s.length(); }

TEST (MarkdownElementSearch, HitsAreGlyphBoxesBelowTheTopMargin)
{
    MarkdownRenderer r ("some words and more words here", searchFixedWidth);
    r.parse();
    // The 30 characters need 300 of the 600 available, so the text stays on one line and both hits
    // can be compared by character index alone.
    r.getHeightForWidth (600.0f);
    auto* e = r.getElements().getFirst();
    ASSERT_NE (dynamic_cast<MarkdownParser::TextBlock*> (e), nullptr);

    e->findSearchMatches ("words");
    ASSERT_EQ (e->searchMatches.getNumRectangles(), 2);

    // the same text laid out on its own, all glyphs in one run, moved down by the margin
    MarkdownLayout l (static_cast<MarkdownParser::TextBlock*> (e)->content, 600.0f, searchFixedWidth, true);
    l.translateY (e->getTopMargin());
    // "words" starts at character 5 and again at 20, each time with a length of 5.
    EXPECT_EQ (e->searchMatches.getRectangle (0), l.normalText.getBoundingBox (5, 5, true));
    EXPECT_EQ (e->searchMatches.getRectangle (1), l.normalText.getBoundingBox (20, 5, true));

    // the renderer adds the element's position and its top margin
    const auto areas = r.getSearchResultAreas ("words");
    ASSERT_EQ (areas.getNumRectangles(), 2);
    EXPECT_EQ (areas.getRectangle (0), e->searchMatches.getRectangle (0).translated (0.0f, e->getTopMargin()));

    // a new search replaces the old hits; an empty one clears them
    e->findSearchMatches ("more");
    EXPECT_EQ (e->searchMatches.getNumRectangles(), 1);
    e->findSearchMatches ({});
    EXPECT_TRUE (e->searchMatches.isEmpty());
    EXPECT_TRUE (r.getSearchResultAreas ("x").isEmpty());
}

TEST (MarkdownElementSearch, ElementNeverLaidOutGivesNoBoxes)
{
    MarkdownRenderer r ("some words", searchFixedWidth);
    r.parse();
    auto* e = r.getElements().getFirst();
    e->findSearchMatches ("words");
    EXPECT_TRUE (e->searchMatches.isEmpty());

    // A width of 0 does not count as a layout, so the search still has no glyph positions to work
    // with.
    r.getHeightForWidth (0.0f);
    e->findSearchMatches ("words");
    EXPECT_TRUE (e->searchMatches.isEmpty());
}

TEST (MarkdownElementSearch, CommentAndListOffsets)
{
    MarkdownRenderer r ("> quoted words\n\n- first item\n- item with words\n", searchFixedWidth);
    r.parse();
    r.getHeightForWidth (500.0f);
    const auto& elements = r.getElements();
    ASSERT_EQ (elements.size(), 2);

    auto* comment = dynamic_cast<MarkdownParser::Comment*> (elements[0]);
    ASSERT_NE (comment, nullptr);
    comment->findSearchMatches ("words");
    ASSERT_EQ (comment->searchMatches.getNumRectangles(), 1);
    {
        const auto p = comment->getTopMargin();
        // The reference uses the width the element was really laid out with; another width could
        // break lines elsewhere and move the boxes.
        MarkdownLayout l (comment->content, comment->getLastWidth(), searchFixedWidth, true);
        l.translateY (p);
        // The marker is not part of the content, so in "quoted words" the hit starts at 7. The
        // quote is inset by its margin p on the left as well as from the top.
        EXPECT_EQ (comment->searchMatches.getRectangle (0), l.normalText.getBoundingBox (7, 5, true).translated (p, p));
    }

    auto* list = dynamic_cast<MarkdownParser::BulletPointList*> (elements[1]);
    ASSERT_NE (list, nullptr);
    list->findSearchMatches ("item");
    ASSERT_EQ (list->searchMatches.getNumRectangles(), 2);
    // List text starts 1.2 font sizes to the right: a font size of 20 gives an indent of 24.
    const auto indent = 1.2f * r.getStyleData().fontSize;
    const auto& items = list->getItems();
    MarkdownLayout first (items[0].content, list->getLastWidth(), searchFixedWidth, true);
    first.translateY (list->getTopMargin());
    const auto box0 = first.normalText.getBoundingBox (6, 4, true).translated (indent, 10.0f);
    MarkdownLayout second (items[1].content, list->getLastWidth(), searchFixedWidth, true);
    second.translateY (list->getTopMargin());
    // Each item has a gap of 10 above it, so the second lies two gaps and the first item's height
    // down. A first height of 24 puts it 44 below the list's start.
    const auto box1 = second.normalText.getBoundingBox (0, 4, true).translated (indent, 20.0f + items[0].layout.getHeight());
    // Compares the bounds and the contained boxes instead of indices, so the order of the
    // rectangles in the list does not matter.
    EXPECT_TRUE (list->searchMatches.getBounds() == box0.getUnion (box1));
    EXPECT_TRUE (list->searchMatches.containsRectangle (box0));
    EXPECT_TRUE (list->searchMatches.containsRectangle (box1));
}

TEST (MarkdownElementSearch, BadStyleSizesAndLongWordsNeverCrash)
{
    // 100000 characters without a space, so there is no word boundary to wrap at, and far more
    // matches than an element may be expected to keep. It is used both as a paragraph and inside a
    // code block.
    const auto longWord = juce::String::repeatedString ("ab", 50000);
    const auto page = "# Head\n\n" + longWord + " end\n\n> ab quote\n\n- ab\n\n```\nab\n" + longWord + "\n```\n";

    // 17 is the ordinary case; the other three must be replaced by a positive size before layout.
    for (float size : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), 17.0f })
    {
        MarkdownRenderer r (juce::String {});
        auto style = r.getStyleData();
        style.fontSize = size;
        r.setStyleData (style);
        EXPECT_GT (r.getStyleData().fontSize, 0.0f);   // unusable sizes fall back to the default
        r.setNewText (page);

        juce::Component target;
        target.setSize (300, 2000);
        r.setTargetComponent (&target);
        r.getHeightForWidth (300.0f);
        r.updateCreatedComponents();

        for (auto* c : target.getChildren())
            EXPECT_GE (c->getHeight(), 0) << size;

        const auto hits = r.getSearchResultAreas ("ab");
        EXPECT_FALSE (hits.isEmpty()) << size;

        // The cap applies to each element separately, not to the page as a whole.
        for (auto* e : r.getElements())
            EXPECT_LE (e->searchMatches.getNumRectangles(), MarkdownParser::Element::maxSearchHits);

        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        r.draw (g, { 0.0f, 0.0f, 300.0f, 200.0f });
        // Detaches the target before the scope ends, because it is destroyed ahead of the renderer
        // that was declared first.
        r.setTargetComponent (nullptr);
    }
}

// A minimal link record. copyLinkAreas accepts this local type, so it needs just a range to match
// and an area to fill in.
struct SearchTestLink
{
    juce::Rectangle<float> area;
    juce::Range<int> range;
};

TEST (MarkdownLinkAreas, FirstMatchingRecordTakesTheArea)
{
    juce::AttributedString s;
    s.append ("see ", juce::Font (14.0f), juce::Colours::white);
    juce::Font underlined (14.0f);
    // The underline is the only difference between the two runs, and it is what makes the layout
    // report "here" as its single link area.
    underlined.setUnderline (true);
    s.append ("here", underlined, juce::Colours::white);

    MarkdownLayout l (s, 300.0f, searchFixedWidth);
    ASSERT_EQ (l.linkAreas.size(), 1);

    juce::Array<SearchTestLink> links;
    // "here" covers characters 4 to 8. The first record does not match, the second takes the area
    // moved down by 7, and the duplicate stays empty because an area is given out once.
    for (auto r : { juce::Range<int> (0, 3), juce::Range<int> (4, 8), juce::Range<int> (4, 8) })
        links.add ({ {}, r });
    l.copyLinkAreas (links, 7.0f);

    EXPECT_TRUE (links[0].area.isEmpty());
    EXPECT_EQ (links[1].area, l.linkAreas[0].area.translated (0.0f, 7.0f));
    EXPECT_TRUE (links[2].area.isEmpty());
}
} // namespace
} // namespace quor
