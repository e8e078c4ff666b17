// The broadcaster display under real input (xdotool): values typed into the field and sent
// with Return reach the targets, a click on a row's switch stops that target's calls, and the
// breakpoint button sets the broadcaster's flag.

#include "components/tests/BroadcasterDisplayTestSupport.h"

#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/ScreenGrab.h"

namespace quor::broadcaster_display_tests
{
namespace
{
using test::xdotoolWhilePumping;

TEST (BroadcasterDisplayInput, TypedValuesSwitchesAndTheBreakpointThroughMouseAndKeys)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    BroadcasterWithTargets f;
    auto& d = *f.display;
    // The debugger's popup draws on a dark background of its own; a black window stands in.
    struct Black : juce::Component { void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); } } window;
    window.setBounds (80, 80, d.getWidth(), d.getHeight());
    window.addAndMakeVisible (d);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return d.isShowing() && window.getPeer() != nullptr; }, 30000));

    // Two rows on screen: each row's field is white at 0x1a over black; the gap below is not.
    juce::Image shot;
    const auto rowsDrawn = [&]
    {
        shot = test::grabScreen (d.getScreenBounds());
        return shot.isValid() && shot.getPixelAt (200, 28 + 28 + 14).getGreen() > 10;
    };
    ASSERT_TRUE (test::pumpUntil (rowsDrawn, 10000));
    EXPECT_NEAR ((int) shot.getPixelAt (200, 28 + 14).getGreen(), 0x1a, 3) << "the first row";
    EXPECT_NEAR ((int) shot.getPixelAt (200, 28 + 28 + 14).getGreen(), 0x1a, 3) << "the second row";
    EXPECT_LT ((int) shot.getPixelAt (40, 28 + 2 * 28 + 2).getGreen(), 6) << "the gap under the rows";

    // Typing into the value field (a single click edits) sends the values with Return.
    ASSERT_TRUE (test::clickWhilePumping (d.getValueField().getScreenBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return d.getValueField().isBeingEdited(); }, 5000));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", "3, 4" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return f.first->getLines().contains ("3,4") && f.second->getLines().contains ("3,4"); }, 10000));

    // The second row's switch turns its target off: the next send passes it by.
    ASSERT_TRUE (test::clickWhilePumping (d.getRow (1)->getEnableButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! f.second->enabled; }, 5000));
    EXPECT_FALSE (d.getRow (1)->getEnableButton().getToggleState());
    ASSERT_TRUE (test::clickWhilePumping (d.getValueField().getScreenBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return d.getValueField().isBeingEdited(); }, 5000));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", "5, 6" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Return" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return f.first->getLines().contains ("5,6"); }, 10000));
    EXPECT_FALSE (f.second->getLines().contains ("5,6"));

    // The breakpoint button is the broadcaster's flag, read back from it.
    ASSERT_TRUE (test::clickWhilePumping (d.getBreakpointButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return f.bc->breakpointEnabled.load(); }, 5000));
    ASSERT_TRUE (test::clickWhilePumping (d.getBreakpointButton().getScreenBounds().getCentre()));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! f.bc->breakpointEnabled.load(); }, 5000));

    // The workspace button does nothing.
    ASSERT_TRUE (test::clickWhilePumping (d.getRow (0)->getWorkspaceButton().getScreenBounds().getCentre()));
    EXPECT_TRUE (f.first->enabled);

    window.removeFromDesktop();
}

} // namespace
} // namespace quor::broadcaster_display_tests
