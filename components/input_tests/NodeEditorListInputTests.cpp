// The list editor of a crossfader box, the connection panel of a macro parameter and the cable
// editors of a send / receive pair, in the graph editor on the test's own X display: import
// sees the editor's handles, the panel's rows and the cable editors' idle text; a real click on
// "add" adds an output and its drag handle, a real drag of that handle onto a knob connects the
// new output there (one undo step), text typed into the panel's search field filters its rows,
// and the receive editor dragged onto the send editor connects them, undone by Ctrl+Z; the
// clone cable's editor shows its dark value box, and its mode box chosen with real keys
// writes the node's "Mode"; a slot chosen with the real mouse in a send node's slot box
// becomes its "Connection"; the global routing viewer shows its headers, rows and counts, and
// a cable's new value fills its bar.
#include "components/node_editors/CableEditors.h"
#include "components/node_editors/CloneCableEditor.h"
#include "components/node_editors/MacroPropertyEditor.h"
#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/ParameterListEditors.h"
#include "components/node_editors/RoutingEditors.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/GraphToolbar.h"
#include "components/node_graph/ParameterSlider.h"
#include "components/tests/NodeGraphTestNetwork.h"
#include "core/main_controller/MainController.h"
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

/** The open popup menu's window (a desktop component other than the graph window whose
    children are its items in order), or null. */
juce::Component* findMenuWindow (juce::Component& except, int numItems)
{
    auto& d = juce::Desktop::getInstance();
    for (int i = d.getNumComponents(); --i >= 0;)
        if (auto* c = d.getComponent (i); c != &except && c->isShowing() && c->getNumChildComponents() == numItems)
            return c;
    return nullptr;
}

/** A "routing.<kind>" node tree with its "Connection". */
juce::ValueTree globalNodeTree (const juce::String& kind, const juce::String& id, const juce::String& connection)
{
    auto t = makeNodeTree ("routing." + kind, id);
    juce::ValueTree props (ids::Properties), p (ids::Property);
    p.setProperty (ids::ID, "Connection", nullptr);
    p.setProperty (ids::Value, connection, nullptr);
    props.appendChild (p, nullptr);
    t.appendChild (props, nullptr);
    return t;
}

TEST (NodeEditorListOnScreen, ASlotChosenWithTheMouseBecomesTheSendNodesConnection)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    quor::MainController mc;
    auto manager = routing::GlobalRoutingManager::getOrCreate (&mc);
    testfamily::Holder holder (&mc, false);
    // A receive node keeps "busB" in use (a slot nobody uses is dropped when a node attaches).
    DspNetwork::Ptr network = new DspNetwork (holder, makeNetworkTree ("net", { globalNodeTree ("global_send", "snd", "busA"),
                                                                                globalNodeTree ("global_receive", "rcv", "busB") }), false);
    network->setUndoEnabled (true);
    network->setNumChannels (2);
    network->prepareToPlay (48000.0, 512.0);

    GraphWindow w (network.get());
    ASSERT_TRUE (w.isUp());
    auto* box = w.graph->findNodeComponent (network->getNodeWithId ("snd"));
    ASSERT_NE (box, nullptr);
    routing::GlobalRoutingNodeEditor* editor = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& parent) {
        for (auto* c : parent.getChildren())
        {
            if (auto* e = dynamic_cast<routing::GlobalRoutingNodeEditor*> (c))
                editor = e;
            find (*c);
        }
    };
    find (*box);
    ASSERT_NE (editor, nullptr) << "the send box shows its slot editor";
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->isShowing() && editor->slotBox.getNumItems() == 2; }, 10000))
        << "both slots are listed: " << editor->slotBox.getNumItems();
    EXPECT_EQ (editor->slotBox.getText(), "busA");

    // On screen: the dark status panel under the box row, and the box with its text and arrow.
    juce::Image shot;
    juce::Point<int> panel;
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        panel = w.window.getLocalPoint (editor, juce::Point<int> (editor->getWidth() / 2, editor->getHeight() - 8));
        shot = grabScreen (w.window.getScreenBounds());
        return shot.isValid() && isNearColour (shot.getPixelAt (panel.x, panel.y), juce::Colour (0xff262626), 6)
               && countDistinctColours (shot, w.window.getLocalArea (&editor->slotBox, editor->slotBox.getLocalBounds())) > 6;
    }, 10000)) << shot.getPixelAt (panel.x, panel.y).toString();

    // A real click opens the list, a real click on its second row chooses "busB".
    ASSERT_TRUE (moveAndClick (editor->slotBox.getScreenBounds().getCentre()));
    juce::Component* menu = nullptr;
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return (menu = findMenuWindow (w.window, 2)) != nullptr && menu->getChildComponent (1)->getHeight() > 0; }, 10000))
        << "the slot list opens";
    // The menu takes the click once it has drawn the row under the pointer highlighted.
    const auto rowArea = menu->getChildComponent (1)->getScreenBounds();
    const auto before = grabScreen (rowArea);
    ASSERT_TRUE (runTool ({ "xdotool", "mousemove", "--sync", juce::String (rowArea.getCentreX() + 5), juce::String (rowArea.getCentreY()) })
                 && runTool ({ "xdotool", "mousemove", "--sync", juce::String (rowArea.getCentreX()), juce::String (rowArea.getCentreY()) }));
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        const auto now = grabScreen (rowArea);
        return now.isValid() && before.isValid() && now.getPixelAt (3, rowArea.getHeight() / 2) != before.getPixelAt (3, rowArea.getHeight() / 2);
    }, 10000)) << "the row under the pointer is highlighted";
    ASSERT_TRUE (runTool ({ "xdotool", "click", "1" }));

    auto connection = [&] { return network->getNodeWithId ("snd")->getNodePropertyValue ("Connection").toString(); };
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return connection() == "busB"; }, 10000)) << connection();
    EXPECT_EQ (editor->slotBox.getText(), "busB");
    EXPECT_TRUE (quor::test::pumpUntil ([&] {
        auto* b = dynamic_cast<routing::GlobalRoutingManager::Signal*> (manager->getSlot ("busB", routing::GlobalRoutingManager::SlotType::Signal).get());
        auto* n = dynamic_cast<routing::GlobalRoutingManager::SelectableTargetBase*> (network->getNodeWithId ("snd"));
        return b != nullptr && n != nullptr && b->isSendNode (n);
    }, 5000)) << "the node writes the chosen slot now";

    // The choice is one undo step: undoing it brings the old slot back into the box.
    ASSERT_TRUE (network->getUndoManager()->undo());
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return connection() == "busA" && editor->slotBox.getText() == "busA"; }, 10000)) << connection();
}

TEST (NodeEditorListOnScreen, TheGlobalRoutingViewerShowsHeadersRowsCountsAndTheValueBar)
{
    if (needsSkipping())
        GTEST_SKIP() << "needs an X display, xdotool and ImageMagick (scripts/setup.sh)";

    using Manager = routing::GlobalRoutingManager;
    struct Target : public Manager::CableTargetBase
    {
        void sendValue (double) override {}
        juce::String getTargetId() const override { return "t"; }
    };

    quor::MainController mc;
    routing::registerRoutingEditors();
    auto viewerComponent = Manager::createDebugComponent (&mc);
    auto* viewer = dynamic_cast<Manager::DebugComponent*> (viewerComponent.get());
    ASSERT_NE (viewer, nullptr);
    auto manager = Manager::getOrCreate (&mc);
    auto cable = manager->getOrCreateSlot ("level", Manager::SlotType::Cable);
    auto signal = manager->getOrCreateSlot ("bus", Manager::SlotType::Signal);
    auto* c = dynamic_cast<Manager::Cable*> (cable.get());
    ASSERT_NE (c, nullptr);
    Target t1, t2, t3;
    for (auto* t : { &t1, &t2, &t3 })
        c->addTarget (t);
    c->setValueSilently (0.0);

    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*viewer);
    window.setBounds (60, 60, 500, 300);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return window.isShowing() && viewer->cableRows.size() == 1 && viewer->signalRows.size() == 1; }, 30000));
    EXPECT_EQ (viewer->cableRows[0]->getText(), "level (3 connections)");
    EXPECT_EQ (viewer->signalRows[0]->getText(), "bus (no connection)");

    // The headers' text, the rows' dark panels with their text, on screen.
    auto* row = dynamic_cast<Manager::DebugComponent::CableItem*> (viewer->cableRows[0]);
    ASSERT_NE (row, nullptr);
    const auto bar = row->getBarArea().toNearestInt();
    const auto barInWindow = window.getLocalArea (row, bar.reduced (3));
    juce::Image shot;
    auto shows = [&] (juce::Rectangle<int> area, float threshold) { return countBright (shot, area, threshold); };
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        shot = grabScreen (window.getScreenBounds());
        const auto panel = window.getLocalPoint (row, juce::Point<int> (row->getWidth() / 2, 3));
        return shot.isValid() && shows (viewer->cableHeader, 0.45f) > 10 && shows (viewer->signalHeader, 0.45f) > 10
               && isNearColour (shot.getPixelAt (panel.x, panel.y), juce::Colour (0xff262626), 6)
               && shows (window.getLocalArea (row, row->getLocalBounds().withTrimmedLeft (28).withWidth (150)), 0.7f) > 20;
    }, 10000)) << "headers " << shows (viewer->cableHeader, 0.45f) << "/" << shows (viewer->signalHeader, 0.45f);
    const int emptyBar = shows (barInWindow, 0.7f);

    // A new value fills the bar on the next repaint of the pooled timer.
    c->setValueSilently (1.0);
    ASSERT_TRUE (quor::test::pumpUntil ([&] {
        shot = grabScreen (window.getScreenBounds());
        return shot.isValid() && shows (barInWindow, 0.7f) > emptyBar + barInWindow.getWidth() * barInWindow.getHeight() / 2;
    }, 10000)) << emptyBar << " -> " << shows (barInWindow, 0.7f);

    // A new slot adds its row.
    manager->getOrCreateSlot ("second", Manager::SlotType::Signal);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return viewer->signalRows.size() == 2; }, 10000));
    EXPECT_EQ (viewer->signalRows[1]->getBounds(), juce::Rectangle<int> (0, 24 + 28 + 24 + 28, 500, 28));
    window.removeFromDesktop();
    for (auto* t : { &t1, &t2, &t3 })
        c->removeTarget (t);
}

} // namespace
} // namespace nodeflow::graphtest
