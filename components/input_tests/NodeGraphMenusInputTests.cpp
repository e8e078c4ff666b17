// The node graph editor's navigation buttons, node menu and create-node popup on the test's
// own X display, driven by xdotool and checked in screenshots: the breadcrumbs drawn with
// their outline and arrow and the root history's arrows, clicked to navigate; the node menu
// opened with the right button, its twelve rows drawn, an entry lit by the mouse and chosen; the
// popup's Down, Up and Escape keys typed into its field.
#include "components/node_graph/DspNetworkGraph.h"
#include "components/tests/NodeGraphTestNetwork.h"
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

bool moveTo (juce::Point<int> p, juce::Component& target)
{
    return runTool ({ "xdotool", "mousemove", "--sync", juce::String (p.x), juce::String (p.y) })
           && quor::test::pumpUntil ([&] { return target.isMouseOver (true); }, 5000);
}

bool clickOn (juce::Component& c, int button = 1)
{
    return moveTo (c.localPointToGlobal (c.getLocalBounds().getCentre()), c) && runTool ({ "xdotool", "click", juce::String (button) });
}

/** Pixels of the area (screen coordinates, inside the grab) that are not near the colour. */
int pixelsUnlike (const juce::Image& screen, juce::Rectangle<int> grabArea, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
{
    int n = 0;
    const auto local = area.translated (-grabArea.getX(), -grabArea.getY()).getIntersection (screen.getBounds());

    for (int y = local.getY(); y < local.getBottom(); ++y)
        for (int x = local.getX(); x < local.getRight(); ++x)
            n += isNearColour (screen.getPixelAt (x, y), colour, tolerance) ? 0 : 1;

    return n;
}

int pixelsLike (const juce::Image& screen, juce::Rectangle<int> grabArea, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 12)
{
    const auto local = area.translated (-grabArea.getX(), -grabArea.getY()).getIntersection (screen.getBounds());
    return local.getWidth() * local.getHeight() - pixelsUnlike (screen, grabArea, area, colour, tolerance);
}

struct EditorWindow : public juce::Component
{
    explicit EditorWindow (DspNetwork* network) : graph (new DspNetworkGraph (network)), viewport (graph)
    {
        addAndMakeVisible (viewport);
    }

    void resized() override { viewport.setBounds (getLocalBounds()); }

    bool show (juce::Rectangle<int> bounds)
    {
        setOpaque (true);
        setBounds (bounds);
        addToDesktop (0);
        setVisible (true);

        if (! quor::test::pumpUntil ([&] { return isShowing() && getPeer() != nullptr; }, 30000))
            return false;

        const auto handle = juce::String ((juce::pointer_sized_uint) getPeer()->getNativeHandle());
        return runTool ({ "xdotool", "windowfocus", "--sync", handle });
    }

    DspNetworkGraph* graph; // owned by the viewport
    quor::ZoomableViewport viewport;
};

/** The showing menu window on the desktop (JUCE names its menu windows "menu"), or null. */
juce::Component* findMenuWindow (const juce::Component& editor)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i); c != &editor && c->getName() == "menu" && c->isShowing() && c->getNumChildComponents() > 0)
            return c;

    return nullptr;
}

/** No menu left open by an earlier test: it would take the clicks and keys. */
bool closeAllMenus (const juce::Component& editor)
{
    juce::PopupMenu::dismissAllActiveMenus();
    return quor::test::pumpUntil ([&] { return findMenuWindow (editor) == nullptr; }, 10000);
}

bool canRun()
{
    return quor::test::hasDisplay() && quor::test::isProgramAvailable ({ "xdotool", "version" })
           && quor::test::isProgramAvailable ({ "import", "-version" });
}

TEST (NodeGraphMenusOnScreen, BreadcrumbsAndTheRootHistoryAreDrawnAndClicked)
{
    if (! canRun())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2")));
    EditorWindow window (t.network.get());
    ASSERT_TRUE (window.show ({ 30, 30, 1000, 800 }));
    auto& graph = *window.graph;

    graph.setCurrentRootNode (t.node ("sp"), true, false);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getZoomTarget() < 0.0f; }, 10000)) << "the root change's zoom has settled";
    window.viewport.setZoomFactor (1.0f);
    window.viewport.centerCanvas();
    ASSERT_EQ (graph.getBreadcrumbs().size(), 2);
    auto* shownCrumb = graph.getBreadcrumbs()[0];
    auto* rootCrumb = graph.getBreadcrumbs()[1];
    auto* history = graph.getRootUndoButtons();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rootCrumb->isShowing() && shownCrumb->isShowing(); }, 10000));

    // Drawn: each box outlined in grey along its top edge, the title in light text, the arrow
    // only right of the network root's button, the undo arrow lit.
    const auto grab = window.getScreenBounds();
    const auto onScreen = [] (juce::Component& c, juce::Rectangle<int> local) { return c.localAreaToGlobal (local); };
    const auto background = juce::Colour (DspNetworkGraph::backgroundColour);
    juce::Image screen;

    const auto drawn = [&]
    {
        screen = grabScreen (grab);

        if (! screen.isValid())
            return false;

        for (auto* crumb : { shownCrumb, rootCrumb })
        {
            const auto w = crumb->getWidth(), s = juce::jmin (w, crumb->getHeight());
            const auto outline = onScreen (*crumb, { 4, 2, w - s - 8, 2 });

            if (pixelsUnlike (screen, grab, outline, background, 20) < outline.getWidth())
                return false; // the outline in the node's colour

            if (pixelsUnlike (screen, grab, onScreen (*crumb, { s, 8, w - 2 * s, 16 }), background, 40) < 10)
                return false; // no title text
        }

        const auto arrowArea = [] (DspNetworkGraph::BreadcrumbButton& c) { return c.getNextIcon().getBounds().getSmallestIntegerContainer(); };
        return pixelsUnlike (screen, grab, onScreen (*rootCrumb, arrowArea (*rootCrumb)), background, 6) > 5
               && pixelsUnlike (screen, grab, onScreen (*shownCrumb, arrowArea (*shownCrumb)), background, 6) == 0
               && pixelsUnlike (screen, grab, onScreen (history->getUndoButton(), history->getUndoButton().getLocalBounds()), background, 30) > 5;
    };

    const auto report = [&]
    {
        juce::String r;
        for (auto* crumb : { shownCrumb, rootCrumb })
        {
            const auto w = crumb->getWidth(), s = juce::jmin (w, crumb->getHeight());
            r << " outline " << pixelsLike (screen, grab, onScreen (*crumb, { 4, 2, w - s - 8, 2 }), juce::Colour (0xff999999)) << "/" << (w - s - 8)
              << " text " << pixelsUnlike (screen, grab, onScreen (*crumb, { s, 8, w - 2 * s, 16 }), background, 40)
              << " arrow " << pixelsUnlike (screen, grab, onScreen (*crumb, crumb->getNextIcon().getBounds().getSmallestIntegerContainer()), background, 6);
        }
        r << " undo " << pixelsUnlike (screen, grab, onScreen (history->getUndoButton(), history->getUndoButton().getLocalBounds()), background, 30);
        return r;
    };

    ASSERT_TRUE (quor::test::pumpUntil (drawn, 10000)) << "the breadcrumbs and the root history's arrows are drawn:" << report();
    EXPECT_TRUE (history->getUndoButton().isEnabled());
    EXPECT_FALSE (history->getRedoButton().isEnabled());

    // The undo arrow goes back to the network's root.
    ASSERT_TRUE (clickOn (history->getUndoButton()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.isShowingRootNode(); }, 10000));

    // In again, then the network root's breadcrumb leads back.
    graph.setCurrentRootNode (t.node ("sp"), true, false);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getZoomTarget() < 0.0f; }, 10000));
    window.viewport.setZoomFactor (1.0f);
    window.viewport.centerCanvas();
    ASSERT_EQ (graph.getBreadcrumbs().size(), 2);
    auto* back = graph.getBreadcrumbs()[1];
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return back->isShowing(); }, 10000));
    ASSERT_TRUE (clickOn (*back));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.isShowingRootNode() && graph.getZoomTarget() < 0.0f; }, 10000));
    EXPECT_EQ (graph.getRootUndoManager().getUndoDescription(), "show net as root");
}

TEST (NodeGraphMenusOnScreen, TheNodeMenuShowsItsRowsAndAChosenEntryWrapsTheNode)
{
    if (! canRun())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t;
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    EditorWindow window (t.network.get());
    ASSERT_TRUE (window.show ({ 30, 30, 900, 700 }));
    ASSERT_TRUE (closeAllMenus (window));
    window.viewport.centerCanvas();
    auto& graph = *window.graph;

    auto* box = graph.findNodeComponent (t.node ("g1"));
    ASSERT_NE (box, nullptr);
    auto& header = box->getHeader();
    ASSERT_TRUE (moveTo (header.localPointToGlobal (juce::Point<int> (header.getWidth() / 2, 12)), header));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "3" }));

    juce::Component* menu = nullptr;
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (menu = findMenuWindow (window)) != nullptr; }, 10000)) << "the menu opens";

    // Twelve rows (ten entries, two section headers), each with its text drawn.
    juce::Array<juce::Component*> rows;

    for (auto* c : menu->getChildren())
        if (c->isVisible() && c->getHeight() > 0)
            rows.add (c);

    ASSERT_EQ (rows.size(), 12);
    const auto menuArea = menu->getScreenBounds();
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        const auto shot = grabScreen (menuArea);

        if (! shot.isValid())
            return false;

        const auto menuBackground = shot.getPixelAt (2, shot.getHeight() / 2);

        for (auto* row : rows)
            if (pixelsUnlike (shot, menuArea, row->getScreenBounds(), menuBackground, 40) < 10)
                return false;

        return true;
    }, 10000)) << "every row shows its text:" << [&] {
        const auto shot = grabScreen (menuArea);
        juce::String r;
        for (auto* row : rows)
            r << " " << row->getScreenBounds().toString() << "=" << pixelsUnlike (shot, menuArea, row->getScreenBounds(), shot.getPixelAt (2, shot.getHeight() / 2), 40);
        return r + " menu " + menuArea.toString();
    }();

    // The fifth row ("Chain", after the section header), lit by the mouse and chosen with
    // Return: g1 in a new chain, one undo step. (An xdotool click on the lit row was not
    // taken by JUCE's menu in about half the runs under Xvfb; the menu reads the button
    // by polling, so the choice is made with the menu's own key.)
    t.network->getUndoManager()->clearUndoHistory();
    auto* chainRow = rows[4];
    const auto at = chainRow->getScreenBounds().getCentre();
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (at.x), juce::String (at.y) }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return chainRow->isMouseOver(); }, 5000));
    const auto rowMargin = chainRow->getScreenBounds().withWidth (6).reduced (0, 3);
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        const auto shot = grabScreen (menuArea);
        return shot.isValid() && pixelsUnlike (shot, menuArea, rowMargin, shot.getPixelAt (2, 2), 8) == rowMargin.getWidth() * rowMargin.getHeight();
    }, 10000)) << "the row under the mouse is drawn lit";
    ASSERT_TRUE (runTool ({ "xdotool", "key", "Return" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return nodes.getChild (1)[ids::FactoryPath].toString() == "container.chain"; }, 10000))
        << nodes.toXmlString();
    EXPECT_EQ (nodeIdsOf (nodes.getChild (1).getChildWithName (ids::Nodes)), juce::StringArray ({ "g1" }));
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (nodeIdsOf (nodes), juce::StringArray ({ "pma", "g1", "g2" }));
    EXPECT_TRUE (closeAllMenus (window));
}

TEST (NodeGraphMenusOnScreen, TheCreateNodePopupsKeysWalkItsListAndEscapeInsertsNothing)
{
    if (! canRun())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    // A canvas wider and taller than the popup: a split of six chains of eight gains.
    juce::Array<juce::ValueTree> chains;

    for (int c = 0; c < 6; ++c)
    {
        juce::Array<juce::ValueTree> gains;

        for (int g = 0; g < 8; ++g)
            gains.add (makeNodeTree ("core.gain", "g" + juce::String (c) + "_" + juce::String (g)));

        chains.add (makeNodeTree ("container.chain", "c" + juce::String (c), gains));
    }

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("container.split", "wide", chains) }));
    const auto before = t.network->getValueTree().toXmlString();
    EditorWindow window (t.network.get());
    ASSERT_TRUE (window.show ({ 30, 30, 900, 700 }));
    ASSERT_TRUE (closeAllMenus (window));
    window.viewport.centerCanvas();
    auto& graph = *window.graph;

    // Opened by its key on the canvas, with the keys in its field, inside the view.
    window.viewport.setZoomFactor (1.0f);
    window.viewport.centerCanvas();
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", "1200", "1000" }));
    t.network->deselectAll();
    graph.grabKeyboardFocus();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.hasKeyboardFocus (true); }, 10000));
    ASSERT_TRUE (runTool ({ "xdotool", "key", "n" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() != nullptr && graph.getKeyboardPopup()->getSearchField().hasKeyboardFocus (false); }, 10000));
    auto* popup = graph.getKeyboardPopup();
    ASSERT_GT (graph.getWidth(), popup->getWidth());
    EXPECT_TRUE (window.getScreenBounds().contains (popup->getScreenBounds())) << popup->getScreenBounds().toString() << " in " << window.getScreenBounds().toString();

    ASSERT_TRUE (runTool ({ "xdotool", "type", "--delay", "30", "gain" }));
    // The field tells the popup of each change on a later message: the list follows it.
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        if (popup->getSearchField().getText() != "gain" || popup->getSelectedIndex() != 0 || popup->getShownEntries().size() < 2)
            return false;
        for (const auto& e : popup->getShownEntries())
            if (! e.path.containsIgnoreCase ("gain"))
                return false;
        return true;
    }, 10000)) << popup->getSelectedIndex() << " of " << popup->getShownEntries().size();
    const auto shown = popup->getShownEntries();

    struct Step { const char* key; int expected; };
    const Step steps[] = { { "Down", 1 }, { "Up", 0 }, { "Up", 0 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.key);
        ASSERT_TRUE (runTool ({ "xdotool", "key", step.key }));
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return popup->getSelectedIndex() == step.expected
                                                          && popup->getSearchField().getText() == shown[step.expected].path; }, 10000))
            << popup->getSelectedIndex() << " " << popup->getSearchField().getText();
        EXPECT_EQ (popup->getShownEntries().size(), shown.size());
    }

    // The selected row is drawn lit in the list.
    const auto popupArea = popup->getScreenBounds();
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        const auto shot = grabScreen (popupArea);
        return shot.isValid() && pixelsUnlike (shot, popupArea, popupArea.withTrimmedTop (100).withWidth (popupArea.getWidth() / 2), juce::Colour (0xff333333), 10) > 50;
    }, 10000)) << "the list is drawn";

    ASSERT_TRUE (runTool ({ "xdotool", "key", "Escape" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() == nullptr; }, 10000));
    EXPECT_EQ (t.network->getValueTree().toXmlString(), before) << "Escape inserts nothing";
}
} // namespace
} // namespace nodeflow::graphtest
