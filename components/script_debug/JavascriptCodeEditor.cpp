#include "components/script_debug/JavascriptCodeEditor.h"
#include "components/script_debug/CodeEditorColours.h"
#include "tools/platform/OutsideData.h"

#include "components/script_debug/JavascriptAutoCompletePopup.h"
#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/look_and_feel/PopupPlacement.h"
#include "scripting_base/debug/ScriptTextScan.h"
#include "tools/platform/ClipboardText.h"

namespace quor
{

namespace
{
juce::String withoutLineBreak (const juce::String& line)
{
    return line.trimCharactersAtEnd ("\r\n");
}

bool isLineBreak (juce::juce_wchar c)
{
    return c == '\n' || c == '\r';
}
} // namespace

JavascriptCodeEditor::JavascriptCodeEditor (juce::CodeDocument& doc, juce::CodeTokeniser* tokeniser,
                                            ApiProviderBase::Holder* h, const juce::Identifier& id)
    : detail::WholeLineTokeniser (tokeniser),
      juce::CodeEditorComponent (doc, forBase()),
      ApiProviderBase::ApiComponentBase (h),
      snippetId (id),
      lineRuns (doc, tokeniser)
{
    const auto height = h != nullptr ? h->getEditorFontSize() : 15;
    setFont (FrameworkFonts::getSourceCodeProRegular ((float) height));
    setDarkCodeEditorColours (*this);
    doc.addListener (this);
}

JavascriptCodeEditor::~JavascriptCodeEditor()
{
    autocompletePopup = nullptr;
    closedPopups.clear();
    hoverTimer.stopTimer();
    stopTimer();
    getDocument().removeListener (this);

    if (holder != nullptr)
        holder->removeRepaintTarget (this);
}

juce::String JavascriptCodeEditor::getLineBreak() const
{
    const auto& doc = getDocument();

    // The first line's break, read from its last two characters only (a line may be a
    // megabyte long).
    if (doc.getNumLines() > 1)
    {
        const juce::CodeDocument::Position secondLine (doc, 1, 0);
        const auto end = doc.getTextBetween (secondLine.movedBy (-2), secondLine);

        if (end == "\r\n")
            return end;

        return end.getLastCharacter() == '\r' ? "\r" : "\n";
    }

    return doc.getNewLineCharacters();
}

juce::String JavascriptCodeEditor::getIndentUnit() const
{
    return areSpacesInsertedForTabs() ? juce::String::repeatedString (" ", getTabSize()) : juce::String ("\t");
}

int JavascriptCodeEditor::countInDocument (juce::juce_wchar c) const
{
    int n = 0;
    const auto text = getDocument().getAllContent(); // the pointer below walks this string

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == c)
            ++n;

    return n;
}

juce::Range<int> JavascriptCodeEditor::getTokenRangeAtCaret() const
{
    auto caret = getCaretPos();
    juce::CodeDocument::Position start (caret), end (caret);
    ScriptTextScan::getTokenRange (caret, start, end);
    const auto a = start.getPosition(), b = end.getPosition();
    return { juce::jmin (a, b), juce::jmax (a, b) };
}

juce::String JavascriptCodeEditor::getTokenAtCaret() const
{
    return getTextInRange (getTokenRangeAtCaret());
}

juce::String JavascriptCodeEditor::getTokenAt (juce::CodeDocument::Position position) const
{
    juce::CodeDocument::Position start (position), end (position);
    ScriptTextScan::getTokenRange (position, start, end);
    const auto a = start.getPosition(), b = end.getPosition();
    return getTextInRange ({ juce::jmin (a, b), juce::jmax (a, b) });
}

juce::String JavascriptCodeEditor::lookupAlias (const juce::String& token) const
{
    const auto dot = token.lastIndexOfChar ('.');

    if (dot < 0)
        return {};

    const auto variable = token.substring (0, dot);

    for (const auto& [name, className] : variableAliases)
        if (name == variable)
            return className;

    return {};
}

void JavascriptCodeEditor::showAutocomplete()
{
    const auto range = getTokenRangeAtCaret();
    const auto token = getTextInRange (range);

    autocompletePopup = nullptr;
    auto popup = std::make_unique<AutoCompletePopup> ((int) getFont().getHeight(), this, holder.get(), token);

    if (popup->getNumRows() == 0)
        return;

    // Inside the plug-in editor there is no framework window: the top-level component takes it.
    juce::Component* window = dynamic_cast<juce::Component*> (TopLevelWindowWithOptionalOpenGL::findRoot (this));

    if (window == nullptr)
        window = getTopLevelComponent();

    window->addAndMakeVisible (*popup);
    popup->toFront (false);

    const auto caret = window->getLocalArea (this, getCharacterBounds ({ getDocument(), range.getStart() }));
    const auto y = window->getHeight() - popup->getHeight() >= caret.getY()
                       ? caret.getBottom()
                       : juce::jmax (0, caret.getY() - popup->getHeight());
    popup->setBounds (placeInsideVisibleArea (popup->getBounds().withPosition (caret.getX(), y), *window));

    autocompletePopup = std::move (popup);
}

void JavascriptCodeEditor::closeAutocomplete (const juce::String& textToInsert)
{
    if (autocompletePopup != nullptr)
    {
        // The list may be calling from its own callback: it goes after the current message.
        auto* popup = closedPopups.add (autocompletePopup.release());

        if (popup->isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (popup, popup->getBounds(), 0.0f, 200, true, 1.0, 1.0);

        popup->setVisible (false);
        juce::MessageManager::callAsync ([editor = juce::Component::SafePointer<JavascriptCodeEditor> (this), popup]
        {
            if (editor != nullptr)
                editor->closedPopups.removeObject (popup);
        });
    }

    if (textToInsert.isEmpty() || isReadOnly())
        return;

    const auto range = getTokenRangeAtCaret();
    auto text = textToInsert;
    const auto ns = ScriptTextScan::getCurrentNamespace (getCaretPos());

    // Inside its own namespace a member is written without the prefix.
    if (ns.isNotEmpty() && text.startsWith (ns))
        text = text.replace (ns + ".", "");

    auto& doc = getDocument();
    doc.insertText (range.getEnd(), text);
    doc.deleteSection (range.getStart(), range.getEnd());
    moveCaretTo ({ doc, range.getStart() + text.length() }, false);

    const auto select = ScriptTextScan::getRangeToSelectAfterInsert (getCaretPos());

    if (! select.isEmpty())
        setHighlightedRegion (select);
    else if (select.getStart() != 0)
        moveCaretTo ({ doc, select.getStart() }, false);
}

void JavascriptCodeEditor::handleBracketKey (const juce::KeyPress& key, juce::juce_wchar open, juce::juce_wchar close)
{
    // The base types nothing into a read-only editor: neither is a closer deleted or added.
    if (isReadOnly())
        return;

    auto& doc = getDocument();
    const auto c = key.getTextCharacter();
    const auto caret = getCaretPos();
    const auto index = caret.getPosition();
    const auto numChars = doc.getNumCharacters();

    // With the caret in the ranges of Ctrl+D each key works in every range, each range tested
    // on its own characters.
    const auto noHighlight = getHighlightedRegion().isEmpty();
    const auto closerAt = [&doc, close] (juce::Range<int> at)
    {
        const auto p = at.getStart();
        return juce::CodeDocument::Position (doc, p).getCharacter() == close ? juce::Range<int> (p, p + 1) : juce::Range<int> (p, p);
    };

    // A closer typed before the same closer types over it. This comes first: a quote is its
    // own closer, and typing the end of a string must not open a new pair.
    if (c == close && index < numChars && caret.getCharacter() == close)
    {
        if (! (noHighlight && editEveryRange ({}, closerAt)))
            doc.deleteSection (index, index + 1);
    }
    else if (c == open)
    {
        // A closer is added at a line's end, or where the document's brackets are balanced;
        // never two (a closer at the line end of an unbalanced document is all it needs).
        const bool atLineEnd = index < numChars && isLineBreak (caret.getCharacter());
        const auto count = open == close ? countInDocument (open) : countInDocument (open) + countInDocument (close);

        if (atLineEnd || count % 2 == 0)
        {
            const auto closer = juce::String::charToString (close);

            if (! (noHighlight && editEveryRange (closer, [] (juce::Range<int> at) { return at; })))
                juce::CodeEditorComponent::insertTextAtCaret (closer);

            moveCaretLeft (false, false);
        }
    }

    if (key.getKeyCode() == juce::KeyPress::backspaceKey && noHighlight && index > 0
        && index < numChars && caret.movedBy (-1).getCharacter() == open && caret.getCharacter() == close)
    {
        // Each range's closer goes where its opener is before it; the Backspace after takes the
        // openers.
        const auto closerAfterOpener = [&doc, open, close] (juce::Range<int> at)
        {
            const juce::CodeDocument::Position p (doc, at.getStart());
            const bool pair = p.getPosition() > 0 && p.movedBy (-1).getCharacter() == open && p.getCharacter() == close;
            return pair ? juce::Range<int> (at.getStart(), at.getStart() + 1) : at;
        };

        if (! editEveryRange ({}, closerAfterOpener))
            doc.deleteSection (index, index + 1);
    }
}

bool JavascriptCodeEditor::keyPressed (const juce::KeyPress& key)
{
    handleBracketKey (key, '(', ')');
    handleBracketKey (key, '[', ']');
    handleBracketKey (key, '"', '"');

    if (autocompletePopup != nullptr && autocompletePopup->handleKeyFromEditor (key))
        return true;

    if (holder != nullptr && holder->handleEditorKey (key, this))
        return true;

    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const bool hasSelection = ! getHighlightedRegion().isEmpty();
    const bool ctrl = mods.isCommandDown();

    if (code == juce::KeyPress::tabKey && hasSelection)
    {
        if (mods.isShiftDown())
        {
            unindentSelection();
            return true;
        }

        if (! ctrl && ! mods.isAltDown())
        {
            indentSelection();
            return true;
        }
    }

    // "/" is Shift+7 on some layouts only, so Ctrl+/ toggles as well.
    if ((code == '7' && mods.isShiftDown() && hasSelection) || (code == '/' && ctrl))
    {
        toggleSelectedLineComments();
        return true;
    }

    if (code == juce::KeyPress::returnKey && mods.isShiftDown())
    {
        juce::String blockIndent, nextIndent;
        ScriptTextScan::findBlockIndentation (getCaretPos(), getIndentUnit(), blockIndent, nextIndent);
        moveCaretToEndOfLine (false);
        insertTextAtCaret (";" + getLineBreak() + nextIndent);
        return true;
    }

    if (ctrl && (code == 'D' || code == 'd'))
    {
        addNextOccurrence();
        return true;
    }

    if (code == juce::KeyPress::F8Key)
    {
        if (ctrl)
        {
            variableAliases.clear();
            return true;
        }

        if (hasSelection)
            return true;
    }

    if (code == juce::KeyPress::F4Key)
    {
        toggleCaretLineComment();
        return true;
    }

    if (code == juce::KeyPress::F12Key && holder != nullptr)
        holder->goToDefinition (getTokenAtCaret(), ScriptTextScan::getCurrentNamespace (getCaretPos()));

    if (! (code == juce::KeyPress::escapeKey && mods.getRawFlags() == 0))
        startTimer (800);

    // The base's reading of Backspace and Delete: Shift+Delete cuts, Ctrl or Alt (not both)
    // takes a word, Shift changes nothing.
    if ((code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
        && key != juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::shiftModifier, 0)
        && ! (mods.isCtrlDown() && mods.isAltDown())
        && deleteInEveryRange (code == juce::KeyPress::deleteKey, mods.isCtrlDown() || mods.isAltDown()))
        return true;

    // The base gives a read-only editor no Escape; its ranges (Ctrl+D marks them there too) go
    // all the same.
    if (code == juce::KeyPress::escapeKey && mods.getRawFlags() == 0 && isReadOnly() && clearMultiSelection())
        return true;

    if (ctrl && ! hasSelection && (code == 'X' || code == 'x' || code == 'C' || code == 'c'))
    {
        copyOrCutCaretLine (code == 'X' || code == 'x');
        return true;
    }

    return juce::CodeEditorComponent::keyPressed (key);
}

void JavascriptCodeEditor::toggleSelectedLineComments()
{
    if (isReadOnly())
        return;

    auto& doc = getDocument();
    const auto selection = getHighlightedRegion();
    const auto firstLine = juce::CodeDocument::Position (doc, selection.getStart()).getLineNumber();
    const juce::CodeDocument::Position selectionEnd (doc, selection.getEnd());
    auto lastLine = selectionEnd.getLineNumber();

    // A selection that ends at a line's start (lines taken with Shift+Down) does not take
    // that line, as the base's Tab on the same selection does not.
    if (lastLine > firstLine && selectionEnd.getIndexInLine() == 0)
        --lastLine;

    const bool commented = doc.getLine (firstLine).startsWith ("//");

    juce::String text;

    for (int l = firstLine; l <= lastLine; ++l)
    {
        const auto full = doc.getLine (l);
        const auto line = withoutLineBreak (full);

        if (commented)
        {
            // Exactly one "//" after the indent goes, so "/*" and "///" keep their slashes.
            const auto indent = ScriptTextScan::getLeadingWhitespace (line);
            const auto rest = line.substring (indent.length());
            text << (rest.startsWith ("//") ? indent + rest.substring (2) : line);
        }
        else
        {
            text << "//" << line;
        }

        if (l < lastLine)
            text << full.substring (line.length());
    }

    // Only the lines change, in one undoable step.
    const juce::CodeDocument::Position start (doc, firstLine, 0);
    const auto end = start.movedByLines (lastLine - firstLine).movedBy (withoutLineBreak (doc.getLine (lastLine)).length());
    doc.newTransaction();
    doc.replaceSection (start.getPosition(), end.getPosition(), text);
    doc.newTransaction();

    const auto newEnd = juce::CodeDocument::Position (doc, lastLine, 0).movedBy (withoutLineBreak (doc.getLine (lastLine)).length());
    setHighlightedRegion ({ start.getPosition(), newEnd.getPosition() });
}

void JavascriptCodeEditor::toggleCaretLineComment()
{
    if (isReadOnly())
        return;

    auto& doc = getDocument();
    juce::CodeDocument::Position remembered (getCaretPos());
    remembered.setPositionMaintained (true);

    // The line's first non-blank, wherever the caret is (the base's start-of-line key goes to
    // column 0 from the indent and from the first non-blank itself).
    const auto line = getCaretPos().getLineNumber();
    const auto indent = ScriptTextScan::getLeadingWhitespace (withoutLineBreak (doc.getLine (line))).length();
    const juce::CodeDocument::Position p (doc, line, indent);

    if (doc.getTextBetween (p, p.movedBy (2)) == "//")
        doc.deleteSection (p, p.movedBy (2));
    else
        doc.insertText (p, "//");

    moveCaretTo (remembered, false);
}

void JavascriptCodeEditor::copyOrCutCaretLine (bool cut)
{
    juce::CodeDocument::Position remembered (getCaretPos());
    remembered.setPositionMaintained (true);
    const auto indexInLine = getCaretPos().getIndexInLine();

    // The whole line from column 0 with its line break (the last line up to the end): the
    // base's start-of-line key would leave the indent out and its line-down key end the
    // selection at the indent's column of the next line.
    auto& doc = getDocument();
    const juce::CodeDocument::Position lineStart (doc, getCaretPos().getLineNumber(), 0);
    moveCaretTo (lineStart, false);
    moveCaretTo (lineStart.movedBy (doc.getLine (lineStart.getLineNumber()).length()), true);

    if (! cut)
    {
        copyToClipboard();
        moveCaretTo (remembered, false);
        return;
    }

    cutToClipboard();
    const auto caret = getCaretPos();
    const auto target = caret.movedBy (indexInLine);

    if (target.getLineNumber() == caret.getLineNumber())
        moveCaretTo (target, false);
    else
        moveCaretToEndOfLine (false);
}

void JavascriptCodeEditor::handleReturnKey()
{
    if (isReadOnly())
        return;

    auto& doc = getDocument();
    const auto lineBreak = getLineBreak();
    insertTextAtCaret (lineBreak);

    juce::String blockIndent, nextIndent;
    ScriptTextScan::findBlockIndentation (getCaretPos(), getIndentUnit(), blockIndent, nextIndent);

    const auto caretLine = withoutLineBreak (getCaretPos().getLineText());
    const auto blanks = ScriptTextScan::getLeadingWhitespace (caretLine);

    // The blanks after the new line break go, in every range after its own break.
    const auto blanksAfter = [&doc] (juce::Range<int> at)
    {
        juce::CodeDocument::Position end (doc, at.getStart());

        while (end.getCharacter() == ' ' || end.getCharacter() == '\t')
            end.moveBy (1);

        return at.withEnd (end.getPosition());
    };

    if (! editEveryRange ({}, blanksAfter) && blanks.isNotEmpty())
        doc.deleteSection (getCaretPos(), getCaretPos().movedBy (blanks.length()));

    insertTextAtCaret (caretLine.trimStart().startsWithChar ('}') ? blockIndent : nextIndent);

    const auto above = withoutLineBreak (doc.getLine (getCaretPos().getLineNumber() - 1)).trim();

    for (auto head : { "if ", "if(", "for ", "for(", "while(", "while " })
    {
        if (above.startsWith (head) && above.endsWithChar (')'))
        {
            insertTabAtCaret();
            break;
        }
    }

    if (above.endsWithChar ('{') && countInDocument ('{') == countInDocument ('}') + 1)
    {
        // The closer goes after the caret, which stays on the new line.
        const juce::CodeDocument::Position remembered (getCaretPos());
        doc.insertText (remembered, lineBreak + blockIndent + "}");
        moveCaretTo (juce::CodeDocument::Position (doc, remembered.getPosition()), false);
    }

    resized();
}

void JavascriptCodeEditor::insertTextAtCaret (const juce::String& text)
{
    if (isReadOnly())
        return;

    const auto caret = getCaretPos();

    if (getHighlightedRegion().isEmpty() && (text == "{" || text == "}") && caret.getLineNumber() > 0
        && withoutLineBreak (caret.getLineText()).trim().isEmpty())
    {
        moveCaretTo (juce::CodeDocument::Position (getDocument(), caret.getLineNumber(), 0), true);

        juce::String blockIndent, nextIndent;

        if (ScriptTextScan::findBlockIndentation (getCaretPos(), getIndentUnit(), blockIndent, nextIndent))
        {
            juce::CodeEditorComponent::insertTextAtCaret (blockIndent);

            if (text == "{")
                insertTabAtCaret();
        }
    }

    // Typed over the highlight, or at the caret.
    if (! editEveryRange (text, [] (juce::Range<int> at) { return at; }))
        juce::CodeEditorComponent::insertTextAtCaret (text);
}

bool JavascriptCodeEditor::editsEveryRange() const
{
    if (isReadOnly() || multiSelection.isEmpty())
        return false;

    const auto caret = getCaretPos().getPosition();
    const auto first = multiSelection.getFirst();
    return caret >= first.getStart() && caret <= first.getEnd();
}

/** Sets the editor's ranges to those of one moment of a multi-range edit. The edit's step holds
    two: the ranges before, set on undo (performed before the text changes, it is undone after
    them, which move the ranges as they please), and the ranges after, set on redo (performed
    after the text changes). The document and its history may outlive the editor: held weakly. */
struct JavascriptCodeEditor::RangesUndoStep : public juce::UndoableAction
{
    RangesUndoStep (JavascriptCodeEditor& e, bool setOnUndo)
        : editor (&e), ranges (e.multiSelection), onUndo (setOnUndo) {}

    bool perform() override
    {
        if (! onUndo)
            set();

        return true;
    }

    bool undo() override
    {
        if (onUndo)
            set();

        return true;
    }

    void set()
    {
        if (editor != nullptr)
        {
            editor->multiSelection = ranges;
            editor->repaint();
        }
    }

    juce::Component::SafePointer<JavascriptCodeEditor> editor;
    const juce::Array<juce::Range<int>> ranges;
    const bool onUndo;
};

bool JavascriptCodeEditor::editEveryRange (const juce::String& text, const SpanToReplace& span)
{
    if (! editsEveryRange())
        return false;

    auto& doc = getDocument();
    auto& undo = doc.getUndoManager();
    const auto offsets = getHighlightedRegion() - multiSelection.getFirst().getStart();
    undo.perform (new RangesUndoStep (*this, true));

    // The listener keeps every range on its text while the others change.
    for (int i = 1; i < multiSelection.size(); ++i)
    {
        const juce::ScopedValueSetter<int> typedInto (rangeTypedInto, i);
        const auto replaced = span (offsets + multiSelection[i].getStart());
        doc.deleteSection (replaced.getStart(), replaced.getEnd());

        if (text.isNotEmpty())
            doc.insertText (replaced.getStart(), text);
    }

    {
        const juce::ScopedValueSetter<int> typedInto (rangeTypedInto, 0);
        setHighlightedRegion (span (offsets + multiSelection.getFirst().getStart()));
        juce::CodeEditorComponent::insertTextAtCaret (text);
    }

    undo.perform (new RangesUndoStep (*this, false));
    repaint();
    return true;
}

bool JavascriptCodeEditor::deleteInEveryRange (bool forwards, bool wholeWord)
{
    const auto& doc = getDocument();

    // As the base: a highlight goes (with a word delete, and the word before or after it), else
    // the character or the word before or after the caret.
    return editEveryRange ({}, [&doc, forwards, wholeWord] (juce::Range<int> at)
    {
        if (wholeWord && forwards)
            return at.withEnd (doc.findWordBreakAfter ({ doc, at.getEnd() }).getPosition());

        if (wholeWord)
            return at.withStart (doc.findWordBreakBefore ({ doc, at.getStart() }).getPosition());

        if (! at.isEmpty())
            return at;

        return forwards ? at.withEnd (juce::jmin (doc.getNumCharacters(), at.getEnd() + 1)) : at.withStart (juce::jmax (0, at.getStart() - 1));
    });
}

bool JavascriptCodeEditor::clearMultiSelection()
{
    if (multiSelection.isEmpty())
        return false;

    multiSelection.clear();
    repaint();
    return true;
}

void JavascriptCodeEditor::addNextOccurrence()
{
    multiSelection.removeIf ([] (const juce::Range<int>& r) { return r.isEmpty(); });
    const auto selection = getHighlightedRegion();

    if (! selection.isEmpty() && multiSelection.isEmpty())
    {
        multiSelection.add (selection);
        moveCaretTo (juce::CodeDocument::Position (getDocument(), selection.getStart()), false);
        repaint();
        return;
    }

    // Nothing selected and nothing stored: no empty range at the document start.
    if (multiSelection.isEmpty())
        return;

    const auto last = multiSelection.getLast();
    const auto content = getDocument().getAllContent();
    const auto found = content.indexOf (last.getEnd(), content.substring (last.getStart(), last.getEnd()));

    if (found >= 0)
    {
        const juce::Range<int> next (found, found + multiSelection.getFirst().getLength());

        if (! multiSelection.contains (next))
            multiSelection.add (next);
    }

    repaint();
}

void JavascriptCodeEditor::handleEscapeKey()
{
    if (clearMultiSelection())
        return;

    if (autocompletePopup == nullptr)
        showAutocomplete();
    else
        closeAutocomplete ({});
}

void JavascriptCodeEditor::codeDocumentTextInserted (const juce::String& newText, int insertIndex)
{
    // The base's lines hold no tokens, so it does not see which lines changed: the shown text
    // is painted again (a windowed paint, whatever the lines' lengths).
    repaint();

    // A range moves with text inserted before it or at its start (an edit next to the word
    // keeps the word) and grows by text inserted inside it or at its end. Text typed into the
    // ranges grows only the range it is typed into, at its start too: where two ranges touch,
    // the one before keeps its end.
    const auto length = newText.length();

    for (int i = 0; i < multiSelection.size(); ++i)
    {
        auto& r = multiSelection.getReference (i);
        const bool typedInto = i == rangeTypedInto;

        if (insertIndex < r.getStart() || (insertIndex == r.getStart() && ! typedInto))
            r += length;
        else if (insertIndex < r.getEnd() || (insertIndex == r.getEnd() && (typedInto || rangeTypedInto < 0)))
            r.setEnd (r.getEnd() + length);
    }
}

void JavascriptCodeEditor::codeDocumentTextDeleted (int startIndex, int endIndex)
{
    repaint();

    const auto map = [=] (int p) { return p < startIndex ? p : (p >= endIndex ? p - (endIndex - startIndex) : startIndex); };

    for (auto& r : multiSelection)
        r = { map (r.getStart()), map (r.getEnd()) };
}

void JavascriptCodeEditor::mouseDown (const juce::MouseEvent& e)
{
    juce::CodeEditorComponent::mouseDown (e);

    if (e.x < gutterWidth && holder != nullptr)
        holder->gutterClicked (snippetId, this, e);
}

void JavascriptCodeEditor::mouseMove (const juce::MouseEvent& e)
{
    juce::CodeEditorComponent::mouseMove (e);
    const auto token = getTokenAt (getPositionAt (e.x, e.y));

    if (token == hoverTimer.hoverToken)
        return;

    hoverTimer.stopTimer();
    tooltipText = {};
    tooltipPosition = {};
    repaint();
    hoverTimer.hoverPosition = e.getPosition();
    hoverTimer.hoverToken = token;
    hoverTimer.startTimer (700);
}

void JavascriptCodeEditor::HoverTimer::timerCallback()
{
    auto* provider = editor.getProvider();

    if (provider == nullptr)
    {
        stopTimer();
        return;
    }

    editor.tooltipText = provider->getHoverText (hoverToken);

    if (editor.tooltipText.isNotEmpty())
    {
        editor.tooltipPosition = hoverPosition;
        editor.repaint();
        startTimer (300);
    }
    else
    {
        editor.tooltipPosition = {};
        stopTimer();
    }
}

juce::Rectangle<int> JavascriptCodeEditor::getTooltipBox() const
{
    if (tooltipText.isEmpty())
        return {};

    const auto font = FrameworkFonts::getLatoBold (14.0f);
    const auto w = font.getStringWidth (tooltipText) + 20;
    const auto h = (int) font.getHeight() + 15;
    const auto lineHeight = juce::jmax (1, getLineHeight());
    const auto top = (tooltipPosition.y / lineHeight) * lineHeight + lineHeight + 5;
    return { tooltipPosition.x - w / 2, top, w, h };
}

void JavascriptCodeEditor::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::CodeEditorComponent::backgroundColourId));

    // The base's scroll bars say where the text area ends and how far it is scrolled.
    juce::ScrollBar* horizontal = nullptr;
    juce::ScrollBar* vertical = nullptr;

    for (auto* c : getChildren())
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (c))
            (bar->isVertical() ? vertical : horizontal) = bar;

    const auto gutter = horizontal != nullptr ? horizontal->getX() : gutterWidth;
    const auto firstColumnShown = horizontal != nullptr ? horizontal->getCurrentRangeStart() : 0.0;
    const auto bottom = horizontal != nullptr && horizontal->isVisible() ? horizontal->getY() : getHeight();
    const auto right = vertical != nullptr && vertical->isVisible() ? vertical->getX() : getWidth();

    g.reduceClipRegion (gutter, 0, right - gutter, bottom);

    const auto lineHeight = getLineHeight();
    const auto charWidth = getCharWidth();

    if (lineHeight <= 0 || ! (charWidth > 0.0f))
        return;

    const auto& font = getFont();
    const auto clip = g.getClipBounds();
    const auto firstRow = juce::jmax (0, clip.getY() / lineHeight);
    const auto lastRow = juce::jmin (getNumLinesOnScreen() + 1, clip.getBottom() / lineHeight + 1);
    const auto firstLine = getFirstLineOnScreen();
    const auto x = (float) gutter - (float) firstColumnShown * charWidth;
    const auto fromColumn = juce::jmax (0, (int) std::floor (((float) clip.getX() - x) / charWidth));
    const auto toColumn = juce::jmax (fromColumn, (int) std::ceil (((float) clip.getRight() - x) / charWidth) + 1);
    const auto selection = getHighlightedRegion();
    auto& doc = getDocument();

    lineRuns.setTabSize (getTabSize());
    juce::RectangleList<float> highlight;

    for (int row = firstRow; row < lastRow; ++row)
    {
        const auto lineNumber = firstLine + row;
        const auto* line = lineRuns.getLine (lineNumber, firstLine + lastRow);

        if (line == nullptr || selection.isEmpty())
            continue;

        const auto lineStart = juce::CodeDocument::Position (doc, lineNumber, 0).getPosition();
        const auto nextStart = lineNumber + 1 < doc.getNumLines() ? juce::CodeDocument::Position (doc, lineNumber + 1, 0).getPosition()
                                                                  : doc.getNumCharacters();
        const auto from = juce::jmax (selection.getStart(), lineStart) - lineStart;
        const auto to = juce::jmin (selection.getEnd(), nextStart) - lineStart;

        if (to <= from)
            continue;

        const auto a = line->getColumnOf (from), b = line->getColumnOf (to);
        highlight.add ({ x + (float) a * charWidth - 1.0f, (float) (row * lineHeight) - 0.5f,
                         (float) (b - a) * charWidth + 1.5f, (float) lineHeight + 1.0f });
    }

    g.setColour (findColour (juce::CodeEditorComponent::highlightColourId));
    g.fillRectList (highlight);
    g.setFont (font);

    const auto baselineInRow = ((float) lineHeight - font.getHeight()) * 0.5f + font.getAscent();

    for (int row = firstRow; row < lastRow; ++row)
    {
        const auto* line = lineRuns.getLine (firstLine + row, firstLine + lastRow);

        if (line == nullptr)
            continue;

        const auto end = juce::jmin (toColumn, line->getNumColumns());
        const auto [firstRun, lastRun] = line->getRunsIn (fromColumn, end);
        const auto baseline = (float) (row * lineHeight) + baselineInRow;

        for (auto i = firstRun; i < lastRun; ++i)
        {
            const auto& run = line->runs[i];
            const auto runEnd = i + 1 < line->runs.size() ? line->runs[i + 1].column : line->getNumColumns();
            const auto a = juce::jmax (run.column, fromColumn), b = juce::jmin (runEnd, end);

            if (b <= a)
                continue;

            const auto* chars = reinterpret_cast<const juce::juce_wchar*> (line->text.data() + a);
            const juce::String text (juce::CharPointer_UTF32 (const_cast<juce::juce_wchar*> (chars)), (size_t) (b - a));
            g.setColour (getColourForTokenType (run.tokenType));
            g.drawSingleLineText (text, juce::roundToInt (x + (float) a * charWidth), juce::roundToInt (baseline));
        }
    }
}

void JavascriptCodeEditor::paintOverChildren (juce::Graphics& g)
{
    if (holder != nullptr && holder->getFocusedEditor() == this)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.fillRect (0, 0, 4, 4);
    }

    for (const auto& r : multiSelection)
    {
        const juce::CodeDocument::Position start (getDocument(), r.getStart());
        const auto line = start.getLineNumber() - getFirstLineOnScreen();

        if (line < 0 || line > getNumLinesOnScreen())
            continue;

        // The character bounds hold the gutter, the horizontal scroll and expanded tabs.
        const auto at = getCharacterBounds (start);
        const juce::Rectangle<float> box ((float) at.getX() - 1.0f, (float) at.getY(),
                                          (float) (int) ((float) r.getLength() * getCharWidth()) + 2.0f, (float) getLineHeight());
        g.setColour (juce::Colour (0x66008000));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colour (0x80ffffff));
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
    }

    if (holder != nullptr)
        holder->paintEditorOverlay (snippetId, g, this);

    if (tooltipText.isNotEmpty())
    {
        const auto box = getTooltipBox().toFloat();
        g.setColour (juce::Colour (0xeeaaaaaa));
        g.fillRoundedRectangle (box, 2.0f);
        g.setColour (juce::Colour (0xff000000));
        g.setFont (FrameworkFonts::getLatoBold (14.0f));
        g.drawText (tooltipText, box, juce::Justification::centred, true);
        g.drawRoundedRectangle (box, 2.0f, 1.0f);
    }
}

juce::Array<JavascriptCodeEditor::Bookmark> JavascriptCodeEditor::findBookmarks() const
{
    juce::Array<Bookmark> found;
    auto& doc = getDocument();

    for (int l = 0; l < doc.getNumLines(); ++l)
    {
        const auto line = withoutLineBreak (doc.getLine (l));

        if (line.trim().startsWith ("//!"))
            found.add ({ line.removeCharacters ("/!=-_"), l });
    }

    return found;
}

void JavascriptCodeEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* e)
{
    menu.setLookAndFeel (&menuLookAndFeel);
    bookmarks = findBookmarks();
    menu.addSectionHeader ("Code Bookmarks");

    if (! bookmarks.isEmpty())
    {
        for (int i = 0; i < bookmarks.size(); ++i)
            menu.addItem (bookmarkIdOffset + i, bookmarks[i].label, true, false);

        menu.addSeparator();
    }

    juce::CodeEditorComponent::addPopupMenuItems (menu, e);

    if (holder != nullptr && e != nullptr)
        holder->addEditorMenuItems (menu, this, *e);
}

void JavascriptCodeEditor::performPopupMenuAction (int menuItemId)
{
    if (holder != nullptr && holder->performEditorMenuAction (menuItemId, this))
        return;

    // A bookmark puts its line at the top and the caret at its start.
    if (const auto index = menuItemId - bookmarkIdOffset; juce::isPositiveAndBelow (index, bookmarks.size()))
    {
        const auto line = bookmarks[index].line;
        moveCaretTo ({ getDocument(), line, 0 }, false);
        scrollToLine (line);
        return;
    }

    // The menu's Delete takes the highlight out of every range, as the Delete key does.
    if (menuItemId == juce::StandardApplicationCommandIDs::del && ! getHighlightedRegion().isEmpty()
        && deleteInEveryRange (true, false))
        return;

    juce::CodeEditorComponent::performPopupMenuAction (menuItemId);
}

juce::String JavascriptCodeEditor::getObjectTypeName()
{
    return "Script Editor";
}

void JavascriptCodeEditor::copyAction()
{
    const auto selected = getHighlightedRegion();

    if (! selected.isEmpty())
        juce::SystemClipboard::copyTextToClipboard (getDocument().getTextBetween ({ getDocument(), selected.getStart() },
                                                                                  { getDocument(), selected.getEnd() }));
}

juce::Result JavascriptCodeEditor::pasteAction()
{
    if (isReadOnly())
        return juce::Result::fail ("The script is read-only: nothing is pasted into it.");

    const auto text = outside_data::readClipboardText();
    const auto selected = getHighlightedRegion();
    auto& doc = getDocument();

    if (editsEveryRange())
    {
        doc.newTransaction();
        editEveryRange (text, [] (juce::Range<int> at) { return at; });
        doc.newTransaction();
        return juce::Result::ok();
    }

    // Inserting at the end first leaves the old range where it was, so it can be deleted after.
    doc.newTransaction();
    doc.insertText ({ doc, selected.getEnd() }, text);
    doc.deleteSection ({ doc, selected.getStart() }, { doc, selected.getEnd() });
    doc.newTransaction();

    moveCaretTo ({ doc, selected.getStart() + text.length() }, false);
    return juce::Result::ok();
}

bool JavascriptCodeEditor::pasteFromClipboard()
{
    // The base pastes nothing for an empty clipboard, nor takes the highlight away.
    if (! editsEveryRange() || outside_data::readClipboardText().isEmpty())
        return juce::CodeEditorComponent::pasteFromClipboard();

    pasteAction();
    return true;
}

bool JavascriptCodeEditor::cutToClipboard()
{
    if (getHighlightedRegion().isEmpty() || ! editsEveryRange())
        return juce::CodeEditorComponent::cutToClipboard();

    // The highlighted text is the same in every range: it goes to the clipboard once.
    copyToClipboard();
    editEveryRange ({}, [] (juce::Range<int> at) { return at; });
    getDocument().newTransaction();
    return true;
}

void JavascriptCodeEditor::changeListenerCallback (SafeChangeBroadcaster*)
{
    // The framework's embedded code face stands for "Consolas", as everywhere in the tools.
    if (holder != nullptr)
        setFont (FrameworkFonts::getSourceCodeProRegular ((float) holder->getEditorFontSize()));
}

MarkdownLink JavascriptCodeEditor::getDocumentationLink() const
{
    return autocompletePopup != nullptr ? autocompletePopup->getDocumentationLink() : MarkdownLink();
}

bool JavascriptCodeEditor::selectJsonBlock (const juce::String& name)
{
    const auto range = ScriptTextScan::findJsonBlock (getDocument(), name);

    if (range.isEmpty())
        return false;

    setHighlightedRegion (range);
    return true;
}

bool JavascriptCodeEditor::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.isArray() && details.description.size() == 2;
}

void JavascriptCodeEditor::itemDragEnter (const SourceDetails& details)
{
    dragState = selectJsonBlock (details.description[1].toString()) ? 1 : 2;
    repaint();
}

void JavascriptCodeEditor::itemDragMove (const SourceDetails& details)
{
    if (dragState != 2)
        return;

    moveCaretTo (getPositionAt (details.localPosition.x, details.localPosition.y), false);
    repaint();
}

void JavascriptCodeEditor::itemDropped (const SourceDetails& details)
{
    const auto text = details.description[0].toString();
    dropError = {};

    if (dragState == 1)
    {
        // A block replaced by text that is no JSON would break the script's data: the body
        // between the markers (or the whole text without them) must parse.
        auto body = text;

        if (body.trimStart().startsWith ("// [JSON"))
            body = body.fromFirstOccurrenceOf ("\n", false, false).upToLastOccurrenceOf ("// [/JSON", false, false);

        juce::var parsed;
        const auto result = outside_data::parseJson (body, outside_data::defaultJsonDepth, parsed);

        if (result.failed() || body.trim().isEmpty())
        {
            dropError = "The dropped block is no JSON: " + (result.failed() ? result.getErrorMessage() : juce::String ("empty text"));
            repaint();
            return;
        }
    }

    insertTextAtCaret (text);
}

void JavascriptCodeEditor::focusGained (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusGained (cause);

    // The application's copy and paste commands follow the focused editor.
    claimCopyPasteFocus();

    if (holder != nullptr)
        holder->editorFocusChanged (this, getCaretPos());
}

void JavascriptCodeEditor::focusLost (FocusChangeType cause)
{
    juce::CodeEditorComponent::focusLost (cause);

    if (holder != nullptr)
        holder->editorFocusChanged (this, getCaretPos());
}

} // namespace quor
