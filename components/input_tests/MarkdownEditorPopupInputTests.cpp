// The markdown editor's table form in its floating-tile popup on the test's own X display:
// drawn on screen, its fields filled by real clicks and typing, and "Insert at position"
// clicked; the table lands in the code editor and the popup closes.

#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "components/markdown/MarkdownEditorPopupComponents.h"
#include "components/tests/PreviewTestSupport.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotool;

// Searches the panel's component tree depth first and returns the label inside the first text
// property whose name matches exactly, or null if there is none, so callers check the result
// before clicking it.
juce::Label* labelOf (juce::PropertyPanel& panel, const juce::String& name)
{
    // A std::function rather than auto, because the lambda calls itself by this name for each
    // child.
    std::function<juce::Label* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Label*
    {
        for (auto* child : c.getChildren())
        {
            if (auto* p = dynamic_cast<juce::TextPropertyComponent*> (child); p != nullptr && p->getName() == name)
                for (auto* inner : p->getChildren())
                    if (auto* l = dynamic_cast<juce::Label*> (inner))
                        return l;

            // A matching property without a direct label child does not end the search: it goes on
            // below that property, then with its siblings.
            if (auto* below = find (*child))
                return below;
        }

        return nullptr;
    };

    return find (panel);
}

TEST (MarkdownEditingPopupOnScreen, TheTableFormFilledAndInsertedByRealInput)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::PreviewDocs docs;
    MarkdownPreview preview { docs.holder };
    preview.addImageProvider (new MarkdownParser::GlobalPathProvider (&preview.getRenderer()));
    juce::CodeDocument code;
    code.replaceAllContent ("Text.\n");
    juce::UndoManager undo;
    mcl::TextDocument doc (code, &undo);
    doc.setSelections ({ mcl::Selection (1, 0, 1, 0) }, false);

    FloatingTile root (nullptr, nullptr, {});
    root.setBounds (20, 20, 900, 700);
    juce::Component anchor;
    root.addAndMakeVisible (anchor);
    anchor.setBounds (100, 30, 20, 20);
    auto editor = std::make_unique<mcl::FullEditor> (doc);
    root.addAndMakeVisible (*editor);
    editor->setBounds (0, 400, 900, 300);
    root.addToDesktop (0);
    root.setVisible (true);
    // The peer must exist before its native handle is read for the focus request further down.
    ASSERT_TRUE (test::pumpUntil ([&] { return root.isShowing() && root.getPeer() != nullptr; }, 30000));

    auto* form = new MarkdownEditorPopupComponents::TableCreator (&preview, editor.get());
    // The popup deletes the form when it closes. This pointer then turns null, while the raw one
    // dangles and must not be used after the button's click.
    juce::Component::SafePointer<MarkdownEditorPopupComponents::Base> safe (form);
    ASSERT_NE (root.showComponentInRootPopup (form, &anchor, { 10, 10 }), nullptr);

    // On screen: the form's dark box with its white title.
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (form->getScreenBounds().withHeight (20));

        // A failed grab counts as not drawn yet, so the wait tries again.
        if (! shot.isValid())
            return false;

        int dark = 0, white = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                dark += p.getARGB() == 0xff222222 ? 1 : 0;
                white += p.getBrightness() > 0.8f ? 1 : 0;
            }

        // More than half of the pixels must have exactly the box colour: in a strip 300 wide and
        // 20 high, over 3000 of 6000.
        return dark > shot.getWidth() * shot.getHeight() / 2 && white > 20;
    }, 20000)) << "the form's title row";

    const auto handle = juce::String ((juce::pointer_sized_uint) root.getPeer()->getNativeHandle());
    // xdotool's typing goes to the window with the X focus, so root needs it before the first key.
    ASSERT_TRUE (xdotool ({ "windowfocus", "--sync", handle }));

    // Columns: two lines typed into the multi-line field.
    auto* columns = labelOf (form->getPropertyPanel(), "Columns");
    ASSERT_NE (columns, nullptr);
    ASSERT_TRUE (test::click (*columns));
    // The label creates its text editor only once the click is handled; keys sent earlier would
    // have no field to land in.
    ASSERT_TRUE (test::pumpUntil ([&] { return columns->getCurrentTextEditor() != nullptr; }, 5000));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "Name" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "Value" }));
    // The editor is fetched anew on each poll, as the label deletes it when editing ends.
    ASSERT_TRUE (test::pumpUntil ([&] { auto* e = columns->getCurrentTextEditor(); return e != nullptr && e->getText() == "Name\nValue"; }, 5000));

    // Rows: a click there ends the columns' editing; "2" and Return.
    auto* rows = labelOf (form->getPropertyPanel(), "Number of rows");
    ASSERT_NE (rows, nullptr);
    ASSERT_TRUE (test::click (*rows));
    ASSERT_TRUE (test::pumpUntil ([&] { return rows->getCurrentTextEditor() != nullptr; }, 5000));
    ASSERT_TRUE (xdotool ({ "type", "--delay", "40", "2" }));
    ASSERT_TRUE (xdotool ({ "key", "Return" }));
    // Both values must have reached the form before the button is clicked, since the table is
    // built from them.
    ASSERT_TRUE (test::pumpUntil ([&] { return form->rowsValue.toString() == "2" && form->columnsValue.toString() == "Name\nValue"; }, 5000))
        << form->columnsValue.toString() << " / " << form->rowsValue.toString();

    // The button inserts the table at the caret and closes the popup.
    ASSERT_TRUE (test::click (form->getApplyButton()));
    ASSERT_TRUE (test::pumpUntil ([&] { return safe == nullptr && root.getCurrentPopup() == nullptr; }, 10000));
    // The two lines of "Name\nValue" become two header cells, and the row count 2 gives two lines
    // of "cell" below the separator.
    EXPECT_EQ (code.getAllContent(), "Text.\n| Name | Value |\n| --- | --- |\n| cell | cell |\n| cell | cell |\n");

    // The editor is a child that root does not own; its destructor takes it out of root while root
    // and the document still exist.
    editor.reset();
    root.removeFromDesktop();
}
} // namespace
} // namespace quor
