/*
 * Checks how send and receive nodes find each other through a list of ids and how audio travels
 * over the cable between them. A send writes its block into a ring buffer and a receive adds the
 * samples from there, scaled by its feedback, so their order in the chain decides whether this
 * delays the signal or doubles it. Connections are settled when the network is prepared, which is
 * why tests call prepare again after changing the nodes. Loops are compared with a scipy filter,
 * and the ring is also written to directly.
 */
#include "LocalRoutingFixture.h"

#include "node_network/routing/SendReceive.h"

using namespace nodeflow;
using namespace nodeflow::localrouting_test;

namespace sendreceive_test
{
using Receive = routing::receive<cable::dynamic>;
using Send = routing::send<cable::dynamic>;

struct SendReceive : public RoutingFixture
{
    Receive& receiveOf (const juce::String& id) { return objectOf<Receive> (node (id)); }
    Send& sendOf (const juce::String& id) { return objectOf<Send> (node (id)); }

    static juce::ValueTree sendTree (const juce::String& id, const juce::String& connection)
    {
        // The connection is a list of receive ids separated by semicolons; the node that holds it
        // is the sender.
        return routingTree ("send", id, { { "Connection", connection } });
    }

    static juce::ValueTree receiveTree (const juce::String& id, double feedback)
    {
        return routingTree ("receive", id, {}, { { "Feedback", feedback } });
    }

    /** Runs an impulse train (first values given) through the network in blocks and
        compares both channels with y[n] = x[n] + g y[n - delay] from scipy. */
    void expectFeedbackLoop (int blockSize, int delay, int length)
    {
        // Kept as strings so that the script gets exactly the same digits as the network. After
        // these five values the input is silent, and the rest of the output is the decaying loop.
        const juce::StringArray x { "1.0", "-0.5", "0.25", "0.0", "0.75" };
        std::vector<float> input ((size_t) length, 0.0f);

        for (int i = 0; i < x.size(); ++i)
            input[(size_t) i] = x[i].getFloatValue();

        const auto out = run ({ input, input }, blockSize);

        // The gain g is fixed at 0.5 here, so callers have to build their receive with a feedback
        // of 0.5 too.
        juce::StringArray args { "0.5", juce::String (delay), juce::String (length) };
        args.addArray (x);
        const auto expected = runReference ("feedback_lfilter.py", args);
        // Guards the indexing below in case the script prints an error or too few lines.
        ASSERT_EQ (expected.size(), length);

        for (int i = 0; i < length; ++i)
        {
            EXPECT_NEAR (out[0][(size_t) i], expected[i].getDoubleValue(), 1e-6) << i;
            EXPECT_NEAR (out[1][(size_t) i], expected[i].getDoubleValue(), 1e-6) << i;
        }
    }
};
} // namespace sendreceive_test

using namespace sendreceive_test;

TEST_F (SendReceive, AReceiveBeforeItsSendFeedsBackTheLastBlock)
{
    build (makeNetworkTree ("net", { receiveTree ("r", 0.5), sendTree ("s", "r") }));
    prepare (44100.0, 8);
    ASSERT_TRUE (receiveOf ("r").isConnected());
    // The receive runs before the send has written the current block, so it reads the one before:
    // the delay is one block of 8. The 1.0 at sample 0 returns as 0.5 at sample 8 and as 0.25 at
    // sample 16.
    expectFeedbackLoop (8, 8, 64);
}

TEST_F (SendReceive, InSingleSampleFramesTheLoopIsOneSampleLong)
{
    // frame2_block: per-sample processing of both channels.
    auto frame = makeNodeTree ("container.frame2_block", "frame", { receiveTree ("r", 0.5), sendTree ("s", "r") });
    build (makeNetworkTree ("net", { frame }));
    prepare (44100.0, 16);

    ASSERT_TRUE (sendOf ("s").cable.isFrameMode());
    EXPECT_FALSE (sendOf ("s").cable.hasBlockBuffer());
    // With a delay of one sample the loop acts within the block: outputs start with 1.0, then -0.5
    // + 0.5 = 0.0, 0.25, 0.125 and 0.75 + 0.0625 = 0.8125.
    expectFeedbackLoop (16, 1, 48);
}

TEST_F (SendReceive, EveryReceiveReadsTheSamplesEndingAtTheWritePosition)
{
    // Two receives after the send, blocks shorter than prepared: each adds the current block.
    build (makeNetworkTree ("net", { sendTree ("s", "a;b"), receiveTree ("a", 1.0), receiveTree ("b", 1.0) }));
    prepare (44100.0, 16);

    std::vector<float> x (23);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.01f * (float) (i + 1);

    // Blocks of 5 make 23 samples end in a block of 3, so the read position must follow the actual
    // block length and not the prepared 16.
    const auto out = run ({ x, x }, 5);

    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (out[0][i], 3.0f * x[i], 1e-6) << i;
}

TEST_F (SendReceive, ListedReceivesConnectWhenTheyExistAndConnectingIsUndoable)
{
    // "r2" is listed but does not exist yet; the missing node must not keep "r1" from connecting.
    build (makeNetworkTree ("net", { sendTree ("s", "r2;r1"), receiveTree ("r1", 1.0) }));
    prepare (44100.0, 8);
    EXPECT_TRUE (receiveOf ("r1").isConnected());

    // The second receive appears later and is connected at the next prepare.
    network->createAndAdd ("routing.receive", "r2", network->getNodeWithId ("net"));
    ASSERT_NE (node ("r2"), nullptr);
    EXPECT_FALSE (receiveOf ("r2").isConnected());
    prepare (48000.0, 8);
    EXPECT_TRUE (receiveOf ("r2").isConnected());
    EXPECT_EQ (network->getNumPostInitFunctions(), 0);

    // A new receive: connect adds its id in sorted order, as one undoable step.
    network->setUndoEnabled (true);
    network->createAndAdd ("routing.receive", "a0", network->getNodeWithId ("net"));
    auto* um = network->getUndoManager();
    // Starts a new step so that the undo below takes back the connection alone and not the
    // creation of "a0".
    um->beginNewTransaction();
    sendOf ("s").cable.connect (receiveOf ("a0"), true);
    EXPECT_EQ (node ("s")->getNodePropertyValue ("Connection").toString(), "a0;r1;r2");
    EXPECT_TRUE (receiveOf ("a0").isConnected());

    um->undo();
    // The undo leaves the sorted form, not the "r2;r1" the network was built with.
    EXPECT_EQ (node ("s")->getNodePropertyValue ("Connection").toString(), "r1;r2");

    // Disconnecting removes it again.
    sendOf ("s").cable.connect (receiveOf ("r1"), false);
    EXPECT_FALSE (receiveOf ("r1").isConnected());
    EXPECT_FALSE (node ("s")->getNodePropertyValue ("Connection").toString().contains ("r1"));
}

TEST_F (SendReceive, DifferentChannelCountsRaiseAMismatchAtTheNextPrepare)
{
    // A multi container splits the channels among its children: with two of them "r" sees one
    // channel, while the send outside sees two.
    auto multi = makeNodeTree ("container.multi", "split", { receiveTree ("r", 1.0), makeGainTree ("g", 1.0) });
    build (makeNetworkTree ("net", { sendTree ("s", "r"), multi }));
    prepare (44100.0, 8);

    const auto e = network->getErrorRegistry().getError (node ("s"));
    EXPECT_EQ (e.code, (uint32_t) Error::ChannelMismatch);
    EXPECT_EQ (e.expected, 2);
    EXPECT_EQ (e.actual, 1);
    EXPECT_TRUE (Error::getErrorMessage (e).contains ("Channel amount mismatch"));

    // Once the specs agree (both mono), the error goes at the next prepare.
    network->getNodeWithId ("split")->getValueTree().getChildWithName (PropertyIds::Nodes).removeChild (1, nullptr);
    prepare (44100.0, 8, 1);
    EXPECT_EQ (network->getErrorRegistry().getError (node ("s")).code, (uint32_t) Error::OK);
}

TEST_F (SendReceive, AReceiveOutlivesItsDeletedSender)
{
    build (makeNetworkTree ("net", { sendTree ("s", "r"), receiveTree ("r", 1.0) }));
    prepare (44100.0, 8);
    ASSERT_TRUE (receiveOf ("r").isConnected());

    auto root = network->getNodeWithId ("net")->getValueTree().getChildWithName (PropertyIds::Nodes);
    root.removeChild (0, nullptr);
    // Taking the node out of the tree and deleting the object are two steps; the connection is
    // checked once the sender is really gone.
    network->deleteIfUnused ("s");
    ASSERT_EQ (node ("s"), nullptr);

    EXPECT_FALSE (receiveOf ("r").isConnected());

    std::vector<float> x (8, 0.5f);
    const auto out = run ({ x, x }, 8);
    // Without a sender the receive adds nothing, even at full feedback, so the output equals the
    // input exactly.
    EXPECT_EQ (out[0], x);
}

TEST_F (SendReceive, HugeAndUnknownConnectionListsStayBounded)
{
    juce::StringArray ids;

    for (int i = 0; i < 100000; ++i)
        ids.add ("nobody" + juce::String (i));

    ids.add ("r");
    build (makeNetworkTree ("net", { sendTree ("s", ids.joinIntoString (";")), receiveTree ("r", 1.0) }));
    prepare (44100.0, 8);

    // Only the first ids that a network could hold count; "r" is past them.
    EXPECT_FALSE (receiveOf ("r").isConnected());
    // Ids without a node are not errors, however many there are.
    EXPECT_EQ (network->getErrorRegistry().getNumErrors(), 0);

    // Empty entries, spaces around an id and unknown names are skipped, so "r" is still found.
    node ("s")->setNodePropertyValue ("Connection", ";; r ;;unknown;");
    prepare (44100.0, 8);
    EXPECT_TRUE (receiveOf ("r").isConnected());
}

TEST_F (SendReceive, ASendBlockPastTheRingsEndWrapsOnceAtItsLength)
{
    build (makeNetworkTree ("net", { sendTree ("s", "r"), receiveTree ("r", 1.0) }));
    prepare (44100.0, 16, 1);
    auto& cable = sendOf ("s").cable;
    ASSERT_EQ (cable.getChannel (0).numSamples, 16);

    auto write = [&cable] (float first, int n) {
        std::vector<float> x ((size_t) n);

        // Ramps with different starting values make a ring slot tell which write filled it and
        // with which sample.
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = first + (float) i;

        float* channel = x.data();
        ProcessBlockData d;
        d.data = &channel;
        d.numChannels = 1;
        d.numSamples = n;
        cable.write (d);
    };

    write (100.0f, 5);
    write (200.0f, 5);
    // The position is the next slot to write: 5 + 5 = 10, with 100 to 104 in slots 0 to 4 and 200
    // to 204 in slots 5 to 9.
    EXPECT_EQ (cable.ringPosition, 10);

    write (300.0f, 10); // 6 samples up to the end, the other 4 from the start
    EXPECT_EQ (cable.ringPosition, 4);

    const float* ring = cable.getChannel (0).data;
    // Slots 0 to 3 hold the wrapped end of the third write, 306 to 309. Slot 4 still has 104 from
    // the first, slots 5 to 9 keep the second, and 300 to 305 fill the ring up to its end.
    const std::vector<float> expected { 306, 307, 308, 309, 104, 200, 201, 202, 203, 204, 300, 301, 302, 303, 304, 305 };
    EXPECT_EQ (std::vector<float> (ring, ring + 16), expected);

    write (400.0f, 12); // up to 16 exactly: the position wraps to 0, not beyond
    EXPECT_EQ (cable.ringPosition, 0);
}
