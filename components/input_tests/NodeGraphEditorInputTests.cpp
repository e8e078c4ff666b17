// The node graph editor in a window on the test's own X display: the canvas in its zoomable
// viewport (what import reads of it), and real mouse and keys through xdotool with their
// effect on the network tree: a header click selects, Delete removes the node, Ctrl+Z and
// Ctrl+Y undo and redo it, a container's root button shows it as root and the first
// breadcrumb returns, a click on a container's empty area and a typed node type add it.
#include "components/input_tests/GraphEditorWindow.h"
#include "components/input_tests/GraphInputSupport.h"
#include "components/node_graph/DspNetworkGraph.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "components/input_tests/ScreenInputSupport.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"
#include "quor_test/ScreenGrab.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using quor::test::grabScreen;
using quor::test::runTool;

/** Puts the pointer on the point of the component the getter gives now (the canvas may
    rebuild or move its boxes meanwhile), until the component sees the pointer; the
    component then under the pointer, or null. */
template <typename Getter>
juce::Component* pointAt (Getter getComponentAndPoint)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        auto [c, local] = getComponentAndPoint();

        if (c == nullptr)
        {
            quor::test::pumpUntil ([] { return false; }, 200);
            continue;
        }

        const auto p = c->localPointToGlobal (local);

        if (! runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }))
            return nullptr;

        if (quor::test::pumpUntil ([&, target = c] { auto [now, unused] = getComponentAndPoint(); return now == target && target->isMouseOver(); }, 2000))
            return c;
    }

    return nullptr;
}

/** g1, the split "sp" of a and b, the folded chain "f" and g2, with an empty undo history,
    in the graph editor's window (not shown yet). */
struct SplitNetworkWindow
{
    TestNetwork t { chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2")) };
    juce::ValueTree nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    bool historyCleared = (t.network->getUndoManager()->clearUndoHistory(), true);
    GraphEditorWindow window { t.network.get() };
};

TEST (NodeGraphEditorOnScreen, KeysAndClicksEditTheNetworkTreeAndNavigateRoots)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    SplitNetworkWindow shown;
    auto& t = shown.t;
    auto nodes = shown.nodes;
    auto& window = shown.window;
    ASSERT_TRUE (window.show ({ 30, 30, 1000, 950 }));
    window.viewport.centerCanvas();
    auto& graph = *window.graph;

    // The canvas colour around the root box.
    auto* root = dynamic_cast<ContainerComponent*> (graph.getRootComponent());
    ASSERT_NE (root, nullptr);
    const auto canvasPoint = window.getLocalPoint (&graph, juce::Point<int> (4, 4));
    juce::Image screen;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        screen = grabScreen (window.getScreenBounds());
        return screen.isValid() && isNearColour (screen.getPixelAt (canvasPoint.x, canvasPoint.y), juce::Colour (DspNetworkGraph::backgroundColour));
    }, 10000)) << "the canvas at " << canvasPoint.toString() << " seen " << screen.getPixelAt (canvasPoint.x, canvasPoint.y).toString();

    // A click on g1's header selects it; Delete removes it from the tree.
    auto* g1Box = graph.findNodeComponent (t.node ("g1"));
    ASSERT_NE (g1Box, nullptr);
    ASSERT_TRUE (clickOver (g1Box->getHeader(), { g1Box->getHeader().getWidth() / 2, 12 }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->isSelected (t.node ("g1")); }, 10000));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.hasKeyboardFocus (true); }, 10000)) << "the click gave the canvas the keys";
    ASSERT_TRUE (runTool ({ "xdotool", "key", "Delete" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodeIdsOf (nodes) == juce::StringArray ({ "sp", "f", "g2" }); }, 10000))
        << nodeIdsOf (nodes).joinIntoString (",");

    // Ctrl+Z brings it back at its index with its id; Ctrl+Y removes it again.
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+z" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodeIdsOf (nodes) == juce::StringArray ({ "g1", "sp", "f", "g2" }); }, 10000)) << nodeIdsOf (nodes).joinIntoString (",");
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+y" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodeIdsOf (nodes).size() == 3; }, 10000)) << nodeIdsOf (nodes).joinIntoString (",");
    const auto rebuilds = graph.getNumRebuilds();
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+z" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodeIdsOf (nodes).size() == 4; }, 10000));

    // The split's root button shows it as root; the breadcrumbs show at the top. The boxes
    // are taken once the canvas has rebuilt them after the undo.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getNumRebuilds() > rebuilds && graph.findNodeComponent (t.node ("g1")) != nullptr; }, 10000));
    auto* split = dynamic_cast<ContainerComponent*> (graph.findNodeComponent (t.node ("sp")));
    ASSERT_NE (split, nullptr);
    auto& rootButton = split->getRootButton();
    ASSERT_TRUE (clickOver (rootButton, rootButton.getLocalBounds().getCentre())) << "the pointer over the root button";
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getCurrentRootNode() == t.node ("sp"); }, 10000));
    ASSERT_EQ (graph.getBreadcrumbs().size(), 2);
    EXPECT_LT (graph.getBreadcrumbs()[1]->getY(), graph.getRootComponent()->getY()) << "above the root";

    auto* back = graph.getBreadcrumbs()[1];
    // The breadcrumb is clicked where it is once the root change's zoom has settled.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return back->isShowing() && graph.getZoomTarget() < 0.0f; }, 10000));
    ASSERT_TRUE (clickOver (*back, back->getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.isShowingRootNode() && graph.getZoomTarget() < 0.0f; }, 10000));
    EXPECT_EQ (graph.getRootUndoManager().getUndoDescription(), "show net as root");

    // A click on the empty area below the last child, "core.gain" typed and Return: a new
    // gain at the end of the root's "Nodes"; Ctrl+Z removes it, Ctrl+Y brings it back.
    auto* rootBox = dynamic_cast<ContainerComponent*> (graph.getRootComponent());
    ASSERT_NE (rootBox, nullptr);
    const auto below = juce::Point<int> (15, rootBox->getHeight() - 12);
    ASSERT_EQ (rootBox->getInsertPosition (below), 4);
    ASSERT_TRUE (clickOver (*rootBox, below));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() != nullptr && graph.getKeyboardPopup()->getSearchField().hasKeyboardFocus (false); }, 10000));
    ASSERT_TRUE (runTool ({ "xdotool", "type", "--delay", "30", "core.gain" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup()->getSearchField().getText() == "core.gain"; }, 10000));
    ASSERT_TRUE (runTool ({ "xdotool", "key", "Return" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodes.getNumChildren() == 5; }, 10000));
    EXPECT_EQ (nodes.getChild (4)[ids::FactoryPath].toString(), "core.gain");
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() == nullptr && graph.hasKeyboardFocus (true); }, 10000));
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+z" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodes.getNumChildren() == 4; }, 10000));
    const auto beforeRedo = graph.getNumRebuilds();
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+y" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodes.getNumChildren() == 5 && nodes.getChild (4)[ids::FactoryPath] == "core.gain"; }, 10000));

    // Alt held, g1's header dragged past 26 px onto the split's second branch: a copy with a
    // new id lands there, g1 stays.
    const auto splitNodes = t.node ("sp")->getValueTree().getChildWithName (ids::Nodes);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getNumRebuilds() > beforeRedo && graph.findNodeComponent (t.node ("g1")) != nullptr; }, 10000));
    {
        auto* g1Header = pointAt ([&] {
            auto* box = graph.findNodeComponent (t.node ("g1"));
            juce::Component* header = box != nullptr ? &box->getHeader() : nullptr;
            return std::make_pair (header, juce::Point<int> (header != nullptr ? header->getWidth() / 2 : 0, 12));
        });
        ASSERT_NE (g1Header, nullptr) << "the pointer on g1's header";
        auto* sp = dynamic_cast<ContainerComponent*> (graph.findNodeComponent (t.node ("sp")));
        ASSERT_NE (sp, nullptr);
        const auto from = g1Header->localPointToGlobal (juce::Point<int> (g1Header->getWidth() / 2, 12));
        const auto second = sp->getChildNodeComponents()[1]->getBounds();
        const auto to = sp->localPointToGlobal (juce::Point<int> (second.getX() + 3, second.getCentreY()));
        ASSERT_TRUE (runTool ({ "xdotool", "keydown", "alt", "mousedown", "1" }));
        for (int step = 1; step <= 6; ++step)
        {
            const auto p = from + (to - from) * step / 6;
            ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }));
            quor::test::pumpUntil ([&] { return graph.getDraggedComponent() != nullptr || step < 2; }, 2000);
        }
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return sp->getAddPosition() == 1; }, 10000)) << "the marker at the second branch";
        ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1", "keyup", "alt" }));
    }
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return splitNodes.getNumChildren() == 3 && graph.getDraggedComponent() == nullptr; }, 10000));
    EXPECT_EQ (splitNodes.getChild (1)[ids::FactoryPath].toString(), "core.gain");
    EXPECT_NE (splitNodes.getChild (1)[ids::ID].toString(), "g1");
    EXPECT_EQ (nodes.getChild (0)[ids::ID].toString(), "g1") << "the original stays";

    // A shift-drag lasso over the split and its children selects only the split.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.findNodeComponent (t.node ("sp")) != nullptr
                                                     && dynamic_cast<ContainerComponent*> (graph.findNodeComponent (t.node ("sp")))->getChildNodeComponents().size() == 3; }, 10000));
    {
        t.network->deselectAll();
        auto spArea = [&] {
            auto* r = graph.getRootComponent();
            auto* spBox = graph.findNodeComponent (t.node ("sp"));
            return (r != nullptr && spBox != nullptr) ? r->getLocalArea (spBox, spBox->getLocalBounds()) : juce::Rectangle<int>();
        };
        auto* rootNow = pointAt ([&] { return std::make_pair (graph.getRootComponent(), juce::Point<int> (4, spArea().getY() - 5)); });
        ASSERT_NE (rootNow, nullptr) << "the pointer on the root container";
        const auto spBounds = spArea();
        const auto from = rootNow->localPointToGlobal (juce::Point<int> (4, spBounds.getY() - 5));
        const auto to = rootNow->localPointToGlobal (juce::Point<int> (spBounds.getRight() + 3, spBounds.getBottom() + 4));
        ASSERT_TRUE (runTool ({ "xdotool", "keydown", "shift", "mousedown", "1" }));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.isLassoActive(); }, 5000));
        for (int step = 1; step <= 4; ++step)
        {
            const auto p = from + (to - from) * step / 4;
            ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }));
        }
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->isSelected (t.node ("sp")); }, 10000));
        ASSERT_TRUE (runTool ({ "xdotool", "mouseup", "1", "keyup", "shift" }));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! graph.isLassoActive(); }, 10000));
    }
    EXPECT_EQ (t.network->getSelection().getNumSelected(), 1) << "the split, not its branches";
    EXPECT_FALSE (t.network->isSelected (t.node ("a")));

    window.removeFromDesktop();
}

// The split shown as root, its header clicked and Delete pressed: the window shows the
// network's root again (g1's box on screen, no breadcrumb), where it kept showing the deleted
// split with itself as the only breadcrumb; Ctrl+Z brings the split back, shown as root with
// its breadcrumbs.
TEST (NodeGraphEditorOnScreen, DeletingTheShownRootShowsTheNetworksRootAndCtrlZShowsItAgain)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    SplitNetworkWindow s;
    ASSERT_TRUE (s.window.show ({ 30, 30, 1000, 800 }));
    s.window.viewport.centerCanvas();
    auto& graph = *s.window.graph;

    // The pixels of a component as the screen shows them: more than the canvas colour.
    auto showsContent = [&] (juce::Component& c) {
        return quor::test::pumpUntil ([&] {
            if (! c.isShowing())
                return false;

            const auto area = c.getScreenBounds().getIntersection (s.window.getScreenBounds());
            const auto screen = grabScreen (area);
            return screen.isValid() && ! area.isEmpty() && countDistinctColours (screen, screen.getBounds()) > 2;
        }, 10000);
    };

    auto* split = dynamic_cast<ContainerComponent*> (graph.findNodeComponent (s.t.node ("sp")));
    ASSERT_NE (split, nullptr);
    ASSERT_TRUE (clickOver (split->getRootButton(), split->getRootButton().getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getCurrentRootNode() == s.t.node ("sp") && graph.getZoomTarget() < 0.0f; }, 10000));
    ASSERT_EQ (graph.getBreadcrumbs().size(), 2);
    EXPECT_TRUE (showsContent (*graph.getBreadcrumbs()[1])) << "the breadcrumb back to the network's root";

    // The shown split's header: a click selects it, Delete removes it from the tree.
    auto* shownSplit = dynamic_cast<NodeComponent*> (graph.getRootComponent());
    ASSERT_NE (shownSplit, nullptr);
    ASSERT_EQ (shownSplit->getNode(), s.t.node ("sp"));
    ASSERT_TRUE (clickOver (shownSplit->getHeader(), { shownSplit->getHeader().getWidth() / 2, 12 }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return s.t.network->isSelected (s.t.node ("sp")) && graph.hasKeyboardFocus (true); }, 10000));
    ASSERT_TRUE (runTool ({ "xdotool", "key", "Delete" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodeIdsOf (s.nodes) == juce::StringArray ({ "g1", "f", "g2" }) && ! graph.isUpdatePending(); }, 10000))
        << nodeIdsOf (s.nodes).joinIntoString (",");

    EXPECT_TRUE (graph.isShowingRootNode());
    EXPECT_TRUE (graph.getBreadcrumbs().isEmpty());
    auto* g1Box = graph.findNodeComponent (s.t.node ("g1"));
    ASSERT_NE (g1Box, nullptr) << "the network's root is shown";
    EXPECT_TRUE (showsContent (g1Box->getHeader())) << "g1's header on screen";

    // Ctrl+Z: the split is back in the tree and shown as root again.
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+z" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodeIdsOf (s.nodes) == juce::StringArray ({ "g1", "sp", "f", "g2" }) && ! graph.isUpdatePending(); }, 10000))
        << nodeIdsOf (s.nodes).joinIntoString (",");
    EXPECT_EQ (graph.getCurrentRootNode(), s.t.node ("sp"));
    ASSERT_EQ (graph.getBreadcrumbs().size(), 2);
    EXPECT_TRUE (showsContent (*graph.getBreadcrumbs()[1]));

    s.window.removeFromDesktop();
}

TEST (NodeGraphEditorOnScreen, ThePopupOffersAnUnusedNodeDeletesItFromItsRowAndF1AsksForItsPage)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("no paste here");
    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2")));
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    nodes.removeChild (nodes.getChildWithProperty (ids::ID, "g1"), t.network->getUndoManager());
    ASSERT_TRUE (t.network->getUnusedNodeIds().contains ("g1"));

    GraphEditorWindow window (t.network.get());
    ASSERT_TRUE (window.show ({ 30, 30, 1000, 800 }));
    window.viewport.centerCanvas();
    auto& graph = *window.graph;

    ASSERT_TRUE (DspNetworkGraph::showKeyboardPopup (graph));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() != nullptr && graph.getKeyboardPopup()->getSearchField().hasKeyboardFocus (false); }, 10000));
    auto* popup = graph.getKeyboardPopup();
    juce::StringArray opened;
    popup->openUrl = [&] (const juce::URL& url) { opened.add (url.toString (false)); };

    // Typed, the unused node's id is the selected entry, its row with a delete button.
    ASSERT_TRUE (runTool ({ "xdotool", "type", "--delay", "30", "g1" }));
    // (The field tells its listeners of a change in a message of its own.)
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return popup->getSearchField().getText() == "g1" && popup->getSelectedIndex() != -1; }, 10000));
    ASSERT_FALSE (popup->getShownEntries().isEmpty());
    EXPECT_TRUE (popup->getShownEntries()[0].isUnusedNode());
    EXPECT_EQ (popup->getSelectedIndex(), 0);

    // The help button's icon and the row's delete button are on screen.
    const auto brightPixelsIn = [&] (juce::Component& c) {
        const auto area = window.getLocalArea (&c, c.getLocalBounds());
        const auto screen = grabScreen (window.getScreenBounds());
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += screen.getPixelAt (x, y).getBrightness() > 0.45f ? 1 : 0;
        return n;
    };
    juce::Button* deleteButton = nullptr;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        auto* item = popup->getList().getItem (0);
        auto* b = item != nullptr ? item->getDeleteButton() : nullptr;
        deleteButton = b != nullptr && b->getName() == "delete" && b->isShowing() ? b : nullptr;
        return deleteButton != nullptr;
    }, 10000));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return brightPixelsIn (popup->getHelpButton()) > 10 && brightPixelsIn (*deleteButton) > 4; }, 10000))
        << "help icon " << brightPixelsIn (popup->getHelpButton()) << ", delete icon " << brightPixelsIn (*deleteButton);

    // F1 in the field asks for the selected entry's page.
    ASSERT_TRUE (runTool ({ "xdotool", "key", "F1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return opened.size() == 1; }, 10000));
    EXPECT_TRUE (opened[0].endsWith ("/nodeflow/list/g1/.html")) << opened[0];

    // A click on the row's delete button removes the unused node and its row.
    ASSERT_TRUE (clickOver (*deleteButton, deleteButton->getLocalBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->getNodeWithId ("g1") == nullptr; }, 10000));
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        for (const auto& e : graph.getKeyboardPopup()->getShownEntries())
            if (e.isUnusedNode())
                return false;
        return true;
    }, 10000));
    EXPECT_EQ (nodes.getNumChildren(), 3) << "nothing inserted";

    window.removeFromDesktop();
}

} // namespace
} // namespace nodeflow::graphtest
