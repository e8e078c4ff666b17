/*
 * Checks the editor's token popup from the typed characters to the inserted text, the parameter
 * selections and the help text. Fixed token tables go through a provider into a collection that is
 * rebuilt on the calling thread, so the tokens are there before the first key arrives. The tests
 * then type through an EditorRig and read the popup's rows, the document and the selections; the
 * paging test instead builds the popup directly and calls it without typing. Closing may finish
 * only after messages have been handled, so the tests wait for it before they go on.
 */
#include "CodeEditorTestSupport.h"

#include "components/code_editor/Autocomplete.h"
#include "quor_test/MessagePump.h"

namespace mcl::test
{
namespace
{
/** Tokens with given texts, priorities and insert texts. */
struct ListProvider : public TokenCollection::Provider
{
    // Only the text is required. An empty insert text means that the token's own text is inserted,
    // and an empty description means that there is no help to show.
    struct Entry
    {
        // A constructor rather than an aggregate, so the tables may name only the fields
        // a case needs.
        Entry (juce::String t, int p = 0, juce::String i = {}, juce::String d = {})
            : text (std::move (t)), priority (p), insert (std::move (i)), description (std::move (d)) {}

        juce::String text;
        int priority = 0;
        juce::String insert;
        juce::String description;
    };

    // Copies all it needs from the entry, so a token does not refer back to the provider's table.
    struct InsertToken : public TokenCollection::Token
    {
        InsertToken (const Entry& e) : Token (e.text), insertText (e.insert)
        {
            priority = e.priority;
            description = e.description;
        }
        // The typed input is ignored. A token can thus be found by one text and insert another:
        // "iff" is matched by "if" but inserts a two-line snippet.
        juce::String getInsertText (const juce::String&) const override { return insertText.isEmpty() ? tokenText : insertText; }
        juce::String insertText;
    };

    explicit ListProvider (std::vector<Entry> e) : entries (std::move (e)) {}

    // Makes new token objects on every call and leaves the entries as they are, so another rebuild
    // would yield the same tokens.
    void collectTokens (TokenCollection::List& tokens) override
    {
        for (const auto& e : entries)
            tokens.add (new InsertToken (e));
    }

    std::vector<Entry> entries;
};

/** A collection rebuilt on the calling thread. */
TokenCollection::Ptr collectionOf (std::vector<ListProvider::Entry> entries)
{
    TokenCollection::Ptr c (new TokenCollection ("Test"));
    // Switched off before the collection is marked dirty, so the rebuild does not go to another
    // thread and the tokens are complete when the function returns.
    c->setUseBackgroundThread (false);
    c->addTokenProvider (new ListProvider (std::move (entries)));
    // Comes after the provider has been added, so that the rebuild collects its tokens.
    c->markDirty();
    c->rebuildNow();
    return c;
}

// Pads the numbers to two digits so that alphabetical and numerical order agree: a02 sorts before
// a10. This holds for up to 100 entries.
std::vector<ListProvider::Entry> numbered (const juce::String& stem, int n)
{
    std::vector<ListProvider::Entry> e;

    for (int i = 0; i < n; ++i)
        e.push_back ({ stem + juce::String (i).paddedLeft ('0', 2) });

    return e;
}

// Asks the editor for its popup on every pass instead of keeping a pointer that would dangle once
// it is gone. It is also true at once if no popup was open.
bool popupCloses (EditorRig& rig)
{
    return quor::test::pumpUntil ([&] { return rig.editor->getAutocompletePopup() == nullptr; }, 5000);
}
} // namespace

// "getter" comes from the document and ranks last even though it starts with "get". "forget" only
// contains the typed text and so follows "getValue", and "other" does not contain it and is left
// out.
TEST (CodeEditorAutocomplete, RanksContainedMatchesWordsLastAndPrefixMatchesFirst)
{
    EditorRig rig ("getter;\n");
    rig.editor->setTokenCollection (collectionOf ({ { "forget" }, { "getValue" }, { "other" } }));
    rig.caretAt (1, 0);
    rig.type ("get");

    auto* popup = rig.editor->getAutocompletePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getRowTexts(), juce::StringArray ({ "getValue", "forget", "getter" }));
    EXPECT_EQ (popup->getSelectedIndex(), 0);
    EXPECT_EQ (popup->getHeight(), 3 * popup->getRowHeight());
    EXPECT_GE (popup->getWidth(), 500);

    // Return inserts the selected token over the typed word.
    EXPECT_TRUE (rig.key (juce::KeyPress::downKey));
    // Down has moved the selection from row 0 to row 1, so "forget" replaces the typed "get" and
    // is not appended to it.
    EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
    ASSERT_TRUE (popupCloses (rig));
    EXPECT_EQ (rig.line (1), "forget");
}

// The popup shows at most seven rows. The blocks test a list of exactly that length, one more, and
// longer ones whose visible window has to follow the selection.
TEST (CodeEditorAutocomplete, RowsScrollBarAndPaging)
{
    EditorRig rig ("\n");

    {
        Autocomplete seven (collectionOf (numbered ("a", 7)), "a", {}, 0, rig.editor.get());
        EXPECT_EQ (seven.getNumRows(), 7);
        EXPECT_EQ (seven.getDisplayedRange(), juce::Range<int> (0, 7));
        EXPECT_FALSE (seven.getScrollbar().isVisible());
    }

    {
        Autocomplete eight (collectionOf (numbered ("a", 8)), "a", {}, 0, rig.editor.get());
        EXPECT_EQ (eight.getNumRows(), 8);
        EXPECT_EQ (eight.getDisplayedRange().getLength(), 7);
        EXPECT_TRUE (eight.getScrollbar().isVisible());
        EXPECT_EQ (eight.getHeight(), 7 * eight.getRowHeight());
    }

    {
        Autocomplete twenty (collectionOf (numbered ("a", 20)), "a", {}, 0, rig.editor.get());
        // The argument is a step, not an index: 0 + 19 selects the last row, and the window of
        // seven ends there, at 20 - 7 = 13.
        twenty.selectNextItem (19);
        EXPECT_EQ (twenty.getSelectedIndex(), 19);
        EXPECT_EQ (twenty.getDisplayedRange(), juce::Range<int> (13, 20));

        juce::MouseWheelDetails down {};
        // The list is already at its end, so a further scroll downwards must leave the window
        // where it is.
        down.deltaY = -1.0f;
        twenty.mouseWheelMove (rig.mouseEvent ({ 10.0f, 10.0f }), down);
        EXPECT_EQ (twenty.getDisplayedRange(), juce::Range<int> (13, 20));
    }

    {
        Autocomplete ten (collectionOf (numbered ("a", 10)), "a", {}, 0, rig.editor.get());
        ten.selectNextItem (5);
        // Page keys move by seven rows and are clamped: 5 + 7 stops at 9, and 9 - 7 gives 2. They
        // return false although the selection moved, while the up key returns true, so the result
        // does not tell whether anything changed.
        EXPECT_FALSE (ten.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey), rig.editor.get()));
        EXPECT_EQ (ten.getSelectedIndex(), 9);
        EXPECT_FALSE (ten.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey), rig.editor.get()));
        EXPECT_EQ (ten.getSelectedIndex(), 2);
        EXPECT_TRUE (ten.keyPressed (juce::KeyPress (juce::KeyPress::upKey), rig.editor.get()));
        EXPECT_EQ (ten.getSelectedIndex(), 1);
    }
}

TEST (CodeEditorAutocomplete, ClosingRules)
{
    // An exact single match closes without inserting anything.
    {
        // On the way to "food" the text "foo" is an exact match too, but "food" still matches as
        // well. Only the last letter leaves one exact match.
        EditorRig rig ("\n");
        rig.editor->setTokenCollection (collectionOf ({ { "foo" }, { "food" } }));
        rig.type ("fo");
        // Makes sure that the popup was open, since the wait for its closing would also succeed if
        // it had never appeared.
        ASSERT_NE (rig.editor->getAutocompletePopup(), nullptr);
        rig.type ("od");
        ASSERT_TRUE (popupCloses (rig));
        EXPECT_EQ (rig.line (0), "food");
    }

    // Left closes the popup and the caret still moves.
    {
        EditorRig rig ("\n");
        rig.editor->setTokenCollection (collectionOf ({ { "value" } }));
        rig.type ("va");
        ASSERT_NE (rig.editor->getAutocompletePopup(), nullptr);
        // The caret goes from column 2 to column 1 and the document keeps "va": the key reaches
        // the editor as well as closing the popup.
        EXPECT_TRUE (rig.key (juce::KeyPress::leftKey));
        EXPECT_EQ (rig.selections(), "0:1-0:1");
        ASSERT_TRUE (popupCloses (rig));
        EXPECT_EQ (rig.line (0), "va");
    }

    // Two carets close it.
    {
        EditorRig rig ("x\ny\n");
        rig.editor->setTokenCollection (collectionOf ({ { "value" } }));
        rig.caretAt (2, 0);
        rig.type ("va");
        ASSERT_NE (rig.editor->getAutocompletePopup(), nullptr);
        rig.select ({ Selection ({ 2, 2 }), Selection ({ 0, 1 }) });
        // Refreshes by hand, so the rule is checked without typing, which would change the text at
        // both carets.
        rig.editor->refreshAutocomplete (false);
        ASSERT_TRUE (popupCloses (rig));
    }

    // Inside a line comment or a block comment line: none.
    for (const auto* head : { "x = 1; // ", "/* " })
    {
        EditorRig rig (juce::String (head) + "\n");
        rig.editor->setTokenCollection (collectionOf ({ { "value" } }));
        rig.caretAt (0, juce::String (head).length());
        rig.type ("va");
        rig.editor->refreshAutocomplete (true);
        // Also holds when no popup opened at all. EXPECT lets the second comment style run even if
        // the first one fails.
        EXPECT_TRUE (popupCloses (rig)) << head;
    }

    // A digit-led expression matches nothing; a member access opens without a match.
    {
        EditorRig rig ("\n");
        rig.editor->setTokenCollection (collectionOf ({ { "value" } }));
        rig.type ("obj.zz");
        EXPECT_NE (rig.editor->getAutocompletePopup(), nullptr);
    }
}

TEST (CodeEditorAutocomplete, ScopePrefixIndentationAndParameterSelections)
{
    // Inside "namespace N" the chosen "N.foo(a, b)" inserts only "foo(a, b)" and selects a.
    {
        EditorRig rig ("namespace N\n{\n  \n}\n");
        rig.editor->setLanguageManager (std::make_unique<LanguageManager>());
        rig.editor->setTokenCollection (collectionOf ({ { "foo", 0, "N.foo(a, b)" } }));
        rig.caretAt (2, 2);
        rig.type ("fo");
        ASSERT_NE (rig.editor->getAutocompletePopup(), nullptr);
        EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
        ASSERT_TRUE (popupCloses (rig));
        EXPECT_EQ (rig.line (2), "  foo(a, b)");
        // The two blanks and "foo(" take columns 0 to 5, so the parameter a covers 6 to 7.
        EXPECT_EQ (rig.selections(), "2:6-2:7");
        EXPECT_EQ (rig.editor->getParameterSelections().size(), 2);
    }

    // A two-line snippet on an indented line indents its second line; no parameters.
    {
        // The line starts with four blanks and the snippet has none, so those in front of "end(y)"
        // can only come from the insertion.
        EditorRig rig ("    \n");
        rig.editor->setTokenCollection (collectionOf ({ { "iff", 0, "if (x)\nend(y)" } }));
        rig.caretAt (0, 4);
        rig.type ("if");
        ASSERT_NE (rig.editor->getAutocompletePopup(), nullptr);
        EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
        ASSERT_TRUE (popupCloses (rig));
        EXPECT_EQ (rig.text(), "    if (x)\n    end(y)\n");
        EXPECT_TRUE (rig.editor->getParameterSelections().isEmpty());
    }

    // Tab visits both parameters, then puts the caret after the call; undo restores the
    // parameter state together with the text.
    {
        EditorRig rig ("\n");
        rig.editor->setTokenCollection (collectionOf ({ { "call", 0, "call(first, second)" } }));
        rig.type ("ca");
        EXPECT_TRUE (rig.key (juce::KeyPress::returnKey));
        ASSERT_TRUE (popupCloses (rig));
        EXPECT_EQ (rig.line (0), "call(first, second)");
        // "call(" is five characters long, so "first" covers 5 to 10, "second" 12 to 18, and the
        // position after the bracket is 19.
        EXPECT_EQ (rig.selections(), "0:5-0:10");
        EXPECT_TRUE (rig.key (juce::KeyPress::tabKey));
        EXPECT_EQ (rig.selections(), "0:12-0:18");
        EXPECT_TRUE (rig.key (juce::KeyPress::tabKey));
        EXPECT_EQ (rig.selections(), "0:19-0:19");
        EXPECT_EQ (rig.editor->getCurrentParameterSelection(), nullptr);

        // A single undo empties the line, so the typed "ca" and the inserted call are taken back
        // together.
        rig.code.getUndoManager().undo();
        EXPECT_EQ (rig.editor->getCurrentParameterSelection(), nullptr);
        EXPECT_TRUE (rig.editor->getParameterSelections().isEmpty());
        EXPECT_EQ (rig.line (0), "");
        rig.code.getUndoManager().redo();
        EXPECT_EQ (rig.line (0), "call(first, second)");
        // Redo brings the list of two parameters back but makes neither of them current, just as
        // it was after the last tab.
        EXPECT_EQ (rig.editor->getCurrentParameterSelection(), nullptr);
        EXPECT_EQ (rig.editor->getParameterSelections().size(), 2);
    }
}

// Opens the popup once near the top and once near the bottom of an editor 400 high, and compares
// its edges with the caret's line.
TEST (CodeEditorAutocomplete, OpensAboveTheLineNearTheBottom)
{
    juce::StringArray lines;

    for (int i = 0; i < 60; ++i)
        lines.add ({});

    EditorRig rig (lines.joinIntoString ("\n"), 800, 400);
    rig.editor->setTokenCollection (collectionOf (numbered ("a", 10)));

    rig.caretAt (1, 0);
    rig.type ("a");
    auto* popup = rig.editor->getAutocompletePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_GT ((float) popup->getY(), rig.pointOf (1, 0).y); // below the line

    rig.key (juce::KeyPress::escapeKey);
    // The old popup has to be gone before the next one is opened, or the lookup below could return
    // the old one.
    ASSERT_TRUE (popupCloses (rig));

    // A line near the bottom of the 400 px editor.
    const auto line = (int) (380.0f / (rig.pointOf (2, 0).y - rig.pointOf (1, 0).y));
    rig.caretAt (line, 0);
    rig.type ("a");
    popup = rig.editor->getAutocompletePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_LT ((float) popup->getBottom(), rig.pointOf (line, 0).y); // above it
    EXPECT_LE (popup->getBottom(), rig.editor->getHeight());
}

// Follows one help popup through its whole life. The pointer is fetched once and used to the end,
// because the help is hidden and shown again rather than replaced.
TEST (CodeEditorAutocomplete, HelpPopupShowsTheSelectedDescriptionOnlyAfterAKeyAndHidesWithoutOne)
{
    EditorRig rig ("get\n");
    // The falling priorities 10, 5 and 0 fix the order of the rows, which puts the token without a
    // description between the two that have one.
    rig.editor->setTokenCollection (collectionOf ({ { "getAlpha", 10, {}, "Returns the **alpha** value.\n\nSecond paragraph." },
                                                    { "getBeta", 5, {}, {} },
                                                    { "getGamma", 0, {}, "Returns gamma." } }));
    rig.caretAt (0, 3);
    EXPECT_TRUE (rig.key (' ', juce::ModifierKeys::ctrlModifier)); // the autocomplete key

    auto* popup = rig.editor->getAutocompletePopup();
    ASSERT_NE (popup, nullptr);
    auto rows = popup->getRowTexts();
    // Removed so that the check depends neither on whether this word is listed nor on where it
    // ranks.
    rows.removeString ("get"); // the document's own word
    ASSERT_EQ (rows, juce::StringArray ({ "getAlpha", "getBeta", "getGamma" }));
    EXPECT_EQ (popup->getHelpPopup(), nullptr); // no key has reached the popup yet

    // A key reaches the popup: the help shows the selected token's text below the popup.
    EXPECT_TRUE (rig.key (juce::KeyPress::downKey));
    // Down and up lead back to the row that was selected at first, getAlpha, so its description is
    // the one expected below.
    EXPECT_TRUE (rig.key (juce::KeyPress::upKey));
    auto* help = popup->getHelpPopup();
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->isVisible());
    EXPECT_EQ (help->getParentComponent(), popup->getParentComponent());
    // Both share a parent, as checked above, so their positions can be compared directly.
    EXPECT_EQ (help->getPosition(), popup->getBounds().getBottomLeft());
    EXPECT_EQ (help->getWidth(), juce::jmax (300, popup->getWidth()));
    EXPECT_GT (help->getHeight(), 20);
    EXPECT_LE (help->getHeight(), 250);
    // The text display is 20 lower than the popup around it. Together with the bound above this
    // means that the text has some height.
    EXPECT_EQ (help->display.getHeight() + 20, help->getHeight());
    EXPECT_TRUE (help->display.renderer.getCurrentText().contains ("alpha"));

    // A token without description hides it; the next with one shows its text.
    EXPECT_TRUE (rig.key (juce::KeyPress::downKey));
    EXPECT_FALSE (help->isVisible());
    EXPECT_TRUE (rig.key (juce::KeyPress::downKey));
    EXPECT_TRUE (help->isVisible());
    EXPECT_TRUE (help->display.renderer.getCurrentText().contains ("gamma"));

    // It follows the popup when that moves.
    popup->setTopLeftPosition (popup->getX() + 17, popup->getY() + 5);
    // Nothing runs between the move and this check, so the help has to be repositioned during the
    // move itself and not by a later message.
    EXPECT_EQ (help->getPosition(), popup->getBounds().getBottomLeft());
}

} // namespace mcl::test
