// Selections, caret moves and text edits of mcl::TextDocument.
#include "tools/code_editor/TextDocument.h"

namespace mcl
{

namespace
{
bool isWhitespaceChar (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isWhitespace (c); }
bool isAlphanumeric (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isLetterOrDigit (c); }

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

bool TextDocument::SelectionAction::install (const juce::Array<Selection>& list)
{
    if (auto* d = doc.get())
    {
        d->desiredColumn = -1;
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
    static const Selection empty;
    return juce::isPositiveAndBelow (index, selections.size()) ? selections.getReference (index) : empty;
}

void TextDocument::installSelections (const juce::Array<Selection>& list)
{
    if (undoManager != nullptr)
    {
        undoManager->perform (new SelectionAction (this, list));
        return;
    }

    // Without an undo manager the change is still applied, just not recorded.
    SelectionAction (this, list).perform();
}

void TextDocument::setSelections (const juce::Array<Selection>& newSelections, bool useUndoManager)
{
    desiredColumn = -1;

    if (useUndoManager)
    {
        installSelections (newSelections);
        return;
    }

    selections = newSelections;
    sendSelectionChangeMessage();
}

void TextDocument::setSelection (int index, Selection s, bool useUndoManager)
{
    if (! juce::isPositiveAndBelow (index, selections.size()))
        return;

    if (useUndoManager)
    {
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

void TextDocument::addSelection (Selection s)
{
    desiredColumn = -1;
    auto list = selections;
    list.add (s);
    installSelections (list);
}

void TextDocument::setCaretToCharacterIndex (int index)
{
    if (selections.size() == 1)
        selections.set (0, Selection (juce::CodeDocument::Position (doc, index)));

    desiredColumn = -1;
    sendSelectionChangeMessage();
}

void TextDocument::sendSelectionChangeMessage() const
{
    for (int i = 0; i < selectionListeners.size(); ++i)
        if (auto* l = selectionListeners[i].get())
            l->selectionChanged();
}

void TextDocument::setVisibleLines (juce::Range<int> newVisibleLines)
{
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

    juce::String result = lines.getString (from.x).substring (from.y);

    for (int line = from.x + 1; line < to.x; ++line)
        result << "\n" << lines.getString (line);

    result << "\n" << lines.getString (to.x).substring (0, to.y);
    return result;
}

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
    desiredColumn = -1;

    if (p.y > 0)
        return getCharacterAt ({ p.x, p.y - 1 });

    if (p.x > 0)
        return '\n';

    return getCharacterAt (p);
}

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
    if (getNumRowsOfLine (p.x) > 1 && getCellWidth() > 0.0f)
        return juce::roundToInt ((getCellRect (p, 2).getX() - 6.0f) / getCellWidth());

    return getVisualColumn (lines.getString (p.x), juce::jmax (0, p.y));
}

int TextDocument::getColumnAtVisualColumn (int line, int visualColumn) const
{
    // One walk along the line (tabs widen to the next multiple of 4), not one per character.
    int column = 0, index = 0;

    for (auto p = lines.getString (line).getCharPointer(); ! p.isEmpty(); ++index)
    {
        if (column >= visualColumn)
            return index;

        column = p.getAndAdvance() == '\t' ? (column / 4 + 1) * 4 : column + 1;
    }

    return index;
}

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
        const auto target = juce::Point<float> (r.getX(), down ? r.getY() + getRowHeight() : r.getY() - getRowHeight() + r.getHeight());
        const auto q = getPositionAt (target);

        if (q.x == p.x && q.y < getLineLength (p.x))
        {
            p = q;
            return true;
        }

        if (! canMove)
            return false;
    }

    if (desiredColumn == -1)
        desiredColumn = getVisualColumnOf (p);
    else
        p.y = desiredColumn;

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

void TextDocument::move (juce::Point<int>& p, StopAt stop, Heading heading)
{
    const auto& folds = foldRanges;

    std::function<bool()> advance;
    std::function<juce::juce_wchar()> read;

    switch (heading)
    {
        case Heading::down:
            advance = [&] {
                const auto line = p.x;
                auto moved = moveByRow (p, true);

                if (p.x == line)
                    return false;

                while (moved && folds.isLineHidden (p.x))
                {
                    const auto before = p;
                    moved = moveByRow (p, true);

                    if (p == before)
                        break;
                }

                return moved;
            };
            read = [&] { return getCharacterAt (p); };
            break;

        case Heading::up:
            advance = [&] {
                auto moved = moveByRow (p, false);

                while (moved && folds.isLineHidden (p.x))
                    moved = moveByRow (p, false);

                return moved;
            };
            read = [&] { return getCharacterBefore (p); };
            break;

        case Heading::forwards:
            advance = [&] { return moveByCharacter (p, true); };
            read = [&] { return getCharacterAt (p); };
            break;

        case Heading::backwards:
            advance = [&] { return stepBackwards (p); };
            read = [&] { return getCharacterBefore (p); };
            break;

        default:
            return;
    }

    const auto moveForwards = [&] { moveByCharacter (p, true); };

    const auto tokenChange = [&] {
        const auto tokenAt = [&] { return lines.getToken (p.x, p.y, -1); };
        const auto t = tokenAt();

        while (advance())
            if (getLineLength (p.x) > 0 && tokenAt() != t)
                break;
    };

    switch (stop)
    {
        case StopAt::whitespace:
            while (advance() && ! isWhitespaceChar (read())) {}
            break;

        case StopAt::punctuation:
            while (advance() && ! isOneOf (read(), "{}<>()[],.;:")) {}
            break;

        case StopAt::character:
            advance();
            break;

        case StopAt::identifier:
            while ((isAlphanumeric (read()) || read() == '_') && advance()) {}
            break;

        case StopAt::dottedIdentifier:
            while ((isAlphanumeric (read()) || isOneOf (read(), "_.")) && advance()) {}
            break;

        case StopAt::whitespaceEnd:
            while (isWhitespaceChar (read()) && advance()) {}
            break;

        case StopAt::lineEnd:
            while (read() != '\n' && advance()) {}
            break;

        case StopAt::paragraph:
            while (getLineLength (p.x) > 0 && advance()) {}
            break;

        case StopAt::none:
            break;

        case StopAt::document:
            if (heading == Heading::down || heading == Heading::forwards)
                p = { juce::jmax (0, doc.getNumLines() - 1), getLineLength (doc.getNumLines() - 1) };
            else
                p = {};
            break;

        case StopAt::tokenChange:
            tokenChange();
            break;

        case StopAt::expression:
            for (;;)
            {
                const auto c = read();

                if (isOneOf (c, "\t\n (+,-;<=?{}"))
                    break;

                const auto skipGroupTo = [&] (const char* ends) {
                    while (advance() && ! isOneOf (read(), ends)) {}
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
                    const auto saved = p;
                    p.y -= 1;
                    const auto before = read();
                    p = saved;

                    if (before != ':')
                        break;

                    advance();
                }

                if (! advance())
                {
                    tokenChange();
                    break;
                }
            }
            break;

        case StopAt::word:
        {
            const auto backwards = heading == Heading::backwards;

            if (backwards && getCharacterAt ({ p.x, p.y - 1 }) == ';')
                advance();

            const auto line = p.x;

            for (;;)
            {
                const auto atBracket = backwards ? isOneOf (getCharacterBefore (p), ")]}\"")
                                                 : isOneOf (getCharacterAt (p), "([{\"");

                if (! atBracket)
                    break;

                if (! advance())
                    break;

                if (p.x != line)
                    return;
            }

            advance();

            while (isWhitespaceChar (getCharacterAt (p)) && p.x == line && advance()) {}

            bool ranAlphanumeric = false;

            while (isAlphanumeric (getCharacterAt (p)) && p.x == line && advance())
                ranAlphanumeric = true;

            if (backwards)
            {
                while (isWhitespaceChar (getCharacterAt (p)) && p.x == line)
                    if (! moveByCharacter (p, true))
                        break;

                if (ranAlphanumeric && ! isAlphanumeric (getCharacterAt (p)))
                    moveForwards();
            }
            break;
        }

        case StopAt::lineIndent:
            if (heading == Heading::forwards)
            {
                while (isWhitespaceChar (getCharacterAt (p)) && p.y < getLineLength (p.x))
                    moveForwards();

                break;
            }
            else
            {
                if (p.y != 0 && heading == Heading::backwards && read() == '\n')
                    stepBackwards (p);

                bool passedText = false;

                while (read() != '\n')
                {
                    passedText = passedText || ! isWhitespaceChar (read());

                    if (! stepBackwards (p))
                        break;
                }

                if (passedText)
                {
                    while (isWhitespaceChar (getCharacterBefore (p)) && moveByCharacter (p, true)) {}
                    stepBackwards (p);
                }
            }
            break;

        case StopAt::rowStart:
            if (getNumRowsOfLine (p.x) > 1)
            {
                const auto y = getCellRect (p, 1).getY();

                while (stepBackwards (p))
                {
                    if (getCellRect (p, 1).getY() != y)
                    {
                        moveForwards();
                        break;
                    }
                }
            }
            else
            {
                move (p, StopAt::lineIndent, heading);
            }
            break;

        case StopAt::rowEnd:
            if (getNumRowsOfLine (p.x) <= 1)
            {
                while (read() != '\n' && advance()) {}
            }
            else
            {
                const auto y = getCellRect (p, 1).getY();

                while (read() != '\n' && advance())
                {
                    if (getCellRect (p, 2).getY() > y)
                    {
                        p.y = juce::jmax (0, p.y - 1);
                        break;
                    }
                }
            }
            break;

        default:
            break;
    }
}

void TextDocument::moveSelections (StopAt stop, Heading heading, SelectionEnd which)
{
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

    const auto resolved = t.resolveKeyCommand (*this);

    // Ends past the text are clamped first, so that the removed text (and the inverse that
    // puts it back) is exactly what the code document removes.
    const juce::CodeDocument::Position from (doc, resolved.selection.head().x, resolved.selection.head().y);
    const juce::CodeDocument::Position to (doc, resolved.selection.tail().x, resolved.selection.tail().y);
    const juce::Point<int> s (from.getLineNumber(), from.getIndexInLine());
    const juce::Point<int> e (to.getLineNumber(), to.getIndexInLine());
    const auto removed = getSelectionContent ({ s, e });
    const auto inserted = Transaction::extentOf (resolved.content).movedTo (s);

    for (auto& sel : selections)
    {
        sel.shiftBackBy ({ s, e });
        sel.shiftForwardBy (inserted);
    }

    {
        const juce::ScopedValueSetter<bool> applying (applyingTransaction, true);
        doc.replaceSection (from.getPosition(), to.getPosition(), resolved.content);
    }

    Transaction inverse;
    inverse.selection = Selection (inserted.caret, inserted.anchor);
    inverse.content = removed;
    inverse.affectedArea = { 0.0f, 0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::max() };
    inverse.direction = t.direction == Transaction::Direction::forwards ? Transaction::Direction::reverse
                                                                       : Transaction::Direction::forwards;
    return inverse;
}

} // namespace mcl
