// The graph canvas on a network built from a value tree, with a pumped message loop: one
// rebuild per burst of tree changes, resizing for folding, the root view and its history,
// the sub-root layout and breadcrumbs, and the key commands' effect on the network tree.
#include "NodeGraphTestNetwork.h"

#include "components/look_and_feel/FrameworkFonts.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/GraphBreadcrumbs.h"
#include "core/main_controller/PresetHandler.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
/** "net": g1, the split "sp" (holding the chain "ic" with the gain "deep", and the gain "b"), g2. */
juce::ValueTree editorNetwork()
{
    auto inner = makeNodeTree ("container.chain", "ic", { makeNodeTree ("core.gain", "deep") });
    return makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), makeNodeTree ("container.split", "sp", { inner, makeNodeTree ("core.gain", "b") }),
                                     makeNodeTree ("core.gain", "g2") });
}

struct Editor : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork> (editorNetwork());
        graph = std::make_unique<DspNetworkGraph> (t->network.get());
    }

    juce::ValueTree nodes() const { return t->network->getRootNode()->getValueTree().getChildWithName (ids::Nodes); }
    juce::StringArray ids() const
    {
        juce::StringArray s;
        for (const auto& c : nodes())
            s.add (c[ids::ID].toString());
        return s;
    }
    void select (std::initializer_list<const char*> names)
    {
        t->network->deselectAll();
        for (auto n : names)
            t->network->addToSelection (t->node (n), juce::ModifierKeys::shiftModifier);
    }

    std::unique_ptr<TestNetwork> t;
    std::unique_ptr<DspNetworkGraph> graph;
};

TEST_F (Editor, ABurstOfNewNodesRebuildsOnceAndFoldingOnlyResizes)
{
    ASSERT_NE (graph->getRootComponent(), nullptr);
    const auto before = graph->getNumRebuilds();
    for (int i = 0; i < 3; ++i)
        nodes().appendChild (makeNodeTree ("core.gain", "n" + juce::String (i)), nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getNumRebuilds() > before; }));
    quor::test::pumpMessages (50);
    EXPECT_EQ (graph->getNumRebuilds(), before + 1);
    auto* root = dynamic_cast<ContainerComponent*> (graph->getRootComponent());
    ASSERT_NE (root, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return root->getChildNodeComponents().size() == 6; }));

    const auto height = graph->getHeight();
    const auto rebuilds = graph->getNumRebuilds();
    t->node ("sp")->getValueTree().setProperty (ids::Folded, true, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getHeight() < height; })) << "the canvas fits the folded content";
    EXPECT_EQ (graph->getNumRebuilds(), rebuilds);
    EXPECT_EQ (graph->getHeight(), ContainerComponent::getBoxSize (*t->network->getRootNode()).y + 20);
    EXPECT_EQ (graph->getRootComponent()->getPosition(), juce::Point<int> (10, 10));

    // Moving a child inside its container rebuilds (the canvas must not keep the old order).
    nodes().moveChild (0, 2, nullptr);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getNumRebuilds() == rebuilds + 1; }));
}

TEST_F (Editor, ShowingAContainerAsRootIsOneUndoStepAndTheBreadcrumbsLeadBack)
{
    auto& history = graph->getRootUndoManager();
    graph->setCurrentRootNode (t->node ("sp"), true, false);
    EXPECT_EQ (graph->getCurrentRootNode(), t->node ("sp"));
    EXPECT_EQ (history.getUndoDescription(), "show sp as root");
    EXPECT_EQ (history.getNumActionsInCurrentTransaction(), 1);

    graph->setCurrentRootNode (t->node ("sp"), true, false);
    history.undo();
    EXPECT_TRUE (graph->isShowingRootNode()) << "showing the current root again added no step";
    EXPECT_FALSE (history.canUndo());
    history.redo();
    EXPECT_EQ (graph->getCurrentRootNode(), t->node ("sp"));

    // Two levels deep: three breadcrumbs, the network's root first from the left.
    graph->setCurrentRootNode (t->node ("ic"), true, false);
    ASSERT_EQ (graph->getBreadcrumbs().size(), 3);
    EXPECT_EQ (graph->getBreadcrumbs()[2]->getNode(), t->network->getRootNode());
    EXPECT_LT (graph->getBreadcrumbs()[2]->getX(), graph->getBreadcrumbs()[0]->getX());
    // Sub-root below a split: left-aligned at x = 10, under the 60-pixel band.
    EXPECT_EQ (graph->getRootComponent()->getX(), 10);
    EXPECT_EQ (graph->getHeight(), ContainerComponent::getBoxSize (*t->node ("ic")).y + 80);

    graph->getBreadcrumbs()[2]->postShowAsRoot();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->isShowingRootNode(); }));

    // A container's root button shows it as root.
    auto* split = dynamic_cast<ContainerComponent*> (graph->findNodeComponent (t->node ("sp")));
    ASSERT_NE (split, nullptr);
    split->getRootButton().triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getCurrentRootNode() == t->node ("sp"); }));
    graph->getBreadcrumbs()[1]->postShowAsRoot();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->isShowingRootNode(); }));
    EXPECT_TRUE (graph->getBreadcrumbs().isEmpty());
    EXPECT_EQ (history.getUndoDescription(), "show net as root");
}

// A container shown as root that leaves the network (deleted with the Delete key, or inside
// a container that is deleted; its node lives on for the undo) gives way to the network's
// root: the canvas, the breadcrumbs and a node added with "N" are the network's again. The
// canvas kept showing the deleted container with itself as the only breadcrumb, and a node
// added there went into a tree that was no longer saved. The undo of the deletion shows it
// again.
TEST_F (Editor, AShownRootThatLeavesTheNetworkGivesWayToTheNetworksRootUntilTheUndo)
{
    struct Way
    {
        const char* what;
        const char* deleted;
    };

    const Way ways[] = { { "the shown root deleted", "ic" }, { "its parent deleted", "sp" } };
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        graph->setCurrentRootNode (t->node ("ic"), true, false);
        ASSERT_EQ (graph->getBreadcrumbs().size(), 3);

        select ({ way.deleted });
        ASSERT_TRUE (DspNetworkGraph::deleteSelection (*graph));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! graph->isUpdatePending(); }));
        EXPECT_TRUE (graph->isShowingRootNode());
        EXPECT_EQ (graph->getCurrentRootNode(), t->network->getRootNode());
        EXPECT_TRUE (graph->getBreadcrumbs().isEmpty());
        auto* shown = dynamic_cast<NodeComponent*> (graph->getRootComponent());
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->getNode(), t->network->getRootNode());

        // Laid out as the network's root: no band above it, the canvas fitting its box.
        EXPECT_EQ (graph->getRootComponent()->getPosition(), juce::Point<int> (10, 10));
        EXPECT_EQ (graph->getHeight(), ContainerComponent::getBoxSize (*t->network->getRootNode()).y + 20);

        // "N" without a selection adds at the end of the shown root: the network's.
        t->network->deselectAll();
        const auto numBefore = nodes().getNumChildren();
        ASSERT_TRUE (DspNetworkGraph::showKeyboardPopup (*graph));
        ASSERT_NE (graph->getKeyboardPopup(), nullptr);
        graph->getKeyboardPopup()->setSearchText ("core.gain");
        const auto added = graph->getKeyboardPopup()->insertSelected();
        ASSERT_TRUE (added.isValid());
        EXPECT_EQ (nodes().getNumChildren(), numBefore + 1) << ids().joinIntoString (",");
        EXPECT_EQ (nodes().indexOf (added), numBefore);
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getKeyboardPopup() == nullptr; }));

        // The undo of the insert and of the deletion: the container is shown again.
        ASSERT_TRUE (DspNetworkGraph::undo (*graph));
        ASSERT_TRUE (DspNetworkGraph::undo (*graph));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! graph->isUpdatePending(); }));
        EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));
        EXPECT_EQ (graph->getCurrentRootNode(), t->node ("ic"));
        EXPECT_EQ (graph->getBreadcrumbs().size(), 3);

        graph->setCurrentRootNode (nullptr, false, false);
    }
}

TEST_F (Editor, BreadcrumbsHaveIconsArrowsTooltipsAndCableAnchorsAndTheRootHistoryItsButtons)
{
    EXPECT_TRUE (graph->getBreadcrumbs().isEmpty()) << "the network's root shows none";
    ASSERT_NE (graph->getRootUndoButtons(), nullptr);
    EXPECT_FALSE (graph->getRootUndoButtons()->isVisible());

    graph->setCurrentRootNode (t->node ("ic"), true, false);
    const auto& crumbs = graph->getBreadcrumbs();
    ASSERT_EQ (crumbs.size(), 3);

    const NodeBase* expected[] = { t->node ("ic"), t->node ("sp"), t->network->getRootNode() };
    const auto font = quor::FrameworkFonts::getLatoBold (14.0f);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* crumb = crumbs[i];
        const auto title = expected[i]->getTitleText();
        EXPECT_EQ (crumb->getNode(), expected[i]);
        EXPECT_EQ (crumb->isShownRoot(), i == 0) << "only the shown root has no arrow";
        EXPECT_EQ (crumb->getTooltip(), "Show " + title + " as root node");
        EXPECT_EQ (crumb->getWidth(), juce::roundToInt (font.getStringWidthFloat (title)) + 84);
        EXPECT_EQ (crumb->getHeight(), 32);
        EXPECT_EQ (crumb->getParentComponent(), graph.get());
        EXPECT_EQ (crumb->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

        // The icon fills the left square, the arrow the right end.
        ASSERT_FALSE (crumb->getIcon().isEmpty());
        EXPECT_TRUE (juce::Rectangle<float> (8.0f, 8.0f, 16.0f, 16.0f).expanded (0.5f).contains (crumb->getIcon().getBounds()));
        ASSERT_FALSE (crumb->getNextIcon().isEmpty());
        EXPECT_GT (crumb->getNextIcon().getBounds().getX(), (float) (crumb->getWidth() - 32));

        // A cable from the button starts 5 px under its left end.
        EXPECT_EQ ((int) crumb->getProperties()["circleOffsetY"], 5);
        EXPECT_EQ ((int) crumb->getProperties()["circleOffsetX"], 10 - crumb->getWidth() / 2);
        const auto anchor = cables::getCircle (*crumb, *graph, false);
        const auto local = graph->getLocalArea (crumb, juce::Rectangle<int> (0, 0, 1, 1));
        EXPECT_NEAR (anchor.getX() - (float) local.getX(), 7.0f, 1.0f);
        EXPECT_EQ (anchor.getY() - (float) local.getY(), 37.0f);

        // Boxes outlined in the node's colour, grey for no colour.
        EXPECT_EQ (crumb->getColour(), juce::Colour (0xff999999));
    }

    // The network's root on the left, the shown root on the right, after the root history's buttons.
    auto* history = graph->getRootUndoButtons();
    EXPECT_TRUE (history->isVisible());
    EXPECT_LT (history->getRight(), crumbs[2]->getX());
    EXPECT_LT (crumbs[2]->getX(), crumbs[1]->getX());
    EXPECT_LT (crumbs[1]->getX(), crumbs[0]->getX());

    // The history's buttons follow it at each layout: arrows, enabled and named by its steps.
    EXPECT_FALSE (history->getUndoButton().onShape.isEmpty());
    EXPECT_TRUE (history->getUndoButton().isEnabled());
    EXPECT_EQ (history->getUndoButton().getTooltip(), "show ic as root");
    EXPECT_FALSE (history->getRedoButton().isEnabled());
    EXPECT_EQ (history->getRedoButton().getTooltip(), "");

    graph->getRootUndoManager().clearUndoHistory();
    graph->resized();
    EXPECT_FALSE (history->getUndoButton().isEnabled());
    EXPECT_EQ (history->getUndoButton().getTooltip(), "");

    // A click on the parent's breadcrumb: one step, undone by the undo button.
    crumbs[1]->postShowAsRoot();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getCurrentRootNode() == t->node ("sp"); }));
    ASSERT_TRUE (history->getUndoButton().isEnabled());
    EXPECT_EQ (history->getUndoButton().getTooltip(), "show sp as root");
    history->getUndoButton().triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getCurrentRootNode() == t->node ("ic"); }));
    EXPECT_TRUE (graph->getRootUndoButtons()->getRedoButton().isEnabled());
    EXPECT_EQ (graph->getRootUndoButtons()->getRedoButton().getTooltip(), "show sp as root");

    // The shown root's own breadcrumb changes nothing.
    const auto undoBefore = graph->getRootUndoManager().getUndoDescription();
    graph->getBreadcrumbs()[0]->postShowAsRoot();
    quor::test::pumpMessages (0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getCurrentRootNode() == t->node ("ic"); }));
    EXPECT_EQ (graph->getRootUndoManager().getUndoDescription(), undoBefore);
    EXPECT_TRUE (graph->getRootUndoManager().canRedo()) << "nothing was recorded";
}

TEST (NodeGraphEditor, ASubRootInASideBySideChainSitsUnderTheBand)
{
    auto hz = makeNodeTree ("container.chain", "hz", { makeNodeTree ("container.chain", "inner", { makeNodeTree ("core.gain", "x") }) });
    hz.setProperty ("IsVertical", false, nullptr);
    TestNetwork t (makeNetworkTree ("net", { hz }));
    DspNetworkGraph graph (t.network.get());
    graph.setCurrentRootNode (t.node ("inner"), false, false);
    EXPECT_EQ (graph.getRootComponent()->getY(), 70);
}

TEST (NodeGraphEditor, ASubRootShowsItsWholeHelpBesideItWithoutTheCommentButton)
{
    auto split = makeNodeTree ("container.split", "sp", { makeNodeTree ("core.gain", "a") });
    split.setProperty (ids::Comment, "Splits the signal\nand adds the two branches", nullptr);
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"), split }));
    DspNetworkGraph graph (t.network.get());
    graph.setSize (800, 600);
    auto& help = t.node ("sp")->getHelpManager();

    // Comments are off: in the whole network the split's help is the collapsed comment button.
    auto* inNetwork = dynamic_cast<NodeComponent*> (graph.findNodeComponent (t.node ("sp")));
    ASSERT_NE (inNetwork, nullptr);
    ASSERT_TRUE (help.isCollapsed());
    ASSERT_NE (inNetwork->getCommentButton(), nullptr);
    EXPECT_TRUE (inNetwork->getCommentButton()->isVisible());

    graph.setCurrentRootNode (t.node ("sp"), false, false);
    auto* shown = dynamic_cast<NodeComponent*> (graph.getRootComponent());
    ASSERT_NE (shown, nullptr);
    EXPECT_FALSE (help.isCollapsed());
    EXPECT_TRUE (shown->getCommentButton() == nullptr || ! shown->getCommentButton()->isVisible());

    // The help area sits right of the box (the split's parent is a vertical chain), with its text.
    const auto area = shown->getHelpArea();
    EXPECT_EQ (area.getX(), shown->getContentArea().getRight());
    EXPECT_GE (area.getWidth(), (int) HelpManager::measureWidth (help.getText()));
    EXPECT_LE (graph.getRootComponent()->getRight(), graph.getWidth()) << "the canvas holds the help";

    const auto img = graph.createComponentSnapshot (graph.getLocalBounds(), true, 1.0f);
    const auto inCanvas = graph.getLocalArea (shown, area);
    int bright = 0;
    for (int y = inCanvas.getY(); y < inCanvas.getBottom(); ++y)
        for (int x = inCanvas.getX(); x < inCanvas.getRight(); ++x)
            bright += img.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
    EXPECT_GT (bright, 30) << "the help's text is drawn in " << inCanvas.toString();
}

TEST (NodeGraphEditor, AThousandRootChangesKeepThirtySteps)
{
    TestNetwork t (editorNetwork());
    DspNetworkGraph graph (t.network.get());
    for (int i = 0; i < 1000; ++i)
        graph.setCurrentRootNode (i % 2 == 0 ? t.node ("sp") : t.node ("ic"), true, false);
    int steps = 0;
    while (graph.getRootUndoManager().undo())
        ++steps;
    EXPECT_GE (steps, 30);
    EXPECT_LE (steps, 31);
}

TEST_F (Editor, KeyCommandsEditTheTreeThroughTheUndoManager)
{
    using K = juce::KeyPress;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    t->network->getUndoManager()->clearUndoHistory();

    // Delete removes the selection; Ctrl+Z restores it at the same index with the same ids.
    select ({ "g1", "g2" });
    ASSERT_TRUE (graph->keyPressed (K (K::deleteKey)));
    EXPECT_EQ (ids(), juce::StringArray ({ "sp" }));
    EXPECT_EQ (t->network->getSelection().getNumSelected(), 0);
    ASSERT_TRUE (graph->keyPressed (K ('Z', ctrl, 0)));
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));
    ASSERT_TRUE (graph->keyPressed (K ('Y', ctrl, 0)));
    EXPECT_EQ (ids(), juce::StringArray ({ "sp" }));
    ASSERT_TRUE (graph->keyPressed (K ('z', ctrl, 0)));
    ASSERT_TRUE (graph->keyPressed (K ('y', ctrl, 0))) << "the lower-case code redoes too";
    EXPECT_EQ (ids(), juce::StringArray ({ "sp" }));
    EXPECT_FALSE (graph->keyPressed (K ('y', ctrl | juce::ModifierKeys::altModifier, 0)));
    ASSERT_TRUE (graph->keyPressed (K ('z', ctrl, 0)));
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));

    // Backspace deletes too, shift+Delete does nothing.
    select ({ "g2" });
    EXPECT_FALSE (graph->keyPressed (K (K::deleteKey, juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_TRUE (graph->keyPressed (K (K::backspaceKey)));
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp" }));
    t->network->getUndoManager()->undo();

    // Escape deselects; F folds the selection; Ctrl+D duplicates after the original with a new id.
    select ({ "g1" });
    EXPECT_TRUE (graph->keyPressed (K (K::escapeKey)));
    EXPECT_EQ (t->network->getSelection().getNumSelected(), 0);
    EXPECT_FALSE (graph->keyPressed (K ('F', {}, 0))) << "nothing selected";
    select ({ "g1" });
    EXPECT_TRUE (graph->keyPressed (K ('F', {}, 0)));
    EXPECT_TRUE ((bool) t->node ("g1")->getValueTree()[ids::Folded]);
    EXPECT_TRUE (graph->keyPressed (K ('D', ctrl, 0)));
    ASSERT_EQ (nodes().getNumChildren(), 4);
    EXPECT_EQ (nodes().getChild (1)[ids::FactoryPath].toString(), "core.gain");
    EXPECT_NE (nodes().getChild (1)[ids::ID].toString(), "g1");
    t->network->getUndoManager()->undo();
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));

    // Zoom keys need a viewport.
    EXPECT_FALSE (graph->keyPressed (K ('+', ctrl, 0)));
    EXPECT_FALSE (graph->keyPressed (K ('q', {}, 0)));
}

TEST_F (Editor, LockTakesTheFirstNodesValueAndBookmarksUpdateByName)
{
    static const juce::Identifier locked ("Locked");
    select ({ "g1", "sp", "ic" });
    t->node ("ic")->getValueTree().setProperty (locked, true, nullptr);
    EXPECT_TRUE (DspNetworkGraph::toggleLock (*graph));
    EXPECT_TRUE ((bool) t->node ("sp")->getValueTree()[locked]) << "the inverse of g1's (false)";
    EXPECT_TRUE ((bool) t->node ("ic")->getValueTree()[locked]);
    EXPECT_FALSE (t->node ("g1")->getValueTree().hasProperty (locked)) << "only containers";

    auto previous = quor::PresetHandler::setNameFunction ([] (const juce::String&, const juce::String&, const juce::String&) { return juce::String ("mark"); });
    select ({ "g1" });
    EXPECT_EQ (DspNetworkGraph::createBookmark (*t->network), 0);
    select ({ "g1", "g2" });
    EXPECT_EQ (DspNetworkGraph::createBookmark (*t->network), 0);
    const auto bookmarks = t->network->getValueTree().getChildWithName ("Bookmarks");
    ASSERT_EQ (bookmarks.getNumChildren(), 1);
    EXPECT_EQ (bookmarks.getChild (0)[ids::Value].toString(), "g1;g2");
    quor::PresetHandler::setNameFunction ([] (const juce::String&, const juce::String&, const juce::String&) { return juce::String(); });
    EXPECT_EQ (DspNetworkGraph::createBookmark (*t->network), -1);
    EXPECT_EQ (bookmarks.getNumChildren(), 1);
    quor::PresetHandler::setNameFunction (previous);

    // Folding the unselected nodes folds everything unrelated to "deep" and unfolds its parents.
    select ({ "deep" });
    EXPECT_TRUE (DspNetworkGraph::foldUnselectedNodes (*graph));
    for (auto id : { "g1", "g2", "b" })
        EXPECT_TRUE ((bool) t->node (id)->getValueTree()[ids::Folded]) << id;
    for (auto id : { "sp", "ic", "deep" })
        EXPECT_FALSE ((bool) t->node (id)->getValueTree()[ids::Folded]) << id;
}

} // namespace
} // namespace nodeflow::graphtest

namespace nodeflow::graphtest
{
namespace
{
TEST_F (Editor, ABoxCarriedIntoTheSplitMovesOrCopiesAndOutsideTheRootChangesNothing)
{
    graph->setSize (graph->getWidth(), graph->getHeight());
    auto* split = dynamic_cast<ContainerComponent*> (graph->findNodeComponent (t->node ("sp")));
    ASSERT_NE (split, nullptr);
    const auto splitNodes = t->node ("sp")->getValueTree().getChildWithName (ids::Nodes);
    t->network->getUndoManager()->clearUndoHistory();

    // g2 carried between the split's two children: moved there.
    auto* g2 = graph->findNodeComponent (t->node ("g2"));
    ASSERT_TRUE (graph->startDraggingNode (*g2));
    EXPECT_EQ (g2->getParentComponent(), graph.get());
    const auto second = split->getChildNodeComponents()[1]->getBounds();
    const auto between = graph->getLocalPoint (split, juce::Point<int> (second.getX() + 2, second.getCentreY()));
    graph->updateDragging (between, false);
    EXPECT_EQ (split->getAddPosition(), 1);
    graph->finishDragging();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getDraggedComponent() == nullptr; }));
    EXPECT_EQ (nodeIdsOf (splitNodes), juce::StringArray ({ "ic", "g2", "b" }));
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp" }));
    t->network->getUndoManager()->undo();
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->findNodeComponent (t->node ("g2")) != nullptr; }));

    // g1 carried there with Alt: a copy with a new id, the original stays.
    split = dynamic_cast<ContainerComponent*> (graph->findNodeComponent (t->node ("sp")));
    auto* g1 = graph->findNodeComponent (t->node ("g1"));
    ASSERT_TRUE (graph->startDraggingNode (*g1));
    graph->updateDragging (graph->getLocalPoint (split, juce::Point<int> (split->getChildNodeComponents()[1]->getX() + 2, 100)), true);
    graph->finishDragging();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getDraggedComponent() == nullptr; }));
    ASSERT_EQ (splitNodes.getNumChildren(), 3);
    EXPECT_EQ (splitNodes.getChild (1)[ids::FactoryPath].toString(), "core.gain");
    EXPECT_NE (splitNodes.getChild (1)[ids::ID].toString(), "g1");
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));
    t->network->getUndoManager()->undo();
    EXPECT_EQ (splitNodes.getNumChildren(), 2);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->findNodeComponent (t->node ("g1")) != nullptr; }));

    // Released outside the root: nothing changes.
    g1 = graph->findNodeComponent (t->node ("g1"));
    ASSERT_TRUE (graph->startDraggingNode (*g1));
    graph->updateDragging ({ 2, 2 }, false);
    graph->finishDragging();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getDraggedComponent() == nullptr; }));
    EXPECT_EQ (ids(), juce::StringArray ({ "g1", "sp", "g2" }));
    EXPECT_EQ (splitNodes.getNumChildren(), 2);
}
} // namespace
} // namespace nodeflow::graphtest

namespace nodeflow::graphtest
{
namespace
{
TEST_F (Editor, ArrowKeysWalkTheTreeOrderAndSkipAFoldedContainersChildren)
{
    using K = juce::KeyPress;
    struct Step { const char* from; int key; const char* expected; };
    for (const auto& s : { Step { "g1", K::upKey, "net" }, Step { "g1", K::downKey, "sp" }, Step { "sp", K::downKey, "ic" },
                           Step { "ic", K::downKey, "deep" }, Step { "deep", K::downKey, "b" }, Step { "b", K::downKey, "g2" },
                           Step { "g2", K::upKey, "b" }, Step { "b", K::upKey, "deep" }, Step { "ic", K::upKey, "sp" } })
    {
        select ({ s.from });
        EXPECT_TRUE (graph->keyPressed (K (s.key))) << s.from;
        ASSERT_EQ (t->network->getSelection().getNumSelected(), 1) << s.from;
        EXPECT_EQ (t->network->getSelection().getSelectedItem (0)->getId(), s.expected) << s.from << " " << s.key;
    }

    // Up on the root and Down on the last node are not handled.
    t->network->deselectAll();
    t->network->addToSelection (t->network->getRootNode(), 0);
    EXPECT_FALSE (graph->keyPressed (K (K::upKey)));
    select ({ "g2" });
    EXPECT_FALSE (graph->keyPressed (K (K::downKey)));

    // A folded container: Down skips its children.
    t->node ("ic")->getValueTree().setProperty (ids::Folded, true, nullptr);
    select ({ "ic" });
    EXPECT_TRUE (graph->keyPressed (K (K::downKey)));
    EXPECT_EQ (t->network->getSelection().getSelectedItem (0)->getId(), "b");
}

TEST (NodeGraphEditor, TheDragOverlayFadesInTenTicksAndStops)
{
    juce::Component c;
    DspNetworkGraph::DragOverlay overlay (c);
    overlay.setEnabled (true);
    for (int i = 0; i < 9; ++i)
        overlay.timerCallback();
    EXPECT_TRUE (overlay.isTimerRunning());
    overlay.timerCallback();
    EXPECT_FLOAT_EQ (overlay.alpha, 1.0f);
    EXPECT_FALSE (overlay.isTimerRunning()) << "stopped at 1 after ten ticks";
    overlay.setEnabled (false);
    for (int i = 0; i < 12; ++i)
        overlay.timerCallback();
    EXPECT_FLOAT_EQ (overlay.alpha, 0.0f);
    EXPECT_FALSE (overlay.isTimerRunning());
}
} // namespace
} // namespace nodeflow::graphtest
