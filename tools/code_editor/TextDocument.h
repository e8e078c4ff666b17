#pragma once

#include "tools/code_editor/FoldableLineRange.h"
#include "tools/code_editor/GlyphArrangementArray.h"
#include "tools/code_editor/Selection.h"
#include "tools/code_editor/Transaction.h"

#include <vector>

namespace mcl
{

/** The code editor's model of one juce::CodeDocument: the laid-out lines, the fold ranges,
    the carets and the mapping between text positions (line, column) and pixels.

    Coordinates are in unscaled text space: x from the left edge of the text area (the text
    starts 6 pixels in), y from the top of the first line. Queries clamp out-of-range lines
    and columns instead of failing. The document listens to its code document, which must
    outlive it, and keeps the line store in step with every change (including the code
    document's own undo and redo). Selection and fold listeners are held weakly.
    Message thread only.
*/
class TextDocument : private juce::CodeDocument::Listener,
                     private FoldableLineRange::Listener
{
public:
    enum class LinePoint
    {
        top,
        textTop,
        baseline,
        textBottom
    };

    enum class Heading
    {
        down,
        up,
        forwards,
        backwards
    };

    enum class SelectionEnd
    {
        caret,
        anchor,
        both
    };

    enum class StopAt
    {
        whitespace,
        punctuation,
        character,
        identifier,
        expression,
        word,
        dottedIdentifier,
        whitespaceEnd,
        lineIndent,
        rowStart,
        tokenChange,
        lineEnd,
        rowEnd,
        paragraph,
        none,
        document
    };

    struct Bookmark
    {
        juce::String title;
        int line = 0;
    };

    struct LineInfo
    {
        int line = 0;
        bool isSelected = false;
        juce::RectangleList<float> area;
    };

    /** One undo step that replaces the whole list of selections. */
    class SelectionAction : public juce::UndoableAction
    {
    public:
        SelectionAction (TextDocument* d, const juce::Array<Selection>& newList);

        bool perform() override;
        bool undo() override;

        juce::WeakReference<TextDocument> doc;
        juce::Array<Selection> oldSelections, newSelections;

    private:
        bool install (const juce::Array<Selection>& list);
    };

    /** Fills the line store from doc; the font's advance of " " becomes the cell width. */
    explicit TextDocument (juce::CodeDocument& doc, juce::UndoManager* undoManager = nullptr);
    ~TextDocument() override;

    //==============================================================================
    juce::CodeDocument& getCodeDocument() noexcept { return doc; }
    const juce::CodeDocument& getCodeDocument() const noexcept { return doc; }
    FoldableLineRangeTree& getFoldableLineRangeTree() noexcept { return foldRanges; }
    const FoldableLineRangeTree& getFoldableLineRangeTree() const noexcept { return foldRanges; }
    GlyphArrangementArray& getLineStore() noexcept { return lines; }

    /** Sets the text font and line spacing; the cell becomes (advance of " ", font height). */
    void setFont (const juce::Font& newFont, float newLineSpacing = 1.0f);
    juce::Font getFont() const { return font; }
    float getFontHeight() const noexcept { return font.getHeight(); }
    float getRowHeight() const noexcept { return font.getHeight() * lineSpacing; }
    juce::Rectangle<float> getCellBounds() const noexcept { return lines.cellBounds; }
    /** The undo manager that records selection changes (the editor's Back/Forward history);
        null when selection changes are not recorded. Text changes go to the code document's own. */
    void setUndoManager (juce::UndoManager* um) noexcept { undoManager = um; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** A code document tells its listeners latest-added first; a component that listens to the
        code document and reads this model in its callbacks (an editor) calls this after adding
        its own listener, so that the line store has followed a change before it hears of it. */
    void hearChangesFirst();

    /** The occurrences a search found, each from its start (caret) to its end (anchor); every
        applied transaction empties the list. */
    const juce::Array<Selection>& getSearchResults() const noexcept { return searchResults; }
    void setSearchResults (const juce::Array<Selection>& results);

    int getNumLines() const noexcept { return doc.getNumLines(); }
    juce::Point<int> getEnd() const noexcept { return { getNumLines(), 0 }; }
    int getLineLength (int line) const noexcept { return lines.getLength (line); }

    /** Visual rows of a line; 1 outside the store or when the font has no height. */
    int getNumRowsOfLine (int line) const noexcept;

    /** 0 for a negative line or column, "\n" at or past a line's end and at the end of the text.
        Reads through a cursor that holds the last line asked for decoded, so that a walk
        along a line (a caret move, a look back for a word's start) costs one look-up per
        character, not a walk of the line from its start per character. */
    juce::juce_wchar getCharacterAt (juce::Point<int> p) const noexcept;

    /** Wrapping width in pixels (-1: none); a change lays every line out again. */
    void setMaxLineWidth (int pixels);

    //==============================================================================
    /** Keeps the line store in step after the lines lines.start … end − 1 changed. */
    void codeChanged (juce::Range<int> changedLines, bool inserted);

    /** Marks lines dirty (empty range: all) and lays them out. When the number of lines is
        unchanged only their own tops are measured again (the lines after them move by the
        change of height) and the text width only grows; otherwise the tops are rebuilt. */
    void invalidate (juce::Range<int> changedLines);
    void rebuildLineTops();
    const juce::Array<float>& getLineTops() const noexcept { return lineTops; }

    //==============================================================================
    float getLineY (int line, LinePoint point) const noexcept;
    juce::Range<int> getLinesInArea (juce::Rectangle<float> area) const noexcept;
    juce::Rectangle<float> getTextBounds();

    /** The cells of a column range of a line. With a non-empty visibleY only the rows that
        meet that vertical range are given (in time linear in what is visible, not in the
        line's length); the cells of one row come merged into as few rectangles as cover them. */
    juce::RectangleList<float> getCellRectangles (int line, juce::Range<int> columns, int area,
                                                  juce::Range<float> visibleY = {});
    juce::Rectangle<float> getCellRect (juce::Point<int> p, int area);
    juce::Point<float> getCellPosition (juce::Point<int> p);

    /** The text position nearest to a pixel: the end of the last line below the text,
        column 0 left of it, (0, 0) above the text, in an empty document and for a point that
        is not finite. Costs a search of the line tops and a walk of the clicked line up to the
        click (one row's glyphs of a wrapped line), whatever the length of the line. */
    juce::Point<int> getPositionAt (juce::Point<float> point);

    juce::GlyphArrangement getLineGlyphs (int line, juce::Range<float> clip, int token, bool withSpace);
    juce::GlyphArrangement getGlyphsInArea (juce::Rectangle<float> area, int token);
    /** The lines that meet the area; a line's cells are given for the rows inside the area. */
    juce::Array<LineInfo> getLineInfosInArea (juce::Rectangle<float> area);

    /** The cells a selection covers; with a clip of positive size, only the rows of the lines
        that meet the clip vertically (what a repaint of that clip needs), so painting a
        selection costs what is visible, whatever the selection's length. */
    juce::RectangleList<float> getSelectionArea (Selection s, juce::Rectangle<float> clip);
    juce::Array<juce::Line<float>> getUnderlineSegments (Selection s, int style);
    void drawWhitespaceMarkers (int line, juce::Graphics& g);

    void applyTokens (juce::Range<int> lineRange, const juce::Array<Selection>& tokenRanges);
    void clearTokens (juce::Range<int> lineRange);

    /** Lines whose first non-blank text is "//!" followed by a title. */
    juce::Array<Bookmark> getBookmarks() const;

    /** Shows a one-based line; without scrollOnly also puts a single caret at its first
        non-blank character (clamped to the text). False for a negative number. */
    bool goToLine (int line, bool scrollOnly);

    //==============================================================================
    juce::Array<Selection>& getSelections() noexcept { return selections; }
    const juce::Array<Selection>& getSelections() const noexcept { return selections; }
    int getNumSelections() const noexcept { return selections.size(); }
    const Selection& getSelection (int index) const noexcept;

    void setSelections (const juce::Array<Selection>& newSelections, bool useUndoManager);
    void setSelection (int index, Selection s, bool useUndoManager);
    void addSelection (Selection s);
    void setCaretToCharacterIndex (int index);
    void sendSelectionChangeMessage() const;

    void setVisibleLines (juce::Range<int> newVisibleLines);
    juce::Range<int> getVisibleLines() const noexcept { return visibleLines; }

    void addSelectionListener (Selection::Listener* l);
    void removeSelectionListener (Selection::Listener* l);

    /** The text between the oriented ends, lines joined with "\n". */
    juce::String getSelectionContent (Selection s) const;

    void move (juce::Point<int>& position, StopAt stop, Heading heading);
    void moveSelections (StopAt stop, Heading heading, SelectionEnd which);
    bool moveByCharacter (juce::Point<int>& p, bool forwards);
    bool moveByRow (juce::Point<int>& p, bool down);
    int getVisualColumnOf (juce::Point<int> p);

    int getDesiredColumn() const noexcept { return desiredColumn; }

    //==============================================================================
    /** Applies t to the code document as one undoable replacement, moves every stored
        selection along and returns the inverse transaction. Changes of the code document made
        otherwise (its own undo and redo, a program) move the selections along the same way. */
    Transaction applyTransaction (const Transaction& t);

    /** Steps a position back by one character (end of the previous line at column 0). */
    bool stepBackwards (juce::Point<int>& p);

private:
    friend class SelectionAction;

    void codeDocumentTextInserted (const juce::String& newText, int insertIndex) override;
    void codeDocumentTextDeleted (int startIndex, int endIndex) override;
    void foldingChanged (FoldableLineRange::WeakPtr) override;

    /** One caret walk of move() (TextDocumentNavigation.cpp) and its steps for the stops
        that need more than a loop of steps. */
    struct Walk;
    void moveToTokenChange (Walk& walk);
    void moveOverExpression (Walk& walk);
    void moveOverWord (Walk& walk);
    void moveToLineIndent (Walk& walk);
    void moveToRowStart (Walk& walk);
    void moveToRowEnd (Walk& walk);

    juce::String getDocLine (int line) const;
    juce::juce_wchar getCharacterBefore (juce::Point<int> p);
    float getEntryHeight (int line) const noexcept;
    float getGap() const noexcept { return (lineSpacing - 1.0f) * font.getHeight() * 0.5f; }
    float getCellGap() const noexcept { return (lineSpacing - 1.0f) * lines.cellBounds.getHeight() * 0.5f; }
    float getCellWidth() const noexcept { return lines.cellBounds.getWidth(); }
    juce::Point<int> clampToText (juce::Point<int> p) const noexcept;
    int getColumnAt (int line, float x, float yInLine) const;
    int getColumnAtVisualColumn (int line, int visualColumn) const;
    void installSelections (const juce::Array<Selection>& list);

    juce::CodeDocument& doc;
    GlyphArrangementArray lines;
    juce::Font font;
    float lineSpacing = 1.0f;
    juce::Array<float> lineTops;
    FoldableLineRangeTree foldRanges;
    juce::Array<Selection> selections, searchResults;
    juce::Array<juce::WeakReference<Selection::Listener>> selectionListeners;
    juce::Range<int> visibleLines;
    int desiredColumn = -1;
    juce::UndoManager* undoManager = nullptr;
    juce::Rectangle<float> cachedBounds;
    bool applyingTransaction = false;

    /** The line getCharacterAt read last: its text (held, so that a changed line is seen as a
        different buffer) and its characters decoded once, so that a walk along the line in
        either direction costs one look-up per character. */
    struct CharacterCursor
    {
        int line = -1;
        juce::String text;
        std::vector<juce::juce_wchar> characters;
    };

    mutable CharacterCursor cursor;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TextDocument)
    JUCE_DECLARE_NON_COPYABLE (TextDocument)
};

} // namespace mcl
