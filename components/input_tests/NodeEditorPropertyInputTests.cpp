// The node edit popup on the test's own X display, opened by the graph's edit-properties
// action for the selected node: the colour row's swatch and the network title are on screen,
// and text typed into a property row with real keys is written into the node's tree as one
// undo step.
#include "components/node_editors/NodeEditPopup.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::xdotoolWhilePumping;

TEST (NodeEditorPropertiesOnScreen, ThePopupShowsItsRowsAndTypedTextIsOneUndoStep)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t;
    auto g1 = t.node ("g1")->getValueTree();
    g1.setProperty (ids::NodeColour, (juce::int64) 0xFFFF0000, nullptr);
    g1.setProperty (ids::Name, "x", nullptr);
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar window (graph);
    window.setBounds (40, 40, 1000, 800);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    t.network->deselectAll();
    t.network->addToSelection (t.node ("g1"), 0);
    ASSERT_TRUE (editNodeProperties (*graph));
    auto* popup = dynamic_cast<NodeEditPopup*> (window.getViewport().getCurrentModalWindow());
    ASSERT_NE (popup, nullptr);

    ColourSelectorPropertyComponent* colour = nullptr;
    juce::TextPropertyComponent* name = nullptr;
    for (auto* row : popup->nodeEditor.p.properties)
    {
        if (auto* c = dynamic_cast<ColourSelectorPropertyComponent*> (row))
            colour = c;
        if (auto* n = dynamic_cast<juce::TextPropertyComponent*> (row); n != nullptr && row->getName() == "Name")
            name = n;
    }
    ASSERT_NE (colour, nullptr);
    ASSERT_NE (name, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return popup->isShowing() && colour->comp.isShowing() && colour->comp.getWidth() > 100; }, 10000));

    // The red swatch right of the "#FFFF0000" text, and the bright title text.
    const auto swatch = colour->comp.localPointToGlobal (juce::Point<int> (colour->comp.getWidth() - 8, colour->comp.getHeight() / 2));
    const auto title = popup->localAreaToGlobal (popup->titleArea.toNearestInt());
    juce::Image shot;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        shot = quor::test::grabScreen (juce::Rectangle<int> (swatch.x, swatch.y, 1, 1));
        return shot.isValid() && isNearColour (shot.getPixelAt (0, 0), juce::Colours::red, 40);
    }, 10000)) << shot.getPixelAt (0, 0).toString();
    EXPECT_EQ (colour->comp.label.getText(), "#FFFF0000");

    const auto titleShot = quor::test::grabScreen (title);
    ASSERT_TRUE (titleShot.isValid());
    int bright = 0;
    for (int y = 0; y < titleShot.getHeight(); ++y)
        for (int x = 0; x < titleShot.getWidth(); ++x)
            bright += titleShot.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;
    EXPECT_GT (bright, 30) << "\"DSP Network Properties\" is drawn in the title area";

    // A click edits the name row; typed text and Return write the tree.
    t.network->getUndoManager()->clearUndoHistory();
    ASSERT_TRUE (quor::test::clickWhilePumping (name->localPointToGlobal (juce::Point<int> (name->getWidth() - 40, name->getHeight() / 2))));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "ctrl+a" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "type", "hello" }));
    ASSERT_TRUE (xdotoolWhilePumping ({ "key", "Return" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return g1[ids::Name].toString() == "hello"; }, 10000)) << g1[ids::Name].toString();

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (g1[ids::Name].toString(), "x");
    EXPECT_FALSE (t.network->getUndoManager()->canUndo()) << "the typed text was one step";
    window.getViewport().setCurrentModalWindow (nullptr);
    window.removeFromDesktop();
}

} // namespace
} // namespace nodeflow::graphtest
