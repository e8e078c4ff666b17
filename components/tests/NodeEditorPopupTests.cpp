// The node edit popup: its layout (buttons in thirds of the top 50 px, the node's and the
// network's property editors), its menus (only the entries this build can carry out), keys,
// what a chosen id does, and the graph's edit-properties action that opens it.
#include "NodeGraphTestNetwork.h"

#include "components/node_editors/NodeEditPopup.h"
#include "components/node_graph/GraphToolbar.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
// Walks the top level of the menu only, as the iterator does not enter submenus by default.
// Entries with id 0, such as headers and separators, cannot be chosen and are left out.
juce::Array<int> idsOf (const juce::PopupMenu& m)
{
    juce::Array<int> r;
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        if (it.getItem().itemID != 0)
            r.add (it.getItem().itemID);
    return r;
}

// Unlike idsOf this keeps entries with id 0, so a menu can have more texts than ids: the surround
// menu below has two ids and three texts, its header being the first.
juce::StringArray textsOf (const juce::PopupMenu& m)
{
    juce::StringArray r;
    for (juce::PopupMenu::MenuItemIterator it (m); it.next();)
        r.add (it.getItem().text);
    return r;
}

// `graph` and `box` are plain pointers into the component tree held by `wrapper`. The wrapper is
// declared after the network and so is destroyed before it, which the components need as they
// refer to its nodes.
struct EditPopup : public ::testing::Test
{
    void SetUp() override
    {
        t = std::make_unique<TestNetwork>();
        graph = new DspNetworkGraph (t->network.get());
        wrapper = std::make_unique<DspNetworkGraph::WrapperWithMenuBar> (graph);
        wrapper->setSize (900, 700);
        box = graph->findNodeComponent (t->node ("g1"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use `box`
        // without checking it again.
        ASSERT_NE (box, nullptr);
        t->network->getUndoManager()->clearUndoHistory();
    }

    std::unique_ptr<TestNetwork> t;
    DspNetworkGraph* graph = nullptr;
    std::unique_ptr<DspNetworkGraph::WrapperWithMenuBar> wrapper;
    NodeComponent* box = nullptr;
};

TEST_F (EditPopup, ButtonsSitInThirdsAboveTheNodeAndNetworkEditors)
{
    NodeEditPopup p (box);
    // The natural heights are read before any resize, because the last part of the test squeezes
    // both editors to 0. The expected positions are built from these two numbers.
    const int nodeHeight = p.nodeEditor.getHeight();
    const int networkHeight = p.networkEditor.getHeight();
    EXPECT_GT (nodeHeight, 0);
    EXPECT_GT (networkHeight, 0);
    EXPECT_EQ (p.getWidth(), 400);
    // 50 px of buttons and a 28 px title strip are added to the two editors. With editors of 75
    // and 100 px the popup would be 253 px high.
    EXPECT_EQ (p.getHeight(), 50 + nodeHeight + 28 + networkHeight);

    // The node's editor holds its rows without "ID" and "FactoryPath".
    for (auto* row : p.nodeEditor.p.properties)
        EXPECT_TRUE (row->getName() != "ID" && row->getName() != "FactoryPath") << row->getName();

    p.resized();
    // A third of 400 is 133, and a 32 px button centred in it starts at 50; the next thirds add
    // 133 each, giving 183 and 316. Vertically (50 - 32) / 2 is 9.
    EXPECT_EQ (p.wrapButton.getBounds(), juce::Rectangle<int> (50, 9, 32, 32));
    EXPECT_EQ (p.surroundButton.getBounds(), juce::Rectangle<int> (183, 9, 32, 32));
    EXPECT_EQ (p.exportButton.getBounds(), juce::Rectangle<int> (316, 9, 32, 32));
    EXPECT_EQ (p.nodeEditor.getBounds(), juce::Rectangle<int> (0, 50, 400, nodeHeight));
    EXPECT_EQ (p.titleArea, juce::Rectangle<float> (0.0f, (float) (50 + nodeHeight), 400.0f, 28.0f));
    EXPECT_EQ (p.networkEditor.getBounds(), juce::Rectangle<int> (0, 78 + nodeHeight, 400, networkHeight));

    // Lower than 50: the buttons centre in the whole height and the editors get nothing.
    p.setSize (300, 40);
    // A third of 300 is 100, so x is (100 - 32) / 2 = 34, and y is (40 - 32) / 2 = 4.
    EXPECT_EQ (p.wrapButton.getBounds(), juce::Rectangle<int> (34, 4, 32, 32));
    EXPECT_EQ (p.nodeEditor.getHeight(), 0);
    EXPECT_EQ (p.titleArea.getHeight(), 0.0f);
    EXPECT_EQ (p.networkEditor.getHeight(), 0);
}

TEST_F (EditPopup, MenusOfferOnlyWhatCanBeDone)
{
    NodeEditPopup p (box);
    const auto exportMenu = p.createMenu (NodeEditPopup::Export);
    // Exactly two entries can be chosen although three texts are looked for below, so at least one
    // of those texts belongs to an entry with id 0.
    EXPECT_EQ (idsOf (exportMenu), juce::Array<int> ({ 3, 4 }));
    EXPECT_TRUE (textsOf (exportMenu).contains ("Export as template"));
    EXPECT_TRUE (textsOf (exportMenu).contains ("Export Node"));
    EXPECT_TRUE (textsOf (exportMenu).contains ("Export as Base64 snippet"));

    const auto wrap = p.createMenu (NodeEditPopup::Wrap);
    const auto wrapIds = idsOf (wrap);
    EXPECT_TRUE (wrapIds.contains (11));
    EXPECT_TRUE (textsOf (wrap).contains ("Move into container"));
    EXPECT_TRUE (textsOf (wrap).contains ("Wrap into chain"));
    const auto paths = t->network->getAllNodePaths();
    // The check runs both ways: an id has to be in the menu when the network offers its container
    // path, and must be missing when it does not. A new wrap id needs an entry in getWrapPath and
    // in this list.
    for (int id : { 11, 12, 13, 14, 15, 16, 17, 18, NodeEditPopup::softBypassId, 20 })
        EXPECT_EQ (wrapIds.contains (id), paths.contains (DspNetworkGraph::getWrapPath (id))) << id;

    const auto surround = p.createMenu (NodeEditPopup::Surround);
    EXPECT_EQ (idsOf (surround), juce::Array<int> ({ 21, 22 }));
    EXPECT_EQ (textsOf (surround), juce::StringArray ({ "Surround with Node pair", "Surround with feedback", "Surround with M/S" }));
    EXPECT_TRUE (p.surroundButton.isVisible());
    EXPECT_TRUE (p.wrapButton.isVisible());
    EXPECT_TRUE (p.exportButton.isVisible());

    // The root has nothing to wrap.
    NodeEditPopup root (graph->findNodeComponent (t->network->getRootNode()));
    EXPECT_TRUE (idsOf (root.createMenu (NodeEditPopup::Wrap)).isEmpty());
    EXPECT_FALSE (root.wrapButton.isVisible());
    EXPECT_TRUE (idsOf (root.createMenu (NodeEditPopup::Surround)).isEmpty());
    EXPECT_FALSE (root.surroundButton.isVisible()) << "a button without entries is hidden";
}

TEST_F (EditPopup, KeysClickTheButtonsAndTheMenuIsShownAfterTheClick)
{
    NodeEditPopup p (box);
    juce::Array<int> shown;
    juce::Array<juce::Button*> at;
    // Stands in for the real menu and notes its first id, or -1 for an empty one, together with
    // the button. The callback for the chosen id is ignored, so no key press in this test changes
    // the network.
    p.showMenu = [&] (juce::PopupMenu& m, juce::Button& b, std::function<void (int)>) {
        shown.add (idsOf (m).isEmpty() ? -1 : idsOf (m).getFirst());
        at.add (&b);
    };

    struct Case { juce::juce_wchar key; juce::Button* button; int firstId; };
    const Case cases[] = { { 'w', &p.wrapButton, 11 }, { 'W', &p.wrapButton, 11 }, { 'e', &p.exportButton, 3 }, { 'E', &p.exportButton, 3 },
                           { 's', &p.surroundButton, 21 } };
    for (const auto& c : cases)
    {
        shown.clear();
        at.clear();
        EXPECT_TRUE (p.keyPressed (juce::KeyPress (c.key, {}, c.key)));
        // The click arrives through the message queue, so the menu is not there yet when
        // keyPressed returns. Both lists are cleared in each round, which makes a size of 1 mean
        // one menu per key.
        ASSERT_TRUE (quor::test::pumpUntil ([&] { return shown.size() == 1; }));
        EXPECT_EQ (shown[0], c.firstId);
        EXPECT_EQ (at[0], c.button);
    }

    // Keys that the popup does not use return false and stay free for other components. Tab is
    // taken by the popup, Shift+Tab is not.
    EXPECT_FALSE (p.keyPressed (juce::KeyPress ('o', {}, 'o')));
    EXPECT_FALSE (p.keyPressed (juce::KeyPress ('x', {}, 'x')));
    EXPECT_TRUE (p.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_FALSE (p.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
}

TEST_F (EditPopup, AChosenIdIsCarriedOutAndClosesThePopup)
{
    auto& vp = wrapper->getViewport();
    // The popup is handed to the viewport as its modal window. Once a result was carried out the
    // window is gone, so the old pointer is dropped and each later step makes a new popup.
    auto* popup = new NodeEditPopup (box);
    vp.setCurrentModalWindow (popup);
    ASSERT_EQ (vp.getCurrentModalWindow(), popup);

    // Dismissed: nothing happens, the popup stays.
    EXPECT_FALSE (popup->handleResult (0));
    EXPECT_EQ (vp.getCurrentModalWindow(), popup);
    EXPECT_FALSE (t->network->getUndoManager()->canUndo());

    {
        // The system clipboard is shared with other processes, so the lock is held from the write
        // to the read. Writing "before" first keeps a snippet left over from elsewhere from
        // passing the check.
        quor::test::ClipboardLock lock;
        juce::SystemClipboard::copyTextToClipboard ("before");
        EXPECT_TRUE (popup->handleResult (3));
        EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith ("NodeFlow"));
    }
    EXPECT_EQ (vp.getCurrentModalWindow(), nullptr);

    popup = new NodeEditPopup (graph->findNodeComponent (t->node ("g2")));
    vp.setCurrentModalWindow (popup);
    EXPECT_TRUE (popup->handleResult (11));
    EXPECT_EQ (vp.getCurrentModalWindow(), nullptr);
    // A ValueTree is a handle to shared data, so `nodes` follows the edits and undos below without
    // being fetched again. Index 2 is the place of g2 after pma and g1.
    const auto nodes = t->network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    EXPECT_EQ (nodes.getChild (2)[ids::FactoryPath].toString(), "container.chain");
    EXPECT_EQ (nodeIdsOf (nodes.getChild (2).getChildWithName (ids::Nodes)), juce::StringArray ({ "g2" }));
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (nodeIdsOf (nodes), juce::StringArray ({ "pma", "g1", "g2" }));

    // A surround puts its pair around the node (the canvas's command, as the node menu's).
    popup = new NodeEditPopup (graph->findNodeComponent (t->node ("g2")));
    vp.setCurrentModalWindow (popup);
    // 22 is the M/S entry. Its encoder takes index 2, which moves g2 to 3 and puts the decoder at
    // 4.
    EXPECT_TRUE (popup->handleResult (22));
    EXPECT_EQ (vp.getCurrentModalWindow(), nullptr);
    EXPECT_EQ (nodes.getChild (2)[ids::FactoryPath].toString(), "routing.ms_encode");
    EXPECT_EQ (nodes.getChild (3)[ids::ID].toString(), "g2");
    EXPECT_EQ (nodes.getChild (4)[ids::FactoryPath].toString(), "routing.ms_decode");
    // A single undo takes out both the encoder and the decoder, so the pair has to be inserted in
    // one transaction.
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (nodeIdsOf (nodes), juce::StringArray ({ "pma", "g1", "g2" }));
}

TEST_F (EditPopup, EditPropertiesOpensThePopupOrTheNetworkProperties)
{
    auto& vp = wrapper->getViewport();
    t->network->deselectAll();
    // The result tells whether a node was edited, not whether a window opened: with nothing
    // selected it is false, and the network's properties are shown all the same.
    EXPECT_FALSE (editNodeProperties (*graph)) << "no node was edited";
    auto* editor = dynamic_cast<PropertyEditor*> (vp.getCurrentModalWindow());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getName(), "Edit Network Properties");
    EXPECT_EQ (editor->getWidth(), 400);
    for (auto* row : editor->p.properties)
        EXPECT_TRUE (row->getName() != "ID" && row->getName() != "FactoryPath") << row->getName();
    // One row per property of the network's tree, less the two hidden ids where they exist. Six
    // properties with an ID but no FactoryPath would give five rows.
    EXPECT_EQ (editor->p.properties.size(), t->network->getValueTree().getNumProperties()
                                                - (t->network->getValueTree().hasProperty (ids::ID) ? 1 : 0)
                                                - (t->network->getValueTree().hasProperty (ids::FactoryPath) ? 1 : 0));
    // The modal window is cleared between the steps, so that each following check sees the window
    // opened by its own action.
    vp.setCurrentModalWindow (nullptr);

    t->network->addToSelection (t->node ("g1"), 0);
    ASSERT_TRUE (editNodeProperties (*graph));
    auto* popup = dynamic_cast<NodeEditPopup*> (vp.getCurrentModalWindow());
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->nodeComponent.getComponent(), box);
    vp.setCurrentModalWindow (nullptr);

    // The toolbar's "properties" button and the P key do the same.
    auto* button = wrapper->findButton ("properties");
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getTooltip(), "Show node properties [P]");
    EXPECT_TRUE (button->press());
    EXPECT_NE (dynamic_cast<NodeEditPopup*> (vp.getCurrentModalWindow()), nullptr);
    vp.setCurrentModalWindow (nullptr);
    t->network->deselectAll();
    // The key passes on the result of the action, so it returns false with an empty selection
    // although the network editor did open.
    EXPECT_FALSE (graph->keyPressed (juce::KeyPress ('p', {}, 'p')));
    EXPECT_NE (dynamic_cast<PropertyEditor*> (vp.getCurrentModalWindow()), nullptr);
}

} // namespace
} // namespace nodeflow::graphtest
