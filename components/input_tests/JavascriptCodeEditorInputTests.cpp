// The script code editor in a window on the test's own X display, typed into with xdotool:
// brackets pair and are typed over, Return closes the block, F4 comments the caret line, and
// the window shows the coloured text; Escape opens the completion list below the caret line,
// and a row picked with Down and Return lands in the document; a double-clicked word taken
// twice with Ctrl+D is typed into and backspaced in both places, then renamed in both by a paste
// and Delete, which the window shows.
#include "components/script_debug/JavascriptAutoCompletePopup.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ClipboardLock.h"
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

/** A tab-indenting editor on a line-feed document, in a window of its own that has the focus. */
struct EditorOnScreen
{
    explicit EditorOnScreen (const juce::String& text)
    {
        doc.setNewLineCharacters ("\n");
        doc.replaceAllContent (text);
        editor.setTabSize (4, false);
        editor.setBounds (100, 100, 500, 300);
    }

    ~EditorOnScreen() { editor.removeFromDesktop(); }

    /** Shows the window and gives the editor the keyboard focus, through the X server too. */
    bool show()
    {
        editor.addToDesktop (0);
        editor.setVisible (true);

        if (! test::pumpUntil ([&] { return editor.isShowing() && editor.getPeer() != nullptr; }, 30000))
            return false;

        const auto handle = juce::String ((juce::pointer_sized_uint) editor.getPeer()->getNativeHandle());

        if (! test::runTool ({ "xdotool", "windowfocus", "--sync", handle }))
            return false;

        editor.grabKeyboardFocus();
        return test::pumpUntil ([&] { return editor.hasKeyboardFocus (true) && holder.focusChanges > 0; }, 10000);
    }

    juce::CodeDocument doc;
    JavascriptTokeniser tokeniser;
    FocusHolder holder;
    JavascriptCodeEditor editor { doc, &tokeniser, &holder, "onInit" };
};

TEST (JavascriptCodeEditorOnScreen, TypedBracketsReturnAndF4ChangeTheDocument)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    EditorOnScreen onScreen ({});
    ASSERT_TRUE (onScreen.show());
    auto& doc = onScreen.doc;
    auto& editor = onScreen.editor;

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

/** A documentation tree of one class, and a large code font. */
struct DocumentedHolder : public ApiProviderBase::Holder
{
    struct NoEntries : public ApiProviderBase
    {
        int getEntryCount() const override { return 0; }
        DebugInformationBase::Ptr getEntry (int) override { return nullptr; }
    };

    ApiProviderBase* getProvider() override { return &provider; }
    int getEditorFontSize() const override { return 22; }

    juce::ValueTree getApiDocumentation() override
    {
        juce::ValueTree docs ("Api"), synth ("Synth");
        synth.appendChild (juce::ValueTree ("method", { { "name", "addNoteOn" }, { "arguments", "(int channel, int note)" } }), nullptr);
        synth.appendChild (juce::ValueTree ("method", { { "name", "getNumPressedKeys" }, { "arguments", "()" } }), nullptr);
        docs.appendChild (synth, nullptr);
        return docs;
    }

    NoEntries provider;
};

/** Whether the image holds a pixel within a small distance of the colour in the row band. */
bool findsColourInRows (const juce::Image& image, juce::Colour colour, int top, int bottom)
{
    for (int y = juce::jmax (0, top); y < juce::jmin (bottom, image.getHeight()); ++y)
        for (int x = JavascriptCodeEditor::gutterWidth + 5; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                    + std::abs (p.getBlue() - colour.getBlue()) < 30)
                return true;
        }

    return false;
}

TEST (JavascriptCodeEditorOnScreen, CompletionListPicksARowWithDownAndReturn)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    juce::CodeDocument doc;
    doc.setNewLineCharacters ("\n");
    doc.replaceAllContent ("// note\nvar s = \"text\";\n");
    JavascriptTokeniser tokeniser;
    DocumentedHolder holder;
    juce::Component window;
    JavascriptCodeEditor editor (doc, &tokeniser, &holder, "onInit");
    editor.setTabSize (4, false);
    window.setBounds (100, 100, 700, 500);
    editor.setBounds (0, 0, 700, 500);
    window.addAndMakeVisible (editor);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.isShowing() && window.getPeer() != nullptr; }, 30000));

    const auto handle = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (test::runTool ({ "xdotool", "windowfocus", "--sync", handle }));
    editor.moveCaretTo ({ doc, doc.getNumCharacters() }, false);
    editor.grabKeyboardFocus();
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.hasKeyboardFocus (true); }, 10000));

    // Escape opens the list for the empty token; "Synth." rebuilds it to the class's methods.
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Escape" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getAutocompletePopup() != nullptr; }, 10000));
    ASSERT_TRUE (test::runTool ({ "xdotool", "type", "--delay", "40", "Synth." }));
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        auto* p = editor.getAutocompletePopup();
        return doc.getLine (2) == "Synth." && p != nullptr && p->getCurrentText() == "Synth." && p->getNumRows() == 2;
    }, 10000)) << doc.getAllContent();

    auto* popup = editor.getAutocompletePopup();
    ASSERT_EQ (popup->getParentComponent(), &window);

    // The list lies below the caret line, and the screen shows its grey body there.
    const auto caretLine = editor.getCharacterBounds ({ doc, 2, 0 });
    EXPECT_GE (popup->getY(), caretLine.getBottom());
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (window.getScreenBounds());
        return shot.isValid()
               && shot.getPixelAt (popup->getX() + 5, popup->getBottom() - 2) == juce::Colour (0xffbbbbbb);
    }, 10000));

    // The scheme's comment, keyword and string colours are at their tokens' lines.
    const auto scheme = tokeniser.getDefaultColourScheme();
    const auto colourOf = [&] (const char* name)
    {
        for (const auto& t : scheme.types)
            if (t.name == name)
                return t.colour;

        return juce::Colour();
    };

    const auto lineHeight = editor.getLineHeight();
    EXPECT_TRUE (findsColourInRows (shot, colourOf ("Comment"), 0, lineHeight));
    EXPECT_TRUE (findsColourInRows (shot, colourOf ("Keyword"), lineHeight, 2 * lineHeight));
    EXPECT_TRUE (findsColourInRows (shot, colourOf ("String"), lineHeight, 2 * lineHeight));
    EXPECT_FALSE (findsColourInRows (shot, colourOf ("String"), 0, lineHeight));

    // Down selects the first row; Return inserts it and selects its argument list.
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Down" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getAutocompletePopup() != nullptr && editor.getAutocompletePopup()->getSelectedIndex() == 0; }, 10000));
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getAutocompletePopup() == nullptr && doc.getLine (2) == "Synth.addNoteOn(int channel, int note)"; }, 10000))
        << doc.getAllContent();
    EXPECT_EQ (editor.getTextInRange (editor.getHighlightedRegion()), "int channel, int note");

    window.removeFromDesktop();
}

TEST (JavascriptCodeEditorOnScreen, CtrlDTwiceOnADoubleClickedWordTypesAndBackspacesInBothOccurrences)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::ClipboardLock lock;
    EditorOnScreen onScreen ("var gain = 1;\ngain = gain * 2;\n");
    ASSERT_TRUE (onScreen.show());
    auto& doc = onScreen.doc;
    auto& editor = onScreen.editor;

    // A double click on the first "gain" selects it; Ctrl+D takes it, Ctrl+D again the next one.
    const auto word = editor.getCharacterBounds ({ doc, 0, 5 }).getCentre();
    const auto p = editor.localPointToGlobal (word);
    ASSERT_TRUE (test::runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y), "click", "--repeat", "2", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getHighlightedRegion() == juce::Range<int> (4, 8); }, 10000))
        << editor.getHighlightedRegion().getStart() << "-" << editor.getHighlightedRegion().getEnd();
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "ctrl+d", "ctrl+d" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getMultiSelection().size() == 2; }, 10000));

    // xdotool types the letters, then presses Backspace: the text after each.
    const auto typeThenBackspace = [&] (const char* letters, const char* typed, const char* backspaced)
    {
        ASSERT_TRUE (test::runTool ({ "xdotool", "type", "--delay", "40", letters }));
        ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == typed; }, 10000)) << doc.getAllContent();
        ASSERT_TRUE (test::runTool ({ "xdotool", "key", "BackSpace" }));
        ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == backspaced; }, 10000)) << doc.getAllContent();
    };

    // Ctrl+D left the caret at the word's start: typed letters land before both words, and
    // Backspace takes the last one back from both.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getCaretPos().getPosition() == 4; }, 10000));
    typeThenBackspace ("xy", "var xygain = 1;\nxygain = gain * 2;\n", "var xgain = 1;\nxgain = gain * 2;\n");
    ASSERT_FALSE (HasFatalFailure());

    // From the first word's end a letter lands at the end of both; Backspace takes it from both.
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Right", "Right", "Right", "Right" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getCaretPos().getPosition() == 9; }, 10000));
    typeThenBackspace ("L", "var xgainL = 1;\nxgainL = gain * 2;\n", "var xgain = 1;\nxgain = gain * 2;\n");
    ASSERT_FALSE (HasFatalFailure());

    // Back at the words' start, Ctrl+V puts the clipboard's word before both, five Deletes take
    // "xgain" out of both: the two are renamed, the third "gain" (not taken) is not.
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Left", "Left", "Left", "Left", "Left" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return editor.getCaretPos().getPosition() == 4; }, 10000));
    juce::SystemClipboard::copyTextToClipboard ("level");
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "ctrl+v" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == "var levelxgain = 1;\nlevelxgain = gain * 2;\n"; }, 10000))
        << doc.getAllContent();
    ASSERT_TRUE (test::runTool ({ "xdotool", "key", "Delete", "Delete", "Delete", "Delete", "Delete" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return doc.getAllContent() == "var level = 1;\nlevel = gain * 2;\n"; }, 10000))
        << doc.getAllContent();
    ASSERT_EQ (editor.getMultiSelection(), juce::Array<juce::Range<int>> (juce::Range<int> (4, 9), juce::Range<int> (15, 20)));

    // The window marks both renamed words over their five characters and no further, and the
    // third "gain" not at all, and shows the second line as the editor paints the document. The
    // box is the ranges' translucent green over the background; its count is taken over a
    // character's cell, where the letter covers a part.
    const auto boxColour = editor.findColour (juce::CodeEditorComponent::backgroundColourId).overlaidWith (juce::Colour (0x66008000));
    const auto boxPixelsAt = [&] (const juce::Image& shot, int line, int column)
    {
        const auto cell = editor.getCharacterBounds ({ doc, line, column }).reduced (2, 1);
        int n = 0;

        for (int y = cell.getY(); y < cell.getBottom(); ++y)
            for (int x = cell.getX(); x < cell.getRight(); ++x)
            {
                const auto c = shot.getPixelAt (x, y);

                if (std::abs (c.getRed() - boxColour.getRed()) + std::abs (c.getGreen() - boxColour.getGreen())
                        + std::abs (c.getBlue() - boxColour.getBlue()) < 30)
                    ++n;
            }

        return std::pair<int, int> (n, cell.getWidth() * cell.getHeight());
    };

    juce::String seen;
    EXPECT_TRUE (test::screenShowsWithin (editor, editor.getScreenBounds(), [&] (const juce::Image& image)
    {
        seen = {};
        bool shows = true;

        // Both words' first and fifth characters, then the third "gain" and the column after
        // the first word.
        for (const auto [line, column, boxed] : { std::tuple (0, 4, true), std::tuple (0, 8, true), std::tuple (1, 0, true),
                                                   std::tuple (1, 4, true), std::tuple (1, 8, false), std::tuple (0, 9, false) })
        {
            const auto [n, area] = boxPixelsAt (image, line, column);
            seen << line << ":" << column << "=" << n << "/" << area << " ";
            shows = shows && (boxed ? n * 3 > area : n == 0);
        }

        // The second line as the editor paints its document (the caret, which blinks, is on
        // the first).
        const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), false);
        const auto line = editor.getCharacterBounds ({ doc, 1, 0 }).getY();
        int differing = 0;

        for (int y = line; y < line + editor.getLineHeight(); ++y)
            for (int x = JavascriptCodeEditor::gutterWidth; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != painted.getPixelAt (x, y))
                    ++differing;

        seen << "second line: " << differing << " pixels differ";
        return shows && differing == 0;
    }, 10000)) << seen;
}
} // namespace
} // namespace quor
