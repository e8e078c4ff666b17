/*
 * Does the arithmetic of a caret and an anchor, points with the line in x and the column in y.
 * Most methods work on head() and tail(), the two ends in document order, so they hold for either
 * direction of selecting. The shift methods carry a selection through an insertion or removal
 * described by another one.
 */
#include "tools/code_editor/Selection.h"

#include "tools/code_editor/TextDocument.h"

namespace mcl
{

Selection::Selection (int caretLine, int caretColumn, int anchorLine, int anchorColumn) noexcept
    : caret (caretLine, caretColumn), anchor (anchorLine, anchorColumn)
{
}

Selection::Selection (juce::Point<int> caretPoint, juce::Point<int> anchorPoint) noexcept
    : caret (caretPoint), anchor (anchorPoint)
{
}

Selection::Selection (juce::Point<int> p) noexcept : caret (p), anchor (p) {}

Selection::Selection (const juce::CodeDocument::Position& p) noexcept
    : Selection (juce::Point<int> (p.getLineNumber(), p.getIndexInLine()))
{
}

Selection::Selection (const Selection& s, int tokenType) noexcept : caret (s.caret), anchor (s.anchor), token (tokenType) {}

Selection Selection::swapped() const noexcept
{
    Selection s (anchor, caret);
    // The constructor from two points does not take a token, so it is copied by hand.
    s.token = token;
    return s;
}

bool Selection::contains (juce::Point<int> p) const noexcept
{
    return ! isEmpty() && isBefore (head(), p) && isBefore (p, tail());
}

bool Selection::coversLine (int line) const noexcept
{
    return head().x <= line && line <= tail().x;
}

juce::Range<int> Selection::getColumnRangeOnLine (int line, int lineLength) const noexcept
{
    const auto s = head(), e = tail();

    if (line < s.x || line > e.x)
        return {};

    const auto from = line == s.x ? s.y : 0;
    const auto to = line == e.x ? e.y : lineLength;
    return { from, juce::jmax (from, to) };
}

Selection Selection::withWholeLines (const TextDocument& doc) const
{
    auto s = head(), e = tail();
    s.y = 0;
    e.y = doc.getLineLength (e.x);

    // isOriented decides which end becomes the caret, so the direction survives.
    Selection result = isOriented() ? Selection (s, e) : Selection (e, s);
    result.token = token;
    return result;
}

juce::CodeDocument::Position Selection::toPosition (const juce::CodeDocument& doc) const
{
    return juce::CodeDocument::Position (doc, caret.x, caret.y);
}

namespace
{
void shiftPointForward (juce::Point<int>& p, juce::Point<int> s, juce::Point<int> e) noexcept
{
    if (Selection::isBefore (p, s))
        return;

    // Inserting (2, 3) to (4, 1) moves (2, 5) to (4, 3). The column goes first, since the test
    // needs the old line.
    if (p.x == s.x)
        p.y = e.y + (p.y - s.y);

    p.x += e.x - s.x;
}

void shiftPointBack (juce::Point<int>& p, juce::Point<int> s, juce::Point<int> e) noexcept
{
    if (Selection::isBefore (p, s))
        return;

    if (Selection::isBefore (p, e))
    {
        // A point inside the removed text has nowhere left to be and falls back to its start.
        p = s;
        return;
    }

    // Removing (2, 3) to (4, 1) moves (4, 6) to (2, 8); later lines change only their line number.
    if (p.x == e.x)
        p.y = s.y + (p.y - e.y);

    p.x -= e.x - s.x;
}
} // namespace

void Selection::shiftForwardBy (const Selection& inserted) noexcept
{
    const auto s = inserted.head(), e = inserted.tail();
    shiftPointForward (caret, s, e);
    shiftPointForward (anchor, s, e);
}

void Selection::shiftBackBy (const Selection& removed) noexcept
{
    const auto s = removed.head(), e = removed.tail();
    shiftPointBack (caret, s, e);
    shiftPointBack (anchor, s, e);
}

Selection Selection::movedTo (juce::Point<int> origin) const noexcept
{
    auto copy = *this;
    // Treated as an insertion before the text: for origin (5, 4), (0, 2) becomes (5, 6) but (1, 2)
    // becomes (6, 2).
    copy.shiftForwardBy (Selection ({ 0, 0 }, origin));
    return copy;
}

} // namespace mcl
