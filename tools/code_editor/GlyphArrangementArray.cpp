/*
 * Keeps the editor's lines as reference-counted entries and maps them to a monospaced column grid,
 * wrapped rows and drawable glyphs. New text is stripped of line breaks, put in a fresh entry and
 * laid out by layOut, which sizes the token array, records marks along the line and decides
 * whether it wraps. The entry's lookups start from those marks or from the wrapped cells, so they
 * need a laid-out entry, which ensureValid provides. Glyph requests read the same state: a wrapped
 * line filters its stored glyphs, while an unwrapped one with a clip lays out just the characters
 * near it.
 */
#include "tools/code_editor/GlyphArrangementArray.h"

#include "tools/code_editor/Selection.h"
#include "tools/text/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mcl
{

int nextTabStop (int column) noexcept
{
    // Integer division rounds up to a multiple of 4: 5 gives 8 / 4 * 4 = 8, while 4 gives 7 / 4 *
    // 4 = 4 and so stays where it is.
    return (column + 3) / 4 * 4;
}

namespace
{
/** The visual column after a character: a tab goes to the next multiple of 4 strictly after. */
int columnAfter (int column, juce::juce_wchar c) noexcept
{
    // Unlike nextTabStop, a tab already on a stop still moves: column 4 goes to 8, as does column
    // 5.
    return c == '\t' ? (column / 4 + 1) * 4 : column + 1;
}
} // namespace

int getVisualColumn (const juce::String& text, int characterCount) noexcept
{
    int column = 0, index = 0;

    // Walks with a pointer because indexing a juce::String counts from its start each time, which
    // would make this loop quadratic.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++index)
    {
        if (characterCount >= 0 && index >= characterCount)
            break;

        column = columnAfter (column, p.getAndAdvance());
    }

    return column;
}

namespace
{
constexpr float textIndent = 6.0f;

juce::String withoutLineBreaks (const juce::String& text)
{
    // An entry is one line, so a break character must not take up a column or a token. Text
    // without breaks is returned as it is, sparing the building of a filtered copy.
    return text.containsAnyOf ("\r\n") ? text.removeCharacters ("\r\n") : text;
}

bool isBoldToken (int token) noexcept
{
    return token == 2 || token == 10 || token == 11;
}

// A glyph number is valid for one font only, so it is looked up again in f (0 when f yields none).
// Left edge, baseline and width are taken from the old glyph, which keeps bold text on the same
// cells as plain text.
juce::PositionedGlyph withFont (const juce::PositionedGlyph& g, const juce::Font& f)
{
    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    f.getGlyphPositions (juce::String::charToString (g.getCharacter()), glyphNumbers, offsets);

    return { f, g.getCharacter(), glyphNumbers.isEmpty() ? 0 : glyphNumbers.getFirst(),
             g.getLeft(), g.getBaselineY(), g.getRight() - g.getLeft(), g.isWhitespace() };
}
} // namespace

GlyphArrangementArray::Entry::Entry (const juce::String& lineText) : string (lineText), numCharacters (lineText.length()) {}

void GlyphArrangementArray::Entry::checkWellFormed() noexcept
{
    // Checked when first asked, not as the line comes in: a document's lines are made far
    // more often (every edit, every undo) than a search asks.
    wellFormedState = quor::utf8::findInvalidByte (string) < 0 ? 1 : 0;
}

namespace
{
using Entry = GlyphArrangementArray::Entry;

/** The place of mark m of a laid-out entry, or the line's start for an entry without marks. */
Entry::Place placeOfMark (const Entry& e, int m) noexcept
{
    // A search that finds no mark passes m = -1, and an entry that is empty or not laid out has no
    // marks; both start the walk at character 0.
    if (! juce::isPositiveAndBelow (m, e.columnMarks.size()) || m >= e.byteMarks.size())
        return { 0, 0, e.string.getCharPointer() };

    return { m * Entry::markStride, e.columnMarks.getUnchecked (m),
             juce::CharPointer_UTF8 (e.string.getCharPointer().getAddress() + e.byteMarks.getUnchecked (m)) };
}

/** The visual length of the line, noting the column and byte offset of every markStride-th
    character on the way. */
int measureWithMarks (Entry& e)
{
    // Both arrays are refilled together, so mark m has its column and byte offset at the same
    // index.
    e.columnMarks.clearQuick();
    e.byteMarks.clearQuick();
    const auto* start = e.string.getCharPointer().getAddress();
    int column = 0, index = 0;

    for (auto p = e.string.getCharPointer(); ! p.isEmpty(); ++index)
    {
        // Index 0 qualifies, so a non-empty line has a first mark at column 0, byte 0. A line of
        // 600 characters gets marks at characters 0, 256 and 512.
        if (index % Entry::markStride == 0)
        {
            e.columnMarks.add (column);
            // Bytes, not characters: non-ASCII text takes several bytes per character, and the
            // offset lets placeOfMark jump there without decoding what lies before.
            e.byteMarks.add ((int) (p.getAddress() - start));
        }

        column = columnAfter (column, p.getAndAdvance());
    }

    return column;
}
} // namespace

int GlyphArrangementArray::Entry::getVisualColumnOf (int characterIndex) const noexcept
{
    // A negative index counts every character, as getVisualColumn does.
    const auto target = characterIndex < 0 ? std::numeric_limits<int>::max() : characterIndex;
    // Character 600 starts from mark 600 / 256 = 2, which is character 512, and walks 88 steps. An
    // index past the end starts at the last mark and stops at the line's end; without marks the
    // minimum is -1, the line's start.
    auto place = placeOfMark (*this, juce::jmin (columnMarks.size() - 1, target / markStride));

    for (; ! place.pointer.isEmpty() && place.index < target; ++place.index)
        place.column = columnAfter (place.column, place.pointer.getAndAdvance());

    return place.column;
}

GlyphArrangementArray::Entry::Place GlyphArrangementArray::Entry::findColumn (int visualColumn) const noexcept
{
    // The last mark left of the column: every character before it is left of the column too.
    const auto* marks = columnMarks.begin();
    // lower_bound gives the first mark at or past the column, so the one before it lies strictly
    // left. Column 0 gives -1, which placeOfMark turns into the line's start.
    const auto m = (int) (std::lower_bound (marks, marks + columnMarks.size(), visualColumn) - marks) - 1;
    auto place = placeOfMark (*this, m);

    for (; ! place.pointer.isEmpty() && place.column < visualColumn; ++place.index)
        place.column = columnAfter (place.column, place.pointer.getAndAdvance());

    return place;
}

int GlyphArrangementArray::Entry::getCharacterAtVisualColumn (int visualColumn) const noexcept
{
    return findColumn (visualColumn).index;
}

int GlyphArrangementArray::Entry::getCharacterUnder (float column) const noexcept
{
    const auto* marks = columnMarks.begin();
    // Here a mark exactly at the column may be used, since the character starting there is the one
    // whose cell holds the position; hence upper_bound rather than lower_bound.
    const auto m = (int) (std::upper_bound (marks, marks + columnMarks.size(), column,
                                            [] (float c, int mark) { return c < (float) mark; }) - marks) - 1;
    auto place = placeOfMark (*this, m);

    for (; ! place.pointer.isEmpty(); ++place.index)
    {
        // In "a\tb" the cells end at 1, 4 and 5, so position 2.5 passes 'a' and hits the tab,
        // index 1. A negative position hits character 0 of a non-empty line.
        const auto next = columnAfter (place.column, place.pointer.getAndAdvance());

        if (column < (float) next)
            return place.index;

        place.column = next;
    }

    return numCharacters;
}

int GlyphArrangementArray::getLength (int line) const noexcept
{
    const auto* e = getEntry (line);
    return e != nullptr ? e->numCharacters : 0;
}

void GlyphArrangementArray::Entry::buildGlyphs (const juce::Font& f)
{
    // layOut clears this flag for an unwrapped line, so glyphs are built once per layout and again
    // after the font or text has changed. A different f passed in between has no effect.
    if (glyphsReady)
        return;

    // The huge width keeps the line from being curtailed. Glyphs sit at the origin, and getGlyphs
    // moves copies of them into place.
    glyphs.addCurtailedLineOfText (f, string, 0.0f, 0.0f, 1e10f, false);
    glyphsWithSpace.addCurtailedLineOfText (f, string + " ", 0.0f, 0.0f, 1e10f, false);
    glyphsReady = true;
}

juce::Point<int> GlyphArrangementArray::Entry::getCellOfCharacter (int column, int area) const
{
    // An unwrapped line has one row, and area plays no part: a column past the end lands after the
    // last character.
    if (! wrapped)
        return { 0, getVisualColumnOf (juce::jmax (0, column)) };

    if (juce::isPositiveAndBelow (column, glyphCells.size()))
        return glyphCells[column];

    // From here on the column has no glyph cell, either because it is negative or because it lies
    // past the laid-out glyphs, so area decides.
    const auto lastRow = juce::jmax (0, columnsPerRow.size() - 1);
    const auto lastRowColumns = columnsPerRow[lastRow];

    switch (area)
    {
        case 3: return { 0, 0 };
        case 0: return { columnsPerRow.size(), 0 };
        case 1: return { lastRow, juce::jmax (0, lastRowColumns - 1) };
        case 2:
        {
            // The glyph of the character before (they follow the characters one to one):
            // indexing the string would walk it from its start.
            const auto before = column - 1;
            const auto afterTab = before >= 0 && (before < glyphs.getNumGlyphs() ? glyphs.begin()[before].getCharacter() == '\t'
                                                                                : string[before] == '\t');
            // With 5 columns in the last row and a tab before, the result is nextTabStop (6) = 8;
            // after another character it is 5.
            return { lastRow, afterTab ? nextTabStop (lastRowColumns + 1) : lastRowColumns };
        }
        default: break;
    }

    if (column >= numCharacters)
        return { lastRow, lastRowColumns };

    // Fills the rows in order: with rows of 10 and 7 columns, column 12 leaves 2 after the first
    // row and gives (1, 2). Negative columns count as 0.
    auto remainder = juce::jmax (0, column);

    for (int row = 0; row < columnsPerRow.size(); ++row)
    {
        if (remainder < columnsPerRow[row])
            return { row, remainder };

        remainder -= columnsPerRow[row];
    }

    return { lastRow, lastRowColumns };
}

juce::Array<juce::Line<float>> GlyphArrangementArray::Entry::getUnderlines (juce::Range<int> columns, bool markEmptyLine) const
{
    // Uses the cell size of the layout, not the current one, because the stored rows and columns
    // were computed with it.
    const auto w = cellBoundsAtLayout.getWidth(), h = cellBoundsAtLayout.getHeight();
    const auto x0 = cellBoundsAtLayout.getX(), y0 = cellBoundsAtLayout.getY();
    juce::Array<juce::Line<float>> segments;

    if (string.isEmpty() && markEmptyLine)
    {
        // An empty line has no character to underline, so a short stub marks it.
        segments.add ({ 0.0f, 0.0f, (x0 + w) / 2.0f, 0.0f });
        return segments;
    }

    if (! wrapped)
    {
        segments.add ({ (float) getVisualColumnOf (columns.getStart()) * w, 0.0f,
                        (float) getVisualColumnOf (columns.getEnd()) * w, 0.0f });
        return segments;
    }

    // One span of columns per visual row, indexed by row. A range that crosses a wrap yields a
    // segment on each row it touches.
    juce::Array<juce::Range<int>> rowSpans;

    for (int i = juce::jmax (0, columns.getStart()); i < columns.getEnd(); ++i)
    {
        const auto cell = juce::isPositiveAndBelow (i, glyphCells.size()) ? glyphCells[i] : getCellOfCharacter (i, 1);

        // Rows before the first touched one are filled with empty spans, which the drawing loop
        // below skips.
        while (rowSpans.size() <= cell.x)
            rowSpans.add ({});

        const auto span = juce::Range<int> (cell.y, cell.y + 1);
        auto& r = rowSpans.getReference (cell.x);
        // An empty span must be replaced, not united: its 0 start would stretch the underline back
        // to the row's first column.
        r = r.isEmpty() ? span : r.getUnionWith (span);
    }

    for (int row = 0; row < rowSpans.size(); ++row)
    {
        const auto r = rowSpans[row];

        if (r.isEmpty())
            continue;

        const auto y = (float) row * h + y0;
        segments.add ({ (float) r.getStart() * w + x0, y, (float) r.getEnd() * w + x0, y });
    }

    return segments;
}

int GlyphArrangementArray::getMaxColumns() const noexcept
{
    const auto cellWidth = cellBounds.getWidth();

    // The negated comparison also rejects a NaN width, which would pass a plain test for <= 0.
    if (maxLineWidth == -1 || ! (cellWidth > 0.0f) || ! std::isfinite (cellWidth))
        return -1;

    // A width of 800 with cells of 7.2 gives 111.1, rounded to 111 columns.
    return juce::roundToInt ((float) maxLineWidth / cellWidth);
}

// Rebuilds what depends on text, font or width, from empty arrays. Tokens are the exception: they
// are only resized, with 0 for added characters, so existing colouring survives a new layout.
void GlyphArrangementArray::layOut (Entry& e) const
{
    e.tokens.resize (e.string.length());
    e.glyphs.clear();
    e.glyphsWithSpace.clear();
    e.glyphCells.clearQuick();
    e.columnsPerRow.clearQuick();
    e.cellBoundsAtLayout = cellBounds;

    const auto maxColumns = getMaxColumns();
    const auto visualLength = measureWithMarks (e);

    // Without a usable width or cell height, or when the line fits, it is one row as wide as its
    // visual length and its glyphs wait for buildGlyphs.
    if (maxColumns < 0 || visualLength <= maxColumns || cellBounds.getHeight() <= 0.0f)
    {
        e.wrapped = false;
        e.columnsPerRow.add (visualLength);
        e.glyphsReady = false;
    }
    else
    {
        e.wrapped = true;
        const auto justification = juce::Justification::topLeft;
        e.glyphs.addJustifiedText (font, e.string, 0.0f, 0.0f, (float) maxLineWidth, justification, 0.0f);
        e.glyphsWithSpace.addJustifiedText (font, e.string + " ", 0.0f, 0.0f, (float) maxLineWidth, justification, 0.0f);

        // Rows and columns are measured from the first glyph, so the font's ascent does not shift
        // them. The version with a space is used because it gives a reference glyph even for an
        // empty string.
        const auto origin = e.glyphsWithSpace.getNumGlyphs() > 0
                                ? juce::Point<float> (e.glyphsWithSpace.getGlyph (0).getLeft(), e.glyphsWithSpace.getGlyph (0).getBaselineY())
                                : juce::Point<float>();

        for (int i = 0; i < e.glyphs.getNumGlyphs(); ++i)
        {
            const auto& g = e.glyphs.getGlyph (i);
            // With cells 18 high, a baseline 36 below the first gives row 2. Rounding absorbs
            // small float errors in the glyph positions.
            const auto row = juce::roundToInt ((g.getBaselineY() - origin.y) / cellBounds.getHeight());
            const auto column = juce::roundToInt ((g.getLeft() - origin.x) / cellBounds.getWidth());
            e.glyphCells.add ({ row, column });

            while (e.columnsPerRow.size() <= row)
                e.columnsPerRow.add (0);

            // A row's length is its rightmost cell plus one, whatever order the glyphs come in.
            e.columnsPerRow.set (row, juce::jmax (e.columnsPerRow[row], column + 1));
        }

        if (e.columnsPerRow.isEmpty())
            e.columnsPerRow.add (0);

        e.glyphsReady = true;
    }

    // With keepLayouts off the entry stays dirty, so each ensureValid lays it out again.
    e.dirty = ! keepLayouts;
    e.height = (float) e.columnsPerRow.size() * font.getHeight();
}

void GlyphArrangementArray::ensureValid (int line)
{
    if (auto* e = lines.getObjectPointer (line))
        if (e->dirty)
            layOut (*e);
}

const juce::String& GlyphArrangementArray::getString (int line) const noexcept
{
    static const juce::String empty;

    if (auto* e = lines.getObjectPointer (line))
        return e->string;

    return empty;
}

void GlyphArrangementArray::set (int line, const juce::String& text)
{
    if (line < 0)
        return;

    // A changed line is a new entry rather than a new string in the old one: numCharacters and the
    // cached UTF-8 check describe the string they were made for. Tokens of the old entry are not
    // carried over.
    auto* e = new Entry (withoutLineBreaks (text));

    if (line < lines.size())
        lines.set (line, e);
    else
        lines.add (e);

    ensureValid (juce::jmin (line, lines.size() - 1));
}

void GlyphArrangementArray::insert (int line, const juce::String& text)
{
    const auto index = juce::jlimit (0, lines.size(), line);
    lines.insert (index, new Entry (withoutLineBreaks (text)));
    ensureValid (index);
}

void GlyphArrangementArray::insertLines (int line, const juce::StringArray& texts)
{
    const auto index = juce::jlimit (0, lines.size(), line);
    juce::ReferenceCountedArray<Entry> result;
    result.ensureStorageAllocated (lines.size() + texts.size());

    // Shares the existing entries instead of copying them; the old array still holds its
    // references until the swap, so none is deleted on the way.
    for (int i = 0; i < index; ++i)
        result.add (lines.getObjectPointerUnchecked (i));

    for (const auto& t : texts)
    {
        auto* e = result.add (new Entry (withoutLineBreaks (t)));
        layOut (*e);
    }

    for (int i = index; i < lines.size(); ++i)
        result.add (lines.getObjectPointerUnchecked (i));

    lines.swapWith (result);
}

void GlyphArrangementArray::removeRange (juce::Range<int> lineRange)
{
    lines.removeRange (lineRange.getStart(), lineRange.getLength());
}

void GlyphArrangementArray::invalidate (juce::Range<int> lineRange)
{
    // A range walks only its own lines (both ends included): an edit of one line of a long
    // document costs one line. Lines made dirty otherwise are laid out when they are asked for.
    const auto all = lineRange.isEmpty();
    const auto first = all ? 0 : juce::jmax (0, lineRange.getStart());
    const auto last = all ? lines.size() - 1 : juce::jmin (lines.size() - 1, lineRange.getEnd());

    for (int i = first; i <= last; ++i)
    {
        auto* e = lines.getObjectPointerUnchecked (i);
        e->dirty = true;
        e->tokensDirty = true;
        layOut (*e);
    }
}

int GlyphArrangementArray::getToken (int line, int column, int defaultValue) const noexcept
{
    if (auto* e = lines.getObjectPointer (line))
        return e->tokens[column];

    return defaultValue;
}

void GlyphArrangementArray::clearTokens (int line)
{
    // The layout gives the token array its length; filling before that would leave it empty.
    ensureValid (line);

    if (auto* e = lines.getObjectPointer (line))
        e->tokens.fill (0);
}

void GlyphArrangementArray::applyTokens (int line, const Selection& s)
{
    ensureValid (line);
    auto* e = lines.getObjectPointer (line);

    if (e == nullptr)
        return;

    if (s.coversLine (line))
    {
        const auto columns = s.getColumnRangeOnLine (line, e->tokens.size());

        // Clipped at both ends, as the selection may have been made for a longer text than the
        // line now has.
        for (int c = juce::jmax (0, columns.getStart()); c < juce::jmin (columns.getEnd(), e->tokens.size()); ++c)
            e->tokens.set (c, s.token);
    }

    // Cleared even when s does not cover this line: the line counts as tokenised once it has been
    // visited.
    e->tokensDirty = false;
}

bool GlyphArrangementArray::hasToken (int line, int token) const noexcept
{
    if (auto* e = lines.getObjectPointer (line))
        return e->tokens.contains (token);

    return false;
}

juce::GlyphArrangement GlyphArrangementArray::getGlyphs (int line, float y, int token, juce::Range<float> clip, bool withSpace)
{
    juce::GlyphArrangement result;
    auto* e = lines.getObjectPointer (line);

    if (e == nullptr)
    {
        // A line outside the store still yields a space glyph on request, so the caller has a
        // position to work with.
        if (withSpace)
            result.addCurtailedLineOfText (font, " ", textIndent, y, 1e10f, false);

        return result;
    }

    ensureValid (line);

    if (! e->wrapped && clip.getStart() != clip.getEnd())
        if (const auto w = cellBounds.getWidth(); w > 0.0f && std::isfinite (w) && std::isfinite (clip.getStart()) && std::isfinite (clip.getEnd()))
            return getGlyphsNear (*e, y, token, clip, withSpace);

    e->buildGlyphs (font);

    auto& source = withSpace ? e->glyphsWithSpace : e->glyphs;
    const auto w = cellBounds.getWidth();
    const auto boldFont = isBoldToken (token) ? font.boldened() : font; // a font lookup, only when used

    for (int i = 0; i < source.getNumGlyphs(); ++i)
    {
        // Glyph i belongs to character i. The added space lies past the tokens and reads as 0, so
        // it appears for token 0 or -1 only.
        if (token != -1 && e->tokens[i] != token)
            continue;

        // The clip is tested first: re-fonting a glyph costs a font lookup, which a long
        // line must not pay for every glyph outside the clip.
        if (clip.getStart() != clip.getEnd())
        {
            const auto right = source.getGlyph (i).getLeft() + textIndent + w;
            // With cells 8 wide and a clip of 100 to 200, glyphs whose right edge lies from 92 up
            // to but not including 208 are kept.
            const auto lowest = clip.getStart() - w;

            if (right < lowest || right >= juce::jmax (clip.getEnd() + w, lowest))
                continue;
        }

        auto g = isBoldToken (token) ? withFont (source.getGlyph (i), boldFont) : source.getGlyph (i);
        g.moveBy (textIndent, y);
        result.addGlyph (g);
    }

    return result;
}

juce::GlyphArrangement GlyphArrangementArray::getGlyphsNear (const Entry& e, float y, int token, juce::Range<float> clip,
                                                             bool withSpace) const
{
    // The characters whose cells end within a cell of the clip (the test getGlyphs applies to
    // laid-out glyphs), found from the line's marks; the line's start stays unread.
    const auto w = cellBounds.getWidth();
    const auto lowest = clip.getStart() - w;
    const auto highest = juce::jmax (clip.getEnd() + w, lowest);
    const auto rightOf = [&] (int column) { return (float) column * w + textIndent + w; };
    // Solves rightOf (column) >= lowest for the column. With w = 8 and a clip from 1000, lowest is
    // 992 and 978 / 8 = 122.25 rounds up to 123, less one is 122; the test in the last loop drops
    // the extra column.
    const auto firstColumn = std::ceil (((double) lowest - textIndent - w) / w) - 1.0; // a column early: rounding
    // Limited while still a double, because converting a value outside int's range is undefined.
    const auto first = e.findColumn ((int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max() / 2, firstColumn));

    juce::Array<int> columns;
    auto p = first.pointer;
    auto column = first.column;

    while (! p.isEmpty() && rightOf (column) < highest)
    {
        columns.add (column);
        column = columnAfter (column, p.getAndAdvance());
    }

    auto text = juce::String (first.pointer, p);

    // The space belongs after the line's last character, so it is added only when the walk reached
    // the end.
    if (withSpace && p.isEmpty())
    {
        columns.add (column);
        text << " ";
    }

    juce::GlyphArrangement laid, result;
    laid.addCurtailedLineOfText (font, text, 0.0f, 0.0f, 1e10f, false);
    const auto boldFont = isBoldToken (token) ? font.boldened() : font;
    const auto numGlyphs = juce::jmin (laid.getNumGlyphs(), columns.size());

    for (int k = 0; k < numGlyphs; ++k)
    {
        const auto right = rightOf (columns.getUnchecked (k));

        // Glyph k is character first.index + k of the line, so tokens are read with that offset.
        if ((token != -1 && e.tokens[first.index + k] != token) || right < lowest || right >= highest)
            continue;

        auto g = isBoldToken (token) ? withFont (laid.getGlyph (k), boldFont) : laid.getGlyph (k);
        // The text was laid out from 0 as a fragment, so its own positions mean nothing here.
        // Subtracting the glyph's left edge puts it exactly on its cell, tabs before it included.
        g.moveBy ((float) columns.getUnchecked (k) * w - g.getLeft() + textIndent, y);
        result.addGlyph (g);
    }

    return result;
}

} // namespace mcl
