// The range editor over a knob in a window on the test's own X display: import sees its
// 0xff262626 box, and a real drag of the minimum edge through xdotool writes "MinValue" into
// the parameter tree as one undo step; the knob's range button and Alt-hover open the editor,
// and a number typed into its field after Shift + click is stored.
#include "components/node_editors/RangeComponent.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::runTool;

// Waits on conditions rather than fixed sleeps: pumpUntil runs the message loop until the app has
// reacted to an input, and its second argument is the limit in milliseconds.
TEST (NodeEditorRangeOnScreen, ARealDragOfTheMinimumEdgeIsOneUndoStep)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    // Declared first and so destroyed last, after the knob and editor that work on its node.
    TestNetwork t;
    auto parameter = t.node ("g1")->getValueTree().getChildWithName (ids::Parameters).getChild (0);
    // The null undo manager keeps these two writes out of the history. Together with the clearing
    // below, that leaves the drag as the only thing undo can take back.
    parameter.setProperty (ids::MinValue, 0.0, nullptr);
    parameter.setProperty (ids::MaxValue, 1.0, nullptr);
    t.network->getUndoManager()->clearUndoHistory();

    juce::Component window;
    ParameterSlider knob (t.node ("g1"), 0);
    window.addAndMakeVisible (knob);
    knob.setBounds (40, 40, 400, 90);
    knob.setNormalisableRange ({ 0.0, 1.0 });
    RangeComponent editor (knob, false);
    window.addAndMakeVisible (editor);
    // The editor is a later sibling with the same bounds, so it lies on top of the knob and
    // receives the mouse.
    editor.setBounds (knob.getBounds());
    window.setOpaque (true);
    window.setBounds (50, 50, 500, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    // A half-faded editor would blend its colour with what is behind it, so the pixel check has to
    // wait for full alpha.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr && editor.getFadeAlpha() >= 1.0f; }, 30000));

    // The editor's dark box is on screen.
    const auto inside = window.getLocalPoint (&editor, editor.getRangeArea().getTopLeft().translated (10, 6).roundToInt());
    juce::Image screen;
    // The grab covers exactly the window's screen bounds, so a point in window coordinates is also
    // the pixel's index in the image.
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = quor::test::grabScreen (window.getScreenBounds());
        return screen.isValid() && isNearColour (screen.getPixelAt (inside.x, inside.y), juce::Colour (0xff262626), 6);
    }, 10000)) << screen.getPixelAt (inside.x, inside.y).toString();

    // The minimum edge dragged a quarter of the way to the right.
    const auto bar = editor.getBarArea (true);
    // Two pixels in from the bar's left border, so that the press lands inside the bar and not on
    // its rim.
    const auto from = editor.localPointToGlobal (juce::Point<int> ((int) bar.getX() + 2, (int) bar.getCentreY()));
    // With a range of 0 to 1, a quarter of the width should store about 0.25. The checks below
    // accept 0.2 to 0.3 because whole pixels and the grab offset shift the result a little.
    const auto to = from + juce::Point<int> ((int) (editor.getRangeArea().getWidth() * 0.25f), 0);
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y) }));
    // The press must come after the editor has seen the pointer arrive.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor.isMouseOver(); }, 5000));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));
    for (int step = 1; step <= 5; ++step)
    {
        // Multiplying before dividing makes step 5 land exactly on the target: for a distance of
        // 103 px the steps are 20, 41, 61, 82 and 103, while dividing first would stop at 100.
        const auto p = from + (to - from) * step / 5;
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }));
    }
    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (double) parameter[ids::MinValue] > 0.2; }, 10000)) << (double) parameter[ids::MinValue];
    EXPECT_LT ((double) parameter[ids::MinValue], 0.3);
    EXPECT_EQ ((double) parameter[ids::MaxValue], 1.0);

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ ((double) parameter[ids::MinValue], 0.0) << "the whole drag was one step";
    // A drag split into several transactions would leave an earlier one here, and the value above
    // would not be back at 0.
    EXPECT_FALSE (t.network->getUndoManager()->canUndo());
    window.removeFromDesktop();
}

// Takes screen coordinates. True means only that the tool succeeded, so callers still wait for the
// component's reaction.
bool moveTo (juce::Point<int> p)
{
    return runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
}

TEST (NodeEditorRangeOnScreen, TheRangeButtonAndAltHoverOpenTheEditorAndATypedMinimumIsStored)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t;
    for (const auto* id : { "g1", "g2" })
    {
        auto parameter = t.node (id)->getValueTree().getChildWithName (ids::Parameters).getChild (0);
        parameter.setProperty (ids::MinValue, 0.0, nullptr);
        parameter.setProperty (ids::MaxValue, 1.0, nullptr);
    }
    // A ValueTree is a handle to shared data, so later reads through this one see what the editor
    // stores.
    auto parameter = t.node ("g1")->getValueTree().getChildWithName (ids::Parameters).getChild (0);

    juce::Component window;
    ParameterSlider knob (t.node ("g1"), 0), other (t.node ("g2"), 0);
    window.addAndMakeVisible (knob);
    window.addAndMakeVisible (other);
    knob.setBounds (40, 40, 200, 90);
    other.setBounds (260, 40, 200, 90);
    window.setOpaque (true);
    window.setBounds (50, 50, 500, 200);
    window.addToDesktop (0);
    window.setVisible (true);
    // The range is not set by hand here as in the first test: the wait ends once the knob itself
    // reports the maximum of 1.0 from the tree.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr && knob.getMaximum() == 1.0; }, 30000));
    t.network->getUndoManager()->clearUndoHistory();

    // The pointer over the button shows its icon; a click opens a sticky editor over the knob.
    ASSERT_TRUE (moveTo (knob.getScreenBounds().getCentre()));
    ASSERT_TRUE (moveTo (knob.rangeButton.getScreenBounds().getCentre()));
    // The visible icon proves that the button has noticed the pointer before the click is sent.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return knob.rangeButton.getIconAlpha() >= 0.4f; }, 5000)) << knob.rangeButton.getIconAlpha();
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return knob.getRangeComponent() != nullptr && knob.getRangeComponent()->getFadeAlpha() >= 1.0f; }, 10000));
    // Null until the click has opened the editor, hence fetched only after the wait.
    auto* editor = knob.getRangeComponent();
    EXPECT_FALSE (editor->isTemporary());
    EXPECT_EQ (editor->getBounds(), knob.getBounds());

    const auto inside = window.getLocalPoint (editor, editor->getRangeArea().getTopLeft().translated (10, 6).roundToInt());
    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = quor::test::grabScreen (window.getScreenBounds());
        return screen.isValid() && isNearColour (screen.getPixelAt (inside.x, inside.y), juce::Colour (0xff262626), 6);
    }, 10000)) << screen.getPixelAt (inside.x, inside.y).toString();

    // Shift + click on the minimum edge opens the number field; a typed 0.3 and Return store it.
    const auto bar = editor->getBarArea (true);
    ASSERT_TRUE (moveTo (editor->localPointToGlobal (juce::Point<int> ((int) bar.getX() + 2, (int) bar.getCentreY()))));
    // Shift has to be down before the click and up again before the typing, or it could change the
    // typed characters.
    ASSERT_TRUE (runTool ({ "xdotool", "keydown", "shift" }) && runTool ({ "xdotool", "click", "1" }) && runTool ({ "xdotool", "keyup", "shift" }));
    // Keys go to whichever component has the focus, so typing must wait for the field to hold it.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->getTextEditor() != nullptr && editor->getTextEditor()->hasKeyboardFocus (true); }, 10000));
    EXPECT_EQ (editor->getEditMode(), RangeComponent::Zone::Min);
    ASSERT_TRUE (runTool ({ "xdotool", "type", "--delay", "30", "0.3" }) && runTool ({ "xdotool", "key", "Return" }));
    // A typed number does not depend on pixels, so it is compared almost exactly, unlike the
    // dragged value.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs ((double) parameter[ids::MinValue] - 0.3) < 1e-9; }, 10000)) << (double) parameter[ids::MinValue];
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->getTextEditor() == nullptr; }, 5000));
    EXPECT_EQ ((double) parameter[ids::MaxValue], 1.0);

    // Alt held over the other knob opens a temporary editor there.
    ASSERT_TRUE (runTool ({ "xdotool", "keydown", "alt" }));
    // Two moves, both inside the knob (window x 340, then 360, in its span of 260 to 460), give it
    // a further movement after the pointer enters with Alt already down.
    ASSERT_TRUE (moveTo (other.getScreenBounds().getCentre().translated (-20, 0)));
    ASSERT_TRUE (moveTo (other.getScreenBounds().getCentre()));
    // The result is kept instead of asserted at once: a failed ASSERT returns from the test and
    // would leave Alt pressed on the display.
    const bool opened = quor::test::pumpUntil ([&] { return other.getRangeComponent() != nullptr; }, 10000);
    ASSERT_TRUE (runTool ({ "xdotool", "keyup", "alt" }));
    ASSERT_TRUE (opened);
    EXPECT_TRUE (other.getRangeComponent()->isTemporary());
    EXPECT_NE (knob.getRangeComponent(), nullptr) << "the sticky editor stays";
    window.removeFromDesktop();
}

} // namespace
} // namespace nodeflow::graphtest
