// The network's parameter popup on the test's own X display, opened from the graph's toolbar
// by a real click: what import reads of it (the popup beside the "parameters" button, its knob
// drawn over the canvas colour), a real drag on the knob and typing into its value box change
// the root parameter, and a second click on the button closes it.
#include "components/floating_tiles/FloatingTile.h"
#include "components/floating_tiles/FloatingTilePopup.h"
#include "components/node_editors/NodePropertyContent.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "core/main_controller/MainController.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::grabScreen;
using quor::test::xdotoolWhilePumping;

juce::ValueTree driveParameter()
{
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Drive", nullptr);
    p.setProperty (ids::MinValue, 0.0, nullptr);
    p.setProperty (ids::MaxValue, 1.0, nullptr);
    p.setProperty (ids::Value, 0.5, nullptr);
    return p;
}

bool moveOnto (juce::Component& target, juce::Point<int> local)
{
    const auto p = target.localPointToGlobal (local);
    return xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
           && quor::test::pumpUntil ([&] { return target.isMouseOver (true); }, 5000);
}

bool clickAt (juce::Component& target, juce::Point<int> local)
{
    return moveOnto (target, local) && xdotoolWhilePumping ({ "click", "1" });
}

/** How many pixels of the area differ clearly from the colour. */
int countUnlike (const juce::Image& img, juce::Rectangle<int> area, juce::Colour c)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = img.getPixelAt (x, y);
            n += (std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen()) + std::abs (p.getBlue() - c.getBlue())) > 60 ? 1 : 0;
        }

    return n;
}

TEST (NodeGraphParameterPopupOnScreen, OpensFromTheToolbarAndItsKnobAndValueBoxSetTheRootParameter)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t;
    auto rootParameters = t.network->getRootNode()->getValueTree().getOrCreateChildWithName (ids::Parameters, nullptr);
    rootParameters.appendChild (driveParameter(), nullptr);
    auto driveTree = rootParameters.getChild (0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->getRootNode()->getNumParameters() == 1; }));

    quor::MainController mc;
    quor::FloatingTile tile (&mc, nullptr);
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    tile.addAndMakeVisible (wrapper);
    tile.setOpaque (true);
    tile.setBounds (20, 20, 1000, 800);
    wrapper.setBounds (tile.getLocalBounds());
    tile.addToDesktop (0);
    tile.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return tile.isShowing() && tile.getPeer() != nullptr; }, 30000));
    ASSERT_TRUE (xdotoolWhilePumping ({ "windowfocus", "--sync", juce::String ((juce::pointer_sized_uint) tile.getPeer()->getNativeHandle()) }));

    // A real click on the toolbar's button opens the popup in the tile, anchored at the button.
    auto* button = wrapper.findButton ("parameters");
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (clickAt (*button, button->getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return tile.getCurrentPopup() != nullptr; }, 10000));
    auto* popup = dynamic_cast<ParameterPopup*> (tile.getCurrentPopup()->getContent());
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (graph->parameterPopupShown);
    EXPECT_EQ (tile.getCurrentPopup()->getAnchor(), button);
    ASSERT_EQ (popup->sliders.size(), 1);
    auto& knob = *popup->sliders[0];
    EXPECT_EQ (knob.getName(), "Drive");

    // On screen: the knob and its value box are drawn where the popup stands, unlike the
    // canvas colour around it.
    const auto canvas = juce::Colour (DspNetworkGraph::backgroundColour);
    const auto knobArea = tile.getLocalArea (&knob, knob.getLocalBounds());
    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (tile.getScreenBounds());
        return screen.isValid() && countUnlike (screen, knobArea, canvas) > knobArea.getWidth() * 4;
    }, 10000)) << "pixels unlike the canvas in the knob's area: " << countUnlike (screen, knobArea, canvas);
    const auto free = tile.getLocalPoint (graph, juce::Point<int> (4, graph->getHeight() - 4));
    EXPECT_EQ (countUnlike (screen, { free.x, free.y - 4, 4, 4 }, canvas), 0) << "the canvas away from the popup";

    // A real upward drag on the knob raises the root parameter.
    const auto before = (double) driveTree[ids::Value];
    ASSERT_TRUE (moveOnto (knob, { knob.getWidth() / 2, 20 }));
    const auto start = knob.localPointToGlobal (juce::Point<int> (knob.getWidth() / 2, 20));
    ASSERT_TRUE (xdotoolWhilePumping ({ "mousedown", "1" }));

    for (int dy = 10; dy <= 80; dy += 10)
        ASSERT_TRUE (xdotoolWhilePumping ({ "mousemove", "--sync", juce::String (start.x), juce::String (start.y - dy) }));

    ASSERT_TRUE (xdotoolWhilePumping ({ "mouseup", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (double) driveTree[ids::Value] > before + 0.05; }, 10000))
        << "value after the drag: " << driveTree[ids::Value].toString();

    // Typing into the value box below the knob sets the value exactly.
    ASSERT_TRUE (clickAt (knob, { knob.getWidth() / 2, knob.getHeight() - 8 }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr; }, 10000))
        << "the value box opens its editor";
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "--clearmodifiers", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", "--delay", "20", "0.25" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Return" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs ((double) driveTree[ids::Value] - 0.25) < 1.0e-6; }, 10000))
        << "value after typing: " << driveTree[ids::Value].toString();

    // A second real click on the button closes the popup.
    ASSERT_TRUE (clickAt (*button, button->getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! tile.rootShowsPopup() && ! graph->parameterPopupShown; }, 10000));
    EXPECT_FALSE (button->isOn());

    tile.removeChildComponent (&wrapper);
}

} // namespace
} // namespace nodeflow::graphtest
