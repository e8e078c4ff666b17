#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace mcl
{
class TextDocument;

/** One caret with its selection: the caret moves, the anchor stays. Points are
    (line, column) with x = zero-based line and y = zero-based character index, compared in
    (line, column) order. Plain value type.
*/
class Selection
{
public:
    /** Observer of a document's selections, held weakly by the document. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** Called after the list of selections changed. */
        virtual void selectionChanged() = 0;

        /** Called when the document's shown line range changes. */
        virtual void visibleLinesChanged (juce::Range<int>) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    };

    Selection() = default;
    Selection (int caretLine, int caretColumn, int anchorLine, int anchorColumn) noexcept;
    Selection (juce::Point<int> caretPoint, juce::Point<int> anchorPoint) noexcept;
    explicit Selection (juce::Point<int> p) noexcept;
    explicit Selection (const juce::CodeDocument::Position& p) noexcept;
    Selection (const Selection& s, int tokenType) noexcept;

    bool isEmpty() const noexcept { return caret == anchor; }
    bool isSingleLine() const noexcept { return caret.x == anchor.x; }
    bool isOriented() const noexcept { return ! isBefore (anchor, caret); }

    Selection oriented() const noexcept { return isOriented() ? *this : swapped(); }
    Selection swapped() const noexcept;

    juce::Point<int> head() const noexcept { return oriented().caret; }
    juce::Point<int> tail() const noexcept { return oriented().anchor; }

    /** False for an empty selection, else start < p < end (both strict). */
    bool contains (juce::Point<int> p) const noexcept;
    bool coversLine (int line) const noexcept;

    bool operator== (const Selection& other) const noexcept { return caret == other.caret && anchor == other.anchor; }
    bool operator!= (const Selection& other) const noexcept { return ! operator== (other); }
    bool operator< (const Selection& other) const noexcept { return isBefore (head(), other.head()); }

    /** The selected columns on a line: (0, 0) outside the selection's lines. */
    juce::Range<int> getColumnRangeOnLine (int line, int lineLength) const noexcept;

    /** Extended to whole lines: start at column 0, end at the end of its line. */
    Selection withWholeLines (const TextDocument& doc) const;

    juce::CodeDocument::Position toPosition (const juce::CodeDocument& doc) const;

    /** Follow an insertion of the text spanning inserted (its oriented ends). */
    void shiftForwardBy (const Selection& inserted) noexcept;

    /** Follow a removal of the text between removed's oriented ends. Points inside the
        removed text move to its start. */
    void shiftBackBy (const Selection& removed) noexcept;

    /** A selection measured from (0, 0), placed at origin. */
    Selection movedTo (juce::Point<int> origin) const noexcept;

    static bool isBefore (juce::Point<int> a, juce::Point<int> b) noexcept
    {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    }

    juce::Point<int> caret, anchor;
    int token = 0;
};

} // namespace mcl
