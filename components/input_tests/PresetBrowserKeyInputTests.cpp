// The preset browser driven by xdotool on the test's X display: a name typed into the
// dialog and confirmed with Return, a delete confirmed with Return, a search typed into the
// search bar; each checked on the disk and in the lists.
#include "components/presets/PresetBrowser.h"
#include "components/presets/PresetBrowserFiles.h"
#include "components/tests/PresetBrowserTestSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PointerMove.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;

// Puts a real preset browser on the desktop over a bank that holds two presets, and drives it with
// xdotool. Every step returns false as soon as a wait runs out or a tool call fails, so a test can
// assert on it and stop where the sequence broke. Call show() first: the other steps need a window
// with a peer and a position on the display.
struct BrowserOnScreen
{
    BrowserOnScreen()
    {
        // Both presets are on the disk before the browser is made, so each test starts from the
        // same two rows, Lead and Pad.
        lead = engine.write ("Bank/Cat/Lead.preset", 0.25);
        pad = engine.write ("Bank/Cat/Pad.preset", 0.5);
        browser = test::makePresetBrowser (engine.mc);
        browser->setTopLeftPosition (60, 60);
        browser->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        browser->setVisible (true);
    }

    ~BrowserOnScreen() { browser->removeFromDesktop(); }

    // The first move guarantees that the second is a real movement, wherever an earlier test left
    // the pointer. It ends at 10, 10, outside the browser, whose corner is at 60, 60.
    bool show()
    {
        return test::pumpUntil ([&] { return browser->isShowing() && browser->getPeer() != nullptr; }, 30000)
               && xdotool ({ "mousemove", "0", "0" }) && xdotool ({ "mousemove", "--sync", "10", "10" });
    }

    /** Without a window manager the window gets the keys once it has the X focus. */
    bool focusWindow()
    {
        return xdotool ({ "windowfocus", "--sync", juce::String ((juce::pointer_sized_uint) browser->getPeer()->getNativeHandle()) });
    }

    // The move and the click go into one xdotool call, so the press follows the move with nothing
    // in between.
    bool clickAt (juce::Component& c, juce::Point<int> p)
    {
        auto args = test::pointerTo (c, p.x, p.y);
        args.addArray ({ "click", "1" });
        return xdotool (args);
    }

    bool click (juce::Component& c) { return clickAt (c, c.getLocalBounds().getCentre()); }

    /** Clicks the button that opens a name dialog, waits for its name field, puts the typed
        name in place of the pre-entered one and presses the key. */
    bool typeNameAndPress (juce::Button& opener, const juce::String& name, const juce::String& key)
    {
        // The label is held by reference, but its editor is asked for anew at each use: a JUCE
        // label creates the editor when editing starts and deletes it when editing ends, so a kept
        // pointer could dangle.
        auto& label = browser->getModalWindow().getInputLabel();
        const auto editor = [&label] { return label.getCurrentTextEditor(); };

        // The order matters: the window takes the focus only once the editor is open, ctrl+a
        // selects the pre-entered name so that typing replaces it, and the key waits until the
        // editor holds the whole name, since xdotool can return before the typed keys are handled.
        // True means only that the key was sent; its effect is for the caller to check.
        return test::pumpUntil ([&] { return opener.isShowing(); }, 10000) && click (opener)
               && test::pumpUntil ([&] { return label.isShowing() && editor() != nullptr; }, 10000) && focusWindow()
               && test::pumpUntil ([&] { return editor() != nullptr && editor()->hasKeyboardFocus (false); }, 10000)
               && xdotool ({ "key", "ctrl+a" }) && xdotool ({ "type", "--delay", "40", name })
               && test::pumpUntil ([&] { return editor() != nullptr && editor()->getText() == name; }, 10000)
               && xdotool ({ "key", key });
    }

    // Waits for the file to be listed before looking up its row, so a column that is still being
    // filled after the click in the column before it is no problem. The row is not scrolled to, so
    // it has to be in view.
    bool clickRow (int column, const juce::File& f)
    {
        auto& col = browser->getColumn (column);

        if (! test::pumpUntil ([&] { return col.getModel().indexOf (f) >= 0; }, 20000))
            return false;

        auto& list = col.getListBox();
        const int row = col.getModel().indexOf (f);
        // With true, the row's position is relative to the list box itself, as clickAt expects.
        return clickAt (list, list.getRowPosition (row, true).getCentre())
               && test::pumpUntil ([&] { return list.getSelectedRow() == row; }, 10000);
    }

    // Names in the order the column lists them, without extensions, so a whole column compares as
    // one string: "Fresh|Lead|Pad".
    juce::StringArray rows (int column)
    {
        juce::StringArray s;

        for (const auto& f : browser->getColumn (column).getModel().getEntries())
            s.add (f.getFileNameWithoutExtension());

        return s;
    }

    // Declared before the browser and so destroyed after it: the browser is built on this engine's
    // controller.
    test::PresetEngine engine;
    test::AnsweredDialogs dialogs;
    std::unique_ptr<PresetBrowser> browser;
    juce::File lead, pad;
};

TEST (PresetBrowserKeys, ANameTypedIntoTheDialogAndReturnAddsThePresetAndADeleteIsConfirmedWithReturn)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    BrowserOnScreen s;
    ASSERT_TRUE (s.show());
    ASSERT_TRUE (s.clickRow (0, s.engine.root.getChildFile ("Bank")));
    ASSERT_TRUE (s.clickRow (1, s.engine.root.getChildFile ("Bank/Cat")));
    ASSERT_TRUE (s.clickRow (2, s.lead));
    // With Lead known to be loaded, the later check that Fresh is loaded proves a change.
    ASSERT_TRUE (test::pumpUntil ([&] { return s.engine.mc.getUserPresetHandler().getCurrentlyLoadedFile() == s.lead; }, 20000));

    // Add: the typed name replaces the pre-entered "New Preset".
    auto& dialog = s.browser->getModalWindow();
    ASSERT_TRUE (s.typeNameAndPress (s.browser->getColumn (2).getAddButton(), "Fresh", "Return"));

    const auto fresh = s.engine.root.getChildFile ("Bank/Cat/Fresh.preset");
    EXPECT_TRUE (test::pumpUntil ([&] { return fresh.existsAsFile(); }, 10000)) << "dialog still showing: " << (int) dialog.isVisible();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! dialog.isVisible(); }, 10000));
    EXPECT_TRUE (test::pumpUntil ([&] { return s.rows (2).joinIntoString ("|") == "Fresh|Lead|Pad"; }, 10000)) << s.rows (2).joinIntoString ("|");
    EXPECT_EQ (s.engine.mc.getUserPresetHandler().getCurrentlyLoadedFile(), fresh);

    // Delete: the row's preset after a Return, not the loaded one.
    ASSERT_TRUE (s.clickRow (2, s.pad));
    auto& del = s.browser->getColumn (2).getDeleteButton();
    ASSERT_TRUE (test::pumpUntil ([&] { return del.isShowing(); }, 10000));
    ASSERT_TRUE (s.click (del));
    // The same dialog served the add before, so its being visible is not enough; its action must
    // be the delete.
    ASSERT_TRUE (test::pumpUntil ([&] { return dialog.isShowing() && dialog.getCurrentAction().action == PresetBrowser::DialogAction::Delete; }, 10000));
    EXPECT_EQ (dialog.getCurrentAction().sourceFile, s.pad);
    ASSERT_TRUE (s.focusWindow());
    // There is no name field to wait for here; true also accepts focus on a child of the dialog.
    ASSERT_TRUE (test::pumpUntil ([&] { return dialog.hasKeyboardFocus (true); }, 10000));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    EXPECT_TRUE (test::pumpUntil ([&] { return ! s.pad.exists(); }, 10000));
    EXPECT_TRUE (s.lead.existsAsFile());
    EXPECT_TRUE (fresh.existsAsFile());
    EXPECT_TRUE (test::pumpUntil ([&] { return s.rows (2).joinIntoString ("|") == "Fresh|Lead"; }, 10000)) << s.rows (2).joinIntoString ("|");

    // Search: the typed text, once entered, filters the preset column.
    auto& search = s.browser->getSearchBar().getLabel();
    ASSERT_TRUE (s.click (search));
    ASSERT_TRUE (s.focusWindow());
    ASSERT_TRUE (test::pumpUntil ([&] { return search.getCurrentTextEditor() != nullptr && search.getCurrentTextEditor()->hasKeyboardFocus (false); }, 10000));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "fre" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    // "fre" finds "Fresh" despite the capital and leaves Lead out.
    EXPECT_TRUE (test::pumpUntil ([&] { return s.rows (2).joinIntoString ("|") == "Fresh"; }, 10000)) << s.rows (2).joinIntoString ("|");
}
// Fault mended: Return in the dialog's name field only ended the edit; the dialog stayed open
// and nothing was added or renamed until OK was clicked (Escape, likewise, left it open).
TEST (PresetBrowserKeys, ReturnInEveryNameDialogDoesWhatOKDoesAndEscapeWhatCancelDoes)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    enum class Button { add, rename };

    struct Case
    {
        const char* what;
        int column;
        Button button;
        const char* made;  ///< what a Return makes, from the preset folder
        const char* gone;  ///< what a Return renames away, or nothing
    };

    // The renamed folders are checked through Pad.preset inside them, which shows that the
    // contents moved along.
    const Case cases[] = {
        { "add a bank", 0, Button::add, "Typed", nullptr },
        { "add a category", 1, Button::add, "Bank/Typed", nullptr },
        { "add a preset", 2, Button::add, "Bank/Cat/Typed.preset", nullptr },
        { "rename a bank", 0, Button::rename, "Typed/Cat/Pad.preset", "Bank" },
        { "rename a category", 1, Button::rename, "Bank/Typed/Pad.preset", "Bank/Cat" },
        { "rename a preset", 2, Button::rename, "Bank/Cat/Typed.preset", "Bank/Cat/Pad.preset" },
    };

    for (const auto& c : cases)
    {
        // Each key gets its own engine and browser, so what a Return made cannot satisfy or spoil
        // another run.
        for (const auto* key : { "Escape", "Return" })
        {
            SCOPED_TRACE (juce::String (c.what) + ", " + key);
            BrowserOnScreen s;
            ASSERT_TRUE (s.show());
            ASSERT_TRUE (s.clickRow (0, s.engine.root.getChildFile ("Bank")));
            ASSERT_TRUE (s.clickRow (1, s.engine.root.getChildFile ("Bank/Cat")));
            ASSERT_TRUE (s.clickRow (2, s.pad));

            const juce::File rows[] = { s.engine.root.getChildFile ("Bank"), s.engine.root.getChildFile ("Bank/Cat"), s.pad };
            auto& column = s.browser->getColumn (c.column);

            // The clicks above end on Pad in column 2; renaming a bank or category needs a last
            // click on that row in its own column.
            if (c.button == Button::rename)
            {
                ASSERT_TRUE (s.clickRow (c.column, rows[c.column]));
            }

            auto& button = c.button == Button::add ? column.getAddButton() : column.getRenameButton();
            ASSERT_TRUE (s.typeNameAndPress (button, "Typed", key));
            auto& dialog = s.browser->getModalWindow();

            EXPECT_TRUE (test::pumpUntil ([&] { return ! dialog.isVisible(); }, 10000)) << "the dialog closes";
            const bool confirmed = juce::String (key) == "Return";
            const auto made = s.engine.root.getChildFile (c.made);
            // A Return gets up to 10 seconds to make the file. Escape gets no waiting time, as the
            // dialog has already closed and nothing may appear.
            EXPECT_EQ (test::pumpUntil ([&] { return made.exists(); }, confirmed ? 10000 : 0), confirmed);

            if (c.gone != nullptr)
            {
                // Checked without a wait, after the new name has been looked for: gone after
                // Return, still there after Escape.
                EXPECT_EQ (s.engine.root.getChildFile (c.gone).exists(), ! confirmed);
            }

            // Lead and Pad make 2. Only a confirmed new preset makes 3; a rename keeps the count,
            // and a new bank or category adds no preset.
            const bool addsAPreset = confirmed && c.button == Button::add && c.column == 2;
            EXPECT_EQ (PresetBrowserFiles::findAllPresets (s.engine.root).size(), addsAPreset ? 3 : 2) << "no preset is lost";
        }
    }
}
} // namespace
} // namespace quor
