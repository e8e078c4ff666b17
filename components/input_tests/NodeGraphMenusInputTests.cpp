// The node graph editor's navigation buttons, node menu and create-node popup on the test's
// own X display, driven by xdotool and checked in screenshots: the breadcrumbs drawn with
// their outline and arrow and the root history's arrows, clicked to navigate; the node menu
// opened with the right button, its twelve rows drawn, an entry lit by the mouse and chosen; the
// popup's Down, Up and Escape keys typed into its field; a double click on the place of a
// modulated node's hidden power button, which removes the modulation, and beside a shown one,
// which folds the node.
#include "components/input_tests/GraphEditorWindow.h"
#include "components/input_tests/GraphInputSupport.h"
#include "components/node_graph/DspNetworkGraph.h"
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
using quor::test::grabScreen;
using quor::test::runTool;

bool clickOn (juce::Component& c, int button = 1)
{
    return moveOver (c, c.getLocalBounds().getCentre()) && runTool ({ "xdotool", "click", juce::String (button) });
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

TEST (NodeGraphMenusOnScreen, BreadcrumbsAndTheRootHistoryAreDrawnAndClicked)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (chainWithSplitAndFoldedChain (makeNodeTree ("core.gain", "g1"), makeNodeTree ("core.gain", "g2")));
    GraphEditorWindow window (t.network.get());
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
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t;
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    GraphEditorWindow window (t.network.get());
    ASSERT_TRUE (window.show ({ 30, 30, 900, 700 }));
    ASSERT_TRUE (closeAllMenus (window));
    window.viewport.centerCanvas();
    auto& graph = *window.graph;

    auto* box = graph.findNodeComponent (t.node ("g1"));
    ASSERT_NE (box, nullptr);
    auto& header = box->getHeader();
    ASSERT_TRUE (moveOver (header, { header.getWidth() / 2, 12 }));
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

/** A canvas wider and taller than the popup (a split of six chains of eight gains) in a
    window, and the create-node popup opened by its key with "gain" typed into its field. */
struct PopupScene
{
    static juce::ValueTree makeTree()
    {
        juce::Array<juce::ValueTree> chains;

        for (int c = 0; c < 6; ++c)
        {
            juce::Array<juce::ValueTree> gains;

            for (int g = 0; g < 8; ++g)
                gains.add (makeNodeTree ("core.gain", "g" + juce::String (c) + "_" + juce::String (g)));

            chains.add (makeNodeTree ("container.chain", "c" + juce::String (c), gains));
        }

        return makeNetworkTree ("net", { makeNodeTree ("container.split", "wide", chains) });
    }

    PopupScene() : t (makeTree()), before (t.network->getValueTree().toXmlString()), window (t.network.get()) {}

    /** Opens the popup and types the term; false (with the reason) when a step fails. */
    ::testing::AssertionResult open()
    {
        if (! window.show ({ 30, 30, 900, 700 }) || ! closeAllMenus (window))
            return ::testing::AssertionFailure() << "the window";

        auto& graph = *window.graph;
        window.viewport.setZoomFactor (1.0f);
        window.viewport.centerCanvas();

        // The pointer away from the window: no item lit by hovering.
        if (! runTool ({ "xdotool", "mousemove", "--sync", "1200", "1000" }))
            return ::testing::AssertionFailure() << "xdotool";

        t.network->deselectAll();
        graph.grabKeyboardFocus();

        if (! quor::test::pumpUntil ([&] { return graph.hasKeyboardFocus (true); }, 10000) || ! runTool ({ "xdotool", "key", "n" }))
            return ::testing::AssertionFailure() << "the canvas's focus";

        if (! quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() != nullptr && graph.getKeyboardPopup()->getSearchField().hasKeyboardFocus (false); }, 10000))
            return ::testing::AssertionFailure() << "the popup did not open with its field focused";

        popup = graph.getKeyboardPopup();

        if (! runTool ({ "xdotool", "type", "--delay", "30", "gain" }))
            return ::testing::AssertionFailure() << "xdotool type";

        // The field tells the popup of each change on a later message: the list follows it.
        const auto filtered = quor::test::pumpUntil ([&] {
            if (popup->getSearchField().getText() != "gain" || popup->getSelectedIndex() != 0 || popup->getShownEntries().size() < 2)
                return false;
            for (const auto& e : popup->getShownEntries())
                if (! e.path.containsIgnoreCase ("gain"))
                    return false;
            return popup->getList().getNumItems() == popup->getShownEntries().size();
        }, 10000);

        if (! filtered)
            return ::testing::AssertionFailure() << popup->getSelectedIndex() << " of " << popup->getShownEntries().size();

        shown = popup->getShownEntries();
        return ::testing::AssertionSuccess();
    }

    /** Types the key and waits until the expected entry (-1: none) is selected and the
        field shows its path, the list unfiltered. */
    ::testing::AssertionResult key (const char* k, int expected)
    {
        if (! runTool ({ "xdotool", "key", k }))
            return ::testing::AssertionFailure() << "xdotool key " << k;

        const auto expectedText = expected >= 0 ? shown[expected].path : juce::String();

        if (! quor::test::pumpUntil ([&] { return popup->getSelectedIndex() == expected && popup->getSearchField().getText() == expectedText; }, 10000))
            return ::testing::AssertionFailure() << k << ": selected " << popup->getSelectedIndex() << " field " << popup->getSearchField().getText().quoted();

        if (popup->getShownEntries().size() != shown.size())
            return ::testing::AssertionFailure() << k << " filtered the list again";

        for (int i = 0; i < popup->getList().getNumItems(); ++i)
            if (popup->getList().getItem (i)->selected != (i == expected))
                return ::testing::AssertionFailure() << k << ": item " << i << " drawn as selected " << (int) popup->getList().getItem (i)->selected;

        return ::testing::AssertionSuccess();
    }

    TestNetwork t;
    const juce::String before;
    GraphEditorWindow window;
    KeyboardPopup* popup = nullptr;
    juce::Array<KeyboardPopup::Entry> shown;
};

TEST (NodeGraphMenusOnScreen, TheCreateNodePopupsKeysWalkItsListAndEscapeInsertsNothing)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    PopupScene scene;
    ASSERT_TRUE (scene.open());
    auto& graph = *scene.window.graph;
    auto* popup = scene.popup;
    ASSERT_GT (graph.getWidth(), popup->getWidth());
    EXPECT_TRUE (scene.window.getScreenBounds().contains (popup->getScreenBounds())) << popup->getScreenBounds().toString() << " in " << scene.window.getScreenBounds().toString();

    // Up stays on the first entry; Down past the last selects none and empties the field
    // without filtering; a further Down selects the first again.
    const auto n = scene.shown.size();
    ASSERT_TRUE (scene.key ("Down", 1));
    ASSERT_TRUE (scene.key ("Up", 0));
    ASSERT_TRUE (scene.key ("Up", 0));

    for (int i = 1; i < n; ++i)
        ASSERT_TRUE (scene.key ("Down", i));

    ASSERT_TRUE (scene.key ("Down", -1));
    ASSERT_TRUE (scene.key ("Down", 0));

    ASSERT_TRUE (runTool ({ "xdotool", "key", "Escape" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.getKeyboardPopup() == nullptr; }, 10000));
    EXPECT_EQ (scene.t.network->getValueTree().toXmlString(), scene.before) << "Escape inserts nothing";
}

// The screenshot of the popup after Down: the selected item lit (white at 0.06 over the
// popup's grey) and its icon brighter than the others', the items' texts, the picture of
// the selected node in the preview area; then Return inserts that node into the network.
TEST (NodeGraphMenusOnScreen, TheCreateNodePopupDrawsItsItemsAndPreviewAndReturnInsertsTheSelectedNode)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    PopupScene scene;
    ASSERT_TRUE (scene.open());
    auto* popup = scene.popup;
    ASSERT_TRUE (scene.key ("Down", 1));
    auto& list = popup->getList();
    ASSERT_GE (list.getNumItems(), 2);

    const auto grey = juce::Colour (0xff333333);
    const auto lit = grey.overlaidWith (juce::Colours::white.withAlpha (0.06f));
    const auto popupArea = popup->getScreenBounds();
    const auto itemArea = [&] (int i) { return list.getItem (i)->getScreenBounds(); };

    // The lit strip: the top rows of the item's middle, clear of its text and rounded ends.
    const auto strip = [&] (int i) { const auto a = itemArea (i); return juce::Rectangle<int> (a.getX() + a.getWidth() / 2, a.getY() + 1, a.getWidth() / 4, 2); };
    const auto iconBox = [&] (int i) { const auto a = itemArea (i); return juce::Rectangle<int> (a.getX() + 6, a.getY() + 6, 12, 12); };
    const auto textBox = [&] (int i) { const auto a = itemArea (i); return juce::Rectangle<int> (a.getX() + 37, a.getY() + 3, 60, 18); };

    juce::Image shot;
    juce::String why;
    const auto drawn = [&] {
        shot = grabScreen (popupArea);

        if (! shot.isValid())
            return false;

        const auto stripPixels = strip (1).getWidth() * strip (1).getHeight();
        const auto litSelected = pixelsLike (shot, popupArea, strip (1), lit, 3);
        const auto litOther = pixelsLike (shot, popupArea, strip (0), lit, 3);
        const auto bright = [&] (juce::Rectangle<int> r) { return pixelsUnlike (shot, popupArea, r, grey, 30); };
        const auto preview = popup->getScreenBounds().getPosition() + popup->getPreviewArea().getPosition();
        const auto previewArea = popup->getPreviewArea().withPosition (preview);
        why = "lit " + juce::String (litSelected) + "/" + juce::String (stripPixels) + ", other " + juce::String (litOther)
              + ", icons " + juce::String (bright (iconBox (1))) + " vs " + juce::String (bright (iconBox (0)))
              + ", text " + juce::String (bright (textBox (1))) + ", preview " + juce::String (pixelsUnlike (shot, popupArea, previewArea, grey, 12));
        return litSelected > stripPixels * 3 / 4 && litOther == 0
               && bright (iconBox (1)) > 10 && bright (iconBox (1)) >= bright (iconBox (0))
               && bright (textBox (1)) > 20 && bright (textBox (0)) > 20
               && popup->getPreviewImage().isValid() && pixelsUnlike (shot, popupArea, previewArea, grey, 12) > 200;
    };
    ASSERT_TRUE (quor::test::pumpUntil (drawn, 15000)) << why;
    EXPECT_EQ (popup->getPreviewPath(), scene.shown[1].path);

    // Return inserts the selected node: one node more, of that type, selected in the network.
    const auto countNodes = [&] (const juce::String& path) {
        int count = 0;
        std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& v) {
            if (v.hasType (ids::Node) && v[ids::FactoryPath].toString() == path)
                ++count;
            for (const auto& c : v)
                walk (c);
        };
        walk (scene.t.network->getValueTree());
        return count;
    };
    const auto path = scene.shown[1].path;
    ASSERT_FALSE (scene.shown[1].isUnusedNode() || scene.shown[1].isClipboard()) << path;
    const auto countBefore = countNodes (path);
    ASSERT_TRUE (runTool ({ "xdotool", "key", "Return" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return scene.window.graph->getKeyboardPopup() == nullptr; }, 10000)) << "closed after the insert";
    EXPECT_EQ (countNodes (path), countBefore + 1);
    auto& selection = scene.t.network->getSelection();
    ASSERT_EQ (selection.getNumSelected(), 1);
    auto* made = selection.getSelectedItem (0).get();
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (made->getValueTree()[ids::FactoryPath].toString(), path);
}
// A node whose bypass a macro drives shows no power button (the screenshot: no icon where
// g1's box shows one); a double click on its place removes the connection, the button comes
// back on screen, and one undo hides it again.
TEST (NodeGraphMenusOnScreen, ADoubleClickOnAModulatedNodesPowerButtonRemovesTheModulation)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (chainWithModulatedBypass());
    const auto connections = t.network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
    ASSERT_EQ (connections.getNumChildren(), 1);
    GraphEditorWindow window (t.network.get());
    ASSERT_TRUE (window.show ({ 30, 30, 900, 700 }));
    ASSERT_TRUE (closeAllMenus (window));
    window.viewport.setZoomFactor (1.0f);
    window.viewport.centerCanvas();
    auto& graph = *window.graph;

    auto* sbBox = graph.findNodeComponent (t.node ("sb"));
    auto* gBox = graph.findNodeComponent (t.node ("g1"));
    ASSERT_NE (sbBox, nullptr);
    ASSERT_NE (gBox, nullptr);
    auto& header = sbBox->getHeader();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return header.isShowing() && gBox->getHeader().isShowing(); }, 10000));
    EXPECT_FALSE (header.getPowerButton().isVisible());

    // The icon's pixels in a header's power square: those unlike the header's own fill right of it.
    const auto grab = window.getScreenBounds();
    juce::Image shot;
    const auto iconPixels = [&] (NodeComponent::Header& h) {
        const auto square = h.getPowerButton().getBounds();
        const auto fill = h.localPointToGlobal (juce::Point<int> (square.getRight() + 3, square.getY() + 1)) - grab.getPosition();
        return pixelsUnlike (shot, grab, h.localAreaToGlobal (square), shot.getPixelAt (fill.x, fill.y), 30);
    };
    const auto drawnAs = [&] (bool sbHasIcon) {
        return quor::test::pumpUntil ([&] {
            shot = grabScreen (grab);
            return shot.isValid() && iconPixels (gBox->getHeader()) > 20 && (sbHasIcon ? iconPixels (header) > 20 : iconPixels (header) == 0);
        }, 15000);
    };
    const auto report = [&] { return "sb " + juce::String (iconPixels (header)) + ", g1 " + juce::String (iconPixels (gBox->getHeader())); };

    ASSERT_TRUE (drawnAs (false)) << "no power icon on the modulated node: " << report();

    t.network->getUndoManager()->clearUndoHistory();
    ASSERT_TRUE (moveOver (header, header.getPowerButton().getBounds().getCentre()));
    ASSERT_TRUE (runTool ({ "xdotool", "click", "--repeat", "2", "--delay", "80", "1" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return connections.getNumChildren() == 0 && header.getPowerButton().isVisible(); }, 10000))
        << "the double click removed the modulation";
    EXPECT_FALSE ((bool) t.node ("sb")->getValueTree()[ids::Folded]) << "not folded";
    ASSERT_TRUE (drawnAs (true)) << "the power button is back: " << report();

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (connections.getNumChildren(), 1);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! header.getPowerButton().isVisible(); }, 10000));
    EXPECT_TRUE (drawnAs (false)) << "hidden again after the undo: " << report();
}


// The pixel right of a header's power button is inside the 2-pixel ring that stands for the
// hidden button of a modulated node: a real double click there removes sb's modulation, but
// on g1, whose bypass nothing drives and whose button is shown, it is header and folds g1.
TEST (NodeGraphMenusOnScreen, ADoubleClickBesideThePowerButtonRemovesOnlyAModulationAndOtherwiseFolds)
{
    if (! quor::test::canDriveTheScreen())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    struct Case
    {
        const char* id;
        bool removes;
    };

    for (const auto& c : { Case { "sb", true }, Case { "g1", false } })
    {
        SCOPED_TRACE (c.id);
        TestNetwork t (chainWithModulatedBypass());
        const auto connections = t.network->getRootNode()->getValueTree().getChildWithName (ids::Parameters).getChild (0).getChildWithName (ids::Connections);
        GraphEditorWindow window (t.network.get());
        ASSERT_TRUE (window.show ({ 30, 30, 900, 700 }));
        ASSERT_TRUE (closeAllMenus (window));
        window.viewport.setZoomFactor (1.0f);
        window.viewport.centerCanvas();

        auto* box = window.graph->findNodeComponent (t.node (c.id));
        ASSERT_NE (box, nullptr);
        auto& header = box->getHeader();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return header.isShowing() && header.isBypassModulated() == c.removes; }, 10000));

        t.network->getUndoManager()->clearUndoHistory();
        const auto button = header.getPowerButton().getBounds();
        ASSERT_TRUE (moveOver (header, { button.getRight() + 1, button.getCentreY() }));
        ASSERT_TRUE (runTool ({ "xdotool", "click", "--repeat", "2", "--delay", "80", "1" }));

        const auto tree = t.node (c.id)->getValueTree();

        if (c.removes)
        {
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return connections.getNumChildren() == 0; }, 10000)) << "the modulation is removed";
            EXPECT_FALSE ((bool) tree[ids::Folded]);
        }
        else
        {
            ASSERT_TRUE (quor::test::pumpUntil ([&] { return (bool) tree[ids::Folded]; }, 10000)) << "the node is folded";
            EXPECT_EQ (connections.getNumChildren(), 1) << "sb keeps its modulation";
        }

        ASSERT_TRUE (t.network->getUndoManager()->undo());
        EXPECT_FALSE (t.network->getUndoManager()->canUndo()) << "one undo step";
        EXPECT_EQ (connections.getNumChildren(), 1);
        EXPECT_FALSE ((bool) tree[ids::Folded]);
    }
}

} // namespace
} // namespace nodeflow::graphtest
