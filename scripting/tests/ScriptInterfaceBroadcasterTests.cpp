// Broadcasters of the script interface model and the handlers their widgets register:
// widgets made after a change start from the last values, fades show and hide, and the
// interface size is always delivered later on the message thread.

#include "scripting_base/support/ScriptInterfaceBroadcasters.h"

#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace script_interface_broadcaster_tests_testfile
{

using namespace quor;

// The cursor is sent before the widget exists, so attaching has to replay the stored value. The
// second send then shows that the handler also stays registered for later changes.
TEST (ScriptInterfaceBroadcasters, AWidgetMadeAfterACursorChangeShowsThatCursor)
{
    ScriptPanelBroadcasters panel;
    EXPECT_TRUE (std::get<0> (panel.cursorBroadcaster.getLastValue()) == MouseCursorInfo()) << "starts as the default cursor";

    panel.cursorBroadcaster.sendMessage (juce::sendNotificationSync, MouseCursorInfo (juce::MouseCursor::CrosshairCursor));

    juce::Component widget;
    panel.attachCursorHandler (widget);
    EXPECT_TRUE (widget.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::CrosshairCursor));

    panel.cursorBroadcaster.sendMessage (juce::sendNotificationSync, MouseCursorInfo (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (widget.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // A cursor drawn from a path has no standard type to compare with, so the check is only that
    // the widget has left the normal cursor. Without a display this step is skipped.
    if (test::hasDisplay())
    {
        juce::Path arrow;
        arrow.addTriangle (0.0f, 0.0f, 10.0f, 5.0f, 0.0f, 10.0f);
        panel.cursorBroadcaster.sendMessage (juce::sendNotificationSync, MouseCursorInfo (arrow, juce::Colours::red, { 0.0f, 0.5f }));
        EXPECT_FALSE (widget.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    }
}

TEST (ScriptInterfaceBroadcasters, AViewportMadeAfterScrollingGetsTheLastPosition)
{
    ScriptViewportBroadcasters broadcasters;
    broadcasters.positionBroadcaster.sendMessage (juce::sendNotificationSync, 300.0, 200.0);

    juce::Component content;
    // The content is far larger than the 100 by 100 view, so the position 300, 200 lies inside the
    // scroll range and is not clamped.
    content.setSize (1000, 1000);
    juce::Viewport viewport;
    viewport.setSize (100, 100);
    // The false keeps the viewport from deleting the content, which lives on the stack.
    viewport.setViewedComponent (&content, false);

    broadcasters.attachPositionHandler (viewport);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (300, 200));

    // Only x is NaN here, yet y stays at 200 as well: one bad coordinate drops the whole message.
    broadcasters.positionBroadcaster.sendMessage (juce::sendNotificationSync, std::nan (""), 10.0);
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (300, 200)) << "non-finite positions are ignored";

    broadcasters.positionBroadcaster.sendMessage (juce::sendNotificationAsync, 40.0, 50.0);
    EXPECT_TRUE (test::pumpUntil ([&] { return viewport.getViewPosition() == juce::Point<int> (40, 50); }));
}

TEST (ScriptInterfaceBroadcasters, FadeShowsAndHidesAndRefreshHasNoImmediateCall)
{
    ScriptComponentBroadcasters component;
    // The hidden state is sent before the handler is attached, so a replay on attaching would hide
    // the widget and fail the first check.
    component.fadeBroadcaster.sendMessage (juce::sendNotificationSync, false, 0);

    juce::Component widget;
    widget.setVisible (true);
    component.attachFadeHandler (widget);
    component.attachRefreshHandler (widget);
    EXPECT_TRUE (widget.isVisible()) << "the fade handler is not called at once";

    component.fadeBroadcaster.sendMessage (juce::sendNotificationSync, false, 200);
    EXPECT_FALSE (widget.isVisible());

    component.fadeBroadcaster.sendMessage (juce::sendNotificationSync, true, 0);
    EXPECT_TRUE (widget.isVisible());

    component.repaintBroadcaster.sendMessage (juce::sendNotificationSync, true);
    EXPECT_EQ (component.repaintBroadcaster.getNumListeners(), 1);
}

TEST (ScriptInterfaceBroadcasters, TheInterfaceSizeIsAlwaysDeliveredLater)
{
    ScriptContentSizeBroadcaster content;

    struct Listener
    {
        juce::Array<juce::Point<int>> sizes;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Listener)
    } listener;

    content.sizeBroadcaster.addListener (listener, [] (Listener& l, int w, int h) { l.sizes.add ({ w, h }); }, false);

    // The join guarantees that both sends are finished, and the message loop has not run in
    // between, so the list must still be empty. The second size replaces the pending first one,
    // and only 1120 by 740 arrives.
    std::thread ([&] {
        content.sendInterfaceSize (600, 400);
        content.sendInterfaceSize (1120, 740);
    }).join();

    EXPECT_TRUE (listener.sizes.isEmpty());
    EXPECT_TRUE (test::pumpUntil ([&] { return ! listener.sizes.isEmpty(); }));
    // Pumping on for a while gives a wrongly queued second delivery the chance to show up before
    // the count is checked.
    test::pumpMessages (20);
    ASSERT_EQ (listener.sizes.size(), 1) << "pending sends collapse into one delivery";
    EXPECT_EQ (listener.sizes[0], juce::Point<int> (1120, 740));
}

} // namespace script_interface_broadcaster_tests_testfile
