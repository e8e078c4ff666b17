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
juce::ValueTree nestedNetwork()
{
    auto inner = withParameter (makeNodeTree ("container.chain", "inner", { makeNodeTree ("control.pma", "pma"), makeNodeTree ("core.gain", "g") }), "Depth");
    auto split = withParameter (makeNodeTree ("container.split", "split1", { inner }), "Gain");
    auto net = makeNetworkTree ("net", { split });
    withParameter (net.getChildWithName (ids::Node), "RootMacro");
    return net;
}

juce::Array<std::pair<int, juce::String>> itemsOf (const juce::PopupMenu& m)
{
    juce::Array<std::pair<int, juce::String>> r;
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        r.add ({ it.getItem().itemID, it.getItem().text });
    return r;
}

struct MacroEditor : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork> (nestedNetwork());
        ASSERT_NE (t->node ("g"), nullptr);
        ASSERT_NE (t->node ("inner"), nullptr);
        t->network->getUndoManager()->clearUndoHistory();
    }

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
    const std::vector<std::pair<int, juce::String>> expected { { 0, "Connect to Macro Parameter" }, { 9000, "inner.Depth" }, { 9001, "split1.Gain" },
                                                               { 9002, "net.RootMacro" },           { 0, "Connect to Modulation" },
                                                               { 12000, "inner.pma" } };
    ASSERT_EQ (items.size(), (int) expected.size());
    for (int i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].first, expected[(size_t) i].first) << i;
        EXPECT_EQ (items[i].second, expected[(size_t) i].second) << i;
    }

    // A node at the root has only the root's macro parameter and no modulation sources.
    EXPECT_EQ (MacroPropertyEditor::collectSources (t->node ("split1")).size(), 1);
    EXPECT_TRUE (MacroPropertyEditor::collectSources (nullptr).isEmpty());
}

TEST_F (MacroEditor, AChosenSourceIsConnectedAndShownAsRowsOnBothSides)
{
    auto gain = parameterTree ("g");
    MacroPropertyEditor e (t->node ("g"), gain);
    int shown = 0;
    std::function<void (int)> choose;
    e.showMenu = [&] (juce::PopupMenu& m, std::function<void (int)> done) { shown = m.getNumItems(); choose = std::move (done); };
    e.addButton->triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return shown > 0; }));

    choose (0);
    EXPECT_FALSE ((bool) gain[ids::Automated]) << "dismissed: nothing";
    EXPECT_FALSE (e.handleConnectionMenuResult (9100)) << "no such record";
    EXPECT_FALSE (e.handleConnectionMenuResult (42));

    choose (9001);
    EXPECT_TRUE ((bool) gain[ids::Automated]);
    const auto outgoing = parameterTree ("split1").getChildWithName (ids::Connections);
    ASSERT_EQ (outgoing.getNumChildren(), 1);
    EXPECT_EQ (outgoing.getChild (0)[ids::NodeId].toString(), "g");

    // The macro's editor lists the outgoing row, the gain's the incoming one; both go to the
    // other side.
    MacroPropertyEditor macro (t->node ("split1"), parameterTree ("split1"));
    ASSERT_EQ (macro.connections.size(), 1);
    EXPECT_EQ (macro.connections[0]->getTargetNode(), t->node ("g"));
    EXPECT_FALSE (macro.connections[0]->isIncoming);
    MacroPropertyEditor incoming (t->node ("g"), gain);
    EXPECT_EQ (incoming.addButton, nullptr) << "already connected";
    ASSERT_EQ (incoming.connections.size(), 1);
    EXPECT_TRUE (incoming.connections[0]->isIncoming);
    EXPECT_EQ (incoming.connections[0]->getTargetNode(), t->node ("split1"));
    EXPECT_EQ (incoming.getHeight(), 34);

    // A modulation source: its targets are the rows.
    juce::ValueTree free ("Empty");
    MacroPropertyEditor modulation (t->node ("pma"), free);
    EXPECT_EQ (modulation.connections.size(), t->node ("pma")->getValueTree().getChildWithName (ids::ModulationTargets).getNumChildren());
}

TEST_F (MacroEditor, DeletingARowRemovesItsConnectionAsOneUndoStep)
{
    auto gain = parameterTree ("g");
    MacroPropertyEditor e (t->node ("g"), gain);
    ASSERT_TRUE (e.handleConnectionMenuResult (9000));
    auto outgoing = parameterTree ("inner").getChildWithName (ids::Connections);
    ASSERT_EQ (outgoing.getNumChildren(), 1);
    t->network->getUndoManager()->beginNewTransaction();

    MacroPropertyEditor macro (t->node ("inner"), parameterTree ("inner"));
    ASSERT_EQ (macro.connections.size(), 1);
    const auto connection = outgoing.getChild (0);
    macro.connections[0]->deleteButton.triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return outgoing.getNumChildren() == 0; }));

    // The same tree removed twice: left alone.
    deleteConnectionLater (connection, t->network->getUndoManager());
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; }); // runs after the posted removal
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ran; }));
    EXPECT_FALSE (connection.getParent().isValid());

    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (outgoing.getNumChildren(), 1);
    EXPECT_EQ (outgoing.getChild (0), connection);
}

TEST_F (MacroEditor, ShowingATargetInALockedContainerMakesItTheShownRoot)
{
    auto* graph = new DspNetworkGraph (t->network.get());
    DspNetworkGraph::WrapperWithMenuBar wrapper (graph);
    wrapper.setSize (900, 700);

    auto innerTree = t->node ("inner")->getValueTree();
    innerTree.setProperty ("Locked", true, nullptr);
    innerTree.setProperty (ids::Folded, true, nullptr);
    t->node ("split1")->getValueTree().setProperty (ids::Folded, true, nullptr);

    MacroPropertyEditor e (t->node ("g"), parameterTree ("g"));
    ASSERT_TRUE (e.handleConnectionMenuResult (9002));
    auto* macro = new MacroPropertyEditor (t->node ("net"), parameterTree ("net"));
    ASSERT_EQ (macro->connections.size(), 1);
    wrapper.getViewport().setCurrentModalWindow (macro);
    t->network->deselectAll();

    macro->connections[0]->gotoButton.triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t->network->isSelected (t->node ("g")); }));
    EXPECT_EQ (wrapper.getViewport().getCurrentModalWindow(), nullptr) << "the editor closed";
    EXPECT_EQ (graph->getCurrentRootNode(), t->node ("inner"));
    EXPECT_FALSE ((bool) innerTree[ids::Folded]) << "unfolded up to the locked container";
    EXPECT_TRUE ((bool) t->node ("split1")->getValueTree()[ids::Folded]) << "the walk stops at the locked one";

    // A target that names no node: no goto button, nothing posted.
    juce::ValueTree lost (ids::Connection);
    lost.setProperty (ids::NodeId, "nothere", nullptr);
    MacroPropertyEditor::ConnectionEditor row (t->node ("net"), lost, false);
    EXPECT_EQ (row.getTargetNode(), nullptr);
    EXPECT_FALSE (row.gotoButton.isVisible());
}

} // namespace
} // namespace nodeflow::graphtest
