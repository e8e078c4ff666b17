// The graph editor's toolbar over its zoomable canvas: the row and its order, the tooltips,
// buttons enabled and lit by the selection and the network, the red error button, disabled
// clicks, the icons, bookmarks, wrapping nodes into a container, profiling with the periodic
// repaint, and the zoom operations the toolbar and the keys share.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/GraphToolbar.h"
#include "components/node_graph/ParameterSlider.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nodeflow::graphtest
{
namespace
{
/** "net": g1, the split "sp" (gains "a" and "b"), g2. */
juce::ValueTree toolbarNetwork()
{
    // The tests lean on this shape: two plain nodes at the top level, and a split between them
    // whose children have an ancestor that can be folded, locked and unfolded.
    return makeNetworkTree ("net", { makeNodeTree ("core.gain", "g1"),
                                     makeNodeTree ("container.split", "sp", { makeNodeTree ("core.gain", "a"), makeNodeTree ("core.gain", "b") }),
                                     makeNodeTree ("core.gain", "g2") });
}

// Gives every test its own network, graph and toolbar at 800 x 600, so selection, folding and zoom
// do not carry over from one test to the next.
struct Toolbar : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork> (toolbarNetwork());
        graph = new DspNetworkGraph (t->network.get());
        wrapper = std::make_unique<DspNetworkGraph::WrapperWithMenuBar> (graph);
        wrapper->setSize (800, 600);
    }

    // Replaces the selection by the named nodes. Their order counts, because lock and goto act by
    // the first selected node; the shift modifier makes a node join the ones before it instead of
    // replacing them.
    void select (std::initializer_list<const char*> names)
    {
        t->network->deselectAll();
        for (auto n : names)
            t->network->addToSelection (t->node (n), juce::ModifierKeys::shiftModifier);
    }

    // The id must be one of the row's, since the result is dereferenced. ASSERT_NE only works in
    // functions returning void, so EXPECT_NE is used here to put the id into the failure message.
    DspNetworkGraph::ActionButton& button (const juce::String& id)
    {
        auto* b = wrapper->findButton (id);
        EXPECT_NE (b, nullptr) << id;
        return *b;
    }

    // A node without the property counts as unfolded, because an empty var converts to false.
    bool folded (const char* id) const { return (bool) t->node (id)->getValueTree()[ids::Folded]; }

    // Declared first and so destroyed last: the wrapper and the graph inside it go before the
    // network they show.
    std::unique_ptr<TestNetwork> t;
    DspNetworkGraph* graph = nullptr; // owned by the wrapper's viewport
    std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> wrapper;
};

TEST_F (Toolbar, TheRowHasItsOrderAndSitsInA24PixelBar)
{
    // The empty ids are the items that are not buttons: the bookmark box at index 1 and the
    // spacers after it.
    const juce::StringArray expected { "zoom", "", "", "foldunselected", "swap-orientation", "", "error", "cable", "probe", "parameters", "comment", "",
                                       "wrap", "colour", "profile", "", "lock", "", "undo", "redo", "", "properties" };
    EXPECT_EQ (wrapper->getRowIds(), expected) << wrapper->getRowIds().joinIntoString (",");
    EXPECT_EQ (wrapper->findButton ("export"), nullptr) << "a network that cannot be frozen has no export button";

    // Left to right from 0 with 3-pixel gaps: a 24-px button, the 100-px bookmark box, a 10-px spacer.
    EXPECT_EQ (wrapper->getBarItem (0)->getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    // An item's x is the end of the one before it plus 3: 0 + 24 + 3 = 27, 27 + 100 + 3 = 130 and
    // 130 + 10 + 3 = 143.
    EXPECT_EQ (wrapper->getBarItem (1)->getBounds(), juce::Rectangle<int> (27, 0, 100, 24));
    EXPECT_EQ (wrapper->getBarItem (2)->getBounds(), juce::Rectangle<int> (130, 0, 10, 24));
    EXPECT_EQ (wrapper->getBarItem (3)->getX(), 143);
    // The canvas gets what the bar leaves, 600 - 24 = 576 pixels.
    EXPECT_EQ (wrapper->getViewport().getBounds(), juce::Rectangle<int> (0, 24, 800, 576));
    EXPECT_EQ (wrapper->getGraph(), graph);
}

TEST_F (Toolbar, EveryIdHasItsTooltipAndAnUnknownIdABareButton)
{
    // Holds ids that are not in the row too, such as "copy" and "goto": createActionButton can
    // make a button for an action the toolbar does not show.
    const std::vector<std::pair<const char*, const char*>> tooltips {
        { "probe", "Enable parameter list selection" }, { "parameters", "Show all parameters in a popup" },
        { "lock", "Locks the current container" }, { "colour", "Randomize colours for selection" },
        { "cable", "Show / Hide cables [C]" }, { "comment", "Show / Hide comments" },
        { "swap-orientation", "Swap the orientation of the selected containers" }, { "profile", "Activate CPU profiling" },
        { "add", "Create node after selection [N]" }, { "wrap", "" }, { "error", "Select nodes with error" },
        { "zoom", "Reset Zoom (Ctrl+Backspace)" }, { "fold", "Fold the selected nodes [F]" },
        { "foldunselected", "Folds all unselected nodes" }, { "deselect", "Deselect all nodes [Esc]" },
        { "undo", "Undo the last action [Ctrl+Z]" }, { "redo", "Redo the last action [Ctrl+Y]" },
        { "copy", "Copy nodes to clipboard [Ctrl+C]" }, { "delete", "Delete selected nodes [Del]" },
        { "duplicate", "Duplicate node [Ctrl+D]" }, { "bypass", "Bypass the selected nodes" }, { "goto", "" },
    };

    for (const auto& [id, tip] : tooltips)
    {
        auto* b = wrapper->createActionButton (id);
        EXPECT_EQ (b->getTooltip(), juce::String (tip)) << id;
        EXPECT_EQ (b->getName(), id);
        EXPECT_EQ (b->getWidth(), 24);
    }

    // An id without an action still gives a usable button. It counts as enabled, and press()
    // returns false because nothing was run.
    auto* unknown = wrapper->createActionButton ("nonsense");
    EXPECT_EQ (unknown->getTooltip(), "");
    EXPECT_TRUE (unknown->isActionEnabled());
    EXPECT_FALSE (unknown->isOn());
    EXPECT_FALSE (unknown->press()) << "no action";

    // Every icon of the toolbar's set is drawn (no empty path).
    DspNetworkPathFactory f;
    EXPECT_EQ (f.getId(), "Nodeflow Toolbar");
    // A fixed number, so adding or removing an icon means changing it here.
    EXPECT_EQ (DspNetworkPathFactory::getIconIds().size(), 31);
    for (const auto& id : DspNetworkPathFactory::getIconIds())
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;
    for (const auto& id : { "comment", "lock", "add" })
        EXPECT_FALSE (f.createPath (id).isEmpty()) << id;
}

// Takes each edit through a full round: undo and redo by key, then undo and redo by arrow,
// comparing a text snapshot of the network at every stop. It uses the default test network because
// the cable needs the modulator "pma", which the fixture's network does not have.
TEST (ToolbarUndo, TheArrowsFollowTheHistoryAndEveryEditIsOneStepForKeysAndArrows)
{
    TestNetwork t; // pma, g1, g2, undo on
    auto* graph = new DspNetworkGraph (t.network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    wrapper.setSize (800, 600);
    auto& undo = *wrapper.findButton ("undo");
    auto& redo = *wrapper.findButton ("redo");

    // What the edits change: the nodes in order, pma's cables and g1's gain.
    const auto state = [&]
    {
        // Looked up afresh on every call, since edits and undo take nodes out and put them back.
        // The string begins with the node order, "pma g1 g2" at the start.
        auto root = t.network->getValueTree().getChildWithName (ids::Node);
        juce::StringArray s = nodeIdsOf (root.getChildWithName (ids::Nodes));

        for (auto c : t.node ("pma")->getValueTree().getChildWithName (ids::Parameters))
            for (auto connection : c.getChildWithName (ids::Connections))
                s.add (connection[ids::NodeId].toString() + "." + connection[ids::ParameterId].toString());

        // Parameter connections and modulation targets are both listed, so the snapshot sees the
        // cable in whichever of the two places it is stored.
        for (auto c : t.node ("pma")->getValueTree().getChildWithName (ids::ModulationTargets))
            s.add (c[ids::NodeId].toString() + "." + c[ids::ParameterId].toString());

        // After the delete edit there is no g1, and its value is simply left out of the snapshot.
        if (auto* g1 = t.node ("g1"))
            s.add (g1->getValueTree().getChildWithName (ids::Parameters).getChild (0)[ids::Value].toString());

        return s.joinIntoString (" ");
    };

    const auto select = [&] (const char* id)
    {
        t.network->deselectAll();
        t.network->addToSelection (t.node (id), {});
    };

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto ctrlShift = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier;
    // Bound to the first parameter of g1, so the two edits that use it have to run before the one
    // that deletes g1.
    ParameterSlider knob (t.node ("g1"), 0);

    struct Edit
    {
        const char* name;
        std::function<void()> run;
    };

    // The order matters, because every round ends with its edit redone and the next one builds on
    // that. The delete at the end therefore removes g1 together with the cable of the first edit,
    // and one undo has to bring back both.
    const Edit edits[] = {
        { "a cable", [&] {
              auto* d = new juce::DynamicObject();
              // The description a cable drag carries: the source node's id and a mark that it is a
              // modulation source. The var made from it below holds the reference-counted object,
              // so it needs no delete.
              d->setProperty (ids::ID, "pma");
              d->setProperty ("Automated", true);
              knob.connectTo (juce::var (d));
          } },
        { "a knob drag", [&] {
              // The knob's own drag callbacks, as a mouse drag calls them: several values, one step.
              const juce::Slider::ScopedDragNotification drag (knob);
              // Synchronous notification makes each value arrive while the drag is still open. One
              // undo must then lead back to the value before -20, not to -30.
              for (double v : { -20.0, -30.0, -40.0 })
                  knob.setValue (v, juce::sendNotificationSync);
          } },
        { "a node insert (duplicate)", [&] { select ("g2"); graph->keyPressed (juce::KeyPress ('d', ctrl, 0)); } },
        { "a node delete with its cable", [&] { select ("g1"); graph->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); } },
    };

    // Building the network and the graph must leave no undo step behind.
    EXPECT_FALSE (undo.isActionEnabled()) << "nothing to undo yet";
    EXPECT_FALSE (redo.isActionEnabled()) << "nothing to redo yet";
    EXPECT_FALSE (undo.press());

    for (const auto& e : edits)
    {
        const auto before = state();
        e.run();
        const auto after = state();
        // An edit that changed nothing would let all the comparisons below pass without testing
        // anything, so the test stops here.
        ASSERT_NE (after, before) << e.name;
        EXPECT_TRUE (undo.isActionEnabled()) << e.name;
        // A new edit drops whatever could have been redone.
        EXPECT_FALSE (redo.isActionEnabled()) << e.name;

        EXPECT_TRUE (graph->keyPressed (juce::KeyPress ('z', ctrl, 0))) << e.name;
        EXPECT_EQ (state(), before) << e.name << ": Ctrl+Z undoes it whole";
        EXPECT_TRUE (redo.isActionEnabled()) << e.name;

        // With shift held the key arrives as a capital Z, unlike the small z of the undo.
        EXPECT_TRUE (graph->keyPressed (juce::KeyPress ('Z', ctrlShift, 0))) << e.name;
        EXPECT_EQ (state(), after) << e.name << ": Ctrl+Shift+Z redoes it";

        EXPECT_TRUE (undo.press()) << e.name;
        EXPECT_EQ (state(), before) << e.name << ": the undo arrow undoes it";
        EXPECT_TRUE (redo.press()) << e.name;
        EXPECT_EQ (state(), after) << e.name << ": the redo arrow redoes it";
        // The edit is applied again and the history is at its end, which is where the next edit
        // starts.
        EXPECT_FALSE (redo.isActionEnabled()) << e.name;
    }
}

TEST_F (Toolbar, SelectionGatesTheButtonsAndADisabledClickDoesNothing)
{
    auto& lock = button ("lock");
    auto& colour = button ("colour");
    auto& foldUnselected = button ("foldunselected");

    EXPECT_FALSE (colour.isActionEnabled());
    EXPECT_FALSE (foldUnselected.isActionEnabled());
    // press() reports whether the action ran, and a disabled button refuses it even when called
    // directly.
    EXPECT_FALSE (colour.press());

    // The first selected node decides: a gain first disables lock even with the split selected.
    select ({ "g1", "sp" });
    EXPECT_FALSE (lock.isActionEnabled());
    EXPECT_FALSE (lock.press());
    EXPECT_FALSE ((bool) t->node ("sp")->getValueTree()["Locked"]);

    // The same two nodes with the split first: now the button is enabled, and a press goes through
    // the whole selection but locks only the container.
    select ({ "sp", "g1" });
    EXPECT_TRUE (lock.isActionEnabled());
    EXPECT_FALSE (lock.isOn());
    // hasChanged() compares the button's state with the one it saw last and remembers the new one.
    // Asking uses the change up, so the second call in a row is false.
    EXPECT_TRUE (lock.hasChanged());
    EXPECT_FALSE (lock.hasChanged()) << "the poll repaints only on a change";
    EXPECT_TRUE (lock.press());
    EXPECT_TRUE ((bool) t->node ("sp")->getValueTree()["Locked"]);
    // Tests for the property itself, because a value of false on the gain would also mean that the
    // action had touched it.
    EXPECT_FALSE (t->node ("g1")->getValueTree().hasProperty ("Locked")) << "only containers change";
    EXPECT_TRUE (lock.isOn());
    EXPECT_TRUE (lock.hasChanged());

    // Fold unselected: everything not related to the selection folds.
    select ({ "a" });
    // The ancestors of a selected node count as related: "sp" stays open because it holds "a",
    // while the sibling "b" folds along with g1 and g2.
    EXPECT_TRUE (foldUnselected.press());
    EXPECT_TRUE (folded ("g1"));
    EXPECT_TRUE (folded ("g2"));
    EXPECT_TRUE (folded ("b"));
    EXPECT_FALSE (folded ("sp"));
    EXPECT_FALSE (folded ("a"));

    // Cables, probe and comments light their buttons.
    auto& cable = button ("cable");
    // Cables are shown to begin with, so the first press turns them off. Probe and comments go the
    // other way, from off to on.
    EXPECT_TRUE (cable.isOn());
    EXPECT_TRUE (cable.press());
    EXPECT_FALSE (graph->showCables);
    EXPECT_FALSE (cable.isOn());
    EXPECT_TRUE (button ("probe").press());
    EXPECT_TRUE (graph->probeMode);
    EXPECT_TRUE (button ("comment").press());
    EXPECT_TRUE ((bool) t->network->getValueTree()["ShowComments"]);
    EXPECT_TRUE (button ("comment").isOn());
}

TEST_F (Toolbar, TheErrorButtonIsRedAndClickableOnlyWhileErrorsExist)
{
    auto& error = button ("error");
    EXPECT_EQ (error.onColour, juce::Colour (0xffaa4444));
    EXPECT_FALSE (error.isActionEnabled());
    EXPECT_FALSE (error.isOn());
    // Something has to be selected first, so that a click wrongly let through would show as a
    // changed selection.
    select ({ "g1" });
    EXPECT_FALSE (error.press());
    EXPECT_TRUE (t->network->isSelected (t->node ("g1"))) << "a disabled click changes nothing";

    Error e;
    e.code = Error::CompileFail;
    // Only the registry is told. The button has to pick up the error from there, without the
    // toolbar being rebuilt.
    t->network->getErrorRegistry().addError (t->node ("b"), e, "broken");
    EXPECT_TRUE (error.isActionEnabled());
    EXPECT_TRUE (error.isOn());
    EXPECT_TRUE (error.press());
    // Selecting the failing nodes replaces the old selection and does not add to it, so "b" is
    // left as the only one.
    EXPECT_FALSE (t->network->isSelected (t->node ("g1")));
    EXPECT_TRUE (t->network->isSelected (t->node ("b")));
    EXPECT_EQ (t->network->getSelection().getNumSelected(), 1);

    // Deleting the node clears its error, and the button goes dark again.
    EXPECT_TRUE (DspNetworkGraph::deleteSelection (*graph));
    // What was deleted is the selection the error button had just made, which is "b", the node the
    // error belongs to.
    EXPECT_EQ (t->network->getErrorRegistry().getNumErrors(), 0);
    EXPECT_FALSE (error.isActionEnabled());
}

TEST (NodeGraphToolbarClone, ACloneContainerWithoutClonesOffersOneClone)
{
    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("container.clone", "cl") }));
    auto* clone = t.node ("cl");
    ASSERT_NE (clone, nullptr);
    ASSERT_GT (clone->getNumParameters(), 0);
    // The clone count is expected as the first parameter of the container; the check above makes
    // sure that index 0 exists.
    const auto numClones = clone->getParameterFromIndex (0)->getTreeWithValue();
    EXPECT_EQ (numClones[ids::ID].toString(), "NumClones");
    // With no child to count, the upper end of the range is still 1 and not 0.
    EXPECT_EQ ((double) numClones[ids::MaxValue], 1.0);
}

TEST_F (Toolbar, ZoomStopsAtItsLimitsAndFitsTheGraph)
{
    auto& viewport = wrapper->getViewport();
    viewport.setZoomFactor (viewport.getMaxZoomFactor());
    EXPECT_FALSE (DspNetworkGraph::WrapperWithMenuBar::zoomIn (*graph)) << "at the maximum zoom in is not handled";
    // The shortcut passes on the false result of zoomIn, so at the limit the key press counts as
    // not handled.
    EXPECT_FALSE (graph->keyPressed (juce::KeyPress ('+', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (DspNetworkGraph::WrapperWithMenuBar::zoomOut (*graph));
    EXPECT_LT (viewport.getZoomFactor(), viewport.getMaxZoomFactor());

    using W = DspNetworkGraph::WrapperWithMenuBar;
    // The scale is the smaller of the two ratios view / area, held between 0.25 and max. 100 x 100
    // would allow 6 and stops at 1.5, 1600 x 600 gives min (0.5, 1) = 0.5, and 100000 x 10 would
    // need 0.008 and stops at 0.25. An empty area gives max and must not divide by zero.
    struct Case { juce::Rectangle<int> area, view; float max, scale; };
    for (const auto& c : { Case { { 0, 0, 100, 100 }, { 0, 0, 800, 600 }, 1.5f, 1.5f }, Case { { 0, 0, 1600, 600 }, { 0, 0, 800, 600 }, 1.5f, 0.5f },
                           Case { { 0, 0, 100000, 10 }, { 0, 0, 800, 600 }, 1.5f, 0.25f }, Case { { 0, 0, 0, 0 }, { 0, 0, 800, 600 }, 1.5f, 1.5f } })
        EXPECT_FLOAT_EQ (W::getFitScale (c.area, c.view, c.max), c.scale) << c.area.toString();

    // Zoom to fit: a tiny graph is not shown larger than the maximum.
    viewport.setZoomFactor (0.5f);
    EXPECT_TRUE (W::zoomToFit (*graph));
    // The fit leaves a margin of 20 pixels on all sides of the root box, which makes the area 40
    // wider and 40 higher than the box.
    EXPECT_FLOAT_EQ (viewport.getZoomFactor(), W::getFitScale (graph->getRootComponent()->getBounds().expanded (20), viewport.getLocalBounds(), 1.5f));

    // Reset zoom unfolds every node first.
    t->node ("sp")->getValueTree().setProperty (ids::Folded, true, nullptr);
    EXPECT_TRUE (button ("zoom").press());
    EXPECT_FALSE (folded ("sp"));
}

TEST_F (Toolbar, WrappingMovesTheSelectionIntoANewContainerAsOneStep)
{
    // Selected in reverse, so that the order inside the new container shows whether the tree or
    // the selection decides it.
    select ({ "g2", "g1" });
    ASSERT_TRUE (DspNetworkGraph::wrapSelection (*graph, 11));
    // A ValueTree is a handle to shared data, so this same variable shows the children again after
    // the undo below.
    const auto nodes = t->network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    // Three nodes less the two that moved, plus the new container.
    ASSERT_EQ (nodes.getNumChildren(), 2);
    const auto wrapped = nodes.getChild (0);
    EXPECT_EQ (wrapped[ids::FactoryPath].toString(), "container.chain");
    EXPECT_EQ (nodeIdsOf (wrapped.getChildWithName (ids::Nodes)), juce::StringArray ({ "g1", "g2" })) << "in their order, not the selection's";
    EXPECT_EQ (nodeIdsOf (nodes).indexOf ("sp"), 1) << "the container takes the first one's place";
    EXPECT_TRUE (t->network->isSelected (t->network->getNodeForTree (wrapped)));

    // One undo has to take back the new container and both moves, and put g2 behind the split
    // again.
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (nodeIdsOf (nodes), juce::StringArray ({ "g1", "sp", "g2" }));

    struct Case { int id; const char* path; };
    // An id that stands for no container kind gives an empty path, which is how wrapSelection
    // knows to leave the network alone.
    for (const auto& c : { Case { 12, "container.split" }, Case { 19, "container.soft_bypass" }, Case { 18, "container.clone" }, Case { 7, "" }, Case { 10, "" } })
        EXPECT_EQ (DspNetworkGraph::getWrapPath (c.id), c.path) << c.id;
    EXPECT_FALSE (DspNetworkGraph::wrapSelection (*graph, 7)) << "no container kind: nothing, and false";
    t->network->deselectAll();
    // The id is valid here, but with an empty selection there is nothing to wrap.
    EXPECT_FALSE (DspNetworkGraph::wrapSelection (*graph, 11));
}

TEST_F (Toolbar, BookmarksSelectTheirNodesAndProfilingRepaintsPeriodically)
{
    // A bookmark is a list of node ids. Applying it selects them and folds the rest, except for
    // ancestors such as "sp", which must stay open for "b" to be visible.
    DspNetworkGraph::WrapperWithMenuBar::applyBookmark (*graph, { "g1", "b" });
    EXPECT_TRUE (t->network->isSelected (t->node ("g1")));
    EXPECT_TRUE (t->network->isSelected (t->node ("b")));
    EXPECT_TRUE (folded ("g2"));
    EXPECT_TRUE (folded ("a"));
    EXPECT_FALSE (folded ("sp"));
    ASSERT_NE (wrapper->getBookmarkBox(), nullptr);
    EXPECT_EQ (wrapper->getBookmarkTree().getType(), juce::Identifier ("Bookmarks"));

    auto& profile = button ("profile");
    EXPECT_FALSE (graph->isRepaintingPeriodically());
    EXPECT_TRUE (profile.press());
    EXPECT_TRUE (t->network->isCpuProfilingEnabled());
    // The periodic repaint goes on and off together with profiling: the first press starts it and
    // the second stops it.
    EXPECT_TRUE (graph->isRepaintingPeriodically());
    EXPECT_TRUE (profile.isOn());
    EXPECT_TRUE (profile.press());
    EXPECT_FALSE (graph->isRepaintingPeriodically());

    // Goto unfolds the first selected node's ancestors and selects it alone.
    t->node ("sp")->getValueTree().setProperty (ids::Folded, true, nullptr);
    // "a" comes first and is the goto target, so g1 must drop out of the selection.
    select ({ "a", "g1" });
    EXPECT_TRUE (wrapper->createActionButton ("goto")->press());
    EXPECT_FALSE (folded ("sp"));
    EXPECT_EQ (t->network->getSelection().getNumSelected(), 1);
    EXPECT_TRUE (t->network->isSelected (t->node ("a")));
}

/** Every zoom the viewport reports, to follow the steps of an animation. */
struct RootZoomRecorder : public quor::ZoomableViewport::ZoomListener
{
    // Called for every zoom the viewport reports, so the list holds the steps of an animation in
    // their order.
    void zoomChanged (float z) override { zooms.push_back (z); }
    std::vector<float> zooms;
};

TEST_F (Toolbar, ARootChangeZoomsInStepsAndASecondChangeGoesToTheNewTarget)
{
    // A view smaller than the graph, so the fitting zooms lie inside the limits and differ.
    wrapper->setSize (260, 150);
    auto& viewport = wrapper->getViewport();
    // Set before the recorder is added, so this jump is not recorded as a step, and different from
    // the fitting zoom, so there is something to animate.
    viewport.setZoomFactor (1.0f);
    RootZoomRecorder recorder;
    viewport.addZoomListener (&recorder);

    // The larger of the two ratios must be 1 within one percent. A canvas of 360 x 160 in a view
    // of 260 x 126 becomes 400 x 200 with its margins; at zoom 0.63 the width takes 0.97 of the
    // view and the height 1.0, so it passes.
    const auto fillsTheView = [&] (float zoom) {
        // The canvas with its 20-pixel margins fits the view and fills it in one direction.
        const auto w = (float) (graph->getWidth() + 40) * zoom / (float) viewport.getWidth();
        const auto h = (float) (graph->getHeight() + 40) * zoom / (float) viewport.getHeight();
        return std::abs (juce::jmax (w, h) - 1.0f) < 0.01f;
    };

    graph->setCurrentRootNode (t->node ("sp"), true, true);
    // The target is positive while an animation runs and negative when there is none, so it also
    // serves below to tell when one has ended.
    const auto spTarget = graph->getZoomTarget();
    ASSERT_GT (spTarget, 0.0f) << "the zoom is animated";
    EXPECT_FLOAT_EQ (viewport.getZoomFactor(), 1.0f) << "not set at once";
    // The steps only happen while messages are dispatched, so the test has to pump the message
    // loop until the animation is over.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getZoomTarget() < 0.0f; }));
    EXPECT_FLOAT_EQ (viewport.getZoomFactor(), spTarget);
    EXPECT_TRUE (fillsTheView (spTarget)) << spTarget;
    ASSERT_GT (recorder.zooms.size(), 2u) << "several steps";
    // Every step must end nearer to the target than the one before, which rules out overshooting
    // and standing still.
    for (size_t i = 1; i < recorder.zooms.size(); ++i)
        EXPECT_LT (std::abs (recorder.zooms[i] - spTarget), std::abs (recorder.zooms[i - 1] - spTarget)) << "step " << i;

    // Back to the whole network, and while that runs, into the split again: it ends at the split's zoom.
    graph->getRootUndoManager().undo();
    const auto netTarget = graph->getZoomTarget();
    ASSERT_GT (netTarget, 0.0f);
    // If both roots had nearly the same zoom, an animation heading for the wrong one could not be
    // told from the right one.
    ASSERT_GT (std::abs (netTarget - spTarget), 0.05f) << "the two roots need different zooms";
    // Waits until the zoom has clearly left the split's value, so that the redo below meets an
    // animation that is under way and not one that has yet to start.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return std::abs (viewport.getZoomFactor() - spTarget) > 0.02f; }));
    ASSERT_GT (graph->getZoomTarget(), 0.0f) << "still on its way";
    recorder.zooms.clear();
    graph->getRootUndoManager().redo();
    // The redo replaces the target at once instead of waiting for the first animation to finish.
    EXPECT_FLOAT_EQ (graph->getZoomTarget(), spTarget);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph->getZoomTarget() < 0.0f; }));
    EXPECT_FLOAT_EQ (viewport.getZoomFactor(), spTarget);
    EXPECT_EQ (graph->getCurrentRootNode(), t->node ("sp"));

    // Without animation the zoom is set at once and a running animation stops.
    graph->setCurrentRootNode (nullptr, false, false);
    // A null root stands for the whole network. Its zoom is the earlier netTarget, since neither
    // the view nor the network has changed size since.
    EXPECT_LT (graph->getZoomTarget(), 0.0f);
    EXPECT_FLOAT_EQ (viewport.getZoomFactor(), netTarget);
    // The recorder is a local and the viewport belongs to the fixture and outlives it, so it must
    // be taken off the list before the test returns.
    viewport.removeZoomListener (&recorder);
}

} // namespace
} // namespace nodeflow::graphtest
