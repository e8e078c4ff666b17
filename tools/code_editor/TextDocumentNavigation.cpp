// Selections, caret moves and text edits of mcl::TextDocument.
#include "tools/code_editor/TextDocument.h"

namespace mcl
{

namespace
{
// Keeps the list of selections of a text document, walks carets through its text and applies edits
// to it. List changes that are to be undoable run through a SelectionAction, which swaps whole
// lists. A caret move wraps the caller's position in a Walk, then repeats its steps and reads
// until the requested stop is met. The steps share desiredColumn, where -1 means unset: vertical
// steps fill and reuse it, while character steps and selection changes clear it. An edit shifts
// the stored selections first, then replaces the text and returns the transaction that reverses
// it.
bool isWhitespaceChar (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isWhitespace (c); }
bool isAlphanumeric (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isLetterOrDigit (c); }

// Zero, which getCharacterAt gives for a negative line or column, belongs to no set, so a look
// before a line's first column matches nothing.
bool isOneOf (juce::juce_wchar c, const char* chars) noexcept
{
    return c != 0 && juce::CharPointer_ASCII (chars).indexOf (c) >= 0;
}
} // namespace

//==============================================================================
TextDocument::SelectionAction::SelectionAction (TextDocument* d, const juce::Array<Selection>& newList)
    : doc (d), oldSelections (d->selections), newSelections (newList)
{
}

// Undo and redo both end here. The document is held weakly because the undo manager may keep the
// action for longer than the document lives. The result is true even when the document is gone, as
// juce::UndoManager clears its history when an action reports failure.
bool TextDocument::SelectionAction::install (const juce::Array<Selection>& list)
{
    if (auto* d = doc.get())
    {
        d->desiredColumn = -1;
        // Assigned directly and not through setSelections, so that undoing a change never records
        // another one.
        d->selections = list;
        d->sendSelectionChangeMessage();
    }

    return true;
}

bool TextDocument::SelectionAction::perform() { return install (newSelections); }
bool TextDocument::SelectionAction::undo() { return install (oldSelections); }

//==============================================================================
const Selection& TextDocument::getSelection (int index) const noexcept
{
    // Static, so that the reference returned for a bad index stays valid. A reference into the
    // list lasts only until the list is changed.
    static const Selection empty;
    return juce::isPositiveAndBelow (index, selections.size()) ? selections.getReference (index) : empty;
}

void TextDocument::installSelections (const juce::Array<Selection>& list)
{
    if (undoManager != nullptr)
    {
        // The undo manager takes ownership of the action and performs it at once. The action's
        // constructor copies the current selections as the state to go back to, so callers must
        // not change the list before this point.
        undoManager->perform (new SelectionAction (this, list));
        return;
    }

    // Without an undo manager the change is still applied, just not recorded.
    SelectionAction (this, list).perform();
}

void TextDocument::setSelections (const juce::Array<Selection>& newSelections, bool useUndoManager)
{
    // The next vertical move then takes its column from the new caret and not from the last
    // vertical run.
    desiredColumn = -1;

    if (useUndoManager)
    {
        // No message is needed here, because SelectionAction::install sends it.
        installSelections (newSelections);
        return;
    }

    selections = newSelections;
    sendSelectionChangeMessage();
}

void TextDocument::setSelection (int index, Selection s, bool useUndoManager)
{
    // An index outside the list is ignored, and listeners hear nothing.
    if (! juce::isPositiveAndBelow (index, selections.size()))
        return;

    if (useUndoManager)
    {
        // The change is made in a copy, as the action reads the current list as its undo state.
        // Edited in place, the old and the new list would be equal and undo would do nothing.
        auto list = selections;
        list.set (index, s);
        installSelections (list);
    }
    else
    {
        selections.set (index, s);
    }

    sendSelectionChangeMessage();
}

// Goes through installSelections, so the added caret is recorded whenever an undo manager is set.
void TextDocument::addSelection (Selection s)
{
    desiredColumn = -1;
    auto list = selections;
    list.add (s);
    installSelections (list);
}

void TextDocument::setCaretToCharacterIndex (int index)
{
    // The index counts characters from the start of the whole text, and Position turns it into a
    // line and a column. With no selection or with several, the list stays as it is and only the
    // message goes out.
    if (selections.size() == 1)
        selections.set (0, Selection (juce::CodeDocument::Position (doc, index)));

    desiredColumn = -1;
    sendSelectionChangeMessage();
}

void TextDocument::sendSelectionChangeMessage() const
{
    // The size is read again at each step, so a callback may add or remove listeners. A listener
    // that was deleted leaves a null weak reference, which is skipped.
    for (int i = 0; i < selectionListeners.size(); ++i)
        if (auto* l = selectionListeners[i].get())
            l->selectionChanged();
}

void TextDocument::setVisibleLines (juce::Range<int> newVisibleLines)
{
    // An unchanged range sends no message, so a listener that sets the same range again from its
    // callback does not start a loop.
    if (newVisibleLines == visibleLines)
        return;

    visibleLines = newVisibleLines;

    for (int i = 0; i < selectionListeners.size(); ++i)
        if (auto* l = selectionListeners[i].get())
            l->visibleLinesChanged (visibleLines);
}

void TextDocument::addSelectionListener (Selection::Listener* l)
{
    selectionListeners.add (l);
}

void TextDocument::removeSelectionListener (Selection::Listener* l)
{
    // Runs from the end so that a removal does not shift entries still to be looked at. A listener
    // added twice is removed twice.
    for (int i = selectionListeners.size(); --i >= 0;)
        if (selectionListeners[i].get() == l)
            selectionListeners.remove (i);
}

juce::String TextDocument::getSelectionContent (Selection s) const
{
    s = s.oriented();
    const auto from = clampToText (s.caret), to = clampToText (s.anchor);

    if (from.x == to.x)
        return lines.getString (from.x).substring (from.y, to.y);

    // Written into one growing buffer: appending each line to a String copied the whole
    // result at every line, so a selection of the whole of a long document took quadratic
    // time (the undo record of an edit spanning 100,000 lines took seconds).
    juce::MemoryOutputStream result;
    result << lines.getString (from.x).substring (from.y);

    for (int line = from.x + 1; line < to.x; ++line)
        result << "\n" << lines.getString (line);

    result << "\n" << lines.getString (to.x).substring (0, to.y);
    return result.toUTF8();
}

// A column may equal the line's length, which is the place after its last character: in a line of
// 5 characters column 9 becomes 5. In a text of 10 lines (12, 3) becomes (10, 0), the same end
// position that getEnd gives, and a negative line gives (0, 0).
juce::Point<int> TextDocument::clampToText (juce::Point<int> p) const noexcept
{
    if (p.x < 0)
        return {};

    if (p.x >= lines.size())
        return { lines.size(), 0 };

    return { p.x, juce::jlimit (0, getLineLength (p.x), p.y) };
}

//==============================================================================
juce::juce_wchar TextDocument::getCharacterBefore (juce::Point<int> p)
{
    // Looking back also forgets the desired column, so a walk upwards that reads characters does
    // not keep it.
    desiredColumn = -1;

    if (p.y > 0)
        return getCharacterAt ({ p.x, p.y - 1 });

    if (p.x > 0)
        return '\n';

    return getCharacterAt (p);
}

// The line break counts as one character: from a line's end the next step forwards goes to column
// 0 of the line below. The last line can be left this way too, so with 3 lines the walk may reach
// (3, 0).
bool TextDocument::moveByCharacter (juce::Point<int>& p, bool forwards)
{
    desiredColumn = -1;

    if (forwards)
    {
        if (p.y < getLineLength (p.x))
        {
            ++p.y;
            return true;
        }

        if (p.x < doc.getNumLines())
        {
            p = { p.x + 1, 0 };
            return true;
        }

        return false;
    }

    return stepBackwards (p);
}

bool TextDocument::stepBackwards (juce::Point<int>& p)
{
    desiredColumn = -1;

    if (p.y > 0)
    {
        // A column past the line's end is first pulled in, so that the step lands on the end. In a
        // line of 5 characters column 9 gives min (9, 6) - 1 = 5, while column 3 gives 2.
        p.y = juce::jmin (p.y, getLineLength (p.x) + 1) - 1;
        return true;
    }

    if (p.x > 0)
    {
        p.x = juce::jmin (p.x, lines.size()) - 1;
        p.y = getLineLength (p.x);
        return true;
    }

    return false;
}

int TextDocument::getVisualColumnOf (juce::Point<int> p)
{
    // In a wrapped line the column is counted within the visual row, from the pixel position less
    // the 6 pixel text inset. With cells 8 pixels wide, x = 46 gives column 5. Other lines ask
    // their entry, which counts tabs at their widened size.
    if (getNumRowsOfLine (p.x) > 1 && getCellWidth() > 0.0f)
        return juce::roundToInt ((getCellRect (p, 2).getX() - 6.0f) / getCellWidth());

    const auto* e = lines.getEntry (p.x);
    return e != nullptr ? e->getVisualColumnOf (juce::jmax (0, p.y)) : 0;
}

int TextDocument::getColumnAtVisualColumn (int line, int visualColumn) const
{
    // From the line's mark nearest the column (tabs widen to the next multiple of 4).
    const auto* e = lines.getEntry (line);
    return e != nullptr ? e->getCharacterAtVisualColumn (visualColumn) : 0;
}

// Moves within a wrapped line first and changes the line only when that fails. False means that
// there is no line left in that direction, and the position is then unchanged.
bool TextDocument::moveByRow (juce::Point<int>& p, bool down)
{
    const auto numLines = doc.getNumLines();
    const auto canMove = down ? p.x < numLines - 1 : p.x > 0;
    const auto wrapped = getNumRowsOfLine (p.x) > 1;

    if (! wrapped && ! canMove)
        return false;

    if (wrapped)
    {
        const auto r = getCellRect (p, 2);
        // A point one row below or above the caret's cell; going up it is measured from the cell's
        // bottom edge.
        const auto target = juce::Point<float> (r.getX(), down ? r.getY() + getRowHeight() : r.getY() - getRowHeight() + r.getHeight());
        const auto q = getPositionAt (target);

        // A hit on another line or on this line's very end does not count as a move within the
        // line, and the code below then goes to the neighbouring line.
        if (q.x == p.x && q.y < getLineLength (p.x))
        {
            p = q;
            return true;
        }

        if (! canMove)
            return false;
    }

    // The first step of a vertical run stores the visual column and later steps reuse it, so short
    // lines do not pull the caret left for good. Starting at column 20, a line of 4 characters
    // puts the caret at 4, and a following line of 30 characters puts it at 20 again.
    if (desiredColumn == -1)
        desiredColumn = getVisualColumnOf (p);
    else
        p.y = desiredColumn;

    // Going up into a wrapped line must land on its last row. A column counted from the line's
    // start would pick an earlier row, so the position is found by pixel, one row above the
    // present one. The checks above ensure that line p.x - 1 exists.
    if (! down && getNumRowsOfLine (p.x - 1) > 1)
    {
        const auto r = getCellRect (p, 2);
        p = getPositionAt ({ (float) desiredColumn * getCellWidth() + 6.0f, r.getY() - getRowHeight() + r.getHeight() });
        return true;
    }

    p.x = juce::jlimit (0, juce::jmax (0, numLines - 1), p.x + (down ? 1 : -1));
    p.y = getColumnAtVisualColumn (p.x, desiredColumn);
    return true;
}

/** One caret walk: the position, the way it goes and, for that way, how it takes a step
    (advance, false where it cannot) and which character it looks at (read: the one after
    the position going down or forwards, the one before it going up or backwards). Down
    and up step by rows and pass over folded lines. */
struct TextDocument::Walk
{
    TextDocument& doc;
    // Refers to the caller's position, so each step shows there at once, also when the walk ends
    // early.
    juce::Point<int>& p;
    const Heading heading;

    bool advance()
    {
        switch (heading)
        {
            case Heading::down:      return advanceDown();
            case Heading::up:        return advanceUp();
            case Heading::forwards:  return doc.moveByCharacter (p, true);
            case Heading::backwards: return doc.stepBackwards (p);
            default:                 return false;
        }
    }

    juce::juce_wchar read()
    {
        return heading == Heading::up || heading == Heading::backwards ? doc.getCharacterBefore (p) : doc.getCharacterAt (p);
    }

    // Steps forwards whatever the heading, to take back the one step by which a backwards walk
    // overshoots.
    void moveForwards() { doc.moveByCharacter (p, true); }

private:
    bool advanceDown()
    {
        const auto line = p.x;
        auto moved = doc.moveByRow (p, true);

        // A move to another row of the same wrapped line has changed the position but still
        // returns false. A single step keeps that move, while a loop of steps ends there.
        if (p.x == line)
            return false;

        while (moved && doc.foldRanges.isLineHidden (p.x))
        {
            const auto before = p;
            moved = doc.moveByRow (p, true);

            // Without this a step that reports success but stays in place on a hidden line would
            // repeat forever.
            if (p == before)
                break;
        }

        return moved;
    }

    bool advanceUp()
    {
        auto moved = doc.moveByRow (p, false);

        while (moved && doc.foldRanges.isLineHidden (p.x))
            moved = doc.moveByRow (p, false);

        return moved;
    }
};

void TextDocument::move (juce::Point<int>& p, StopAt stop, Heading heading)
{
    if (heading != Heading::down && heading != Heading::up && heading != Heading::forwards && heading != Heading::backwards)
        return;

    Walk walk { *this, p, heading };

    switch (stop)
    {
        case StopAt::whitespace:
            // Steps before it reads, so a caret already at white space still leaves it. In "foo
            // bar" forwards, column 0 goes to 3, and from 3 the walk goes on to 7.
            while (walk.advance() && ! isWhitespaceChar (walk.read())) {}
            break;

        case StopAt::punctuation:
            while (walk.advance() && ! isOneOf (walk.read(), "{}<>()[],.;:")) {}
            break;

        case StopAt::character:
            walk.advance();
            break;

        case StopAt::identifier:
            // Reads before it steps, so the caret stays put when no identifier character is next
            // to it. In "foo.bar" forwards from column 0 this stops at 3, while dottedIdentifier
            // goes on to 7.
            while ((isAlphanumeric (walk.read()) || walk.read() == '_') && walk.advance()) {}
            break;

        case StopAt::dottedIdentifier:
            while ((isAlphanumeric (walk.read()) || isOneOf (walk.read(), "_.")) && walk.advance()) {}
            break;

        case StopAt::whitespaceEnd:
            while (isWhitespaceChar (walk.read()) && walk.advance()) {}
            break;

        case StopAt::lineEnd:
            // Forwards no character of a line is a line break: the walk ends at the line's
            // end, which is taken at once (a step per character on a minified line is a
            // megabyte of steps).
            if (heading == Heading::forwards && juce::isPositiveAndBelow (p.x, doc.getNumLines()))
            {
                if (p.y < getLineLength (p.x))
                {
                    p.y = getLineLength (p.x);
                    desiredColumn = -1;
                }

                break;
            }

            // Backwards this ends at column 0, where the character before is the line break. On
            // the first line it ends when no further step is possible.
            while (walk.read() != '\n' && walk.advance()) {}
            break;

        case StopAt::paragraph:
            // Only a line of length 0 ends a paragraph; one that holds just blanks does not. A
            // caret already on an empty line stays there.
            while (getLineLength (p.x) > 0 && walk.advance()) {}
            break;

        case StopAt::none:
            break;

        case StopAt::document:
            if (heading == Heading::down || heading == Heading::forwards)
                p = { juce::jmax (0, doc.getNumLines() - 1), getLineLength (doc.getNumLines() - 1) };
            else
                p = {};
            break;

        case StopAt::tokenChange:  moveToTokenChange (walk); break;
        case StopAt::expression:   moveOverExpression (walk); break;
        case StopAt::word:         moveOverWord (walk); break;
        case StopAt::lineIndent:   moveToLineIndent (walk); break;
        case StopAt::rowStart:     moveToRowStart (walk); break;
        case StopAt::rowEnd:       moveToRowEnd (walk); break;

        default:
            break;
    }
}

void TextDocument::moveToTokenChange (Walk& walk)
{
    auto& p = walk.p;
    const auto tokenAt = [&] { return lines.getToken (p.x, p.y, -1); };
    const auto t = tokenAt();

    while (walk.advance())
        if (getLineLength (p.x) > 0 && tokenAt() != t)
            break;
}

// Backwards from the end of "a = foo(x).bar" the walk passes "bar" and the dot, skips from ")" to
// "(", passes "foo" and stops at column 4, as the blank before it ends the expression.
void TextDocument::moveOverExpression (Walk& walk)
{
    auto& p = walk.p;

    for (;;)
    {
        const auto c = walk.read();

        if (isOneOf (c, "\t\n (+,-;<=?{}"))
            break;

        const auto skipGroupTo = [&] (const char* ends) {
            // The line break and the semicolon are among the ends, so a bracket without a partner
            // does not send the walk through the rest of the text.
            while (walk.advance() && ! isOneOf (walk.read(), ends)) {}
        };

        // A closing bracket skips its group; the advance below then passes the opener.
        if (c == ')')
            skipGroupTo ("\n;(");
        else if (c == '>')
            skipGroupTo ("\n;<");
        else if (c == ']')
            skipGroupTo ("\n;[");
        else if (c == ':')
        {
            // Looks one character further back to tell "::" from a single colon, then restores the
            // position. Backwards, "std::vector" is passed as a whole, while in "a:b" the walk
            // stops after the colon.
            const auto saved = p;
            p.y -= 1;
            const auto before = walk.read();
            p = saved;

            if (before != ':')
                break;

            walk.advance();
        }

        if (! walk.advance())
        {
            moveToTokenChange (walk);
            break;
        }
    }
}

// Backwards from the end of "foo bar" the walk runs to the blank at column 3 and then steps
// forwards to 4, the start of "bar". Forwards from column 0 it stops at 3. From column 0 backwards
// it ends at the end of the line above.
void TextDocument::moveOverWord (Walk& walk)
{
    auto& p = walk.p;
    const auto backwards = walk.heading == Heading::backwards;

    // A semicolon just before the caret is passed first, so that the word in front of it is
    // reached in the same move.
    if (backwards && getCharacterAt ({ p.x, p.y - 1 }) == ';')
        walk.advance();

    // The loops below compare against this line, so one move does not run through the words of a
    // neighbouring line.
    const auto line = p.x;

    for (;;)
    {
        const auto atBracket = backwards ? isOneOf (getCharacterBefore (p), ")]}\"")
                                         : isOneOf (getCharacterAt (p), "([{\"");

        if (! atBracket)
            break;

        if (! walk.advance())
            break;

        if (p.x != line)
            return;
    }

    walk.advance();

    while (isWhitespaceChar (getCharacterAt (p)) && p.x == line && walk.advance()) {}

    bool ranAlphanumeric = false;

    while (isAlphanumeric (getCharacterAt (p)) && p.x == line && walk.advance())
        ranAlphanumeric = true;

    if (! backwards)
        return;

    while (isWhitespaceChar (getCharacterAt (p)) && p.x == line)
        if (! moveByCharacter (p, true))
            break;

    // The backwards run ends on the character before the word, as on the dot of "foo.bar", so one
    // step forwards puts the caret on the word's first letter.
    if (ranAlphanumeric && ! isAlphanumeric (getCharacterAt (p)))
        walk.moveForwards();
}

void TextDocument::moveToLineIndent (Walk& walk)
{
    auto& p = walk.p;

    if (walk.heading == Heading::forwards)
    {
        // The length check is needed because the line break at the line's end is white space too;
        // without it a blank line would lead on into the next one.
        while (isWhitespaceChar (getCharacterAt (p)) && p.y < getLineLength (p.x))
            walk.moveForwards();

        return;
    }

    // The character before the caret can be a line break here only when the column lies past the
    // line's end. The step brings it back to the end.
    if (p.y != 0 && walk.heading == Heading::backwards && walk.read() == '\n')
        stepBackwards (p);

    bool passedText = false;

    if (walk.heading == Heading::backwards && juce::isPositiveAndBelow (p.x, doc.getNumLines()) && p.y <= getLineLength (p.x))
    {
        // The walk back to the line's start reads the characters before the caret (and, on
        // the first line, the one at its start): text was passed when the first one that is
        // no white space lies among them. Found from the line's start, so the cost is the
        // indent's, not the caret's column.
        const auto length = getLineLength (p.x);
        const auto readUpTo = p.x == 0 && length > 0 ? juce::jmax (p.y, 1) : p.y;
        int indent = 0;

        while (indent < readUpTo && isWhitespaceChar (getCharacterAt ({ p.x, indent })))
            ++indent;

        // Decides between the two targets. In "    int x" a caret at column 8 has passed text and
        // goes to the indent at 4. From 4 only blanks lie before it, so it goes to 0.
        passedText = indent < readUpTo;
        p.y = 0;
        desiredColumn = -1;
    }
    else
    {
        while (walk.read() != '\n')
        {
            passedText = passedText || ! isWhitespaceChar (walk.read());

            if (! stepBackwards (p))
                break;
        }
    }

    if (passedText)
    {
        // Starts at column 0, where the line break before it counts as white space, and runs until
        // the character before is text. That is one column too far, hence the step back.
        while (isWhitespaceChar (getCharacterBefore (p)) && moveByCharacter (p, true)) {}
        stepBackwards (p);
    }
}

void TextDocument::moveToRowStart (Walk& walk)
{
    auto& p = walk.p;

    if (getNumRowsOfLine (p.x) <= 1)
    {
        move (p, StopAt::lineIndent, walk.heading);
        return;
    }

    const auto y = getCellRect (p, 1).getY();

    // Steps back until the cell lies on another row, then takes one step forwards. From the line's
    // first row the overshoot goes to the line above, and the same step returns to column 0.
    while (stepBackwards (p))
    {
        if (getCellRect (p, 1).getY() != y)
        {
            walk.moveForwards();
            break;
        }
    }
}

void TextDocument::moveToRowEnd (Walk& walk)
{
    auto& p = walk.p;

    if (getNumRowsOfLine (p.x) <= 1)
    {
        while (walk.read() != '\n' && walk.advance()) {}
        return;
    }

    const auto y = getCellRect (p, 1).getY();

    while (walk.read() != '\n' && walk.advance())
    {
        if (getCellRect (p, 2).getY() > y)
        {
            // The column that starts the next row is already drawn there, so the caret goes back
            // by one to stay on its own row.
            p.y = juce::jmax (0, p.y - 1);
            break;
        }
    }
}

void TextDocument::moveSelections (StopAt stop, Heading heading, SelectionEnd which)
{
    // Changes the selections in place, so caret moves are not recorded by the undo manager.
    // Listeners get one message after all of them have moved.
    for (auto& s : selections)
    {
        switch (which)
        {
            case SelectionEnd::caret:  move (s.caret, stop, heading); break;
            case SelectionEnd::anchor: move (s.anchor, stop, heading); break;
            case SelectionEnd::both:   move (s.caret, stop, heading); s.anchor = s.caret; break;
        }
    }

    sendSelectionChangeMessage();
}

bool TextDocument::goToLine (int line, bool scrollOnly)
{
    if (line < 0)
        return false;

    const auto visibleCount = visibleLines.getLength();
    const auto centredStart = line - visibleCount / 2;

    if (scrollOnly)
    {
        setVisibleLines ({ centredStart, centredStart + visibleCount });
        return true;
    }

    auto p = clampToText ({ juce::jmin (line, juce::jmax (1, getNumLines())), 0 });
    move (p, StopAt::character, Heading::backwards);
    move (p, StopAt::lineIndent, Heading::backwards);
    p = clampToText (p);

    setVisibleLines ({ centredStart - 4, centredStart - 4 + visibleCount });
    setSelections ({ Selection (p) }, true);
    return true;
}

//==============================================================================
Transaction TextDocument::applyTransaction (const Transaction& t)
{
    // The text bounds follow the change in codeChanged (the code document's callbacks).
    searchResults.clearQuick();

    // Everything below uses the resolved transaction; of the one passed in, only the direction is
    // read again.
    const auto resolved = t.resolveKeyCommand (*this);

    // Ends past the text are clamped first, so that the removed text (and the inverse that
    // puts it back) is exactly what the code document removes.
    const juce::CodeDocument::Position from (doc, resolved.selection.head().x, resolved.selection.head().y);
    const juce::CodeDocument::Position to (doc, resolved.selection.tail().x, resolved.selection.tail().y);
    const juce::Point<int> s (from.getLineNumber(), from.getIndexInLine());
    const juce::Point<int> e (to.getLineNumber(), to.getIndexInLine());
    // Must be read before the text is replaced, since it becomes the content of the inverse.
    const auto removed = getSelectionContent ({ s, e });
    const auto inserted = Transaction::extentOf (resolved.content).movedTo (s);

    // Each selection is first moved back for the removed range and then forwards for the inserted
    // one, in the order in which the text changes.
    for (auto& sel : selections)
    {
        sel.shiftBackBy ({ s, e });
        sel.shiftForwardBy (inserted);
    }

    {
        // The code document calls its listeners, this document among them, from within
        // replaceSection. The flag is true for just that time and marks a change for which the
        // selections have already been shifted.
        const juce::ScopedValueSetter<bool> applying (applyingTransaction, true);
        doc.replaceSection (from.getPosition(), to.getPosition(), resolved.content);
    }

    Transaction inverse;
    // Covers the text just inserted. Replacing "xy" at (2, 5) with "abc" gives an inverse that
    // selects (2, 5) to (2, 8) and holds "xy".
    inverse.selection = Selection (inserted.caret, inserted.anchor);
    inverse.content = removed;
    inverse.affectedArea = { 0.0f, 0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    // Flipped so that applying the inverse yields a transaction in the first direction again,
    // which is what a redo needs.
    inverse.direction = t.direction == Transaction::Direction::forwards ? Transaction::Direction::reverse
                                                                       : Transaction::Direction::forwards;
    return inverse;
}

} // namespace mcl
