// Node boxes in a window on the test's own X display: what the display shows of them (read
// with ImageMagick's import), and real mouse input through xdotool: a header click selects
// the node, a knob drag writes the parameter's "Value" as one undo step, a drag from a
// modulator's handle onto a knob connects the modulator's output to the knob's parameter.
#include "components/node_graph/ContainerComponent.h"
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
/** How long a screen check waits for the window's pixels to show what it looks for: the
    check of a chain's serial fill met a limit of 10 s once in a whole-suite run at twice the
    cores beside a full processor load (its window's first paint, read back from the X
    server, competes with both there), and passed alone and at load 25 every time. */
constexpr int screenWaitMs = 30000;

using quor::test::grabScreen;
using quor::test::runTool;

int brightestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int brightest = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getGreen());

    return brightest;
}

/** The window the boxes sit in: black, and a drag container as the graph canvas is. */
struct Window : public juce::Component,
                public juce::DragAndDropContainer
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

TEST (NodeGraphBoxOnScreen, ShowsBodyAndKnobsAndTakesClicksAndDrags)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t;
    auto* gain = t.node ("g1");
    ASSERT_NE (gain, nullptr);
    auto valueTree = gain->getParameterFromIndex (0)->getTreeWithValue();
    const auto before = (double) valueTree[ids::Value];

    Window window;
    DefaultParameterNodeComponent box (gain);
    window.setOpaque (true);
    window.setBounds (80, 80, 400, 200);
    box.setBounds (20, 20, 340, 130);
    window.addAndMakeVisible (box);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    const auto area = window.getScreenBounds();
    const auto& knob = *box.getSliders()[0];
    const auto face = ParameterKnobLookAndFeel::getFaceArea (knob.getWidth(), knob.getHeight()) + knob.getPosition() + box.getPosition();
    const juce::Colour body (0xff353535);

    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (area);
        return screen.isValid() && isNearColour (screen.getPixelAt (box.getX() + 5, box.getBottom() - 6), body);
    }, screenWaitMs)) << "the node body inside the box";
    EXPECT_TRUE (isNearColour (screen.getPixelAt (box.getX() + 2, box.getY() + 12), juce::Colour (0xff555555), 8)) << "the header in the outline colour";
    for (auto* k : box.getSliders())
    {
        const auto cell = ParameterKnobLookAndFeel::getFaceArea (k->getWidth(), k->getHeight()) + k->getPosition() + box.getPosition();
        EXPECT_GT (brightestIn (screen, cell), 150) << "a knob face (its light track ring) at the cell of " << k->getName();
    }

    EXPECT_LT (brightestIn (screen, { box.getX() + 4, box.getBottom() - 14, 60, 8 }), 0x40) << "plain body below the knobs";
    EXPECT_TRUE (isNearColour (screen.getPixelAt (box.getRight() + 10, box.getY() + 40), juce::Colours::black)) << "nothing outside the box";

    // A click on the header's title selects the node and draws the selection outline.
    const auto title = box.getHeader().localPointToGlobal (juce::Point<int> (box.getHeader().getWidth() / 2, 12));
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (title.x), juce::String (title.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->isSelected (gain); }, 10000));
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (area);
        return screen.isValid() && isNearColour (screen.getPixelAt (box.getX(), box.getY() + 60), juce::Colour (0xff90ffb1), 8);
    }, screenWaitMs)) << "the selection outline";

    // Dragging the knob downwards lowers the gain (it starts at the top of its range); the network's undo takes the whole drag back.
    const auto start = window.localPointToGlobal (face.getCentre());
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (start.x), juce::String (start.y) }));

    // The network starts a new undo transaction every 1.5 s, wherever in a drag its timer then
    // is (a drag under the address sanitizer on a loaded machine met one and became two steps):
    // switching undo on again restarts that interval, so the drag begins at the start of one.
    // Two moves only, so that a loaded machine does not stretch the drag past it.
    t.network->setUndoEnabled (true);
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));

    for (int dy = 30; dy <= 60; dy += 30)
    {
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (start.x), juce::String (start.y + dy) }));
        quor::test::pumpUntil ([&] { return knob.getValue() != before; }, 200);
    }

    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (double) valueTree[ids::Value] < before && ! knob.isMouseButtonDown(); }, 10000));
    const auto dragged = (double) valueTree[ids::Value];
    EXPECT_NEAR (knob.getValue(), dragged, 1e-9);

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_DOUBLE_EQ ((double) valueTree[ids::Value], before) << "one drag, one undo step";

    window.removeFromDesktop();
}

TEST (NodeGraphBoxOnScreen, ChainShowsItsChildrenOnTheSerialFillAndAFoldedContainerAsOneRow)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("control.pma", "pma"), {}));

    Window window;
    SerialNodeComponent root (t.network->getRootNode());
    window.setOpaque (true);
    window.setBounds (40, 40, 1000, 700);
    const auto rootSize = ContainerComponent::getBoxSize (*t.network->getRootNode());
    ASSERT_LE (rootSize.x, 980);
    ASSERT_LE (rootSize.y, 680);
    root.setBounds (10, 10, rootSize.x, rootSize.y);
    window.addAndMakeVisible (root);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    const auto& children = root.getChildNodeComponents();
    ASSERT_EQ (children.size(), 3);
    auto* split = dynamic_cast<ContainerComponent*> (children[1]);
    ASSERT_NE (split, nullptr);
    ASSERT_EQ (split->getChildNodeComponents().size(), 2);

    // The boxes with knobs and their knob faces, in window coordinates.
    juce::Array<juce::Rectangle<int>> knobBoxes, knobFaces;
    juce::Array<NodeComponent*> withKnobs { children[0] };
    for (auto* branch : split->getChildNodeComponents())
        withKnobs.add (branch);
    for (auto* b : withKnobs)
    {
        knobBoxes.add (window.getLocalArea (b->getParentComponent(), b->getBounds()));
        auto* knobBox = dynamic_cast<DefaultParameterNodeComponent*> (b);
        ASSERT_NE (knobBox, nullptr);
        for (auto* k : knobBox->getSliders())
            knobFaces.add (window.getLocalArea (k, ParameterKnobLookAndFeel::getFaceArea (k->getWidth(), k->getHeight())));
    }
    ASSERT_GT (knobFaces.size(), 3);

    const auto gap = window.getLocalArea (&root, juce::Rectangle<int> (5, children[0]->getBottom() + 4, 1, 1)).getPosition();
    const auto foldedBox = window.getLocalArea (&root, children[2]->getBounds());
    EXPECT_EQ (foldedBox.getHeight(), 24);

    // The fill shows in the one row of every ten the stripes leave free.
    auto fillInColumn = [] (const juce::Image& img, juce::Point<int> from) {
        for (int dy = -4; dy < 6; ++dy)
            if (isNearColour (img.getPixelAt (from.x, from.y + dy), juce::Colour (0xff232323), 1))
                return true;
        return false;
    };

    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return screen.isValid() && fillInColumn (screen, gap);
    }, screenWaitMs)) << "the serial fill between the children";

    for (const auto& b : knobBoxes)
        EXPECT_TRUE (isNearColour (screen.getPixelAt (b.getX() + 5, b.getBottom() - 6), juce::Colour (0xff353535))) << "body of the box at " << b.toString();

    for (const auto& face : knobFaces)
        EXPECT_GT (brightestIn (screen, face), 150) << "a knob face at " << face.toString();

    EXPECT_TRUE (isNearColour (screen.getPixelAt (foldedBox.getX() + foldedBox.getWidth() / 2, foldedBox.getY() + 12), juce::Colour (0xff555555), 8))
        << "the folded container's header row";
    EXPECT_TRUE (fillInColumn (screen, { foldedBox.getX() + 5, foldedBox.getBottom() + 5 }))
        << "nothing of the folded container below its row";

    // A click on the split's header selects the split only.
    const auto title = split->getHeader().localPointToGlobal (juce::Point<int> (split->getHeader().getWidth() / 2, 12));
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (title.x), juce::String (title.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->isSelected (t.node ("sp")); }, 10000));
    EXPECT_EQ (t.network->getSelection().getNumSelected(), 1);

    window.removeFromDesktop();
}

TEST (NodeGraphBoxOnScreen, DraggingFromTheModulatorsHandleOntoAKnobConnectsIt)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    // A modulation node whose box shows the bare drag source (pma has its own editor).
    TestNetwork t (chainWithBareModulatorAndGains());
    Window window;
    SerialNodeComponent root (t.network->getRootNode());
    window.setOpaque (true);
    window.setBounds (40, 40, 900, 900);
    const auto rootSize = ContainerComponent::getBoxSize (*t.network->getRootNode());
    ASSERT_LE (rootSize.y, 880);
    root.setBounds (10, 10, rootSize.x, rootSize.y);
    window.addAndMakeVisible (root);
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 30000));

    auto* pmaBox = dynamic_cast<DefaultParameterNodeComponent*> (root.getChildNodeComponents()[0]);
    auto* gainBox = dynamic_cast<DefaultParameterNodeComponent*> (root.getChildNodeComponents()[1]);
    ASSERT_NE (pmaBox, nullptr);
    ASSERT_NE (gainBox, nullptr);
    auto* handle = dynamic_cast<ModulationSourceBaseComponent*> (pmaBox->getExtraComponent());
    ASSERT_NE (handle, nullptr);
    auto& knob = *gainBox->getSliders()[0];
    auto pt = t.node ("g1")->getParameterFromIndex (0)->getTreeWithValue();

    // The handle shows on screen: its grey outline inside the modulator's box.
    const auto handleArea = window.getLocalArea (handle, handle->getLocalBounds());
    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return screen.isValid() && brightestIn (screen, handleArea.withTrimmedTop (4).withWidth (28)) >= 0x68
               && isNearColour (screen.getPixelAt (handleArea.getRight() - 30, handleArea.getCentreY()), juce::Colour (0xff353535));
    }, screenWaitMs)) << "the handle's icon in the grey of the handle at " << handleArea.toString() << ", the body around it";

    const auto from = handle->localPointToGlobal (juce::Point<int> (14, handle->getHeight() / 2));
    const auto to = knob.localPointToGlobal (ParameterKnobLookAndFeel::getFaceArea (knob.getWidth(), knob.getHeight()).getCentre());
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (from.x), juce::String (from.y) }));
    ASSERT_TRUE (runTool ({ "xdotool", "mousedown", "1" }));

    for (int step = 1; step <= 10; ++step)
    {
        const auto p = from + (to - from) * step / 10;
        ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }));
        quor::test::pumpUntil ([&] { return handle->isDragging(); }, 100);
    }

    EXPECT_TRUE (handle->isDragging()) << "the drag started from the handle";
    ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1" }));

    const auto targets = t.node ("pma")->getValueTree().getChildWithName (ids::ModulationTargets);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return targets.getNumChildren() == 1 && ! knob.isEnabled(); }, 10000));
    EXPECT_EQ (targets.getChild (0).getType(), ids::Connection);
    EXPECT_EQ (targets.getChild (0)[ids::NodeId].toString(), "g1");
    EXPECT_EQ (targets.getChild (0)[ids::ParameterId].toString(), "Gain");
    EXPECT_TRUE ((bool) pt[ids::Automated]);
    EXPECT_EQ (knob.getTooltip(), "g1.Gain - connected to: pma");

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (targets.getNumChildren(), 0);
    EXPECT_FALSE ((bool) pt[ids::Automated]);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return knob.isEnabled(); }, 10000));

    window.removeFromDesktop();
}

} // namespace
} // namespace nodeflow::graphtest
