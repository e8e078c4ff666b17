/*
 * Measures text, turns key commands into plain replacements and runs undo steps in which applying
 * a transaction yields the one that reverts it.
 */
#include "tools/code_editor/Transaction.h"

#include "tools/code_editor/TextDocument.h"

namespace mcl
{

Selection Transaction::extentOf (const juce::String& text)
{
    // A text of "ab", a line feed and "cd" ends at (1, 2): the line feed raises the row and
    // restarts the column. Empty text ends at (0, 0).
    int lineFeeds = 0, afterLast = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() == '\n')
        {
            ++lineFeeds;
            afterLast = 0;
        }
        else
        {
            ++afterLast;
        }
    }

    return Selection ({ 0, 0 }, { lineFeeds, afterLast });
}

Transaction Transaction::resolveKeyCommand (TextDocument& doc) const
{
    const auto last = content.getLastCharacter();
    auto t = *this;

    if (last == backspaceCode)
    {
        // Text that is already selected is what the key removes, so the selection is widened only
        // when empty.
        if (t.selection.isEmpty())
            doc.stepBackwards (t.selection.caret);

        t.content = {};
    }
    else if (last == deleteKeyCode)
    {
        if (t.selection.isEmpty())
            doc.moveByCharacter (t.selection.caret, true);

        t.content = {};
    }

    return t;
}

std::unique_ptr<Transaction::Undoable> Transaction::toUndoableAction (TextDocument& doc, std::function<void (const Transaction&)> f) const
{
    return std::make_unique<Undoable> (doc, std::move (f), *this);
}

Transaction::Undoable::Undoable (TextDocument& d, std::function<void (const Transaction&)> f, const Transaction& t)
    : doc (d), callback (std::move (f)), forward (t)
{
}

bool Transaction::Undoable::perform()
{
    // A redo comes through here again, with the forward that undo stored, and refreshes reverse to
    // match.
    reverse = doc.applyTransaction (forward);

    if (callback)
        callback (reverse);

    return true;
}

bool Transaction::Undoable::undo()
{
    forward = doc.applyTransaction (reverse);

    if (callback)
        callback (forward);

    return true;
}

} // namespace mcl
