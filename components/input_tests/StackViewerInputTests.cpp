// The fixed-layout stack's viewer shown in a window on the test's own X display: what the
// display shows of it (read with ImageMagick's import), the updater's ticks lighting up and
// fading a changed cell, and real mouse and key input, which the read-only viewer ignores.
#include "components/script_debug/StackViewer.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"
#include "scripting_base/builtins/fixobj/Factory.h"

#include <gtest/gtest.h>

namespace quor
{
namespace
{
using test::grabScreen;
using test::runTool;

/** The brightness of the screen pixel at a point of the viewer (the window is black below). */
int brightnessAt (const juce::Image& screen, int x, int y)
{
    return (int) screen.getPixelAt (x, y).getGreen();
}

TEST (StackViewerOnScreen, ShowsTheStackLightsChangesAndIgnoresInput)
{
    if (! test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    juce::DynamicObject::Ptr prototype (new juce::DynamicObject());
    prototype->setProperty ("gain", 0.5);
    prototype->setProperty ("note", 60);
    fixobj::Factory factory (nullptr, prototype.get());
    const auto stackValue = factory.createStack (4);
    auto* stack = dynamic_cast<fixobj::Stack*> (stackValue.getObject());
    const auto element = factory.create();
    auto* note = fixobj::ObjectReference::fromVar (element)->getMember ("note");
    note->setValue (61);
    stack->insert (element);

    PooledUIUpdater updater;
    fixobj::Stack::Viewer viewer (*stack, nullptr, &updater);

    // A black, opaque window behind the viewer, so that the alphas become grey levels.
    struct Background : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } window;

    window.setOpaque (true);
    window.setBounds (80, 80, viewer.getWidth(), viewer.getHeight());
    window.addAndMakeVisible (viewer);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    const auto area = window.getScreenBounds();
    const auto litCell = [&] { return viewer.getRows()[0].cells[1].highlight; };

    // The first tick reads the new value: its cell lights up on the screen.
    ASSERT_TRUE (test::pumpUntil ([&] { return litCell() > 0.5f; }, 5000));
    juce::Image screen;
    ASSERT_TRUE (test::pumpUntil ([&] { screen = grabScreen (area); return screen.isValid() && brightnessAt (screen, 150, 36) > 60; }, 10000))
        << "the lit note cell of slot 0";
    EXPECT_LT (brightnessAt (screen, 150, 60), 20) << "the uncounted slot 1 stays dark";
    EXPECT_GT (brightnessAt (screen, 60, 12), 15) << "the header cell of gain";
    EXPECT_LT (brightnessAt (screen, 10, 12), 5) << "the header's empty index column";

    // Real input over the viewer changes nothing: it only shows. The listeners tell when
    // JUCE has delivered the click and the key.
    struct InputSeen : public juce::MouseListener, public juce::KeyListener
    {
        void mouseUp (const juce::MouseEvent&) override { ++clicks; }
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { ++keys; return false; }
        int clicks = 0, keys = 0;
    } seen;

    viewer.addMouseListener (&seen, false);
    window.addKeyListener (&seen);
    window.setWantsKeyboardFocus (true);

    const auto centre = viewer.localPointToGlobal (juce::Point<int> (150, 36));
    const auto handle = juce::String ((juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "0", "0" }));
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return seen.clicks == 1; }, 10000));
    window.grabKeyboardFocus();
    ASSERT_TRUE (runTool ({ "xdotool", "windowfocus", "--sync", handle }));
    ASSERT_TRUE (runTool ({ "xdotool", "key", "Delete" }));
    ASSERT_TRUE (test::pumpUntil ([&] { return seen.keys == 1; }, 10000));
    viewer.removeMouseListener (&seen);
    window.removeKeyListener (&seen);

    EXPECT_EQ (stack->size(), 1);
    EXPECT_EQ ((int) viewer.getRows()[0].cells[1].value, 61);
    EXPECT_TRUE (viewer.isShowing());

    // The updater's ticks fade the cell out; a change lights it again.
    ASSERT_TRUE (test::pumpUntil ([&] { return litCell() == 0.0f; }, 20000));
    ASSERT_TRUE (test::pumpUntil ([&] { screen = grabScreen (area); return screen.isValid() && brightnessAt (screen, 150, 36) < 40; }, 10000))
        << "faded: only the counted slot's own fill and its text";

    fixobj::ObjectReference::fromVar (stack->getAssignedValue (0))->getMember ("note")->setValue (72);
    ASSERT_TRUE (test::pumpUntil ([&] { return litCell() > 0.5f && (int) viewer.getRows()[0].cells[1].value == 72; }, 5000));

    window.removeFromDesktop();
}

} // namespace
} // namespace quor
