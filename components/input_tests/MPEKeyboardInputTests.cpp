// The MPE keyboard under real mouse input (xdotool): a press plays a note on the first
// channel, a drag one key width right and half the height up sends the bend and controller 74
// the keyboard state passes to the engine, and the held note is lit on screen.

#include "components/widgets/MPEKeyboard.h"

#include "core/main_controller/CustomKeyboardState.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::xdotoolWhilePumping;

struct KeyboardOnScreen
{
    KeyboardOnScreen()
    {
        keyboard.setBounds (60, 60, 480, 100);
        keyboard.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        keyboard.setVisible (true);
    }

    ~KeyboardOnScreen() { keyboard.removeFromDesktop(); }

    bool show()
    {
        return test::pumpUntil ([&] { return keyboard.isShowing() && keyboard.getPeer() != nullptr; }, 30000)
               && xdotoolWhilePumping ({ "mousemove", "0", "0" });
    }

    juce::StringArray at (int x, int y) const
    {
        const auto p = keyboard.localPointToGlobal (juce::Point<int> (x, y));
        return { "mousemove", "--sync", juce::String (p.x), juce::String (p.y) };
    }

    /** Waits until the keyboard state holds a bend and a controller 74 of these values. */
    bool expressionArrives (int bend, int slide)
    {
        int lastBend = -1, lastSlide = -1;
        return test::pumpUntil ([&]
        {
            juce::MidiMessage m[CustomKeyboardState::maxPendingInput];
            const int n = state.takePendingInput (m, CustomKeyboardState::maxPendingInput);
            for (int i = 0; i < n; ++i)
            {
                if (m[i].isPitchWheel())
                    lastBend = m[i].getPitchWheelValue();
                if (m[i].isControllerOfType (74))
                    lastSlide = m[i].getControllerValue();
            }
            return lastBend == bend && lastSlide == slide;
        }, 10000);
    }

    CustomKeyboardState state;
    MPEKeyboard keyboard { state };
};

TEST (MPEKeyboardInput, ADragBendsAndSlidesTheTouchedNoteAndShowsIt)
{
    if (! test::canSendRealInput())
        GTEST_SKIP() << "needs an X display and xdotool (scripts/setup.sh)";

    KeyboardOnScreen w;
    ASSERT_TRUE (w.show());

    // Key 7 (a white key, G) at its centre; keys are 20 pixels wide.
    ASSERT_TRUE (xdotoolWhilePumping (w.at (150, 60)));
    ASSERT_TRUE (xdotoolWhilePumping ({ "mousedown", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return w.state.isNoteOn (1, 36 + 7); }, 5000)) << "the first touch plays on channel 1";

    ASSERT_TRUE (xdotoolWhilePumping (w.at (160, 60)));
    ASSERT_TRUE (xdotoolWhilePumping (w.at (170, 60)));
    EXPECT_TRUE (w.expressionArrives (8362, 64)) << "one key width right";
    ASSERT_TRUE (xdotoolWhilePumping (w.at (170, 10)));
    EXPECT_TRUE (w.expressionArrives (8362, 96)) << "half the height up";

    // On screen, over the black background: a key not played is white at alpha 0x80 x 0.1
    // (0x0d grey); a held key without pressure adds white at alpha 0x1a (0x26 in all); the drag line runs in 0xff90ffb1 from the
    // touch (150, 60) to the pointer (170, 10); the ring around the pointer is white.
    const auto area = w.keyboard.getScreenBounds();
    juce::Image shot;
    const auto drawn = [&]
    {
        shot = test::grabScreen (area);
        return shot.isValid() && shot.getPixelAt (144, 85).getGreen() > shot.getPixelAt (224, 85).getGreen() + 8
               && shot.getPixelAt (160, 35).getGreen() > 0x80; // the drag's last repaint is on screen
    };
    ASSERT_TRUE (test::pumpUntil (drawn, 10000));
    EXPECT_NEAR ((int) shot.getPixelAt (144, 85).getGreen(), 0x26, 4);
    EXPECT_NEAR ((int) shot.getPixelAt (224, 85).getGreen(), 0x0d, 4);
    const auto onLine = shot.getPixelAt (160, 35);
    EXPECT_GT ((int) onLine.getGreen(), 0xc0);
    EXPECT_LT ((int) onLine.getRed(), (int) onLine.getGreen() - 0x30) << "the drag line's green";
    EXPECT_GT (shot.getPixelAt (175, 10).getBrightness(), 0.7f) << "the ring, 5 pixels right of the pointer";

    ASSERT_TRUE (xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return ! w.state.isNoteOn (1, 43) && w.keyboard.getNumNotes() == 0; }, 5000));

    // The next touch takes channel 2.
    ASSERT_TRUE (xdotoolWhilePumping (w.at (30, 90)));
    ASSERT_TRUE (xdotoolWhilePumping ({ "mousedown", "1" }));
    EXPECT_TRUE (test::pumpUntil ([&] { return w.state.isNoteOn (2, 37); }, 5000));
    ASSERT_TRUE (xdotoolWhilePumping ({ "mouseup", "1" }));
}

} // namespace
} // namespace quor
