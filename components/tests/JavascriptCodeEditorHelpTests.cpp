// The script editor's help around the text: hover texts from the provider and their box, the
// "//!" bookmarks of the context menu with the holder's items, and drops that replace a
// named JSON block.
#include "components/script_debug/JavascriptCodeEditor.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace quor::javascript_editor_help_tests
{
// Gives a hover text for the token "level" only and builds it from the current value on each call,
// so a changed value reaches the editor only if it asks again.
struct HoverProvider : public ApiProviderBase
{
    int getEntryCount() const override { return 0; }
    DebugInformationBase::Ptr getEntry (int) override { return nullptr; }

    juce::String getHoverText (const juce::String& token) override
    {
        // Counted before the token is looked at, so requests that end in an empty text count as
        // well.
        ++asked;
        return token == "level" ? "int level: " + juce::String (value) : juce::String();
    }

    int value = 5, asked = 0;
};

// Notes each menu result the editor offers it, but claims only the one equal to takenId. With the
// initial -1 it claims none of the bookmark ids, and the editor handles them itself.
struct MenuHolder : public ApiProviderBase::Holder
{
    ApiProviderBase* getProvider() override { return &provider; }

    void addEditorMenuItems (juce::PopupMenu& m, JavascriptCodeEditor*, const juce::MouseEvent&) override
    {
        m.addItem (777, "Holder item");
    }

    bool performEditorMenuAction (int result, JavascriptCodeEditor*) override
    {
        performed.add (result);
        return result == takenId;
    }

    HoverProvider provider;
    juce::Array<int> performed;
    int takenId = -1;
};

// The editor is declared last and so destroyed first, while the document, tokeniser and holder it
// was built with still exist.
struct Rig
{
    explicit Rig (const juce::String& text)
    {
        // A JUCE document starts with "\r\n" as its line break; the tests compare text with "\n".
        doc.setNewLineCharacters ("\n");
        doc.replaceAllContent (text);
        editor = std::make_unique<JavascriptCodeEditor> (doc, &tokeniser, &holder, juce::Identifier ("onInit"));
        editor->setBounds (0, 0, 500, 300);
    }

    // The editor is both the event's component and its originator, so the point is in the editor's
    // own coordinates. No button is down, and the press position equals the current one.
    juce::MouseEvent mouseAt (juce::Point<int> p)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 editor.get(), editor.get(), now, p.toFloat(), now, 0, false };
    }

    /** The middle of a character of the document. */
    juce::Point<int> pointAt (int index) { return editor->getCharacterBounds ({ doc, index }).getCentre(); }

    juce::CodeDocument doc;
    JavascriptTokeniser tokeniser;
    MenuHolder holder;
    std::unique_ptr<JavascriptCodeEditor> editor;
};

TEST (JavascriptCodeEditorHelp, HoverTextFollowsTheTokenAndItsValue)
{
    Rig r ("x = level;\ny = other;");
    // Index 6 is the "v" of "level", well inside the token.
    const auto over = r.pointAt (6);
    r.editor->mouseMove (r.mouseAt (over));
    // The text is still empty right after the move: the answer arrives only once messages are
    // pumped, hence the wait below.
    EXPECT_TRUE (r.editor->getTooltipText().isEmpty());
    ASSERT_TRUE (test::pumpUntil ([&] { return r.editor->getTooltipText() == "int level: 5"; }, 5000));
    EXPECT_EQ (r.editor->getTooltipPosition(), over);

    // The box: centred on the mouse, its top one line below the mouse's line, plus 5.
    const auto box = r.editor->getTooltipBox();
    const auto lineHeight = r.editor->getLineHeight();
    EXPECT_NEAR (box.getCentreX(), over.x, 1);
    // The integer division snaps the mouse to the top of its line. With a line height of 20 and y
    // = 30 that is 1 * 20, and 20 + 5 more puts the box at 45.
    EXPECT_EQ (box.getY(), (over.y / lineHeight) * lineHeight + lineHeight + 5);
    EXPECT_GT (box.getWidth(), 20);

    // It is drawn over the text in its grey.
    const auto image = r.editor->createComponentSnapshot (r.editor->getLocalBounds());
    const auto background = r.editor->findColour (juce::CodeEditorComponent::backgroundColourId);
    // The grey has alpha 0xee, so it is not quite opaque: the expected pixel is the blend with the
    // background, compared with a small tolerance for rounding.
    const auto expected = background.overlaidWith (juce::Colour (0xeeaaaaaa));
    const auto seen = image.getPixelAt (box.getX() + 3, box.getCentreY());
    EXPECT_NEAR (seen.getRed(), expected.getRed(), 4);
    EXPECT_NEAR (seen.getGreen(), expected.getGreen(), 4);

    // While the mouse rests the value is asked again.
    r.holder.provider.value = 6;
    ASSERT_TRUE (test::pumpUntil ([&] { return r.editor->getTooltipText() == "int level: 6"; }, 5000));

    // A token without a hover text clears the box at once, and is asked once only.
    r.editor->mouseMove (r.mouseAt (r.pointAt (15)));
    EXPECT_TRUE (r.editor->getTooltipText().isEmpty());
    EXPECT_TRUE (r.editor->getTooltipBox().isEmpty());
    // Read before any message is pumped, so the request for "other" still lies ahead and shows up
    // as exactly one more.
    const auto askedBefore = r.holder.provider.asked;
    ASSERT_TRUE (test::pumpUntil ([&] { return ! r.editor->isAskingForHoverText(); }, 5000));
    EXPECT_EQ (r.holder.provider.asked, askedBefore + 1);
    EXPECT_TRUE (r.editor->getTooltipText().isEmpty());
}

struct MenuLine
{
    int id;
    juce::String text;
    bool header, separator;
};

// Flattens the top level of the menu into plain values; next() has to succeed before getItem() may
// be read.
juce::Array<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    juce::Array<MenuLine> lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.add ({ item.itemID, item.text, item.isSectionHeader, item.isSeparator });
    }

    return lines;
}

TEST (JavascriptCodeEditorHelp, ContextMenuListsBookmarksThenTheEditItemsThenTheHolders)
{
    Rig r ("//! Section one\nx = 1;\n  //!== Two_Parts --\n// plain comment\n");
    juce::PopupMenu menu;
    const auto e = r.mouseAt ({ 100, 10 });
    r.editor->addPopupMenuItems (menu, &e);
    const auto lines = linesOf (menu);

    // Header, two bookmarks, separator, Cut and the holder's item make six at the least.
    ASSERT_GE (lines.size(), 6);
    EXPECT_TRUE (lines[0].header);
    EXPECT_EQ (lines[0].text, "Code Bookmarks");
    EXPECT_EQ (lines[1].id, JavascriptCodeEditor::bookmarkIdOffset);
    EXPECT_EQ (lines[1].text, " Section one");
    EXPECT_EQ (lines[2].id, JavascriptCodeEditor::bookmarkIdOffset + 1);
    // The expected text is the whole line without its "/", "!", "=", "_" and "-": two spaces of
    // indent and the one before "Two" make three, and the space before the dashes stays.
    EXPECT_EQ (lines[2].text, "   TwoParts ");
    EXPECT_TRUE (lines[3].separator);
    EXPECT_EQ (lines[4].text, "Cut");
    EXPECT_EQ (lines.getLast().id, 777);

    // A bookmark moves the caret to its line, unless the holder takes the id first.
    r.editor->performPopupMenuAction (JavascriptCodeEditor::bookmarkIdOffset + 1);
    EXPECT_EQ (r.editor->getCaretPos().getLineNumber(), 2);
    r.holder.takenId = JavascriptCodeEditor::bookmarkIdOffset;
    r.editor->performPopupMenuAction (JavascriptCodeEditor::bookmarkIdOffset);
    EXPECT_EQ (r.editor->getCaretPos().getLineNumber(), 2);
    // The first id is listed although the holder declined it, so the holder is asked before the
    // editor acts.
    EXPECT_EQ (r.holder.performed, juce::Array<int> ({ JavascriptCodeEditor::bookmarkIdOffset + 1, JavascriptCodeEditor::bookmarkIdOffset }));

    // Without bookmarks only the header comes before the edit items.
    Rig plain ("x = 1;\n");
    juce::PopupMenu second;
    plain.editor->addPopupMenuItems (second, &e);
    const auto plainLines = linesOf (second);
    EXPECT_TRUE (plainLines[0].header);
    EXPECT_EQ (plainLines[1].text, "Cut");
}

TEST (JavascriptCodeEditorHelp, DropsReplaceTheNamedJsonBlockOrLandAtTheCaret)
{
    const juce::String script = "var a = 1;\n// [JSON Panel]\n{\"x\": 1}\n// [/JSON Panel]\nvar b = 2;\n";
    // No line break follows the closing marker, so the one in the script has to survive the
    // replacement.
    const juce::String newBlock = "// [JSON Panel]\n{\"x\": 2}\n// [/JSON Panel]";

    using SD = juce::DragAndDropTarget::SourceDetails;
    // A drag carries an array of two strings, the text and the block's name; three numbers or a
    // bare string are refused below.
    const auto details = [] (const juce::String& text, const juce::String& name, juce::Point<int> p = {})
    { return SD (juce::Array<juce::var> { text, name }, nullptr, p); };

    {
        Rig r (script);
        EXPECT_TRUE (r.editor->isInterestedInDragSource (details (newBlock, "Panel")));
        EXPECT_FALSE (r.editor->isInterestedInDragSource (SD (juce::Array<juce::var> { 1, 2, 3 }, nullptr, {})));
        EXPECT_FALSE (r.editor->isInterestedInDragSource (SD ("text", nullptr, {})));

        r.editor->itemDragEnter (details (newBlock, "Panel"));
        // State 1 means that the named block was found on entering, state 2 further down that it
        // was not.
        EXPECT_EQ (r.editor->getDragState(), 1);
        r.editor->itemDropped (details (newBlock, "Panel"));
        // Comparing the whole text also shows that the markers are neither doubled nor lost.
        EXPECT_EQ (r.doc.getAllContent(), script.replace ("{\"x\": 1}", "{\"x\": 2}"));
        EXPECT_TRUE (r.editor->getDropError().isEmpty());
    }

    {
        // A block that does not parse changes nothing and says why.
        Rig r (script);
        // The markers are intact and only the JSON between them is cut short, so the parse is what
        // fails.
        const juce::String broken = "// [JSON Panel]\n{\"x\": \n// [/JSON Panel]";
        r.editor->itemDragEnter (details (broken, "Panel"));
        r.editor->itemDropped (details (broken, "Panel"));
        EXPECT_EQ (r.doc.getAllContent(), script);
        EXPECT_TRUE (r.editor->getDropError().startsWith ("The dropped block is no JSON")) << r.editor->getDropError();
    }

    {
        // Without the block the caret follows the drag and the text lands there.
        Rig r (script);
        r.editor->itemDragEnter (details ("X", "Missing"));
        EXPECT_EQ (r.editor->getDragState(), 2);
        EXPECT_FALSE (r.editor->selectJsonBlock ("Missing"));
        const auto at = r.editor->getCharacterBounds ({ r.doc, 4, 4 }).getTopLeft() + juce::Point<int> (1, 2);
        r.editor->itemDragMove (details ("X", "Missing", at));
        EXPECT_EQ (r.editor->getCaretPos().getLineNumber(), 4);
        r.editor->itemDropped (details ("X", "Missing", at));
        // The "X" goes in before the "b", where the drag left the caret, and nothing is replaced.
        EXPECT_EQ (r.doc.getLine (4), "var X" + juce::String ("b = 2;\n"));
    }
}

} // namespace quor::javascript_editor_help_tests
