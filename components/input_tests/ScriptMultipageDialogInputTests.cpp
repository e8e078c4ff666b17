// A script interface holding a two-page multipage dialog, on the test's own display: the dark
// layer beside the dialog in a screenshot, "Next" clicked with xdotool shows page 2, and a click
// beside the dialog closes it ("visible" false, the visibility value 0).
#include "components/tests/ScriptDisplayTestSupport.h"
#include "components/script_display/MultipageDialogWrapper.h"
#include "scripting/content/ScriptMultipageDialog.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

namespace quor
{
namespace
{
using script_display_tests::Display;

using test::clickAt;
using test::xdotool;

const char* const script = "const var D = Content.addMultipageDialog(\"D\", 0, 0);\n"
                           "D.set(\"width\", 800); D.set(\"height\", 600);\n"
                           "D.set(\"text\", \"Setup\");\n"
                           "const var p1 = D.addPage();\n"
                           "const var p2 = D.addPage();\n"
                           "D.add(p1, \"Button\", { ID: \"agree\", Text: \"Agree\" });\n"
                           "D.add(p2, \"TextInput\", { ID: \"name\", Text: \"Name\" });\n"
                           "D.show(false);\n";

bool withinTwo (int a, int b) { return std::abs (a - b) <= 2; }

TEST (ScriptMultipageDialogRealInput, NextShowsPageTwoAndAClickBesideTheDialogClosesIt)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    Display d (script);
    d.cc->setSize (800, 600);
    d.cc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    d.cc->setVisible (true);

    auto* dialog = dynamic_cast<ScriptMultipageDialog*> (d.component ("D"));
    auto* backdrop = dynamic_cast<ScriptCreatedComponentWrappers::MultipageBackdrop*> (d.widget ("D"));
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (backdrop, nullptr);

    // Shown in onInit: built as soon as the interface is.
    ASSERT_TRUE (test::pumpUntil ([&] { return backdrop->getDialog() != nullptr && d.cc->getPeer() != nullptr && backdrop->isShowing(); }, 30000));
    // The delivery of the value 1 sent in onInit builds the dialog once more: let it arrive first.
    auto settled = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([settled] { settled->store (true); });
    ASSERT_TRUE (test::pumpUntil ([&] { return settled->load(); }, 10000));
    auto* md = backdrop->getDialog();
    ASSERT_NE (md, nullptr);
    EXPECT_EQ (md->getBounds(), juce::Rectangle<int> (150, 100, 500, 400));
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", "0", "0" }));

    // The dark layer beside the dialog; the dialog itself is drawn over it.
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&] {
        d.cc->repaint();
        shot = test::grabScreen (d.cc->getScreenBounds());
        return shot.isValid() && shot.getPixelAt (10, 10) != shot.getPixelAt (400, 300);
    }, 20000));
    const auto dark = shot.getPixelAt (10, 10);
    EXPECT_EQ (shot.getPixelAt (790, 590), dark);
    EXPECT_EQ (shot.getPixelAt (140, 300), dark);
    EXPECT_NE (shot.getPixelAt (160, 300), dark);

    // Next shows page 2.
    ASSERT_EQ (md->findPageBaseForId ("name"), nullptr);
    ASSERT_TRUE (clickAt (md->nextButton, md->nextButton.getLocalBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return md->findPageBaseForId ("name") != nullptr; }, 10000));
    EXPECT_EQ (md->getState()->currentPageIndex, 1);

    // A click beside the dialog closes it.
    ASSERT_TRUE (clickAt (*backdrop, { 20, 20 }));
    ASSERT_TRUE (test::pumpUntil ([&] { return backdrop->getDialog() == nullptr && ! (bool) dialog->getPropertyValueAt (ScriptComponent::visible); }, 10000));
    EXPECT_EQ (std::get<0> (dialog->visibilityBroadcaster.getLastValue()), 0);

    // What lay under the layer: the dark pixel is it at 25/255 (black at alpha 0xE6 over it).
    juce::Image after;
    ASSERT_TRUE (test::pumpUntil ([&] {
        d.cc->repaint();
        after = test::grabScreen (d.cc->getScreenBounds());
        return after.isValid() && after.getPixelAt (10, 10) != dark;
    }, 20000));
    const auto under = after.getPixelAt (10, 10);
    EXPECT_TRUE (withinTwo (dark.getRed(), under.getRed() * 25 / 255) && withinTwo (dark.getGreen(), under.getGreen() * 25 / 255)
                 && withinTwo (dark.getBlue(), under.getBlue() * 25 / 255))
        << dark.toString() << " over " << under.toString();

    d.cc->removeFromDesktop();
}

} // namespace
} // namespace quor
