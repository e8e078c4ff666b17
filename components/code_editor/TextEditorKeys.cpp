// Keys and typed insertion: the key table, insert, bracket and quote pairing, line breaks,
// block indentation, deletion, extra carets and the next occurrence.
#include "components/code_editor/TextEditor.h"

#include "components/code_editor/Autocomplete.h"

#include "tools/helpers/TopLevelWindowWithKeyMappings.h"

namespace mcl
{

namespace
{
struct Command
{
    const char* id;
    const char* description;
    juce::KeyPress defaultKey;
};

// The table is static, so the returned reference stays valid. An unknown id stops in a debug build
// and otherwise yields the first entry, so a new command needs a row here as well as its id in
// registerCommands.
const Command& commandFor (const char* id)
{
    static const Command commands[] = {
        { "show_autocomplete", "Show Autocomplete", juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::commandModifier, 0) },
        { "goto_definition", "Goto definition", juce::KeyPress (juce::KeyPress::F12Key) },
        { "select_token", "Select current token", juce::KeyPress ('t', juce::ModifierKeys::commandModifier, 0) },
        { "comment_line", "Toggle comment for line", juce::KeyPress ('/', juce::ModifierKeys::commandModifier, 0) },
        { "show_search", "Search in current file", juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0) },
        { "show_fold_map", "Show Editor Fold Map", juce::KeyPress ('m', juce::ModifierKeys::commandModifier, 0) },
    };

    for (const auto& c : commands)
        if (juce::String (c.id) == id)
            return c;

    jassertfalse;
    return commands[0];
}

// The quote belongs here although it also opens, so the callers must deal with it before or apart
// from the brackets.
bool isClosing (juce::juce_wchar c) noexcept
{
    return c == '"' || c == ')' || c == '}' || c == ']' || c == '>';
}

juce::juce_wchar openingPartnerOf (juce::juce_wchar c) noexcept
{
    switch (c)
    {
        case ')': return '(';
        case '}': return '{';
        case ']': return '[';
        case '>': return '<';
        // A quote is its own partner and comes back unchanged.
        default:  return c;
    }
}

bool formsPair (juce::juce_wchar a, juce::juce_wchar c) noexcept
{
    return (a == '"' && c == '"') || (a == '(' && c == ')') || (a == '<' && c == '>') || (a == '[' && c == ']') || (a == '{' && c == '}');
}

juce::String leadingBlanksOf (const juce::String& text)
{
    int n = 0;

    while (n < text.length() && (text[n] == ' ' || text[n] == '\t'))
        ++n;

    return text.substring (0, n);
}

bool isCommandKey (const juce::KeyPress& k, juce::juce_wchar c, bool withShift)
{
    const auto mods = k.getModifiers();
    // Shift has to match exactly, which keeps undo and redo on the same letter apart. The key code
    // is lowered first, as it may arrive as a capital letter.
    return mods.isCommandDown() && mods.isShiftDown() == withShift && ! mods.isAltDown()
           && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) k.getKeyCode()) == c;
}
} // namespace

void TextEditor::registerCommands (quor::TopLevelWindowWithKeyMappings& window)
{
    for (auto* id : { "show_autocomplete", "goto_definition", "select_token", "comment_line", "show_search", "show_fold_map" })
    {
        const auto& c = commandFor (id);

        // A command the window already knows is skipped, so a second editor in the same window
        // adds nothing twice.
        if (window.getCommandId (c.id) == 0)
            window.addShortcut (c.id, "Code Editor", c.description, c.defaultKey);
    }
}

// Inside a window with key mappings the mapping decides. Elsewhere the default key from the table
// applies.
bool TextEditor::commandMatches (const juce::KeyPress& key, const char* command)
{
    if (quor::TopLevelWindowWithKeyMappings::findKeyMappingWindow (this) != nullptr)
        return quor::TopLevelWindowWithKeyMappings::isKeyPressFor (this, key, command);

    return key == commandFor (command).defaultKey;
}

//==============================================================================
bool TextEditor::keyPressed (const juce::KeyPress& key)
{
    tooltips.hide();

    // Registered functions come before all of the editor's own handling, and the first to return
    // true ends it.
    for (auto& f : keyPressFunctions)
        if (f && f (key))
            return true;

    // The open popup sees every key first (as a key listener would).
    if (autocompletePopup != nullptr && autocompletePopup->keyPressed (key, this))
        return true;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    // This stands before the indentation test because the current parameter is itself a selection,
    // and Tab would otherwise indent its line.
    if (code == juce::KeyPress::tabKey && ! mods.isShiftDown() && currentParameterSelection != nullptr)
        return advanceParameterSelection();

    if (commandMatches (key, "show_autocomplete"))
        return showAutocompleteByKey();

    if (mods.isCommandDown())
    {
        // An empty optional means the key is not a movement key. A contained value ends the
        // handling, even when it is false.
        if (const auto handled = handleCommandMovementKey (key))
            return *handled;
    }

    // A plain Tab without a selection is not handled here. It reaches handleTypedCharacter, which
    // may insert it.
    if (code == juce::KeyPress::tabKey && (! firstSelection().isEmpty() || mods.isShiftDown()))
        return indentBlock (mods);

    if (commandMatches (key, "goto_definition"))
    {
        if (! definitionLookup)
            return false;

        jumpToDefinition (firstSelection());
        return true;
    }

    if (handleNavigationKey (key))
        return true;

    if (code == juce::KeyPress::backspaceKey && ! mods.isCommandDown())
    {
        // Backspace with Shift or Alt is reported as unhandled. With the command key it has
        // already been dealt with as a word deletion.
        if (mods.isShiftDown() || mods.isAltDown())
            return false;

        const auto deleted = deleteCharacter (Heading::backwards);

        // Deleting updates an open list but never opens one.
        if (autocompletePopup != nullptr)
            refreshAutocomplete (false);

        return deleted;
    }

    if (code == juce::KeyPress::deleteKey)
    {
        // Cleared so that a forward delete between two brackets takes one character, as
        // deleteCharacter tests the pair before it looks at the direction.
        closingCharacterInserted = false;
        return deleteCharacter (Heading::forwards);
    }

    // Escape is consumed here while the search box is open; otherwise it goes on to the later
    // tests.
    if (code == juce::KeyPress::escapeKey && searchBox != nullptr)
    {
        closeSearchBox();
        return true;
    }

    // Shortcuts are tried before line breaks and typed text, so a letter held with the command key
    // is not inserted.
    if (mods.isCommandDown() && handleShortcut (key))
        return true;

    if (code == juce::KeyPress::returnKey)
        return insertLineBreak (mods);

    if (commandMatches (key, "show_search"))
    {
        showSearchBox();
        return true;
    }

    const auto typed = handleTypedCharacter (key);

    if (typed && autocompleteAutoShow && ! mods.isCommandDown())
        refreshAutocomplete (false);

    return typed;
}

/** The autocomplete key: a selection collapses to its caret first; with none, a second press
    closes the search box, and several carets keep only the last. The list then opens. */
bool TextEditor::showAutocompleteByKey()
{
    // The work is done on a list that is installed afterwards, so the document's selections change
    // in one step.
    auto list = currentSelections();
    auto collapsed = false;

    for (auto& s : list)
    {
        if (! s.isEmpty())
        {
            s.anchor = s.caret;
            collapsed = true;
        }
    }

    if (collapsed)
    {
        installSelections (list, false);
        clearWordHighlights();
    }
    else if (list.size() == 1)
    {
        closeSearchBox();
    }
    else
    {
        installSelections ({ list.getLast() }, true);
        clearWordHighlights();
    }

    // Forced, so the list also opens with no word at the caret.
    refreshAutocomplete (true);
    return true;
}

/** The caret and word keys with the command key down: a result when the key is one of them,
    nothing to let the other handlers see it. */
std::optional<bool> TextEditor::handleCommandMovementKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    // Tested before the plain arrow keys, since their tests do not look at Alt and would take this
    // key.
    if (mods.isAltDown() && (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey))
        return addCaretVertically (code == juce::KeyPress::downKey ? Heading::down : Heading::up);

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
        return moveSelections (mods, StopAt::word, code == juce::KeyPress::rightKey ? Heading::forwards : Heading::backwards);

    // The caret first crosses the blanks and then goes on to the paragraph. moveSelections returns
    // true on every path, so the second call runs each time.
    if (code == juce::KeyPress::downKey)
        return moveSelections (mods, StopAt::whitespaceEnd, Heading::forwards) && moveSelections (mods, StopAt::paragraph, Heading::down);

    if (code == juce::KeyPress::upKey)
        return moveSelections (mods, StopAt::whitespaceEnd, Heading::backwards) && moveSelections (mods, StopAt::paragraph, Heading::up);

    // With a selection present Delete falls through to keyPressed, which removes just the
    // selection.
    if (code == juce::KeyPress::deleteKey && firstSelection().isEmpty())
    {
        document.moveSelections (StopAt::word, Heading::forwards, SelectionEnd::caret);
        return insert ({});
    }

    // Every caret is first extended back over a word, and the empty insert then removes what is
    // selected.
    if (code == juce::KeyPress::backspaceKey)
        return extendSelections (StopAt::word, Heading::backwards) && insert ({});

    // Without a current error the key stays free for the other handlers.
    if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == 'e' && currentError != nullptr)
    {
        installSelections ({ currentError->getRange() }, true);
        return true;
    }

    return std::nullopt;
}

// Reached after the command handler, which has already taken the arrow keys held with the command
// key. Home and End arrive here with or without it.
bool TextEditor::handleNavigationKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::leftKey)
        return moveSelections (mods, StopAt::character, code == juce::KeyPress::rightKey ? Heading::forwards : Heading::backwards);

    if (code == juce::KeyPress::downKey || code == juce::KeyPress::upKey)
    {
        const auto heading = code == juce::KeyPress::downKey ? Heading::down : Heading::up;
        return mods.isAltDown() ? addCaretVertically (heading) : moveSelections (mods, StopAt::character, heading);
    }

    if (code == juce::KeyPress::homeKey)
        return moveSelections (mods, StopAt::rowStart, Heading::backwards);

    if (code == juce::KeyPress::endKey)
        return moveSelections (mods, StopAt::rowEnd, Heading::forwards);

    return false;
}

bool TextEditor::handleShortcut (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();

    // Plus and minus come with or without Shift, depending on the keyboard.
    if (! mods.isAltDown() && (code == '+' || code == '='))
    {
        zoomBy (1.1f);
        return true;
    }

    if (! mods.isAltDown() && code == '-')
    {
        zoomBy (0.9f);
        return true;
    }

    if (isCommandKey (key, 'a', false))
        return selectEnclosing (StopAt::document);

    if (isCommandKey (key, 'd', false))
        return selectNextOccurrence();

    if (isCommandKey (key, 'l', false))
        return selectEnclosing (StopAt::lineEnd);

    auto& code_ = document.getCodeDocument();

    if (isCommandKey (key, 'z', false))
    {
        // Closes the running transaction first, so edits made so far and later ones do not end up
        // in the same undo step.
        code_.newTransaction();
        // With nothing to undo this is false, and the key ends up unhandled instead of being
        // swallowed.
        return code_.getUndoManager().undo();
    }

    if (isCommandKey (key, 'z', true))
    {
        code_.newTransaction();
        return code_.getUndoManager().redo();
    }

    if (commandMatches (key, "select_token"))
    {
        // The caret goes to the front of the identifier and the anchor to its end, so the token is
        // selected with the caret before it.
        document.moveSelections (StopAt::identifier, Heading::backwards, SelectionEnd::caret);
        document.moveSelections (StopAt::identifier, Heading::forwards, SelectionEnd::anchor);
        clearWordHighlights();
        return true;
    }

    if (commandMatches (key, "comment_line"))
        return toggleLineComment();

    if (isCommandKey (key, 'x', false))
        return cut();

    if (isCommandKey (key, 'c', false))
        return copy();

    if (isCommandKey (key, 'v', false))
        return paste();

    return false;
}

bool TextEditor::toggleLineComment()
{
    if (languageManager == nullptr)
        return false;

    const auto list = currentSelections();
    int commented = 0;

    for (const auto& s : list)
        commented += languageManager->isLineCommented (document, s) ? 1 : 0;

    // A mixture is left alone: with three carets and one commented line nothing changes. Past this
    // test the count is either 0 or the full number.
    if (commented != 0 && commented != list.size())
        return false;

    // The carets are kept as positions of the code document, which follow the edit.
    auto& code = document.getCodeDocument();
    juce::OwnedArray<juce::CodeDocument::Position> kept;

    for (const auto& s : list)
    {
        // The document keeps track of maintained positions by address, so each one lives on its
        // own in the OwnedArray and does not move as the array grows.
        auto* p = kept.add (new juce::CodeDocument::Position (code, s.caret.x, s.caret.y));
        p->setPositionMaintained (true);
    }

    const juce::ModifierKeys none;
    // Without Shift these moves also collapse the selections, so the toggle starts with each caret
    // at its line's indent.
    moveSelections (none, StopAt::lineEnd, Heading::forwards);
    moveSelections (none, StopAt::lineIndent, Heading::backwards);
    // With 0 of 3 commented the argument is true and comments are added; with 3 of 3 it is false
    // and they are removed.
    languageManager->toggleLineComment (*this, commented < list.size());

    juce::Array<Selection> restored;

    // Just the carets were kept, so selections come back collapsed.
    for (auto* p : kept)
        restored.add (Selection (*p));

    installSelections (restored, false);
    return true;
}

bool TextEditor::handleTypedCharacter (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    const auto mods = key.getModifiers();

    // A command shortcut that nothing handled types nothing (AltGr arrives as Ctrl+Alt).
    if (mods.isCommandDown() && ! mods.isAltDown())
        return false;

    if (c == '<')
        return insert ("<");

    if (c == '"' || c == '(' || c == '{' || c == '[')
    {
        const auto partner = c == '"' ? '"' : c == '(' ? ')' : c == '{' ? '}' : ']';

        // After a pair has gone in, the caret stands behind the closing character. One step back
        // puts it between the two, or behind the wrapped text when there was a selection.
        if (insertOpeningCharacter (c, (juce::juce_wchar) partner))
        {
            document.moveSelections (StopAt::character, Heading::backwards, SelectionEnd::both);
            clearWordHighlights();
        }

        return true;
    }

    if (isClosing (c))
        return typeClosingCharacter (c);

    // Control characters are not inserted, except a tab when the editor takes tabs as text. A key
    // without any text gives 0 and also ends here.
    if (c < 32)
        return c == '\t' && tabKeyUsedAsCharacter && insert ("\t");

    return insert (juce::String::charToString (c));
}

//==============================================================================
bool TextEditor::applyEditsTogether (const juce::String& text)
{
    // Many selections become one replacement of the span from the first to the last (the
    // text between them is kept): one change of the code document instead of one per
    // selection, which costs what the span costs once. Only for selections that neither
    // overlap nor touch, where it gives what the edits one by one would give.
    const auto selections = document.getSelections();
    // The indices are sorted instead of the selections, so that every caret can be put back under
    // its old number.
    juce::Array<int> order;

    for (int i = 0; i < selections.size(); ++i)
        order.add (i);

    std::sort (order.begin(), order.end(), [&] (int a, int b) { return Selection::isBefore (selections[a].head(), selections[b].head()); });

    // A tail equal to the next head counts as touching. The false return comes before any change
    // to the text, so insert can still go one by one.
    for (int i = 1; i < order.size(); ++i)
        if (! Selection::isBefore (selections[order[i - 1]].tail(), selections[order[i]].head()))
            return false;

    const auto advance = [] (juce::Point<int> p, const juce::String& t)
    {
        const auto e = Transaction::extentOf (t).anchor;
        return e.x == 0 ? juce::Point<int> (p.x, p.y + e.y) : juce::Point<int> (p.x + e.x, e.y);
    };

    juce::MemoryOutputStream combined;
    juce::Array<Selection> carets;
    carets.resize (selections.size());
    auto position = selections[order.getFirst()].head();

    for (int i = 0; i < order.size(); ++i)
    {
        combined << text;
        position = advance (position, text);
        carets.set (order[i], Selection (position));

        if (i + 1 < order.size())
        {
            const auto gap = document.getSelectionContent (Selection (selections[order[i]].tail(), selections[order[i + 1]].head()));
            combined << gap;
            position = advance (position, gap);
        }
    }

    Transaction t;
    // The replaced span runs from the first head to the last tail, so the text outside it is not
    // rewritten.
    t.selection = Selection (selections[order.getFirst()].head(), selections[order.getLast()].tail());
    t.content = combined.toUTF8();

    t.toUndoableAction (document, [this, carets] (const Transaction& r)
    {
        document.setSelections (carets, false);

        if (! r.affectedArea.isEmpty())
            repaint();
    })->perform();

    return true;
}

void TextEditor::applyEditsOneByOne (const std::function<juce::String (int)>& textFor)
{
    for (int n = 0; n < document.getNumSelections(); ++n)
    {
        Transaction t;
        // Selection n is read when its turn comes, since the edits before it may have shifted it.
        t.selection = document.getSelection (n);
        t.content = textFor (n);

        t.toUndoableAction (document, [this, n] (const Transaction& r)
        {
            // The number of selections may have changed by the time the callback runs, so the
            // index is checked again.
            if (! juce::isPositiveAndBelow (n, document.getNumSelections()))
                return;

            const auto s = r.direction == Transaction::Direction::forwards ? r.selection : Selection (r.selection.anchor);
            document.setSelection (n, s, false);

            if (! r.affectedArea.isEmpty())
                repaint();
        })->perform();
    }
}

// Replaces every selection with the text; empty text deletes what is selected. Typing, deleting,
// cutting and most pasting end up here.
bool TextEditor::insert (const juce::String& text)
{
    wordHighlights.clearQuick();

    {
        const juce::ScopedValueSetter<bool> guard (viewUpdateGuard, true);

        // There has to be at least one selection, or the text would have nowhere to go.
        if (document.getNumSelections() == 0)
            document.setSelections ({ Selection() }, false);

        // A single selection goes the simple way. Several are tried as one replacement, with the
        // loop as the fallback when they overlap or touch.
        if (document.getNumSelections() < 2 || ! applyEditsTogether (text))
            applyEditsOneByOne ([&text] (int) { return text; });
    }

    scrollToCaret();
    wordHighlights.clearQuick();
    closingCharacterInserted = false;
    return true;
}

// Returns true when the closing partner went in as well, which tells the caller to step the caret
// back.
bool TextEditor::insertOpeningCharacter (juce::juce_wchar opening, juce::juce_wchar closing)
{
    const auto first = firstSelection();
    const auto caretPoint = first.caret;
    auto& store = document.getLineStore();

    // Counted over the whole text, strings and comments included.
    int openings = 0, closings = 0, quotesBefore = 0;

    for (int line = 0; line < document.getNumLines(); ++line)
    {
        const auto& t = store.getString (line);
        int column = 0;

        for (auto p = t.getCharPointer(); ! p.isEmpty(); ++column)
        {
            const auto c = p.getAndAdvance();
            // The caret's x is the line and its y the column, so this counts the characters
            // strictly in front of it.
            const auto before = line < caretPoint.x || (line == caretPoint.x && column < caretPoint.y);

            if (c == opening)
            {
                ++openings;
                quotesBefore += before ? 1 : 0;
            }
            else if (c == closing)
            {
                ++closings;
            }
        }
    }

    // An even number of quotes before the caret means a new string begins, so it gets its partner.
    // Brackets are paired while the whole text is balanced: in "f(a" there is one opening and no
    // closing one, so a further "(" goes in alone.
    const auto wanted = opening == closing ? quotesBefore % 2 == 0 : openings == closings;

    auto s = juce::String::charToString (opening);

    // Selected text is wrapped instead of lost: with "ab" selected, "(" gives "(ab)".
    if (! first.isEmpty())
        s << document.getSelectionContent (first);

    if (wanted)
    {
        insert (s + juce::String::charToString (closing));
        // Set after the insertion, because insert clears the flag.
        closingCharacterInserted = true;
        return true;
    }

    if (opening == '"')
        typeClosingCharacter (opening);
    else
        insert (s);

    return false;
}

// Types the character, or steps over an equal one that already follows the caret.
bool TextEditor::typeClosingCharacter (juce::juce_wchar c)
{
    const auto caretPoint = firstSelection().caret;

    if (isClosing (c) && document.getCharacterAt (caretPoint) == c)
    {
        const auto opening = openingPartnerOf (c);
        int balance = 0;

        for (auto p = document.getLineStore().getString (caretPoint.x).getCharPointer(); ! p.isEmpty();)
        {
            const auto ch = p.getAndAdvance();
            balance += ch == opening ? 1 : 0;
            // Closing characters of all kinds count against the one kind of opening. A quote
            // counts as both and adds nothing.
            balance -= isClosing (ch) ? 1 : 0;
        }

        // Before the ")" of "((a)" the balance is 2 - 1 = 1 and the caret steps over it. In
        // "(((a)" it is 2, so another bracket is inserted.
        if (balance <= 1)
        {
            document.moveSelections (StopAt::character, Heading::forwards, SelectionEnd::both);
            wordHighlights.clearQuick();
            return true;
        }
    }

    return insert (juce::String::charToString (c));
}

bool TextEditor::insertLineBreak (const juce::ModifierKeys& mods)
{
    auto& store = document.getLineStore();

    // Opens a braced block under the line, wherever the caret stands in it. The caret ends on the
    // indented middle line: from behind the "}" it goes to the start of that line and one
    // character further back.
    if (mods.isCommandDown())
    {
        const auto i = leadingBlanksOf (store.getString (lastSelection().caret.x));
        document.moveSelections (StopAt::lineEnd, Heading::forwards, SelectionEnd::both);
        insert ("\n" + i + "{\n" + i + "\t\n" + i + "}");
        document.moveSelections (StopAt::lineEnd, Heading::backwards, SelectionEnd::both);
        document.moveSelections (StopAt::character, Heading::backwards, SelectionEnd::both);
        return true;
    }

    // Shift finishes the line from any column. If the line ends in an opening brace, the block
    // case below takes over and no semicolon is added.
    if (mods.isShiftDown())
        document.moveSelections (StopAt::lineEnd, Heading::forwards, SelectionEnd::both);

    const auto c = lastSelection().caret;
    const auto& lineText = store.getString (c.x);

    if (c.y > 0 && document.getCharacterAt ({ c.x, c.y - 1 }) == '{')
    {
        const auto i = leadingBlanksOf (lineText);
        // The first insertion makes the indented line, the second moves what followed the brace to
        // a line of its own. "{}" split in the middle becomes "{\n\t\n}", and the caret returns to
        // the end of the middle line.
        insert ("\n\t" + i);
        insert ("\n" + i);
        document.moveSelections (StopAt::lineEnd, Heading::backwards, SelectionEnd::both);
        document.moveSelections (StopAt::character, Heading::backwards, SelectionEnd::both);
        return true;
    }

    // Blanks behind the caret are not counted, as they move down with the rest. At column 2 of a
    // line with four blanks, two are inserted and two follow, so the text keeps its four.
    const auto i = leadingBlanksOf (lineText.substring (0, c.y));
    return insert ((mods.isShiftDown() ? ";\n" : "\n") + i);
}

bool TextEditor::indentBlock (const juce::ModifierKeys& mods)
{
    const auto original = firstSelection();
    const auto s = original.oriented();

    juce::Array<Selection> lineStarts;

    // One caret goes to column 0 of each line the block touches, so a single insert or delete
    // serves all lines.
    for (int line = s.head().x; line <= s.tail().x; ++line)
        lineStarts.add (Selection ({ line, 0 }));

    // Every line of the block gains (or loses) one character at its start, so the selection
    // keeps covering the same text one column further right (or left).
    const auto columnShift = mods.isShiftDown() ? -1 : 1;

    if (! mods.isShiftDown())
    {
        document.setSelections (lineStarts, false);
        insert ("\t");
    }
    else
    {
        // From column 0 the caret is extended to the indentation, so a caret still at column 0
        // afterwards means there are no blanks to remove.
        if (firstSelection().caret.y == 0)
            document.moveSelections (StopAt::lineIndent, Heading::forwards, SelectionEnd::caret);

        const auto c = firstSelection().caret;
        const auto firstCharacter = document.getCharacterAt ({ c.x, 0 });

        if (c.y == 0 || (firstCharacter != ' ' && firstCharacter != '\t'))
            return true;

        document.setSelections (lineStarts, false);
        // The carets step behind the first character of their lines, and the backward delete then
        // takes that character.
        document.moveSelections (StopAt::character, Heading::forwards, SelectionEnd::both);
        deleteCharacter (Heading::backwards);
    }

    // Columns 4 and 9 become 5 and 10 after indenting, or 3 and 8 after unindenting. Column 0
    // stays at 0 instead of going negative.
    const auto shifted = [columnShift] (juce::Point<int> p) { return juce::Point<int> (p.x, juce::jmax (0, p.y + columnShift)); };
    document.setSelections ({ Selection (shifted (original.caret), shifted (original.anchor)) }, false);
    clearWordHighlights();
    return true;
}

bool TextEditor::deleteCharacter (Heading direction)
{
    const auto c = lastSelection().caret;
    // At column 0 there is no character before the caret on its line, and 0 matches none of the
    // pairs.
    const auto before = c.y > 0 ? document.getCharacterAt ({ c.x, c.y - 1 }) : (juce::juce_wchar) 0;
    const auto at = document.getCharacterAt (c);

    // Right after a pair was inserted, one backspace removes both halves. Once the flag is
    // cleared, the same brackets are deleted one at a time.
    if (closingCharacterInserted && formsPair (before, at))
    {
        document.moveSelections (StopAt::character, Heading::backwards, SelectionEnd::anchor);
        document.moveSelections (StopAt::character, Heading::forwards, SelectionEnd::caret);
        return insert ({});
    }

    // An empty selection is extended by one character first, while an existing one is simply
    // removed.
    if (lastSelection().isEmpty())
        extendSelections (StopAt::character, direction);

    return insert ({});
}

bool TextEditor::addCaretVertically (Heading direction)
{
    // Starts from the last selection, so repeated presses keep adding carets in the same
    // direction. Both ends move, which carries a selection along with its extent.
    auto s = lastSelection();
    document.move (s.caret, StopAt::character, direction);
    document.move (s.anchor, StopAt::character, direction);
    document.addSelection (s);
    scrollToCaret();
    clearWordHighlights();
    return true;
}

bool TextEditor::selectNextOccurrence()
{
    const auto last = lastSelection();
    const auto t = document.getSelectionContent (last);

    // A bare caret has no text to look for. The key still counts as handled.
    if (t.isEmpty())
        return true;

    const auto start = last.head();
    auto& store = document.getLineStore();
    juce::Point<int> found (-1, -1);

    if (! t.containsChar ('\n'))
    {
        // The search begins one character after the start of the last selection, so it does not
        // find itself. Later lines are searched from column 0, and it stops at the end of the
        // document.
        for (int line = start.x, from = start.y + 1; line < document.getNumLines(); ++line, from = 0)
        {
            const auto i = store.getString (line).indexOf (from, t);

            if (i >= 0)
            {
                found = { line, i };
                break;
            }
        }
    }
    else
    {
        juce::StringArray rest;

        for (int line = start.x; line < document.getNumLines(); ++line)
            rest.add (store.getString (line));

        // Text with line feeds can't be found line by line, so the rest of the document is joined.
        // It starts with the selection's own line, which makes start.y valid as an offset into it.
        const auto joined = rest.joinIntoString ("\n");
        const auto i = joined.indexOf (start.y + 1, t);

        if (i >= 0)
        {
            const auto before = joined.substring (0, i);
            const auto lineFeeds = before.length() - before.removeCharacters ("\n").length();
            // With "ab\ncd\nef" joined and "d\ne" wanted, the hit is at 4. One line feed lies
            // before it, at 2, so the line is one further down and the column is 4 - 2 - 1 = 1.
            found = { start.x + lineFeeds, lineFeeds == 0 ? i : i - before.lastIndexOfChar ('\n') - 1 };
        }
    }

    if (found.x < 0)
        return true;

    const auto extent = Transaction::extentOf (t).anchor;
    const juce::Point<int> end = extent.x == 0 ? juce::Point<int> (found.x, found.y + extent.y) : juce::Point<int> (found.x + extent.x, extent.y);
    // The new selection faces the same way as the last, so extending them all later moves the same
    // end of each.
    document.addSelection (last.isOriented() ? Selection (found, end) : Selection (end, found));
    scrollToCaret();
    clearWordHighlights();
    return true;
}

//==============================================================================
void TextEditor::showSearchBox()
{
    // A box that is already open is replaced by a fresh one.
    searchBox = std::make_unique<SearchBoxComponent> (document, averageScale());
    addAndMakeVisible (*searchBox);
    searchBox->addListener (this);
    layOutSearchBox();

    const auto text = document.getSelectionContent (firstSelection());

    // The field tells of its change asynchronously; the results are wanted at once.
    if (text.isNotEmpty())
    {
        // The text is set without a change message, so the search below is not repeated by one.
        searchBox->editor.setText (text, false);
        searchBox->search (text);
    }

    searchBox->editor.grabKeyboardFocus();
}

void TextEditor::closeSearchBox()
{
    // Callers need not check whether a box is open. Without one the focus stays where it is.
    if (searchBox == nullptr)
        return;

    searchBox.reset();
    focusEditor();
    repaint();
}

} // namespace mcl
