/*
 * Keeps a laid-out copy of a code document's lines and answers where text lies and what a point
 * hits. Edits arrive as document callbacks, which move the carets, patch the line store and end in
 * invalidate; that renews lineTops, a running sum of line heights with one extra entry for the
 * end. Painting and hit testing take vertical places from lineTops, rows and columns from the
 * store's entries. Layout happens on demand through ensureValid, and a folded line stays in the
 * store but adds no height.
 */
#include "tools/code_editor/TextDocument.h"

#include "tools/code_editor/CoallescatedCodeDocumentListener.h"

namespace mcl
{

namespace
{
constexpr float textLeft = 6.0f;
}

// The font goes first because the heights summed by rebuildLineTops depend on it. Listening starts
// last, when lines and tops already agree, since the callbacks compare the store's line count with
// the document's.
TextDocument::TextDocument (juce::CodeDocument& d, juce::UndoManager* um) : doc (d), undoManager (um)
{
    setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));

    for (int i = 0; i < doc.getNumLines(); ++i)
        lines.set (i, getDocLine (i));

    selections.add (Selection());
    rebuildLineTops();

    CodeDocumentListeners::add (doc, this);
    foldRanges.addListener (this);
}

TextDocument::~TextDocument()
{
    CodeDocumentListeners::remove (doc, this);
    masterReference.clear();
}

void TextDocument::hearChangesFirst()
{
    CodeDocumentListeners::moveToFront (doc, this);
}

void TextDocument::setSearchResults (const juce::Array<Selection>& results)
{
    searchResults = results;
}

void TextDocument::setFont (const juce::Font& newFont, float newLineSpacing)
{
    font = newFont;
    lineSpacing = newLineSpacing;
    lines.font = newFont;
    // The grid's cell is one space wide and one font height tall; x positions are column times
    // this width, which suits a monospaced font. The empty range below asks for a full layout.
    lines.cellBounds = { 0.0f, 0.0f, newFont.getStringWidthFloat (" "), newFont.getHeight() };
    invalidate ({});
}

juce::String TextDocument::getDocLine (int line) const
{
    return juce::isPositiveAndBelow (line, doc.getNumLines()) ? doc.getLine (line) : juce::String();
}

int TextDocument::getNumRowsOfLine (int line) const noexcept
{
    auto* e = lines.getEntry (line);

    // The negated comparison catches a NaN height along with zero before the division. An entry 45
    // high with a font height of 15 has 3 rows.
    if (e == nullptr || ! (font.getHeight() > 0.0f))
        return 1;

    return juce::jmax (1, juce::roundToInt (e->height / font.getHeight()));
}

juce::juce_wchar TextDocument::getCharacterAt (juce::Point<int> p) const noexcept
{
    if (p.x < 0 || p.y < 0)
        return 0;

    if (p.y >= getLineLength (p.x))
        return '\n';

    const auto& s = lines.getString (p.x);

    // The decoded line is kept between calls, since indexing UTF-8 means walking from its start.
    // The key is the line number plus the address of the string's storage; cursor.text holds a
    // reference to that storage, so the address can't be reused for other text meanwhile.
    if (cursor.line != p.x || cursor.text.getCharPointer() != s.getCharPointer())
    {
        cursor.line = p.x;
        cursor.text = s;
        cursor.characters.clear();

        // Decoded as the forward steps of a CharPointer_UTF8 would read them, never past the
        // text's last byte (a sequence cut short at the end would step over the terminator).
        const auto* end = s.getCharPointer().getAddress() + s.getNumBytesAsUTF8();
        cursor.characters.reserve ((size_t) getLineLength (p.x));

        for (auto c = s.getCharPointer(); c.getAddress() < end && ! c.isEmpty(); ++c)
            cursor.characters.push_back (*c);
    }

    return (size_t) p.y < cursor.characters.size() ? cursor.characters[(size_t) p.y] : (juce::juce_wchar) '\n';
}

void TextDocument::setMaxLineWidth (int pixels)
{
    if (pixels == lines.maxLineWidth)
        return;

    lines.maxLineWidth = pixels;
    invalidate ({});
}

//==============================================================================
void TextDocument::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    searchResults.clearQuick();

    if (lines.size() == 0)
    {
        for (int i = 0; i < doc.getNumLines(); ++i)
            lines.set (i, getDocLine (i));

        invalidate ({});
        return;
    }

    const juce::CodeDocument::Position at (doc, insertIndex);
    const auto start = at.getLineNumber();
    const auto added = juce::jmax (0, doc.getNumLines() - lines.size());

    if (! applyingTransaction)
    {
        // An edit made past the editor (an undo of the code document, a program's change):
        // the carets follow the text as they do for the editor's own edits.
        const auto text = newText.replace ("\r\n", "\n").replaceCharacter ('\r', '\n');
        const auto inserted = Transaction::extentOf (text).movedTo ({ start, at.getIndexInLine() });

        for (auto& sel : selections)
            sel.shiftForwardBy (inserted);
    }

    codeChanged ({ start, start + added + 1 }, true);
}

void TextDocument::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    searchResults.clearQuick();

    const juce::CodeDocument::Position at (doc, startIndex);
    const auto start = at.getLineNumber();
    const auto removed = juce::jmax (0, lines.size() - doc.getNumLines());

    if (! applyingTransaction)
    {
        // The line store still holds the text before the deletion: the end of the removed
        // range is read from it (the merged line keeps the old last line's tail).
        juce::Point<int> from (start, at.getIndexInLine()), to (start, at.getIndexInLine() + (endIndex - startIndex));

        if (removed > 0)
        {
            const auto tail = juce::jmax (0, getDocLine (start).trimCharactersAtEnd ("\r\n").length() - from.y);
            to = { start + removed, juce::jmax (0, lines.getLength (start + removed) - tail) };
        }

        for (auto& sel : selections)
            sel.shiftBackBy ({ from, to });
    }

    codeChanged ({ start, start + removed }, false);
}

void TextDocument::codeChanged (juce::Range<int> changedLines, bool inserted)
{
    const auto start = changedLines.getStart();

    if (! inserted)
    {
        if (! changedLines.isEmpty())
            lines.removeRange (changedLines);

        if (start < doc.getNumLines())
            lines.set (start, getDocLine (start));

        // A deletion within one line has an empty range, which invalidate would take as a call for
        // a full layout; widening it to one line keeps the cheap path.
        invalidate ({ start, start + juce::jmax (1, changedLines.getLength()) });
        return;
    }

    lines.set (start, getDocLine (start));

    // Many new lines come in with one move of the lines after them, not one move per line.
    if (changedLines.getLength() > 64)
    {
        juce::StringArray texts;
        texts.ensureStorageAllocated (changedLines.getLength() - 1);

        for (int i = start + 1; i < changedLines.getEnd(); ++i)
            texts.add (getDocLine (i));

        lines.insertLines (start + 1, texts);
    }
    else
    {
        for (int i = start + 1; i < changedLines.getEnd(); ++i)
            lines.insert (i, getDocLine (i));
    }

    invalidate (changedLines);
}

void TextDocument::invalidate (juce::Range<int> changedLines)
{
    lines.invalidate (changedLines);
    const auto start = changedLines.getStart(), end = changedLines.getEnd();

    // A full layout is needed when no lines are named, when they lie outside the store, or when
    // lines were added or removed, so that lineTops no longer has one entry more than there are
    // lines.
    if (changedLines.isEmpty() || start < 0 || end > lines.size() || lineTops.size() != lines.size() + 1)
    {
        cachedBounds = {};
        rebuildLineTops();
        return;
    }

    // The lines kept their number (an edit inside them): only their own tops are measured and
    // the lines after them move by the change of height, so a keystroke costs what its line
    // costs, not what the document does. The text width only grows here; a full layout
    // measures it again.
    const auto oldEnd = lineTops[end];
    int maxColumns = 0;

    for (int i = start; i < end; ++i)
    {
        auto advance = 0.0f;

        if (! foldRanges.isLineHidden (i))
        {
            lines.ensureValid (i);
            const auto* e = lines.getEntry (i);
            advance = getCellGap() + e->height;

            for (auto c : e->columnsPerRow)
                maxColumns = juce::jmax (maxColumns, c);
        }

        lineTops.set (i + 1, lineTops[i] + advance);
    }

    // In the same example delta is 51 - 36 = 15, and the last top moves from 54 to 69. oldEnd had
    // to be read before the loop overwrote it.
    const auto delta = lineTops[end] - oldEnd;

    if (delta != 0.0f)
        for (int i = end + 1; i < lineTops.size(); ++i)
            lineTops.getReference (i) += delta;

    if (cachedBounds.getWidth() > 0.0f && cachedBounds.getHeight() > 0.0f)
    {
        const auto lastLine = lines.size() - 1;
        const auto width = juce::jmax (cachedBounds.getWidth(), (float) maxColumns * getCellWidth() + textLeft);
        const auto height = getLineY (lastLine, LinePoint::top) + getGap() + lines.getEntry (lastLine)->height;
        cachedBounds = { 0.0f, 0.0f, width, height };
    }
}

void TextDocument::foldingChanged (FoldableLineRange::WeakPtr)
{
    rebuildLineTops();
}

float TextDocument::getEntryHeight (int line) const noexcept
{
    if (auto* e = lines.getEntry (line))
        return e->height;

    return lines.cellBounds.getHeight();
}

// lineTops[i + 1] - lineTops[i] is the space line i takes up: 0 for a hidden line, which is not
// laid out and shares its top with the line after it. The entry added after the loop is the total
// height, so an empty store gives the single entry 0.
void TextDocument::rebuildLineTops()
{
    lineTops.clearQuick();
    lineTops.ensureStorageAllocated (lines.size() + 1);
    float y = 0.0f;

    for (int i = 0; i < lines.size(); ++i)
    {
        lineTops.add (y);

        if (! foldRanges.isLineHidden (i))
        {
            lines.ensureValid (i);
            y += getCellGap() + lines.getEntry (i)->height;
        }
    }

    lineTops.add (y);
}

//==============================================================================
float TextDocument::getLineY (int line, LinePoint point) const noexcept
{
    if (lineTops.isEmpty())
        return 0.0f;

    // Indexes are clamped, not refused: a negative line gives the first top, one past the end the
    // total height.
    const auto index = juce::jlimit (0, juce::jmin (lines.size(), lineTops.size() - 1), line);
    const auto top = lineTops[index];

    switch (point)
    {
        case LinePoint::top:        return top;
        case LinePoint::textTop:    return top + getGap();
        case LinePoint::baseline:   return top + getGap() + font.getAscent();
        case LinePoint::textBottom: return top + getGap() + getEntryHeight (line);
        default: break;
    }

    return 0.0f;
}

juce::Range<int> TextDocument::getLinesInArea (juce::Rectangle<float> area) const noexcept
{
    if (lineTops.isEmpty())
        return { 0, 1 };

    // lineTops never decreases: both ends are found by halving.
    const auto top = (float) juce::jmax (0, (int) area.getY());
    const auto* first = lineTops.begin();
    const auto* last = lineTops.end();

    // i is the first line starting at or below the area's top, c the last one starting above its
    // bottom. With tops 0, 18, 36, 54 and an area from 20 to 40 both are 2; going back one line,
    // to the one the top edge cuts, gives { 1, 3 }.
    const auto i = (int) (std::lower_bound (first, last, top) - first);
    auto c = (int) (std::lower_bound (first, last, area.getBottom()) - first) - 1;

    if (c < 0)
        c = i - 1;

    const auto start = juce::jmax (0, i - 1);
    const auto end = juce::jlimit (start, juce::jmax (start, doc.getNumLines()), juce::jmax (c, i) + 1);
    return { start, end };
}

juce::Rectangle<float> TextDocument::getTextBounds()
{
    if (cachedBounds.getWidth() > 0.0f && cachedBounds.getHeight() > 0.0f)
        return cachedBounds;

    int maxColumns = 0;

    // Measuring the width lays out each line, folded ones too, so the result is cached until a
    // full invalidate clears it.
    for (int i = 0; i < lines.size(); ++i)
    {
        lines.ensureValid (i);

        for (auto c : lines.getEntry (i)->columnsPerRow)
            maxColumns = juce::jmax (maxColumns, c);
    }

    const auto width = (float) maxColumns * getCellWidth() + textLeft;
    const auto lastLine = lines.size() - 1;
    // With no lines lastLine is -1: getLineY clamps that to the first top, and one cell stands in
    // for the missing entry's height.
    const auto lastHeight = lines.size() > 0 ? lines.getEntry (lastLine)->height : lines.cellBounds.getHeight();
    const auto height = getLineY (lastLine, LinePoint::top) + getGap() + lastHeight;

    cachedBounds = { 0.0f, 0.0f, width, height };
    return cachedBounds;
}

//==============================================================================
namespace
{
/** The first of a line's laid-out characters in the row or below it: the characters come in
    row order, so the rows above are skipped by halving. */
int firstCharacterInRow (const GlyphArrangementArray::Entry& e, int numCells, int row)
{
    const auto* cells = e.glyphCells.begin();
    return (int) (std::partition_point (cells, cells + numCells, [row] (juce::Point<int> c) { return c.x < row; }) - cells);
}
} // namespace

// Works from cheap to dear: a missing line yields one cell, a one-row line one rectangle, a whole
// wrapped line with area 2 one rectangle per row, and other ranges are walked by character. An
// empty visibleY sets no limit; the first two cases ignore it.
juce::RectangleList<float> TextDocument::getCellRectangles (int line, juce::Range<int> columns, int area,
                                                          juce::Range<float> visibleY)
{
    juce::RectangleList<float> result;
    const auto top = getLineY (line, LinePoint::top);
    const auto rowHeight = getRowHeight();
    const auto cellWidth = getCellWidth();

    const auto shows = [&visibleY] (float y, float height)
    {
        return visibleY.isEmpty() || (y < visibleY.getEnd() && y + height > visibleY.getStart());
    };

    if (line >= doc.getNumLines() || lines.getEntry (line) == nullptr)
    {
        result.add ({ textLeft, top, cellWidth, rowHeight });
        return result;
    }

    lines.ensureValid (line);
    const auto& e = *lines.getEntry (line);
    auto cell = e.cellBoundsAtLayout;

    if (! (cell.getWidth() > 0.0f) || ! (cell.getHeight() > 0.0f))
        cell = { 0.0f, 0.0f, font.getStringWidthFloat (" "), font.getHeight() };

    const auto w = cell.getWidth(), h = cell.getHeight();
    const auto startColumn = juce::jmax (0, columns.getStart());
    const auto endColumn = juce::jmax (startColumn, columns.getEnd());

    if (e.getNumRows() == 1)
    {
        const auto l = e.getVisualColumnOf (startColumn);
        const auto r = e.getVisualColumnOf (endColumn);
        // A range of no width, such as a caret's, still gets one cell. With cells 8 wide and no
        // tabs, columns { 0, 3 } give x = 6 and width 24, and { 3, 3 } gives x = 30 and width 8.
        const auto width = r == l ? w : (float) (r - l) * w;
        result.add ({ (float) l * w + textLeft, top, width, rowHeight });
        return result;
    }

    if (startColumn <= 0 && endColumn == e.numCharacters && area == 2)
    {
        auto y = top;

        for (auto c : e.columnsPerRow)
        {
            if (! visibleY.isEmpty() && y >= visibleY.getEnd())
                break;

            if (shows (y, rowHeight))
                result.add ({ textLeft, y, (float) c * w, rowHeight });

            y += rowHeight;
        }

        return result;
    }

    // One rectangle per row and stretch of touching cells, instead of one per character that
    // juce::RectangleList would compare with every earlier one. Characters past the line break
    // all share its cell, so the range ends one after the line's last character.
    const auto lastRow = e.getNumRows() - 1;
    const auto end = juce::jmin (endColumn, e.numCharacters + 1);
    auto i = startColumn;

    const auto rowTopOf = [&] (int row) { return (float) row * h + top + cell.getY(); };
    const auto numCells = juce::jmin (e.glyphCells.size(), e.numCharacters);
    const auto* glyphs = e.glyphs.begin();
    const auto numGlyphs = e.glyphs.getNumGlyphs();

    if (! visibleY.isEmpty() && std::isfinite (h))
    {
        const auto tallest = juce::jmax (h, h + rowHeight - font.getHeight());
        // Rows that can't reach down to the band are skipped. With h = 15, tallest = 18 and a band
        // starting 100 below the first row, floor (82 / 15) = 5: rows 0 to 4 end by 78. The finite
        // test above matters because casting a non-finite value to int is undefined.
        const auto firstRow = (int) std::floor ((visibleY.getStart() - top - cell.getY() - tallest) / h);
        i = juce::jmax (i, juce::jmin (firstCharacterInRow (e, numCells, firstRow), end));
    }

    // pending grows while cells touch and is added when the next stretch begins. It starts out
    // empty, and RectangleList::add ignores empty rectangles, so the first add leaves no trace.
    juce::Rectangle<float> pending;
    int pendingRow = -1;

    for (; i < end; ++i)
    {
        const auto pos = e.getCellOfCharacter (i, area);
        const auto y = rowTopOf (pos.x);

        if (! visibleY.isEmpty() && i < numCells && y >= visibleY.getEnd())
        {
            // Laid-out rows only go down from here; the line break's cell may still be shown.
            i = juce::jmax (i, numCells - 1);
            continue;
        }

        // The glyphs follow the characters one to one (the cells are read from them); indexing
        // the string instead would walk it from its start for every cell.
        const auto isTab = i < numGlyphs ? glyphs[i].getCharacter() == '\t' : (i < e.numCharacters && e.string[i] == '\t');
        // Tab stops lie four columns apart, so a tab reaches to the next multiple of 4: at column
        // 5 it is 4 - 1 = 3 cells wide and ends at column 8.
        const auto width = isTab ? (float) (4 - pos.y % 4) * w : w;
        // Rows within a line are h apart and touch as they are; the last one also takes the
        // surplus of row height over font height. With h and font height 15 and row height 18 it
        // is 18 high.
        const auto height = pos.x == lastRow ? juce::jmax (0.0f, h + rowHeight - font.getHeight()) : h;

        if (! shows (y, height))
            continue;

        const juce::Rectangle<float> r ((float) pos.y * w + textLeft + cell.getX(), y, width, height);

        // Neighbouring cells meet up to rounding (column × width against the last right edge).
        const auto tolerance = 0.001f * w;

        if (pos.x == pendingRow && r.getY() == pending.getY() && r.getHeight() == pending.getHeight()
            && r.getX() <= pending.getRight() + tolerance && r.getRight() + tolerance >= pending.getX())
        {
            pending = pending.getUnion (r);
            continue;
        }

        result.add (pending);
        pending = r;
        pendingRow = pos.x;
    }

    result.add (pending);
    return result;
}

juce::Rectangle<float> TextDocument::getCellRect (juce::Point<int> p, int area)
{
    // Points outside the text move to the nearest line and column. The column may equal the line's
    // length: the cell after the last character, where a caret at the line's end stands.
    const auto line = juce::jlimit (0, juce::jmax (0, lines.size() - 1), p.x);
    const auto column = juce::jlimit (0, getLineLength (line), p.y);
    const auto rects = getCellRectangles (line, { column, column + 1 }, area);
    return rects.isEmpty() ? juce::Rectangle<float>() : rects.getRectangle (0);
}

juce::Point<float> TextDocument::getCellPosition (juce::Point<int> p)
{
    return { getCellRect (p, 2).getX(), getLineY (p.x, LinePoint::baseline) };
}

juce::Point<int> TextDocument::getPositionAt (juce::Point<float> point)
{
    const auto numLines = juce::jmin (doc.getNumLines(), lines.size());

    if (numLines == 0 || lineTops.isEmpty() || ! std::isfinite (point.x) || ! std::isfinite (point.y) || point.y < 0.0f)
        return {};

    if (point.y > lineTops.getLast())
        return { lines.size() - 1, getLineLength (lines.size() - 1) };

    // A line answers from its text top down to the next line's text top; hidden lines share
    // their top with the next shown line, so the last line whose top lies at or above the
    // point is a shown one (or the last line of the text).
    const auto gap = getGap();
    const auto* tops = lineTops.begin();
    auto line = (int) (std::upper_bound (tops, tops + numLines, point.y - gap) - tops) - 1;
    line = juce::jlimit (0, numLines - 1, line);

    // A fold reaching the end of the text has no shown line after it to win the search, so the
    // result can be hidden; stepping back finds the shown line above the fold.
    while (line > 0 && foldRanges.isLineHidden (line))
        --line;

    lines.ensureValid (line);
    // Half a cell is added to get the nearest place between characters, not the character under
    // the point. With cells 8 wide, x = 27 becomes (31 - 6) / 8 = 3.125, in column 3, and x = 25
    // becomes 2.875, in column 2.
    const auto x = juce::jmax (textLeft, point.x + getCellWidth() / 2.0f);
    return { line, getColumnAt (line, x, point.y - getLineY (line, LinePoint::textTop)) };
}

// Expects a line that is already laid out, an x that includes the left margin and the half cell
// added by getPositionAt, and a yInLine counted from the text top.
int TextDocument::getColumnAt (int line, float x, float yInLine) const
{
    const auto* e = lines.getEntry (line);
    const auto w = getCellWidth();

    if (e == nullptr || ! (w > 0.0f))
        return 0;

    if (! e->wrapped)
    {
        // The grid says where each character is: the walk starts at the line's mark nearest
        // the click.
        return e->getCharacterUnder ((x - textLeft) / w);
    }

    // A wrapped line: the row under the point, then its glyphs only.
    const auto rowHeight = e->cellBoundsAtLayout.getHeight() > 0.0f ? e->cellBoundsAtLayout.getHeight() : font.getHeight();
    const auto rows = e->getNumRows();
    const auto row = rowHeight > 0.0f ? juce::jlimit (0, rows - 1, (int) std::floor (yInLine / rowHeight)) : 0;
    const auto* cells = e->glyphCells.begin();
    const auto numCells = juce::jmin (e->glyphCells.size(), e->glyphs.getNumGlyphs());
    const auto first = (int) (std::partition_point (cells, cells + numCells, [row] (juce::Point<int> c) { return c.x < row; }) - cells);
    auto end = first;

    while (end < numCells && cells[end].x == row)
        ++end;

    for (int i = first; i < end; ++i)
        if (x < e->glyphs.begin()[i].getRight() + textLeft)
            return i;

    // Right of a row: its end, which for every row but the last is before its last character
    // (the blank the row broke at), so that the caret stays on the clicked row.
    if (row == rows - 1 || end == first)
        return row == rows - 1 ? e->numCharacters : end;

    // A row with characters 10 to 19 answers 19; position 20 belongs to the next row and would
    // make the caret jump there.
    return end - 1;
}

juce::GlyphArrangement TextDocument::getLineGlyphs (int line, juce::Range<float> clip, int token, bool withSpace)
{
    lines.ensureValid (line);
    return lines.getGlyphs (line, getLineY (line, LinePoint::baseline), token, clip, withSpace);
}

juce::GlyphArrangement TextDocument::getGlyphsInArea (juce::Rectangle<float> area, int token)
{
    juce::GlyphArrangement result;
    const auto range = getLinesInArea (area);
    // An empty clip means no horizontal limit: glyphs are cut to the area's sides only while
    // maxLineWidth is -1. A token of -1 skips the hasToken test below.
    const auto clip = lines.maxLineWidth == -1 ? juce::Range<float> (area.getX(), area.getRight()) : juce::Range<float>();

    for (int line = range.getStart(); line < range.getEnd(); ++line)
    {
        // With a clip only the characters near it are looked at, for their token too.
        if (foldRanges.isLineHidden (line) || (token != -1 && clip.isEmpty() && ! lines.hasToken (line, token)))
            continue;

        result.addGlyphArrangement (getLineGlyphs (line, clip, token, false));
    }

    return result;
}

juce::Array<TextDocument::LineInfo> TextDocument::getLineInfosInArea (juce::Rectangle<float> area)
{
    juce::Array<LineInfo> result;
    const auto range = getLinesInArea (area);

    for (int line = range.getStart(); line < range.getEnd(); ++line)
    {
        LineInfo info;
        info.line = line;
        info.area = getCellRectangles (line, { 0, juce::jmax (0, getLineLength (line)) }, 2,
                                       { area.getY(), area.getBottom() });

        // When no cell falls in the area, a strip 1 pixel wide and one row high gives the line a
        // vertical place all the same.
        if (info.area.isEmpty() && getRowHeight() > 0.0f)
            info.area.add ({ 0.0f, getLineY (line, LinePoint::top), 1.0f, getRowHeight() });

        for (const auto& s : selections)
            info.isSelected = info.isSelected || s.coversLine (line);

        result.add (info);
    }

    return result;
}

juce::RectangleList<float> TextDocument::getSelectionArea (Selection s, juce::Rectangle<float> clip)
{
    // From here on caret is the start and anchor the end, whichever way the selection was made;
    // the line and column tests below depend on it.
    s = s.oriented();
    juce::RectangleList<float> result;

    const auto useClip = clip.getWidth() > 0.0f && clip.getHeight() > 0.0f;
    const auto visibleY = useClip ? juce::Range<float> (clip.getY(), clip.getBottom()) : juce::Range<float>();

    if (s.caret.x == s.anchor.x)
        return getCellRectangles (s.caret.x, { s.caret.y, juce::jmax (s.caret.y, s.anchor.y) }, 2, visibleY);

    auto firstLine = s.caret.x, lastLine = s.anchor.x;

    if (useClip)
    {
        // Only the lines near the clip are looked at (one more on each side than the line tops
        // say meet it); the band test below decides.
        const auto shown = getLinesInArea (clip);
        firstLine = juce::jmax (firstLine, shown.getStart() - 1);
        lastLine = juce::jmin (lastLine, shown.getEnd());
    }

    for (int line = firstLine; line <= lastLine; ++line)
    {
        if (useClip)
        {
            const auto band = juce::Range<float> (getLineY (line, LinePoint::top), getLineY (line, LinePoint::top) + getGap() + getEntryHeight (line));

            if (! band.intersects (visibleY))
                continue;
        }

        if (line == s.anchor.x && s.anchor.y == 0)
            continue;

        const auto length = getLineLength (line);
        juce::Range<int> columns;

        // length + 1 takes in the cell of the line break, which is selected on each line but the
        // last. A line of 10 characters in the middle gets { 0, 11 }.
        if (line == s.caret.x)
            columns = { s.caret.y, juce::jmax (s.caret.y, length + 1) };
        else if (line == s.anchor.x)
            columns = { 0, s.anchor.y };
        else
            columns = { 0, length + 1 };

        result.add (getCellRectangles (line, columns, 2, visibleY));
    }

    return result;
}

juce::Array<juce::Line<float>> TextDocument::getUnderlineSegments (Selection s, int style)
{
    s = s.oriented();
    juce::Array<juce::Line<float>> result;
    // Shift down from the line's top. With a row height of 18 and a font height of 15, styles 1
    // and 2 give 16.5 + 2 = 18.5, style 3 gives 18 and other values give 0.
    const auto offset = (style == 1 || style == 2) ? (getRowHeight() + font.getHeight()) * 0.5f + 2.0f
                                                   : (style == 3 ? getRowHeight() : 0.0f);

    for (int line = juce::jmax (0, s.caret.x); line <= s.anchor.x && line < doc.getNumLines(); ++line)
    {
        if (foldRanges.isLineHidden (line) || lines.getEntry (line) == nullptr)
            continue;

        const auto from = line == s.caret.x ? s.caret.y : 0;
        const auto to = line == s.anchor.x ? s.anchor.y : getLineLength (line);
        lines.ensureValid (line);

        for (auto segment : lines.getEntry (line)->getUnderlines ({ from, juce::jmax (from, to) }, ! s.isEmpty()))
        {
            const auto dy = getLineY (line, LinePoint::top) + offset;
            result.add ({ segment.getStart().translated (textLeft, dy), segment.getEnd().translated (textLeft, dy) });
        }
    }

    return result;
}

void TextDocument::drawWhitespaceMarkers (int line, juce::Graphics& g)
{
    // text[j] below walks the UTF-8 string from its start, so the cost grows with the square of
    // the length; lines over 400 characters get no markers.
    if (foldRanges.isLineHidden (line) || getLineLength (line) > 400)
        return;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    const auto& text = lines.getString (line);

    for (int j = 0; j < text.length(); ++j)
    {
        const auto c = text[j];

        if (! juce::CharacterFunctions::isWhitespace (c))
            continue;

        const auto inSelection = std::any_of (selections.begin(), selections.end(),
                                              [&] (const Selection& s) { return s.contains ({ line, j }); });

        if (! inSelection)
            continue;

        const auto r = getCellRectangles (line, { j, j + 1 }, 2).getBounds();

        if (c == ' ')
            g.fillRect (juce::Rectangle<float> (2.0f, 2.0f).withCentre (r.getCentre()));
        else
            g.fillRect (juce::Rectangle<float> (r.getWidth() - 2.0f, 1.0f).withCentre (r.getCentre()));
    }
}

void TextDocument::applyTokens (juce::Range<int> lineRange, const juce::Array<Selection>& tokenRanges)
{
    // Each range is handed whole to the lines it covers, in array order. Nothing is cleared first:
    // clearTokens is a step of its own.
    for (int line = lineRange.getStart(); line < lineRange.getEnd(); ++line)
        for (const auto& s : tokenRanges)
            if (s.coversLine (line))
                lines.applyTokens (line, s);
}

void TextDocument::clearTokens (juce::Range<int> lineRange)
{
    for (int line = lineRange.getStart(); line < lineRange.getEnd(); ++line)
        lines.clearTokens (line);
}

juce::Array<TextDocument::Bookmark> TextDocument::getBookmarks() const
{
    juce::Array<Bookmark> result;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& text = lines.getString (i);
        const auto trimmed = text.trimStart();

        if (trimmed.startsWith ("//!") && trimmed.length() > 3)
            result.add ({ text.fromFirstOccurrenceOf ("//!", false, false).trim(), i });
    }

    return result;
}

} // namespace mcl
