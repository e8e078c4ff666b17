/*
 * Checks where a TextDocument puts lines, rows and cells, and how it turns points in pixels back
 * into text positions. A fixture loads a text into a code document and a TextDocument that follows
 * it; a test compares the answers with numbers worked out from the cell width, the font height,
 * the 6 pixel inset and tab stops of 4 columns. Text positions are points too, with the line in x
 * and the column in y. Further tests edit by transaction or directly in the code document, and
 * check that line store, line tops and carets follow.
 */
#include "CodeEditorTestSupport.h"

namespace
{
using namespace mcl;
using mcl::test::EditorFixture;
using LP = TextDocument::LinePoint;

// No line feed follows the last line, so count is also the number of lines in the result.
juce::String numberedLines (int count)
{
    juce::StringArray text;

    for (int i = 0; i < count; ++i)
        text.add ("line " + juce::String (i));

    return text.joinIntoString ("\n");
}

TEST (CodeEditorDocument, CellIsTheFontAdvanceOfJetBrainsMono)
{
    EditorFixture f ("abc");
    // M and i differ widely in a proportional font, so equal advances for both show that one cell
    // width fits. Measuring ten glyphs and dividing keeps the rounding of a single one small.
    const auto font = f.doc->getFont();
    ASSERT_TRUE (font.getTypefacePtr() != nullptr) << "install fonts-jetbrains-mono";
    EXPECT_EQ (font.getTypefaceName(), "JetBrains Mono");

    // A monospaced font: every glyph advances by the cell width.
    EXPECT_NEAR (f.cellWidth(), font.getStringWidthFloat ("MMMMMMMMMM") / 10.0f, 1e-3f);
    EXPECT_NEAR (f.cellWidth(), font.getStringWidthFloat ("iiiiiiiiii") / 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ (f.doc->getCellBounds().getHeight(), font.getHeight());
}

TEST (CodeEditorDocument, FoldedLinesTakeNoHeight)
{
    EditorFixture f (numberedLines (8), 15.0f, 1.5f);
    auto& code = f.code;
    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (code, { 2, 5 }));
    f.doc->getFoldableLineRangeTree().setRanges (roots);
    f.doc->getFoldableLineRangeTree().toggleFoldAt (2);

    // There is one top more than there are lines, the last being the bottom of the text. With a
    // line height of 18.75, tops 3 to 6 are all 56.25, top 7 is 75 and the bottom is 93.75.
    const auto& tops = f.doc->getLineTops();
    ASSERT_EQ (tops.size(), 9);
    const auto lineHeight = 15.0f + 0.25f * 15.0f; // entry height + cell gap

    for (int i = 0; i <= 3; ++i)
        EXPECT_FLOAT_EQ (tops[i], (float) i * lineHeight) << i;

    EXPECT_FLOAT_EQ (tops[4], tops[3]);
    EXPECT_FLOAT_EQ (tops[5], tops[3]);
    EXPECT_FLOAT_EQ (tops[6], tops[3]);
    EXPECT_FLOAT_EQ (tops[7], tops[6] + lineHeight);
    EXPECT_FLOAT_EQ (tops[8], 5.0f * lineHeight);

    EXPECT_FLOAT_EQ (f.doc->getLineY (1, LP::textTop), lineHeight + 0.25f * 15.0f);
    EXPECT_FLOAT_EQ (f.doc->getLineY (1, LP::baseline), f.doc->getLineY (1, LP::textTop) + f.doc->getFont().getAscent());
    EXPECT_FLOAT_EQ (f.doc->getLineY (-4, LP::top), 0.0f);
    EXPECT_FLOAT_EQ (f.doc->getLineY (99, LP::top), tops.getLast());
}

TEST (CodeEditorDocument, PositionAtCellPositionRoundTripsOnPlainLines)
{
    EditorFixture f (juce::String::fromUTF8 ("int x = 0;\n\n  return foo (bar, 3);\n\xc3\xa4\xc3\xb6 umlauts\n}"));

    for (int line = 0; line < f.doc->getNumLines(); ++line)
    {
        for (int column = 0; column <= f.doc->getLineLength (line); ++column)
        {
            const juce::Point<int> p (line, column);
            EXPECT_EQ (f.doc->getPositionAt (f.doc->getCellPosition (p)), p) << line << ":" << column;
        }
    }
}

TEST (CodeEditorDocument, CellsOfTabsAndWrappedRows)
{
    EditorFixture f ("a\tb\n" + juce::String::repeatedString ("x", 25) + "\nshort");
    const auto w = f.cellWidth();
    const auto h = f.doc->getFontHeight();

    struct Case { int line, column; float x, yInRows; };
    // In cells after the inset: a takes cell 0, the tab in cell 1 runs to the next multiple of 4,
    // b starts at cell 4 and the line ends at cell 5.
    const Case unwrapped[] = {
        { 0, 0, 6.0f, 0 },
        { 0, 1, 6.0f + w, 0 },       // the tab cell
        { 0, 2, 6.0f + 4 * w, 0 },   // after the tab: column 4
        { 0, 3, 6.0f + 5 * w, 0 },   // end of line
        { 0, 99, 6.0f + 5 * w, 0 },  // clamped to the end
        { -3, 0, 6.0f, 0 },          // clamped to line 0
    };

    for (const auto& c : unwrapped)
    {
        const auto r = f.doc->getCellRect ({ c.line, c.column }, 2);
        EXPECT_NEAR (r.getX(), c.x, 1e-3f) << c.line << ":" << c.column;
        EXPECT_NEAR (r.getY(), f.doc->getLineY (juce::jmax (0, c.line), LP::top), 1e-3f);
    }

    EXPECT_NEAR (f.doc->getCellRect ({ 0, 1 }, 2).getWidth(), 3 * w, 1e-3f); // a tab at column 1 spans to 4

    // From here on lines wrap, so tops have to be read again. The 25 characters need three rows
    // whether nine or ten fit in one (9 + 9 + 7 or 10 + 10 + 5).
    f.doc->setMaxLineWidth (juce::roundToInt (w * 10.0f));
    ASSERT_EQ (f.doc->getNumRowsOfLine (1), 3);
    EXPECT_EQ (f.doc->getNumRowsOfLine (0), 1);
    EXPECT_EQ (f.doc->getNumRowsOfLine (77), 1);

    const auto top = f.doc->getLineY (1, LP::top);
    const auto& rows = f.doc->getLineStore().getEntry (1)->columnsPerRow;
    // Read back instead of assumed to be 10, because the wrap width was rounded to whole pixels.
    // The column with this number opens the second row; it does not close the first.
    const auto firstRowColumns = rows[0];
    const std::pair<int, juce::Point<float>> wrapped[] = {
        { 0, { 6.0f, top } },
        { firstRowColumns - 1, { 6.0f + (float) (firstRowColumns - 1) * w, top } },
        { firstRowColumns, { 6.0f, top + h } },
        { firstRowColumns + 2, { 6.0f + 2 * w, top + h } },
    };

    for (auto [column, expected] : wrapped)
    {
        const auto r = f.doc->getCellRect ({ 1, column }, 2);
        EXPECT_NEAR (r.getX(), expected.x, 1e-3f) << column;
        EXPECT_NEAR (r.getY(), expected.y, 1e-3f) << column;
    }

    // Line 2 moves down by the two extra rows of line 1.
    EXPECT_FLOAT_EQ (f.doc->getLineY (2, LP::top), f.doc->getLineY (1, LP::top) + 3 * h);

    // A wrapped row keeps its position round trip too.
    const juce::Point<int> second (1, firstRowColumns + 2);
    // The centre of the cell is used so that rounding at a cell or row border cannot decide the
    // answer.
    EXPECT_EQ (f.doc->getPositionAt (f.doc->getCellRect (second, 2).getCentre()), second);
}

TEST (CodeEditorDocument, PointsOutsideTheText)
{
    EditorFixture f ("first\n    second\nlast line");
    const auto w = f.cellWidth();
    const auto lineTwoY = f.doc->getLineY (1, LP::baseline);

    // Below the last line the answer is the end of the text; beside a line only the column is
    // clamped.
    EXPECT_EQ (f.doc->getPositionAt ({ 50.0f, 10000.0f }), juce::Point<int> (2, 9)); // below: end of last line
    EXPECT_EQ (f.doc->getPositionAt ({ -200.0f, lineTwoY }), juce::Point<int> (1, 0)); // left: column 0
    EXPECT_EQ (f.doc->getPositionAt ({ 6.0f + 500 * w, lineTwoY }), juce::Point<int> (1, 10)); // right: line end

    // An emptied code document has no lines at all, not one empty line, so there is no last line
    // to clamp to and the origin is the answer.
    f.code.replaceAllContent ({});
    ASSERT_EQ (f.doc->getNumLines(), 0);
    EXPECT_EQ (f.doc->getPositionAt ({ 10.0f, 10.0f }), juce::Point<int>());
    EXPECT_EQ (f.doc->getPositionAt ({ 10.0f, 1000.0f }), juce::Point<int>());
}

TEST (CodeEditorDocument, ZeroFontHeightGivesOneRow)
{
    EditorFixture f ("abc\ndef");
    // At height 0 a division by a cell or row size could give infinity or NaN. The row count has
    // to stay 1 and the baseline finite; only the line of the hit is checked, not its column.
    f.doc->setFont (f.doc->getFont().withHeight (0.0f));
    f.doc->setMaxLineWidth (10);
    EXPECT_EQ (f.doc->getNumRowsOfLine (0), 1);
    EXPECT_TRUE (std::isfinite (f.doc->getLineY (1, LP::baseline)));
    EXPECT_EQ (f.doc->getPositionAt ({ 0.0f, 0.0f }).x, 0);
}

TEST (CodeEditorDocument, OutOfRangeQueriesAnswerTheirDefaults)
{
    EditorFixture f ("ab\ncd");

    struct Case { juce::Point<int> p; juce::juce_wchar c; };
    // At or past a line's end, and on lines past the last, the answer is a line feed; a negative
    // line or column gives 0.
    const Case characters[] = {
        { { 0, 0 }, 'a' }, { { 0, 2 }, '\n' }, { { 0, 40 }, '\n' }, { { 2, 0 }, '\n' },
        { { 9, 3 }, '\n' }, { { -1, 0 }, 0 }, { { 0, -1 }, 0 },
    };

    for (const auto& c : characters)
        EXPECT_EQ (f.doc->getCharacterAt (c.p), c.c) << c.p.toString();

    EXPECT_EQ (f.doc->getLineLength (-1), 0);
    EXPECT_EQ (f.doc->getLineLength (7), 0);
    EXPECT_EQ (f.doc->getCellRectangles (5, { 0, 3 }, 2).getNumRectangles(), 1);
    EXPECT_EQ (f.doc->getLinesInArea ({ 0.0f, -50.0f, 100.0f, 20.0f }).getStart(), 0);
    EXPECT_LE (f.doc->getLinesInArea ({ 0.0f, 5000.0f, 100.0f, 20.0f }).getEnd(), f.doc->getNumLines());
    EXPECT_EQ (f.doc->getSelection (-1), Selection());
    EXPECT_EQ (f.doc->getSelection (8), Selection());
    // The end is clamped to the text, but a line feed still closes the last line, in step with the
    // line feed that getCharacterAt gives there.
    EXPECT_EQ (f.doc->getSelectionContent (Selection ({ 0, 1 }, { 8, 8 })), "b\ncd\n");
}

TEST (CodeEditorDocument, SelectionContentIsTheTextBetweenItsEnds)
{
    // Against JUCE's own code document holding the same text: one line, several, whole lines,
    // empty lines, characters of several bytes, either direction, and a span of many lines.
    const juce::String text = juce::String::fromUTF8 ("first line\n\nthird \xc3\xa4\xe2\x82\xac\xf0\x9f\x8e\xb5 line\n\nlast") + "\n" + numberedLines (3000);
    EditorFixture f (text);

    struct Case
    {
        juce::Point<int> from, to;
    };

    const Case cases[] = {
        { { 0, 0 }, { 0, 5 } },   { { 0, 6 }, { 0, 10 } },   { { 0, 3 }, { 2, 4 } },  { { 1, 0 }, { 1, 0 } },
        { { 0, 10 }, { 1, 0 } },  { { 2, 6 }, { 2, 9 } },    { { 2, 7 }, { 4, 2 } },  { { 4, 1 }, { 0, 2 } },
        { { 0, 0 }, { 3004, 9 } }, { { 3, 0 }, { 2000, 3 } }, { { 1500, 4 }, { 5, 0 } },
    };

    for (const auto& c : cases)
    {
        // The reference call needs the earlier position first, while the selection under test
        // keeps the direction of the case.
        const auto lo = Selection::isBefore (c.from, c.to) ? c.from : c.to;
        const auto hi = Selection::isBefore (c.from, c.to) ? c.to : c.from;
        const auto expected = f.code.getTextBetween (juce::CodeDocument::Position (f.code, lo.x, lo.y),
                                                     juce::CodeDocument::Position (f.code, hi.x, hi.y));
        EXPECT_EQ (f.doc->getSelectionContent (Selection (c.from, c.to)), expected) << c.from.toString() << " - " << c.to.toString();
    }
}

TEST (CodeEditorDocument, BookmarksAndSelectionAreas)
{
    EditorFixture f ("//!\n  //! Section one  \ncode //! not first\n//!x\n\tlast");
    const auto marks = f.doc->getBookmarks();
    ASSERT_EQ (marks.size(), 2);
    EXPECT_EQ (marks[0].title, "Section one");
    EXPECT_EQ (marks[0].line, 1);
    EXPECT_EQ (marks[1].title, "x");
    EXPECT_EQ (marks[1].line, 3);

    // A selection that ends at column 0 does not paint the line it ends on.
    const auto area = f.doc->getSelectionArea (Selection ({ 1, 2 }, { 3, 0 }), {});
    EXPECT_LT (area.getBounds().getBottom(), f.doc->getLineY (3, LP::top) + 0.5f);
    EXPECT_GT (area.getBounds().getBottom(), f.doc->getLineY (2, LP::top));
}

TEST (CodeEditorDocument, EditsKeepTheLineStoreInStep)
{
    EditorFixture f ("alpha\nbeta\ngamma");
    f.code.insertText (juce::CodeDocument::Position (f.code, 1, 2), "X\nY\nZ");
    f.code.deleteSection (juce::CodeDocument::Position (f.code, 0, 3), juce::CodeDocument::Position (f.code, 2, 1));
    f.code.undo();
    f.code.insertText (f.code.getNumCharacters(), "\n");

    ASSERT_EQ (f.doc->getLineStore().size(), f.code.getNumLines());

    for (int i = 0; i < f.code.getNumLines(); ++i)
        EXPECT_EQ (f.doc->getLineStore().getString (i), mcl::test::lineTextOf (f.code, i)) << i;

    EXPECT_EQ (f.doc->getLineTops().size(), f.code.getNumLines() + 1);
}

TEST (CodeEditorDocument, HundredThousandLinesLoadAndEdit)
{
    juce::MemoryOutputStream text; // juce::String appends would rescan the whole text each time

    for (int i = 0; i < 100000; ++i)
        text << "line " << i << "\n";

    EditorFixture f (text.toString());
    EXPECT_EQ (f.doc->getLineStore().size(), f.code.getNumLines());

    Transaction t;
    t.selection = Selection ({ 50000, 2 });
    t.content = "edit\n";
    f.doc->applyTransaction (t);
    EXPECT_EQ (f.doc->getLineStore().getString (50000), "liedit");
    EXPECT_EQ (f.doc->getLineStore().getString (50001), "ne 50000");
    EXPECT_EQ (f.doc->getLineStore().size(), f.code.getNumLines());

    // Glyphs are laid out on demand. Neither loading nor editing may trigger that for a single
    // line, or large files would pay for text that is not shown.
    int built = 0;

    for (int i = 0; i < f.doc->getLineStore().size(); ++i)
        built += f.doc->getLineStore().getEntry (i)->glyphsReady ? 1 : 0;

    EXPECT_EQ (built, 0); // nothing was drawn
}

TEST (CodeEditorDocument, AHundredThousandCharacterLineLoadsAndEdits)
{
    EditorFixture f ("before\n" + juce::String::repeatedString (juce::String::fromUTF8 ("ab\t\xc3\xa4"), 25000) + "\nafter");
    ASSERT_EQ (f.doc->getLineLength (1), 100000);

    Transaction t;
    // Replaces one whole group of four characters by one, so 100000 becomes 100000 - 4 + 1 =
    // 99997.
    t.selection = Selection ({ 1, 50000 }, { 1, 50004 });
    t.content = "X";
    const auto inverse = f.doc->applyTransaction (t);
    EXPECT_EQ (f.doc->getLineLength (1), 99997);
    // The row is measured in visual columns, not characters. Here the tab after the X grows to
    // reach its stop, so the line stays 100001 columns wide although it lost three characters.
    EXPECT_EQ (f.doc->getLineStore().getEntry (1)->columnsPerRow[0], getVisualColumn (f.doc->getLineStore().getString (1), -1));
    EXPECT_FALSE (f.doc->getLineStore().getEntry (1)->glyphsReady);

    f.doc->applyTransaction (inverse);
    EXPECT_EQ (f.doc->getLineLength (1), 100000);
    EXPECT_EQ (f.doc->getLineStore().getString (2), "after");
}

} // namespace

namespace
{
using namespace mcl;
using mcl::test::EditorFixture;
using LP = TextDocument::LinePoint;

TEST (CodeEditorDocument, TextBoundsUnderlinesAndLineInfos)
{
    EditorFixture f ("abc\n\tx\nlonger line");
    const auto w = f.cellWidth(), h = f.doc->getFontHeight();

    const auto bounds = f.doc->getTextBounds();
    // The widest line has 11 characters, and the inset is part of the bounds.
    EXPECT_NEAR (bounds.getWidth(), 11 * w + 6.0f, 1e-3f);
    EXPECT_NEAR (bounds.getHeight(), 3 * h, 1e-3f);

    const auto segments = f.doc->getUnderlineSegments (Selection ({ 1, 1 }, { 0, 1 }), 3);
    ASSERT_EQ (segments.size(), 2);
    EXPECT_NEAR (segments[0].getStartX(), 6.0f + w, 1e-3f);
    EXPECT_NEAR (segments[0].getEndX(), 6.0f + 3 * w, 1e-3f);
    EXPECT_NEAR (segments[0].getStartY(), f.doc->getRowHeight(), 1e-3f);
    EXPECT_NEAR (segments[1].getStartX(), 6.0f, 1e-3f);
    EXPECT_NEAR (segments[1].getEndX(), 6.0f + 4 * w, 1e-3f); // the tab reaches column 4
    EXPECT_NEAR (segments[1].getStartY(), f.doc->getLineY (1, LP::top) + f.doc->getRowHeight(), 1e-3f);

    f.doc->setSelections ({ Selection ({ 1, 0 }, { 1, 1 }) }, false);
    const auto infos = f.doc->getLineInfosInArea (bounds);
    ASSERT_EQ (infos.size(), 3);
    EXPECT_FALSE (infos[0].isSelected);
    EXPECT_TRUE (infos[1].isSelected);
    // Unlike the text bounds, the area of a line leaves out the inset.
    EXPECT_NEAR (infos[2].area.getBounds().getWidth(), 11 * w, 1e-3f);
}

TEST (CodeEditorDocument, GlyphsInAreaByTokenAndClip)
{
    EditorFixture f ("alpha beta\ngamma");
    // The token spans the line break, which adds no glyph, so beta and ga follow each other
    // directly in the result.
    f.doc->applyTokens ({ 0, 2 }, { Selection (Selection ({ 0, 6 }, { 1, 2 }), 3) });

    auto tokenGlyphs = f.doc->getGlyphsInArea (f.doc->getTextBounds(), 3);
    juce::String text;

    for (int i = 0; i < tokenGlyphs.getNumGlyphs(); ++i)
        text += juce::String::charToString (tokenGlyphs.getGlyph (i).getCharacter());

    EXPECT_EQ (text, "betaga");

    // A clip keeps the glyphs near its horizontal span only.
    const auto w = f.cellWidth();
    // The clip spans two cells of a ten-column line. The count is only bounded, as neighbours of
    // the clip may be kept too.
    auto clipped = f.doc->getGlyphsInArea ({ 6.0f + 2 * w, 0.0f, 2 * w, f.doc->getRowHeight() }, -1);
    EXPECT_GT (clipped.getNumGlyphs(), 0);
    EXPECT_LT (clipped.getNumGlyphs(), 10);
}

TEST (CodeEditorDocument, WhitespaceMarkersOnlyInsideSelections)
{
    EditorFixture f ("a b c\td");
    f.doc->setSelections ({ Selection ({ 0, 0 }, { 0, 3 }) }, false);

    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        // The inner scope ends the Graphics before pixels are read, so that drawing is finished.
        // The image starts out transparent, hence any alpha above 0 is a marker.
        juce::Graphics g (image);
        f.doc->drawWhitespaceMarkers (0, g);
    }

    // The selection ends before column 3, so the space there is the first one without a marker.
    const auto centreOf = [&] (int column) {
        return f.doc->getCellRectangles (0, { column, column + 1 }, 2).getBounds().getCentre().roundToInt();
    };

    EXPECT_GT (image.getPixelAt (centreOf (1).x, centreOf (1).y).getAlpha(), 0); // the space inside
    EXPECT_EQ (image.getPixelAt (centreOf (3).x, centreOf (3).y).getAlpha(), 0); // a space outside
    EXPECT_EQ (image.getPixelAt (centreOf (5).x, centreOf (5).y).getAlpha(), 0); // the tab outside
}

} // namespace

TEST (CodeEditorDocument, ClicksOnLongLinesWithTabsAndWrappedRowsFindTheirColumn)
{
    // Unwrapped: a tab stop and a 200,000-character line; the click is walked up to its column only.
    EditorFixture f ("a\tb\n" + juce::String::repeatedString ("xy", 100000));

    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (0, 1), juce::Point<int> (0, 2), juce::Point<int> (0, 3),
                           juce::Point<int> (1, 0), juce::Point<int> (1, 150000), juce::Point<int> (1, 200000) })
        EXPECT_EQ (f.doc->getPositionAt (f.doc->getCellPosition (p)), p) << p.x << ":" << p.y;

    // NaN fails every ordered comparison and cannot be converted to an int, so clamping alone
    // would not catch it.
    EXPECT_EQ (f.doc->getPositionAt ({ std::numeric_limits<float>::quiet_NaN(), 3.0f }), juce::Point<int>());
    EXPECT_EQ (f.doc->getPositionAt ({ 1.0e9f, 1.0e9f }), juce::Point<int> (1, 200000));

    // Wrapped: each row answers for its own glyphs.
    EditorFixture w (juce::String::repeatedString ("word ", 40));
    w.doc->setMaxLineWidth (juce::roundToInt (w.cellWidth() * 30));
    ASSERT_GT (w.doc->getNumRowsOfLine (0), 2);

    for (int column : { 0, 7, 31, 64, 101, 150 })
    {
        const juce::Point<int> p (0, column);
        const auto cell = w.doc->getCellRect (p, 0);
        // One pixel in from the left edge and at mid height, the click is clear of cell and row
        // borders.
        EXPECT_EQ (w.doc->getPositionAt ({ cell.getX() + 1.0f, cell.getCentreY() }), p) << column;
    }
}

TEST (CodeEditorDocument, CaretsFollowEditsMadePastTheModel)
{
    EditorFixture f ("one\ntwo\nthree");
    f.doc->setSelections ({ mcl::Selection ({ 1, 2 }), mcl::Selection ({ 2, 5 }, { 2, 0 }) }, false);

    // A whole line goes in above, so both selections move down by one and keep their columns and
    // direction.
    f.code.insertText (juce::CodeDocument::Position (f.code, 0, 0), "zero\n");
    EXPECT_EQ (f.doc->getSelection (0), mcl::Selection ({ 2, 2 }));
    EXPECT_EQ (f.doc->getSelection (1), mcl::Selection ({ 3, 5 }, { 3, 0 }));

    f.code.insertText (juce::CodeDocument::Position (f.code, 2, 0), ">>");
    EXPECT_EQ (f.doc->getSelection (0), mcl::Selection ({ 2, 4 }));

    // A deletion across lines: the caret inside it goes to its start, the ones after move up.
    f.code.deleteSection (juce::CodeDocument::Position (f.code, 1, 1), juce::CodeDocument::Position (f.code, 2, 3));
    EXPECT_EQ (mcl::test::lineTextOf (f.code, 1), "owo");
    // The caret stood at column 4, one behind the end of the deletion at column 3. It keeps that
    // distance from the start of the deletion: 1 + (4 - 3) = 2.
    EXPECT_EQ (f.doc->getSelection (0), mcl::Selection ({ 1, 2 }));
    EXPECT_EQ (f.doc->getSelection (1), mcl::Selection ({ 2, 5 }, { 2, 0 }));
    EXPECT_EQ (f.doc->getLineLength (1), 3);
}
