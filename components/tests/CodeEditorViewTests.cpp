/*
 * Drives the editor through mouse, wheel, key and clipboard input and checks selections, text,
 * scroll offsets, zoom, diagnostics, folds and tooltips. Each case builds its own rig, and most
 * turn document cells into pixel points through the current view or hand events straight to the
 * editor's handlers. The cases that paste use the system clipboard and hold a lock for their whole
 * length. Several feed in NaN, infinite or very large values, after which the view must stay
 * finite and the text correct.
 */
#include "CodeEditorTestSupport.h"
#include "quor_test/ForeignClipboard.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"

using namespace mcl;
using namespace mcl::test;

namespace
{
juce::String numberedLines (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("line " + juce::String (i));

    return lines.joinIntoString ("\n");
}

/** The left part of a character cell in component pixels: the click position of its column. */
juce::Point<float> clickPoint (EditorRig& r, int line, int column)
{
    // One pixel inside the left edge is clearly nearest to this column, whereas the middle of the
    // cell lies halfway to the next one.
    const auto cell = r.doc->getCellRect ({ line, column }, 0).transformedBy (r.editor->getViewTransform());
    return { cell.getX() + 1.0f, cell.getCentreY() };
}

juce::MouseWheelDetails wheel (float dx, float dy)
{
    // JUCE leaves the fields of this struct uninitialised, so each one is set.
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}
} // namespace

TEST (CodeEditorMouse, ClicksCaretsAndShiftClicks)
{
    EditorRig r (numberedLines (12));
    r.caretAt (1, 2);
    // Placing the caret may leave history behind; with it cleared, canUndo below speaks for the
    // click alone.
    r.selectionUndo.clearUndoHistory();

    r.editor->mouseDown (r.mouseEvent (clickPoint (r, 1, 2)));
    EXPECT_EQ (r.selections(), "1:2-1:2");
    EXPECT_FALSE (r.selectionUndo.canUndo()) << "a click on the caret records nothing";

    // The added caret is a step of the selection history, which is separate from the text history,
    // so one undo takes just this caret away.
    r.editor->mouseDown (r.mouseEvent (clickPoint (r, 4, 3), ctrl.withFlags (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (r.selections(), "1:2-1:2 4:3-4:3");
    r.selectionUndo.undo();
    EXPECT_EQ (r.selections(), "1:2-1:2");

    r.select ({ Selection ({ 4, 0 }, { 2, 0 }) });
    r.editor->mouseDown (r.mouseEvent (clickPoint (r, 6, 1), shift.withFlags (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (r.selections(), "6:1-2:0") << "below the middle line the start stays";

    r.select ({ Selection ({ 4, 0 }, { 2, 0 }) });
    r.editor->mouseDown (r.mouseEvent (clickPoint (r, 1, 1), shift.withFlags (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (r.selections(), "1:1-4:0") << "above it the end stays";
}

TEST (CodeEditorMouse, DoubleAndTripleClicks)
{
    EditorRig r ("foo foo_bar foo1 (foo)\nsecond line");
    const auto p = clickPoint (r, 0, 1);
    r.editor->mouseDown (r.mouseEvent (p));
    // The press comes before the double click, the order in which JUCE delivers them.
    r.editor->mouseDoubleClick (r.mouseEvent (p, juce::ModifierKeys::leftButtonModifier, 2));

    EXPECT_EQ (r.doc->getSelectionContent (r.doc->getSelection (0)), "foo");
    juce::StringArray found;

    for (const auto& s : r.editor->getWordHighlights())
        found.add (juce::String (s.head().y) + "-" + juce::String (s.tail().y));

    // The selected word at 0-3 is not listed. The "foo" in "foo_bar" is found at 4-7, as an
    // underscore ends a word here, but the one in "foo1" is not, as a digit carries the word on.
    EXPECT_EQ (found.joinIntoString (" "), "4-7 18-21");

    const auto q = clickPoint (r, 1, 3);
    r.editor->mouseDown (r.mouseEvent (q));
    // A click count of 3 reaches the editor through the same handler and selects the whole line,
    // here 11 characters.
    r.editor->mouseDoubleClick (r.mouseEvent (q, juce::ModifierKeys::leftButtonModifier, 3));
    EXPECT_EQ (r.selections(), "1:0-1:11");
}

TEST (CodeEditorMouse, AltDragGivesOneSelectionPerLineInBothDirections)
{
    const juce::ModifierKeys altDrag (juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier);

    for (const auto& [from, to] : { std::pair<int, int> { 3, 7 }, std::pair<int, int> { 7, 3 } })
    {
        SCOPED_TRACE (juce::String (from) + " to " + juce::String (to));
        EditorRig r (numberedLines (12));
        // No press is sent before the drag: the starting line comes from the event's own down
        // position.
        r.editor->mouseDrag (r.mouseEvent (clickPoint (r, to, 2), altDrag, 1, clickPoint (r, from, 2)));
        ASSERT_EQ (r.doc->getNumSelections(), 5);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (r.doc->getSelection (i).caret.x, 3 + i);
    }
}

TEST (CodeEditorMouse, WheelScrollsByRowsAndSidewaysOnlyWithoutWrap)
{
    // The 600-character line is wider than the 800-pixel view, which leaves room to scroll
    // sideways.
    EditorRig r (numberedLines (400) + "\n" + juce::String::repeatedString ("x", 600));
    const auto e = r.mouseEvent ({ 300.0f, 300.0f }, {});

    // One wheel unit moves the view by 160 pixels: -0.5 gives -80 here, and -0.1 sideways gives
    // -16 below, on top of the gutter width.
    r.editor->mouseWheelMove (e, wheel (0.0f, -0.5f));
    EXPECT_FLOAT_EQ (r.editor->getYTranslation(), -80.0f);

    r.editor->mouseWheelMove (e, wheel (-0.1f, 0.0f));
    EXPECT_FLOAT_EQ (r.editor->getHorizontalOffset(), -r.editor->getGutter().getGutterWidth() - 16.0f);

    // One NaN or infinity taken into an offset would stay in every later sum, so such deltas must
    // not get through.
    r.editor->mouseWheelMove (e, wheel (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()));
    EXPECT_TRUE (std::isfinite (r.editor->getYTranslation()));
    EXPECT_TRUE (std::isfinite (r.editor->getHorizontalOffset()));

    EditorRig wrapped (numberedLines (400));
    wrapped.editor->setLineWrap (true);
    // With wrapping on, the larger sideways part is dropped and only the vertical -0.1 counts,
    // giving -16.
    wrapped.editor->mouseWheelMove (e, wheel (-0.5f, -0.1f));
    EXPECT_FLOAT_EQ (wrapped.editor->getHorizontalOffset(), 0.0f);
    EXPECT_FLOAT_EQ (wrapped.editor->getYTranslation(), -16.0f);
}

//==============================================================================
TEST (CodeEditorView, ZoomLimitsAndScrollClamps)
{
    EditorRig r (numberedLines (400));
    // zoomBy multiplies and keeps the result within 0.5 to 4: from 4, a factor of 0.1 would give
    // 0.4 and is held at 0.5. setZoom is not bound by that upper limit and accepts 8.
    r.editor->zoomBy (10.0f);
    EXPECT_FLOAT_EQ (r.editor->getZoom(), 4.0f);
    r.editor->zoomBy (0.1f);
    EXPECT_FLOAT_EQ (r.editor->getZoom(), 0.5f);
    r.editor->setZoom (8.0f);
    EXPECT_FLOAT_EQ (r.editor->getZoom(), 8.0f);

    // NaN, infinity, zero and negative values must leave the zoom as it was in both methods.
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, -2.0f })
    {
        r.editor->setZoom (bad);
        r.editor->zoomBy (bad);
    }

    EXPECT_FLOAT_EQ (r.editor->getZoom(), 8.0f);
    // Back to a zoom of 1, so that text bounds and view pixels can be compared directly below.
    r.editor->setZoom (1.0f);

    r.editor->scrollBy (1000.0f);
    EXPECT_FLOAT_EQ (r.editor->getYTranslation(), 0.0f);

    // The translation runs from 0 at the top down to the point where the end of the text meets the
    // bottom of the 600-pixel view. Text shorter than the view cannot scroll at all.
    r.editor->scrollBy (-1.0e9f);
    const auto bottom = r.doc->getTextBounds().getBottom();
    EXPECT_FLOAT_EQ (r.editor->getYTranslation(), 600.0f - bottom);

    EditorRig shortDoc ("one\ntwo");
    shortDoc.editor->scrollBy (-500.0f);
    EXPECT_FLOAT_EQ (shortDoc.editor->getYTranslation(), 0.0f);

    // An editor without any area must still take input and keep its offsets finite.
    EditorRig empty ("abc", 0, 0);
    empty.editor->scrollBy (-50.0f);
    empty.type ("x");
    EXPECT_EQ (empty.text(), "xabc");
    EXPECT_TRUE (std::isfinite (empty.editor->getYTranslation()));
}

TEST (CodeEditorView, DiagnosticMessagesBecomeMarkersThatFollowTheText)
{
    EditorRig r ("int a;\nfoo.bar = 1;\n  value = y;  \nend");

    struct Row
    {
        const char* message;
        Selection expected;
    };

    const Row rows[] = {
        { "Line 3, column 4: unknown value", Selection (2, 2, 2, 7) },
        { "Line 3, column 40: past the end", Selection (2, 2, 2, 14) },
        { "Line 3, column -1: whole line", Selection (2, 2, 2, 14) },
        { "Line 2, column 2: dotted", Selection (1, 0, 1, 7) },
        { "Line 3(10): other form", Selection (2, 10, 2, 11) },
        { "Line 3, column 8: not a word", Selection (2, 8, 2, 9) },
        { "Line 99, column 1: outside", Selection (3, 0, 3, 3) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.message);
        auto m = TextEditor::DiagnosticMarker::fromMessage (*r.doc, row.message, TextEditor::DiagnosticMarker::error);
        ASSERT_NE (m, nullptr);
        EXPECT_EQ (m->getRange(), row.expected);
    }

    r.editor->showError ("Line 3, column 4: unknown value");
    ASSERT_NE (r.editor->getCurrentError(), nullptr);
    // The position is taken off the front, leaving the bare text.
    EXPECT_EQ (r.editor->getCurrentError()->message, "unknown value");
    r.caretAt (0, 0);
    r.type ("//");
    r.key (juce::KeyPress::returnKey);
    EXPECT_EQ (r.editor->getCurrentError()->getRange(), Selection (3, 2, 3, 7));
}

TEST (CodeEditorView, FoldsRebuildOnlyForMultiLineChangesAndTheChangeListenerCountsCharacters)
{
    const quor::test::ClipboardLock clipboardLock;
    struct CountingManager : public LanguageManager
    {
        // The count lives in the test, since the editor takes ownership of the manager.
        explicit CountingManager (int& c) : count (c) {}

        FoldableLineRange::List createFoldRanges (juce::CodeDocument&) override
        {
            ++count;
            return {};
        }

        int& count;
    };

    EditorRig r ("a\nb\nc");
    int builds = 0;
    r.editor->setLanguageManager (std::make_unique<CountingManager> (builds));
    // Read after the manager is set, so a build made by setting it does not count.
    const auto before = builds;

    r.caretAt (0, 1);
    r.type ("x");
    EXPECT_EQ (builds, before) << "a one-line change keeps the folds";

    juce::SystemClipboard::copyTextToClipboard ("p\nq\nr");
    r.editor->paste();
    EXPECT_GT (builds, before) << "a multi-line paste rebuilds them";

    juce::String seen;
    r.editor->documentChangeListener.callback = [&] (bool inserted, int start, int end) { seen << (inserted ? "+" : "-") << start << ":" << end << " "; };
    // Five characters in eleven UTF-8 bytes: the listener must report 10 to 15, not 10 to 21.
    r.code.insertText (10, juce::String (juce::CharPointer_UTF8 ("\xc3\xa4\xc3\xb6\xc3\xbc\xe2\x82\xac\xc3\x9f")));
    EXPECT_EQ (seen, "+10:15 ");
}

TEST (CodeEditorView, BadSizesAndHugeInputsStayFinite)
{
    const quor::test::ClipboardLock clipboardLock;
    {
        SCOPED_TRACE ("a 1 MB line, wrapped and not");
        EditorRig r (juce::String::repeatedString ("abcd efgh ", 100000));
        r.editor->mouseDown (r.mouseEvent ({ 400.0f, 5.0f }));
        EXPECT_EQ (r.doc->getNumSelections(), 1);
        r.editor->setLineWrap (true);
        r.editor->mouseDown (r.mouseEvent ({ 300.0f, 40.0f }));
        r.type ("Z");
        // The line holds 10 × 100,000 characters, and the single caret adds one.
        EXPECT_EQ (r.text().length(), 1000001);
        (void) r.paintImage();
    }

    {
        SCOPED_TRACE ("a 100,000-line paste is one undo step");
        EditorRig r ("start");
        r.caretAt (0, 5);
        juce::SystemClipboard::copyTextToClipboard (numberedLines (100000));
        r.editor->paste();
        // The first pasted line joins "start" and the last brings no line break, so the count is
        // 100,000 and not one more.
        EXPECT_EQ (r.code.getNumLines(), 100000);
        r.key ('z', ctrl, 'z');
        EXPECT_EQ (r.text(), "start");
    }
}

TEST (CodeEditorView, AreaTooltipsForDiagnosticsAndTokens)
{
    EditorRig r ("int a;\nfoo.bar = 1;\n  value = y;");
    juce::Component top;
    top.setBounds (0, 0, 800, 600);
    // The parent only refers to the editor; the rig goes on owning it.
    top.addAndMakeVisible (*r.editor);

    r.editor->showError ("Line 3, column 4: unknown value");
    const auto onValue = r.pointOf (2, 3);
    auto d = r.editor->tooltipAt (onValue);
    EXPECT_EQ (d.text, "unknown value");
    EXPECT_FALSE (d.isEmpty());
    EXPECT_TRUE (r.editor->tooltipAt (r.pointOf (0, 1)).isEmpty()) << "no tooltip away from the marker";

    // The function receives the single token, "bar" rather than "foo.bar", and a zero-based line.
    // An empty answer means no tooltip.
    r.editor->tokenTooltipFunction = [] (const juce::String& word, int line) { return word == "bar" ? "member of foo, line " + juce::String (line) : juce::String(); };
    d = r.editor->tooltipAt (r.pointOf (1, 5));
    EXPECT_EQ (d.text, "member of foo, line 1");
    EXPECT_EQ (d.id, "bar");
    EXPECT_TRUE (r.editor->tooltipAt (r.pointOf (0, 0)).isEmpty());

    r.editor->getTooltips().showFor (onValue);
    EXPECT_TRUE (r.editor->getTooltips().isShowing());
    EXPECT_EQ (r.editor->getTooltips().getCurrent().text, "unknown value");
    r.editor->getTooltips().showFor (r.pointOf (0, 1));
    EXPECT_FALSE (r.editor->getTooltips().isShowing()) << "another area hides it";

    r.editor->clearDiagnostics();
    EXPECT_EQ (r.editor->getCurrentError(), nullptr);
    // The parent is declared after the rig and so is destroyed first; the editor is detached
    // before that.
    top.removeChildComponent (r.editor.get());
}

TEST (CodeEditorView, AHundredThousandCaretsTypeInOneUndoStep)
{
    juce::StringArray lines;

    for (int i = 0; i < 100000; ++i)
        lines.add ("row");

    EditorRig r (lines.joinIntoString ("\n"));
    juce::Array<Selection> carets;

    for (int i = 0; i < 100000; ++i)
        carets.add (Selection ({ i, 1 }));

    r.doc->setSelections (carets, false);
    r.type ("x");
    EXPECT_EQ (r.line (0), "rxow");
    EXPECT_EQ (r.line (99999), "rxow");
    // The last caret has moved from column 1 to 2 on its own line, so the carets follow the edit
    // as well as the text.
    EXPECT_EQ (r.doc->getSelection (99999), Selection ({ 99999, 2 }));

    r.key ('z', ctrl, 'z');
    EXPECT_EQ (r.line (0), "row");
    EXPECT_EQ (r.line (99999), "row");
}

// Text pasted from another program may hold bytes that are not UTF-8: each reaches the
// document as U+FFFD and the text after it is pasted too (a lone 0x80 read as the end of the
// text, so the paste stopped there).
TEST (CodeEditorView, APasteKeepsTheTextAfterABadByte)
{
    const quor::test::ClipboardLock clipboardLock;

    if (! quor::test::ForeignClipboard::isAvailable())
        GTEST_SKIP() << "needs a display and xclip";

    EditorRig rig ("x\n");
    rig.caretAt (0, 1);

    // xclip serves the clipboard from the background for as many requests as come: JUCE gives
    // up on an answer after 200 ms, which a loaded machine can take, so a paste that found the
    // clipboard empty changes nothing and is made again until the text arrives.
    quor::test::ForeignClipboard clipboard;
    // The doubled backslash hands over the four characters \200, the octal form of the byte 0x80.
    ASSERT_TRUE (clipboard.offer ("before \\200 after"));
    // The paste is part of the condition, and the wait ends as soon as the text differs, so just
    // one successful paste gets in.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { rig.editor->paste(); return rig.text() != "x\n"; }, 30000));

    EXPECT_EQ (rig.line (0), juce::String::fromUTF8 ("xbefore \xef\xbf\xbd after"));
}
