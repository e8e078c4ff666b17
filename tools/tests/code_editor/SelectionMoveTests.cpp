/*
 * Checks caret moves, folding, selection values and the notices sent to selection listeners,
 * mostly on an EditorFixture that holds a small text. Points carry the line in x and the column in
 * y, both counted from zero, and move changes the point it is given. Vertical moves also depend on
 * a column the document remembers between calls, so the order of moves matters within a test.
 * Folds and selections are set on the document first, then read back through moves, getters or a
 * counting listener.
 */
#include "CodeEditorTestSupport.h"

namespace
{
using namespace mcl;
using mcl::test::EditorFixture;
using Stop = TextDocument::StopAt;
using Head = TextDocument::Heading;

TEST (CodeEditorMoves, MovesStopWhereTheirKindSays)
{
    struct Case { const char* text; juce::Point<int> from; Stop stop; Head heading; juce::Point<int> to; };
    // Some rows are easy to misread. Forwards from the end of the last line leads to column 0 of
    // the line after it, so {1, 2} becomes {2, 0} in a text of two lines. In "abcdefgh\n\tx" the
    // caret starts at visual column 5; below, the tab fills columns 0 to 3 and x column 4, so
    // column 5 is reached at character 2.
    const Case cases[] = {
        // text edges
        { "ab\ncd", { 1, 2 }, Stop::character, Head::forwards, { 2, 0 } },
        { "ab\ncd", { 0, 0 }, Stop::character, Head::backwards, { 0, 0 } },
        { "ab\ncd", { 1, 0 }, Stop::character, Head::backwards, { 0, 2 } },
        { "ab\ncd", { 0, 2 }, Stop::character, Head::forwards, { 1, 0 } },
        { "ab\ncd", { 0, 1 }, Stop::character, Head::up, { 0, 1 } },
        { "ab\ncd", { 1, 1 }, Stop::character, Head::down, { 1, 1 } },
        // vertical moves keep the visual column over tabs and short lines
        { "abcdefgh\n\tx", { 0, 5 }, Stop::character, Head::down, { 1, 2 } },
        { "\tx\nabcdefgh", { 0, 1 }, Stop::character, Head::down, { 1, 4 } },
        { "abcdefgh\nab", { 0, 6 }, Stop::character, Head::down, { 1, 2 } },
        { "ab\nabcdefgh", { 1, 6 }, Stop::character, Head::up, { 0, 2 } },
        // Home: first the indent, then the line start
        { "    word", { 0, 8 }, Stop::lineIndent, Head::backwards, { 0, 4 } },
        { "    word", { 0, 4 }, Stop::lineIndent, Head::backwards, { 0, 0 } },
        { "x\n  ab cd", { 1, 7 }, Stop::lineIndent, Head::backwards, { 1, 2 } },
        { "  ab", { 0, 0 }, Stop::lineIndent, Head::forwards, { 0, 2 } },
        // Home from inside the indent, on blank, empty and unindented lines, past the end
        { "    word", { 0, 2 }, Stop::lineIndent, Head::backwards, { 0, 0 } },
        { "x\n    ", { 1, 4 }, Stop::lineIndent, Head::backwards, { 1, 0 } },
        { "x\n\ny", { 1, 0 }, Stop::lineIndent, Head::backwards, { 1, 0 } },
        { "x\nab", { 1, 1 }, Stop::lineIndent, Head::backwards, { 1, 0 } },
        { "  ab", { 0, 0 }, Stop::lineIndent, Head::backwards, { 0, 0 } },
        { "ab", { 0, 0 }, Stop::lineIndent, Head::backwards, { 0, 0 } },
        { "ab", { 0, 5 }, Stop::lineIndent, Head::backwards, { 0, 0 } },
        { "x\n\tab", { 1, 3 }, Stop::lineIndent, Head::backwards, { 1, 1 } },
        // Ctrl+Right passes an opening bracket and the word after it
        { "foo(bar) x", { 0, 3 }, Stop::word, Head::forwards, { 0, 7 } },
        { "one two", { 0, 0 }, Stop::word, Head::forwards, { 0, 3 } },
        { "one two", { 0, 7 }, Stop::word, Head::backwards, { 0, 4 } },
        // an expression backwards passes the argument group and the dotted name
        { "x = Console.print(a, b)", { 0, 23 }, Stop::expression, Head::backwards, { 0, 4 } },
        { "a::b::c", { 0, 7 }, Stop::expression, Head::backwards, { 0, 0 } },
        { "foo", { 0, 3 }, Stop::expression, Head::backwards, { 0, 0 } },
        // identifiers, lines, paragraphs, the whole text
        { "abc_1.x y", { 0, 0 }, Stop::identifier, Head::forwards, { 0, 5 } },
        { "abc_1.x y", { 0, 0 }, Stop::dottedIdentifier, Head::forwards, { 0, 7 } },
        { "abc def\nx", { 0, 1 }, Stop::lineEnd, Head::forwards, { 0, 7 } },
        { "abc\nx", { 0, 3 }, Stop::lineEnd, Head::forwards, { 0, 3 } },
        { "\nabc", { 0, 0 }, Stop::lineEnd, Head::forwards, { 0, 0 } },
        { "ab\ncdef", { 1, 1 }, Stop::lineEnd, Head::forwards, { 1, 4 } },
        { "ab\ncdef", { 1, 1 }, Stop::lineEnd, Head::backwards, { 1, 0 } },
        { "abc def\nx", { 0, 1 }, Stop::whitespace, Head::forwards, { 0, 3 } },
        { "ab   cd", { 0, 2 }, Stop::whitespaceEnd, Head::forwards, { 0, 5 } },
        { "a,b(c", { 0, 0 }, Stop::punctuation, Head::forwards, { 0, 1 } },
        { "a\nb\n\nc", { 0, 0 }, Stop::paragraph, Head::down, { 2, 0 } },
        { "a\nbcd", { 0, 1 }, Stop::document, Head::forwards, { 1, 3 } },
        { "a\nbcd", { 1, 1 }, Stop::document, Head::up, { 0, 0 } },
        { "a\nbcd", { 1, 1 }, Stop::none, Head::up, { 1, 1 } },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each row keeps a column remembered by one vertical move from steering
        // the next row.
        EditorFixture f (c.text);
        auto p = c.from;
        f.doc->move (p, c.stop, c.heading);
        // Newlines are escaped so that the failing text stays on one line of the message.
        EXPECT_EQ (p, c.to) << juce::String (c.text).replace ("\n", "\\n") << " from " << c.from.toString()
                            << " stop " << (int) c.stop << " heading " << (int) c.heading;
    }
}

TEST (CodeEditorMoves, UpAndDownReturnToTheStartingVisualColumn)
{
    EditorFixture f ("\tabcdefgh\nab\n\t\tx\nabcdefghijk");
    auto p = juce::Point<int> (0, 4); // visual column 7
    const auto startColumn = f.doc->getVisualColumnOf (p);

    f.doc->move (p, Stop::character, Head::down);
    // The line is too short for column 7, so the caret stops at its end, yet 7 stays remembered.
    // Were the column taken anew from here, the moves below would aim for 2 and the last line
    // would give {3, 2} instead of {3, 7}.
    EXPECT_EQ (p, juce::Point<int> (1, 2));
    f.doc->move (p, Stop::character, Head::down);
    EXPECT_EQ (p, juce::Point<int> (2, 2)); // after two tabs: visual column 8 is the first to reach 7
    f.doc->move (p, Stop::character, Head::down);
    EXPECT_EQ (p, juce::Point<int> (3, 7));
    f.doc->move (p, Stop::character, Head::up);
    f.doc->move (p, Stop::character, Head::up);
    f.doc->move (p, Stop::character, Head::up);
    EXPECT_EQ (p, juce::Point<int> (0, 4));
    EXPECT_EQ (f.doc->getVisualColumnOf (p), startColumn);

    f.doc->move (p, Stop::character, Head::forwards); // a horizontal move forgets the column
    // -1 means that no column is remembered; the next vertical move has to start from the caret's
    // own.
    EXPECT_EQ (f.doc->getDesiredColumn(), -1);
}

// Sets one range as the only root and folds it. The range must be in the tree before toggleFoldAt
// looks it up by its first line; it starts unfolded, so a single toggle closes it.
void fold (EditorFixture& f, juce::Range<int> lines)
{
    FoldableLineRange::List roots;
    roots.add (new FoldableLineRange (f.code, lines));
    f.doc->getFoldableLineRangeTree().setRanges (roots);
    f.doc->getFoldableLineRangeTree().toggleFoldAt (lines.getStart());
}

TEST (CodeEditorMoves, DownSkipsFoldedLines)
{
    EditorFixture f ("a {\n  b\n  c\n}\nd\ne");
    fold (f, { 0, 3 });

    auto p = juce::Point<int> (0, 1);
    f.doc->move (p, Stop::character, Head::down);
    EXPECT_EQ (p, juce::Point<int> (4, 1));
    f.doc->move (p, Stop::character, Head::up);
    EXPECT_EQ (p, juce::Point<int> (0, 1));
}

TEST (CodeEditorMoves, DownIntoAFoldAtTheEndStopsOnTheLastLine)
{
    EditorFixture f ("a\nb {\nc\nd");
    fold (f, { 1, 3 });

    auto p = juce::Point<int> (1, 0);
    f.doc->move (p, Stop::character, Head::down);
    // No line follows the fold, so the move ends on the last line even though that line is folded
    // away. Only the line is checked; the column is left open.
    EXPECT_EQ (p.x, 3);
}

// Counts the selection notices and keeps only the latest visible range, so a test can check how
// often and with what the document called.
struct ListenerCount : public Selection::Listener
{
    void selectionChanged() override { ++changes; }
    void visibleLinesChanged (juce::Range<int> r) override { lastVisible = r; }

    int changes = 0;
    juce::Range<int> lastVisible;
};

TEST (CodeEditorSelections, SetSelectionNotifiesOnceOrTwiceWithUndo)
{
    EditorFixture f ("abc\ndef");
    ListenerCount l;
    f.doc->addSelectionListener (&l);

    // With the undo flag set, one change sends two notices; without it, one. The counts below run
    // on: 2, then 3, then 4 after the undo.
    f.doc->setSelection (0, Selection ({ 1, 1 }), true);
    EXPECT_EQ (l.changes, 2);
    f.doc->setSelection (0, Selection ({ 0, 2 }), false);
    EXPECT_EQ (l.changes, 3);

    f.undo.undo();
    // The second change was not recorded, so undo goes back past it to the caret before the first
    // one, {0, 0} and not {1, 1}.
    EXPECT_EQ (f.doc->getSelection (0), Selection ({ 0, 0 }));
    EXPECT_EQ (l.changes, 4);

    f.doc->removeSelectionListener (&l);
    f.doc->setSelection (0, Selection ({ 1, 1 }), false);
    EXPECT_EQ (l.changes, 4);
}

TEST (CodeEditorSelections, ActionsOutliveTheirDocumentAndListenersOutliveNothing)
{
    juce::UndoManager undo;
    juce::CodeDocument code;
    code.replaceAllContent ("abc");
    // Held by pointer so that the document can be destroyed while the undo manager, which still
    // holds its action, lives on.
    auto doc = std::make_unique<TextDocument> (code, &undo);

    {
        // Goes out of scope without being removed; addSelection below then notifies listeners and
        // must not reach this one.
        ListenerCount gone;
        doc->addSelectionListener (&gone);
    }

    doc->addSelection (Selection ({ 0, 2 }));
    EXPECT_EQ (doc->getNumSelections(), 2);
    doc.reset();
    // UndoManager::undo returns false when its history is empty, so this also shows that
    // addSelection recorded an action.
    EXPECT_TRUE (undo.undo()); // the action finds its document gone and still succeeds
}

TEST (CodeEditorSelections, SelectionValueRules)
{
    // The caret is given first, the anchor second. Oriented means that the caret comes before the
    // anchor, so this selection is not.
    const Selection s ({ 2, 5 }, { 1, 3 });
    EXPECT_FALSE (s.isOriented());
    EXPECT_EQ (s.oriented().caret, juce::Point<int> (1, 3));
    // Both ends are excluded, which is why an empty selection does not contain even its own
    // position.
    EXPECT_FALSE (s.contains ({ 1, 3 }));
    EXPECT_FALSE (s.contains ({ 2, 5 }));
    EXPECT_TRUE (s.contains ({ 2, 0 }));
    EXPECT_FALSE (Selection ({ 1, 1 }).contains ({ 1, 1 }));
    EXPECT_EQ (s.getColumnRangeOnLine (1, 10), juce::Range<int> (3, 10));
    EXPECT_EQ (s.getColumnRangeOnLine (2, 10), juce::Range<int> (0, 5));
    EXPECT_EQ (s.getColumnRangeOnLine (3, 10), juce::Range<int>());
    // The whole shape moves by its start. The end goes one line below the new start but keeps
    // column 2, because the column shift applies only on the first line.
    EXPECT_EQ (Selection ({ 0, 0 }, { 1, 2 }).movedTo ({ 3, 4 }), Selection ({ 3, 4 }, { 4, 2 }));

    struct Case { juce::Point<int> point; Selection removed; juce::Point<int> expected; };
    const Case backs[] = {
        { { 0, 1 }, Selection ({ 0, 2 }, { 2, 1 }), { 0, 1 } },   // before: unchanged
        { { 2, 4 }, Selection ({ 0, 2 }, { 2, 1 }), { 0, 5 } },   // on the end line: joined
        { { 3, 4 }, Selection ({ 0, 2 }, { 2, 1 }), { 1, 4 } },   // later line: moves up
        { { 1, 7 }, Selection ({ 0, 2 }, { 2, 1 }), { 0, 2 } },   // inside: to the start
        { { 0, 3 }, Selection ({ 2, 1 }, { 0, 2 }), { 0, 2 } },   // inside, reversed argument
    };

    for (const auto& c : backs)
    {
        Selection moved (c.point);
        moved.shiftBackBy (c.removed);
        EXPECT_EQ (moved.caret, c.expected) << c.point.toString();
    }

    EditorFixture f ("abc\n  defg\nh");
    // The direction is kept: the caret, which is the later end here, goes to the end of "  defg"
    // at column 6, before the line break, and the anchor to column 0.
    EXPECT_EQ (Selection ({ 1, 3 }, { 0, 1 }).withWholeLines (*f.doc), Selection ({ 1, 6 }, { 0, 0 }));
}

TEST (CodeEditorSelections, GoToLineScrollsAndPlacesTheCaretInsideTheText)
{
    EditorFixture f ("  indented\nplain\n\tlast");
    ListenerCount l;
    f.doc->addSelectionListener (&l);
    // goToLine with scrolling keeps this height of ten lines, so it has to be set first.
    f.doc->setVisibleLines ({ 0, 10 });

    EXPECT_FALSE (f.doc->goToLine (-1, false));

    EXPECT_TRUE (f.doc->goToLine (1, false));
    EXPECT_EQ (f.doc->getSelections().size(), 1);
    EXPECT_EQ (f.doc->getSelection (0), Selection ({ 0, 2 }));

    EXPECT_TRUE (f.doc->goToLine (3, false));
    EXPECT_EQ (f.doc->getSelection (0), Selection ({ 2, 1 }));

    // A number past the end is not refused but taken to the last line.
    EXPECT_TRUE (f.doc->goToLine (500, false));
    const auto caret = f.doc->getSelection (0).caret;
    EXPECT_EQ (caret.x, 2);
    EXPECT_LE (caret.y, f.doc->getLineLength (2));

    EXPECT_TRUE (f.doc->goToLine (20, true));
    // Half of the ten visible lines go before 20, giving 15 to 25. The range is not cut to the
    // text, which has only three lines.
    EXPECT_EQ (l.lastVisible, juce::Range<int> (15, 25));
}

} // namespace
