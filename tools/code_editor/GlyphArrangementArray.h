#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mcl
{
class Selection;

/** The column of the next tab stop at or after column (tabs are 4 columns wide). */
int nextTabStop (int column) noexcept;

/** The visual column reached after characterCount characters of text: a tab advances to the
    next multiple of 4 strictly after the current column, every other character (including
    non-ASCII and astral ones) takes one column. -1 (or a count past the end) counts all. */
int getVisualColumn (const juce::String& text, int characterCount) noexcept;

/** The line store of the code editor: one entry per text line with its string, its syntax
    tokens and, when a maximum line width is set, its wrapping into visual rows.

    Layout is lazy: an entry is laid out on first access after a change. Unwrapped lines are
    measured on the monospaced character grid and get glyphs only when drawn (getGlyphs), so
    very long documents cost a string and a few small arrays per line.

    Lines and columns outside the store are answered with the stated defaults, never an error.
    Message thread only.
*/
class GlyphArrangementArray
{
public:
    struct Entry : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Entry>;

        Entry() = default;
        explicit Entry (const juce::String& lineText);

        /** Lays out glyphs of an unwrapped line (wrapped lines get them at layout). */
        void buildGlyphs (const juce::Font& f);

        /** (row, visual column) of a character index. area says where a column past the glyphs
            goes: 3 → (0, 0); 0 → below the last row; 1 → on the last cell; 2 → after the last
            cell (at the next tab stop after a tab); others → distributed over the rows. */
        juce::Point<int> getCellOfCharacter (int column, int area) const;

        /** Horizontal segments under a character range, relative to the line's top left. */
        juce::Array<juce::Line<float>> getUnderlines (juce::Range<int> columns, bool markEmptyLine) const;

        int getNumRows() const noexcept { return juce::jmax (1, columnsPerRow.size()); }

        /** The visual column before character index (getVisualColumn of the string), found
            from the nearest mark below it: a cost of at most markStride steps, whatever the
            line's length. Needs the entry laid out. */
        int getVisualColumnOf (int characterIndex) const noexcept;

        /** The first character index whose visual column (the column before it) is at or
            past visualColumn, numCharacters when none is: the inverse of getVisualColumnOf,
            at the same cost. */
        int getCharacterAtVisualColumn (int visualColumn) const noexcept;

        /** The first character whose cell ends right of column (a position in cells, the
            cell of a tab reaching its stop), numCharacters when none does: what a click at
            that column hits. Same cost as getVisualColumnOf. */
        int getCharacterUnder (float column) const noexcept;

        /** A character of the line and the visual column before it. */
        struct Place
        {
            int index = 0, column = 0;
            juce::CharPointer_UTF8 pointer { nullptr };
        };

        /** The place of the first character whose visual column is at or past visualColumn
            (the line's end when none is). */
        Place findColumn (int visualColumn) const noexcept;

        /** Every markStride-th character's visual column and byte offset, from the layout's
            walk of the line (empty before the first layout and for an empty line). */
        static constexpr int markStride = 256;
        juce::Array<int> columnMarks, byteMarks;

        juce::String string;
        int numCharacters = 0;   ///< string.length(), kept: juce::String counts by walking the text
        /** isWellFormed's answer, -1 until asked: beside the string, whose cache line a search
            reads anyway. */
        signed char wellFormedState = -1;
        /** Whether the line's bytes are well-formed UTF-8 (quor::utf8::isValid): there a search
            of the bytes finds exactly the line's characters. A line pasted or set from bytes
            nobody checked may hold any others, which JUCE decodes as characters of their own.
            Checked on the first call and kept (an entry's string is never changed: a changed
            line is a new entry). */
        bool isWellFormed() noexcept
        {
            if (wellFormedState < 0)
                checkWellFormed();

            return wellFormedState == 1;
        }

        juce::GlyphArrangement glyphsWithSpace, glyphs;
        juce::Array<int> tokens;
        bool dirty = true;
        bool tokensDirty = true;
        bool wrapped = false;
        juce::Array<juce::Point<int>> glyphCells;
        bool glyphsReady = false;
        juce::Rectangle<float> cellBoundsAtLayout;
        juce::Array<int> columnsPerRow;
        float height = 0.0f;

    private:
        void checkWellFormed() noexcept;
    };

    int size() const noexcept { return lines.size(); }

    /** The number of characters of the line; 0 for a line outside the store. */
    int getLength (int line) const noexcept;
    bool isWrapping() const noexcept { return maxLineWidth != -1; }

    /** Lays the entry out when it is dirty; nothing for a line outside the store. */
    void ensureValid (int line);

    /** The line's text; a shared empty string for a line outside the store. */
    const juce::String& getString (int line) const noexcept;

    /** Replaces the entry at line (appends at or past the end; nothing for a negative line)
        with text stripped of "\r" and "\n". */
    void set (int line, const juce::String& text);

    /** Inserts a new entry before line (appends past the end), stripped like set(). */
    void insert (int line, const juce::String& text);

    /** Inserts an entry for each text before line (appends past the end), stripped like
        set(); one move of the entries after them however many lines come in. */
    void insertLines (int line, const juce::StringArray& texts);

    void removeRange (juce::Range<int> lineRange);

    /** Marks lines dirty (both ends included; an empty range means every line) and lays
        every line out again. */
    void invalidate (juce::Range<int> lineRange);

    /** defaultValue for a line outside the store, 0 for a column outside the line. */
    int getToken (int line, int column, int defaultValue) const noexcept;

    void clearTokens (int line);

    /** Writes s's token over the characters of line that s covers. */
    void applyTokens (int line, const Selection& s);

    bool hasToken (int line, int token) const noexcept;

    /** The line's glyphs moved 6 pixels right and y down; with token -1 every glyph, else the
        glyphs of that token only; a non-empty clip keeps glyphs near the clipped span. On an
        unwrapped line a clip lays out the characters near it only, each glyph on its cell of
        the character grid, so a long line costs what is shown. */
    juce::GlyphArrangement getGlyphs (int line, float y, int token, juce::Range<float> clip, bool withSpace);

    /** Null for a line outside the store; no reference count is touched (a walk along a line
        asks for its entry per character). */
    Entry* getEntry (int line) const noexcept { return lines.getObjectPointer (line); }

    juce::ReferenceCountedArray<Entry> lines;
    juce::Rectangle<float> cellBounds;
    int maxLineWidth = -1;
    juce::Font font;
    bool keepLayouts = true;

private:
    /** Columns that fit into maxLineWidth, or -1 when lines cannot wrap (no width, or no cell). */
    int getMaxColumns() const noexcept;
    void layOut (Entry& e) const;
    juce::GlyphArrangement getGlyphsNear (const Entry& e, float y, int token, juce::Range<float> clip, bool withSpace) const;
};

} // namespace mcl
