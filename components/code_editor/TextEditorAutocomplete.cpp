// The editor's side of the autocomplete: opening, moving and closing the popup, inserting the
// chosen token, and the parameter selections Tab visits after an insertion (undone and redone
// with the text on the code document's undo manager).

#include "components/code_editor/TextEditor.h"

#include "components/code_editor/Autocomplete.h"

namespace mcl
{

// The constructor records the editor's present selections as the state to return to, so an Action
// has to be built before the lists change. assignParameterSelections does this and hands the new
// Action straight to the undo manager.
TextEditor::Action::Action (TextEditor* e, ParameterSelection::List newList, ParameterSelection::Ptr newCurrentSelection)
    : editor (e),
      newSelections (std::move (newList)),
      newCurrent (std::move (newCurrentSelection))
{
    if (e != nullptr)
    {
        oldSelections = e->parameterSelections;
        oldCurrent = e->currentParameterSelection;
    }
}

bool TextEditor::Action::perform()
{
    if (auto* e = editor.get())
    {
        // Passing false applies the lists directly. With true, the call would build another Action
        // instead of changing anything.
        e->assignParameterSelections (newSelections, newCurrent, false);
        return true;
    }

    return false;
}

bool TextEditor::Action::undo()
{
    if (auto* e = editor.get())
    {
        e->assignParameterSelections (oldSelections, oldCurrent, false);
        return true;
    }

    // The editor is gone, so there is nothing to restore. JUCE's UndoManager clears its history
    // when an undo reports failure.
    return false;
}

// Leading hashes go first, then the blanks around the rest: "## Setup" gives "Setup". A hash that
// follows a blank stays in the text.
juce::String TextEditor::getFoldHeaderText (const juce::CodeDocument& doc, const FoldableLineRange& r)
{
    return doc.getLine (r.start.getLineNumber()).trimCharactersAtStart ("#").trim();
}

// Works out the word at the caret and the expression in front of it, then opens, updates or closes
// the popup. With force the list opens even when nothing matches yet, which is what the
// autocomplete key asks for.
void TextEditor::refreshAutocomplete (bool force)
{
    if (! autocompleteEnabled)
        return;

    if (document.getNumSelections() != 1)
    {
        dismissAutocomplete (true);
        return;
    }

    const auto sel = firstSelection();
    auto e = sel.tail();

    // Points hold the line in x and the column in y, so this is the very start of the document,
    // where no word can precede the caret.
    if (e == juce::Point<int>())
        return;

    // a and b become the two ends of the word around the caret, while h goes back along the line
    // so that head holds the text in front of the caret.
    auto a = e, b = e, h = e;
    document.move (a, StopAt::identifier, Heading::backwards);
    document.move (b, StopAt::identifier, Heading::forwards);
    document.move (h, StopAt::lineIndent, Heading::backwards);

    const auto head = document.getSelectionContent ({ h, e });

    if (head.contains ("//") || head.startsWith ("/*"))
    {
        dismissAutocomplete (true);
        return;
    }

    // This is the span a chosen token replaces. It covers the whole word, including the part after
    // the caret, and applyAutocompleteChoice reads it later.
    autocompleteRange = { a, b };
    const auto input = document.getSelectionContent ({ a, b });
    auto p = a;
    document.move (p, StopAt::expression, Heading::backwards);
    // A negation is not part of the expression: "!obj." is looked up as "obj.".
    const auto prefix = document.getSelectionContent ({ p, a }).removeCharacters ("!");
    // A number such as "1." also ends with a dot. The digit test keeps it from counting as member
    // access and from opening the list.
    const auto prefixStartsWithDigit = prefix.isNotEmpty() && juce::CharacterFunctions::isDigit (prefix[0]);
    const auto memberAccess = ! prefixStartsWithDigit && prefix.endsWithChar ('.');

    // A collection without a background thread is brought up to date here, before hasMatches reads
    // it below.
    if (tokenCollection != nullptr && ! tokenCollection->usesBackgroundThread())
    {
        tokenCollection->markDirty();
        tokenCollection->rebuildNow();
    }

    if (! force)
    {
        const auto matches = input.isNotEmpty() && tokenCollection != nullptr && ! prefixStartsWithDigit
                             && tokenCollection->hasMatches (input, prefix, e.x);

        // After a dot the list may open with no letter typed; otherwise a match is required.
        if (! matches && ! memberAccess)
        {
            autocompletePopup.reset();
            autocompleteRange = {};
            repaint();
            return;
        }
    }

    // Another component holds the keyboard focus, so the list has no business here. When no
    // component has the focus at all, the popup is still allowed.
    if (! hasKeyboardFocus (true) && juce::Component::getCurrentlyFocusedComponent() != nullptr)
    {
        autocompletePopup.reset();
        return;
    }

    if (autocompletePopup != nullptr)
    {
        autocompletePopup->setInput (input, prefix, e.x);
    }
    else if (tokenCollection != nullptr)
    {
        autocompletePopup = std::make_unique<Autocomplete> (tokenCollection, input, prefix, e.x, this);

        // Posted a dismiss already (nothing to show): it closes with that call.
        auto* top = getTopLevelComponent();
        // A child component is clipped to its parent, so the list goes into the top-level
        // component where there is one, and can reach past the editor's edges.
        auto* parent = top != nullptr && top != this ? top : static_cast<juce::Component*> (this);
        parent->addAndMakeVisible (*autocompletePopup);
    }

    if (autocompletePopup == nullptr)
        return;

    // Below the anchor character, or above the line when it would leave the parent.
    const auto anchor = input.isNotEmpty() ? a : juce::Point<int> (e.x, e.y + 1);
    const auto r = document.getCellRect (anchor, 0);
    // The cell's bottom left corner goes through viewTransform into the editor's coordinates, then
    // through getLocalPoint into those of the popup's parent.
    auto pos = juce::Point<float> ((float) juce::roundToInt (r.getX()), (float) juce::roundToInt (r.getBottom())).transformedBy (viewTransform);
    auto* parent = autocompletePopup->getParentComponent();

    if (parent != this && parent != nullptr)
        pos = parent->getLocalPoint (this, pos);

    autocompletePopup->setTopLeftPosition (pos.roundToInt());

    // Moves the list up by its own height and one zoomed row. With the row's bottom at 580, a list
    // of 200, a row of 20 and a parent of 700, 780 is too low, so the top becomes 360 and the list
    // ends at 560, the row's upper edge.
    if (parent != nullptr && autocompletePopup->getBottom() > parent->getHeight())
        autocompletePopup->setTopLeftPosition (autocompletePopup->getX(),
                                               autocompletePopup->getY() - autocompletePopup->getHeight()
                                                   - juce::roundToInt (r.getHeight() * zoomFactor));
}

// Closes the popup and, when text is not empty, inserts it. Without an open popup nothing is
// inserted. The deferred form runs from the message loop, after the present call has returned.
void TextEditor::dismissAutocomplete (bool deferred, const juce::String& text, juce::Array<juce::Range<int>> ranges)
{
    if (! autocompleteEnabled)
        return;

    if (autocompletePopup != nullptr)
    {
        // text and ranges are captured by value because the lambda may run after this call has
        // ended.
        auto close = [text, ranges] (TextEditor& e)
        {
            if (e.autocompletePopup != nullptr)
            {
                if (auto* parent = e.autocompletePopup->getParentComponent())
                    parent->removeChildComponent (e.autocompletePopup.get());

                e.autocompletePopup.reset();
            }

            if (text.isNotEmpty())
                e.applyAutocompleteChoice (text, ranges);

            // Cleared last, since applyAutocompleteChoice still needs the range to know what to
            // replace.
            e.autocompleteRange = {};
        };

        if (deferred)
        {
            // The editor can be deleted before the posted call arrives; the SafePointer is null
            // then and the call does nothing.
            juce::Component::SafePointer<TextEditor> safe (this);
            juce::MessageManager::callAsync ([safe, close]
            {
                if (safe != nullptr)
                    close (*safe);
            });
        }
        else
        {
            close (*this);
        }
    }

    repaint();
}

// t is the text to insert and r holds the parameter ranges as character offsets into t, so each
// change to t must be matched in r.
void TextEditor::applyAutocompleteChoice (juce::String t, juce::Array<juce::Range<int>> r)
{
    const auto line = autocompleteRange.head().x;

    // A scope prefix ("N." inside "namespace N") is not typed again.
    for (auto* range : document.getFoldableLineRangeTree().getAllRanges())
    {
        const auto lines = range->getLineRange();

        if (lines.contains (line))
        {
            // Inside "namespace Foo" the scope is "Foo.", so the choice "Foo.bar(x)" becomes
            // "bar(x)" and its range 8 to 9 becomes 4 to 5. A header without a name leaves a lone
            // dot, which the length test rejects.
            auto scope = getFoldHeaderText (document.getCodeDocument(), *range).replace ("namespace ", "").upToFirstOccurrenceOf ("(", false, false).trim() + ".";

            if (scope.length() > 1 && t.startsWith (scope))
            {
                t = t.substring (scope.length());

                for (auto& x : r)
                {
                    const auto s = juce::jmax (0, x.getStart() - scope.length());
                    x = { s, juce::jmax (s, x.getEnd() - scope.length()) };
                }
            }

            break;
        }
    }

    if (t.containsChar ('\n'))
    {
        // The line's indentation, unless the word starts inside it.
        const auto start = autocompleteRange.head();
        const auto lineText = document.getCodeDocument().getLine (start.x);
        int indentLength = 0;

        while (indentLength < lineText.length() && (lineText[indentLength] == ' ' || lineText[indentLength] == '\t'))
            ++indentLength;

        // With the line "\tfo" and the word at column 1, the indent is one tab and "for\n{"
        // becomes "for\n\t{".
        const auto indent = start.y < indentLength ? juce::String() : lineText.substring (0, indentLength);

        if (indent.isNotEmpty())
        {
            t = t.replace ("\n", "\n" + indent);
            // The added blanks shift the offsets behind them, so the ranges no longer fit and are
            // dropped. Tab then has no parameters to visit.
            r.clear();
        }
    }

    {
        const juce::ScopedValueSetter<bool> guard (insertingAutocomplete, true);
        // Selecting the word first makes insert replace it instead of adding to it.
        document.setSelections ({ autocompleteRange }, false);
        insert (t);
    }

    const auto caretPoint = document.getSelection (0).head();
    const auto k = juce::CodeDocument::Position (document.getCodeDocument(), caretPoint.x, caretPoint.y).getPosition();
    scrollBy (0.0f);

    // With no parameter being filled in, this insertion sets up its own list. Otherwise the
    // running list stays and its current parameter is selected again.
    if (currentParameterSelection == nullptr)
    {
        assignParameterSelections ({}, nullptr, true);

        if (! r.isEmpty())
        {
            ParameterSelection::List list;
            // The caret stands behind the inserted text, so the text starts at k minus its length.
            // With k at 50 and 12 characters, base is 38 and the range 4 to 5 covers 42 to 43.
            const auto base = k - t.length();

            for (auto x : r)
                list.add (new ParameterSelection (document, base + x.getStart(), base + x.getEnd()));

            auto first = list.getFirst();
            assignParameterSelections (list, first, true);
        }

        positionAfterToken = std::make_unique<juce::CodeDocument::Position> (document.getCodeDocument(), k);
        // A maintained position moves along with edits, so it still marks the token's end after
        // the parameters have been typed over.
        positionAfterToken->setPositionMaintained (true);
    }
    else
    {
        document.setSelections ({ currentParameterSelection->getSelection() }, false);
    }
}

// With useUndo the change is wrapped in an Action, whose perform comes back here with false to do
// the work.
void TextEditor::assignParameterSelections (ParameterSelection::List list, ParameterSelection::Ptr current, bool useUndo)
{
    if (useUndo)
    {
        document.getCodeDocument().getUndoManager().perform (new Action (this, std::move (list), std::move (current)));
        return;
    }

    parameterSelections = list;
    currentParameterSelection = current;

    for (auto* p : parameterSelections)
        p->rebuildPath (document, viewTransform);

    // Without a current parameter the caret stays where it is.
    if (current != nullptr)
        document.setSelections ({ current->getSelection() }, false);

    repaint();
}

// An index outside the list keeps the list but leaves no parameter current.
bool TextEditor::selectParameterSelection (int index)
{
    ParameterSelection::Ptr next = juce::isPositiveAndBelow (index, parameterSelections.size()) ? parameterSelections[index] : nullptr;
    assignParameterSelections (parameterSelections, next, true);
    return true;
}

bool TextEditor::advanceParameterSelection()
{
    if (currentParameterSelection == nullptr)
        return false;

    const auto index = parameterSelections.indexOf (currentParameterSelection.get());

    if (index + 1 < parameterSelections.size())
        return selectParameterSelection (index + 1);

    // Tab on the last parameter ends the visit: no parameter is current any more, and the caret
    // goes behind the inserted token, also through the undo manager.
    assignParameterSelections (parameterSelections, nullptr, true);

    if (positionAfterToken != nullptr)
    {
        const Selection after (*positionAfterToken);
        document.getCodeDocument().getUndoManager().perform (new TextDocument::SelectionAction (&document, { after }));
    }

    return true;
}

void TextEditor::clearParameterSelections()
{
    assignParameterSelections ({}, nullptr, true);
}

void TextEditor::turnOffAutocomplete()
{
    autocompleteEnabled = false;
    // Reset directly, because dismissAutocomplete does nothing once autocompleteEnabled is false.
    autocompletePopup.reset();
}

} // namespace mcl
