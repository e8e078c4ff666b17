// The routing editors: the local cable's name editor (buttons by name state, the name list and
// its refill, "new" and "debug"), and the routing icons.
#include "NodeGraphTestNetwork.h"
#include "WidgetTestSupport.h"

#include "components/node_editors/RoutingEditors.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "core/main_controller/MainController.h"
#include "core/main_controller/PresetHandler.h"
#include "node_network/nodes/WrapperNode.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace nodeflow::graphtest
{
namespace
{
using routing::local_cable_base_editor;

/** A "routing.local_cable" (or unscaled) node tree named by its "LocalId" property. */
juce::ValueTree localCable (const juce::String& id, const juce::String& name, const juce::String& kind = "local_cable")
{
    // The property sits two levels down, node > Properties > Property, with its name under ID and
    // its content under Value. A null undo manager is passed throughout, so building the tree
    // leaves nothing to undo.
    auto t = makeNodeTree ("routing." + kind, id);
    juce::ValueTree props (ids::Properties);
    juce::ValueTree p (ids::Property);
    p.setProperty (ids::ID, "LocalId", nullptr);
    p.setProperty (ids::Value, name, nullptr);
    props.appendChild (p, nullptr);
    t.appendChild (props, nullptr);
    return t;
}

/** The node's editor as its box makes it (through the registry, with its object's address). */
std::unique_ptr<local_cable_base_editor> editorOf (NodeBase* n)
{
    // Registration has to come before the component is created, because the editor is looked up in
    // the registry. Every helper that builds an editor repeats the call, so it must tolerate being
    // run many times in one process.
    registerNodeGraphComponents();
    auto* w = dynamic_cast<WrapperNode*> (n);
    // A null node, or one that is not a WrapperNode, leaves c empty; the check below then returns
    // an empty pointer and the calling test fails on its own ASSERT.
    std::unique_ptr<juce::Component> c (w != nullptr ? w->createExtraComponent() : nullptr);
    // The type is checked while c still owns the component, so a component of another type is
    // deleted here and not leaked. After the check the static_cast of the released pointer is sure
    // to fit.
    if (dynamic_cast<local_cable_base_editor*> (c.get()) == nullptr)
        return {};
    return std::unique_ptr<local_cable_base_editor> (static_cast<local_cable_base_editor*> (c.release()));
}

/** Replaces the name prompt for the test's duration and records what it was asked. */
struct NamePromptFake
{
    // The installed lambda captures this, so the fake must stay at one address and live as long as
    // it is installed. Use it as a local variable and do not copy or move it.
    explicit NamePromptFake (juce::String answerToGive) : answer (std::move (answerToGive))
    {
        // setNameFunction hands back the function it replaces. Keeping that lets fakes follow or
        // nest in one another, as long as they are destroyed in reverse order.
        previous = quor::PresetHandler::setNameFunction ([this] (const juce::String& title, const juce::String& message, const juce::String&) {
            titles.add (title);
            messages.add (message);
            return answer;
        });
    }
    // Without this the next prompt would call a lambda whose object is gone.
    ~NamePromptFake() { quor::PresetHandler::setNameFunction (previous); }

    // Returned for every prompt while the fake is installed; an empty answer plays the part of a
    // cancelled prompt.
    juce::String answer;
    juce::StringArray titles, messages;
    quor::PresetHandler::NameFunction previous;
};

// The three nodes cover an empty name, a name, and the unscaled kind, which must behave like the
// scaled one. Visibility is checked straight after creation, without a timer tick, so the
// constructor already has to choose the right button.
TEST (LocalCableEditor, ShowsNewForAnUnnamedCableAndDebugForANamedOne)
{
    TestNetwork t (makeNetworkTree ("net", { localCable ("c1", ""), localCable ("c2", "b"), localCable ("u", "b", "local_cable_unscaled") }));

    for (const char* id : { "c1", "c2", "u" })
    {
        auto editor = editorOf (t.node (id));
        ASSERT_NE (editor, nullptr) << id;
        EXPECT_EQ (editor->getWidth(), 128);
        EXPECT_EQ (editor->getHeight(), 66);
        // The editor is given an object's address and not a node, so this proves that the address
        // leads back to the node it came from.
        EXPECT_EQ (editor->getObject()->getNode(), t.node (id));

        // "c1" is the one node whose LocalId is empty; "c2" and "u" share the name "b".
        const bool named = juce::String (id) != "c1";
        EXPECT_EQ (editor->newButton.isVisible(), ! named) << id;
        EXPECT_EQ (editor->debugButton.isVisible(), named) << id;
        EXPECT_EQ (editor->newButton.getTooltip(), "Create new local variable slot");
        EXPECT_EQ (editor->debugButton.getTooltip(), "Show all connected local_cable nodes");

        // The layout: both buttons in the row's left square inset by 4, the box beside it,
        // the drag source after a gap of 10.
        EXPECT_EQ (editor->newButton.getBounds(), juce::Rectangle<int> (4, 4, 20, 20));
        // The numbers follow from a row 28 high: its left square of 28 less 4 on each side is 20,
        // the box takes 128 - 28 = 100, and the drag source starts at 28 + 10 = 38 and ends at 66,
        // the editor's height.
        EXPECT_EQ (editor->debugButton.getBounds(), juce::Rectangle<int> (4, 4, 20, 20));
        EXPECT_EQ (editor->idBox.getBounds(), juce::Rectangle<int> (28, 0, 100, 28));
        EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 38, 128, 28));
    }

    // The node's box shows it.
    DefaultParameterNodeComponent box (t.node ("c2"));
    EXPECT_NE (dynamic_cast<local_cable_base_editor*> (box.getExtraComponent()), nullptr);

    // A low editor: the row and the gap shrink, nothing gets a negative size.
    auto editor = editorOf (t.node ("c2"));
    // At 20 by 12 the row is cut to 12 high and the left square uses up all 20 pixels of width, so
    // the box starts at x = 20 with width 0. Nothing is left below the row for the drag source.
    editor->setSize (20, 12);
    EXPECT_EQ (editor->idBox.getBounds(), juce::Rectangle<int> (20, 0, 0, 12));
    EXPECT_EQ (editor->dragger.getHeight(), 0);
}

// Ticks are made by calling timerCallback directly, so the test can count them without waiting for
// real time.
TEST (LocalCableEditor, FillsTheNamesOnTheFirstTickAndRefillsEveryEleventhWhenTheirNumberChanged)
{
    // Two of the three nodes share "b" and they are added in the order b, a, b. The expected list
    // is "a", "b", so names are listed once each and in sorted order.
    TestNetwork t (makeNetworkTree ("net", { localCable ("c1", "b"), localCable ("c2", "a"), localCable ("c3", "b") }));
    auto editor = editorOf (t.node ("c1"));
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->idBox.isInitialised());

    // Creating the editor leaves the box uninitialised; this first tick does the first fill.
    editor->timerCallback();
    ASSERT_TRUE (editor->idBox.isInitialised());
    ASSERT_EQ (editor->idBox.getNumItems(), 2);
    EXPECT_EQ (editor->idBox.getItemText (0), "a");
    EXPECT_EQ (editor->idBox.getItemText (1), "b");
    // The shown text may arrive later than the items, through a posted message, so it is waited
    // for and not read at once.
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return editor->idBox.getText() == "b"; })) << editor->idBox.getText();

    // A third name: listed only at the eleventh tick after the fill, and the shown name stays.
    t.node ("c3")->setNodePropertyValue ("LocalId", "c");
    // Renaming c3 from "b" to "c" raises the number of names from two to three. No messages are
    // pumped between these ten calls, so nothing else can tick the editor, and the list has to
    // stay at two names.
    for (int i = 0; i < 10; ++i)
        editor->timerCallback();
    EXPECT_EQ (editor->idBox.getNumItems(), 2);
    editor->timerCallback();
    ASSERT_EQ (editor->idBox.getNumItems(), 3);
    EXPECT_EQ (editor->idBox.getItemText (2), "c");
    // Item ids start at 1, since a juce::ComboBox uses 0 for "nothing selected".
    EXPECT_EQ (editor->idBox.getItemId (0), 1);
    // Refilling a combo box can clear or change its selection. The text and the node's property
    // are both checked, because a refill that sent a change notification would write into the
    // node.
    EXPECT_EQ (editor->idBox.getText(), "b");
    EXPECT_EQ (t.node ("c1")->getNodePropertyValue ("LocalId").toString(), "b") << "the refill writes nothing";

    // Choosing a name writes it into the node.
    editor->idBox.setText ("c", juce::sendNotificationSync);
    EXPECT_EQ (t.node ("c1")->getNodePropertyValue ("LocalId").toString(), "c");
}

// This walks one cable through a cancelled prompt, an accepted one, an undo and a selection. Each
// part starts from the state the previous one left, so the order of the blocks matters.
TEST (LocalCableEditor, NewAsksForANameAndDebugSelectsTheNodesOfTheShownName)
{
    TestNetwork t (makeNetworkTree ("net", { localCable ("c1", ""), localCable ("c2", "shared"), localCable ("c3", "other") }));
    auto editor = editorOf (t.node ("c1"));
    ASSERT_NE (editor, nullptr);
    editor->timerCallback();

    {
        // Cancelled: nothing written, "new" stays.
        NamePromptFake prompt ("");
        // triggerClick posts the click as a message, so the prompt is reached while pumping and
        // not inside this call.
        editor->newButton.triggerClick();
        // A cancelled prompt changes nothing in the node, so the recorded title is the one sign
        // that the click was handled. Checking the property before that would pass even if the
        // click had never run.
        EXPECT_TRUE (quor::test::pumpUntil ([&] { return prompt.titles.size() == 1; }));
        EXPECT_EQ (prompt.titles[0], "Enter localVariableId");
        EXPECT_EQ (prompt.messages[0], "Please enter the name of the local variable");
        EXPECT_EQ (t.node ("c1")->getNodePropertyValue ("LocalId").toString(), "");
        EXPECT_TRUE (editor->newButton.isVisible());
    }

    {
        // The first fake went out of scope with its block, so the real name function was back in
        // place before this one was installed. The clicks are again answered without a dialog.
        NamePromptFake prompt ("shared");
        editor->newButton.triggerClick();
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.node ("c1")->getNodePropertyValue ("LocalId").toString() == "shared"; }));
        EXPECT_FALSE (editor->newButton.isVisible());
        EXPECT_TRUE (editor->debugButton.isVisible());
    }

    // One undo step takes the name back; the next tick shows "new" again.
    ASSERT_TRUE (t.network->getUndoManager()->undo());
    EXPECT_EQ (t.node ("c1")->getNodePropertyValue ("LocalId").toString(), "");
    editor->timerCallback();
    EXPECT_TRUE (editor->newButton.isVisible());
    EXPECT_FALSE (editor->debugButton.isVisible());

    // "debug" selects the members of the name in the box.
    t.node ("c1")->setNodePropertyValue ("LocalId", "shared");
    editor->timerCallback();
    // The click below works on the text in the box, so the box has to show "shared" first; with
    // the old text it would look for other nodes.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->idBox.getText() == "shared"; })) << editor->idBox.getText();
    editor->debugButton.triggerClick();
    // Selection also follows from a posted click. Once c2 is selected the same click has handled
    // the editor's own node c1 too, while c3, named "other", must stay out.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return t.network->isSelected (t.node ("c2")); }));
    EXPECT_TRUE (t.network->isSelected (t.node ("c1")));
    EXPECT_FALSE (t.network->isSelected (t.node ("c3")));
}

// An id that is known gives a path with an area, an unknown one gives an empty path, so callers
// need no separate error check.
TEST (RoutingIcons, DrawsItsThreeIconsAndNothingElse)
{
    routing::RoutingIcons icons;
    // "Debug" with a capital letter must find an icon as well, so the lookup cannot compare the
    // raw text with the lower-case ids.
    for (const char* id : { "goto", "new", "debug", "Debug" })
    {
        const auto p = icons.createPath (id);
        EXPECT_FALSE (p.isEmpty()) << id;
        // A width above 10 rules out a path that is not empty but collapses to a point or a line.
        EXPECT_GT (p.getBounds().getWidth(), 10.0f) << id;
    }
    // Different bounds show that the two ids do not fall through to the same drawing.
    EXPECT_NE (icons.createPath ("new").getBounds(), icons.createPath ("debug").getBounds());
    EXPECT_TRUE (icons.createPath ("unknown").isEmpty());
    EXPECT_EQ (icons.ids[0], "goto");
    EXPECT_TRUE (icons.ids.contains ("debug"));
}

} // namespace
} // namespace nodeflow::graphtest

namespace nodeflow::graphtest
{
namespace
{
using routing::GlobalCableNodeEditor;
using routing::GlobalRoutingManager;
using routing::GlobalRoutingNodeEditor;

/** A "routing.<kind>" node tree with its "Connection". */
juce::ValueTree globalNode (const juce::String& kind, const juce::String& id, const juce::String& connection)
{
    // The tree has the same shape as the one localCable builds, with another property id. An empty
    // connection attaches the node to no slot; the tests that start with an empty slot list depend
    // on that.
    auto t = makeNodeTree ("routing." + kind, id);
    juce::ValueTree props (ids::Properties);
    juce::ValueTree p (ids::Property);
    p.setProperty (ids::ID, "Connection", nullptr);
    p.setProperty (ids::Value, connection, nullptr);
    props.appendChild (p, nullptr);
    t.appendChild (props, nullptr);
    return t;
}

/** Networks of one controller, each prepared with its own specs. */
struct RoutingWorld
{
    struct Net
    {
        // The network is built on the holder, so the holder is initialised first. Being declared
        // first it is also destroyed last, after the network reference has been dropped; keep the
        // two members in this order.
        Net (quor::MainController& mc, const juce::ValueTree& tree) : holder (&mc, false)
        {
            network = new DspNetwork (holder, tree, false);
            // Undo is switched on because tests take connections back through the network's undo
            // manager.
            network->setUndoEnabled (true);
        }
        testfamily::Holder holder;
        DspNetwork::Ptr network;
    };

    // Adds a network and prepares it at once. The specs are parameters because slots compare them:
    // a send and a receive node in networks with different rates, channels or block sizes may not
    // be able to share a slot.
    DspNetwork& add (const juce::ValueTree& tree, double rate = 48000.0, int block = 512, int channels = 2)
    {
        // OwnedArray stores pointers, so the returned reference stays valid when later networks
        // make the array grow.
        nets.add (new Net (mc, tree));
        auto& n = *nets.getLast()->network;
        // The channel count is set before preparing, so that the preparation already sees it.
        n.setNumChannels (channels);
        n.prepareToPlay (rate, (double) block);
        return n;
    }

    // Networks are searched in the order they were added and the first match ends the search. If
    // that node is not a T the result is null, even if a later network has a fitting one, so ids
    // must be unique across the whole world.
    template <typename T = NodeBase>
    T* node (const juce::String& id) const
    {
        for (auto* n : nets)
            if (auto* found = n->network->getNodeWithId (id))
                return dynamic_cast<T*> (found);
        return nullptr;
    }

    // Finds the node in whichever network holds it and returns its editor, or an empty pointer if
    // the node is missing or its component is not an EditorType.
    template <typename EditorType>
    std::unique_ptr<EditorType> editorOf (const juce::String& id)
    {
        registerNodeGraphComponents();
        auto* n = node (id);
        std::unique_ptr<juce::Component> c (n != nullptr ? DefaultParameterNodeComponent::createExtraComponentFor (*n).release() : nullptr);
        if (dynamic_cast<EditorType*> (c.get()) == nullptr)
            return {};
        return std::unique_ptr<EditorType> (static_cast<EditorType*> (c.release()));
    }

    // Declared before nets, so the networks are destroyed while the controller they were built
    // with still exists.
    quor::MainController mc;
    juce::OwnedArray<Net> nets;
};

juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items;
}

// Each sender differs from the receiver in one respect. The receiver runs at 48000 Hz, block 256,
// two channels: "otherRate" fails on 44100, "oneChannel" on one channel, "shortBlock" on 128 <
// 256. "fits" has a block of 512, so a longer block on the sending side is accepted and a shorter
// one is not.
TEST (GlobalSlotEditors, AReceiveNodeOffersOnlyTheSlotsItCanRead)
{
    RoutingWorld w;
    w.add (makeNetworkTree ("n1", { globalNode ("global_send", "s48", "fits") }), 48000.0, 512, 2);
    w.add (makeNetworkTree ("n2", { globalNode ("global_send", "s44", "otherRate") }), 44100.0, 512, 2);
    w.add (makeNetworkTree ("n3", { globalNode ("global_send", "mono", "oneChannel") }), 48000.0, 512, 1);
    w.add (makeNetworkTree ("n4", { globalNode ("global_send", "small", "shortBlock") }), 48000.0, 128, 2);
    w.add (makeNetworkTree ("n5", { globalNode ("global_receive", "r", "") }), 48000.0, 256, 2);

    auto receive = w.editorOf<GlobalRoutingNodeEditor> ("r");
    ASSERT_NE (receive, nullptr) << "the receive node's box shows the slot editor";
    EXPECT_EQ (receive->getWidth(), 256);
    EXPECT_EQ (receive->getHeight(), 130);
    EXPECT_FALSE (receive->newButton.isVisible()) << "only a send node creates slots";
    // The list is filled by a later message, not when the editor is created, so the items have to
    // be pumped for.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return receive->slotBox.getNumItems() > 0; }));
    EXPECT_EQ (itemsOf (*&receive->slotBox), juce::StringArray ("fits"));
    EXPECT_EQ (receive->slotBox.getTextWhenNothingSelected(), "No slot selected");

    auto send = w.editorOf<GlobalRoutingNodeEditor> ("s44");
    ASSERT_NE (send, nullptr);
    EXPECT_TRUE (send->newButton.isVisible());
    // A send node is offered all four slots whatever their specs; the filter applies to the
    // reading side.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return send->slotBox.getNumItems() == 4; })) << itemsOf (send->slotBox).joinIntoString (",");
    EXPECT_EQ (send->slotBox.getText(), "otherRate") << "the box shows the node's slot";

    // Layout: "new", the box, the hidden "debug" square; the meter below the row.
    EXPECT_EQ (send->newButton.getBounds(), juce::Rectangle<int> (4, 4, 24, 24));
    // With a row 32 high, "new" fills the left square of 32 less 4 on each side, which is 24. The
    // box runs from 32 to 256 - 32 = 224, a width of 192. The meter starts 8 below the row and is
    // inset by 8 at both sides, 256 - 16 = 240.
    EXPECT_EQ (send->slotBox.getBounds(), juce::Rectangle<int> (32, 0, 192, 32));
    EXPECT_EQ (send->meter.getBounds(), juce::Rectangle<int> (8, 40, 240, 14));
    // Without "new" the box starts at 0, but the right square stays reserved, so it still ends at
    // 224.
    EXPECT_EQ (receive->slotBox.getBounds(), juce::Rectangle<int> (0, 0, 224, 32));

    // Choosing a slot re-attaches the receive node to it.
    receive->slotBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (w.node ("r")->getNodePropertyValue ("Connection").toString(), "fits");
    ASSERT_NE (w.node<routing::GlobalRoutingNodeBase> ("r")->getSlot(), nullptr);
    EXPECT_TRUE (receive->isSlotConnected());
}

// Networks are added one at a time, so that the same send editor is seen with no target, one
// target and two targets.
TEST (GlobalSlotEditors, TheStatusNamesTheOtherEndOrCountsTheTargets)
{
    RoutingWorld w;
    w.add (makeNetworkTree ("n1", { globalNode ("global_send", "snd", "bus") }));
    auto send = w.editorOf<GlobalRoutingNodeEditor> ("snd");
    ASSERT_NE (send, nullptr);
    EXPECT_EQ (send->getStatusText(), "") << "no receive node yet";
    EXPECT_FALSE (send->meter.isVisible());

    w.add (makeNetworkTree ("n2", { globalNode ("global_receive", "rcv1", "bus") }));
    // The meter's visibility is brought up to date by the timer, so one tick is made by hand
    // before it is checked.
    send->timerCallback();
    EXPECT_EQ (send->getStatusText(), "Connected to `rcv1`");
    EXPECT_TRUE (send->meter.isVisible());

    auto receive = w.editorOf<GlobalRoutingNodeEditor> ("rcv1");
    ASSERT_NE (receive, nullptr);
    EXPECT_EQ (receive->getStatusText(), "Connected to `snd`");

    w.add (makeNetworkTree ("n3", { globalNode ("global_receive", "rcv2", "bus") }));
    // No tick and no pumping happen after the second target is added, so the text must be worked
    // out when it is asked for and not cached.
    EXPECT_EQ (send->getStatusText(), "Connected to 2 targets");

    // A receive node on a slot without a send node shows the node's connection result.
    w.add (makeNetworkTree ("n4", { globalNode ("global_receive", "lonely", "nowhere") }));
    auto lonely = w.editorOf<GlobalRoutingNodeEditor> ("lonely");
    ASSERT_NE (lonely, nullptr);
    // "nowhere" has no sender whose name could be shown. The text is compared with the node's own
    // result and not with a fixed string, so a change of wording does not break the test.
    EXPECT_EQ (lonely->getStatusText(), w.node<routing::GlobalRoutingNodeBase> ("lonely")->getConnectionResult());
    EXPECT_TRUE (lonely->getStatusText().isNotEmpty());

    // The status panel below the row: 0xff262626 inside its 0xff060609 outline.
    send->setSize (256, 130);
    const auto img = quor::test::paintToImage (*send);
    // The first pixel lies deep in the panel, the second just under the row of 32, on the panel's
    // top edge.
    EXPECT_EQ (img.getPixelAt (128, 125).getARGB(), 0xff262626u);
    EXPECT_EQ (img.getPixelAt (128, 33).getARGB(), 0xff060609u);
    // One bright pixel is enough and ends both loops. The scan starts at y = 60, below the meter,
    // which ends at 40 + 14 = 54, so the meter cannot be taken for text.
    bool textDrawn = false;
    for (int y = 60; y < 120 && ! textDrawn; ++y)
        for (int x = 8; x < 200 && ! textDrawn; ++x)
            textDrawn = img.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (textDrawn) << "the status text is drawn in the panel";
}

TEST (GlobalSlotEditors, NewCreatesTheSlotAndTheNextRebuildSelectsIt)
{
    RoutingWorld w;
    w.add (makeNetworkTree ("n1", { globalNode ("global_send", "snd", "") }));
    auto send = w.editorOf<GlobalRoutingNodeEditor> ("snd");
    ASSERT_NE (send, nullptr);
    // The rebuild that creation asked for has to be over first; otherwise a count of 0 could just
    // mean that the list was not filled yet.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return ! send->isUpdatePending(); }));
    EXPECT_EQ (send->slotBox.getNumItems(), 0);
    EXPECT_EQ (send->slotBox.getTextWhenNoChoicesAvailable(), "No Slots available");

    NamePromptFake prompt ("myBus");
    send->newButton.triggerClick();
    // The write to the node and the rebuild of the list come at different times, so each gets its
    // own wait.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return w.node ("snd")->getNodePropertyValue ("Connection").toString() == "myBus"; }));
    EXPECT_EQ (prompt.titles[0], "Enter name for Slot");
    // Both conditions are waited for together, since the item could be listed before it is
    // selected. Id 1 is the first item.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return send->slotBox.getNumItems() == 1 && send->slotBox.getSelectedId() == 1; }))
        << itemsOf (send->slotBox).joinIntoString (",");
    EXPECT_EQ (send->slotBox.getText(), "myBus");
}

// The two cables live in different networks of one controller, and the list must show both: cables
// are shared across networks, not kept per network.
TEST (GlobalSlotEditors, TheCableEditorListsCablesAndShowsTheValue)
{
    RoutingWorld w;
    w.add (makeNetworkTree ("n0", { globalNode ("global_cable", "other", "first") }));
    w.add (makeNetworkTree ("n1", { globalNode ("global_cable", "gc", "second") }));

    auto editor = w.editorOf<GlobalCableNodeEditor> ("gc");
    ASSERT_NE (editor, nullptr) << "the cable node's box shows the cable editor";
    EXPECT_EQ (editor->getWidth(), 256);
    EXPECT_EQ (editor->getHeight(), 114);
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->slotBox.getNumItems() == 2; })) << itemsOf (editor->slotBox).joinIntoString (",");
    EXPECT_EQ (itemsOf (editor->slotBox), juce::StringArray ({ "first", "second" }));
    EXPECT_EQ (editor->slotBox.getText(), "second");
    EXPECT_TRUE (editor->dragger.isVisible());
    EXPECT_GT (editor->dragger.getY(), editor->meter.getBottom());

    editor->slotBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (w.node ("gc")->getNodePropertyValue ("Connection").toString(), "first");
    // The node must hold the other cable object as well; a changed property alone would leave it
    // sending on the old one.
    EXPECT_EQ (w.node<routing::GlobalCableNode> ("gc")->getCable()->id.toString(), "first");
}

// The knob belongs to the box and not to the editor, so the editor is taken from a real box here.
// One made by editorOf would have no box around it and no knob to hide.
TEST (GlobalSlotEditors, TheCableBoxHidesItsFirstKnobWhileTheOutputDrivesAParameter)
{
    RoutingWorld w;
    auto& net = w.add (makeNetworkTree ("n1", { globalNode ("global_cable", "gc", "c"), makeNodeTree ("core.gain", "g1") }));
    registerNodeGraphComponents();
    DefaultParameterNodeComponent box (w.node ("gc"));
    auto* editor = dynamic_cast<GlobalCableNodeEditor*> (box.getExtraComponent());
    ASSERT_NE (editor, nullptr);
    ASSERT_FALSE (box.getSliders().isEmpty());
    auto* first = box.getSliders()[0];

    // The knob's visibility is decided on a tick, so each stage calls timerCallback once before
    // checking.
    editor->timerCallback();
    EXPECT_FALSE (editor->hasModulationTarget());
    EXPECT_TRUE (first->isVisible()) << "the knob sets the value while nothing takes it";

    // Describes a dragged modulation output the way a drop on a slider would. The juce::var made
    // below takes over the reference-counted object, so d must not be deleted by hand or used
    // after that.
    auto* d = new juce::DynamicObject();
    d->setProperty (ids::ID, "gc");
    d->setProperty ("Automated", true);
    ParameterSlider gain (w.node ("g1"), 0);
    // Starting a transaction here keeps the connection apart from earlier changes, so the single
    // undo below removes exactly the connection.
    net.getUndoManager()->beginNewTransaction();
    // connectTo returns a void var if no connection was made; stopping here keeps such a failure
    // from looking like a fault in the knob's visibility.
    ASSERT_FALSE (gain.connectTo (juce::var (d)).isVoid());
    editor->timerCallback();
    EXPECT_TRUE (editor->hasModulationTarget());
    EXPECT_FALSE (first->isVisible()) << "hidden while the output drives g1";

    ASSERT_TRUE (net.getUndoManager()->undo());
    editor->timerCallback();
    EXPECT_FALSE (editor->hasModulationTarget());
    EXPECT_TRUE (first->isVisible()) << "back once the connection is gone";
}

/** Answers message windows and keeps their titles and texts. */
struct MessageWindowFake
{
    // Works like NamePromptFake, with the same rules on lifetime. Every window is answered with
    // true and none opens, so a test does not hang waiting for a user.
    MessageWindowFake()
    {
        previous = quor::PresetHandler::setWindowFunction ([this] (quor::PresetHandler::WindowKind, const juce::String& title, const juce::String& message, int) {
            titles.add (title);
            messages.add (message);
            return true;
        });
    }
    ~MessageWindowFake() { quor::PresetHandler::setWindowFunction (previous); }

    // One entry is added to each list per window, so the size of titles is the number of windows
    // asked for.
    juce::StringArray titles, messages;
    quor::PresetHandler::WindowFunction previous;
};

// The first half checks the rule by itself through getNameRefusal, which returns an empty string
// for an accepted name. The second half sends names through the button and the prompt to the node.
TEST (GlobalSlotEditors, BadSlotNamesAreRefusedWithAMessageOrKeptWhole)
{
    using Editor = GlobalRoutingNodeEditor;
    const auto longName = juce::String::repeatedString ("x", 10000);
    // The NUL in the middle is data; the last one ends the array. Five characters are asked for
    // below, yet reading stops at the first NUL, which leaves "bus".
    const char withNul[] = { 'b', 'u', 's', '\0', 'x', '\0' };

    struct Case
    {
        juce::String name;
        bool refused;
    };

    // The "y" name is exactly as long as the limit and has to pass, so the limit is inclusive. A
    // tab is refused as a control character, while "/" has no special meaning even as the whole
    // name.
    const Case cases[] = {
        { longName, true },
        { juce::String::repeatedString ("y", Editor::maxSlotNameLength), false },
        { "bus/1", false },
        { "/", false },
        { "a\tb", true },
        { juce::String (juce::CharPointer_UTF8 (withNul), 5), false }, // cut at the NUL: "bus"
    };

    // Just the first 20 characters are printed, so a failing long name does not flood the output.
    for (const auto& c : cases)
        EXPECT_EQ (Editor::getNameRefusal (c.name).isNotEmpty(), c.refused) << c.name.substring (0, 20);

    RoutingWorld w;
    w.add (makeNetworkTree ("n1", { globalNode ("global_send", "snd", "old") }));
    auto send = w.editorOf<Editor> ("snd");
    ASSERT_NE (send, nullptr);
    // Reads the property anew on each call, so it can be used inside the waits below.
    auto connection = [&] { return w.node ("snd")->getNodePropertyValue ("Connection").toString(); };

    // A name of 10,000 characters: a message, and the old slot stays.
    {
        MessageWindowFake windows;
        NamePromptFake prompt (longName);
        send->newButton.triggerClick();
        // A refusal leaves the node as it was, so the message window is the sign that the click
        // has been dealt with; after that the old connection can be checked.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return windows.titles.size() == 1; }));
        EXPECT_EQ (windows.titles[0], "Invalid slot name");
        EXPECT_TRUE (windows.messages[0].contains ("1024"));
        EXPECT_EQ (connection(), "old");
    }

    // "/" is an ordinary character of a slot name; a NUL ends the name.
    for (const auto& [typed, stored] : std::vector<std::pair<juce::String, juce::String>> { { "bus/1", "bus/1" }, { juce::String (juce::CharPointer_UTF8 (withNul), 5), "bus" } })
    {
        MessageWindowFake windows;
        NamePromptFake prompt (typed);
        send->newButton.triggerClick();
        // The capture s = stored makes a plain copy, because C++17 lambdas cannot capture a
        // structured binding directly.
        ASSERT_TRUE (quor::test::pumpUntil ([&, s = stored] { return connection() == s; })) << connection();
        EXPECT_TRUE (windows.titles.isEmpty());
        // The box follows the node in a later rebuild. Waiting for it here also lets that rebuild
        // finish before the next name is tried.
        ASSERT_TRUE (quor::test::pumpUntil ([&, s = stored] { return send->slotBox.getText() == s; })) << send->slotBox.getText();
    }
}

// First the node has no cable, so the list ends with a row that counts what was left out. Then it
// is attached to a cable beyond the cap, which has to be listed in addition.
TEST (GlobalSlotEditors, TenThousandSlotsAreCappedAndTheCurrentOneIsStillListed)
{
    using Editor = GlobalCableNodeEditor;

    // Cables with a target stay in the manager when a node changes its connection.
    struct Target : public GlobalRoutingManager::CableTargetBase
    {
        // Received values are dropped; the target exists just to count as a connection.
        void sendValue (double) override {}
        juce::String getTargetId() const override { return "held"; }
    };

    RoutingWorld w;
    w.add (makeNetworkTree ("n1", { globalNode ("global_cable", "gc", "") }));
    auto manager = GlobalRoutingManager::getOrCreate (&w.mc);
    // 10,000 characters, more than the editor would accept from its prompt. The slot is made
    // through the manager, which takes the name as it is, so the editor has to cope with it.
    const auto longName = juce::String::repeatedString ("z/", 5000);
    Target target;
    // One target serves all the cables, since it is enough that each has some connection.
    for (int i = 0; i < 10000; ++i)
        if (auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (manager->getOrCreateSlot ("cable" + juce::String (i), GlobalRoutingManager::SlotBase::SlotType::Cable).get()))
            c->addTarget (&target);
    // Created last, so it lies past the cap and is missing from the first list.
    if (auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (manager->getOrCreateSlot (longName, GlobalRoutingManager::SlotBase::SlotType::Cable).get()))
        c->addTarget (&target);

    auto editor = w.editorOf<Editor> ("gc");
    ASSERT_NE (editor, nullptr);
    // The cap counts real names; the extra row is the one that tells how many are hidden.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->slotBox.getNumItems() == Editor::maxListedSlots + 1; })) << editor->slotBox.getNumItems();
    EXPECT_EQ (editor->slotBox.getItemText (0), "cable0");
    EXPECT_EQ (editor->slotBox.getItemText (Editor::maxListedSlots - 1), "cable" + juce::String (Editor::maxListedSlots - 1));
    auto last = editor->slotBox.getItemText (Editor::maxListedSlots);
    EXPECT_TRUE (last.startsWith (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6")))) << last;
    // There are 10000 + 1 cables and the first maxListedSlots are listed, so the remainder is
    // 10001 minus the cap.
    EXPECT_TRUE (last.contains (juce::String (10001 - Editor::maxListedSlots))) << last;
    EXPECT_FALSE (editor->slotBox.isItemEnabled (editor->slotBox.getItemId (Editor::maxListedSlots))) << "the \"...\" row cannot be chosen";

    // The node's own cable past the cap is listed (and shown) too.
    w.node ("gc")->setNodePropertyValue ("Connection", longName);
    // The capped names, the node's own cable and the count row make the cap plus two. The count
    // row stays last, which puts the node's cable at n - 2.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return editor->slotBox.getNumItems() == Editor::maxListedSlots + 2; })) << editor->slotBox.getNumItems();
    const int n = editor->slotBox.getNumItems();
    EXPECT_EQ (editor->slotBox.getItemText (n - 2), longName);
    EXPECT_EQ (editor->slotBox.getText(), longName);
    last = editor->slotBox.getItemText (n - 1);
    // One more cable is listed now, so the number of hidden ones drops by one.
    EXPECT_TRUE (last.contains (juce::String (10001 - Editor::maxListedSlots - 1))) << last;

    // Painting the very long name has to finish and keep the editor's size; what it looks like is
    // not checked.
    const auto img = quor::test::paintToImage (*editor);
    EXPECT_EQ (img.getWidth(), editor->getWidth());
}

} // namespace
} // namespace nodeflow::graphtest

namespace nodeflow::graphtest
{
namespace
{
using routing::GlobalRoutingManager;
using Viewer = GlobalRoutingManager::DebugComponent;
using SlotType = GlobalRoutingManager::SlotBase::SlotType;

// Ignores the values sent to it. Adding one to a cable raises the connection count that the
// viewer's rows print.
struct FakeCableTarget : public GlobalRoutingManager::CableTargetBase
{
    void sendValue (double) override {}
    juce::String getTargetId() const override { return "fake"; }
};

// Creates the viewer through the manager's factory, as other callers do. The editors must be
// registered first, for the factory gets its component from that registration. Returns an empty
// pointer if the component is not a Viewer.
std::unique_ptr<Viewer> makeViewer (quor::MainController& mc)
{
    routing::registerRoutingEditors();
    auto c = GlobalRoutingManager::createDebugComponent (&mc);
    auto* v = dynamic_cast<Viewer*> (c.get());
    if (v == nullptr)
        return {};
    // Ownership passes from c to the returned pointer. The release comes after the cast, so a
    // component of another type is still deleted by c.
    c.release();
    return std::unique_ptr<Viewer> (v);
}

/** Pumps until a message posted now has run: every message posted before it (for example
    a list message a rebuild caused) has been delivered by then. */
bool pumpPastQueuedMessages()
{
    // The flag is shared, not a local captured by reference: if the pump gives up first, the
    // message may run after this function has returned and still needs a flag to write to.
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { done->store (true); });
    return quor::test::pumpUntil ([done] { return done->load(); });
}

TEST (GlobalRoutingViewer, TheViewerAndTheSlotEditorsShareOneBaseWithTheManagerAndTheIcons)
{
    using Base = GlobalRoutingManager::EditorBase;
    // Checked by the compiler, so a change of base class stops the build before any test runs.
    static_assert (std::is_base_of_v<Base, Viewer>);
    static_assert (std::is_base_of_v<Base, GlobalRoutingNodeEditor>);
    static_assert (std::is_base_of_v<Base, GlobalCableNodeEditor>);
    static_assert (std::is_base_of_v<routing::RoutingIcons, Base>);

    RoutingWorld w;
    w.add (makeNetworkTree ("n0", { globalNode ("global_send", "s", "bus") }));
    w.add (makeNetworkTree ("n1", { globalNode ("global_cable", "gc", "level") }));
    auto viewer = makeViewer (w.mc);
    auto send = w.editorOf<GlobalRoutingNodeEditor> ("s");
    auto cable = w.editorOf<GlobalCableNodeEditor> ("gc");
    ASSERT_NE (viewer, nullptr);
    ASSERT_NE (send, nullptr);
    ASSERT_NE (cable, nullptr);

    // Through the shared base each holds the controller's one manager and draws the icons.
    auto* manager = w.mc.getGlobalRoutingManager();
    ASSERT_NE (manager, nullptr);
    routing::RoutingIcons reference;
    // The casts give the three different types one common type for the list. From there a
    // dynamic_cast reaches the shared base, which shows that the relation also holds for an object
    // known merely as a component.
    for (juce::Component* c : { (juce::Component*) viewer.get(), (juce::Component*) send.get(), (juce::Component*) cable.get() })
    {
        auto* base = dynamic_cast<Base*> (c);
        ASSERT_NE (base, nullptr) << c->getName();
        EXPECT_EQ (base->getRoutingManager(), manager) << c->getName();
        for (const auto* id : { "goto", "new", "debug" })
        {
            const auto p = base->createPath (id);
            EXPECT_FALSE (p.isEmpty()) << id;
            // Equal bounds with a separate RoutingIcons object show that the base does not replace
            // the icons with others.
            EXPECT_EQ (p.getBounds(), reference.createPath (id).getBounds()) << id;
        }
    }

    // The slot editors' buttons are drawn by the editor itself.
    EXPECT_EQ (&send->icons, static_cast<routing::RoutingIcons*> (send.get()));
    // Slots are looked up by name and type together; a send node's slot is of type Signal.
    EXPECT_TRUE (manager->getSlot ("bus", GlobalRoutingManager::SlotBase::SlotType::Signal) != nullptr);
}

// Rows are built from the manager's slots. The test first looks at a viewer without slots, then
// adds some and follows the layout, the texts and the painting of one row.
TEST (GlobalRoutingViewer, AnEmptyControllerShowsNoHeadersAndRowsFollowTheSlots)
{
    quor::MainController mc;
    auto viewer = makeViewer (mc);
    ASSERT_NE (viewer, nullptr);
    ASSERT_NE (mc.getGlobalRoutingManager(), nullptr) << "the controller gets a manager";
    EXPECT_EQ (viewer->getName(), "Global Routing Viewer");
    EXPECT_EQ (viewer->getBounds(), juce::Rectangle<int> (0, 0, 500, 300));
    EXPECT_TRUE (viewer->cableHeader.isEmpty());
    EXPECT_TRUE (viewer->signalHeader.isEmpty());
    EXPECT_EQ (viewer->getNumChildComponents(), 0);

    // Creating the viewer already made the manager, so this returns the same one that the viewer
    // listens to.
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    auto cable = manager->getOrCreateSlot ("alpha", SlotType::Cable);
    auto* c = dynamic_cast<GlobalRoutingManager::Cable*> (cable.get());
    ASSERT_NE (c, nullptr);
    FakeCableTarget t1, t2, t3;
    manager->getOrCreateSlot ("beta", SlotType::Cable);
    manager->getOrCreateSlot ("bus", SlotType::Signal);

    ASSERT_TRUE (quor::test::pumpUntil ([&] { return viewer->cableRows.size() == 2 && viewer->signalRows.size() == 1; }));
    // Headers are 24 high and rows 28, stacked without gaps: cable rows at 24 and 52, the signal
    // header at 52 + 28 = 80, its row at 80 + 24 = 104.
    EXPECT_EQ (viewer->cableHeader, juce::Rectangle<int> (0, 0, 500, 24));
    EXPECT_EQ (viewer->cableRows[0]->getBounds(), juce::Rectangle<int> (0, 24, 500, 28));
    EXPECT_EQ (viewer->cableRows[1]->getBounds(), juce::Rectangle<int> (0, 52, 500, 28));
    EXPECT_EQ (viewer->signalHeader, juce::Rectangle<int> (0, 80, 500, 24));
    EXPECT_EQ (viewer->signalRows[0]->getBounds(), juce::Rectangle<int> (0, 104, 500, 28));
    EXPECT_NE (dynamic_cast<Viewer::CableItem*> (viewer->cableRows[0]), nullptr);
    EXPECT_NE (dynamic_cast<Viewer::SignalItem*> (viewer->signalRows[0]), nullptr);
    EXPECT_EQ (viewer->cableRows[0]->slot.get(), cable.get()) << "the row holds the manager's slot";

    // The connection counts, as texts.
    auto& row = *dynamic_cast<Viewer::CableItem*> (viewer->cableRows[0]);
    // The text counts targets when it is asked for, so it changes after each addTarget without any
    // pumping. Zero, one and several connections have separate wordings.
    EXPECT_EQ (row.getText(), "alpha (no connection)");
    c->addTarget (&t1);
    EXPECT_EQ (row.getText(), "alpha (1 connection)");
    c->addTarget (&t2);
    c->addTarget (&t3);
    EXPECT_EQ (row.getText(), "alpha (3 connections)");

    // The row: its "goto" square at the right, the panel colours, the value bar.
    EXPECT_EQ (row.gotoButton.getBounds(), juce::Rectangle<int> (477, 5, 18, 18));
    // The space between the two squares is 444 wide and ends at 472. The bar takes its last 100
    // pixels, from 372, inset by 9: x = 381, width 82, height 28 - 18 = 10.
    EXPECT_EQ (row.getBarArea(), juce::Rectangle<float> (28.0f + 444.0f - 100.0f + 9.0f, 9.0f, 82.0f, 10.0f));
    c->setValueSilently (1.0);
    const auto img = quor::test::paintToImage (row);
    EXPECT_EQ (img.getPixelAt (250, 3).getARGB(), 0xff262626u);
    EXPECT_EQ (img.getPixelAt (250, 1).getARGB(), 0xff060609u);
    EXPECT_GT (img.getPixelAt ((int) row.getBarArea().getCentreX(), 14).getBrightness(), 0.7f) << "the full value bar";
    c->setValueSilently (0.0);
    const auto empty = quor::test::paintToImage (row);
    // Sampled 6 pixels inside the bar's right end, away from its edge, so that the outline does
    // not affect the brightness.
    EXPECT_LT (empty.getPixelAt ((int) row.getBarArea().getRight() - 6, 14).getBrightness(), 0.3f) << "no fill at value 0";

    // A message from another thread is handled on the message thread.
    std::thread other ([&] { manager->getOrCreateSlot ("gamma", SlotType::Cable); });
    other.join();
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return viewer->cableRows.size() == 3; }));

    // The cable keeps pointers to the targets, which are locals of this test, so they are taken
    // off before they go out of scope.
    for (auto* t : { &t1, &t2, &t3 })
        c->removeTarget (t);
}

TEST (GlobalRoutingViewer, OneSlotChangeGivesExactlyOneRebuild)
{
    quor::MainController mc;
    auto viewer = makeViewer (mc);
    ASSERT_NE (viewer, nullptr);
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    ASSERT_TRUE (pumpPastQueuedMessages());
    // Taken after the queue has been emptied, so rebuilds caused by creating the viewer do not
    // count.
    const int before = viewer->numRebuilds;

    struct Step
    {
        const char* id;
        SlotType kind;
        // The number of rows of each type expected after the step, counting the slots of earlier
        // steps.
        int cables, signals;
    };

    for (const auto& step : { Step { "c1", SlotType::Cable, 1, 0 }, Step { "s1", SlotType::Signal, 1, 1 }, Step { "c2", SlotType::Cable, 2, 1 } })
    {
        const int start = viewer->numRebuilds;
        manager->getOrCreateSlot (step.id, step.kind);
        // Waiting for more than start lets a surplus rebuild through, so that the exact comparison
        // below can catch it.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return viewer->numRebuilds > start; })) << step.id;
        ASSERT_TRUE (pumpPastQueuedMessages());
        ASSERT_TRUE (pumpPastQueuedMessages()) << "a message the rebuild posted would be behind the first marker";
        EXPECT_EQ (viewer->numRebuilds, start + 1) << step.id;
        EXPECT_EQ (viewer->cableRows.size(), step.cables) << step.id;
        EXPECT_EQ (viewer->signalRows.size(), step.signals) << step.id;
    }

    // The sum over all steps also catches a rebuild that slipped in between two steps, where start
    // would have hidden it.
    EXPECT_EQ (viewer->numRebuilds, before + 3);
    EXPECT_EQ (manager->getIdList (SlotType::Cable), juce::StringArray ({ "c1", "c2" })) << "the viewer made no slot";
}

TEST (GlobalRoutingViewer, TheScriptDisplayAndTheManagerMakeTheSameViewer)
{
    quor::MainController mc;
    routing::registerRoutingEditors();
    // Without a controller there is nothing to attach to, and the result is null, not an empty
    // viewer.
    EXPECT_EQ (GlobalRoutingManager::createDebugComponent (nullptr), nullptr);
    // A new controller has no manager. This is checked before the viewer is made, as otherwise the
    // later check would not show who created it.
    ASSERT_EQ (mc.getGlobalRoutingManager(), nullptr);
    auto c = GlobalRoutingManager::createDebugComponent (&mc);
    ASSERT_NE (dynamic_cast<Viewer*> (c.get()), nullptr);
    EXPECT_NE (mc.getGlobalRoutingManager(), nullptr) << "the manager is made on demand";
    EXPECT_EQ (dynamic_cast<Viewer*> (c.get())->manager.get(), mc.getGlobalRoutingManager());
}

TEST (GlobalRoutingViewer, ManySlotsAndLongNamesStayBounded)
{
    quor::MainController mc;
    auto viewer = makeViewer (mc);
    ASSERT_NE (viewer, nullptr);
    auto manager = GlobalRoutingManager::getOrCreate (&mc);
    juce::StringArray ids;
    for (int i = 0; i < 10000; ++i)
        ids.add ("slot" + juce::String (i));
    ids.add (juce::String::repeatedString ("x/", 5000));
    // Holding a reference to every slot keeps them alive for the whole test, although none has a
    // connection.
    std::vector<GlobalRoutingManager::SlotBase::Ptr> keep;
    for (auto& id : ids)
        keep.push_back (manager->getOrCreateSlot (id, SlotType::Signal));
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return viewer->signalRows.size() == 10001; }));
    EXPECT_EQ (viewer->signalRows.getLast()->getHeight(), 0) << "rows past the viewer get no height";
    // Row 9 starts at 24 + 9 * 28 = 276 and has 300 - 276 = 24 pixels left, so it is cut from 28
    // to 24. Row 10 would start at 300, and from there on the height is 0.
    EXPECT_EQ (viewer->signalRows[9]->getBounds(), juce::Rectangle<int> (0, 24 + 9 * 28, 500, 300 - 24 - 9 * 28));
    // The text still ends with the name's last characters and the count, so getText does not
    // shorten a long name.
    EXPECT_TRUE (viewer->signalRows.getLast()->getText().endsWith ("x/ (no connection)"));
    const auto img = quor::test::paintToImage (*viewer);
    EXPECT_EQ (img.getWidth(), 500);
}

} // namespace
} // namespace nodeflow::graphtest
