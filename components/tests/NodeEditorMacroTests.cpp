// The connection editor of a parameter: the sources "Add connection" offers (nearest container
// first, macro parameters then modulation sources, "container.source" texts), connecting the
// chosen one, the rows of outgoing and incoming connections, deleting a row's connection as one
// undo step, and showing a target inside a locked container.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/MacroPropertyEditor.h"
#include "components/node_graph/GraphToolbar.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// A ValueTree is a handle to shared data, so the parameter is added to the caller's own node
// although the tree is passed by value; the return value just allows nesting. The null undo
// manager keeps these edits out of the undo history.
juce::ValueTree withParameter (juce::ValueTree node, const juce::String& id)
{
    auto ps = node.getOrCreateChildWithName (ids::Parameters, nullptr);
    juce::ValueTree p (ids::Parameter);
    p.setProperty (ids::ID, id, nullptr);
    p.setProperty (ids::MinValue, 0.0, nullptr);
    p.setProperty (ids::MaxValue, 1.0, nullptr);
    p.setProperty (ids::Value, 0.5, nullptr);
    ps.appendChild (p, nullptr);
    return node;
}

/** "net" (macro "RootMacro") > "split1" (macro "Gain") > "inner" (macro "Depth") > "pma", "g". */
juce::ValueTree nestedMacroNetwork()
{
    // The tree is built from the inside out, because each container takes its finished children.
    auto inner = withParameter (makeNodeTree ("container.chain", "inner", { makeNodeTree ("control.pma", "pma"), makeNodeTree ("core.gain", "g") }), "Depth");
    auto split = withParameter (makeNodeTree ("container.split", "split1", { inner }), "Gain");
    auto net = makeNetworkTree ("net", { split });
    // The root node is edited in place through its shared handle, so the returned tree can be
    // dropped.
    withParameter (net.getChildWithName (ids::Node), "RootMacro");
    return net;
}

// Collects the top-level entries in menu order. Section headers are included and show up with the
// ID 0.
juce::Array<std::pair<int, juce::String>> itemsOf (const juce::PopupMenu& m)
{
    juce::Array<std::pair<int, juce::String>> r;
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        r.add ({ it.getItem().itemID, it.getItem().text });
    return r;
}

// Gives each test a fresh nested network with an empty undo history, so an undo in a test cannot
// reach back into the setup.
struct MacroEditor : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork> (nestedMacroNetwork());
        // A failed assertion here keeps the test body from running, so the bodies can use these
        // nodes without checking them again.
        ASSERT_NE (t->node ("g"), nullptr);
        ASSERT_NE (t->node ("inner"), nullptr);
        t->network->getUndoManager()->clearUndoHistory();
    }

    // The node must exist. The returned tree shares its data with the network, so later changes
    // show through it; an index out of range gives an invalid tree.
    juce::ValueTree parameterTree (const char* node, int index = 0) const
    {
        return t->node (node)->getValueTree().getChildWithName (ids::Parameters).getChild (index);
    }

    std::unique_ptr<TestNetwork> t;
};

TEST_F (MacroEditor, TheMenuListsTheNearestContainerFirstWithDottedTexts)
{
    const auto gain = parameterTree ("g");
    ASSERT_FALSE ((bool) gain[ids::Automated]);
    MacroPropertyEditor e (t->node ("g"), gain);
    ASSERT_NE (e.addButton, nullptr) << "an unconnected parameter can be connected";
    ASSERT_NE (e.targetParameter.get(), nullptr);

    const auto items = itemsOf (e.createConnectionMenu());
    // Macro parameters are numbered from 9000 and modulation sources from 12000, each in list
    // order, so split1.Gain, the second macro, is 9001. The two headers carry 0, which is also the
    // result of a dismissed menu.
    const std::vector<std::pair<int, juce::String>> expected { { 0, "Connect to Macro Parameter" }, { 9000, "inner.Depth" }, { 9001, "split1.Gain" },
                                                               { 9002, "net.RootMacro" },           { 0, "Connect to Modulation" },
                                                               { 12000, "inner.pma" } };
    // This has to stop the test on a mismatch, because the loop uses the index of one list to read
    // the other.
    ASSERT_EQ (items.size(), (int) expected.size());
    for (int i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].first, expected[(size_t) i].first) << i;
        EXPECT_EQ (items[i].second, expected[(size_t) i].second) << i;
    }

    // A node at the root has only the root's macro parameter and no modulation sources.
    EXPECT_EQ (MacroPropertyEditor::collectSources (t->node ("split1")).size(), 1);
    // A null node is accepted and yields no sources.
    EXPECT_TRUE (MacroPropertyEditor::collectSources (nullptr).isEmpty());
}

TEST_F (MacroEditor, AChosenSourceIsConnectedAndShownAsRowsOnBothSides)
{
    auto gain = parameterTree ("g");
    MacroPropertyEditor e (t->node ("g"), gain);
    int shown = 0;
    std::function<void (int)> choose;
    // Replaces the popup by a hook that notes the number of items and keeps the callback. No
    // window opens, and the test can pass in results itself, even several one after another.
    e.showMenu = [&] (juce::PopupMenu& m, std::function<void (int)> done) { shown = m.getNumItems(); choose = std::move (done); };
    e.addButton->triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return shown > 0; }));

    choose (0);
    EXPECT_FALSE ((bool) gain[ids::Automated]) << "dismissed: nothing";
    // 9100 lies in the macro number range, but just 9000 to 9002 were offered; 42 lies below both
    // ranges. Either way the handler returns false.
    EXPECT_FALSE (e.handleConnectionMenuResult (9100)) << "no such record";
    EXPECT_FALSE (e.handleConnectionMenuResult (42));

    // 9001 is the second macro in the menu, split1.Gain.
    choose (9001);
    EXPECT_TRUE ((bool) gain[ids::Automated]);
    // The connection is stored with its source, under the macro parameter, and names its target by
    // node ID. The target's own tree just carries the Automated flag checked above.
    const auto outgoing = parameterTree ("split1").getChildWithName (ids::Connections);
    ASSERT_EQ (outgoing.getNumChildren(), 1);
    EXPECT_EQ (outgoing.getChild (0)[ids::NodeId].toString(), "g");

    // The macro's editor lists the outgoing row, the gain's the incoming one; both go to the
    // other side.
    MacroPropertyEditor macro (t->node ("split1"), parameterTree ("split1"));
    ASSERT_EQ (macro.connections.size(), 1);
    EXPECT_EQ (macro.connections[0]->getTargetNode(), t->node ("g"));
    EXPECT_FALSE (macro.connections[0]->isIncoming);
    // A new editor is needed because e was built while the parameter was still unconnected and
    // therefore has its add button.
    MacroPropertyEditor incoming (t->node ("g"), gain);
    EXPECT_EQ (incoming.addButton, nullptr) << "already connected";
    ASSERT_EQ (incoming.connections.size(), 1);
    EXPECT_TRUE (incoming.connections[0]->isIncoming);
    EXPECT_EQ (incoming.connections[0]->getTargetNode(), t->node ("split1"));
    EXPECT_EQ (incoming.connections[0]->getText(), "split1.Gain") << "an incoming row names its source";
    EXPECT_EQ (macro.connections[0]->getText(), "g.Gain") << "an outgoing row names its target";

    // A modulation source: its targets are the rows.
    auto pmaTree = t->node ("pma")->getValueTree();
    // The third argument names the child list to show, here the node's modulation targets in place
    // of a parameter's connections. The row count is compared with the tree, which also holds if
    // that list is empty or absent.
    MacroPropertyEditor modulation (t->node ("pma"), pmaTree, ids::ModulationTargets);
    EXPECT_TRUE (modulation.listMode);
    EXPECT_EQ (modulation.connections.size(), pmaTree.getChildWithName (ids::ModulationTargets).getNumChildren());
}

/** "net" > "split1" (macro "Gain") > "inner" (macro "Depth") > seven gains "g0" .. "g6" and a
    local cable node "lc" (parameter "Value"). */
juce::ValueTree wideNetwork()
{
    juce::Array<juce::ValueTree> gains;
    for (int i = 0; i < 7; ++i)
        gains.add (makeNodeTree ("core.gain", "g" + juce::String (i)));
    // The cable node is the last child, after the seven gains.
    gains.add (makeNodeTree ("routing.local_cable", "lc"));
    auto inner = withParameter (makeNodeTree ("container.chain", "inner", gains), "Depth");
    return makeNetworkTree ("net", { withParameter (makeNodeTree ("container.split", "split1", { inner }), "Gain") });
}

TEST (MacroPanel, RowsStackUnderTheSearchAndTheHeightFollowsTheirCount)
{
    TestNetwork t (wideNetwork());
    ASSERT_NE (t.node ("lc"), nullptr);
    // "Depth" is the macro parameter of the container, so its editor lists outgoing connections
    // and offers no button to add an incoming one.
    auto innerParameter = t.node ("inner")->getValueTree().getChildWithName (ids::Parameters).getChild (0);

    // An empty list: the property editor, 10 px below it, no list, no resizer, no button.
    {
        MacroPropertyEditor empty (t.node ("inner"), innerParameter);
        EXPECT_TRUE (empty.listMode);
        EXPECT_EQ (empty.addButton, nullptr);
        EXPECT_EQ (empty.getHeight(), empty.propertyEditor->getHeight() + 10);
        EXPECT_EQ (empty.getWidth(), empty.propertyEditor->getWidth() + empty.viewport.getScrollBarThickness());
        EXPECT_FALSE (empty.viewport.isVisible());
        EXPECT_FALSE (empty.resizer.isVisible());
        // Without rows the content ends where the first row would start, at 84.
        EXPECT_EQ (empty.content.getHeight(), MacroPropertyEditor::rowStart);
    }

    // An unconnected ordinary parameter: the button adds 32 px and sits at the bottom.
    auto gainTree = [&] (int i) { return t.node ("g" + juce::String (i))->getValueTree().getChildWithName (ids::Parameters).getChild (0); };
    {
        MacroPropertyEditor unconnected (t.node ("g0"), gainTree (0));
        ASSERT_NE (unconnected.addButton, nullptr);
        // 10 px of space plus 32 px for the button; the button takes the last 32 px across the
        // whole width.
        EXPECT_EQ (unconnected.getHeight(), unconnected.propertyEditor->getHeight() + 10 + 32);
        EXPECT_EQ (unconnected.addButton->getBounds(), juce::Rectangle<int> (0, unconnected.getHeight() - 32, unconnected.getWidth(), 32));
    }

    // n connections: rows at 84 + 34 k, the list area min(110 n + 100, 700).
    const struct { int n; int listArea; } cases[] = { { 1, 210 }, { 2, 320 }, { 3, 430 }, { 6, 700 }, { 7, 700 } };
    // Connections add up in the one network from case to case, so the cases must stay in ascending
    // order. With 6 the formula gives 760, and the limit of 700 applies.
    int connected = 0;

    for (const auto& c : cases)
    {
        for (; connected < c.n; ++connected)
        {
            MacroPropertyEditor g (t.node ("g" + juce::String (connected)), gainTree (connected));
            // 9000 is the first macro in the menu, that of the nearest container: inner.Depth.
            ASSERT_TRUE (g.handleConnectionMenuResult (9000));
        }

        // A panel does not pick up connections added after it was built, so each case needs a new
        // one.
        MacroPropertyEditor panel (t.node ("inner"), innerParameter);
        ASSERT_EQ (panel.connections.size(), c.n);
        EXPECT_EQ (panel.getHeight(), panel.propertyEditor->getHeight() + c.listArea) << c.n;
        EXPECT_TRUE (panel.viewport.isVisible());
        EXPECT_EQ (panel.resizer.isVisible(), c.n > 2);
        // Each row takes 34 px, 24 for itself and a gap of 10. With 3 rows the last one starts at
        // 152 and ends at 176, and the content ends at 84 + 102 = 186.
        EXPECT_EQ (panel.content.getHeight(), 84 + 34 * c.n);

        for (int k = 0; k < c.n; ++k)
        {
            EXPECT_EQ (panel.connections[k]->getBounds(), juce::Rectangle<int> (0, 84 + 34 * k, 400, 24));
            EXPECT_EQ (panel.connections[k]->getText(), "g" + juce::String (k) + ".Gain");
        }
    }
}

TEST (MacroPanel, TheSearchIgnoresCaseAndRemovedConnectionsLeaveTheList)
{
    TestNetwork t (wideNetwork());
    auto parameterOf = [&] (const juce::String& id) { return t.node (id)->getValueTree().getChildWithName (ids::Parameters).getChild (0); };

    // The connecting order sets the row order, so the cable node ends up as row 3.
    for (auto* id : { "g0", "g1", "g2", "lc" })
    {
        MacroPropertyEditor g (t.node (id), parameterOf (id));
        ASSERT_TRUE (g.handleConnectionMenuResult (9000)) << id;
    }

    MacroPropertyEditor panel (t.node ("inner"), parameterOf ("inner"));
    ASSERT_EQ (panel.connections.size(), 4);

    // A row whose target is a local cable node cannot be replaced by one.
    EXPECT_TRUE (panel.connections[0]->localButton.isVisible());
    // Here the row's target is the cable node itself, so the replace button is hidden while the
    // goto button stays.
    EXPECT_FALSE (panel.connections[3]->localButton.isVisible());
    EXPECT_TRUE (panel.connections[3]->gotoButton.isVisible());

    // The typed text is looked for in the whole row text, dot included, so "LC." finds lc.Value
    // and "gain" leaves it out. The empty text comes last because it brings back the full list,
    // which the removal below starts from.
    const struct { const char* typed; juce::StringArray rows; } cases[] = {
        { "G1", { "g1.Gain" } },
        { "gain", { "g0.Gain", "g1.Gain", "g2.Gain" } },
        { "LC.", { "lc.Value" } },
        { "nothing", {} },
        { "", { "g0.Gain", "g1.Gain", "g2.Gain", "lc.Value" } },
    };

    for (const auto& c : cases)
    {
        panel.content.searchField.setText (c.typed, true);
        // The field reports its change through the message loop, so the rows are read after the
        // lower-cased text has reached the panel.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return panel.searchText == juce::String (c.typed).toLowerCase(); })) << c.typed;
        juce::StringArray shown;
        for (auto* row : panel.connections)
            shown.add (row->getText());
        EXPECT_EQ (shown, c.rows) << c.typed;
        EXPECT_EQ (panel.content.getHeight(), 84 + 34 * c.rows.size());
    }

    // A connection removed elsewhere leaves the list; one added later does not join it.
    auto outgoing = parameterOf ("inner").getChildWithName (ids::Connections);
    // Child 1 is the connection to g1. It is removed straight from the tree and not through its
    // row, so the panel can learn of it just by listening.
    outgoing.removeChild (1, t.network->getUndoManager());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return panel.connections.size() == 3; }));
    EXPECT_EQ (panel.connectionTrees.size(), 3);
    // The remaining rows close up, so g2 moves from index 2 to 1.
    EXPECT_EQ (panel.connections[1]->getText(), "g2.Gain");

    MacroPropertyEditor g (t.node ("g3"), parameterOf ("g3"));
    ASSERT_TRUE (g.handleConnectionMenuResult (9000));
    // 3 left plus 1 new: the connection does exist, so the unchanged panel below is not down to a
    // failed connect.
    ASSERT_EQ (outgoing.getNumChildren(), 4);
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; }); // runs after the listener's posted call
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ran; }));
    EXPECT_EQ (panel.connectionTrees.size(), 3);
    EXPECT_EQ (panel.connections.size(), 3);
}

TEST_F (MacroEditor, DeletingARowRemovesItsConnectionAsOneUndoStep)
{
    auto gain = parameterTree ("g");
    MacroPropertyEditor e (t->node ("g"), gain);
    ASSERT_TRUE (e.handleConnectionMenuResult (9000));
    auto outgoing = parameterTree ("inner").getChildWithName (ids::Connections);
    ASSERT_EQ (outgoing.getNumChildren(), 1);
    // Starts a new undo step after connecting, so the single undo at the end brings back the
    // deleted connection and does not also remove it.
    t->network->getUndoManager()->beginNewTransaction();

    MacroPropertyEditor macro (t->node ("inner"), parameterTree ("inner"));
    ASSERT_EQ (macro.connections.size(), 1);
    // This handle keeps the connection's data alive after the tree is removed from its parent, for
    // the second removal and the comparison at the end.
    const auto connection = outgoing.getChild (0);
    macro.connections[0]->deleteButton.triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return outgoing.getNumChildren() == 0; }));

    // The same tree removed twice: left alone.
    deleteConnectionLater (connection, t->network->getUndoManager());
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; }); // runs after the posted removal
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ran; }));
    // The connection has no parent any more, so the second removal finds nothing to take it out
    // of.
    EXPECT_FALSE (connection.getParent().isValid());

    // One undo is enough, so the repeated removal has added no step of its own.
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (outgoing.getNumChildren(), 1);
    // Trees compare equal when they share the same data, so undo has put the very same connection
    // back and not a copy.
    EXPECT_EQ (outgoing.getChild (0), connection);
}

TEST_F (MacroEditor, ShowingATargetInALockedContainerMakesItTheShownRoot)
{
    auto* graph = new DspNetworkGraph (t->network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    wrapper.setSize (900, 700);

    auto innerTree = t->node ("inner")->getValueTree();
    // Both containers are folded but just the inner one is locked, so the result shows how far up
    // the unfolding goes.
    innerTree.setProperty ("Locked", true, nullptr);
    innerTree.setProperty (ids::Folded, true, nullptr);
    t->node ("split1")->getValueTree().setProperty (ids::Folded, true, nullptr);

    MacroPropertyEditor e (t->node ("g"), parameterTree ("g"));
    // 9002 is net.RootMacro, so the macro sits at the root while its target g lies two containers
    // further down.
    ASSERT_TRUE (e.handleConnectionMenuResult (9002));
    auto* macro = new MacroPropertyEditor (t->node ("net"), parameterTree ("net"));
    ASSERT_EQ (macro->connections.size(), 1);
    wrapper.getViewport().setCurrentModalWindow (macro);
    // With nothing selected beforehand, a selected g can come from the goto click alone.
    t->network->deselectAll();

    // The click closes the editor that holds this row, so macro must not be used after the wait.
    macro->connections[0]->gotoButton.triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t->network->isSelected (t->node ("g")); }));
    EXPECT_EQ (wrapper.getViewport().getCurrentModalWindow(), nullptr) << "the editor closed";
    // The graph now shows inner, the locked container around g, as its root and no longer the
    // whole network.
    EXPECT_EQ (graph->getCurrentRootNode(), t->node ("inner"));
    EXPECT_FALSE ((bool) innerTree[ids::Folded]) << "unfolded up to the locked container";
    EXPECT_TRUE ((bool) t->node ("split1")->getValueTree()[ids::Folded]) << "the walk stops at the locked one";

    // A target that names no node: no goto button, nothing posted.
    juce::ValueTree lost (ids::Connection);
    lost.setProperty (ids::NodeId, "nothere", nullptr);
    // The last argument marks the row as outgoing, so its target is looked up by the connection's
    // NodeId. A lookup without a result gives null and hides the goto button.
    MacroPropertyEditor::ConnectionEditor row (t->node ("net"), lost, false);
    EXPECT_EQ (row.getTargetNode(), nullptr);
    EXPECT_FALSE (row.gotoButton.isVisible());
}

} // namespace
} // namespace nodeflow::graphtest
