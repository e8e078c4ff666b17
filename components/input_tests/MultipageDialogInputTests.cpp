// A three-page dialog driven by real mouse and key input from xdotool on the test's own display:
// a required name (Next with it empty shows the error popup and marks ".error"), radio buttons, a
// choice and a colour chooser, then a list with its own state holding a folder selector and a
// branch. After each page the State's values and log are read; the final values are written to a
// JSON file that jq checks. Screenshots show the "Dark" and "Bright" sheets' header colours and the
// red of a sheet name that does not exist.
#include "components/input_tests/KeysWhenAMenuOpens.h"
#include "components/input_tests/MultipageDialogWindow.h"
#include "components/multipage/MultipageDialog.h"
#include "components/multipage/factory/Containers.h"
#include "components/multipage/factory/Inputs.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"
#include "quor_test/UniqueTemporaryFolder.h"
#include "tools/image/SamePixels.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using namespace multipage;
using namespace multipage_input;

const char* const fixture = R"({
  "Properties": {"Header": "Installer", "Subtitle": "Three steps"},
  "Children": [
    {"Type": "List", "Children": [
      {"Type": "TextInput", "ID": "name", "Text": "Name", "Required": true, "Help": "Your name"},
      {"Type": "TextInput", "ID": "city", "Text": "City"}]},
    {"Type": "List", "Children": [
      {"Type": "Button", "ID": "mode", "Text": "Small"},
      {"Type": "Button", "ID": "mode", "Text": "Large"},
      {"Type": "Choice", "ID": "fruit", "Text": "Fruit", "Items": ["Apple", "Banana", "Cherry"]},
      {"Type": "ColourChooser", "ID": "colour", "Text": "Colour"}]},
    {"Type": "List", "ID": "extras", "UseChildState": true, "Children": [
      {"Type": "FileSelector", "ID": "folder", "Text": "Folder", "Directory": true, "Required": true},
      {"Type": "Branch", "ID": "kind", "Value": 1, "Children": [
        {"Type": "TextInput", "ID": "never", "Text": "Never"},
        {"Type": "TextInput", "ID": "detail", "Text": "Detail"}]}]}]
})";

/** The dialog of the fixture above. */
struct FixtureWindow : public multipage_input::DialogWindow
{
    explicit FixtureWindow (const juce::String& sheet, const char* description = fixture) : DialogWindow (sheet, description) {}
};

bool pixelIs (const juce::Image& shot, int x, int y, juce::uint32 argb)
{
    return shot.isValid() && shot.getPixelAt (x, y) == juce::Colour (argb);
}


TEST (MultipageDialogRealInput, ThreePagesTypedClickedAndFinishedAsJqReadsThem)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    const auto folder = test::createUniqueTemporaryFolder ("multipage-input");
    const auto chosen = folder.getChildFile ("install-here");
    chosen.createDirectory();

    // The file chooser answers with the prepared folder, as a user would.
    auto& chooser = factory::BetterFileSelector::getChooser();
    const auto original = chooser;
    chooser.chooseFile = [chosen] (const juce::String&, const juce::File&, const juce::String&, int, std::function<void (const juce::File&)> done) {
        juce::MessageManager::callAsync ([done, chosen] { done (chosen); });
    };

    FixtureWindow w ("Dark");
    ASSERT_TRUE (w.show());

    // The "Dark" sheet: the header band at #282828, the footer at #222222, nothing red.
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&] {
        shot = w.grab ({ 0, 0, 800, 600 });
        return pixelIs (shot, 790, 5, 0xff282828) && pixelIs (shot, 400, 595, 0xff222222);
    }, 20000)) << (shot.isValid() ? shot.getPixelAt (790, 5).toString() + " " + shot.getPixelAt (400, 595).toString() : "no image");
    EXPECT_NE (shot.getPixelAt (400, 300), juce::Colour (0xffff0000));

    // Page 1: Next with the required name empty keeps the page, marks it and shows the message.
    auto* name = w.find<factory::TextInput> ("name");
    ASSERT_NE (name, nullptr);
    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.dialog->getCurrentErrorElement() == name; }, 10000));
    EXPECT_EQ (w.state->currentPageIndex, 0);
    ASSERT_NE (name->getOpenPopup(), nullptr);
    const auto classes = simple_css::FlexboxComponent::Helpers::getClassSelectorFromComponent (name);
    EXPECT_TRUE (std::any_of (classes.begin(), classes.end(), [] (auto& s) { return s.toString() == ".error"; }));

    ASSERT_TRUE (w.typeInto (name->getTextEditor(), { "Ann" }, true));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->globalState["name"].toString() == "Ann"; }, 10000));
    EXPECT_TRUE (w.log.contains ("state.name = \"Ann\""));

    // Tab moves on to the next field and Shift+Tab comes back.
    auto* city = w.find<factory::TextInput> ("city");
    ASSERT_TRUE (xdotool ({ "key", "Tab" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return city->getTextEditor().hasKeyboardFocus (false); }, 10000));
    ASSERT_TRUE (xdotool ({ "type", "Oslo" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->globalState["city"].toString() == "Oslo"; }, 10000));
    ASSERT_TRUE (xdotool ({ "key", "shift+Tab" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return name->getTextEditor().hasKeyboardFocus (false); }, 10000));

    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->currentPageIndex == 1 && w.dialog->findPageBaseForId ("fruit") != nullptr; }, 10000));
    EXPECT_TRUE (w.log.contains ("Goto page 2"));

    // Page 2: the second radio button, a fruit picked from the menu, a colour from the colour space.
    juce::Array<factory::Button*> mode;
    Dialog::PageBase::callRecursive (w.dialog.get(), [&] (Dialog::PageBase* p) {
        if (auto* b = dynamic_cast<factory::Button*> (p))
            mode.add (b);
        return false;
    });
    ASSERT_EQ (mode.size(), 2);
    ASSERT_TRUE (clickOn (mode[1]->getButton()));
    ASSERT_TRUE (test::pumpUntil ([&] { return (int) w.state->globalState.getProperty ("mode", -1) == 1; }, 10000));
    EXPECT_TRUE (mode[1]->getButton().getToggleState());
    EXPECT_FALSE (mode[0]->getButton().getToggleState());

    auto* fruit = w.find<factory::Choice> ("fruit");
    {
        test::KeysWhenAMenuOpens keys ({ "Down", "Down", "Return" });
        ASSERT_TRUE (clickOn (fruit->getComboBox()));
        ASSERT_TRUE (test::pumpUntil ([&] { return w.state->globalState["fruit"].toString().isNotEmpty(); }, 30000));
    }
    EXPECT_EQ (w.state->globalState["fruit"].toString(), fruit->getComboBox().getText());

    auto* colour = w.find<factory::ColourChooser> ("colour");
    const auto before = (juce::int64) w.state->globalState["colour"];
    auto& selector = colour->getSelector();
    juce::Component* space = nullptr;
    for (auto* c : selector.getChildren())
        if (space == nullptr || c->getWidth() * c->getHeight() > space->getWidth() * space->getHeight())
            space = c;
    ASSERT_NE (space, nullptr);
    auto click = at (*space, space->getWidth() / 3, space->getHeight() / 3);
    click.addArray ({ "click", "1" });
    ASSERT_TRUE (xdotool (click));
    ASSERT_TRUE (test::pumpUntil ([&] { return (juce::int64) w.state->globalState["colour"] != before; }, 10000));

    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->currentPageIndex == 2 && w.dialog->findPageBaseForId ("folder") != nullptr; }, 10000));
    EXPECT_EQ (w.dialog->nextButton.getButtonText(), "Finish");

    // Page 3: the list keeps its values in its own object; the branch shows its second child.
    EXPECT_EQ (w.dialog->findPageBaseForId ("never"), nullptr);
    auto* detail = w.find<factory::TextInput> ("detail");
    ASSERT_NE (detail, nullptr);
    auto* selectorElement = w.find<factory::FileSelector> ("folder");
    ASSERT_TRUE (clickOn (selectorElement->getSelector().browseButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->globalState["extras"]["folder"].toString() == chosen.getFullPathName(); }, 10000));
    ASSERT_TRUE (w.typeInto (detail->getTextEditor(), { "fast" }, true));
    // The branch's child keeps the scope it was made with (the global one); the branch's own
    // value went to the list's object.
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state->globalState["detail"].toString() == "fast"; }, 10000));

    ASSERT_TRUE (clickOn (w.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! w.finished.isEmpty(); }, 10000));
    EXPECT_TRUE (w.finished.getFirst());

    // The final values, written as JSON and read by jq.
    const auto result = folder.getChildFile ("values.json");
    result.replaceWithText (juce::JSON::toString (w.state->globalState));
    juce::String output;
    const juce::String query = ".name == \"Ann\" and .city == \"Oslo\" and .mode == 1 and (.fruit | length) > 0 and (.colour | type) == \"number\""
                               " and .extras.folder == \"" + chosen.getFullPathName() + "\" and .detail == \"fast\" and .extras.kind == 1"
                               " and (.folder == null)";
    const auto code = test::runProgram ({ "jq", "-e", query, result.getFullPathName() }, &output);

    if (code == -1)
        GTEST_SKIP() << "jq is missing (scripts/setup.sh)";

    EXPECT_EQ (code, 0) << output << "\n" << result.loadFileAsString();

    chooser = original;
    folder.deleteRecursively();
}

TEST (MultipageDialogRealInput, BrightSheetAndAnUnknownSheetAsTheyShow)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    {
        FixtureWindow bright ("Bright");
        ASSERT_TRUE (bright.show());
        juce::Image shot;
        ASSERT_TRUE (test::pumpUntil ([&] {
            shot = bright.grab ({ 0, 0, 800, 600 });
            return pixelIs (shot, 790, 5, 0xffaaaaaa) && pixelIs (shot, 400, 595, 0xffaaaaaa);
        }, 20000)) << (shot.isValid() ? shot.getPixelAt (790, 5).toString() : "no image");
        EXPECT_NE (shot.getPixelAt (400, 300), juce::Colour (0xffff0000));
    }

    FixtureWindow unknown ("dark");
    ASSERT_TRUE (unknown.show());
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&] {
        shot = unknown.grab ({ 0, 0, 800, 600 });
        return pixelIs (shot, 790, 5, 0xffff0000) || pixelIs (shot, 5, 300, 0xffff0000);
    }, 20000)) << (shot.isValid() ? shot.getPixelAt (790, 5).toString() : "no image");
}

// A dialog text of three paragraphs as the screen shows it: each paragraph's rows, read from
// the display, hold pixels in the text's colour, and the element is as high as its text.
TEST (MultipageDialogRealInput, AThreeParagraphTextShowsWholeOnScreen)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    FixtureWindow w ("Dark", R"({"Properties": {"Header": "Text"}, "Children": [{"Type": "List", "Children": [
        {"Type": "MarkdownText", "Text": "The first paragraph of the dialog text.\n\nThe second paragraph, a little longer than the first one.\n\nThe third and last paragraph."}]}]})");
    ASSERT_TRUE (w.show());

    factory::MarkdownText* text = nullptr;
    Dialog::PageBase::callRecursive (w.dialog.get(), [&] (Dialog::PageBase* p) {
        text = dynamic_cast<factory::MarkdownText*> (p);
        return text != nullptr;
    });
    ASSERT_NE (text, nullptr);
    auto& display = text->display;
    ASSERT_EQ (display.renderer.getElements().size(), 3);

    const auto area = w.dialog->getLocalArea (&display, display.getLocalBounds());
    const auto textColour = display.renderer.getStyleData().textColour;
    juce::Array<int> inked;
    juce::Image shot;

    ASSERT_TRUE (test::pumpUntil ([&] {
        shot = w.grab (area);
        inked.clearQuick();

        if (! shot.isValid())
            return false;

        float y = 0.0f;

        for (auto* e : display.renderer.getElements())
        {
            y += e->getTopMargin();
            int n = 0;

            for (int py = (int) y; py < juce::jmin (shot.getHeight(), (int) (y + e->getLastHeight())); ++py)
                for (int px = 0; px < shot.getWidth(); ++px)
                {
                    const auto c = shot.getPixelAt (px, py);
                    n += std::abs (c.getRed() - textColour.getRed()) < 40 && std::abs (c.getGreen() - textColour.getGreen()) < 40
                             && std::abs (c.getBlue() - textColour.getBlue()) < 40 ? 1 : 0;
                }

            inked.add (n);
            y += e->getLastHeight();
        }

        return inked.size() == 3 && inked[0] > 30 && inked[1] > 30 && inked[2] > 30;
    }, 20000)) << inked.size() << " " << inked[0] << " " << inked[1] << " " << inked[2];

    if (auto dump = juce::SystemStats::getEnvironmentVariable ("QUOR_SCREENSHOT_DIR", {}); dump.isNotEmpty())
        juce::PNGImageFormat().writeImageToStream (w.grab (w.dialog->getLocalBounds()),
                                                   *juce::File (dump).getChildFile ("dialog_text.png").createOutputStream());

    EXPECT_GE ((float) display.getHeight(), display.renderer.getHeightForWidth ((float) display.getWidth()));
    EXPECT_GE (text->getHeight(), display.getBottom());
    EXPECT_FALSE (display.viewport.getVerticalScrollBar().isVisible());
}

// A dialog finishes once, however its last button is pressed again in the moment before its
// window goes (the finish callback comes 600 ms after "Finish", here 4 s): a double click on "Finish", on
// the only button of a dialog without pages, or "Cancel" (and "OK" on the popup it opened) right after
// "Finish". Each second press ran "onFinish" again (a double click said true twice; Cancel then
// said false to a dialog already finished) and scheduled the finish callback a second time.
TEST (MultipageDialogRealInput, TheLastButtonPressedTwiceFinishesTheDialogOnce)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    // The window's Cancel asks first: "OK" on its popup is clicked when one shows.
    const char* const onePage = R"({"Children": [{"Type": "List", "Children": [{"Type": "MarkdownText", "Text": "Last"}]}]})";
    const char* const noPages = R"({"Children": []})";

    const struct
    {
        const char* description;
        const char* firstButton;
        bool thenCancel;
    } cases[] = {
        { onePage, "Finish", false },
        { noPages, "Finish", false },
        { onePage, "Finish", true },
    };

    struct ClickCounter : public juce::MouseListener
    {
        void mouseUp (const juce::MouseEvent&) override { ++ups; }
        int ups = 0;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.description) + " " + c.firstButton + (c.thenCancel ? " then Cancel" : " twice"));
        DialogWindow w ("Dark", c.description);
        auto callbacks = std::make_shared<int> (0);
        w.dialog->setFinishCallback ([callbacks] { ++*callbacks; });
        w.dialog->finishDelayMilliseconds = 4000; // the second press lands well inside it on a loaded machine
        ASSERT_TRUE (w.show());

        auto& next = w.dialog->nextButton;
        ASSERT_TRUE (test::pumpUntil ([&] { return next.isShowing() && next.getWidth() > 0; }));
        EXPECT_EQ (next.getButtonText(), juce::String (c.firstButton));

        ClickCounter counter;
        next.addMouseListener (&counter, false);
        w.dialog->cancelButton.addMouseListener (&counter, false);

        auto args = at (next, next.getWidth() / 2, next.getHeight() / 2);

        if (c.thenCancel)
        {
            args.addArray ({ "click", "1" });
            ASSERT_TRUE (xdotool (args));
            ASSERT_TRUE (test::pumpUntil ([&] { return counter.ups == 1; }));
            auto& cancel = w.dialog->cancelButton;
            ASSERT_TRUE (test::movePointerOnto (cancel, cancel.localPointToGlobal (cancel.getLocalBounds().getCentre())));
            ASSERT_TRUE (xdotool ({ "click", "1" }));
            ASSERT_TRUE (test::pumpUntil ([&] { return counter.ups == 2; }));

            if (auto* popup = w.dialog->getCurrentModalPopup(); popup != nullptr && popup->isShowing())
            {
                ASSERT_TRUE (test::movePointerOnto (popup->okButton, popup->okButton.localPointToGlobal (popup->okButton.getLocalBounds().getCentre())));
                ASSERT_TRUE (xdotool ({ "click", "1" }));
                ASSERT_TRUE (test::pumpUntil ([&] { return w.finished.size() == 2; }));
            }
        }
        else
        {
            args.addArray ({ "click", "--repeat", "2", "--delay", "120", "1" });
            ASSERT_TRUE (xdotool (args));
        }

        ASSERT_TRUE (test::pumpUntil ([&] { return counter.ups == 2 && *callbacks >= 1; }, 20000)) << counter.ups << " " << *callbacks;

        // Anything the two presses scheduled (the callback is due 600 ms after each) has run by now.
        auto later = std::make_shared<bool> (false);
        juce::Timer::callAfterDelay (w.dialog->finishDelayMilliseconds + 200, [later] { *later = true; });
        ASSERT_TRUE (test::pumpUntil ([&] { return *later; }));

        EXPECT_EQ (w.finished.size(), 1);
        EXPECT_TRUE (w.finished.size() > 0 && w.finished[0]);
        EXPECT_FALSE (w.finished.contains (false));
        EXPECT_EQ (*callbacks, 1);
        next.removeMouseListener (&counter);
        w.dialog->cancelButton.removeMouseListener (&counter);
    }
}

// A dialog without pages has one thing to do, as a one-page dialog has: its footer shows what a
// one-page dialog's shows, pixel for pixel (Cancel and "Finish", no "Previous"), and a click on
// its "Finish" ends it. It showed "Next" and a "Previous" that moved nowhere.
TEST (MultipageDialogRealInput, ADialogWithoutPagesShowsTheFooterOfAOnePageDialog)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    const auto footerOf = [] (DialogWindow& w) {
        auto* footer = w.dialog->nextButton.getParentComponent();
        juce::Image shot;

        if (footer == nullptr || ! test::pumpUntil ([&] { return w.dialog->nextButton.isShowing(); }))
            return shot;

        const auto area = w.dialog->getLocalArea (footer, footer->getLocalBounds());
        juce::Image previous;

        // The footer drawn (the Cancel button's pixels differ from the corner's) and the same
        // image twice in a row: painted and laid out.
        const auto cancel = w.dialog->getLocalArea (&w.dialog->cancelButton, w.dialog->cancelButton.getLocalBounds()) - area.getPosition();
        const auto drawn = [cancel] (const juce::Image& i) {
            const auto corner = i.getPixelAt (0, 0);

            for (int x = cancel.getX(); x < cancel.getRight(); ++x)
                if (i.getPixelAt (x, cancel.getCentreY()) != corner)
                    return true;

            return false;
        };

        // Other test programs share the display: the window is raised before each picture, as
        // one of theirs may lie over it.
        const auto ready = test::pumpUntil ([&] {
            test::raiseWindowOf (*w.dialog);
            previous = shot;
            shot = w.grab (area);
            return previous.isValid() && shot.isValid() && drawn (shot) && samePixels (previous, shot);
        }, 20000);
        return ready ? shot : juce::Image();
    };

    DialogWindow one ("Dark", R"({"Children": [{"Type": "List"}]})");
    ASSERT_TRUE (one.show());
    DialogWindow none ("Dark", R"({"Children": []})");
    ASSERT_TRUE (none.show());
    EXPECT_FALSE (one.dialog->prevButton.isShowing());

    // The two footers read in turns until they agree: a window of another program over one of
    // them, or the pointer another program moves over a button, changes a picture for a while;
    // a footer that differs in what it shows differs in every turn.
    juce::Image reference, shot;
    const auto agree = test::pumpUntil ([&] {
        reference = footerOf (one);
        shot = footerOf (none);
        return reference.isValid() && shot.isValid() && samePixels (reference, shot);
    }, 30000);
    ASSERT_TRUE (shot.isValid());

    if (auto dump = juce::SystemStats::getEnvironmentVariable ("QUOR_SCREENSHOT_DIR", {}); dump.isNotEmpty())
        juce::PNGImageFormat().writeImageToStream (shot, *juce::File (dump).getChildFile ("dialog_without_pages_footer.png").createOutputStream());

    EXPECT_TRUE (agree) << "the footer of a dialog without pages differs from a one-page dialog's";
    EXPECT_EQ (none.dialog->nextButton.getButtonText(), "Finish");
    EXPECT_FALSE (none.dialog->prevButton.isShowing());
    one.dialog->removeFromDesktop();
    test::raiseWindowOf (*none.dialog);

    ASSERT_TRUE (clickOn (none.dialog->nextButton));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! none.finished.isEmpty(); }));
    EXPECT_EQ (none.finished.size(), 1);
    EXPECT_TRUE (none.finished[0]);
}

} // namespace
} // namespace quor
