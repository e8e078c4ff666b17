// Editing commands and navigation: copy, cut, paste, moving and extending the selections,
// moving whole lines, widening to a unit, jumping to a definition.
#include "components/code_editor/TextEditor.h"
#include "tools/platform/ClipboardText.h"

namespace mcl
{

namespace
{
// Empty text counts as blank, so a paste at column 0 is reindented too.
bool isBlankText (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
            return false;
    }

    return true;
}

/** The text a paste inserts at a caret standing in the leading blanks (prefix) of its line:
    the first line without its indentation, the others without the first line's
    indentation and with the prefix in front. */
juce::String reindented (const juce::String& text, const juce::String& prefix)
{
    // fromLines accepts "\r\n" and "\r" as well, so the joined result has plain line feeds. A line
    // feed at the end of the text survives as an empty last line.
    auto lines = juce::StringArray::fromLines (text);

    if (lines.isEmpty())
        return text;

    const auto& first = lines[0];
    int n = 0;

    while (n < first.length() && (first[n] == ' ' || first[n] == '\t'))
        ++n;

    const auto common = first.substring (0, n);
    // The first line gets no prefix because the caret already stands behind it. With "  a\n    b"
    // and a tab as prefix, the result is "a\n\t  b".
    lines.set (0, first.substring (n));

    for (int i = 1; i < lines.size(); ++i)
    {
        auto line = lines[i];

        // A line that does not begin with the first line's indentation keeps its own blanks.
        if (common.isNotEmpty() && line.startsWith (common))
            line = line.substring (common.length());

        lines.set (i, prefix + line);
    }

    return lines.joinIntoString ("\n");
}
} // namespace

// The caret goes to the start of the line and one character further back, the anchor to the line's
// end. The result thus takes in the line feed before the line, not the one after it. Only the copy
// s changes, not the document's selections.
Selection TextEditor::widenedToLine (Selection s)
{
    document.move (s.caret, StopAt::lineEnd, Heading::backwards);
    document.move (s.caret, StopAt::character, Heading::backwards);
    document.move (s.anchor, StopAt::lineEnd, Heading::forwards);
    return s;
}

// The system clipboard receives the first selection, or its whole line when it is empty. With
// several selections each text is also kept aside, so that paste can give every caret its own.
bool TextEditor::copy()
{
    if (document.getNumSelections() != 1)
    {
        multiSelectionClipboard.clearQuick();

        for (const auto& s : document.getSelections())
            multiSelectionClipboard.add (document.getSelectionContent (s));
    }

    auto s = firstSelection();

    if (s.isEmpty())
        s = widenedToLine (s);

    const auto text = document.getSelectionContent (s);
    // With several selections the clipboard is read back below instead of keeping text, so paste
    // compares two results of the same reading function.
    juce::SystemClipboard::copyTextToClipboard (text);

    // The per-selection texts stand for this copy only while the system clipboard holds it.
    if (document.getNumSelections() != 1)
        multiSelectionClipboardText = quor::outside_data::readClipboardText();

    return true;
}

bool TextEditor::cut()
{
    auto s = firstSelection();
    const auto widened = s.isEmpty();

    if (widened)
    {
        s = widenedToLine (s);
        // The widened selection has to be installed, since insert works on the document's
        // selections and not on s.
        document.setSelection (0, s, false);
        document.sendSelectionChangeMessage();
    }

    const auto text = document.getSelectionContent (s);

    // Cutting blank text leaves the clipboard as it was, so removing an empty line does not cost
    // the last copy.
    if (! isBlankText (text))
        juce::SystemClipboard::copyTextToClipboard (text);

    insert ({});

    // Removing the line together with the line feed before it leaves the caret at the end of the
    // previous line. One step down and a move to the indent bring it to the line that followed.
    if (widened)
    {
        document.moveSelections (StopAt::character, Heading::down, SelectionEnd::both);
        document.moveSelections (StopAt::lineIndent, Heading::backwards, SelectionEnd::both);
    }

    return true;
}

bool TextEditor::paste()
{
    const auto clipboard = quor::outside_data::readClipboardText();

    // The stored texts are used when there is one for each selection and the clipboard still holds
    // what copy left there. After a copy elsewhere the ordinary paste below runs.
    if (multiSelectionClipboard.size() == document.getNumSelections() && multiSelectionClipboard.size() > 1
        && clipboard == multiSelectionClipboardText)
    {
        const auto texts = multiSelectionClipboard;

        {
            const juce::ScopedValueSetter<bool> guard (viewUpdateGuard, true);
            applyEditsOneByOne ([&texts] (int i) { return texts[i]; });
        }

        // This path does not go through insert, so it does the same tidying up itself.
        wordHighlights.clearQuick();
        closingCharacterInserted = false;
        scrollToCaret();
        repaint();
        return true;
    }

    auto text = clipboard;
    const auto first = firstSelection();

    // The first caret decides on the indentation, and insert then puts the same text at every
    // caret.
    if (first.isEmpty())
    {
        auto h = first.caret;
        document.move (h, StopAt::lineIndent, Heading::backwards);
        const auto prefix = document.getSelectionContent (Selection (h, first.caret));

        if (isBlankText (prefix))
            text = reindented (text, prefix);
    }

    return insert (text);
}

bool TextEditor::moveSelections (const juce::ModifierKeys& mods, StopAt target, Heading direction)
{
    closingCharacterInserted = false;
    const auto withShift = mods.isShiftDown();
    const auto linesMove = withShift && mods.isCommandDown();

    // The command with an up or down key calls this twice, first for whitespaceEnd, then for
    // paragraph. The first call must leave the selection alone, or the block would be moved from
    // the wrong place.
    if (linesMove && target == StopAt::whitespaceEnd)
        return true;

    if (linesMove && (direction == Heading::down || direction == Heading::up) && document.getNumSelections() == 1)
    {
        const auto s = firstSelection().oriented();
        const auto lastLine = document.getNumLines() - 1;
        const auto canMove = direction == Heading::up ? s.head().x > 0 : juce::jmax (s.head().x, s.tail().x) < lastLine;

        if (canMove)
        {
            const auto d = direction == Heading::down ? 1 : -1;
            installSelections ({ s }, true);

            if (s.head().y != 0)
                document.moveSelections (StopAt::lineEnd, Heading::backwards, SelectionEnd::caret);

            // The anchor goes to the line's end and one character beyond it, so that the line feed
            // travels with the block.
            document.moveSelections (StopAt::lineEnd, Heading::forwards, SelectionEnd::anchor);
            document.moveSelections (StopAt::character, Heading::forwards, SelectionEnd::anchor);

            const auto lines = document.getSelectionContent (firstSelection());
            insert ({});

            auto gap = firstSelection().oriented();
            gap.caret.x += d;
            gap.anchor.x += d;
            installSelections ({ gap }, true);
            insert (lines);

            // The original selection is shifted by the same line, so the same characters stay
            // selected and the key can be repeated.
            auto moved = s;
            moved.caret.x += d;
            moved.anchor.x += d;
            installSelections ({ moved }, true);
            return true;
        }
    }

    // The selections are changed in place through the reference, so the change message has to be
    // sent by hand afterwards.
    for (auto& sel : document.getSelections())
    {
        document.move (sel.caret, target, direction);

        if (! withShift)
            sel.anchor = sel.caret;
    }

    document.sendSelectionChangeMessage();
    scrollToCaret();
    clearWordHighlights();
    return true;
}

// Moves the caret ends and leaves the anchors, whatever the modifiers. The deleting keys use it to
// select what they are about to remove.
bool TextEditor::extendSelections (StopAt target, Heading direction)
{
    for (auto& s : document.getSelections())
        document.move (s.caret, target, direction);

    document.sendSelectionChangeMessage();
    scrollToCaret();
    clearWordHighlights();
    return true;
}

bool TextEditor::selectEnclosing (StopAt target)
{
    for (auto& s : document.getSelections())
    {
        // The two ends move apart, so the selection grows to the unit around it with the caret at
        // the far end.
        document.move (s.anchor, target, Heading::backwards);
        document.move (s.caret, target, Heading::forwards);
    }

    document.sendSelectionChangeMessage();
    clearWordHighlights();
    return true;
}

bool TextEditor::jumpToDefinition (Selection s)
{
    if (! definitionLookup)
        return false;

    if (s.anchor == juce::Point<int>())
        s = firstSelection();

    auto start = s.anchor, end = s.anchor;
    document.move (start, StopAt::identifier, Heading::backwards);
    // The start goes on past the identifier over the expression in front of it, while the end
    // stops with the identifier. In "obj.name" with the caret in "name", the lookup gets both
    // parts, along with the line they start on.
    document.move (start, StopAt::expression, Heading::backwards);
    document.move (end, StopAt::identifier, Heading::forwards);

    const auto word = document.getSelectionContent (Selection (start, end));
    document.goToLine (definitionLookup (start.x, word), false);
    return true;
}

} // namespace mcl
