/*
 * Drives the code editor's gutter with synthetic mouse presses and direct calls, then checks its
 * width, folding, breakpoints, listener messages, blink marks and call-out boxes. Each test builds
 * its own editor rig, so nothing carries over between tests, but within a test the steps build on
 * each other: listener counts are running totals and breakpoints stay until a step removes them.
 * Presses and menu answers are handled before the call returns. Value changes and call-out boxes
 * arrive through the message loop, so those checks pump messages until the expected state is
 * reached.
 */
#include "CodeEditorTestSupport.h"

#include "components/code_editor/BreakpointPopup.h"
#include "quor_test/MessagePump.h"

namespace mcl::test
{
namespace
{
juce::String gutterLines (int n, const juce::String& first = {})
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add (i == 0 && first.isNotEmpty() ? first : "line" + juce::String (i));

    return lines.joinIntoString ("\n");
}

// Counts messages and never resets, so the expected numbers in a test are totals since the
// listener was added.
struct CountingBreakpointListener : public GutterComponent::BreakpointListener
{
    void breakpointsChanged (GutterComponent&) override { ++calls; }
    int calls = 0;
};

/** A mouse press on the gutter at (x, the middle of a line's row). */
void pressGutter (EditorRig& rig, float x, int line, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto& gutter = rig.editor->getGutter();
    // The row's y comes from the rig in the editor's coordinates, so the whole point is converted
    // to the gutter's before the event is built. The line must not be folded away, or it has no
    // row of its own to press.
    const juce::Point<float> p (x, rig.pointOf (line, 0).y);
    const auto local = gutter.getLocalPoint (rig.editor.get(), p);
    gutter.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &gutter, &gutter, juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 1, false));
}
} // namespace

// The width is three cells plus one per digit of the line count: 9 lines give 1 + 3 = 4 cells, 10
// lines give 2 + 3 = 5. Breakpoints add 0.6 of a row height once, however many there are.
TEST (CodeEditorGutter, WidthFollowsDigitsAndBreakpoints)
{
    EditorRig nine (gutterLines (9));
    auto& g9 = nine.editor->getGutter();
    // The cell size of the first rig is used for the second one too, which relies on both rigs
    // having the same font.
    const auto cell = nine.doc->getCellBounds();
    const auto s = g9.scaleFactor;
    EXPECT_FLOAT_EQ (g9.getGutterWidth(), 4.0f * cell.getWidth() * s);

    EditorRig ten (gutterLines (10));
    EXPECT_FLOAT_EQ (ten.editor->getGutter().getGutterWidth(), 5.0f * cell.getWidth() * ten.editor->getGutter().scaleFactor);

    g9.addBreakpoint (3);
    EXPECT_FLOAT_EQ (g9.getGutterWidth(), (4.0f * cell.getWidth() + 0.6f * cell.getHeight()) * s);
    // A second breakpoint must not widen the gutter again.
    g9.addBreakpoint (5);
    EXPECT_FLOAT_EQ (g9.getGutterWidth(), (4.0f * cell.getWidth() + 0.6f * cell.getHeight()) * s);
    // Both have to go before the extra column disappears.
    g9.removeBreakpointsOnLine (3);
    g9.removeBreakpointsOnLine (5);
    EXPECT_FLOAT_EQ (g9.getGutterWidth(), 4.0f * cell.getWidth() * s);
}

TEST (CodeEditorGutter, ClicksFoldInTheFoldColumnAndToggleBreakpointsLeftOfIt)
{
    EditorRig rig ("f() {\n  a;\n  b;\n}\nplain\nmore\n");
    rig.editor->setLanguageManager (std::make_unique<LanguageManager>());
    auto& gutter = rig.editor->getGutter();
    auto& folds = rig.doc->getFoldableLineRangeTree();
    ASSERT_NE (folds.getRangeStartingAt (0), nullptr);

    const auto gw = gutter.getGutterWidth();
    // Ten scaled pixels from the right edge lies inside the fold column. The position is computed
    // while there are no breakpoints. Once one is added the gutter widens and this x is further
    // from the edge, so the fold presses all come first.
    const auto foldX = gw - 10.0f * gutter.scaleFactor;

    // Within 18 px of the right edge: folds, never adds a breakpoint (also without a range).
    pressGutter (rig, foldX, 0);
    EXPECT_TRUE (folds.isLineHidden (1));
    EXPECT_TRUE (gutter.getBreakpoints().isEmpty());
    pressGutter (rig, foldX, 4);
    EXPECT_TRUE (gutter.getBreakpoints().isEmpty());
    pressGutter (rig, foldX, 0);
    EXPECT_FALSE (folds.isLineHidden (1));

    // Left of it: adds one, a second click removes it; the right button adds one too.
    pressGutter (rig, 3.0f, 2);
    ASSERT_EQ (gutter.getBreakpoints().size(), 1);
    EXPECT_EQ (gutter.getBreakpoints()[0]->getLineNumber(), 2);
    EXPECT_GT (gutter.getGutterWidth(), gw);
    pressGutter (rig, 3.0f, 2);
    EXPECT_TRUE (gutter.getBreakpoints().isEmpty());
    // On a line without a breakpoint the right button adds one; on a line that has one it opens
    // the menu, as the next test shows.
    pressGutter (rig, 3.0f, 4, juce::ModifierKeys::rightButtonModifier);
    ASSERT_NE (gutter.getBreakpoint (4), nullptr);

    // The breakpoint follows an edit above it.
    rig.code.insertText (0, "// top\n");
    EXPECT_EQ (gutter.getBreakpoints()[0]->getLineNumber(), 5);
    EXPECT_EQ (gutter.getBreakpoint (4), nullptr);
}

TEST (CodeEditorGutter, ListenersHearChangesOnlyWhileRecompileIsTickedAndClearingTellsThem)
{
    EditorRig rig (gutterLines (20));
    auto& gutter = rig.editor->getGutter();
    CountingBreakpointListener l;
    gutter.addBreakpointListener (&l);

    pressGutter (rig, 3.0f, 1);
    pressGutter (rig, 3.0f, 2);
    EXPECT_EQ (gutter.getBreakpoints().size(), 2);
    // Recompiling on change is still off, so two added breakpoints send no message.
    EXPECT_EQ (l.calls, 0);

    // The right button on a breakpoint opens its menu; the test answers it.
    juce::StringArray texts;
    // Starts as the opposite of what the first menu should show, so the check for an unticked
    // entry passes only if the hook really ran and read it.
    bool recompileTicked = true;
    int answer = 0;
    // The hook captures `answer` by reference and performs it while the press is still being
    // handled. Each step therefore sets `answer` first, and can check the result right after the
    // press.
    gutter.menuHook = [&] (juce::PopupMenu& m, GutterComponent::Breakpoint& b)
    {
        texts.clear();

        for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        {
            if (it.getItem().isSeparator)
                continue;

            texts.add (it.getItem().text);

            if (it.getItem().itemID == GutterComponent::toggleRecompileOnChange)
                recompileTicked = it.getItem().isTicked;
        }

        gutter.performMenuItem (answer, b);
    };

    answer = GutterComponent::toggleRecompileOnChange;
    pressGutter (rig, 3.0f, 1, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (texts, juce::StringArray ({ "Disable Breakpoint", "Edit breakpoint", "Show injected code", "Delete all breakpoints",
                                          "Recompile when breakpoints change" }));
    // The tick was read before the answer was performed, so it shows the old state while
    // `recompileOnChange` already has the new one. The same answer also sends the first message.
    EXPECT_FALSE (recompileTicked);
    EXPECT_TRUE (gutter.recompileOnChange);
    EXPECT_EQ (l.calls, 1);

    answer = GutterComponent::toggleEnabled;
    pressGutter (rig, 3.0f, 1, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (recompileTicked);
    EXPECT_FALSE ((bool) gutter.getBreakpoint (1)->enabled.getValue());
    EXPECT_EQ (l.calls, 2);

    answer = 0; // dismissed: still a change message
    pressGutter (rig, 3.0f, 1, juce::ModifierKeys::rightButtonModifier);
    // The text follows the breakpoint's state: the previous answer disabled it, so the entry now
    // offers to enable it.
    EXPECT_EQ (texts[0], "Enable Breakpoint");
    EXPECT_EQ (l.calls, 3);

    // The value change of the toggle arrives asynchronously and tells them once more.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return l.calls == 4; }, 5000));

    // Shift-click anywhere left of the fold column clears every breakpoint and tells them.
    pressGutter (rig, 3.0f, 10, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (gutter.getBreakpoints().isEmpty());
    EXPECT_EQ (l.calls, 5);

    pressGutter (rig, 3.0f, 3);
    EXPECT_EQ (l.calls, 6);
    pressGutter (rig, 3.0f, 12, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (gutter.getBreakpoints().isEmpty());
    EXPECT_EQ (l.calls, 7);

    // Recompiling on change is still on here, so the count staying at 7 is checked with the option
    // that lets messages through.
    gutter.removeBreakpointListener (&l);
    gutter.addBreakpoint (4);
    EXPECT_EQ (l.calls, 7);
}

TEST (CodeEditorGutter, BlinkMarksFadeOutAfterThirtyOneTicks)
{
    EditorRig rig (gutterLines (20));
    auto& blink = rig.editor->getGutter().blinkHandler;
    blink.addBlink (3);
    EXPECT_TRUE (blink.isTimerRunning());
    ASSERT_NE (blink.getEntry (3), nullptr);

    // The ticks are called by hand, so the result doesn't depend on real time. After 30 the mark
    // is still above 0.001; the 31st removes it and, with no marks left, stops the timer. The
    // entry is looked up afresh after the ticks instead of keeping a pointer to it.
    for (int i = 0; i < 30; ++i)
        blink.timerCallback();

    ASSERT_NE (blink.getEntry (3), nullptr);
    EXPECT_GT (blink.getEntry (3)->alpha, 0.001f);
    blink.timerCallback();
    EXPECT_EQ (blink.getEntry (3), nullptr);
    EXPECT_FALSE (blink.isTimerRunning());
}

TEST (CodeEditorGutter, BreakpointSymbolsAreDrawnUnlessFoldedAway)
{
    EditorRig rig ("f() {\n  a;\n  b;\n}\nplain\n");
    rig.editor->setLanguageManager (std::make_unique<LanguageManager>());
    auto& gutter = rig.editor->getGutter();
    gutter.addBreakpoint (2);

    auto redPixels = [&]
    {
        const auto image = rig.paintImage();
        // Only the gutter's strip is counted, at its current width, so coloured text beside it
        // can't add to the result. A pixel counts when red exceeds both green and blue by more
        // than 30: a grey of 128, 128, 128 fails, since 128 is not above 158.
        return countPixels (image, { 0, 0, juce::roundToInt (gutter.getGutterWidth()), rig.editor->getHeight() },
                            [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30 && c.getRed() > c.getBlue() + 30; });
    };

    EXPECT_GT (redPixels(), 2); // a small disc: the row height less 12 px

    rig.doc->getFoldableLineRangeTree().toggleFoldAt (0);
    ASSERT_TRUE (rig.doc->getFoldableLineRangeTree().isLineHidden (2));
    EXPECT_EQ (redPixels(), 0);
    // Folding hides the symbol only; the breakpoint itself stays in the list.
    EXPECT_EQ (gutter.getBreakpoints().size(), 1);
}

TEST (CodeEditorGutter, BreakpointCallOutEditsValuesAndShowsTheInjectedCode)
{
    EditorRig rig (gutterLines (20));
    // Gives the editor a parent whose children can be searched for the call-out boxes opened
    // further down.
    juce::Component top;
    top.setBounds (0, 0, 800, 600);
    top.addAndMakeVisible (*rig.editor);
    auto& gutter = rig.editor->getGutter();
    GutterComponent::Breakpoint::Ptr b (gutter.addBreakpoint (4));
    ASSERT_NE (b, nullptr);

    {
        BreakpointPopup popup (b);
        popup.resized();
        EXPECT_EQ (popup.getWidth(), 300);
        EXPECT_EQ (popup.getHeight(), 178);
        EXPECT_EQ (popup.conditionEditor.getBounds(), juce::Rectangle<int> (5, 25, 290, 28));
        EXPECT_EQ (popup.breakButton.getBounds(), juce::Rectangle<int> (5, 135, 145, 20));
        EXPECT_EQ (popup.conditionEditor.getText(), b->condition.toString());

        // The toggles change the breakpoint at once.
        const auto blinkBefore = (bool) b->blinkWhenHit.getValue();
        // Flips whatever value the breakpoint starts with, so the check holds for either default.
        popup.blinkButton.setToggleState (! blinkBefore, juce::sendNotificationSync);
        EXPECT_EQ ((bool) b->blinkWhenHit.getValue(), ! blinkBefore);
        popup.useConditionButton.setToggleState (true, juce::sendNotificationSync);
        EXPECT_TRUE ((bool) b->useCondition.getValue());

        // Typing without Return leaves the condition; Return writes it.
        popup.conditionEditor.setText ("x > 3", juce::dontSendNotification);
        EXPECT_NE (b->condition.toString(), "x > 3");
        popup.textEditorReturnKeyPressed (popup.conditionEditor);
        EXPECT_EQ (b->condition.toString(), "x > 3");
        popup.messageEditor.setText ("x", juce::dontSendNotification);
        popup.textEditorReturnKeyPressed (popup.messageEditor);
        EXPECT_EQ (b->logMessage.toString(), "x");

        // "Use Condition" off greys and disables the condition editor (told asynchronously).
        popup.useConditionButton.setToggleState (false, juce::sendNotificationSync);
        // The popup learns of the change through the message loop, so the state can't be checked
        // straight after the click.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! popup.conditionEditor.isEnabled(); }));
        EXPECT_EQ (popup.conditionEditor.findColour (juce::TextEditor::textColourId), juce::Colour (0xff808080));
    }

    // The viewer: the injected code of an empty text, read-only, as wide as its text + 20.
    b->useCondition = true;
    // The condition was switched off in the popup above and has to be on again for the code to
    // begin with the "x > 3" that Return wrote. The width is rounded up before the margin is
    // added: a text 100.2 px wide gives 101 + 20 = 121.
    const auto viewer = BreakpointPopup::createInjectedCodeViewer (*b);
    EXPECT_EQ (viewer->getText(), b->getInjectedCode ({}));
    EXPECT_TRUE (viewer->getText().startsWith ("if(x > 3){ ")) << viewer->getText();
    EXPECT_TRUE (viewer->isReadOnly());
    EXPECT_EQ (viewer->getHeight(), 24);
    EXPECT_EQ (viewer->getWidth(), (int) std::ceil (viewer->getFont().getStringWidthFloat (viewer->getText())) + 20);

    // The menu entries open call-out boxes in the top-level component at the breakpoint's row.
    const auto area = gutter.getCallOutArea (*b);
    EXPECT_FALSE (area.isEmpty());
    EXPECT_EQ (area.getWidth(), area.getHeight());

    // Looks at the direct children of each call-out box only, so the text editors inside a
    // breakpoint popup are not taken for the code viewer.
    auto callOutHolding = [&top] (auto predicate)
    {
        return quor::test::pumpUntil ([&]
        {
            for (auto* c : top.getChildren())
                if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
                    for (auto* content : box->getChildren())
                        if (predicate (content))
                            return true;

            return false;
        }, 5000);
    };

    gutter.performMenuItem (GutterComponent::editBreakpoint, *b);
    EXPECT_TRUE (callOutHolding ([] (juce::Component* c) { return dynamic_cast<BreakpointPopup*> (c) != nullptr; }));
    gutter.performMenuItem (GutterComponent::showInjectedCode, *b);
    EXPECT_TRUE (callOutHolding ([&] (juce::Component* c)
    {
        auto* t = dynamic_cast<juce::TextEditor*> (c);
        return t != nullptr && t->getText() == b->getInjectedCode ({});
    }));

    // Dismissed boxes delete themselves.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    EXPECT_TRUE (quor::test::pumpUntil ([&]
    {
        for (auto* c : top.getChildren())
            if (dynamic_cast<juce::CallOutBox*> (c) != nullptr)
                return false;

        return true;
    }, 5000));
}

} // namespace mcl::test
