// The line store on long lines: columns found from the line's marks agree with a walk from
// the line's start, and a clipped line lays out only the characters near the clip, each
// glyph on its cell of the character grid.
#include "CodeEditorTestSupport.h"

namespace
{
using namespace mcl;

GlyphArrangementArray makeStore()
{
    GlyphArrangementArray store;
    store.font = mcl::test::loadJetBrainsMono (15.0f);
    store.cellBounds = { 0.0f, 0.0f, store.font.getStringWidthFloat (" "), store.font.getHeight() };
    return store;
}

/** Lines around the mark stride, with tabs and characters of two, three and four bytes. */
juce::StringArray sampleLines()
{
    const auto unit = juce::String::fromUTF8 ("a\tb\xc3\xa4 \xe2\x82\xac\xf0\x9f\x98\x80\t\tcd");
    juce::StringArray lines { "", "x", "\t" };

    for (int length : { 255, 256, 257, 511, 600, 1030 })
        lines.add (juce::String::repeatedString (unit, length / unit.length() + 1).substring (0, length));

    return lines;
}

/** The visual column before every character and after the last, each walked from the start. */
juce::Array<int> columnsFromTheStart (const juce::String& s)
{
    juce::Array<int> columns;

    for (int i = 0; i <= s.length(); ++i)
        columns.add (getVisualColumn (s, i));

    return columns;
}

TEST (CodeEditorLineStore, MarkedColumnsMatchAWalkFromTheLineStart)
{
    for (const auto& s : sampleLines())
    {
        auto store = makeStore();
        store.set (0, s);
        const auto& e = *store.getEntry (0);
        const auto columns = columnsFromTheStart (s);
        const auto n = s.length();

        EXPECT_EQ (e.getVisualColumnOf (-1), columns.getLast()) << n;

        for (int i = 0; i <= n + 2; ++i)
            ASSERT_EQ (e.getVisualColumnOf (i), columns[juce::jmin (i, n)]) << n << " at " << i;

        for (int v = -1; v <= columns.getLast() + 3; ++v)
        {
            int expected = n;

            for (int i = 0; i <= n; ++i)
                if (columns[i] >= v) { expected = i; break; }

            ASSERT_EQ (e.getCharacterAtVisualColumn (v), expected) << n << " column " << v;
        }

        for (float x = -1.0f; x <= (float) columns.getLast() + 2.0f; x += 0.5f)
        {
            int expected = n;

            for (int i = 0; i < n; ++i)
                if (x < (float) columns[i + 1]) { expected = i; break; }

            ASSERT_EQ (e.getCharacterUnder (x), expected) << n << " x " << x;
        }
    }
}

TEST (CodeEditorLineStore, ClippedGlyphsOfALineSitOnItsGridCells)
{
    auto store = makeStore();
    const auto s = sampleLines()[8]; // 1,030 characters
    store.set (0, s);
    store.applyTokens (0, Selection (Selection ({ 0, 100 }, { 0, 700 }), 2)); // a bold token
    store.applyTokens (0, Selection (Selection ({ 0, 300 }, { 0, 400 }), 5));

    const auto w = store.cellBounds.getWidth();
    const auto columns = columnsFromTheStart (s);
    const auto end = (float) columns.getLast() * w;

    struct Case { float start, end; int token; bool withSpace; };
    const Case cases[] = {
        { 0.0f, 300.0f, -1, false },             // the line's start
        { 2000.0f, 2400.0f, -1, false },         // inside
        { 2000.0f, 4000.0f, 2, false },          // one token, bold
        { 2000.0f, 4000.0f, 5, false },
        { end - 200.0f, end + 300.0f, -1, true }, // the end, with the space after it
        { end + 500.0f, end + 900.0f, -1, true }, // right of the text
        { -300.0f, 20.0f, -1, false },            // left of it
    };

    for (const auto& c : cases)
    {
        auto glyphs = store.getGlyphs (0, 30.0f, c.token, { c.start, c.end }, c.withSpace);
        const auto lowest = c.start - w, highest = juce::jmax (c.end + w, lowest);
        int k = 0;

        for (int i = 0; i < s.length() + (c.withSpace ? 1 : 0); ++i)
        {
            const auto right = (float) columns[i] * w + 6.0f + w;
            const auto token = i < s.length() ? store.getToken (0, i, -1) : 0;

            if ((c.token != -1 && token != c.token) || right < lowest || right >= highest)
                continue;

            ASSERT_LT (k, glyphs.getNumGlyphs()) << c.start << " character " << i;
            const auto& g = glyphs.getGlyph (k++);
            EXPECT_EQ (g.getCharacter(), i < s.length() ? s[i] : (juce::juce_wchar) ' ') << c.start << " character " << i;
            EXPECT_NEAR (g.getLeft(), (float) columns[i] * w + 6.0f, 1e-3f) << c.start << " character " << i;
            EXPECT_FLOAT_EQ (g.getBaselineY(), 30.0f);
        }

        EXPECT_EQ (glyphs.getNumGlyphs(), k) << c.start;
    }

    // Nothing clipped: the whole line's glyphs.
    EXPECT_EQ (store.getGlyphs (0, 0.0f, -1, {}, false).getNumGlyphs(), s.length());
}

} // namespace
