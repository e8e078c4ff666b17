/*
 * Checks how styled text is broken into lines and sorted into normal text, code and links, each
 * with its own glyphs or areas. Most tests build the text from runs of text and font, lay it out
 * at a width, and read glyph positions back. Wrapping tests pass in their own width measure, so
 * where a line breaks does not depend on real font metrics.
 */
#include "tools/markdown/MarkdownLayout.h"
#include "quor_test/ThreadCpuTime.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
const juce::Font font ("Lato", 20.0f, juce::Font::plain);

juce::AttributedString textOf (std::initializer_list<std::pair<const char*, juce::Font>> runs)
{
    juce::AttributedString s;

    for (const auto& [t, f] : runs)
        s.append (t, f, juce::Colours::white);

    return s;
}

// A measure that makes only the named word too wide to fit.
MarkdownLayout::StringWidthFunction tooWide (const juce::String& word)
{
    // The word is captured by value, so the measure stays valid after the argument is gone. With a
    // limit of 100, only this word (1000) overflows; all others count as 0.
    return [word] (const juce::Font&, const juce::String& w) { return w == word ? 1000.0f : 0.0f; };
}

TEST (MarkdownLayout, EmptyForNoWidth)
{
    // NaN needs its own case because every ordering comparison with it is false, so a plain test
    // for w <= 0 would let it through.
    for (float w : { 0.0f, -10.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        MarkdownLayout l (textOf ({ { "some text", font } }), w);
        EXPECT_EQ (l.normalText.getNumGlyphs(), 0);
        EXPECT_TRUE (l.codeBoxes.isEmpty());
        EXPECT_EQ (l.getHeight(), 0.0f);
    }
}

TEST (MarkdownLayout, WrapsAfterWhiteSpaceOnly)
{
    MarkdownLayout wrapped (textOf ({ { "aaa bbb", font } }), 100.0f, tooWide ("bbb"));
    // The space keeps its glyph: a is 0 to 2, the space 3, and the first b is 4. That b starts the
    // second line, at the same left edge of 2 as the first line and 30 lower.
    ASSERT_EQ (wrapped.normalText.getNumGlyphs(), 7);
    const auto& b = wrapped.normalText.getGlyph (4);
    EXPECT_EQ (b.getCharacter(), 'b');
    EXPECT_FLOAT_EQ (b.getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (b.getBaselineY(), 30.0f);
    EXPECT_FLOAT_EQ (wrapped.normalText.getGlyph (0).getLeft(), 2.0f);
    EXPECT_FLOAT_EQ (wrapped.normalText.getGlyph (0).getBaselineY(), 0.0f);

    // a word that is too wide but has no white space before it stays on its line
    MarkdownLayout single (textOf ({ { "abcdef", font } }), 10.0f, [] (const juce::Font&, const juce::String&) { return 1000.0f; });
    for (int i = 0; i < single.normalText.getNumGlyphs(); ++i)
        EXPECT_EQ (single.normalText.getGlyph (i).getBaselineY(), 0.0f);

    // the flag survives from run to run: the second run breaks before its first letter
    MarkdownLayout runs (textOf ({ { "a ", font }, { "bcd", font } }), 100.0f, tooWide ("bcd"));
    ASSERT_EQ (runs.normalText.getNumGlyphs(), 5);
    EXPECT_FLOAT_EQ (runs.normalText.getGlyph (2).getBaselineY(), 30.0f);
    EXPECT_FLOAT_EQ (runs.normalText.getGlyph (2).getLeft(), 2.0f);
}

TEST (MarkdownLayout, LineFeedBreaksWithoutAGlyph)
{
    MarkdownLayout l (textOf ({ { "a\nb", font } }), 500.0f);
    ASSERT_EQ (l.normalText.getNumGlyphs(), 2);
    EXPECT_FLOAT_EQ (l.normalText.getGlyph (1).getBaselineY(), 30.0f);
    EXPECT_FLOAT_EQ (l.normalText.getGlyph (1).getLeft(), 2.0f);
    // One line step of 30 plus ascent and descent, which together make the font height of 20, so
    // about 50.
    EXPECT_NEAR (l.getHeight(), 30.0f + font.getDescent() + font.getAscent(), 0.5f);
}

TEST (MarkdownLayout, RunsStartTwoPixelsFurther)
{
    MarkdownLayout l (textOf ({ { "ab", font }, { "cd", font.boldened() } }), 500.0f);
    ASSERT_EQ (l.normalText.getNumGlyphs(), 4);
    EXPECT_NEAR (l.normalText.getGlyph (2).getLeft(), l.normalText.getGlyph (1).getRight() + 2.0f, 1.0e-4);
}

TEST (MarkdownLayout, CodeLinksAndTheirAreas)
{
    // All runs share one colour, so only the font tells them apart: the Consolas name marks code
    // and the underline marks a link.
    auto code = juce::Font ("Consolas", 14.0f, juce::Font::plain).withHeight (18.0f);
    auto codeLink = code;
    codeLink.setUnderline (true);
    auto link = font;
    link.setUnderline (true);

    MarkdownLayout l (textOf ({ { "see ", font }, { "x()", codeLink }, { " and ", font }, { "page", link }, { " then ", font }, { "y", code } }), 800.0f);

    ASSERT_EQ (l.linkAreas.size(), 2);
    // Ranges count characters over the whole text and exclude their end: "see " fills 0 to 3, so
    // "x()" is 4 to 6, and "page" is 12 to 15.
    EXPECT_EQ (l.linkAreas[0].range, juce::Range<int> (4, 7));
    EXPECT_EQ (l.linkAreas[1].range, juce::Range<int> (12, 16));
    EXPECT_EQ (l.linkTexts.size(), 2);
    EXPECT_EQ (l.linkTexts[0].getNumGlyphs(), 3);
    // Only "y" is counted here; the glyphs of the linked code "x()" are in linkTexts, though it
    // still gets a code box.
    EXPECT_EQ (l.codeText.getNumGlyphs(), 1);
    EXPECT_TRUE (l.codeBoxes.intersects (l.linkAreas[0].area));
    EXPECT_FALSE (l.codeBoxes.intersects (l.linkAreas[1].area));

    struct Link { juce::Range<int> range; juce::Rectangle<float> area; };
    // Holds only the second link, so its area must be found by range and not by index; the 10 is
    // added to y.
    juce::Array<Link> links { Link { { 12, 16 }, {} } };
    l.copyLinkAreas (links, 10.0f);
    EXPECT_EQ (links[0].area, l.linkAreas[1].area.translated (0.0f, 10.0f));

    // Moves a copy, so l keeps the positions to compare with.
    auto moved = l;
    moved.translateX (5.0f);
    moved.translateY (7.0f);
    EXPECT_EQ (moved.linkAreas[1].area, l.linkAreas[1].area.translated (5.0f, 7.0f));
    EXPECT_FLOAT_EQ (moved.normalText.getGlyph (0).getLeft(), l.normalText.getGlyph (0).getLeft() + 5.0f);
    EXPECT_EQ (moved.codeBoxes.getBounds(), l.codeBoxes.getBounds().translated (5.0f, 7.0f));
}

TEST (MarkdownLayout, LongWordsDoNotHang)
{
    const auto word = juce::String::repeatedString ("x", 100000);
    std::unique_ptr<MarkdownLayout> l;
    EXPECT_LT (quor::test::threadSecondsFor ([&] { l = std::make_unique<MarkdownLayout> (textOf ({ { "a ", font }, { word.toRawUTF8(), font } }), 300.0f); }),
               5.0 * quor::test::sanitizerTimeFactor);
    // Two glyphs for "a " and 100000 for the word: nothing is dropped, although the word is far
    // wider than 300.
    EXPECT_EQ (l->normalText.getNumGlyphs(), 100002);
}

} // namespace
} // namespace quor
