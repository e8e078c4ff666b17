// The create-node popup near the node cap: nodes deleted (and kept for undo) leave room, so a
// node added after many paste-and-delete rounds is made and gets its box; at the cap of live
// nodes the popup says why and the tree stays as it was.
#include "NodeGraphTestNetwork.h"

#include "components/node_graph/DspNetworkGraph.h"
#include "components/node_graph/KeyboardPopup.h"
#include "quor_test/ClipboardLock.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
TEST (NodeGraphNodeCap, AfterFiveHundredDuplicateDeleteRoundsAPopupNodeIsMadeWithItsBox)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");

    // 3,700 live gains, as a big project has them.
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < 3700; ++i)
        gains.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    TestNetwork t (makeNetworkTree ("net", gains));
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    auto* um = t.network->getUndoManager();

    // Duplicate a gain and delete the copy, 500 times (the copies stay listed for undo; the ids
    // are chosen here: the network's unique-id search is not what this checks).
    for (int round = 0; round < 500; ++round)
    {
        auto copy = makeNodeTree ("core.gain", "d" + juce::String (round));
        nodes.appendChild (copy, um);
        nodes.removeChild (copy, um);
    }

    DspNetworkGraph graph (t.network.get());
    KeyboardPopup popup (*t.network, t.network->getRootNode(), 0);
    popup.setSearchText ("core.gain");
    const auto added = popup.insertSelected();
    ASSERT_TRUE (added.isValid()) << popup.getCreationError();
    EXPECT_TRUE (popup.getCreationError().isEmpty());

    auto* made = t.network->getNodeWithId (added[ids::ID].toString());
    ASSERT_NE (made, nullptr) << "the added node exists as an object";
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return graph.findNodeComponent (made) != nullptr; }, 20000))
        << "and as a box on the canvas";
}

TEST (NodeGraphNodeCap, AtTheCapThePopupSaysWhyAndLeavesTheTree)
{
    quor::test::ClipboardLock lock;
    juce::SystemClipboard::copyTextToClipboard ("");
    juce::Array<juce::ValueTree> gains;

    for (int i = 0; i < DspNetwork::maxNumNodes; ++i)
        gains.add (makeNodeTree ("core.gain", "g" + juce::String (i)));

    TestNetwork t (makeNetworkTree ("net", gains));
    auto nodes = t.network->getRootNode()->getValueTree().getChildWithName (ids::Nodes);
    ASSERT_EQ (nodes.getNumChildren(), DspNetwork::maxNumNodes);

    KeyboardPopup popup (*t.network, t.network->getRootNode(), 0);
    popup.setSearchText ("core.gain");
    EXPECT_FALSE (popup.insertSelected().isValid());
    EXPECT_EQ (popup.getCreationError(), "The network has 4096 nodes; no more can be created");
    EXPECT_EQ (nodes.getNumChildren(), DspNetwork::maxNumNodes) << "the tree is unchanged";
}
} // namespace
} // namespace nodeflow::graphtest
