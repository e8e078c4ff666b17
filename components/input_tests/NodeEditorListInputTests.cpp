// The list editor of a crossfader box, the connection panel of a macro parameter and the cable
// editors of a send / receive pair, in the graph editor on the test's own X display: import
// sees the editor's handles, the panel's rows and the cable editors' idle text; a real click on
// "add" adds an output and its drag handle, a real drag of that handle onto a knob connects the
// new output there (one undo step), text typed into the panel's search field filters its rows,
// and the receive editor dragged onto the send editor connects them, undone by Ctrl+Z; the
// clone cable's editor shows its dark value box, and its mode box chosen with real keys
// writes the node's "Mode".
#include "components/node_editors/CableEditors.h"
#include "components/node_editors/CloneCableEditor.h"
#include "components/node_editors/MacroPropertyEditor.h"
#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/ParameterListEditors.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/node_graph/ParameterSlider.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "GraphInputSupport.h"
#include "KeysWhenAMenuOpens.h"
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
using parameter::ui::dynamic_list_editor;

TEST (NodeEditorListOnScreen, AddGivesAHandleAndDraggingItOntoAKnobConnectsThatOutput)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.xfader", "c"), makeNodeTree ("core.gain", "g1") }));
    ASSERT_NE (t.node ("c"), nullptr);
    t.network->getUndoManager()->clearUndoHistory();
    GraphWindow w (t);
    ASSERT_TRUE (w.isUp());

    auto* faderBox = dynamic_cast<DefaultParameterNodeComponent*> (w.graph->findNodeComponent (t.node ("c")));
    auto* gainBox = dynamic_cast<DefaultParameterNodeComponent*> (w.graph->findNodeComponent (t.node ("g1")));
    ASSERT_NE (faderBox, nullptr);
    ASSERT_NE (gainBox, nullptr);
    auto* fader = dynamic_cast<faders::dynamic_editor*> (faderBox->getExtraComponent());
    ASSERT_NE (fader, nullptr) << "the fader's box shows its editor";
    auto* editor = &fader->getOutputList();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->isShowing() && editor->dragComponents.size() == 2; }, 10000));

    // The editor is on screen: its handles and icons, not a blank box.
    // (The canvas zooms in after it opens: the area is read again until the picture shows it.)
    juce::Rectangle<int> area;
    juce::Image shot;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        area = w.window.getLocalArea (editor, editor->getLocalBounds());
        shot = grabScreen (w.window.getScreenBounds());
        return shot.isValid() && countDistinctColours (shot, area) > 8;
    }, 10000)) << countDistinctColours (shot, area) << " colours in " << area.toString();

    // A real click on "add": a third output and its handle.
    ASSERT_TRUE (moveAndClick (editor->addButton.getScreenBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->dragComponents.size() == 3; }, 10000))
        << (int) t.node ("c")->getNodePropertyValue ("NumParameters") << " " << editor->addButton.getScreenBounds().toString() << " " << editor->getScreenBounds().toString();
    EXPECT_EQ ((int) t.node ("c")->getNodePropertyValue ("NumParameters"), 3);
    t.network->getUndoManager()->beginNewTransaction();

    // The new handle dragged onto the gain's knob connects output 3 there.
    auto* handle = editor->dragComponents[2];
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return handle->isShowing() && handle->getWidth() > 0; }, 10000));
    auto& knob = *gainBox->getSliders()[0];
    const auto from = handle->getScreenBounds().getCentre();
    const auto to = knob.localPointToGlobal (ParameterKnobLookAndFeel::getFaceArea (knob.getWidth(), knob.getHeight()).getCentre());
    ASSERT_TRUE (dragWithRealMouse (*handle, from, to, [&] { return handle->dragging; })) << "the drag started from the handle";

    auto gain = t.node ("g1")->getParameterFromIndex (0);
    auto connections = t.node ("c")->getValueTree().getChildWithName (ids::SwitchTargets).getChild (2).getChildWithName (ids::Connections);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return connections.getNumChildren() == 1; }, 10000));
    EXPECT_EQ (connections.getChild (0)[ids::NodeId].toString(), "g1");
    EXPECT_EQ (connections.getChild (0)[ids::ParameterId].toString(), "Gain");
    EXPECT_TRUE (gain->isModulated());
    EXPECT_TRUE (handle->isConnectedTo (gain));
    EXPECT_FALSE (editor->dragComponents[0]->isConnectedTo (gain));

    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (connections.getNumChildren(), 0);
    EXPECT_FALSE (gain->isModulated());
}

TEST (NodeEditorListOnScreen, TheConnectionPanelShowsItsRowsAndTypedSearchFiltersThem)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    auto withMacro = [] (juce::ValueTree node) {
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, "Depth", nullptr);
        p.setProperty (ids::MinValue, 0.0, nullptr);
        p.setProperty (ids::MaxValue, 1.0, nullptr);
        node.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (p, nullptr);
        return node;
    };
    auto inner = withMacro (makeNodeTree ("container.chain", "inner", { makeNodeTree ("core.gain", "alpha"), makeNodeTree ("core.gain", "beta"),
                                                                        makeNodeTree ("core.gain", "gamma") }));
    TestNetwork t (makeNetworkTree ("net", { inner }));

    for (auto* id : { "alpha", "beta", "gamma" })
    {
        auto* n = t.node (id);
        ASSERT_NE (n, nullptr) << id;
        MacroPropertyEditor e (n, n->getParameterFromIndex (0)->getTreeWithValue());
        ASSERT_TRUE (e.handleConnectionMenuResult (9000)) << id;
    }

    GraphWindow w (t);
    ASSERT_TRUE (w.isUp());
    auto* panel = new MacroPropertyEditor (t.node ("inner"), t.node ("inner")->getParameterFromIndex (0)->getTreeWithValue());
    ASSERT_EQ (panel->connections.size(), 3);
    w.window.getViewport().setCurrentModalWindow (panel, { 100, 100, 10, 10 });
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return panel->isShowing() && panel->connections[2]->isShowing(); }, 10000));

    // The three rows show their white text.
    auto rowArea = [&] (int i) { return panel->connections[i]->getScreenBounds().translated (-w.window.getScreenX(), -w.window.getScreenY()); };
    juce::Image shot;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        shot = grabScreen (w.window.getScreenBounds());
        return shot.isValid() && countBright (shot, rowArea (0)) > 20 && countBright (shot, rowArea (2)) > 20;
    }, 10000)) << countBright (shot, rowArea (0));

    // Typed into the search field (upper case): only the matching row stays.
    ASSERT_TRUE (moveAndClick (panel->content.searchField.getScreenBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return panel->content.searchField.hasKeyboardFocus (true); }, 5000));
    ASSERT_TRUE (runTool ({ "xdotool", "type", "BET" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return panel->connections.size() == 1; }, 10000)) << panel->searchText;
    EXPECT_EQ (panel->connections[0]->getText(), "beta.Gain");
    EXPECT_EQ (panel->searchText, "bet");
}

TEST (NodeEditorListOnScreen, DraggingTheReceiveEditorOntoTheSendConnectsThemAndCtrlZUndoesIt)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("routing.send", "s"), makeNodeTree ("core.gain", "g1"), makeNodeTree ("routing.receive", "r") }));
    t.network->getUndoManager()->clearUndoHistory();
    GraphWindow w (t);
    ASSERT_TRUE (w.isUp());

    auto editorOf = [&] (const char* id) -> cable::dynamic_editor* {
        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (w.graph->findNodeComponent (t.node (id)));
        return box != nullptr ? dynamic_cast<cable::dynamic_editor*> (box->getExtraComponent()) : nullptr;
    };
    auto* send = editorOf ("s");
    auto* receive = editorOf ("r");
    ASSERT_NE (send, nullptr);
    ASSERT_NE (receive, nullptr);

    // The send editor draws "Drag to receive" inside its outline: bright text pixels in its middle.
    juce::Image shot;
    juce::Rectangle<int> middle;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        const auto area = w.window.getLocalArea (send, send->getLocalBounds());
        middle = area.reduced (area.getWidth() / 5, area.getHeight() / 5);
        shot = grabScreen (w.window.getScreenBounds());
        // (The text is white at half opacity on the dark box.)
        return shot.isValid() && countBright (shot, middle, 0.35f) > 10 && countDistinctColours (shot, area) > 4;
    }, 10000)) << countBright (shot, middle, 0.35f) << " in " << middle.toString();

    // A real drag from the receive editor onto the send editor.
    const auto from = receive->getScreenBounds().getCentre();
    const auto to = send->getScreenBounds().getCentre();
    ASSERT_TRUE (dragWithRealMouse (*receive, from, to, [&] { return send->dragOver; })) << "the send editor takes the drag";

    auto connection = [&] { return t.node ("s")->getNodePropertyValue ("Connection").toString(); };
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return connection() == "r"; }, 10000)) << connection();
    EXPECT_TRUE (receive->getReceive()->isConnected());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return send->meter.isVisible(); }, 5000));

    // Ctrl+Z in the canvas takes the connection back out of "Connection".
    ASSERT_TRUE (runTool ({ "xdotool", "key", "ctrl+z" }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return connection().isEmpty(); }, 10000)) << connection();
}

TEST (NodeEditorListOnScreen, TheCloneCableModeIsChosenWithRealKeys)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    TestNetwork t (makeNetworkTree ("net", { makeNodeTree ("control.clone_cable", "cc") }));
    GraphWindow w (t);
    ASSERT_TRUE (w.isUp());
    auto* box = dynamic_cast<DefaultParameterNodeComponent*> (w.graph->findNodeComponent (t.node ("cc")));
    ASSERT_NE (box, nullptr);
    auto* editor = dynamic_cast<duplilogic::clone_cable_editor*> (box->getExtraComponent());
    ASSERT_NE (editor, nullptr);

    // Without an engine there is no pooled timer: the tick that fills the mode box is called here.
    editor->timerCallback();
    ASSERT_TRUE (editor->modeBox.isInitialised());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->modeBox.getText() == "Spread"; }, 5000));

    // The value box's dark body is on screen.
    juce::Image shot;
    juce::Point<int> inside;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        inside = w.window.getLocalPoint (editor, editor->getDisplayArea().getTopLeft().translated (3.0f, 3.0f).roundToInt());
        shot = grabScreen (w.window.getScreenBounds());
        return shot.isValid() && isNearColour (shot.getPixelAt (inside.x, inside.y), juce::Colour (0xff262626), 6);
    }, 10000)) << shot.getPixelAt (inside.x, inside.y).toString();

    // A click opens the mode menu; Down and Return choose the next mode.
    quor::test::KeysWhenAMenuOpens keys ({ "Down", "Return" });
    ASSERT_TRUE (moveAndClick (editor->modeBox.getScreenBounds().getCentre()));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.node ("cc")->getNodePropertyValue ("Mode").toString() != "Spread"; }, 10000));
    EXPECT_EQ (t.node ("cc")->getNodePropertyValue ("Mode").toString(), editor->modeBox.getText());
    EXPECT_EQ (editor->getObject()->getMode(), duplilogic::getModeNames().indexOf (editor->modeBox.getText()));
}

} // namespace
} // namespace nodeflow::graphtest
