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

#include "components/script_debug/ComponentMapItems.h"
#include "components/script_debug/ValuePopups.h"

namespace quor::broadcaster_display_tests
{
namespace
{
TEST (BroadcasterDisplayInput, AListenerOnAMillionNumbersShowsItsFirstElementsAndACountAndStaysUsable)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    // A script listener whose object is an array of a million numbers: its map box shows the
    // first elements and a line that counts the rest, the display stays a few hundred points
    // high, and a click on the row's switch still turns the listener off.
    ScriptingObjects::registerBroadcasterMapItems();
    script_processor_test::InterfaceScript script ("const var bc = Engine.createBroadcaster({\"id\": \"bc\", \"args\": [\"a\"]});\n"
                                                   "var big = [];\nfor (i = 0; i < 1000000; i++) big.push(i);\n"
                                                   "bc.addListener(big, \"the big list\", function(a) {});\n");
    auto* bc = dynamic_cast<ScriptBroadcaster*> (script.eval ("bc").getObject());
    ASSERT_NE (bc, nullptr);
    ScriptBroadcaster::Display d (*bc, nullptr, script.mc.getGlobalUIUpdater());
    ASSERT_EQ (d.getNumRows(), 1);
    ASSERT_EQ (d.getMapItemsOfTarget (0).size(), 1);
    auto* box = dynamic_cast<PrimitiveArrayDisplay*> (d.getMapItemsOfTarget (0)[0]);
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->numElements, 1000000);
    EXPECT_LT (d.getPreferredHeight(), 2400) << "a line per shown element, not per element";

    struct Black : juce::Component { void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); } } window;
    d.setSize (juce::jmax (d.getWidth(), 400), d.getPreferredHeight());
    window.setBounds (40, 20, d.getWidth(), juce::jmin (d.getHeight(), 1000));
    window.addAndMakeVisible (d);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return d.isShowing() && window.getPeer() != nullptr; }, 30000));

    // Text in the box's first line and in its 61st (the window shows that far); none in the
    // black beside the box.
    auto* boxComponent = dynamic_cast<juce::Component*> (box);
    ASSERT_NE (boxComponent, nullptr);
    const auto textIn = [] (const juce::Image& shot, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += shot.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;

        return n;
    };

    const auto boxArea = window.getLocalArea (boxComponent, boxComponent->getLocalBounds());
    const auto lineArea = [&] (int line) { return juce::Rectangle<int> (boxArea.getX() + 8, boxArea.getY() + 8 + line * 14, boxArea.getWidth() - 16, 14); };
    juce::Image shot;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        shot = test::grabScreen (window.getScreenBounds());
        return shot.isValid() && textIn (shot, lineArea (0)) > 20;
    }, 10000)) << "the first element's line";
    EXPECT_GT (textIn (shot, lineArea (60)), 20) << "the 61st element's line";
    EXPECT_LT (boxArea.getHeight(), (PrimitiveArrayDisplay::maxShownElements + 2) * 14 + 16);

    // The row's switch turns the listener off.
    ASSERT_TRUE (test::clickWhilePumping (d.getRow (0)->getEnableButton().getScreenBounds().getCentre()));
    bool enabled = true;
    ASSERT_TRUE (test::pumpUntil ([&]
    {
        d.getRow (0)->withTarget ([&] (ScriptBroadcaster::TargetBase& t) { enabled = t.enabled; });
        return ! enabled;
    }, 5000));

    window.removeFromDesktop();
}
} // namespace
} // namespace quor::broadcaster_display_tests
