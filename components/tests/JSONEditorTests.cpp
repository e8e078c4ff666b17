// The JSON editor: its look and layout, the status bar that marks only later edits, F5 and
// "Apply" restoring the edited panel or calling the caller's functions, parse errors reported
// in a window with nothing changed, and an edited panel that went away.

#include "SettingsTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/floating_tiles/FloatingTile.h"
#include "components/panels/JSONEditor.h"
#include "core/main_controller/MainController.h"

#include <gtest/gtest.h>

namespace json_editor_tests
{
using namespace quor;

// Carries no modifier keys, which is the only form of F5 the editor accepts.
const juce::KeyPress f5 (juce::KeyPress::F5Key);

struct JSONEditorFixture : public ::testing::Test
{
    // The tile is built in the body, when all members exist. As mc is declared before tile, the
    // tile is destroyed before the controller it points to.
    JSONEditorFixture() { tile = std::make_unique<FloatingTile> (&mc, nullptr, juce::JSON::parse (R"({"Type":"Empty"})")); }

    // Asked for anew on each use, since setContent() can replace the panel and a stored pointer
    // would then dangle.
    FloatingTileContent* panel() { return tile->getCurrentFloatingPanel(); }

    /** Replaces the whole text as a user edit made after the first second. */
    void typeLater (JSONEditor& e, const juce::String& text)
    {
        // Has to come before the text changes: the editor judges an edit by the time since it
        // opened, and this moves that moment back instead of making the test wait.
        e.setOpenedMillisecondsAgo (JSONEditor::initialFillMilliseconds + 10);
        e.getDocument().replaceAllContent (text);
    }

    MainController mc;
    std::unique_ptr<FloatingTile> tile;
    test::AnsweredWindows windows;
};

TEST_F (JSONEditorFixture, APanelsEditorShowsItsJsonInTheEditorsLook)
{
    JSONEditor e (panel());
    EXPECT_EQ (e.getName(), "JSON Editor");
    EXPECT_TRUE (e.isEditable());
    // Both sides go through the same printer, so only the content counts and not the spacing of
    // the editor's text.
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (e.getText())), juce::JSON::toString (panel()->toDynamicObject()));
    EXPECT_FALSE (e.getDocument().getUndoManager().canUndo()) << "the initial text is no undo step";

    auto& ed = e.getEditor();
    EXPECT_EQ (ed.findColour (juce::CodeEditorComponent::backgroundColourId).getARGB(), 0xff262626u);
    EXPECT_EQ (ed.findColour (juce::CodeEditorComponent::lineNumberBackgroundId).getARGB(), 0xff363636u);
    EXPECT_EQ (ed.findColour (juce::CaretComponent::caretColourId).getARGB(), 0xffddddddu);
    EXPECT_EQ (ed.findColour (juce::ScrollBar::thumbColourId).getARGB(), 0x3dffffffu);
    EXPECT_EQ (ed.getFont().getHeight(), 17.0f);
    EXPECT_EQ (e.getApplyButton().findColour (juce::TextButton::buttonColourId).getARGB(), 0xa2616161u);

    struct Size { int w, h; juce::Rectangle<int> button, label, editor; };
    // The button is 50 x 24 in the bottom right corner, so at 400 x 300 it starts at 350, 276. At
    // width 40 it takes the whole row and leaves the label no width. At height 10 the row takes
    // everything and the editor gets height 0.
    const Size sizes[] = {
        { 400, 300, { 350, 276, 50, 24 }, { 0, 276, 350, 24 }, { 0, 0, 400, 276 } },
        { 40, 300, { 0, 276, 40, 24 }, { 0, 276, 0, 24 }, { 0, 0, 40, 276 } },
        { 200, 10, { 150, 0, 50, 10 }, { 0, 0, 150, 10 }, { 0, 0, 200, 0 } },
    };

    for (const auto& s : sizes)
    {
        e.setSize (s.w, s.h);
        EXPECT_EQ (e.getApplyButton().getBounds(), s.button) << s.w;
        EXPECT_EQ (e.getStatusLabel().getBounds(), s.label) << s.w;
        EXPECT_EQ (ed.getBounds(), s.editor) << s.w;
    }

    // The read-only forms.
    JSONEditor viewer (juce::JSON::parse (R"({"a": [1, 2.123456789123]})"));
    EXPECT_FALSE (viewer.isEditable());
    EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (viewer.getText())), juce::JSON::toString (juce::JSON::parse (R"({"a": [1, 2.123456789123]})")));
    EXPECT_TRUE (viewer.getText().contains ("\n")) << "over several lines";

    JavascriptTokeniser tokeniser;
    // The tokeniser is declared before the editor that receives its address, so it outlives it.
    JSONEditor preview ("var x = 1;", &tokeniser);
    EXPECT_EQ (preview.getName(), "External Script Preview");
    EXPECT_FALSE (preview.isEditable());
    EXPECT_EQ (preview.getText(), "var x = 1;");
}

TEST_F (JSONEditorFixture, OnlyEditsAfterTheFirstSecondMarkTheStatusBar)
{
    JSONEditor e (panel());
    // This edit falls into the first second after opening, so it counts as part of the initial
    // fill and leaves the bar unmarked.
    e.getDocument().insertText (0, " ");
    EXPECT_EQ (e.getStatusLabel().getText(), "");
    EXPECT_EQ (e.getStatusLabel().findColour (juce::Label::backgroundColourId).getARGB(), 0xff363636u);

    e.setOpenedMillisecondsAgo (JSONEditor::initialFillMilliseconds + 1);
    e.getDocument().deleteSection (0, 1);
    EXPECT_EQ (e.getStatusLabel().getText(), "Press F5 or Apply to apply the changes");
    EXPECT_EQ (e.getStatusLabel().findColour (juce::Label::backgroundColourId).getARGB(), 0x22ff0000u);
}

TEST_F (JSONEditorFixture, F5AndApplyRestoreThePanelAndBadJsonChangesNothing)
{
    JSONEditor e (panel());

    auto edited = juce::JSON::parse (e.getText());
    edited.getDynamicObject()->setProperty ("Title", "Renamed");
    typeLater (e, juce::JSON::toString (edited));

    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier, 0))) << "Ctrl+F5 is not ours";
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (panel()->getCustomTitle(), "");

    EXPECT_TRUE (e.keyPressed (f5));
    EXPECT_EQ (panel()->getCustomTitle(), "Renamed");

    edited.getDynamicObject()->setProperty ("Title", "Again");
    typeLater (e, juce::JSON::toString (edited));
    // triggerClick() only posts a message, so the click takes effect once the message loop runs.
    // That is why this case pumps, while F5 above applies before keyPressed() returns.
    e.getApplyButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return panel()->getCustomTitle() == "Again"; }, 5000));

    typeLater (e, "{ \"Title\": ");
    // The key counts as handled even though the text could not be parsed. Only a wrong modifier or
    // a panel that is gone makes keyPressed() return false.
    EXPECT_TRUE (e.keyPressed (f5));
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].title, "JSON Parser Error");
    EXPECT_EQ (windows.shown[0].icon, 3);
    EXPECT_TRUE (windows.shown[0].message.isNotEmpty());
    EXPECT_EQ (panel()->getCustomTitle(), "Again") << "the panel is untouched";
    EXPECT_EQ (e.getText(), "{ \"Title\": ") << "the text stays";
}

TEST_F (JSONEditorFixture, CallbacksTakeOverAndAGonePanelIsLeftAlone)
{
    JSONEditor e (panel());
    juce::Array<juce::var> applied;
    // Takes the place of the JSON reader, so the text need not be JSON at all. For "ok:42" the
    // callback receives the string "42", and a failure's message goes to the window unchanged.
    e.setParseFunction ([] (const juce::String& text, juce::var& result)
    {
        if (! text.startsWith ("ok:"))
            return juce::Result::fail ("expected ok:");

        result = text.substring (3);
        return juce::Result::ok();
    });
    e.setApplyCallback ([&] (const juce::var& v) { applied.add (v); });

    typeLater (e, "ok:42");
    EXPECT_TRUE (e.keyPressed (f5));
    EXPECT_EQ (applied, juce::Array<juce::var> ({ "42" }));
    EXPECT_EQ (panel()->getCustomTitle(), "") << "the callback path never touches the panel";

    typeLater (e, "nope");
    EXPECT_TRUE (e.keyPressed (f5));
    EXPECT_EQ (applied.size(), 1);
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].message, "expected ok:");

    // The edited panel goes while its editor is open: F5 is not taken and nothing happens.
    JSONEditor orphan (panel());
    // Setting the same type again still replaces the panel object, so the editor made above is
    // left without its target.
    tile->setContent (juce::JSON::parse (R"({"Type":"Empty"})"));
    typeLater (orphan, "{\"Title\": \"x\"}");
    EXPECT_FALSE (orphan.keyPressed (f5));
    EXPECT_EQ (windows.shown.size(), 1);
}

TEST_F (JSONEditorFixture, TenMegabytesOfTextOpenAndApplyWithAClearError)
{
    // Three characters repeated 3,500,000 times give 10,500,000 characters, and as JSON that many
    // opened arrays sit inside each other without one being closed.
    const auto huge = juce::String::repeatedString ("[1,", 3500000);
    // With parentheses this line would declare a function that takes a juce::var named huge. The
    // braces make it an object.
    JSONEditor e { juce::var (huge) };
    EXPECT_GT (e.getText().length(), 10000000);

    JSONEditor editable (panel());
    typeLater (editable, huge);
    EXPECT_TRUE (editable.keyPressed (f5));
    ASSERT_EQ (windows.shown.size(), 1);
    EXPECT_EQ (windows.shown[0].title, "JSON Parser Error");

    // The callback path's default reader refuses the depth too, before JUCE's reader sees it.
    editable.setApplyCallback ([] (const juce::var&) { FAIL() << "nothing to apply"; });
    EXPECT_TRUE (editable.keyPressed (f5));
    ASSERT_EQ (windows.shown.size(), 2);
    EXPECT_TRUE (windows.shown[1].message.isNotEmpty());
}

} // namespace json_editor_tests
