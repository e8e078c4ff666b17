// The smaller pieces of node boxes: the locked container's strip (text, icons, drag handle,
// connections from outside, the goto button), the root button's ask to the graph, the
// fixed-block size selector, the embedded-network bar, the curve display base and drops of
// a connection drag on the header's power button, the header of a modulated bypass (its power
// button hidden, a double click there removing the modulation).
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/ContainerParameterRow.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/NodeBoxExtras.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace nodeflow::graphtest
{
namespace
{
/** A component that stands for the graph canvas: it records the roots it is asked to show. */
struct RecordingGraph : public juce::Component,
                        public GraphRootNavigator
{
    void showAsRoot (NodeBase* container, bool withUndo, bool animate) override
    {
        shown.add (container != nullptr ? container->getId() : juce::String());
        lastUndo = withUndo;
        lastAnimate = animate;
    }

    juce::StringArray shown;
    bool lastUndo = false, lastAnimate = false;
};

juce::ValueTree automatedGain (const juce::String& id)
{
    auto g = makeNodeTree ("core.gain", id);
    return g;
}

/** "net": a pma outside, the locked chain "lc" holding the gains "in1", "in2" and a pma "ipma"
    (which drives "in2"), and the outer pma driving "in1". */
struct LockedNetwork : public ::testing::Test
{
    void SetUp() override
    {
        auto locked = makeNodeTree ("container.chain", "lc", { makeNodeTree ("control.pma", "ipma"), automatedGain ("in1"), automatedGain ("in2") });
        locked.setProperty ("Locked", true, nullptr);
        t = std::make_unique<TestNetwork> (makeNetworkTree ("net", { makeNodeTree ("control.pma", "pma"), locked }));
        ASSERT_NE (t->node ("lc"), nullptr);
    }

    void connect (const juce::String& source, const juce::String& target)
    {
        auto* d = new juce::DynamicObject();
        d->setProperty (ids::ID, source);
        d->setProperty ("Automated", true);
        ParameterSlider knob (t->node (target), 0);
        ASSERT_FALSE (knob.connectTo (juce::var (d)).isVoid()) << source << " -> " << target;
    }

    std::unique_ptr<TestNetwork> t;
};

TEST_F (LockedNetwork, ALockedChainIsAKnobBoxWithTheLockedStripAndItsOutsideConnections)
{
    connect ("pma", "in1");
    connect ("ipma", "in2");

    auto rootBox = ContainerComponent::createComponentForNode (t->network->getRootNode());
    auto* root = dynamic_cast<ContainerComponent*> (rootBox.get());
    ASSERT_NE (root, nullptr);
    root->relayout();
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (root->getChildNodeComponents()[1]);
    ASSERT_NE (box, nullptr) << "a locked chain shows no children";
    auto* strip = dynamic_cast<LockedContainerExtraComponent*> (box->getExtraComponent());
    ASSERT_NE (strip, nullptr);

    EXPECT_EQ (LockedContainerExtraComponent::createText (*t->node ("lc")), "Locked container::chain");
    EXPECT_EQ (strip->getDragger(), nullptr);
    EXPECT_EQ (strip->getParentComponent(), box);
    EXPECT_TRUE (box->getLocalBounds().contains (strip->getBounds())) << "the box is sized for the strip";

    // Only the connection from outside to an automated parameter inside is listed.
    const auto& outside = strip->getExternalConnections();
    ASSERT_EQ (outside.size(), 1);
    EXPECT_EQ (outside[0][ids::NodeId].toString(), "in1");
    EXPECT_TRUE (outside[0].isAChildOf (t->node ("pma")->getValueTree()));

    // Default size 128 x 22: no room for the text, the icons only; wide, the text shows.
    LockedContainerExtraComponent narrow (t->node ("lc"), nullptr);
    EXPECT_EQ (narrow.getWidth(), 128);
    EXPECT_EQ (narrow.getHeight(), 22);
    EXPECT_FALSE (narrow.isTextShown());
    narrow.setSize (320, 22);
    EXPECT_TRUE (narrow.isTextShown());
    EXPECT_EQ (narrow.getGotoButton().getBounds(), juce::Rectangle<int> (3, 3, 16, 16));
    EXPECT_EQ ((int) narrow.getProperties()["circleOffsetX"], 22 - 160 + 10);
    EXPECT_EQ ((int) narrow.getProperties()["circleOffsetY"], 9 - 22);

    // The goto button asks the enclosing graph, with undo and animated; outside one nothing.
    narrow.getGotoButton().triggerClick();
    quor::test::pumpMessages (20);
    RecordingGraph graph;
    graph.addAndMakeVisible (narrow);
    narrow.getGotoButton().triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.shown.size() == 1; }));
    EXPECT_EQ (graph.shown[0], "lc");
    EXPECT_TRUE (graph.lastUndo);
    EXPECT_TRUE (graph.lastAnimate);
    graph.removeChildComponent (&narrow);
}

TEST_F (LockedNetwork, ConnectionsMadeInsideOrToTheContainersOwnParametersAreNotListed)
{
    // No connection at all: empty.
    EXPECT_TRUE (LockedContainerExtraComponent::collectExternalConnections (t->node ("lc")->getValueTree()).isEmpty());

    connect ("ipma", "in2");
    EXPECT_TRUE (LockedContainerExtraComponent::collectExternalConnections (t->node ("lc")->getValueTree()).isEmpty());

    // A connection that is there but whose target is not marked "Automated" is not looked at.
    connect ("pma", "in1");
    auto in1 = t->node ("in1")->getParameterFromIndex (0)->getTreeWithValue();
    in1.setProperty (ids::Automated, false, nullptr);
    EXPECT_TRUE (LockedContainerExtraComponent::collectExternalConnections (t->node ("lc")->getValueTree()).isEmpty());
    in1.setProperty (ids::Automated, true, nullptr);
    EXPECT_EQ (LockedContainerExtraComponent::collectExternalConnections (t->node ("lc")->getValueTree()).size(), 1);
}

TEST (NodeGraphLocked, ALockedModulationChildGivesTheDragHandle)
{
    auto locked = makeNodeTree ("container.chain", "lc", { makeNodeTree ("control.locked_mod", "lm"), makeNodeTree ("core.gain", "in1") });
    locked.setProperty ("Locked", true, nullptr);
    TestNetwork t (makeNetworkTree ("net", { locked }));
    ASSERT_NE (t.node ("lm"), nullptr);

    LockedContainerExtraComponent strip (t.node ("lc"), nullptr);
    ASSERT_NE (strip.getDragger(), nullptr);
    EXPECT_EQ (strip.getWidth(), 256);
    EXPECT_EQ (strip.getHeight(), 60);
    EXPECT_EQ (strip.getDragger()->getBounds(), juce::Rectangle<int> (0, 32, 256, 28));
    EXPECT_EQ (DefaultParameterNodeComponent::getExtraComponentSize (*t.node ("lc")), juce::Point<int> (256, 70));
}

TEST (NodeGraphRootButton, AsksTheEnclosingGraphLaterAndNothingOutsideOne)
{
    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), {}));
    auto rootBox = ContainerComponent::createComponentForNode (t.network->getRootNode());
    auto* root = dynamic_cast<ContainerComponent*> (rootBox.get());
    ASSERT_NE (root, nullptr);
    root->relayout();
    auto* split = dynamic_cast<ContainerComponent*> (root->getChildNodeComponents()[1]);
    ASSERT_NE (split, nullptr);

    split->getRootButton().triggerClick();
    quor::test::pumpMessages (20);

    RecordingGraph graph;
    graph.addAndMakeVisible (*root);
    EXPECT_TRUE (split->keyPressed (juce::KeyPress (juce::KeyPress::F3Key)));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.shown.size() == 1; }));
    EXPECT_EQ (graph.shown[0], "sp");
    graph.removeChildComponent (root);
}

TEST (NodeGraphFixBlock, TheSelectorWritesAndFollowsTheBlockSizeUndoably)
{
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("container.fix_blockx", "fb", { makeNodeTree ("core.gain", "g") }) }));
    auto* fb = t.node ("fb");
    ASSERT_NE (fb, nullptr);
    FixBlockXComponent c (fb);
    c.setSize (300, 50);
    EXPECT_EQ (c.getSelector().getBounds(), juce::Rectangle<int> (86, 9, 128, 32));
    EXPECT_EQ (c.getSelector().getText(), "64");
    EXPECT_EQ (c.getSelector().getNumItems(), 7);

    t.network->getUndoManager()->clearUndoHistory();
    c.getSelector().setText ("256", juce::sendNotificationSync);
    EXPECT_EQ (fb->getNodePropertyValue ("BlockSize").toString(), "256");
    t.network->getUndoManager()->undo();
    EXPECT_EQ (fb->getNodePropertyValue ("BlockSize").toString(), "64");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c.getSelector().getText() == "64"; }));

    fb->setNodePropertyValue ("BlockSize", "16");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c.getSelector().getText() == "16"; }));
    fb->setNodePropertyValue ("BlockSize", "13");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return c.getSelector().getSelectedId() == 0; })) << "a size that is no choice selects none";
}

TEST (NodeGraphEmbeddedBar, DarkensItsStripInsideAOnePixelMargin)
{
    NodeComponent::EmbeddedNetworkBar bar;
    bar.setSize (100, 24);
    juce::Image img (juce::Image::ARGB, 100, 24, true);
    {
        juce::Graphics g (img);
        g.fillAll (juce::Colours::white);
        bar.paintEntireComponent (g, false);
    }
    EXPECT_EQ (img.getPixelAt (0, 10), juce::Colour (juce::Colours::white)) << "the margin column";
    EXPECT_EQ (img.getPixelAt (99, 10), juce::Colour (juce::Colours::white));
    const auto inside = img.getPixelAt (50, 10);
    EXPECT_LT (inside.getRed(), 255);
    EXPECT_GT (inside.getRed(), 200) << "black at alpha 0x1E over white";
}

/** A display that draws a line from (0, 0) to the point, and a dashed copy. */
struct LineDisplay : public simple_visualiser
{
    LineDisplay() : simple_visualiser (nullptr) {}

    void rebuildPath (juce::Path& p) override
    {
        ++rebuilds;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (end);
        dashPath.startNewSubPath (0.0f, 0.0f);
        dashPath.lineTo (end);
    }

    juce::Point<float> end { 10.0f, 5.0f };
    int rebuilds = 0;
};

TEST (NodeGraphVisualiser, RebuildsOnTicksStretchesIntoItsBoxAndTakesTheNodeColour)
{
    LineDisplay d;
    EXPECT_EQ (d.getWidth(), 100);
    EXPECT_EQ (d.getHeight(), 60);

    juce::Image img (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (img);
        d.paintEntireComponent (g, false);
    }
    EXPECT_EQ (d.rebuilds, 0) << "paint never rebuilds";
    EXPECT_EQ (img.getPixelAt (50, 30), juce::Colour (0xff262626));

    d.timerCallback();
    EXPECT_EQ (d.rebuilds, 1);
    const auto b = d.getCurvePath().getBounds();
    EXPECT_NEAR (b.getX(), 4.0f, 1e-4f);
    EXPECT_NEAR (b.getY(), 4.0f, 1e-4f);
    EXPECT_NEAR (b.getRight(), 96.0f, 1e-4f);
    EXPECT_NEAR (b.getBottom(), 56.0f, 1e-4f);
    EXPECT_FALSE (d.getDashPath().isEmpty());
    EXPECT_GT (d.getDashPath().getBounds().getWidth(), 80.0f) << "the dashed outline spans the line";

    // A vertical line has no width: left as it is.
    d.end = { 0.0f, 10.0f };
    d.timerCallback();
    EXPECT_EQ (d.getCurvePath().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 0.0f, 10.0f));

    // Outside a box: grey, no node, the default range.
    EXPECT_EQ (d.getNodeColour(), juce::Colour (0xffaaaaaa));
    EXPECT_EQ (d.findParentNode(), nullptr);
    EXPECT_EQ (d.getParameterValue (0), 0.0);
    EXPECT_EQ (d.getParameterRange (0).rng.end, 1.0);

    // Inside a gain's box: its node, its parameter and its header colour.
    TestNetwork t;
    DefaultParameterNodeComponent box (t.node ("g1"));
    box.addAndMakeVisible (d);
    EXPECT_EQ (d.findParentNode(), t.node ("g1"));
    EXPECT_EQ (d.getParameterRange (0).rng.start, InvertibleParameterRange::fromTree (t.node ("g1")->getParameterFromIndex (0)->getTreeWithValue()).rng.start);
    EXPECT_EQ (d.getNodeColour(), juce::Colour (0xffaaaaaa));
    box.getHeader().colour = juce::Colour (0xff3388cc);
    EXPECT_EQ (d.getNodeColour(), juce::Colour (0xff3388cc));
    box.removeChildComponent (&d);
}

TEST (NodeGraphHeaderDrop, AMacroDragReleasedOnThePowerButtonDrivesTheBypass)
{
    auto tree = makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1") });
    auto root = tree.getChild (0);
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, "Depth", nullptr);
    root.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);
    TestNetwork t (tree);
    ASSERT_EQ (t.network->getRootNode()->getNumParameters(), 1);

    MacroParameterSlider macro (t.network->getRootNode(), 0);
    DefaultParameterNodeComponent box (t.node ("g1"));
    box.setSize (200, 120);
    auto& header = box.getHeader();
    const auto description = macro.createDragDescription();
    juce::DragAndDropTarget::SourceDetails elsewhere (description, &macro, { header.getWidth() / 2, 10 });
    juce::DragAndDropTarget::SourceDetails onPower (description, &macro, header.getPowerButton().getBounds().getCentre());
    ASSERT_TRUE (header.isInterestedInDragSource (onPower));

    const auto connections = p.getChildWithName (ids::Connections);
    header.itemDragEnter (elsewhere);
    EXPECT_FALSE (header.isDropOnBypass());
    header.itemDropped (elsewhere);
    EXPECT_EQ (t.network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections).getNumChildren(), 0);

    header.itemDragMove (onPower);
    EXPECT_TRUE (header.isDropOnBypass());
    header.itemDragExit (onPower);
    EXPECT_FALSE (header.isDropOnBypass());
    header.itemDragMove (onPower);
    header.itemDropped (onPower);
    EXPECT_FALSE (header.isDropOnBypass());

    const auto made = t.network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
    ASSERT_EQ (made.getNumChildren(), 1);
    EXPECT_EQ (made.getChild (0)[ids::NodeId].toString(), "g1");
    EXPECT_EQ (made.getChild (0)[ids::ParameterId].toString(), "Bypassed");
    t.network->getUndoManager()->undo();
    EXPECT_EQ (made.getNumChildren(), 0);
}

juce::MouseEvent doubleClickEvent (juce::Component& c, juce::Point<int> at)
{
    const auto p = at.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 2, false);
}

/** Whether each component under c (c included) is visible, in the order of a walk. */
std::vector<bool> visibilityOfAll (juce::Component& c)
{
    std::vector<bool> visible { c.isVisible() };

    for (auto* child : c.getChildren())
    {
        const auto below = visibilityOfAll (*child);
        visible.insert (visible.end(), below.begin(), below.end());
    }

    return visible;
}

// Every way the graph learns of a bypass source (the boxes made by a rebuild, a connection
// made or removed in the tree, also when the cable pass paints before the update, which
// itself changes no component) hides or shows the power button; a double click on the button's place (its bounds grown by 2) removes the
// modulation as one undo step, anywhere else on the header, and anywhere on the header of a
// node whose bypass nothing drives, it folds the node.
TEST (NodeGraphHeaderBypass, AModulatedBypassHidesThePowerButtonAndADoubleClickThereRemovesIt)
{
    TestNetwork t (chainWithModulatedBypass());
    auto* um = t.network->getUndoManager();
    auto connections = t.network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
    ASSERT_EQ (connections.getNumChildren(), 1);

    DspNetworkGraph graph (t.network.get());
    graph.setBounds (0, 0, 900, 700);
    const auto headerOf = [&] (const char* id) -> NodeComponent::Header* {
        auto* box = graph.findNodeComponent (t.node (id));
        return box != nullptr ? &box->getHeader() : nullptr;
    };
    const auto modulated = [&] (const char* id) {
        auto* h = headerOf (id);
        return h != nullptr && ! h->getPowerButton().isVisible();
    };
    const auto plain = [&] (const char* id) {
        auto* h = headerOf (id);
        return h != nullptr && h->getPowerButton().isVisible();
    };

    // Made by the rebuild.
    ASSERT_NE (headerOf ("sb"), nullptr);
    EXPECT_TRUE (modulated ("sb"));
    EXPECT_TRUE (plain ("g1"));

    // A connection made in the tree: the update that follows hides the button.
    t.node ("g1")->connectToBypass ("net.Depth");
    ASSERT_EQ (connections.getNumChildren(), 2);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return modulated ("g1"); }));

    // Removed in the tree: shown again; added back and painted before the update: the paint
    // changes no component, the update after it hides the button.
    connections.removeChild (1, um);
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return plain ("g1"); }));
    t.node ("g1")->connectToBypass ("net.Depth");
    const auto visibleBefore = visibilityOfAll (graph);
    (void) graph.createComponentSnapshot (graph.getLocalBounds());
    EXPECT_EQ (visibilityOfAll (graph), visibleBefore) << "the paint showed or hid a component";
    EXPECT_TRUE (plain ("g1"));
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return modulated ("g1"); })) << "the update after the paint";

    // A rebuild makes new boxes that know it as well.
    graph.rebuildNodes();
    EXPECT_TRUE (modulated ("sb"));
    EXPECT_TRUE (modulated ("g1"));

    struct Case
    {
        const char* where;
        std::function<juce::Point<int> (NodeComponent::Header&)> at;
        bool onPowerButtonsPlace;
    };
    const auto power = [] (NodeComponent::Header& h) { return h.getPowerButton().getBounds(); };
    const Case cases[] = {
        { "the button's centre", [&] (auto& h) { return power (h).getCentre(); }, true },
        { "2 pixels above and left of it", [&] (auto& h) { return power (h).getTopLeft() - juce::Point<int> (2, 2); }, true },
        { "2 pixels right of and below it", [&] (auto& h) { return power (h).getBottomRight() + juce::Point<int> (1, 1); }, true },
        { "the title", [&] (auto& h) { return juce::Point<int> (h.getWidth() / 2, h.getHeight() / 2); }, false },
        { "3 pixels right of it", [&] (auto& h) { return juce::Point<int> (power (h).getRight() + 3, power (h).getCentreY()); }, false },
    };

    // sb's bypass is modulated, g1's is not: g1's header folds wherever it is clicked (the
    // visible button takes the clicks on itself, the ring around it is header).
    struct Node
    {
        const char* id;
        bool isModulated;
    };
    t.node ("g1")->connectToBypass ({});
    ASSERT_EQ (connections.getNumChildren(), 1);

    for (const auto& node : { Node { "sb", true }, Node { "g1", false } })
    {
        const auto tree = t.node (node.id)->getValueTree();

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (node.id) + " at " + c.where);
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return modulated ("sb") && plain ("g1"); }));
            auto& header = *headerOf (node.id);
            ASSERT_EQ (header.isBypassModulated(), node.isModulated);
            um->clearUndoHistory();
            header.mouseDoubleClick (doubleClickEvent (header, c.at (header)));

            if (node.isModulated && c.onPowerButtonsPlace)
            {
                EXPECT_EQ (connections.getNumChildren(), 0);
                EXPECT_FALSE ((bool) tree[ids::Folded]);
                EXPECT_TRUE (quor::test::pumpUntil ([&] { return plain ("sb"); })) << "the power button is back";
                EXPECT_EQ (t.node ("sb")->getDynamicBypassSource (true), "");
            }
            else
            {
                EXPECT_EQ (connections.getNumChildren(), 1);
                EXPECT_TRUE ((bool) tree[ids::Folded]);
            }

            // One undo step brings the connection back (or unfolds).
            ASSERT_TRUE (um->undo());
            EXPECT_FALSE (um->canUndo());
            EXPECT_EQ (connections.getNumChildren(), 1);
            EXPECT_FALSE ((bool) tree[ids::Folded]);
            EXPECT_EQ (t.node ("sb")->getDynamicBypassSource (true), "net.Depth");
            EXPECT_EQ (t.node ("g1")->getDynamicBypassSource (true), "");
        }
    }
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return modulated ("sb"); })) << "hidden again after the undo";
}

} // namespace
} // namespace nodeflow::graphtest
