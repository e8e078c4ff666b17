// The zoomable viewport in a window on the test's own X display, driven by xdotool: the wheel
// with the control key zooms, a plain wheel scrolls, a middle-button drag over the content pans
// with drag-to-pan off while a left drag there does not, and a click on the darkened area closes a popup. Checked on the viewport's state and on
// screen grabs (ImageMagick's import).
#include "components/floating_tiles/ZoomableViewport.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::grabScreen;
using test::runTool;

struct Canvas : public juce::Component
{
    Canvas() { setSize (800, 600); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2060c0));
        g.setColour (juce::Colours::white);
        g.fillRect (390, 290, 20, 20); // a mark at the centre
    }
};

struct Popup : public juce::Component
{
    explicit Popup (bool& flag) : deleted (flag) { setSize (200, 100); setName ("Popup"); }
    ~Popup() override { deleted = true; }
    bool& deleted;
};

// Moves with the buttons as they are (a drag stays a drag).
bool dragTo (juce::Component& c, int x, int y)
{
    const auto p = c.localPointToGlobal (juce::Point<int> (x, y));
    return runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
}

bool moveTo (juce::Component& c, int x, int y)
{
    const auto p = c.localPointToGlobal (juce::Point<int> (x, y));
    return runTool ({ "xdotool", "mousemove", "0", "0" }) && runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
}

TEST (ZoomableViewportOnScreen, WheelZoomsAndScrollsMiddleDragPansAndTheDarkAreaClosesThePopup)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    ZoomableViewport vp (new Canvas());
    vp.setBounds (80, 80, 400, 300);
    vp.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    vp.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return vp.isShowing() && vp.getPeer() != nullptr; }, 30000));
    ASSERT_TRUE (test::pumpUntil ([&] { return vp.getHorizontalScrollBar().getCurrentRangeStart() == 0.5; }, 5000));

    // Centred: the canvas's white mark in the middle of the view.
    juce::Image screen;
    ASSERT_TRUE (test::pumpUntil ([&] {
        screen = grabScreen (vp.getScreenBounds());
        return screen.isValid() && screen.getPixelAt (200, 150).getBrightness() > 0.9f;
    }, 10000)) << "the centred canvas";
    EXPECT_GT (screen.getPixelAt (100, 100).getBlue(), 150); // the canvas colour around it

    // Control + wheel up: zoom in by 1.15.
    ASSERT_TRUE (moveTo (vp, 200, 150));
    ASSERT_TRUE (runTool ({ "xdotool", "keydown", "ctrl", "click", "4", "keyup", "ctrl" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return std::abs (vp.getZoomFactor() - 1.15f) < 1e-4f; }, 10000)) << vp.getZoomFactor();

    // A plain wheel down scrolls the content up.
    const auto y0 = vp.getContentComponent()->getBoundsInParent().getY();
    ASSERT_TRUE (runTool ({ "xdotool", "click", "5" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return vp.getContentComponent()->getBoundsInParent().getY() < y0; }, 10000));
    EXPECT_NEAR (vp.getZoomFactor(), 1.15f, 1e-4f);

    // Drag-to-pan off: a middle-button drag still pans, a left one does not.
    vp.setScrollOnDragEnabled (false);
    test::pumpMessages (100);
    const auto x0 = vp.getContentComponent()->getBoundsInParent().getX();
    ASSERT_TRUE (moveTo (vp, 150, 150));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));
    ASSERT_TRUE (dragTo (vp, 250, 150));
    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));
    test::pumpMessages (300);
    EXPECT_EQ (vp.getContentComponent()->getBoundsInParent().getX(), x0);

    ASSERT_TRUE (moveTo (vp, 150, 150));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "2" }));
    ASSERT_TRUE (dragTo (vp, 200, 150));
    ASSERT_TRUE (dragTo (vp, 250, 150));
    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "2" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return vp.getContentComponent()->getBoundsInParent().getX() >= x0 + 90; }, 10000))
        << vp.getContentComponent()->getBoundsInParent().getX() << " from " << x0;

    // A popup over the darkened content; a click on the dark area deletes it.
    const auto plain = grabScreen (vp.getScreenBounds());
    ASSERT_TRUE (plain.isValid());
    const auto plainBrightness = plain.getPixelAt (100, 20).getBrightness();
    bool popupDeleted = false;
    vp.setCurrentModalWindow (new Popup (popupDeleted));
    ASSERT_TRUE (test::pumpUntil ([&] {
        screen = grabScreen (vp.getScreenBounds());
        return screen.isValid() && screen.getPixelAt (100, 20).getBrightness() < plainBrightness * 0.75f;
    }, 10000)) << "the darkened content";
    EXPECT_NE (screen.getPixelAt (200, 150), screen.getPixelAt (100, 20)); // the popup's own fill in the middle

    ASSERT_TRUE (moveTo (vp, 10, 10));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return popupDeleted; }, 10000));
    EXPECT_EQ (vp.getPopupHolder(), nullptr);

    vp.removeFromDesktop();
}

} // namespace
} // namespace quor
