/*
 * Checks the editor's line store without an editor around it: makeStore builds one by hand from a
 * font, a cell size and a width limit. The tests store lines with set, insert or insertLines, then
 * read back the text, the wrapping in each entry, the tokens and the glyphs. Visual columns are
 * compared with the output of the external program expand as well as with fixed tables. The tests
 * need JetBrains Mono installed, and no state passes from one test to the next.
 */
#include "CodeEditorTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "tools/text/Utf8.h"

#include <cstring>
#include <utility>

namespace
{
using namespace mcl;

// Ends each line with a newline, lets expand replace the tabs with stops every 4 columns and
// returns what it printed. The result of runProgram is not looked at here, so a caller has to
// compare the number of lines to notice that nothing ran.
juce::String runExpand (const juce::StringArray& lines)
{
    const auto input = juce::File::createTempFile ("expand-input.txt");
    input.replaceWithText (lines.joinIntoString ("\n") + "\n");

    juce::String output;
    quor::test::runProgram ({ "expand", "-t", "4", input.getFullPathName() }, &output);

    input.deleteFile();
    return output;
}

// The cell width is passed in instead of being measured, so that a test can give zero, negative or
// NaN widths; the height comes from the font. maxLineWidth is in pixels, and -1 turns wrapping
// off.
GlyphArrangementArray makeStore (float cellWidth, int maxLineWidth)
{
    GlyphArrangementArray store;
    store.font = mcl::test::loadJetBrainsMono (15.0f);
    store.cellBounds = { 0.0f, 0.0f, cellWidth, store.font.getHeight() };
    store.maxLineWidth = maxLineWidth;
    return store;
}

TEST (CodeEditorLineStore, VisualColumnsMatchCoreutilsExpand)
{
    // A fixed seed gives the same 200 lines on every run, so a failure can be repeated.
    juce::Random random (4711);
    juce::StringArray prefixes;
    const char alphabet[] = "ab \txyz\t(";

    for (int i = 0; i < 200; ++i)
    {
        juce::String line;
        const auto length = random.nextInt (40);

        // The array has nine characters plus its terminating zero; nextInt (9) yields 0 to 8 and
        // so never picks the zero. The tab is in there twice, which makes it twice as likely as
        // the others.
        for (int c = 0; c < length; ++c)
            line << juce::String::charToString ((juce::juce_wchar) alphabet[random.nextInt (9)]);

        // A trailing blank would be trimmed by nobody, but keep lines visible in failures.
        prefixes.add (line + "|");
    }

    // Without trimEnd the last newline would count as one more, empty line. The bar at the end of
    // the last line keeps its own blanks from being trimmed too.
    const auto expanded = juce::StringArray::fromLines (runExpand (prefixes).trimEnd());
    ASSERT_EQ (expanded.size(), prefixes.size()) << "expand -t 4 did not run";

    for (int i = 0; i < prefixes.size(); ++i)
    {
        const auto& line = prefixes[i];
        // expand leaves no tabs and the alphabet is plain ASCII, so the length of its output is
        // the column after the last character. Leaving out the bar must give exactly one column
        // less.
        EXPECT_EQ (getVisualColumn (line, -1), expanded[i].length()) << line;
        EXPECT_EQ (getVisualColumn (line, line.length() - 1), expanded[i].length() - 1) << line;
    }
}

TEST (CodeEditorLineStore, TabStopsAndCharacterCounts)
{
    struct Case { const char* utf8; int count; int column; };
    const Case cases[] = {
        { "a\tb", -1, 5 },          // the tab goes from column 1 to 4
        { "\tx", 1, 4 },
        { "\t\t", -1, 8 },
        { "abcd\t", -1, 8 },        // a tab on a stop still advances a whole stop
        { "abc", 99, 3 },           // past the end counts the whole line
        { "", -1, 0 },
        { "\xc3\xa4\xf0\x9f\x98\x80x", -1, 3 }, // non-ASCII and astral characters are one column each
    };

    for (const auto& c : cases)
        EXPECT_EQ (getVisualColumn (juce::String::fromUTF8 (c.utf8), c.count), c.column) << c.utf8;

    // A column that is already a stop is its own next stop: 4 stays 4. This differs from what a
    // tab character does there, as "abcd\t" above goes from 4 to 8.
    const std::pair<int, int> stops[] = { { 0, 0 }, { 1, 4 }, { 4, 4 }, { 5, 8 }, { 8, 8 } };

    for (auto [column, stop] : stops)
        EXPECT_EQ (nextTabStop (column), stop) << column;
}

TEST (CodeEditorLineStore, WrappingFollowsTheMaximumWidth)
{
    const auto font = mcl::test::loadJetBrainsMono (15.0f);
    ASSERT_TRUE (font.getTypefacePtr() != nullptr) << "install fonts-jetbrains-mono";
    const auto w = font.getStringWidthFloat (" ");
    // Rounding to whole pixels can put the limit a fraction below ten cells, and ten characters
    // must still fit in one row.
    const auto tenColumns = juce::roundToInt (w * 10.0f);

    struct Case { int maxLineWidth; int length; bool wrapped; int rows; };
    const Case cases[] = {
        { -1, 1000, false, 1 },
        { tenColumns, 10, false, 1 },    // exactly maxColumns stays one row
        { tenColumns, 11, true, 2 },     // one more wraps
        { tenColumns, 0, false, 1 },
    };

    for (const auto& c : cases)
    {
        auto store = makeStore (w, c.maxLineWidth);
        store.set (0, juce::String::repeatedString ("a", c.length));
        auto* e = store.getEntry (0);
        EXPECT_EQ (e->wrapped, c.wrapped) << c.maxLineWidth << " " << c.length;
        EXPECT_EQ (e->columnsPerRow.size(), c.rows) << c.maxLineWidth << " " << c.length;
        EXPECT_FLOAT_EQ (e->height, (float) c.rows * font.getHeight());
    }
}

TEST (CodeEditorLineStore, ZeroCellWidthNeverWrapsAndKeepsOneRow)
{
    // Dividing the limit by such a width gives no usable number of columns. NaN needs its own case
    // because every ordered comparison with it is false, so a test for width <= 0 lets it through.
    for (float cellWidth : { 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto store = makeStore (cellWidth, 100);
        store.set (0, juce::String::repeatedString ("word ", 100));
        EXPECT_FALSE (store.getEntry (0)->wrapped);
        EXPECT_EQ (store.getEntry (0)->columnsPerRow.size(), 1);
    }
}

TEST (CodeEditorLineStore, LineBreaksAreStrippedAndOutOfRangeLinesAnswerDefaults)
{
    auto store = makeStore (9.0f, -1);
    store.set (0, "one\r\n");
    store.insert (0, "\r\nzero\n");
    store.set (5, "appended");
    store.set (-1, "ignored");

    ASSERT_EQ (store.size(), 3);
    EXPECT_EQ (store.getString (0), "zero");
    EXPECT_EQ (store.getString (1), "one");
    EXPECT_EQ (store.getString (2), "appended");
    EXPECT_EQ (store.getString (7), juce::String());
    EXPECT_EQ (store.getString (-2), juce::String());

    // The caller's default is returned only for a line that does not exist; a column outside an
    // existing line gives token 0.
    EXPECT_EQ (store.getToken (9, 0, -7), -7);
    EXPECT_EQ (store.getToken (0, 99, -7), 0);
    EXPECT_EQ (store.getToken (0, -1, -7), 0);

    // These calls return nothing to compare; the test asks only that they come back for lines
    // outside the store.
    store.ensureValid (-4);
    store.ensureValid (40);
    store.clearTokens (40);
    EXPECT_TRUE (store.getGlyphs (40, 0.0f, -1, {}, false).getNumGlyphs() == 0);
    // The last argument asks for the space after the text, which even a missing line supplies as
    // its single glyph.
    EXPECT_EQ (store.getGlyphs (40, 0.0f, -1, {}, true).getNumGlyphs(), 1);
}

TEST (CodeEditorLineStore, TokensFollowTheSelectionAndGlyphsFilterByToken)
{
    auto store = makeStore (9.0f, -1);
    store.set (0, "abcdef");
    store.set (1, "ghij");

    const Selection reversed (Selection ({ 1, 2 }, { 0, 3 }), 4); // caret after anchor: oriented inside
    store.applyTokens (0, reversed);
    store.applyTokens (1, reversed);

    const int expected0[] = { 0, 0, 0, 4, 4, 4 };
    const int expected1[] = { 4, 4, 0, 0 };

    for (int c = 0; c < 6; ++c)
        EXPECT_EQ (store.getToken (0, c, -1), expected0[c]) << c;

    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (store.getToken (1, c, -1), expected1[c]) << c;

    EXPECT_TRUE (store.hasToken (1, 4));
    EXPECT_FALSE (store.hasToken (1, 5));

    auto glyphs = store.getGlyphs (0, 20.0f, 4, {}, false);
    ASSERT_EQ (glyphs.getNumGlyphs(), 3);
    EXPECT_EQ (glyphs.getGlyph (0).getCharacter(), 'd');
    EXPECT_FLOAT_EQ (glyphs.getGlyph (0).getBaselineY(), 20.0f);
    // The first glyph is d at column 3, so its left edge lies three cells after the offset of 6.
    EXPECT_NEAR (glyphs.getGlyph (0).getLeft(), 6.0f + 3.0f * store.font.getStringWidthFloat (" "), 0.01f);

    store.clearTokens (0);
    EXPECT_FALSE (store.hasToken (0, 4));
}

TEST (CodeEditorLineStore, HugeLinesAndDocumentsStayOnTheCharacterGrid)
{
    auto store = makeStore (9.0f, -1);
    const auto longLine = juce::String::repeatedString ("x\t", 50000);

    for (int i = 0; i < 100000; ++i)
        store.set (i, i == 500 ? longLine : juce::String ("line"));

    EXPECT_EQ (store.size(), 100000);
    // Each "x\t" fills one stop of 4 columns, so 50,000 of them make 200,000 columns, all in row 0
    // because wrapping is off.
    EXPECT_EQ (store.getEntry (500)->columnsPerRow[0], getVisualColumn (longLine, -1));

    // Measuring never builds glyphs; only a drawn line gets them.
    EXPECT_FALSE (store.getEntry (500)->glyphsReady);
    EXPECT_EQ (store.getEntry (500)->glyphs.getNumGlyphs(), 0);
    store.getGlyphs (3, 0.0f, -1, {}, false);
    EXPECT_TRUE (store.getEntry (3)->glyphsReady);
    EXPECT_FALSE (store.getEntry (4)->glyphsReady);
}

} // namespace

TEST (CodeEditorLineStore, EveryWayALineComesInKnowsWhetherItsBytesAreWellFormed)
{
    // The search reads the entry's answer instead of checking each line's bytes again: it
    // must be right whichever way the line came in, and follow a line that is set anew.
    const auto bytes = [] (const char* b) { return juce::String::fromUTF8 (b); };
    const std::pair<juce::String, bool> texts[] = {
        { "plain ascii", true },
        { "", true },
        { bytes ("\xc3\xa4 \xf0\x9d\x84\x9e \xe2\x82\xac"), true },
        { bytes ("lone \xaf continuation"), false },
        { bytes ("overlong \xc0\xaf"), false },
        { bytes ("cut \xe2\x82"), false },
        { bytes ("surrogate \xed\xa0\x80"), false },
        { bytes ("\xc3\xaf\xaf stray after a sequence"), false },
        { bytes ("ends on a lead \xc3"), false },
    };

    for (const auto& [text, wellFormed] : texts)
    {
        // The bytes are shown in hex because malformed text would not print readably.
        SCOPED_TRACE (juce::String::toHexString (text.toRawUTF8(), (int) std::strlen (text.toRawUTF8())));
        ASSERT_EQ (quor::utf8::isValid (text.toRawUTF8(), std::strlen (text.toRawUTF8())), wellFormed) << "the table's own claim";

        auto store = makeStore (9.0f, -1);
        store.set (0, text);
        store.insert (0, text);
        store.insertLines (1, { text, text + "\r\n" });
        ASSERT_EQ (store.size(), 4);

        // Line 2 came in with a line end, which the store strips by re-encoding the text's
        // characters: its bytes may be well-formed where the text's were not. The answer
        // always tells the stored bytes.
        for (int line = 0; line < store.size(); ++line)
        {
            const auto* stored = store.getString (line).toRawUTF8();
            EXPECT_EQ (store.getEntry (line)->isWellFormed(), quor::utf8::isValid (stored, std::strlen (stored))) << "line " << line;

            if (line != 2)
            {
                EXPECT_EQ (store.getEntry (line)->isWellFormed(), wellFormed) << "line " << line;
            }
        }

        // The new text is of the opposite kind, so an answer kept from the old text would fail in
        // both directions.
        store.set (0, wellFormed ? bytes ("now \xaf not") : juce::String ("now fine"));
        EXPECT_EQ (store.getEntry (0)->isWellFormed(), ! wellFormed) << "a line set anew";
    }
}
