// The editors of dynamic parameter lists: the output colours, the add / delete buttons and the
// drag handles following "NumParameters", what a handle tells the graph, and the connection
// editors of one output and of all outputs (names, sizes, scrolling, delete and undo).
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/ParameterListEditors.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/editors/NodeEditorRegistry.h"
#include "node_network/nodes/WrapperNode.h"
#include "node_network/nodes/control/ValueNodes.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using parameter::ui::dynamic_list_editor;
using parameter::ui::WrappedOutputEditor;
using Fader = control::xfader<parameter::dynamic_list, faders::dynamic>;

/** "net": an xfader "c" and `numGains` gains "g0" .. */
juce::ValueTree faderNetwork (int numGains)
{
    // The fader is the first child and the gains follow in index order, so gainOf can find "g"
    // plus an index.
    juce::Array<juce::ValueTree> nodes { makeNodeTree ("control.xfader", "c") };
    for (int i = 0; i < numGains; ++i)
        nodes.add (makeNodeTree ("core.gain", "g" + juce::String (i)));
    return makeNetworkTree ("net", nodes);
}

// Gives null for a null node or one that is no WrapperNode. The static_cast checks nothing, so the
// caller must pass a node created as "control.xfader"; with another wrapped type the pointer would
// be misread.
parameter::dynamic_list* listOf (NodeBase* n)
{
    auto* w = dynamic_cast<WrapperNode*> (n);
    return w != nullptr ? &static_cast<Fader*> (w->getObjectPtr())->getParameter() : nullptr;
}

// Builds by hand the three properties that a handle's createDragDescription returns, so a test can
// connect an output without an editor. The index counts from 0, and the returned var keeps the
// reference-counted object alive.
juce::var outputDescription (int index)
{
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, "c");
    d->setProperty (ids::ParameterId, index);
    d->setProperty (ids::SwitchTarget, true);
    return juce::var (d);
}

// The gain must exist, because the looked-up node is dereferenced unchecked. Index 0 is its "Gain"
// parameter.
Parameter* gainOf (TestNetwork& t, int i)
{
    return t.node ("g" + juce::String (i))->getParameterFromIndex (0);
}

TEST (ParameterListEditors, EveryOutputHasItsOwnHue)
{
    // The hues follow 0.2 + 0.6 * index / count: output 2 of 4 gives 0.2 + 0.3 = 0.5. Dividing by
    // the count keeps the last output below 0.8.
    const struct { int index, count; float hue; } cases[] = { { 0, 3, 0.2f }, { 1, 3, 0.4f }, { 2, 3, 0.6f }, { 2, 4, 0.5f }, { 0, 1, 0.2f } };

    for (const auto& c : cases)
    {
        const auto colour = parameter::ui::getOutputColour (c.index, c.count, 0.4f);
        // A colour stores 8 bits per channel, so hue and saturation come back slightly rounded and
        // need a tolerance.
        EXPECT_NEAR (colour.getHue(), c.hue, 0.005f) << c.index << " of " << c.count;
        EXPECT_NEAR (colour.getSaturation(), 0.3f, 0.01f);
        EXPECT_NEAR (colour.getFloatAlpha(), 0.4f, 0.01f);
    }

    // With no outputs the fraction index / count has no value, so the result is a fixed colour.
    EXPECT_EQ (parameter::ui::getOutputColour (0, 0, 1.0f), juce::Colours::transparentBlack);
}

TEST (ParameterListEditors, AddAndDeleteStayInsideZeroToEightAndTheHandlesFollow)
{
    // The editor below is looked up by its node path in the registry, so registration comes first.
    // The tests that construct their editors directly do without it.
    registerNodeGraphComponents();
    TestNetwork t (faderNetwork (0));
    auto* node = t.node ("c");
    auto* list = listOf (node);
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumSlots(), 2) << "a new fader has two outputs";

    // The editor is declared after the network and so is destroyed before it, while the list it
    // shows still exists. The fader and editor pointers below point into this component.
    std::unique_ptr<juce::Component> made (NodeEditorRegistry::createExtraEditor ("control.xfader", dynamic_cast<WrapperNode*> (node)->getObjectPtr(), nullptr));
    auto* fader = dynamic_cast<faders::dynamic_editor*> (made.get());
    ASSERT_NE (fader, nullptr) << "the fader's editor holds its output list";
    auto* editor = &fader->getOutputList();
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (editor->dragComponents.size(), 2);

    auto count = [&] { return (int) node->getNodePropertyValue ("NumParameters"); };
    // triggerClick only posts the click, so the message loop has to run before the count changes.
    // The expected count must differ from the current one, otherwise the wait could end before the
    // click is handled.
    auto click = [&] (juce::Button& b, int expected) {
        b.triggerClick();
        return quor::test::pumpUntil ([&] { return count() == expected; });
    };

    ASSERT_TRUE (click (editor->addButton, 3));
    // Calling the timer callback by hand brings the handles up to date without waiting for a real
    // timer.
    editor->timerCallback();
    ASSERT_EQ (editor->dragComponents.size(), 3);

    // Side by side across the full width, below the button row.
    editor->setSize (300, 74);
    // Three handles share the 300 px, 100 each. They start at y 32 and are 32 high, which leaves
    // 10 of the 74 px free below them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (editor->dragComponents[i]->getBounds(), juce::Rectangle<int> (100 * i, 32, 100, 32)) << i;
    EXPECT_EQ (editor->addButton.getBounds(), juce::Rectangle<int> (2, 7, 18, 18));

    for (int expected = 4; expected <= 8; ++expected)
        ASSERT_TRUE (click (editor->addButton, expected));
    // A count that should stay at 8 gives nothing to wait for. The callback posted after the click
    // runs after it, so once the flag is set the click has been handled.
    editor->addButton.triggerClick();
    bool ran = false;
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ran; }));
    EXPECT_EQ (count(), 8) << "at most 8 outputs from the editor";

    // Setting the property directly skips seven delete clicks; the step from 1 to 0 is still made
    // by the button.
    node->setNodePropertyValue ("NumParameters", 1);
    ASSERT_TRUE (click (editor->deleteButton, 0));
    ran = false;
    editor->deleteButton.triggerClick();
    juce::MessageManager::callAsync ([&ran] { ran = true; });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ran; }));
    EXPECT_EQ (count(), 0) << "never below 0";
    editor->timerCallback();
    EXPECT_TRUE (editor->dragComponents.isEmpty());

    // An undo changes the count: new handles at the next timer call.
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    // How far one undo goes back depends on how the changes were grouped into transactions, so the
    // handles are compared with the slots and not with a fixed number.
    editor->timerCallback();
    EXPECT_EQ (editor->dragComponents.size(), list->getNumSlots());
    EXPECT_GT (list->getNumSlots(), 0);
}

TEST (ParameterListEditors, AHandleTellsItsOutputAndItsConnections)
{
    TestNetwork t (faderNetwork (2));
    auto* list = listOf (t.node ("c"));
    ASSERT_NE (list, nullptr);
    list->getParentNode()->setNodePropertyValue ("NumParameters", 3);
    ASSERT_EQ (list->getNumSlots(), 3);

    dynamic_list_editor editor (list, nullptr);
    ASSERT_EQ (editor.dragComponents.size(), 3);
    auto& second = *editor.dragComponents[1];
    // The same handle seen through the MultiOutputDragSource interface, so the checks below go
    // through that interface.
    MultiOutputDragSource& source = second;

    EXPECT_EQ (source.getNode(), t.node ("c"));
    EXPECT_EQ (source.getOutputIndex(), 1);
    EXPECT_EQ (source.getNumOutputs(), 3);
    EXPECT_EQ (second.getOutputName(), "2");
    // The default name counts from 1, so index 1 reads "2", while the text function receives the
    // index counted from 0 and gives "Out 1". The handle shows the new name after the next timer
    // call.
    editor.setTextFunction (1, [] (int i) { return "Out " + juce::String (i); });
    editor.timerCallback();
    EXPECT_EQ (second.getOutputName(), "Out 1");

    const auto d = second.createDragDescription();
    EXPECT_EQ (d[ids::ID].toString(), "c");
    EXPECT_EQ ((int) d[ids::ParameterId], 1);
    EXPECT_TRUE ((bool) d[ids::SwitchTarget]);

    // A drop of the description connects the output; only that output reports it.
    EXPECT_FALSE (source.isConnectedTo (gainOf (t, 0)));
    // A void result would mean that no connection was made, and the checks below would then test
    // nothing.
    ASSERT_FALSE (gainOf (t, 0)->addConnectionFrom (d).isVoid());
    EXPECT_TRUE (source.isConnectedTo (gainOf (t, 0)));
    EXPECT_FALSE (source.isConnectedTo (gainOf (t, 1)));
    EXPECT_FALSE (editor.dragComponents[0]->isConnectedTo (gainOf (t, 0)));
    EXPECT_FALSE (source.isConnectedTo (nullptr));

    // The circle the graph draws the cable from: the icon's centre, relative to the handle.
    second.setSize (100, 32);
    // The x offset is measured from the handle's middle: the icon starts at 10 and its half width
    // is 10, so 20 - 50 = -30. The y offset is measured from 3 px below the bottom edge: 16 - 35 =
    // -19.
    EXPECT_EQ ((float) second.getProperties()["circleOffsetX"], 10.0f + 10.0f - 50.0f);
    EXPECT_EQ ((float) second.getProperties()["circleOffsetY"], 6.0f + 10.0f - 32.0f - 3.0f);
    second.setSize (30, 60);
    // In 30 by 60 the 20 px icon sits at (30 - 20) / 2 = 5 and (60 - 20) / 2 = 20, so the text has
    // to start at 40 or lower.
    EXPECT_EQ (second.iconArea, juce::Rectangle<float> (5.0f, 20.0f, 20.0f, 20.0f)) << "centred in a narrow handle";
    EXPECT_GE (second.textArea.getY(), second.iconArea.getBottom()) << "a tall handle has its text below the icon";

    // The list gone: no outputs.
    juce::WeakReference<parameter::dynamic_list> weak (list);
    // The editor and its handles outlive the network here. They must notice that the list is gone
    // and answer with 0 or false; the raw list pointer must not be used after this line.
    t.network.reset();
    EXPECT_EQ (weak.get(), nullptr);
    EXPECT_EQ (source.getNumOutputs(), 0);
    EXPECT_FALSE (source.isConnectedTo (nullptr));
}

TEST (ParameterListEditors, OutputEditorsNameScrollDeleteAndComeBackOnUndo)
{
    TestNetwork t (faderNetwork (31));
    auto* list = listOf (t.node ("c"));
    ASSERT_NE (list, nullptr);
    list->getParentNode()->setNodePropertyValue ("NumParameters", 4);
    ASSERT_EQ (list->getNumSlots(), 4);

    // Thirty rows of 24 px make 720, more than the 500 px limit, so the wrapped editor has to
    // scroll. Gain 30 stays free for another output further down.
    for (int i = 0; i < 30; ++i)
        ASSERT_FALSE (gainOf (t, i)->addConnectionFrom (outputDescription (2)).isVoid()) << i;

    auto third = list->getOutputsTree().getChild (2);
    WrappedOutputEditor wrapped (t.node ("c"), third);
    EXPECT_EQ (wrapped.getName(), "Output 3");
    EXPECT_EQ (wrapped.outputIndex, 2);
    EXPECT_TRUE (wrapped.hasConnections);
    EXPECT_EQ (wrapped.getWidth(), 416);
    EXPECT_EQ (wrapped.getHeight(), 500);
    EXPECT_EQ (wrapped.getOutputEditor().getHeight(), 720);
    EXPECT_TRUE (wrapped.viewport.canScrollVertically());

    // A reference to the editor's own array, so the waits below see the rows change.
    auto& rows = wrapped.getOutputEditor().rows;
    ASSERT_EQ (rows.size(), 30);
    // Output index 2 of 4 has hue 0.2 + 0.6 * 2 / 4 = 0.5, the same colour rule as for the
    // handles.
    EXPECT_NEAR (rows[0]->getColour().getHue(), 0.5f, 0.005f);
    EXPECT_EQ (rows[0]->getText(), "g0.Gain");
    // The last row starts at 29 * 24 = 696 and ends at 720, the full content height.
    EXPECT_EQ (rows[29]->getBounds(), juce::Rectangle<int> (0, 696, 400, 24));
    EXPECT_EQ (rows[0]->deleteButton.getBounds(), juce::Rectangle<int> (378, 2, 20, 20));
    EXPECT_EQ (rows[0]->localButton.getBounds(), juce::Rectangle<int> (26, 2, 20, 20));
    EXPECT_TRUE (rows[0]->localButton.isVisible());

    // Delete the first row; undo brings it back through the child listener.
    t.network->getUndoManager()->beginNewTransaction();
    // The transaction opened just before keeps the thirty connections out of the undo step, so the
    // undo below reverts the deletion alone.
    rows[0]->deleteButton.triggerClick();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rows.size() == 29; }));
    EXPECT_EQ (rows[0]->getText(), "g1.Gain");
    EXPECT_FALSE (gainOf (t, 0)->isModulated());
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return rows.size() == 30; }));
    // The restored connection is first again, so undo puts it back at its old position and does
    // not append it.
    EXPECT_EQ (rows[0]->getText(), "g0.Gain");

    // An output without connections: height 0, left out of "Edit Connections"; that editor is
    // 416 per kept output and at most 500 high.
    WrappedOutputEditor empty (t.node ("c"), list->getOutputsTree().getChild (1));
    EXPECT_FALSE (empty.hasConnections);
    EXPECT_EQ (empty.getOutputEditor().getHeight(), 0);

    // Outputs 0 and 2 now have connections and 1 and 3 have none, so two editors remain. Their
    // names keep the original numbers, and the second starts at x 416.
    ASSERT_FALSE (gainOf (t, 30)->addConnectionFrom (outputDescription (0)).isVoid());
    dynamic_list_editor::MultiConnectionEditor all (list);
    EXPECT_EQ (all.getName(), "Edit Connections");
    ASSERT_EQ (all.editors.size(), 2);
    EXPECT_EQ (all.editors[0]->getName(), "Output 1");
    EXPECT_EQ (all.editors[1]->getName(), "Output 3");
    EXPECT_EQ (all.editors[1]->getX(), 416);
    EXPECT_EQ (all.getWidth(), 832);
    EXPECT_EQ (all.getHeight(), 500) << "the tallest, capped";
}

} // namespace
} // namespace nodeflow::graphtest
