// The editors of send and receive nodes: their boxes show them, who pairs with whom, a drop
// connecting the receive to the send's cable ("Connection" sorted, no duplicates, undoable),
// the meter shown only while connected, the idle text, the drag check and disconnecting.
#include "NodeGraphTestNetwork.h"
#include "WidgetTestSupport.h"

#include "components/node_editors/CableEditors.h"
#include "components/node_graph/ContainerComponent.h"
#include "components/node_graph/NodeGraphRegistration.h"
#include "node_network/nodes/WrapperNode.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

namespace nodeflow::graphtest
{
namespace
{
using cable::dynamic_editor;

// Two nodes for each side, so same-side pairs can be tried as well. "rb" is listed ahead of "ra",
// so the "ra;rb" expected later is not the order of the nodes in the tree.
juce::ValueTree sendReceiveNetwork()
{
    return makeNetworkTree ("net", { makeNodeTree ("routing.send", "s"), makeNodeTree ("routing.send", "s2"),
                                     makeNodeTree ("routing.receive", "rb"), makeNodeTree ("routing.receive", "ra") });
}

// Holds one network and one editor per node, keyed by node id, built anew for each test.
struct CableEditors : public ::testing::Test
{
    // The checks sit here rather than in a constructor because ASSERT_* needs a function it can
    // return from; a fatal failure here also keeps the test body from running on missing editors.
    void SetUp() override
    {
        registerNodeGraphComponents();
        t = std::make_unique<TestNetwork> (sendReceiveNetwork());
        for (auto* id : { "s", "s2", "rb", "ra" })
        {
            auto* w = dynamic_cast<WrapperNode*> (t->node (id));
            ASSERT_NE (w, nullptr) << id;
            std::unique_ptr<juce::Component> c (w->createExtraComponent());
            auto* e = dynamic_cast<dynamic_editor*> (c.get());
            ASSERT_NE (e, nullptr) << id << " shows the cable editor";
            // The map takes over only after the cast has succeeded. If an assertion above returns
            // early, c still owns the component and deletes it.
            c.release();
            editors[id].reset (e);
        }
        // Building the network must leave nothing to undo, because the drop test counts its steps
        // back to an empty "Connection".
        t->network->getUndoManager()->clearUndoHistory();
    }

    // The id must be one set up above: operator[] would insert a null entry for an unknown id,
    // which is then dereferenced.
    dynamic_editor& e (const char* id) { return *editors[id]; }
    // Reads the node's property, not the editor's state, so undo and redo show here as well as
    // drops.
    juce::String connection (const char* id) { return t->node (id)->getNodePropertyValue ("Connection").toString(); }

    std::unique_ptr<TestNetwork> t;
    // Declared after t and therefore destroyed before it, so the editors go while their network
    // still exists.
    std::map<std::string, std::unique_ptr<dynamic_editor>> editors;
};

TEST_F (CableEditors, EditorsPairSendWithReceiveOnlyAndTellTheGraphWhereTheirCableStarts)
{
    EXPECT_EQ (e ("s").getWidth(), 100);
    EXPECT_EQ (e ("s").getHeight(), 18);
    EXPECT_TRUE (e ("s").isOnSend());
    EXPECT_FALSE (e ("ra").isOnSend());
    // The x offsets mirror each other, positive on a send and negative on a receive, matching the
    // end at which the icon sits.
    EXPECT_EQ ((float) e ("s").getProperties()["circleOffsetX"], 41.0f);
    EXPECT_EQ ((float) e ("ra").getProperties()["circleOffsetX"], -41.0f);
    EXPECT_EQ ((float) e ("ra").getProperties()["circleOffsetY"], -11.5f);
    EXPECT_GT (e ("s").getIconArea().getX(), 50.0f) << "the icon at the right end of a send";
    EXPECT_LT (e ("ra").getIconArea().getX(), 10.0f) << "at the left end of a receive";

    // The mixed pair is tried in both directions, as either side can be the drop target.
    const struct { const char* a; const char* b; bool partners; } cases[] = {
        { "s", "ra", true }, { "ra", "s", true }, { "s", "s2", false }, { "ra", "rb", false }, { "s", "s", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (dynamic_editor::isValidPartner (e (c.a), &e (c.b)), c.partners) << c.a << " / " << c.b;

    juce::Label notAnEditor;
    EXPECT_FALSE (dynamic_editor::isValidPartner (e ("s"), &notAnEditor));
    // A refused pair must also leave the property untouched, hence the check on "Connection" after
    // it.
    EXPECT_FALSE (dynamic_editor::connectPair (e ("s"), e ("s2")));
    EXPECT_EQ (connection ("s"), "");
}

TEST_F (CableEditors, ADropConnectsTheReceiveSortedWithoutDuplicatesAsOneUndoStep)
{
    EXPECT_FALSE (e ("s").meter.isVisible());
    EXPECT_EQ (e ("s").getIdleText(), "Drag to receive");
    EXPECT_EQ (e ("ra").getIdleText(), "Drag to send");

    // The idle text is drawn between the outline's ends while unconnected.
    {
        // Counts pixels in a 55 x 12 area inside the box, 660 in all; more than 20 must have an
        // alpha above 100.
        const auto img = quor::test::paintToImage (e ("s"));
        int bright = 0;
        for (int y = 3; y < 15; ++y)
            for (int x = 20; x < 75; ++x)
                bright += img.getPixelAt (x, y).getAlpha() > 100 ? 1 : 0;
        EXPECT_GT (bright, 20);
    }

    // A receive dropped onto the send, the reverse for a second one, the first again.
    juce::DragAndDropTarget::SourceDetails fromRa ("cable", &e ("ra"), {});
    ASSERT_TRUE (e ("s").isInterestedInDragSource (fromRa));
    EXPECT_FALSE (e ("s2").isInterestedInDragSource ({ "cable", &e ("s"), {} }));
    // No itemDragExit follows this call, so the drop itself has to clear dragOver.
    e ("s").itemDragEnter (fromRa);
    EXPECT_TRUE (e ("s").dragOver);
    EXPECT_FALSE (e ("s").dragFailed) << "unprepared specs do not fail";
    e ("s").itemDropped (fromRa);
    EXPECT_FALSE (e ("s").dragOver);
    EXPECT_EQ (connection ("s"), "ra");
    EXPECT_TRUE (e ("s").meter.isVisible());
    EXPECT_TRUE (e ("ra").meter.isVisible());
    EXPECT_TRUE (e ("ra").getReceive()->isConnected());

    // Undo works by transaction, so a new one before each further drop keeps the steps apart.
    t->network->getUndoManager()->beginNewTransaction();
    // The receive is the drop target here, yet the connection is still stored in the send's
    // property.
    e ("rb").itemDropped ({ "cable", &e ("s"), {} });
    EXPECT_EQ (connection ("s"), "ra;rb") << "sorted";
    t->network->getUndoManager()->beginNewTransaction();
    e ("s").itemDropped (fromRa);
    EXPECT_EQ (connection ("s"), "ra;rb") << "no duplicates";

    // The third drop changed nothing, so the first undo already removes "rb": "ra;rb" becomes
    // "ra", then empty, and the redo brings back "ra".
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (connection ("s"), "ra") << "each drop one step, the repeated one none";
    ASSERT_TRUE (t->network->getUndoManager()->undo());
    EXPECT_EQ (connection ("s"), "");
    ASSERT_TRUE (t->network->getUndoManager()->redo());
    EXPECT_EQ (connection ("s"), "ra");
    // After a redo the receive may reconnect only once messages are handled, so this waits instead
    // of checking at once.
    ASSERT_TRUE (quor::test::pumpUntil ([&] { return e ("ra").getReceive()->isConnected(); }));

    // A right click on a connected receive disconnects it.
    const juce::MouseEvent right (juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, &e ("ra"), &e ("ra"), juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    // Only "ra" is connected after the redo, so removing it leaves the property empty.
    e ("ra").mouseDown (right);
    EXPECT_FALSE (e ("ra").getReceive()->isConnected());
    EXPECT_EQ (connection ("s"), "");
    EXPECT_FALSE (e ("ra").meter.isVisible());
}

TEST_F (CableEditors, TheDragCheckFailsOnMismatchedSpecs)
{
    // Each failing row differs from the first in a single value, so the expected code can have
    // only one cause. The block size is 512 on both sides throughout.
    const struct { int sendChannels; double sendRate; int receiveChannels; double receiveRate; Error::ErrorCode expected; } cases[] = {
        { 2, 44100.0, 2, 44100.0, Error::OK },
        { 2, 44100.0, 1, 44100.0, Error::ChannelMismatch },
        { 2, 44100.0, 2, 48000.0, Error::SampleRateMismatch },
    };

    for (const auto& c : cases)
    {
        // The specs are written straight into the two node objects, so no processing has to be
        // prepared.
        e ("s").getSend()->cable.ownSpecs = { c.sendRate, 512, c.sendChannels };
        e ("ra").getReceive()->specs = { c.receiveRate, 512, c.receiveChannels };
        EXPECT_EQ (e ("s").getDragCheckResult (e ("ra")).code, c.expected);
        e ("s").itemDragEnter ({ "cable", &e ("ra"), {} });
        EXPECT_EQ (e ("s").dragFailed, c.expected != Error::OK);
        // Leaving without a drop connects nothing and clears dragOver, so the next row starts from
        // the same state.
        e ("s").itemDragExit ({ "cable", &e ("ra"), {} });
        EXPECT_FALSE (e ("s").dragOver);
    }
}

} // namespace
} // namespace nodeflow::graphtest
