/*
 * Drives the code editor through its key handler and its command methods, then compares the
 * document text and the selections with literal expectations. Key rules sit in tables of KeyCase
 * rows: each row builds a fresh EditorRig, runs its action and checks the outcome, so no row can
 * leak state into the next. The command tests call copy, cut, paste and the jump on the editor
 * directly and read the system clipboard back, holding a ClipboardLock for as long as they do.
 * Undo tests step the rig's own clock, since the time between keys decides where one undo step
 * ends.
 */
#include "CodeEditorTestSupport.h"
#include "quor_test/ClipboardLock.h"

using namespace mcl;
using namespace mcl::test;

namespace
{
using KP = juce::KeyPress;

// One table row. The action gets the rig after the document is loaded, and an empty
// expectedSelections means that only the text is compared.
struct KeyCase
{
    const char* name;
    const char* text;
    std::function<void (EditorRig&)> act;
    const char* expectedText;
    // Written as "line:column-line:column", zero-based, the head before the tail, with a space
    // between selections. "0:3-0:0" is thus a selection dragged backwards whose moving end is at
    // column 3.
    const char* expectedSelections;
};
} // namespace

TEST (CodeEditorKeys, TypedInsertionPairingIndentingAndHooks)
{
    // Some rows depend on what surrounds the caret. In "say \"hi" one quote precedes the caret, so
    // the typed quote closes it and gets no partner; in "x" none does, so two quotes appear with
    // the caret between them. In "a)\nb" a stray closing bracket on another line is enough to keep
    // "(" from getting a partner.
    const KeyCase cases[] = {
        { "opening bracket in an empty document", "", [] (EditorRig& r) { r.type ("("); }, "()", "0:1-0:1" },
        { "closing bracket steps over", "", [] (EditorRig& r) { r.type ("()"); }, "()", "0:2-0:2" },
        { "unmatched closing bracket elsewhere", "a)\nb", [] (EditorRig& r) { r.caretAt (1, 1); r.type ("("); }, "a)\nb(", "1:2-1:2" },
        { "quote after an even number adds a partner", "x", [] (EditorRig& r) { r.caretAt (0, 1); r.type ("\""); }, "x\"\"", "0:2-0:2" },
        { "quote after an odd number adds none", "say \"hi", [] (EditorRig& r) { r.caretAt (0, 7); r.type ("\""); }, "say \"hi\"", "0:8-0:8" },
        { "quote before a quote steps over", "a \"b\"", [] (EditorRig& r) { r.caretAt (0, 4); r.type ("\""); }, "a \"b\"", "0:5-0:5" },
        { "bracket around a selected word", "abc def", [] (EditorRig& r) { r.select ({ Selection ({ 0, 3 }, { 0, 0 }) }); r.type ("["); }, "[abc] def", "0:4-0:4" },
        { "backspace after an automatic pair", "", [] (EditorRig& r) { r.type ("("); r.key (KP::backspaceKey); }, "", "0:0-0:0" },
        { "backspace after moving away and back", "", [] (EditorRig& r)
          {
              // The pair is removed as a whole only while the caret has not moved since it was
              // made. Going right and left returns to column 1, but backspace then deletes just
              // "(" and leaves ")".
              r.type ("(");
              r.key (KP::rightKey);
              r.key (KP::leftKey);
              r.key (KP::backspaceKey);
          },
          ")", "0:0-0:0" },
        { "return after an opening brace", "\tif (x) {y", [] (EditorRig& r) { r.caretAt (0, 9); r.key (KP::returnKey); }, "\tif (x) {\n\t\t\n\ty", "1:2-1:2" },
        { "shift return ends the line", "\tfoo(1)", [] (EditorRig& r) { r.caretAt (0, 3); r.key (KP::returnKey, shift); }, "\tfoo(1);\n\t", "1:1-1:1" },
        { "return keeps the indentation", "  ab", [] (EditorRig& r) { r.caretAt (0, 3); r.key (KP::returnKey); }, "  a\n  b", "1:2-1:2" },
        { "tab over two lines", "ab\ncd\nef", [] (EditorRig& r) { r.select ({ Selection ({ 1, 1 }, { 0, 1 }) }); r.key (KP::tabKey); }, "\tab\n\tcd\nef", "1:2-0:2" },
        { "shift tab over two lines", "\tab\n\tcd", [] (EditorRig& r) { r.select ({ Selection ({ 1, 2 }, { 0, 1 }) }); r.key (KP::tabKey, shift); }, "ab\ncd", "" },
        { "ctrl D twice", "foo x foo y foo z foo", [] (EditorRig& r)
          {
              // Each press adds the next occurrence with the orientation of the first: from
              // 0:3-0:0 come 0:9-0:6 and 0:15-0:12. The fourth "foo" at column 18 stays
              // unselected.
              r.select ({ Selection ({ 0, 3 }, { 0, 0 }) });
              r.key ('d', ctrl, 'd');
              r.key ('d', ctrl, 'd');
          },
          "foo x foo y foo z foo", "0:3-0:0 0:9-0:6 0:15-0:12" },
        { "ctrl D at the last occurrence", "foo x foo", [] (EditorRig& r)
          {
              r.select ({ Selection ({ 0, 3 }, { 0, 0 }) });
              r.key ('d', ctrl, 'd');
              // Both occurrences are selected by now, so this press must change nothing, neither
              // wrapping to the first nor adding a duplicate.
              r.key ('d', ctrl, 'd');
          },
          "foo x foo", "0:3-0:0 0:9-0:6" },
        { "a true key hook suppresses everything", "abc", [] (EditorRig& r)
          {
              // caretAt still moves the caret because it does not go through the keys, which is
              // why 0:1 is expected while typing, select all and backspace leave no trace.
              r.editor->keyPressFunctions.push_back ([] (const juce::KeyPress&) { return true; });
              r.caretAt (0, 1);
              r.type ("x(");
              r.key ('a', ctrl, 'a');
              r.key (KP::backspaceKey);
          },
          "abc", "0:1-0:1" },
        { "typing replaces every selection", "a b c", [] (EditorRig& r)
          {
              r.select ({ Selection ({ 0, 0 }, { 0, 1 }), Selection ({ 0, 4 }, { 0, 5 }) });
              // One character replaces both selections. Each gap is one column wide before and
              // after, so the carets land at columns 1 and 5, behind each "X".
              r.type ("X");
          },
          "X b X", "0:1-0:1 0:5-0:5" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r (c.text);
        c.act (r);
        EXPECT_EQ (r.text(), juce::String (c.expectedText));

        if (juce::String (c.expectedSelections).isNotEmpty())
        {
            EXPECT_EQ (r.selections(), juce::String (c.expectedSelections));
        }
    }
}

TEST (CodeEditorKeys, TabWithAnEmptySelectionIsLeftToFocusTraversalUnlessAllowed)
{
    EditorRig r ("ab");
    r.caretAt (0, 1);
    // The return value matters as much as the text: false tells JUCE that the key was not
    // consumed, so it can go on to move the keyboard focus.
    EXPECT_FALSE (r.key (KP::tabKey, {}, '\t'));
    EXPECT_EQ (r.text(), "ab");

    r.editor->tabKeyUsedAsCharacter = true;
    EXPECT_TRUE (r.key (KP::tabKey, {}, '\t'));
    EXPECT_EQ (r.text(), "a\tb");
}

TEST (CodeEditorKeys, UndoAndRedoKeysWalkTheCodeDocumentHistory)
{
    EditorRig r ("");
    r.type ("ab");
    // Advancing by the whole interval closes the first undo step. "a" and "b" were typed without a
    // pause and so share a step; "cd" goes into a second one, and a single undo goes from "abcd"
    // to "ab".
    r.clock.advance (TextEditor::undoTransactionIntervalMs);
    r.type ("cd");
    EXPECT_EQ (r.text(), "abcd");

    EXPECT_TRUE (r.key ('z', ctrl, 'z'));
    EXPECT_EQ (r.text(), "ab");
    EXPECT_EQ (r.selections(), "0:2-0:2");
    EXPECT_TRUE (r.key ('z', ctrlShift, 'Z'));
    EXPECT_EQ (r.text(), "abcd");
    EXPECT_EQ (r.selections(), "0:4-0:4");
}

//==============================================================================
TEST (CodeEditorCommands, CopyAndCutOfAnEmptyCaretTakeTheLine)
{
    // Held until the test ends, because the clipboard belongs to the whole system and the
    // expectations read back what the editor put there.
    const quor::test::ClipboardLock clipboardLock;
    EditorRig r ("l0\nl1\nl2\nl3\nl4\nl5\nl6");

    r.caretAt (5, 1);
    r.editor->copy();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "\nl5");
    EXPECT_EQ (r.selections(), "5:1-5:1");

    r.caretAt (0, 1);
    r.editor->copy();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "l0");

    r.caretAt (3, 1);
    r.editor->cut();
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "\nl3");
    EXPECT_EQ (r.text(), "l0\nl1\nl2\nl4\nl5\nl6");
    EXPECT_EQ (r.selections(), "3:0-3:0");
}

TEST (CodeEditorCommands, CutOfBlanksKeepsTheClipboard)
{
    const quor::test::ClipboardLock clipboardLock;
    EditorRig r ("a   b");
    // A known value goes in first, so that the final check can tell an untouched clipboard from
    // one overwritten with the three cut blanks.
    juce::SystemClipboard::copyTextToClipboard ("keep");
    r.select ({ Selection ({ 0, 4 }, { 0, 1 }) });
    r.editor->cut();
    EXPECT_EQ (r.text(), "ab");
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "keep");
}

TEST (CodeEditorCommands, MultiSelectionCopyPastesPerSelectionOnlyWhileTheClipboardHoldsIt)
{
    const quor::test::ClipboardLock clipboardLock;
    const auto threeWords = [] (EditorRig& r) { r.select ({ Selection ({ 0, 0 }, { 0, 3 }), Selection ({ 0, 4 }, { 0, 7 }), Selection ({ 0, 8 }, { 0, 13 }) }); };
    const auto carets = [] (EditorRig& r, int n)
    {
        juce::Array<Selection> list;

        for (int i = 0; i < n; ++i)
            list.add (Selection ({ i + 1, 1 }));

        r.doc->setSelections (list, false);
    };

    {
        EditorRig r ("one two three\nx\ny\nz");
        threeWords (r);
        r.editor->copy();
        EXPECT_EQ (r.editor->getMultiSelectionClipboard().joinIntoString ("|"), "one|two|three");
        // Three carets meet three stored pieces, so each caret gets its own word.
        carets (r, 3);
        r.editor->paste();
        EXPECT_EQ (r.text(), "one two three\nxone\nytwo\nzthree");
    }

    {
        SCOPED_TRACE ("two selections take the clipboard text");
        EditorRig r ("one two three\nx\ny\nz");
        threeWords (r);
        r.editor->copy();
        // With two carets for three pieces the counts differ, and both carets get the plain
        // clipboard text, which here is the first word.
        carets (r, 2);
        r.editor->paste();
        EXPECT_EQ (r.text(), "one two three\nxone\nyone\nz");
    }

    {
        SCOPED_TRACE ("the system clipboard changed after the copy");
        EditorRig r ("one two three\nx\ny\nz");
        threeWords (r);
        r.editor->copy();
        // Another text on the system clipboard outdates the stored pieces, even though the number
        // of carets would still fit.
        juce::SystemClipboard::copyTextToClipboard ("Q");
        carets (r, 3);
        r.editor->paste();
        EXPECT_EQ (r.text(), "one two three\nxQ\nyQ\nzQ");
    }
}

TEST (CodeEditorCommands, PasteReindentsOnlyInLeadingBlanks)
{
    const quor::test::ClipboardLock clipboardLock;
    {
        EditorRig r ("  ");
        // The pasted block's common indentation of four blanks is replaced by the caret's two. "b"
        // was two deeper than its neighbours and stays so, ending at four.
        juce::SystemClipboard::copyTextToClipboard ("    a\n      b\n    c");
        r.caretAt (0, 2);
        r.editor->paste();
        EXPECT_EQ (r.text(), "  a\n    b\n  c");
    }

    {
        EditorRig r ("  x = ");
        juce::SystemClipboard::copyTextToClipboard ("    a\n    b");
        // "x = " stands before the caret, so the text goes in exactly as copied, its four leading
        // blanks included.
        r.caretAt (0, 6);
        r.editor->paste();
        EXPECT_EQ (r.text(), "  x =     a\n    b");
    }

    {
        SCOPED_TRACE ("NUL and a lone surrogate in the clipboard text");
        EditorRig r ("ab");
        r.caretAt (0, 1);
        juce::String odd;
        odd << "x" << juce::String::charToString ((juce::juce_wchar) 0xd800) << "y";
        juce::SystemClipboard::copyTextToClipboard (odd);
        r.editor->paste();
        // Only the text around the surrogate is compared; what the surrogate itself becomes on its
        // way through the clipboard is left open.
        EXPECT_TRUE (r.text().startsWith ("ax"));
        EXPECT_TRUE (r.text().endsWith ("yb"));
    }
}

TEST (CodeEditorCommands, LineMovesAndTheirUndoWalk)
{
    {
        SCOPED_TRACE ("shift ctrl up on line 0 extends");
        EditorRig r ("abc\ndef");
        r.select ({ Selection ({ 1, 2 }, { 0, 1 }) });
        r.key (KP::upKey, ctrlShift);
        EXPECT_EQ (r.text(), "abc\ndef");
        EXPECT_EQ (r.selections(), "0:2-0:1");
    }

    EditorRig r ("a1\nb2\nc3\nd4");
    r.select ({ Selection ({ 1, 1 }, { 0, 1 }) });
    // Both histories are emptied so that the counts below belong to the move alone.
    r.selectionUndo.clearUndoHistory();
    r.code.clearUndoHistory();

    r.key (KP::downKey, ctrlShift);
    EXPECT_EQ (r.text(), "c3\na1\nb2\nd4");
    // oriented() puts the earlier end first, so this compares the covered range without regard to
    // which end is the head.
    EXPECT_EQ (r.doc->getSelection (0).oriented(), Selection ({ 1, 1 }, { 2, 1 }));

    EXPECT_EQ (r.selectionUndo.getNumActionsInCurrentTransaction(), 3);
    EXPECT_EQ (r.code.getUndoManager().getNumActionsInCurrentTransaction(), 2);

    r.key ('z', ctrl, 'z');
    EXPECT_EQ (r.text(), "a1\nb2\nc3\nd4");

    // Text and selection have separate histories. Ctrl+Z restored the text; these steps walk the
    // selection back to where it stood before the move.
    for (int i = 0; i < 3; ++i)
        r.selectionUndo.undo();

    EXPECT_EQ (r.doc->getSelection (0).oriented(), Selection ({ 0, 1 }, { 1, 1 }));
}

TEST (CodeEditorCommands, BracketMatchNestedAndUnmatched)
{
    EditorRig r ("call (a, inner (b), c) x)");
    // Column 22 is just behind the ")" at column 21. Its partner is the "(" at column 5, skipping
    // the nested pair, and the reported position is also just behind the bracket: 6.
    r.caretAt (0, 22);
    EXPECT_TRUE (r.editor->isBracketMatchActive());
    EXPECT_EQ (r.editor->getBracketMatchPosition(), Selection ({ 0, 6 }));

    // The last ")" has no partner. The match still counts as active, with the all-zero selection
    // standing for "unmatched".
    r.caretAt (0, 25);
    EXPECT_TRUE (r.editor->isBracketMatchActive());
    EXPECT_EQ (r.editor->getBracketMatchPosition(), Selection (0, 0, 0, 0));

    r.caretAt (0, 3);
    EXPECT_FALSE (r.editor->isBracketMatchActive());
}

TEST (CodeEditorCommands, SelectAllAndSelectLineAndDefinitionJump)
{
    EditorRig r ("int a;\nint b = a;\n  target;");
    r.key ('a', ctrl, 'a');
    EXPECT_EQ (r.selections(), "2:9-0:0");

    r.caretAt (1, 2);
    r.key ('l', ctrl, 'l');
    EXPECT_EQ (r.selections(), "1:10-1:0");

    // Without a definitionLookup there is nobody to ask, so the jump reports failure.
    EXPECT_FALSE (r.editor->jumpToDefinition (Selection ({ 1, 9 })));

    juce::String asked;
    r.editor->definitionLookup = [&] (int line, const juce::String& word)
    {
        asked = juce::String (line) + ":" + word;
        // The line passed in counts from zero but the returned one counts from one: 3 leads to
        // line index 2, where the caret goes to the first non-blank, column 2.
        return 3;
    };

    EXPECT_TRUE (r.editor->jumpToDefinition (Selection ({ 1, 9 })));
    EXPECT_EQ (asked, "1:a");
    EXPECT_EQ (r.selections(), "2:2-2:2");
}

TEST (CodeEditorKeys, KeysAfterCtrlDTwiceEditEverySelection)
{
    // As a user gets there: a word double-clicked (the caret at its start), Ctrl+D twice (its
    // next two occurrences), then keys: each edit lands in all three selections, and one undo
    // takes it back from all three.
    const quor::test::ClipboardLock clipboardLock;
    // The text field is left empty in these rows, as the loop below loads the same document for
    // each of them.
    const KeyCase cases[] = {
        { "a letter", "", [] (EditorRig& r) { r.type ("x"); }, "x a x b x c", "0:1-0:1 0:5-0:5 0:9-0:9" },
        { "a letter, then backspace", "", [] (EditorRig& r) { r.type ("x"); r.key (KP::backspaceKey); }, " a  b  c", "0:0-0:0 0:3-0:3 0:6-0:6" },
        { "a letter, then delete", "", [] (EditorRig& r) { r.type ("x"); r.key (KP::deleteKey); }, "xa xb xc", "0:1-0:1 0:4-0:4 0:7-0:7" },
        { "backspace", "", [] (EditorRig& r) { r.key (KP::backspaceKey); }, " a  b  c", "0:0-0:0 0:3-0:3 0:6-0:6" },
        { "delete", "", [] (EditorRig& r) { r.key (KP::deleteKey); }, " a  b  c", "0:0-0:0 0:3-0:3 0:6-0:6" },
        { "ctrl v", "", [] (EditorRig& r) { juce::SystemClipboard::copyTextToClipboard ("Q"); r.key ('v', ctrl, 'v'); }, "Q a Q b Q c",
          "0:1-0:1 0:5-0:5 0:9-0:9" },
        { "return", "", [] (EditorRig& r) { r.key (KP::returnKey); }, "\n a \n b \n c", "1:0-1:0 2:0-2:0 3:0-3:0" },
        { "a word, then ctrl z", "", [] (EditorRig& r)
          {
              // Pauses on both sides make "bar" an undo step of its own, so one Ctrl+Z removes all
              // three letters and brings back "foo" in every place.
              r.clock.advance (TextEditor::undoTransactionIntervalMs);
              r.type ("bar");
              r.clock.advance (TextEditor::undoTransactionIntervalMs);
              r.key ('z', ctrl, 'z');
          },
          "foo a foo b foo c", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorRig r ("foo a foo b foo c");
        r.select ({ Selection ({ 0, 0 }, { 0, 3 }) });
        r.key ('d', ctrl, 'd');
        r.key ('d', ctrl, 'd');
        // Stops here if the three selections were not made, since every expectation in the table
        // builds on them.
        ASSERT_EQ (r.selections(), "0:0-0:3 0:6-0:9 0:12-0:15");
        c.act (r);
        EXPECT_EQ (r.text(), juce::String (c.expectedText));

        if (juce::String (c.expectedSelections).isNotEmpty())
        {
            EXPECT_EQ (r.selections(), juce::String (c.expectedSelections));
        }
    }
}
