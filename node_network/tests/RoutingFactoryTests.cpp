/*
 * Builds small networks from value trees and checks the routing nodes: their listings,
 * descriptions and voice counts, mid/side coding, and the dynamic matrix. A test first calls
 * build, then prepare where audio follows, and after that finds nodes by id and drives them one by
 * one or through the network. Matrix edits go through getMatrix, while the audio reads a separate
 * published map, so several tests check both sides. Expected values come from hand arithmetic, the
 * sox program or a reference script. The last matrix test edits from a second thread while blocks
 * are processed.
 */
#include "LocalRoutingFixture.h"

#include "nodeflow/core/NodePropertyRegistry.h"
#include "node_network/nodes/ModulationSourceNode.h"
#include "node_network/routing/DynamicMatrix.h"
#include "node_network/routing/GlobalRoutingNodes.h"
#include "node_network/routing/MidSide.h"
#include "node_network/routing/RoutingFactory.h"
#include "node_network/routing/Selector.h"
#include "tools/valuetree/ValueConversions.h"
#include "quor_test/AllocationCounter.h"
#include "quor_test/ExternalProgram.h"

#include <atomic>
#include <thread>

using namespace nodeflow;
using namespace nodeflow::localrouting_test;

namespace routingfamily_test
{
/** The routing factory with its polyphonic list in view. */
struct VisibleFactory : public routing::Factory
{
    using routing::Factory::Factory;

    // Reads the inherited polyNodes in their stored order. The ids come without the "routing."
    // prefix that getModuleList puts in front, which is why the two lists are compared in
    // different forms.
    juce::StringArray getPolyIds() const
    {
        juce::StringArray ids;

        for (const auto& item : polyNodes)
            ids.add (item.id.toString());

        return ids;
    }
};

struct RoutingFamily : public RoutingFixture {};
struct RoutingMatrix : public RoutingFixture
{
    routing::dynamic_matrix& matrixOf (const juce::String& id) { return objectOf<routing::dynamic_matrix> (node (id)); }

    // The outer index is the channel and the inner one the sample, so the data pointer of an inner
    // vector can serve directly as a channel pointer. Being static, it can also be called from a
    // test of the other fixture, as the mid/side test does.
    static std::vector<std::vector<float>> block (int numChannels, int numSamples)
    {
        std::vector<std::vector<float>> audio ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                audio[(size_t) c][(size_t) i] = NetworkFixture::input (c, i);

        return audio;
    }
};
} // namespace routingfamily_test

using namespace routingfamily_test;

TEST_F (RoutingFamily, ListsFourteenIdsInOrderAndFourPolyphonicVariants)
{
    build (makeNetworkTree ("net"));
    VisibleFactory f (network.get());

    // Both comparisons below are between whole string arrays, so position counts: registering a
    // node at another place in the factory fails the test just as a missing id does.
    const juce::StringArray expected { "matrix", "send", "receive", "ms_encode", "ms_decode", "public_mod", "selector",
                                       "global_send", "global_receive", "global_cable", "local_cable",
                                       "local_cable_unscaled", "event_data_reader", "event_data_writer" };
    juce::StringArray paths;

    for (const auto& id : expected)
        paths.add ("routing." + id);

    EXPECT_EQ (f.getModuleList(), paths);
    EXPECT_EQ (f.getPolyIds(), juce::StringArray ({ "selector", "global_receive", "event_data_reader", "event_data_writer" }));
    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("IsPublicMod", "public_mod"));
}

TEST_F (RoutingFamily, NodesCarryTheirDescriptionsAndVoiceCounts)
{
    struct Case { const char* kind; const char* description; };
    const Case cases[] = {
        { "send", "" },
        { "local_cable", "" },
        { "local_cable_unscaled", "" },
        { "receive", "A signal target for a send node with adjustable feedback" },
        { "matrix", "A dynamic routing matrix for any arbitrary channel routing" },
        { "ms_encode", "A MS encoder (`L-R -> M-S`)" },
        { "public_mod", "Creates a modulation signal slot in the compiled node / nested network" },
    };

    juce::Array<juce::ValueTree> children;

    // The kind doubles as the node id, so the loop after the build can look up a node by its kind.
    // Two cases of the same kind would therefore collide.
    for (const auto& c : cases)
        children.add (routingTree (c.kind, c.kind));

    build (makeNetworkTree ("net", children));

    for (const auto& c : cases)
    {
        auto* n = node (c.kind);
        // Stops the test before a null node is dereferenced, and names the kind that could not be
        // created.
        ASSERT_NE (n, nullptr) << c.kind;
        EXPECT_EQ (n->getKindDescription(), juce::String (c.description)) << c.kind;
    }

    // The selector: 256 voices in a polyphonic network, one voice otherwise.
    build (makeNetworkTree ("poly", { routingTree ("selector", "s") }), true);
    ASSERT_NE (node ("s"), nullptr);
    EXPECT_TRUE (node ("s")->isPolyphonic());
    // The voice count is a template argument, so the type asked for must match the network: a
    // polyphonic one holds selector<256>. The range of channelIndex then has one entry per voice.
    auto& voices = objectOf<routing::selector<256>> (node ("s")).channelIndex;
    EXPECT_EQ (std::distance (voices.begin(), voices.end()), 256);

    build (makeNetworkTree ("mono", { routingTree ("selector", "s") }));
    // The node is looked up again because the id "s" now belongs to the newly built network. The
    // same kind is monophonic here, although the registry lists it as able to be polyphonic.
    EXPECT_FALSE (node ("s")->isPolyphonic());
    EXPECT_TRUE (NodePropertyRegistry::get()->isNodeIdListed ("IsPolyphonic", "selector"));
}

TEST_F (RoutingFamily, TheGlobalNodesAreTheirOwnClassesWithTheirListings)
{
    build (makeNetworkTree ("net", { routingTree ("global_send", "s"), routingTree ("global_receive", "r"),
                                     routingTree ("global_cable", "k") }));

    // The dynamic casts check the class itself and not just the id, so a generic wrapper node
    // created under the same path would give null here.
    auto* send = dynamic_cast<routing::GlobalSendNode*> (node ("s"));
    ASSERT_NE (send, nullptr);
    EXPECT_EQ (send->getKindDescription(), "Send the signal anywhere in QUOR!");
    // GlobalReceiveNode<1> and GlobalReceiveNode<256> are unrelated types to a dynamic_cast, so
    // this also proves the voice count of the monophonic network.
    EXPECT_NE (dynamic_cast<routing::GlobalReceiveNode<1>*> (node ("r")), nullptr);

    // The cable node is a modulation source with one output and the "Value" parameter.
    auto* cable = dynamic_cast<routing::GlobalCableNode*> (node ("k"));
    ASSERT_NE (cable, nullptr);
    EXPECT_NE (dynamic_cast<ModulationSourceNode*> (node ("k")), nullptr);
    ASSERT_EQ (cable->getNumParameters(), 1);
    EXPECT_EQ (cable->getParameterFromIndex (0)->getId(), "Value");

    auto registry = NodePropertyRegistry::get();
    EXPECT_TRUE (registry->isNodeIdListed ("UncompileableNode", "global_send"));
    EXPECT_TRUE (registry->isNodeIdListed ("UncompileableNode", "global_receive"));
    EXPECT_TRUE (registry->isNodeIdListed ("IsControlNode", "global_cable"));
    EXPECT_TRUE (registry->isNodeIdListed ("IsFixRuntimeTarget", "global_cable"));

    // A polyphonic network gets the 256-voice receive node.
    build (makeNetworkTree ("poly", { routingTree ("global_receive", "r") }), true);
    EXPECT_NE (dynamic_cast<routing::GlobalReceiveNode<256>*> (node ("r")), nullptr);
    EXPECT_TRUE (node ("r")->isPolyphonic());
}

TEST_F (RoutingFamily, MidSideCodesAPairAndLeavesOtherWidthsAlone)
{
    build (makeNetworkTree ("net", { routingTree ("ms_encode", "enc"), routingTree ("ms_decode", "dec") }));
    prepare (44100.0, 4);

    // Two samples of one constant pair. Encoding gives mid (1.0 + 0.5) / 2 = 0.75 and side (1.0 -
    // 0.5) / 2 = 0.25; decoding gives 0.75 + 0.25 = 1.0 and 0.75 - 0.25 = 0.5.
    std::vector<float> l { 1.0f, 1.0f }, r { 0.5f, 0.5f };
    float* channels[] = { l.data(), r.data() };
    ProcessBlockData d;
    d.data = channels;
    d.numChannels = 2;
    d.numSamples = 2;

    // The nodes work in place: the channel pointers lead to l and r, so afterwards l holds mid and
    // r holds side. The decoder call below depends on finding them there.
    node ("enc")->process (d);
    EXPECT_FLOAT_EQ (l[0], 0.75f);
    EXPECT_FLOAT_EQ (r[0], 0.25f);

    node ("dec")->process (d);
    EXPECT_FLOAT_EQ (l[1], 1.0f);
    EXPECT_FLOAT_EQ (r[1], 0.5f);

    // Frames enter through their own method, so the same pair is sent once more to show that both
    // paths share one formula.
    float frame[2] = { 1.0f, 0.5f };
    node ("enc")->processStereoFrame (frame);
    EXPECT_FLOAT_EQ (frame[0], 0.75f);
    EXPECT_FLOAT_EQ (frame[1], 0.25f);

    // One, three and four channels pass both coders unchanged.
    for (const int numChannels : { 1, 3, 4 })
    {
        for (const char* id : { "enc", "dec" })
        {
            auto audio = RoutingMatrix::block (numChannels, 8);
            // Processing overwrites the audio, so the copy has to be taken before the call.
            const auto before = audio;
            std::vector<float*> pointers;

            for (auto& ch : audio)
                pointers.push_back (ch.data());

            // The block description is reused from the stereo case, so pointer, channel count and
            // length must all be set again; otherwise it would still describe l and r.
            d.data = pointers.data();
            d.numChannels = numChannels;
            d.numSamples = 8;
            node (id)->process (d);
            // The vectors are compared exactly, so even a gain that differs from one by a rounding
            // step would fail.
            EXPECT_EQ (audio, before) << id << " " << numChannels;
        }
    }
}

TEST_F (RoutingFamily, MidSideEncodingEqualsSoxAndDecodingRestoresTheInputExactly)
{
    build (makeNetworkTree ("net", { routingTree ("ms_encode", "enc"), routingTree ("ms_decode", "dec") }));
    constexpr int n = 4096;
    prepare (44100.0, n);

    // Multiples of 1/4096 within +-0.9: their sums and halves are exact in float, so the
    // round trip must give the input back bit for bit.
    juce::Random random (60);
    // nextInt (7373) yields 0 to 7372, so less 3686 the numerator runs from -3686 to 3686, and
    // 3686 / 4096 is just under 0.9. The fixed seed repeats the same signal in every run.
    std::vector<float> l (n), r (n);

    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = (float) (random.nextInt (7373) - 3686) / 4096.0f;
        r[(size_t) i] = (float) (random.nextInt (7373) - 3686) / 4096.0f;
    }

    // Kept because the encoder overwrites l and r, while the input is needed twice more: as the
    // source for sox and as the target of the round trip.
    const auto inL = l, inR = r;
    float* channels[] = { l.data(), r.data() };
    ProcessBlockData d;
    d.data = channels;
    d.numChannels = 2;
    d.numSamples = n;
    node ("enc")->process (d);
    // Kept as well, since the decoder later turns l and r back into left and right.
    const auto midL = l, sideR = r;

    // sox mixes the interleaved float pair: mid = 0.5 L + 0.5 R, side = 0.5 L - 0.5 R.
    const juce::TemporaryFile in (".f32"), out (".f32");
    {
        // The inner scope destroys the stream before sox starts, which flushes the buffered
        // samples and closes the file. Without it sox could read a truncated input.
        juce::FileOutputStream os (in.getFile());

        for (int i = 0; i < n; ++i)
        {
            os.writeFloat (inL[(size_t) i]);
            os.writeFloat (inR[(size_t) i]);
        }
    }

    juce::String output;
    // Raw f32 has no header, so sample rate and channel count have to be given for the input. Each
    // remix argument builds one output channel: "1v0.5,2v-0.5" takes half of channel 1 minus half
    // of channel 2.
    ASSERT_EQ (quor::test::runProgram ({ "sox", "-t", "f32", "-r", "44100", "-c", "2", in.getFile().getFullPathName(), "-t", "f32",
                                         out.getFile().getFullPathName(), "remix", "1v0.5,2v0.5", "1v0.5,2v-0.5" },
                                       &output, 60000),
               0)
        << output;

    juce::MemoryBlock data;
    ASSERT_TRUE (out.getFile().loadFileAsData (data));
    // The loop below indexes up to 2 * n - 1, so the size is checked first: 4096 pairs of 4-byte
    // floats are 32768 bytes.
    ASSERT_EQ (data.getSize(), sizeof (float) * 2 * (size_t) n);
    const auto* sox = static_cast<const float*> (data.getData());

    for (int i = 0; i < n; ++i)
    {
        // The output is interleaved, with mid at 2 * i and side at 2 * i + 1. A tolerance is
        // needed because sox holds its samples as 32-bit integers internally and so rounds the
        // values.
        ASSERT_NEAR (midL[(size_t) i], sox[2 * i], 1.0e-6) << i;
        ASSERT_NEAR (sideR[(size_t) i], sox[2 * i + 1], 1.0e-6) << i;
    }

    node ("dec")->process (d);
    // Exact on purpose. For L = 3686/4096 and R = 1/4096 the encoder gives 3687/8192 and
    // 3685/8192; their sum is 7372/8192 = 3686/4096 and their difference 2/8192 = 1/4096, with no
    // rounding on the way.
    EXPECT_EQ (l, inL);
    EXPECT_EQ (r, inR);
}

//==============================================================================
TEST_F (RoutingMatrix, AFreshMatrixIsSilentAndRoutesWhatIsConnected)
{
    build (makeNetworkTree ("net", { routingTree ("matrix", "m") }));
    prepare (44100.0, 16);

    // Without connections the node writes silence and does not pass its input, so the first sound
    // has to come from a connection.
    for (const auto& ch : run (block (2, 16), 16))
        for (auto v : ch)
            EXPECT_EQ (v, 0.0f);

    auto& matrix = matrixOf ("m").getMatrix();
    // Arguments are source, then destination. Source 0 goes to destination 0 and, by its send,
    // also to destination 1, where it meets source 1; so output 0 is a plain copy and output 1 a
    // sum.
    matrix.addConnection (0, 0);
    matrix.addSendConnection (0, 1);
    matrix.addConnection (1, 1);

    const auto in = block (2, 16);
    const auto out = run (in, 16);

    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FLOAT_EQ (out[0][(size_t) i], in[0][(size_t) i]);
        EXPECT_FLOAT_EQ (out[1][(size_t) i], in[0][(size_t) i] + in[1][(size_t) i]);
    }

    // The frames follow the same map.
    float frame[2] = { 0.25f, 0.5f };
    // With the same map the frame becomes 0.25 and 0.25 + 0.5 = 0.75. Output 0 must be unaffected
    // by what is written to output 1, although the frame is processed in place.
    node ("m")->processStereoFrame (frame);
    EXPECT_FLOAT_EQ (frame[0], 0.25f);
    EXPECT_FLOAT_EQ (frame[1], 0.75f);

    // The peaks reach the matrix.
    EXPECT_NEAR (matrix.getGainValue (1, true), in[1].back(), 1e-6);
    // The flag picks the side of the matrix: true reads a source channel before routing, false a
    // destination channel after it. Destination 1 therefore shows the sum of both inputs.
    EXPECT_NEAR (matrix.getGainValue (1, false), in[0].back() + in[1].back(), 1e-6);
}

TEST_F (RoutingMatrix, TargetsPastTheDestinationsAreDroppedAndWideBlocksPass)
{
    build (makeNetworkTree ("net", { routingTree ("matrix", "m") }));
    prepare (44100.0, 8);
    // Connected while two channels are prepared, so target 1 is valid at this point and becomes
    // out of range only through the next prepare.
    matrixOf ("m").getMatrix().addConnection (0, 1);
    matrixOf ("m").getMatrix().addConnection (1, 1);

    // One channel: source 0's target 1 is past the only destination.
    prepare (44100.0, 8, 1);
    // -1 means no target. The check reads the published map, since that is what the audio uses,
    // and not the connection stored in the matrix.
    EXPECT_EQ (matrixOf ("m").getPublishedMap().channel[0], -1);

    const auto mono = run (block (1, 8), 8);

    for (auto v : mono[0])
        EXPECT_EQ (v, 0.0f);

    // Ten channels: the block is not routed.
    prepare (44100.0, 8, 10);
    const auto in = block (10, 8);
    // The input comes back bit for bit, in contrast to the mono case above, where the unroutable
    // channel falls silent.
    EXPECT_EQ (run (in, 8), in);
}

TEST_F (RoutingMatrix, TheTextFollowsTheMatrixAndRestoresIt)
{
    build (makeNetworkTree ("net", { routingTree ("matrix", "m") }));
    network->setUndoEnabled (true);
    prepare (44100.0, 8);

    auto& m = matrixOf ("m");
    // Source 0 has a main connection to 1 and source 1 has just a send to 0. This makes both
    // fields appear in the text, and source 1's missing main connection shows up as "Channel1 -1".
    m.getMatrix().addConnection (0, 1);
    m.getMatrix().addSendConnection (1, 0);

    // Read right after the edits without running the message loop, so the property has to be
    // updated within the call that changes the matrix.
    const auto text = node ("m")->getNodePropertyValue ("EmbeddedData").toString();
    ASSERT_TRUE (text.isNotEmpty());

    // An independent reader of the stored form.
    const auto lines = runReference ("matrix_text.py", { text });
    ASSERT_GE (lines.size(), 1);
    EXPECT_EQ (lines[0], "RoutingMatrix");
    EXPECT_TRUE (lines.contains ("NumSourceChannels 2"));
    EXPECT_TRUE (lines.contains ("Channel0 1"));
    EXPECT_TRUE (lines.contains ("Channel1 -1"));
    EXPECT_TRUE (lines.contains ("Send1 0"));

    // An empty text and damaged texts change nothing.
    const juce::StringArray bad { "", "12.garbage", "3.", juce::String::repeatedString ("A", 5000),
                                  quor::valueTreeToBase64 (juce::ValueTree ("SomethingElse")) };

    for (const auto& b : bad)
    {
        node ("m")->setNodePropertyValue ("EmbeddedData", b);
        // Checking matrix and published map separately shows that a rejected text neither clears
        // the connections nor reaches the audio. The texts are set one after another on the same
        // node, so an earlier one must not leave damage behind either.
        EXPECT_EQ (m.getMatrix().getConnectionForSourceChannel (0), 1) << b;
        EXPECT_EQ (m.getPublishedMap().channel[0], 1) << b;
    }

    // A new network from the saved tree routes the same way.
    auto saved = network->getValueTree().createCopy();
    // Steps from the root container to its first node, the matrix, and to that node's first
    // property. The text is put in by hand because the loop above last set the property to a
    // damaged one.
    saved.getChild (0).getChildWithName (PropertyIds::Nodes).getChild (0)
         .getChildWithName (PropertyIds::Properties).getChild (0).setProperty (PropertyIds::Value, text, nullptr);
    build (saved);
    prepare (44100.0, 8);
    EXPECT_EQ (matrixOf ("m").getMatrix().getConnectionForSourceChannel (0), 1);
    EXPECT_EQ (matrixOf ("m").getMatrix().getSendForSourceChannel (1), 0);

    const auto in = block (2, 8);
    const auto out = run (in, 8);
    // The restored routes cross: output 0 gets input 1 by the send alone, and output 1 gets input
    // 0 by the main connection.
    EXPECT_FLOAT_EQ (out[0][3], in[1][3]);
    EXPECT_FLOAT_EQ (out[1][3], in[0][3]);
}

//==============================================================================
TEST_F (RoutingMatrix, AudioNeverSeesHalfARoutingWhileTheMatrixChanges)
{
    build (makeNetworkTree ("net", { routingTree ("matrix", "m") }));
    prepare (44100.0, 64);
    auto& matrix = matrixOf ("m").getMatrix();
    matrix.addConnection (0, 0);
    matrix.addConnection (1, 1);

    std::atomic<bool> done { false };
    std::thread editor ([&]
    {
        // Every map the editor leaves behind routes both inputs somewhere.
        for (int i = 0; i < 2000; ++i)
        {
            // Even rounds set the straight routing and odd rounds the crossed one. The two calls
            // are separate edits, so the audio may also meet the state between them, with both
            // sources on one destination.
            const bool swap = (i & 1) != 0;
            matrix.addConnection (0, swap ? 1 : 0);
            matrix.addConnection (1, swap ? 0 : 1);
        }

        done = true;
    });

    int numBlocks = 0;

    // The editor may finish before the first block has run; the second condition still gives at
    // least ten checked blocks.
    while (! done.load() || numBlocks < 10)
    {
        std::vector<std::vector<float>> audio { std::vector<float> (64, 1.0f), std::vector<float> (64, 2.0f) };
        const auto out = run (audio, 64);
        // Inputs of 1 and 2 give outputs of 1 and 2, 2 and 1, or 0 and 3 or 3 and 0 between two
        // edits, so the sum stays 3. A source that is lost or counted twice within a block would
        // change it.
        ASSERT_FLOAT_EQ (out[0][0] + out[1][0], 3.0f) << "block " << numBlocks;
        ASSERT_FLOAT_EQ (out[0][63] + out[1][63], 3.0f) << "block " << numBlocks;
        ++numBlocks;
    }

    editor.join();
}

TEST_F (RoutingFamily, RoutingNodesAllocateNothingWhileAudioRuns)
{
    auto send = routingTree ("send", "s", { { "Connection", "r" } });
    // The receive stands before the send that feeds it, so the run includes the feedback path as
    // well as the matrix, both coders and a local cable.
    build (makeNetworkTree ("net", { routingTree ("receive", "r", {}, { { "Feedback", 0.5 } }), routingTree ("matrix", "m"),
                                     routingTree ("ms_encode", "e"), routingTree ("ms_decode", "d"), send,
                                     routingTree ("local_cable", "c", { { "LocalId", "a" } }) }));
    prepare (44100.0, 128);
    // Connected ahead of the counter, as are building and preparing, so that the count covers the
    // processing loop and nothing of the setup.
    objectOf<routing::dynamic_matrix> (node ("m")).getMatrix().addConnection (0, 0);

    std::vector<float> left (128, 0.25f), right (128, -0.25f);
    float* channels[] = { left.data(), right.data() };

    const quor::test::ScopedAllocationCounter counter;

    for (int i = 0; i < 20; ++i)
        network->process (channels, 2, 128);

    // Read while the counter is still in scope; the audio vectors were also created before it.
    EXPECT_EQ (counter.getNumAllocations(), 0);
}
