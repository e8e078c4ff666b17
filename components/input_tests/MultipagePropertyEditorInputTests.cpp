// The property editor of a dialog shown in a second dialog's window and driven by xdotool: the
// CSS list unfolded by a click, a style typed into its code editor, Next pressed, and the edited
// dialog restyled at once.
#include "components/input_tests/MultipageDialogWindow.h"
#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Displays.h"
#include "components/multipage/factory/Inputs.h"
#include "quor_test/MessagePump.h"
#include "quor_test/PixelCount.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using namespace multipage;
using namespace multipage_input;

int countPropertyEditorRedPixels (const juce::Image& image)
{
    return test::countPixels (image, test::isStrongRed);
}

int countPropertyEditorColours (const juce::Image& image)
{
    // The set keeps one entry per distinct ARGB value, so a flat band gives 1 and an empty image
    // 0.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}
} // namespace

TEST (MultipagePropertyEditorRealInput, StyleTypedIntoTheEditorRestylesTheEditedDialog)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    // The edited dialog stays off screen; the editor is shown in the window of the other one.
    const auto editedDescription = juce::JSON::parse (R"({"Properties": {"Header": "Edited"},
        "LayoutData": {"StyleSheet": "Dark", "Style": ""},
        "Children": [{"Type": "List", "Children": [{"Type": "SimpleText", "ID": "msg", "Text": "Hello there"}]}]})");
    State::Ptr editedState (new State (editedDescription));
    // Declared before the window below, so it is destroyed after the dialog whose first page edits
    // it.
    Dialog edited (editedDescription, *editedState);
    edited.setSize (600, 400);
    edited.applyStyleSheet();
    edited.refreshCurrentPage();

    DialogWindow w ("Dark", R"({"Properties": {"Header": "Settings"},
        "Children": [{"Type": "List", "Children": [{"Type": "SimpleText", "ID": "after", "Text": "applied"}]}]})");
    Dialog::PageInfo::Ptr page (new Dialog::PageInfo());
    auto* o = new juce::DynamicObject();
    o->setProperty ("Type", "List");
    page->data = juce::var (o);
    page->creator = Factory::getCreator ("List");
    edited.fillPropertyEditor (*page);
    // Inserting at 0 pushes the description's own page to index 1. Next on the editor page
    // therefore leads to index 1, which the wait after the click checks. The index is set and the
    // page rebuilt before the window is shown.
    w.dialog->pages.insert (0, page);
    w.state->currentPageIndex = 0;
    w.dialog->refreshCurrentPage();
    ASSERT_TRUE (w.show());

    auto* css = w.find<factory::List> ("LayoutData");
    ASSERT_NE (css, nullptr);
    ASSERT_NE (css->foldBar, nullptr);
    // A set toggle means folded here: the list starts folded and the click below clears the state,
    // after which the code editor inside can show.
    EXPECT_TRUE (css->foldBar->getToggleState());

    // The three fold bars show their titles: more than a blank band each.
    for (auto* id : { "Properties", "LayoutData", "StyleData" })
    {
        auto* list = w.find<factory::List> (id);
        ASSERT_NE (list, nullptr) << id;
        auto* bar = list->foldBar.get();
        ASSERT_NE (bar, nullptr) << id;
        juce::Image shot;
        EXPECT_TRUE (test::pumpUntil ([&] {
            // The bar's bounds are relative to its list, and grab() expects an area relative to
            // the dialog. With the dialog at (40, 40) and the list at (60, 90) on screen, a bar at
            // (0, 0) gives (20, 50), to which grab() adds the dialog's position again.
            shot = w.grab (bar->getBounds() + list->getScreenPosition() - w.dialog->getScreenPosition());
            return bar->isShowing() && countPropertyEditorColours (shot) > 2;
        }, 20000)) << id;
    }

    ASSERT_TRUE (clickOn (*css->foldBar));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! css->foldBar->getToggleState(); }, 10000));

    auto* style = w.find<factory::CodeEditor> ("Style");
    ASSERT_NE (style, nullptr);
    ASSERT_TRUE (test::pumpUntil ([&] { return style->getCodeEditor().isShowing(); }, 10000));
    ASSERT_TRUE (w.typeInto (style->getCodeEditor(), { "#msg { color: #FF0000; }" }, true));
    // The keys arrive as events while messages are pumped, so the test waits for the whole rule
    // before it presses Next; an earlier click could submit half of it.
    ASSERT_TRUE (test::pumpUntil ([&] { return style->document.getAllContent().contains ("#msg { color: #FF0000; }"); }, 20000))
        << style->document.getAllContent();

    // This pointer is used again after Next, so the test relies on the edit restyling the existing
    // label and not rebuilding the page.
    auto* label = edited.findPageBaseForId ("msg")->getChildComponent (0);
    ASSERT_NE (label, nullptr);
    // The baseline: typing alone must not restyle the edited dialog. A component snapshot is used
    // because that dialog has no window to grab.
    EXPECT_EQ (countPropertyEditorRedPixels (label->createComponentSnapshot (label->getLocalBounds())), 0);

    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->currentPageIndex == 1; }, 10000));

    // The edit is followed through three stages: the stored style text, the colour the style sheet
    // resolves for the label, and the red pixels actually drawn. The header was not touched and
    // must keep its value.
    EXPECT_TRUE (edited.layoutSettings.additionalStyle.contains ("#msg { color: #FF0000; }"));
    EXPECT_EQ (edited.properties["Header"].toString(), "Edited");
    auto area = label->getLocalBounds().toFloat();
    auto sheet = edited.css.getForComponent (label);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getColourOrGradient (area, { "color", 0 }).first, juce::Colours::red);
    EXPECT_GT (countPropertyEditorRedPixels (label->createComponentSnapshot (label->getLocalBounds())), 3);

    editedState->stopJobThread();
}

} // namespace quor
