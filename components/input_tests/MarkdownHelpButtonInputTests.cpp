// The settings window's help buttons on the test's own X display: a real click on a row's
// "?" opens its help on the window, drawn on screen; a second click closes it.

#include "components/input_tests/ScreenInputSupport.h"
#include "components/markdown/MarkdownHelpButton.h"
#include "components/settings/SettingWindows.h"
#include "components/tests/SettingsTestSupport.h"
#include "quor_test/ScreenGrab.h"
#include "tools/helpers/TopLevelWindowWithOptionalOpenGL.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
struct SettingsHost : public test::ModalHost,
                      public TopLevelWindowWithOptionalOpenGL
{
    SettingsHost() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

TEST (MarkdownHelpButtonOnScreen, ARealClickOpensTheRowsHelpAndASecondClosesIt)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    test::SettingsEngine engine;
    SettingsHost host;
    host.setBounds (30, 30, 1000, 800);
    host.addToDesktop (0);
    host.setVisible (true);
    juce::Component::SafePointer<SettingWindows> window (new SettingWindows (&engine.data));
    window->setModalBaseWindowComponent (&host);
    ASSERT_TRUE (test::pumpUntil ([&] { return host.isShowing() && host.getPeer() != nullptr; }, 30000));

    const auto buttons = window->getHelpButtons();
    ASSERT_FALSE (buttons.isEmpty());
    juce::Component::SafePointer<MarkdownHelpButton> b (buttons[0]);
    ASSERT_TRUE (test::pumpUntil ([&] { return b->isShowing(); }, 5000));

    // the "?" is drawn in white on the row
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (b->getScreenBounds());
        int white = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
                white += shot.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;

        return shot.isValid() && white > 20;
    }, 20000)) << "the button";

    ASSERT_TRUE (test::xdotool ({ "mousemove", "0", "0" }));
    ASSERT_TRUE (test::click (*b));

    if (! test::pumpUntil ([&] { return b->getCurrentPopup() != nullptr; }, 5000))
    {
        ASSERT_TRUE (test::click (*b));
    }

    ASSERT_TRUE (test::pumpUntil ([&] { return b->getCurrentPopup() != nullptr && b->getCurrentPopup()->isShowing(); }, 10000));
    juce::Component::SafePointer<juce::CallOutBox> box (b->getCurrentPopup());
    auto* help = dynamic_cast<MarkdownHelpButton::MarkdownHelp*> (box->getChildComponent (0));
    ASSERT_NE (help, nullptr);
    EXPECT_EQ (box->getParentComponent(), &host);

    // on screen: the help's dark box with the text drawn on it
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (help->getScreenBounds());

        if (! shot.isValid())
            return false;

        int box333 = 0, bright = 0;

        for (int y = 0; y < shot.getHeight(); ++y)
            for (int x = 0; x < shot.getWidth(); ++x)
            {
                const auto p = shot.getPixelAt (x, y);
                box333 += (p.getRed() == 0x33 && p.getGreen() == 0x33 && p.getBlue() == 0x33) ? 1 : 0;
                bright += p.getBrightness() > 0.6f ? 1 : 0;
            }

        return box333 > shot.getWidth() * shot.getHeight() / 3 && bright > 100;
    }, 20000)) << "the help on screen";

    // a second click closes it (the pointer leaves first: a synchronous move onto the place
    // it already is waits for a motion that never comes)
    ASSERT_TRUE (test::xdotool ({ "mousemove", "0", "0" }));
    ASSERT_TRUE (test::click (*b));
    ASSERT_TRUE (test::pumpUntil ([&] { return box == nullptr && b->getCurrentPopup() == nullptr; }, 10000));

    host.clearModalComponent();
    host.removeFromDesktop();
}
} // namespace
} // namespace quor
