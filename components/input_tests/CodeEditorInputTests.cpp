// The code editor driven by real mouse and key input (xdotool) on the test's own X display,
// over a 100,000-line document: clicks, drags, typing, Ctrl+D, undo, folding and the search box, with
// the document read back after each step, and a screenshot of the window checked for its parts.
// Then the full editor: autocomplete, parameters, breakpoints, folds, both maps.
#include "components/tests/CodeEditorTestSupport.h"
#include "components/code_editor/Autocomplete.h"
#include "components/code_editor/FullEditor.h"
#include "components/look_and_feel/FrameworkFonts.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/PixelCount.h"
#include "quor_test/MessagePump.h"
#include "tools/platform/UniqueFolder.h"

#include <gtest/gtest.h>

namespace mcl
{
namespace
{
using test::countPixels;
using quor::test::isNearColour;
using quor::test::xdotool;

/** Folds the brace block of lines 0 to 4 (the editor asks its language for the ranges). */
struct BlockLanguage : public LanguageManager
{
    FoldableLineRange::List createFoldRanges (juce::CodeDocument& doc) override
    {
        FoldableLineRange::List list;
        list.add (new FoldableLineRange (doc, { 0, 4 }));
        return list;
    }
};

// Five lines of a brace block followed by 99,995 numbered ones. The lines are joined without a
// trailing break, because one more line break would make the document count 100,001 lines.
juce::String hundredThousandLines()
{
    juce::StringArray lines { "void run() {", "    int a = 1;", "    int b = 2;", "    return;", "}" };

    for (int i = 5; i < 100000; ++i)
        lines.add ((i == 60 || i == 70 || i == 80) ? "needle " + juce::String (i) : "line " + juce::String (i) + " foo foo_bar x");

    return lines.joinIntoString ("\n");
}

// Owns a desktop window with the editor in it, along with the document, undo manager and clock the
// editor works on. Positions are given as document line and column and turned into screen pixels
// just before each click, so scrolling and folding between steps are taken into account.
struct EditorWindow
{
    EditorWindow()
    {
        code.replaceAllContent (hundredThousandLines());
        // Filling the document is itself an undoable edit. Without this, a Ctrl+Z too many would
        // empty the document instead of stopping at the text the test began with.
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument> (code, &selectionUndo);
        doc->setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        editor = std::make_unique<TextEditor> (*doc);
        // The test moves this clock by hand, so slow key delivery on a busy machine cannot split
        // one typed word into several undo steps.
        editor->setClock (&clock);
        editor->setLanguageManager (std::make_unique<BlockLanguage>());

        root.setBounds (60, 60, 900, 700);
        root.addAndMakeVisible (*editor);
        editor->setBounds (root.getLocalBounds());
        // No style flags means no title bar or border, so the component's corner is the window's
        // corner and pixels in the screenshot match the editor's own coordinates.
        root.addToDesktop (0);
        root.setVisible (true);
    }

    // The editor goes first, while the document and clock it was given still exist. The root is a
    // later member than the editor, so it is still there when its child is deleted.
    ~EditorWindow()
    {
        root.removeFromDesktop();
        editor.reset();
    }

    // Must succeed before any input is sent: keys go to the focused X window, and a window without
    // a peer has no handle to focus. The pointer ends at 20, 20, outside the window's corner at
    // 60, 60, so nothing is hovered when the test starts.
    bool show()
    {
        if (! quor::test::pumpUntil ([&] { return root.isShowing() && root.getPeer() != nullptr; }, 30000))
            return false;

        // Under X11 the native handle is the window's id, which xdotool takes as a decimal number.
        const auto handle = juce::String ((juce::pointer_sized_uint) root.getPeer()->getNativeHandle());
        return xdotool ({ "windowfocus", "--sync", handle }) && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "20", "20" });
    }

    /** Screen coordinates of the left part of a character cell. */
    juce::StringArray at (int line, int column)
    {
        // The cell is in document space. The view transform brings it into the editor (scroll and
        // scale), and the last step brings it to the screen. One pixel in from the left edge lands
        // on the near side of the character, so the caret goes before it and not after.
        const auto cell = doc->getCellRect ({ line, column }, 0).transformedBy (editor->getViewTransform());
        const auto p = editor->localPointToGlobal (juce::Point<float> (cell.getX() + 1.0f, cell.getCentreY())).roundToInt();
        return { juce::String (p.x), juce::String (p.y) };
    }

    bool moveTo (int line, int column)
    {
        // Both inserts are at the front, so they are made in reverse: the result reads mousemove,
        // --sync, x, y.
        auto args = at (line, column);
        args.insert (0, "--sync");
        args.insert (0, "mousemove");
        return xdotool (args);
    }

    // Clicks a character cell with an optional held key; a repeat of 2 or 3 makes a double or
    // triple click, sent 60 ms apart so they count as one gesture. The cell must be in view, since
    // nothing here scrolls to it.
    bool click (int line, int column, const juce::String& modifier = {}, int repeat = 1)
    {
        if (! moveTo (line, column))
            return false;

        if (modifier.isNotEmpty() && ! xdotool ({ "keydown", modifier }))
            return false;

        const auto ok = xdotool ({ "click", "--repeat", juce::String (repeat), "--delay", "60", "1" });
        // The key is released before the click's result is looked at. Returning early on a failed
        // click would leave Shift or Ctrl held down for everything sent afterwards.
        return (modifier.isEmpty() || xdotool ({ "keyup", modifier })) && ok;
    }

    // Gives the selections as text, separated by spaces, each with the end that moves first: a
    // click at 10:3 and a Shift+click at 12:5 read "12:5-10:3". A plain caret has two equal ends.
    juce::String selections() const
    {
        return test::selectionsOf (*doc);
    }

    // Real input arrives through the X server some time after xdotool returns, so results are
    // polled for up to ten seconds while messages are pumped. A direct check after a key press
    // could run before the key is handled.
    bool waitFor (const std::function<bool()>& condition) { return quor::test::pumpUntil (condition, 10000); }
    bool waitForSelections (const juce::String& expected) { return waitFor ([&] { return selections() == expected; }); }

    /** A new undo step: the editor groups edits by its clock. */
    void nextUndoStep() { clock.advance (TextEditor::undoTransactionIntervalMs); }

    // A document line includes its line break, which is trimmed here so that tests can compare the
    // bare text.
    juce::String line (int i) const { return code.getLine (i).trimCharactersAtEnd ("\r\n"); }

    // The order of these members matters: the text document is built on this one and the editor on
    // both, and members are destroyed from the last to the first.
    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<TextDocument> doc;
    ManualClock clock;
    std::unique_ptr<TextEditor> editor;
    juce::Component root;
};

// Captures the screen itself, not the component's own painting, so it shows what really reached
// the display. A failed capture gives an invalid image, which callers must check before reading
// pixels.
juce::Image screenshot (juce::Rectangle<int> area)
{
    const quor::ScopedUniqueFolder folder ("code-editor-shot");
    const auto file = folder.getChildFile ("shot.png");

    // The crop is written as width x height + x + y, so the editor's window gives "900x700+60+60".
    if (quor::test::runProgram ({ "import", "-window", "root", "-crop",
                                  juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY()),
                                  file.getFullPathName() }, nullptr, 30000) != 0)
        return {};

    // Decoded into memory here, while the folder that holds the file is still in scope.
    auto image = juce::ImageFileFormat::loadFrom (file);
    return image;
}
} // namespace

// The steps share one window and build on each other: the block folded halfway through stays
// folded for the screenshot and the search. A step added in between has to leave the caret, the
// folds and the text as the next one expects them.
TEST (CodeEditorRealInput, ClicksDragsTypingUndoFoldsAndSearchOnALargeDocument)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    EditorWindow w;
    ASSERT_TRUE (w.show());
    ASSERT_EQ (w.code.getNumLines(), 100000);

    // Clicks: a caret, a Shift+click that extends from it, a Ctrl+click that adds a caret.
    ASSERT_TRUE (w.click (10, 3));
    ASSERT_TRUE (w.waitForSelections ("10:3-10:3")) << w.selections();
    // The caret can be placed before the window system reports the focus, and keys sent without
    // focus would be lost.
    ASSERT_TRUE (w.waitFor ([&] { return w.editor->hasKeyboardFocus (true); }));

    ASSERT_TRUE (w.click (12, 5, "shift"));
    ASSERT_TRUE (w.waitForSelections ("12:5-10:3")) << w.selections();

    ASSERT_TRUE (w.click (20, 2, "ctrl"));
    ASSERT_TRUE (w.waitForSelections ("12:5-10:3 20:2-20:2")) << w.selections();

    // Alt-drags, downwards and upwards: one selection per line.
    for (const auto& [from, to] : { std::pair<int, int> { 30, 34 }, std::pair<int, int> { 38, 34 } })
    {
        ASSERT_TRUE (w.moveTo (from, 1));
        ASSERT_TRUE (xdotool ({ "keydown", "alt", "mousedown", "1" }));
        ASSERT_TRUE (w.moveTo ((from + to) / 2, 2));
        ASSERT_TRUE (w.moveTo (to, 3));
        ASSERT_TRUE (xdotool ({ "mouseup", "1", "keyup", "alt" }));
        // Five lines are taken in both rounds, so on the second round the count alone would
        // already be true from the first. The top line tells them apart: 30 after the downward
        // drag, 34 after the upward one. It also shows that selections are ordered from the top
        // whichever way the drag went.
        ASSERT_TRUE (w.waitFor ([&, top = juce::jmin (from, to)] { return w.doc->getNumSelections() == 5 && w.doc->getSelection (0).caret.x == top; }))
            << w.selections();
        EXPECT_EQ (w.doc->getSelection (4).caret.x, juce::jmax (from, to));
    }

    // A double click selects the word and marks its whole-word twins; a triple click the line.
    ASSERT_TRUE (w.click (40, 9, {}, 2));
    ASSERT_TRUE (w.waitForSelections ("40:8-40:11")) << w.selections();
    EXPECT_EQ (w.doc->getSelectionContent (w.doc->getSelection (0)), "foo");
    EXPECT_GT (w.editor->getWordHighlights().size(), 0);

    ASSERT_TRUE (w.click (41, 2, {}, 3));
    // The selection ends at the last character and leaves the line break out.
    ASSERT_TRUE (w.waitForSelections ("41:0-41:" + juce::String (w.line (41).length()))) << w.selections();

    // Typing, then Ctrl+Z and Ctrl+Shift+Z.
    ASSERT_TRUE (w.click (25, 0));
    ASSERT_TRUE (w.waitForSelections ("25:0-25:0")) << w.selections();
    // Closes the undo group, so the Ctrl+Z below takes back this typing and nothing before it.
    w.nextUndoStep();
    const auto before = w.line (25);
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "abc(" }));
    // Four keys give five characters, as the editor adds the closing bracket itself. The caret
    // stays between the brackets, at column 4.
    ASSERT_TRUE (w.waitFor ([&] { return w.line (25) == "abc()" + before; })) << w.line (25);
    EXPECT_EQ (w.selections(), "25:4-25:4");

    w.nextUndoStep();
    ASSERT_TRUE (xdotool ({ "key", "ctrl+z" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (25) == before; })) << w.line (25);
    ASSERT_TRUE (xdotool ({ "key", "ctrl+shift+z" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (25) == "abc()" + before; })) << w.line (25);

    // The fold column folds the block at the top.
    w.editor->showLineAtTop (0);
    // The click position below is computed from the view transform, so the scroll has to be
    // finished first.
    ASSERT_TRUE (w.waitFor ([&] { return w.editor->firstVisibleLine() == 0; }));
    {
        const auto row = w.doc->getCellRect ({ 0, 0 }, 0).transformedBy (w.editor->getViewTransform());
        const auto p = w.editor->localPointToGlobal (juce::Point<float> (w.editor->getGutter().getGutterWidth() - 7.0f, row.getCentreY())).roundToInt();
        ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" }));
    }
    ASSERT_TRUE (w.waitFor ([&] { return w.doc->getFoldableLineRangeTree().isLineHidden (2); }));
    EXPECT_FALSE (w.doc->getFoldableLineRangeTree().isLineHidden (0));
    EXPECT_FALSE (w.doc->getFoldableLineRangeTree().isLineHidden (5));

    // The screenshot: background, gutter numbers and token colours on the glyph rows.
    {
        w.editor->repaint();
        quor::test::pumpMessages (200); // lets the peer paint before the capture
        const auto image = screenshot (w.root.getScreenBounds());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 900);

        const auto background = juce::Colour (TextEditor::backgroundColour);
        // A point near the lower right corner, well past the end of these short lines, where
        // nothing but background is drawn.
        EXPECT_TRUE (isNearColour (image.getPixelAt (850, 650), background, 2)) << image.getPixelAt (850, 650).toDisplayString (true);

        const auto rowOf = [&] (int line)
        {
            // Valid as image coordinates because the editor fills the window and the capture
            // starts at the window's corner.
            return w.doc->getCellRect ({ line, 0 }, 0).transformedBy (w.editor->getViewTransform()).toNearestInt();
        };

        const auto gutterWidth = juce::roundToInt (w.editor->getGutter().getGutterWidth());
        const auto numbersRow = rowOf (6);
        EXPECT_GT (countPixels (image, { 0, numbersRow.getY(), gutterWidth - 15, numbersRow.getHeight() },
                                [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 5) << "a line number";

        // Line 0 starts with the keyword "void": its glyph row shows the keyword colour.
        const auto keyword = w.editor->colourScheme.types[juce::CPlusPlusCodeTokeniser::tokenType_keyword].colour;
        const auto first = rowOf (0);
        // One cell's width times four covers the letters of "void". The wide tolerance of 40
        // accepts smoothed glyph edges, which are blends of the keyword colour and the background.
        EXPECT_GT (countPixels (image, { first.getX(), first.getY(), first.getWidth() * 4, first.getHeight() },
                                [&] (juce::Colour c) { return isNearColour (c, keyword, 40); }), 3) << "keyword glyphs";
        EXPECT_GT (countPixels (image, { first.getX(), rowOf (6).getY(), 300, first.getHeight() },
                                [&] (juce::Colour c) { return ! isNearColour (c, background, 6); }), 40) << "text on a plain row";
    }

    // Ctrl+F, a pattern, Return steps, all hits selected, a replacement typed and undone.
    ASSERT_TRUE (w.click (5, 0));
    ASSERT_TRUE (w.waitForSelections ("5:0-5:0")) << w.selections();
    ASSERT_TRUE (xdotool ({ "key", "ctrl+f" }));
    // Typing before the box has the focus would put the pattern into the document.
    ASSERT_TRUE (w.waitFor ([&] { return w.editor->getSearchBox() != nullptr && w.editor->getSearchBox()->editor.hasKeyboardFocus (false); }));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "needle" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.doc->getSearchResults().size() == 3; })) << w.doc->getSearchResults().size();
    EXPECT_EQ (w.editor->getSearchBox()->getCountText(), "3 matches");

    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (w.waitForSelections ("60:0-60:6")) << w.selections();
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (w.waitForSelections ("70:0-70:6")) << w.selections();

    {
        auto& button = w.editor->getSearchBox()->selectAllButton;
        const auto p = button.localPointToGlobal (button.getLocalBounds().getCentre());
        ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "1" }));
    }
    ASSERT_TRUE (w.waitFor ([&] { return w.doc->getNumSelections() == 3; })) << w.selections();
    // The hits have become selections, so they are no longer kept as search results.
    EXPECT_TRUE (w.doc->getSearchResults().isEmpty());

    ASSERT_TRUE (xdotool ({ "key", "Escape" }));
    // Closing the box must keep the three selections and hand the focus back, or the word typed
    // next would miss some of the lines or the editor altogether.
    ASSERT_TRUE (w.waitFor ([&] { return w.editor->getSearchBox() == nullptr && w.editor->hasKeyboardFocus (true); }));
    w.nextUndoStep();
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "pin" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (60) == "pin 60" && w.line (70) == "pin 70" && w.line (80) == "pin 80"; })) << w.line (60);
    EXPECT_EQ (w.code.getNumLines(), 100000);

    w.nextUndoStep();
    ASSERT_TRUE (xdotool ({ "key", "ctrl+z" }));
    // A single Ctrl+Z restores the edits at all three places, as they were typed as one step.
    ASSERT_TRUE (w.waitFor ([&] { return w.line (60) == "needle 60" && w.line (80) == "needle 80"; })) << w.line (60);
}

TEST (CodeEditorRealInput, CtrlDTwiceOnADoubleClickedWordEditsEveryOccurrenceTakenAndUndoesInOneStep)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    EditorWindow w;
    ASSERT_TRUE (w.show());

    // Line 40 is "line 40 foo foo_bar x": the double click takes its first "foo", Ctrl+D the
    // "foo" of "foo_bar", Ctrl+D again the first "foo" of line 41.
    ASSERT_TRUE (w.click (40, 9, {}, 2));
    ASSERT_TRUE (w.waitForSelections ("40:8-40:11")) << w.selections();
    ASSERT_TRUE (xdotool ({ "key", "ctrl+d", "ctrl+d" }));
    ASSERT_TRUE (w.waitForSelections ("40:8-40:11 40:12-40:15 41:8-41:11")) << w.selections();

    // A word typed replaces all three, Backspace takes its last letter from all three.
    w.nextUndoStep();
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "abc" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (40) == "line 40 abc abc_bar x" && w.line (41) == "line 41 abc foo_bar x"; }))
        << w.line (40) << " / " << w.line (41);
    // The clock is not advanced between the word and this key, so both belong to one undo group
    // and the single Ctrl+Z further down reverts them together.
    ASSERT_TRUE (xdotool ({ "key", "BackSpace" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (40) == "line 40 ab ab_bar x" && w.line (41) == "line 41 ab foo_bar x"; }))
        << w.line (40) << " / " << w.line (41);

    // One Ctrl+Z brings back every occurrence.
    w.nextUndoStep();
    ASSERT_TRUE (xdotool ({ "key", "ctrl+z" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (40) == "line 40 foo foo_bar x" && w.line (41) == "line 41 foo foo_bar x"; }))
        << w.line (40) << " / " << w.line (41);
}

namespace
{
/** Two tokens with parameters for the autocomplete. */
struct CallProvider : public TokenCollection::Provider
{
    // The name is what a typed prefix is matched with and what the popup lists; the inserted text
    // adds a call with two named parameters for Tab to step through.
    struct Call : public TokenCollection::Token
    {
        Call (const juce::String& name, int p) : Token (name), insertText (name + "(first, second)") { priority = p; }
        juce::String getInsertText (const juce::String&) const override { return insertText; }
        juce::String insertText;
    };

    void collectTokens (TokenCollection::List& tokens) override
    {
        // The higher priority puts "setAlpha" in the first row, so one press of Down reaches
        // "setValue".
        tokens.add (new Call ("setAlpha", 10));
        tokens.add (new Call ("setValue", 0));
    }
};

// A function in a namespace, which gives two nested fold ranges, then filler up to the wanted
// count. A count below seven still gives the seven fixed lines.
juce::String scriptOfLines (int numLines)
{
    juce::StringArray lines { "namespace A", "{", "void f()", "{", "    x();", "}", "}" };

    while (lines.size() < numLines)
        lines.add (lines.size() == 20 || lines.size() == 30 ? juce::String() : "line " + juce::String (lines.size()) + " foo");

    return lines.joinIntoString ("\n");
}

// The counterpart of the plain editor's window for the full editor, with completion tokens and a
// settings file of its own. Here the frame itself is the desktop window.
struct FrameWindow
{
    FrameWindow()
    {
        code.replaceAllContent (scriptOfLines (100000));
        code.clearUndoHistory();
        doc = std::make_unique<TextDocument> (code, &selectionUndo);
        doc->setFont (quor::FrameworkFonts::getSourceCodeProRegular (15.0f));
        frame = std::make_unique<FullEditor> (*doc);
        frame->setTokeniser (std::make_unique<juce::CPlusPlusCodeTokeniser>());
        frame->setLanguageManager (std::make_unique<LanguageManager>());
        frame->editor.setClock (&clock);

        TokenCollection::Ptr tokens (new TokenCollection ("Test"));
        // With no background thread, the rebuild below finishes before the constructor returns, so
        // the first prefix typed already finds both tokens. The provider has to be added before
        // that rebuild.
        tokens->setUseBackgroundThread (false);
        tokens->addTokenProvider (new CallProvider());
        tokens->markDirty();
        tokens->rebuildNow();
        frame->editor.setTokenCollection (tokens);

        // A file in a fresh folder keeps the test away from real editor settings and makes sure no
        // stored choice, such as a map already shown, changes the starting layout.
        settings = settingsFolder.getChildFile ("settings.json");
        frame->setSettingsFile (settings);

        frame->setBounds (60, 60, 900, 700);
        frame->addToDesktop (0);
        frame->setVisible (true);
    }

    ~FrameWindow()
    {
        frame->removeFromDesktop();
        // Deleted by hand because the settings folder is declared after the frame and would
        // otherwise be gone before it.
        frame.reset();
    }

    bool show()
    {
        if (! quor::test::pumpUntil ([&] { return frame->isShowing() && frame->getPeer() != nullptr; }, 30000))
            return false;

        const auto handle = juce::String ((juce::pointer_sized_uint) frame->getPeer()->getNativeHandle());
        return xdotool ({ "windowfocus", "--sync", handle }) && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "20", "20" });
    }

    // Takes a point in the component's own coordinates. When the move fails no click is sent, so
    // it cannot land on whatever the pointer was over before.
    bool clickAt (juce::Component& c, juce::Point<int> local, int repeat = 1)
    {
        const auto p = c.localPointToGlobal (local);
        return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
               && xdotool ({ "click", "--repeat", juce::String (repeat), "--delay", "60", "1" });
    }

    bool clickButton (juce::Button& b) { return clickAt (b, b.getLocalBounds().getCentre()); }

    /** A point in the gutter on a line, x pixels from the gutter's left. */
    bool clickGutter (int line, float x)
    {
        auto& e = frame->editor;
        // The row gives only the height of the click; the line has to be in view, as nothing
        // scrolls to it.
        const auto row = doc->getCellRect ({ line, 0 }, 0).transformedBy (e.getViewTransform());
        return clickAt (e, juce::Point<float> (x, row.getCentreY()).roundToInt());
    }

    bool clickText (int line, int column)
    {
        const auto cell = doc->getCellRect ({ line, column }, 0).transformedBy (frame->editor.getViewTransform());
        return clickAt (frame->editor, juce::Point<float> (cell.getX() + 1.0f, cell.getCentreY()).roundToInt());
    }

    juce::String selections() const
    {
        return test::selectionsOf (*doc);
    }

    bool waitFor (const std::function<bool()>& condition) { return quor::test::pumpUntil (condition, 10000); }
    juce::String line (int i) const { return code.getLine (i).trimCharactersAtEnd ("\r\n"); }

    juce::CodeDocument code;
    juce::UndoManager selectionUndo;
    std::unique_ptr<TextDocument> doc;
    ManualClock clock;
    std::unique_ptr<FullEditor> frame;
    const quor::ScopedUniqueFolder settingsFolder { "editor-settings" };
    juce::File settings;
};
} // namespace

TEST (CodeEditorRealInput, FullEditorCompletesParametersBreakpointsFoldsAndMapsOnALargeScript)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    FrameWindow w;
    ASSERT_TRUE (w.show());
    auto& editor = w.frame->editor;
    ASSERT_EQ (w.code.getNumLines(), 100000);

    // The code map button: the map beside the editor, the choice stored.
    ASSERT_TRUE (w.clickButton (w.frame->mapButton));
    ASSERT_TRUE (w.waitFor ([&] { return w.frame->codeMap.isVisible(); }));
    // The map takes its width from the editor instead of covering it.
    EXPECT_EQ (editor.getWidth(), 900 - w.frame->mapWidth);
    EXPECT_TRUE (w.settings.loadFileAsString().contains ("\"EnableMap\": true")) << w.settings.loadFileAsString();

    // A prefix opens the popup; Down and Return pick the second row; Tab steps the parameters.
    ASSERT_TRUE (w.clickText (20, 0));
    ASSERT_TRUE (w.waitFor ([&] { return w.selections() == "20:0-20:0" && editor.hasKeyboardFocus (true); })) << w.selections();
    ASSERT_TRUE (xdotool ({ "type", "--delay", "60", "set" }));
    ASSERT_TRUE (w.waitFor ([&] { return editor.getAutocompletePopup() != nullptr && w.line (20) == "set"; })) << w.line (20);
    const auto rows = editor.getAutocompletePopup()->getRowTexts();
    ASSERT_EQ (rows, juce::StringArray ({ "setAlpha", "setValue" }));
    ASSERT_TRUE (xdotool ({ "key", "Down" }));
    ASSERT_TRUE (w.waitFor ([&] { return editor.getAutocompletePopup()->getSelectedIndex() == 1; }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.line (20) == "setValue(first, second)" && editor.getAutocompletePopup() == nullptr; })) << w.line (20);
    // "setValue(" is nine characters long, so "first" spans columns 9 to 14. After the comma and
    // the space, "second" spans 16 to 22.
    ASSERT_TRUE (w.waitFor ([&] { return w.selections() == "20:9-20:14"; })) << w.selections();
    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.selections() == "20:16-20:22"; })) << w.selections();
    ASSERT_TRUE (xdotool ({ "type", "--delay", "60", "7" }));
    // The 7 replaces the selected parameter and shortens the line to 18 characters, so the next
    // Tab, with no parameter left, puts the caret at 18, behind the closing bracket.
    ASSERT_TRUE (w.waitFor ([&] { return w.line (20) == "setValue(first, 7)"; })) << w.line (20);
    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    ASSERT_TRUE (w.waitFor ([&] { return w.selections() == "20:18-20:18"; })) << w.selections();
    // Return chose a row and must not also have broken the line.
    EXPECT_EQ (w.code.getNumLines(), 100000);

    // A breakpoint in the gutter, left of the fold column.
    ASSERT_TRUE (w.clickGutter (12, 4.0f));
    ASSERT_TRUE (w.waitFor ([&] { return editor.getGutter().getBreakpoint (12) != nullptr; }));
    EXPECT_EQ (editor.getGutter().getBreakpoint (11), nullptr);

    // The fold box of the namespace at the top.
    ASSERT_TRUE (w.clickGutter (0, editor.getGutter().getGutterWidth() - 7.0f));
    ASSERT_TRUE (w.waitFor ([&] { return w.doc->getFoldableLineRangeTree().isLineHidden (4); }));
    EXPECT_FALSE (w.doc->getFoldableLineRangeTree().isLineHidden (0));
    // The same box opens the range again, which leaves the whole script visible for the steps that
    // follow.
    ASSERT_TRUE (w.clickGutter (0, editor.getGutter().getGutterWidth() - 7.0f));
    ASSERT_TRUE (w.waitFor ([&] { return ! w.doc->getFoldableLineRangeTree().isLineHidden (4); }));

    // The fold-map button replaces the code map; a click on the namespace row folds it there.
    ASSERT_TRUE (w.clickButton (w.frame->foldMapButton));
    ASSERT_TRUE (w.waitFor ([&] { return w.frame->foldMap.isVisible() && ! w.frame->codeMap.isVisible(); }));
    EXPECT_FALSE (w.frame->mapButton.getToggleState());
    ASSERT_FALSE (w.frame->foldMap.getItems().isEmpty());
    auto* namespaceRow = w.frame->foldMap.getItems()[0];
    // The function is the namespace's one child, matching the nesting of the script's first seven
    // lines.
    ASSERT_EQ (namespaceRow->children.size(), 1);
    EXPECT_TRUE (namespaceRow->children[0]->isVisible());
    ASSERT_TRUE (w.clickAt (*namespaceRow, { 30, 8 })); // its own row, above its child's
    ASSERT_TRUE (w.waitFor ([&] { return namespaceRow->folded; }));
    EXPECT_FALSE (namespaceRow->children[0]->isVisible());

    // Back to the code map, over a document short enough to be mapped, with the popup open.
    ASSERT_TRUE (w.clickButton (w.frame->mapButton));
    ASSERT_TRUE (w.waitFor ([&] { return w.frame->codeMap.isVisible() && ! w.frame->foldMap.isVisible(); }));
    w.code.deleteSection (juce::CodeDocument::Position (w.code, 3000, 0).getPosition(), w.code.getNumCharacters());
    ASSERT_TRUE (w.waitFor ([&] { return ! w.frame->codeMap.getCells().empty(); }));
    EXPECT_NE (editor.getGutter().getBreakpoint (12), nullptr);

    ASSERT_TRUE (w.clickText (30, 0));
    ASSERT_TRUE (w.waitFor ([&] { return w.selections() == "30:0-30:0"; })) << w.selections();
    ASSERT_TRUE (xdotool ({ "type", "--delay", "60", "set" }));
    ASSERT_TRUE (w.waitFor ([&] { return editor.getAutocompletePopup() != nullptr && editor.getAutocompletePopup()->isShowing(); }));

    editor.repaint();
    w.frame->codeMap.repaint();
    quor::test::pumpMessages (200); // lets the peer paint before the capture
    const auto image = screenshot (w.frame->getScreenBounds());
    ASSERT_TRUE (image.isValid());

    const auto background = juce::Colour (TextEditor::backgroundColour);
    // Bounds relative to the frame are also positions in the image, since the capture is cropped
    // to the frame.
    const auto local = [&] (juce::Component& c) { return w.frame->getLocalArea (&c, c.getLocalBounds()); };
    const auto notBackground = [&] (juce::Colour c) { return ! isNearColour (c, background, 8); };

    EXPECT_GT (countPixels (image, local (w.frame->codeMap), notBackground), 500) << "map cells";

    auto* popup = editor.getAutocompletePopup();
    const auto popupArea = w.frame->getLocalArea (popup, popup->getLocalBounds());
    const auto caretRow = w.doc->getCellRect ({ 30, 0 }, 0).transformedBy (editor.getViewTransform());
    // One pixel of slack covers the popup's whole-number position against the row's fractional
    // one.
    EXPECT_GE ((float) popupArea.getY(), caretRow.getBottom() - 1.0f) << "the popup opens below the caret line";
    EXPECT_GT (countPixels (image, popupArea, notBackground), popupArea.getWidth() * popupArea.getHeight() / 2) << "popup";

    const auto breakpointRow = w.doc->getCellRect ({ 12, 0 }, 0).transformedBy (editor.getViewTransform()).toNearestInt();
    // Counts clearly reddish pixels, with red more than 30 above both green and blue, in the first
    // 20 pixels of the row, around the spot that was clicked. Grey line numbers have nearly equal
    // channels and do not count.
    EXPECT_GT (countPixels (image, { 0, breakpointRow.getY(), 20, breakpointRow.getHeight() },
                            [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30 && c.getRed() > c.getBlue() + 30; }), 0)
        << "the breakpoint symbol";
}

} // namespace mcl
