// The script code editor in a window on the test's own X display, typed into with xdotool:
// brackets pair and are typed over, Return closes the block, F4 comments the caret line, and
// the window shows the coloured text.
#include "components/script_debug/JavascriptCodeEditor.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
struct FocusHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProvider() override { return nullptr; }
    void editorFocusChanged (juce::Component*, juce::CodeDocument::Position) override { ++focusChanges; }
    int focusChanges = 0;
};

TEST (JavascriptCodeEditorOnScreen, TypedBracketsReturnAndF4ChangeTheDocument)
{
    if (! test::hasDisplay() || ! test::isProgramAvailable ({ "xdotool", "version" }) || ! test::isProgramAvailable ({ "import", "-version" }))
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    juce::CodeDocument doc;
    doc.setNewLineCharacters ("\n");
    JavascriptTokeniser tokeniser;
    FocusHolder holder;
    JavascriptCodeEditor editor (doc, &tokeniser, &holder, "onInit");
    editor.setTabSize (4, false);
    editor.setBounds (100, 100, 500, 300);
    editor.addToDesktop (0);
    editor.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }, 30000));

    const auto handle = juce::String ((juce::pointer_sized_uint) editor.getPeer()->getNativeHandle());
    ASSERT_TRUE (test::runTool ({ "xdotool", "windowfocus", "--sync", handle }));
    editor.grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.hasKeyboardFocus (true) && holder.focusChanges > 0; }, 10000));

    // "(" pairs, ")" types over the closer, Return after the only open brace closes the block.
    ASSERT_TRUE (test::runTool ({ "xdotool", "type", "--delay", "40", "if (a) {" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == "if (a) {"; }, 10000)) << doc.getAllContent();
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == "if (a) {\n\t\n}"; }, 10000)) << doc.getAllContent();
    ASSERT_TRUE (test::runTool ({ "xdotool", "type", "--delay", "40", "Console.print(x);" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == "if (a) {\n\tConsole.print(x);\n}"; }, 10000))
        << doc.getAllContent();
    EXPECT_EQ (editor.getCaretPos().getLineNumber(), 1);

    // F4 comments the caret line at its first non-blank character, and brings it back.
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "F4" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getLine (1) == "\t//Console.print(x);\n"; }, 10000)) << doc.getAllContent();

    // The window shows the text: many pixels of the first two lines differ from the background.
    const auto background = editor.findColour (juce::CodeEditorComponent::backgroundColourId);
    const auto lineHeight = editor.getLineHeight();
    juce::Image screen;
    int textPixels = 0;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        screen = test::grabScreen (editor.getScreenBounds().withHeight (lineHeight * 2));
        textPixels = 0;

        if (! screen.isValid())
            return false;

        for (int y = 0; y < screen.getHeight(); ++y)
            for (int x = JavascriptCodeEditor::gutterWidth + 5; x < screen.getWidth(); ++x)
                if (std::abs (screen.getPixelAt (x, y).getBrightness() - background.getBrightness()) > 0.15f)
                    ++textPixels;

        return textPixels > 200;
    }, 10000)) << textPixels;

    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "F4" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getLine (1) == "\tConsole.print(x);\n"; }, 10000)) << doc.getAllContent();

    editor.removeFromDesktop();
}
} // namespace
} // namespace quor
