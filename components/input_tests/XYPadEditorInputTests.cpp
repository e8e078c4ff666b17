// The xy pad in its node box in a window on the test's own X display: import sees the pad and
// its handle, and a real drag through xdotool writes the node's X and Y as one undo step.
#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/LogicEditors.h"
#include "components/node_editors/MidiLogicEditor.h"
#include "components/node_editors/XYPadEditor.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/DefaultParameterNodeComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "node_network/core/Parameter.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::runTool;

// The drag is checked through the node's stored parameter values, the pad's position and the undo
// history, so a handle that merely looks moved does not pass.
TEST (XYPadOnScreen, ARealDragWritesXAndYAsOneUndoStep)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    registerNodeGraphComponents();
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.xy", "pad") }));
    auto* node = t.node ("pad");
    ASSERT_NE (node, nullptr);
    // Reads the Value property from the parameter's own tree, so the checks see what was written
    // to the node and not what the pad displays.
    const auto valueOf = [node] (int i) { return (double) node->getParameterFromIndex (i)->getTreeWithValue()[ids::Value]; };
    // Both start at 0, which fixes where the handle must appear in the first grab and what the
    // undo at the end must restore.
    node->getParameterFromIndex (0)->setValueInTree (0.0);
    node->getParameterFromIndex (1)->setValueInTree (0.0);
    // The two writes above must not stay in the history: the last check expects canUndo() to be
    // false after a single undo, so the drag has to be the only entry.
    t.network->getUndoManager()->clearUndoHistory();

    juce::Component window;
    // Declared after the network and the window, so it is destroyed before both the node it shows
    // and its parent.
    DefaultParameterNodeComponent box (node);
    const auto size = ContainerComponent::getBoxSize (*node);
    box.setBounds (10, 10, size.x, size.y);
    window.addAndMakeVisible (box);
    window.setOpaque (true);
    // Leaves a 10 pixel margin on each side of the box, which sits at (10, 10).
    window.setBounds (40, 40, size.x + 20, size.y + 20);
    window.addToDesktop (0);
    window.setVisible (true);

    auto* pad = dynamic_cast<control::xy_editor*> (box.getExtraComponent());
    ASSERT_NE (pad, nullptr);
    ASSERT_EQ (pad->getPadArea(), juce::Rectangle<float> (1.0f, 1.0f, 170.0f, 170.0f));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    // On screen: the handle in the default colour at the position the node sent (X 0, Y 0:
    // the bottom-left corner).
    pad->timerCallback();
    // Taken after the tick above, since the pad picks up the node's values there; an earlier
    // reading could give the handle's old place.
    const auto handle = pad->getHandleArea();
    // The grab covers just the window's screen bounds, so its pixels count from the window's
    // corner and the pad's coordinates have to be converted first.
    const auto handleCentre = window.getLocalPoint (pad, handle.getCentre().roundToInt());
    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = quor::test::grabScreen (window.getScreenBounds());
        return screen.isValid() && isNearColour (screen.getPixelAt (handleCentre.x, handleCentre.y), juce::Colour (0xffaaaaaa), 8);
    }, 10000)) << screen.getPixelAt (handleCentre.x, handleCentre.y).toString();

    // A drag from the pad's centre to a quarter from its top-left corner.
    const auto from = pad->localPointToGlobal (juce::Point<int> (86, 86));
    // The pad area starts at 1 and is 170 wide, which puts its centre at 86. The checks below
    // imply a margin of 12 inside each edge, so the values run over 170 - 24 = 146 pixels, from 13
    // to 159.
    const auto toLocal = juce::Point<int> (49, 49);
    const auto to = pad->localPointToGlobal (toLocal);
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y) }));
    // The press must wait until the pad has handled the pointer's arrival, as the tool returning
    // does not mean that the message loop has seen the move.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return pad->isMouseOver(); }, 5000));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));

    // Starts at 1 because step 0 would be the point where the pointer already stands, and a
    // synchronised move there would wait for a motion that never comes.
    for (int step = 1; step <= 6; ++step)
    {
        // Multiplying before dividing keeps the integer rounding out of the end point: for an
        // offset of -37 the steps give -6, -12, -18, -24, -30 and finally -222 / 6 = -37 exactly.
        const auto p = from + (to - from) * step / 6;
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }));
    }

    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));
    // Uses the pad's own mapping for the release point; the fixed fractions below then check that
    // mapping separately, so an error shared by the pad and this line still shows.
    const auto expected = pad->getValuesForPosition (toLocal.toFloat());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (valueOf (0) - expected.x) < 1.0e-6 && std::abs (valueOf (1) - expected.y) < 1.0e-6; }, 10000))
        << valueOf (0) << " " << valueOf (1);
    // 49 - 13 = 36 pixels into the range of 146, about 0.247. Y grows upwards while pixels grow
    // downwards, so the same distance from the top gives about 0.753.
    EXPECT_NEAR (expected.x, 36.0 / 146.0, 1.0e-9);
    EXPECT_NEAR (expected.y, 1.0 - 36.0 / 146.0, 1.0e-9);

    // The node sent them: the handle follows at the next tick.
    pad->timerCallback();
    EXPECT_NEAR (pad->getPosition().x, expected.x, 1.0e-6);

    // One undo step brings both back.
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (valueOf (0), 0.0);
    EXPECT_EQ (valueOf (1), 0.0);
    EXPECT_FALSE (t.network->getUndoManager()->canUndo()) << "the whole drag was one step";
    window.removeFromDesktop();
}

// Lays four node boxes in a row and judges them from one grab. No pointer is moved, so the guard
// asks only for a display and the import program.
TEST (NodeEditorsOnScreen, TheBoxesShowTheirPanelsAndTheFaderItsTwoCurves)
{
    if (! quor::test::hasDisplay() || ! quor::test::isProgramAvailable ({ "import", "-version" }))
        GTEST_SKIP() << "needs an X display and ImageMagick (scripts/setup.sh)";

    registerNodeGraphComponents();
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.minmax", "mm"), makeNodeTree ("control.xfader", "fade"),
                                             makeNodeTree ("control.bipolar", "bi"), makeNodeTree ("control.midi", "notes") }));

    juce::Component window;
    // Declared after the network and the window, so the boxes go first and neither their nodes nor
    // their parent disappear under them.
    juce::OwnedArray<DefaultParameterNodeComponent> boxes;
    int x = 10;
    // The order matters: the boxes are fetched by index below, with 0 for minmax, 1 for the
    // crossfader, 2 for bipolar and 3 for midi.
    for (const auto* id : { "mm", "fade", "bi", "notes" })
    {
        auto* node = t.node (id);
        ASSERT_NE (node, nullptr) << id;
        auto* box = boxes.add (new DefaultParameterNodeComponent (node));
        const auto size = ContainerComponent::getBoxSize (*node);
        box->setBounds (x, 10, size.x, size.y);
        window.addAndMakeVisible (box);
        // After the last box x is its right edge plus 10, so it serves directly as the window's
        // width with the margin included.
        x += size.x + 10;
    }

    int height = 0;
    for (auto* b : boxes)
        height = juce::jmax (height, b->getBottom());

    window.setOpaque (true);
    // The width is capped at 1270; whatever part of the row lies beyond that is cut off and cannot
    // be sampled.
    window.setBounds (0, 0, juce::jmin (x, 1270), height + 10);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    auto* fader = dynamic_cast<faders::dynamic_editor*> (boxes[1]->getExtraComponent());
    auto* minmax = dynamic_cast<control::minmax_editor*> (boxes[0]->getExtraComponent());
    auto* bipolar = dynamic_cast<control::bipolar_editor*> (boxes[2]->getExtraComponent());
    ASSERT_NE (fader, nullptr);
    ASSERT_NE (minmax, nullptr);
    ASSERT_NE (bipolar, nullptr);
    ASSERT_NE (dynamic_cast<midi_logic::dynamic_editor*> (boxes[3]->getExtraComponent()), nullptr);
    ASSERT_EQ (fader->getGraph().getFaderPaths().size(), 2) << "a new crossfader has two outputs";

    const auto inWindow = [&] (juce::Component& c, juce::Point<int> p) { return window.getLocalPoint (&c, p); };
    const auto& graph = fader->getGraph();
    // Spots that must show bare panel: just inside the corner of two curve areas, and the top
    // middle of the fader graph, where two linear curves cross well below the edge.
    const auto panelPoints = std::vector<juce::Point<int>> {
        inWindow (*minmax, minmax->getCurveArea().getTopLeft().roundToInt() + juce::Point<int> (4, 4)),
        inWindow (*bipolar, bipolar->getCurveArea().getTopLeft().roundToInt() + juce::Point<int> (4, 4)),
        inWindow (fader->getGraph(), { graph.getWidth() / 2, 4 }),
    };

    // Two outputs, linear: the first high on the left, the second high on the right, in
    // colours of their own over the dark panel.
    const auto left = inWindow (fader->getGraph(), { 20, graph.getHeight() - 10 });
    // Mirrors the left point. Both lie 10 pixels above the bottom, beneath the high end of one
    // curve, so the area under the curves must be painted for the colours to differ from the
    // panel.
    const auto right = inWindow (fader->getGraph(), { graph.getWidth() - 20, graph.getHeight() - 10 });

    juce::Image screen;
    // Grabs again until everything matches, because the window can be showing before its content
    // has been painted.
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = quor::test::grabScreen (window.getScreenBounds());
        if (! screen.isValid())
            return false;
        for (const auto& p : panelPoints)
            if (! isNearColour (screen.getPixelAt (p.x, p.y), juce::Colour (0xff262626), 6))
                return false;
        const auto a = screen.getPixelAt (left.x, left.y), b = screen.getPixelAt (right.x, right.y);
        // The last comparison is needed as well: without it, two curves drawn in the same colour
        // would pass.
        return ! isNearColour (a, juce::Colour (0xff262626), 6) && ! isNearColour (b, juce::Colour (0xff262626), 6) && ! isNearColour (a, b, 6);
    }, 10000)) << screen.getPixelAt (left.x, left.y).toString() << " " << screen.getPixelAt (right.x, right.y).toString();
    window.removeFromDesktop();
}

} // namespace
} // namespace nodeflow::graphtest
