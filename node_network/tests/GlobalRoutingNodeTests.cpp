#include "NetworkTestFixture.h"
#include "ConnectionTestHelpers.h"
#include "HostileNetworkFiles.h"

#include "core/main_controller/MainController.h"
#include "node_network/routing/EventDataWriter.h"
#include "node_network/nodes/ModulationSourceNode.h"
#include "node_network/routing/GlobalRoutingNodes.h"
#include "node_network/routing/Selector.h"

#include "quor_test/ExternalProgram.h"
#include "quor_test/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace nodeflow;
using namespace nodeflow::routing;
using namespace nodeflow::testfamily;

namespace routingnodes_test
{
using Manager = GlobalRoutingManager;
using SlotType = Manager::SlotType;

/** The routing nodes under test, under "routingtest." (the node library's own routing
    family registers them for products). */
class RoutingFactory : public NodeFactory
{
public:
    explicit RoutingFactory (DspNetwork* n) : NodeFactory (n)
    {
        registerNode ("global_send", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new GlobalSendNode (network, t); });
        registerNode ("global_cable", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* { return new GlobalCableNode (network, t); });
        registerNode ("global_receive", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* {
            if (network->isPolyphonic())
                return new GlobalReceiveNode<256> (network, t);

            return new GlobalReceiveNode<1> (network, t);
        });
        registerNode ("event_data_writer", [] (DspNetwork* network, juce::ValueTree t) -> NodeBase* {
            if (network->isPolyphonic())
                return new OpaqueTestNode<event_data_writer<256>> (network, t);

            return new OpaqueTestNode<event_data_writer<1>> (network, t);
        });
    }

    juce::Identifier getId() const override { return "routingtest"; }
};

/** A holder with the test family and the routing nodes, in a controller. */
class RoutingHolder : public testfamily::Holder
{
public:
    RoutingHolder (quor::MainController* mc, bool poly = false) : testfamily::Holder (mc, poly) {}

    void addExtraFactories (DspNetwork& n, juce::OwnedArray<NodeFactory>& factories) override
    {
        testfamily::Holder::addExtraFactories (n, factories);
        factories.add (new RoutingFactory (&n));
    }
};

/** A node tree with its "Connection" property and, optionally, its "Value". */
juce::ValueTree routingNode (const juce::String& kind, const juce::String& id, const juce::String& connection,
                             double value = 1.0)
{
    auto node = makeNodeTree ("routingtest." + kind, id);
    juce::ValueTree properties (PropertyIds::Properties);
    juce::ValueTree p (PropertyIds::Property);
    p.setProperty (PropertyIds::ID, "Connection", nullptr);
    p.setProperty (PropertyIds::Value, connection, nullptr);
    properties.appendChild (p, nullptr);
    node.appendChild (properties, nullptr);

    juce::ValueTree parameters (PropertyIds::Parameters);
    juce::ValueTree v (PropertyIds::Parameter);
    v.setProperty (PropertyIds::ID, "Value", nullptr);
    v.setProperty (PropertyIds::MinValue, 0.0, nullptr);
    v.setProperty (PropertyIds::MaxValue, 1.0, nullptr);
    v.setProperty (PropertyIds::Value, value, nullptr);
    parameters.appendChild (v, nullptr);
    node.appendChild (parameters, nullptr);
    return node;
}

/** One network of a routing holder, prepared and run block by block. */
struct RoutingNetwork
{
    RoutingNetwork (quor::MainController& mc, const juce::ValueTree& tree, bool poly = false) : holder (&mc, poly)
    {
        network = new DspNetwork (holder, tree, poly);
    }

    void prepare (double rate, int blockSize, int numChannels = 2)
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (rate, (double) blockSize);
    }

    template <typename T = NodeBase>
    T* node (const juce::String& id) const { return dynamic_cast<T*> (network->getNodeWithId (id)); }

    /** Processes a block of constant channels (channel c holds level + c) and returns it. */
    std::vector<std::vector<float>> run (int numSamples, float level, int numChannels = 2)
    {
        std::vector<std::vector<float>> audio ((size_t) numChannels);
        std::vector<float*> channels;

        for (int c = 0; c < numChannels; ++c)
        {
            audio[(size_t) c].assign ((size_t) numSamples, level + (float) c);
            channels.push_back (audio[(size_t) c].data());
        }

        network->process (channels.data(), numChannels, numSamples);
        return audio;
    }

    RoutingHolder holder;
    DspNetwork::Ptr network;
};

quor::QuorEvent noteOn (int eventId, int timestamp)
{
    quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
    e.setEventId (eventId);
    e.setTimestamp (timestamp);
    return e;
}

//==============================================================================
// Loops through the cable bus

/** A global cable node on the cable that drives the parameters ("node.Parameter") given. */
juce::ValueTree cableNodeDriving (const juce::String& id, const juce::String& cable, const juce::StringArray& targets)
{
    auto n = routingNode ("global_cable", id, cable, 0.0);
    juce::ValueTree connections (PropertyIds::ModulationTargets);

    for (const auto& t : targets)
        connections.appendChild (makeConnectionTree (t.upToFirstOccurrenceOf (".", false, false), t.fromFirstOccurrenceOf (".", false, false)), nullptr);

    n.appendChild (connections, nullptr);
    return n;
}

/** A control node that drives the parameters given. */
juce::ValueTree pmaDriving (const juce::String& id, const juce::StringArray& targets)
{
    auto n = makeNodeTree ("control.pma", id);
    juce::ValueTree connections (PropertyIds::ModulationTargets);

    for (const auto& t : targets)
        connections.appendChild (makeConnectionTree (t.upToFirstOccurrenceOf (".", false, false), t.fromFirstOccurrenceOf (".", false, false)), nullptr);

    n.appendChild (connections, nullptr);
    return n;
}

// Two cable nodes of one cable that drive each other, a loop through a control node and
// back into the cable, and two networks whose cables close a loop between them: each loop
// is refused, on prepare, with an error that names the cable; setting a value on any of
// their nodes ends (on a small stack).
TEST (GlobalRoutingNodes, LoopsThroughTheCableBusAreRefusedOnceOnPrepare)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::ValueTree> first, second; // the nodes of one or two networks
        const char* cable;                          // the cable the error names (empty: either of two)
        int numRefused;
    };

    const Case cases[] = {
        // Each connection alone is a loop: g2.Value -> cable -> g1's output -> g2.Value.
        { "two nodes of one cable", { cableNodeDriving ("g1", "c", { "g2.Value" }), cableNodeDriving ("g2", "c", { "g1.Value" }) }, {}, "c", 2 },
        { "through a control node", { cableNodeDriving ("g1", "c", { "p.Value" }), pmaDriving ("p", { "g2.Value" }), cableNodeDriving ("g2", "c", {}) }, {}, "c", 1 },
        { "across two networks",
          { cableNodeDriving ("ga", "a", { "pa.Value" }), pmaDriving ("pa", { "gb.Value" }), cableNodeDriving ("gb", "b", {}) },
          { cableNodeDriving ("gb2", "b", { "pb.Value" }), pmaDriving ("pb", { "ga2.Value" }), cableNodeDriving ("ga2", "a", {}) }, "", 1 },
    };

    for (const auto& c : cases)
    {
        juce::StringArray errors;

        runWithStack (256 * 1024, [&]
        {
            quor::MainController mc;
            std::vector<std::unique_ptr<RoutingNetwork>> networks;

            for (const auto* nodes : { &c.first, &c.second })
                if (! nodes->isEmpty())
                    networks.push_back (std::make_unique<RoutingNetwork> (mc, makeNetworkTree ("n" + juce::String ((int) networks.size()), *nodes)));

            for (auto& n : networks)
                n->prepare (44100.0, 512);

            for (auto& n : networks)
            {
                for (auto* node : n->network->getNodeList())
                {
                    if (auto text = n->network->getErrorRegistry().getErrorMessage (node); text.isNotEmpty())
                        errors.add (text);

                    if (auto* value = node->getParameterFromName ("Value"))
                        value->setValueNow (0.25);
                }
            }
        });

        ASSERT_EQ (errors.size(), c.numRefused) << c.name << ": " << errors.joinIntoString ("\n");
        EXPECT_TRUE (errors[0].contains ("Connection would create a cycle: ")) << errors[0];

        const bool namesACable = errors[0].contains ("(cable \"" + juce::String (c.cable) + "\")")
                                 || (juce::String (c.cable).isEmpty() && (errors[0].contains ("(cable \"a\")") || errors[0].contains ("(cable \"b\")")));
        EXPECT_TRUE (namesACable) << c.name << ": " << errors[0];
    }
}

// Rings of 2, 3 and 5 nodes that pass the cable bus: one cable node drives a line of control
// nodes whose last drives another node of the same cable (or, for 2, one cable node drives
// a control node that drives the cable's other node). All connections but one are built and
// prepared; the one added then closes the ring (from the first, a middle or the last node of
// the line), so it is refused, and the error is on the node that connection starts from,
// also after a further prepare; no other node carries one and every other connection stays live.
TEST (GlobalRoutingNodes, TheConnectionThatClosesARingThroughACableCarriesTheErrorOnItsSourceNode)
{
    struct Case
    {
        int numControlNodes; // between the cable's two nodes ("in" drives the line, the line drives "out")
        int closer;          // the node (0 "in", 1.. the control nodes) whose connection is added last
    };

    const Case cases[] = { { 1, 0 }, { 1, 1 }, { 2, 0 }, { 2, 2 }, { 4, 0 }, { 4, 2 }, { 4, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("control nodes " + juce::String (c.numControlNodes) + ", closed by node " + juce::String (c.closer));

        // The line: in -> p1 -> ... -> pN -> out, with in and out on cable "c".
        juce::StringArray line { "in" };

        for (int i = 1; i <= c.numControlNodes; ++i)
            line.add ("p" + juce::String (i));

        line.add ("out");

        const auto targetOf = [&] (int i) { return i < line.size() - 1 ? juce::StringArray { line[i + 1] + ".Value" } : juce::StringArray(); };
        juce::Array<juce::ValueTree> nodes;
        nodes.add (cableNodeDriving ("in", "c", c.closer == 0 ? juce::StringArray() : targetOf (0)));

        for (int i = 1; i <= c.numControlNodes; ++i)
            nodes.add (pmaDriving (line[i], c.closer == i ? juce::StringArray() : targetOf (i)));

        nodes.add (cableNodeDriving ("out", "c", {}));

        juce::StringArray otherErrors;
        juce::String error, errorAfterPrepare;
        bool closingIsLive = true;
        int numOtherLive = 0;

        runWithStack (256 * 1024, [&]
        {
            quor::MainController mc;
            RoutingNetwork n (mc, makeNetworkTree ("n", nodes));
            n.prepare (44100.0, 512);

            auto* closing = dynamic_cast<ConnectionSourceManager*> (n.node (line[c.closer]));
            auto* target = n.node (line[c.closer + 1]);

            if (closing != nullptr && target != nullptr)
                closing->addTarget (target->getParameterFromName ("Value"));

            error = n.network->getErrorRegistry().getErrorMessage (n.node (line[c.closer]));
            n.prepare (44100.0, 256);
            errorAfterPrepare = n.network->getErrorRegistry().getErrorMessage (n.node (line[c.closer]));

            for (int i = 0; i < line.size(); ++i)
            {
                auto* source = dynamic_cast<ConnectionSourceManager*> (n.node (line[i]));

                if (source == nullptr)
                    continue;

                for (const auto& live : source->getLiveConnections())
                {
                    const bool toNext = live[PropertyIds::NodeId].toString() == line[i + 1];

                    if (i == c.closer)
                        closingIsLive = closingIsLive && toNext;
                    else if (toNext)
                        ++numOtherLive;
                }

                if (i == c.closer && source->getLiveConnections().isEmpty())
                    closingIsLive = false;

                if (auto text = n.network->getErrorRegistry().getErrorMessage (n.node (line[i])); text.isNotEmpty() && i != c.closer)
                    otherErrors.add (text);
            }

            // A value set anywhere on the ring ends.
            for (const auto& id : line)
                n.node (id)->getParameterFromName ("Value")->setValueNow (0.25);
        });

        EXPECT_FALSE (closingIsLive) << "the connection that closes the ring is left out";
        EXPECT_EQ (numOtherLive, line.size() - 2) << "the ring's other connections stay live";
        // The loop is named from the closing source's own place: a cable node's is its cable.
        const auto ownPlace = line[c.closer] + (c.closer == 0 ? juce::String (" (cable \"c\")") : juce::String (".Value"));
        EXPECT_TRUE (error.startsWith (line[c.closer] + " - Connection would create a cycle: " + ownPlace)) << "when the connection is added: " << error;
        EXPECT_TRUE (error.endsWith (ownPlace)) << error;
        EXPECT_TRUE (error.contains ("(cable \"c\")")) << error;
        EXPECT_EQ (errorAfterPrepare, error) << "after a further prepare";
        EXPECT_TRUE (otherErrors.isEmpty()) << otherErrors.joinIntoString ("\n");
    }
}

// A loop that no connection check saw: a node joins the cable after the connections were
// made live. The cable's send guard drops the send that comes back, so a value ends.
TEST (GlobalRoutingNodes, ACableThatALaterMoveClosesIntoALoopStopsTheSendThatComesBack)
{
    int numSent = 0;

    runWithStack (256 * 1024, [&]
    {
        quor::MainController mc;
        RoutingNetwork n (mc, makeNetworkTree ("n", { cableNodeDriving ("g1", "c", { "g2.Value" }), cableNodeDriving ("g2", "d", {}) }));
        n.prepare (44100.0, 512);
        EXPECT_EQ (n.network->getErrorRegistry().getErrorMessage (n.node ("g1")), "");

        struct Counter : public Manager::CableTargetBase
        {
            void sendValue (double) override { ++count; }
            juce::String getTargetId() const override { return "counter"; }
            int count = 0;
        } counter;

        // g2 moves onto g1's cable: g2.Value -> cable c -> g1's output -> g2.Value ...
        n.node ("g2")->setNodePropertyValue (PropertyIds::Connection, "c");
        Manager::Cable::Ptr cable = static_cast<Manager::Cable*> (mc.getGlobalRoutingManager()->getSlot ("c", SlotType::Cable).get());
        ASSERT_NE (cable, nullptr);
        cable->addTarget (&counter);
        counter.count = 0;

        n.node ("g2")->getParameterFromName ("Value")->setValueNow (0.5);
        numSent = counter.count;
        cable->removeTarget (&counter);
    });

    EXPECT_EQ (numSent, 1) << "the send that came back into the cable was dropped";
}

// A target that sends into its own cable with no source of its own, and two cables whose
// targets forward into each other: the send that comes round to a cable from a source that
// is already sending into it is dropped, so nothing recurses.
TEST (GlobalRoutingNodes, ASendThatComesRoundIntoItsCableOnTheSameThreadIsDropped)
{
    struct Forwarder : public Manager::CableTargetBase
    {
        void sendValue (double v) override
        {
            ++count;

            if (next != nullptr)
                next->sendValue (asSource ? this : nullptr, v);
        }

        juce::String getTargetId() const override { return "forwarder"; }
        Manager::Cable* next = nullptr;
        bool asSource = true;
        int count = 0;
    };

    Manager::Cable::Ptr a (new Manager::Cable ("a")), b (new Manager::Cable ("b"));
    Forwarder anonymous;
    anonymous.next = a.get();
    anonymous.asSource = false;
    a->addTarget (&anonymous);
    anonymous.count = 0;

    a->sendValue (nullptr, 0.5);
    EXPECT_EQ (anonymous.count, 1) << "its own send into the cable came round and was dropped";
    a->removeTarget (&anonymous);

    // a -> aToB -> b -> bToA -> a -> aToB -> b again: dropped there.
    Forwarder aToB, bToA;
    aToB.next = b.get();
    bToA.next = a.get();
    a->addTarget (&aToB);
    b->addTarget (&bToA);
    aToB.count = bToA.count = 0;

    a->sendValue (nullptr, 0.25);
    EXPECT_EQ (aToB.count, 2);
    EXPECT_EQ (bToA.count, 1);
    EXPECT_DOUBLE_EQ (b->getValue(), 0.25);

    a->removeTarget (&aToB);
    b->removeTarget (&bToA);
}

} // namespace routingnodes_test

using namespace routingnodes_test;

//==============================================================================
TEST (GlobalRoutingNodes, SendAndReceiveInOneNetworkFollowTheirOrder)
{
    // numpy computes the expected block values of both orders (fixtures/routing/send_receive.py).
    auto reference = [] (bool sendFirst, const juce::StringArray& levels)
    {
        const auto script = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                                .getChildFile ("node_network/tests/fixtures/routing/send_receive.py");
        juce::StringArray args { "/usr/bin/python3", script.getFullPathName() };

        if (sendFirst)
            args.add ("--send-first");

        args.addArray ({ "2", "0.5" });
        args.addArray (levels);
        juce::String output;
        EXPECT_EQ (quor::test::runProgram (args, &output), 0) << output;
        return juce::StringArray::fromLines (output.trim());
    };

    quor::MainController mc;
    const juce::StringArray levels { "0.1", "0.2", "0.3" };

    // Send before receive: the receiver adds half of what the sender saw in this block.
    RoutingNetwork before (mc, makeNetworkTree ("before", { routingNode ("global_send", "send", "bus", 0.5),
                                                           makeGainTree ("gain", 2.0),
                                                           routingNode ("global_receive", "receive", "bus") }));
    before.prepare (44100.0, 256);
    ASSERT_EQ (before.node<GlobalRoutingNodeBase> ("receive")->getConnectionResult(), "");

    // Receive before send: the receiver adds the block the sender wrote one block earlier.
    RoutingNetwork after (mc, makeNetworkTree ("after", { routingNode ("global_receive", "receive", "late"),
                                                         makeGainTree ("gain", 2.0),
                                                         routingNode ("global_send", "send", "late", 0.5) }));
    after.prepare (44100.0, 256);

    const auto expectedBefore = reference (true, levels);
    const auto expectedAfter = reference (false, levels);
    ASSERT_EQ (expectedBefore.size(), levels.size());
    ASSERT_EQ (expectedAfter.size(), levels.size());

    for (int k = 0; k < levels.size(); ++k)
    {
        const auto level = levels[k].getFloatValue();
        EXPECT_NEAR (before.run (256, level)[0][17], expectedBefore[k].getDoubleValue(), 1e-6) << levels[k];
        EXPECT_NEAR (after.run (256, level)[0][100], expectedAfter[k].getDoubleValue(), 1e-6) << levels[k];
    }
}

TEST (GlobalRoutingNodes, SendAndReceiveInTwoNetworksOfOneController)
{
    quor::MainController mc;
    RoutingNetwork a (mc, makeNetworkTree ("a", { routingNode ("global_send", "send", "bus", 0.5) }));
    RoutingNetwork b (mc, makeNetworkTree ("b", { routingNode ("global_receive", "receive", "bus") }));
    a.prepare (48000.0, 128);
    b.prepare (48000.0, 128);
    EXPECT_EQ (b.node<GlobalRoutingNodeBase> ("receive")->getConnectionResult(), "");

    const auto sent = a.run (128, 1.0f);
    EXPECT_EQ (sent[0][0], 1.0f); // the send node leaves its own signal alone

    const auto received = b.run (128, 0.25f);
    EXPECT_FLOAT_EQ (received[0][64], 0.25f + 0.5f * 1.0f);
    EXPECT_FLOAT_EQ (received[1][64], 1.25f + 0.5f * 2.0f);

    // A second send node on the slot is refused and writes nothing.
    RoutingNetwork c (mc, makeNetworkTree ("c", { routingNode ("global_send", "send", "bus") }));
    c.prepare (48000.0, 128);
    EXPECT_EQ (c.node<GlobalRoutingNodeBase> ("send")->getConnectionResult(), "Slot already has a send node");
    c.run (128, 100.0f);
    EXPECT_FLOAT_EQ (b.run (128, 0.0f)[0][0], 0.5f);

    // A receive node with another channel count adds nothing and says why.
    RoutingNetwork mono (mc, makeNetworkTree ("mono", { routingNode ("global_receive", "receive", "bus") }));
    mono.prepare (48000.0, 128, 1);
    EXPECT_EQ (mono.node<GlobalRoutingNodeBase> ("receive")->getConnectionResult(),
               Error::getErrorMessage ({ Error::ChannelMismatch, 2, 1 }));
    EXPECT_EQ (mono.run (128, 0.0f, 1)[0][0], 0.0f);
}

TEST (GlobalRoutingNodes, ConnectionChangesReattachAndColourTheNode)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("n", { routingNode ("global_send", "send", "") }));
    auto* send = n.node<GlobalRoutingNodeBase> ("send");
    EXPECT_EQ (send->getConnectionResult(), "Unconnected");

    send->setNodePropertyValue (PropertyIds::Connection, "bus");
    EXPECT_EQ (send->getConnectionResult(), "");
    EXPECT_EQ ((juce::int64) send->getValueTree()[PropertyIds::NodeColour], (juce::int64) Manager::getIdColour ("bus").getARGB());

    auto* manager = mc.getGlobalRoutingManager();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager->getIdList (SlotType::Signal), juce::StringArray ("bus"));

    // Moving to another slot drops the one left behind.
    send->setNodePropertyValue (PropertyIds::Connection, "other");
    EXPECT_EQ (manager->getIdList (SlotType::Signal), juce::StringArray ("other"));
    send->setNodePropertyValue (PropertyIds::Connection, "");
    EXPECT_TRUE (manager->getIdList (SlotType::Signal).isEmpty());
    EXPECT_EQ ((juce::int64) send->getValueTree()[PropertyIds::NodeColour], 0);
}

TEST (GlobalRoutingNodes, FrameProcessingIsRefused)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("n", { routingNode ("global_send", "send", "bus"), routingNode ("global_receive", "receive", "bus") }));

    for (const auto* id : { "send", "receive" })
    {
        PlaybackSpecs specs { 44100.0, 1, 2, nullptr };

        try
        {
            n.node (id)->prepare (specs);
            ADD_FAILURE() << id << " accepted block size 1";
        }
        catch (const Error& e)
        {
            EXPECT_EQ (e.code, (uint32_t) Error::IllegalFrameCall) << id;
        }
    }
}

TEST (GlobalRoutingNodes, APolyphonicReceiverStartsEachVoiceAtItsNote)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("poly", { routingNode ("global_receive", "receive", "bus") }), true);
    auto* receive = n.node<GlobalReceiveNode<256>> ("receive");
    ASSERT_NE (receive, nullptr);

    // Before the host rate is known a note starts at 0.
    auto& voices = n.network->getVoiceIndexHandler();
    receive->prepare ({ 88200.0, 256, 2, &voices });
    voices.setVoiceIndex (3);
    auto e = noteOn (1, 100);
    receive->handleEvent (e);
    EXPECT_EQ (receive->getReadPosition(), 0);

    // The network runs at 44100, the node at twice that: sample 100 of the host is 200.
    n.prepare (44100.0, 256);
    receive->prepare ({ 88200.0, 256, 2, &voices });
    voices.setVoiceIndex (3);
    receive->handleEvent (e);
    EXPECT_EQ (receive->getReadPosition(), 200);

    voices.setVoiceIndex (4);
    EXPECT_EQ (receive->getReadPosition(), 0); // other voices keep their own position
    voices.setVoiceIndex (-1);
}

TEST (GlobalRoutingNodes, ACableNodeSendsToOthersAndHearsOthers)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("n", { routingNode ("global_cable", "cable", "", 0.3),
                                                 makeNodeTree ("test.probe", "probe") }));
    auto* node = n.node<GlobalCableNode> ("cable");
    auto* probe = n.node<ProbeNode> ("probe");
    ASSERT_NE (node, nullptr);
    node->addModulationConnection ({}, probe->getParameterFromName ("Value"));
    n.prepare (44100.0, 512); // a modulation output works from the first prepare on
    node->getParameterFromName ("Value")->setValueNow (0.3);

    // A new cable starts at the node's value, which reaches the node's own output.
    node->setNodePropertyValue (PropertyIds::Connection, "c");
    auto* manager = mc.getGlobalRoutingManager();
    Manager::Cable::Ptr cable = static_cast<Manager::Cable*> (manager->getSlot ("c", SlotType::Cable).get());
    ASSERT_NE (cable, nullptr);
    EXPECT_DOUBLE_EQ (cable->getValue(), 0.3);
    EXPECT_NEAR (probe->getObject().value.load(), 0.3, 1e-6);

    struct Other : public Manager::CableTargetBase
    {
        void sendValue (double v) override { last = v; }
        juce::String getTargetId() const override { return "other"; }
        double last = -1.0;
    } other;

    cable->addTarget (&other);
    const auto probeValues = probe->getObject().numValues.load();

    node->getParameterFromName ("Value")->setValueNow (0.7);
    EXPECT_DOUBLE_EQ (other.last, 0.7);
    EXPECT_EQ (probe->getObject().numValues.load(), probeValues); // the node's own output stays

    cable->sendValue (&other, 0.9);
    EXPECT_NEAR (probe->getObject().value.load(), 0.9, 1e-6);
    EXPECT_EQ (node->getTargetId(), "n.cable (Node)");

    cable->removeTarget (&other);

    // The last node on the cable leaving removes the cable.
    node->setNodePropertyValue (PropertyIds::Connection, "");
    EXPECT_TRUE (manager->getIdList (SlotType::Cable).isEmpty());
}

TEST (GlobalRoutingNodes, ACableNodeIsAModulationSourceWhoseOutputWorksFromItsFirstPrepare)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("n", { routingNode ("global_cable", "cable", "c", 0.3),
                                                 makeNodeTree ("test.probe", "probe") }));
    auto* source = n.node<ModulationSourceNode> ("cable");
    auto* probe = n.node<ProbeNode> ("probe");
    ASSERT_NE (source, nullptr);
    EXPECT_TRUE (source->isUsingNormalisedRange());
    ASSERT_NE (source->getParameterHolder(), nullptr);
    EXPECT_EQ (ModulationSourceNode::getRealSource (source), source);

    const auto valuesBefore = probe->getObject().numValues.load();
    source->addModulationConnection ({}, probe->getParameterFromName ("Value"));
    n.node<GlobalCableNode> ("cable")->sendValue (0.6); // as the cable delivers
    EXPECT_EQ (probe->getObject().numValues.load(), valuesBefore) << "no chain before the first prepare";

    // The output's last value reaches the target once prepared, and values of other
    // senders into the cable follow.
    n.prepare (44100.0, 512);
    EXPECT_NEAR (probe->getObject().value.load(), 0.6, 1e-6);

    auto* manager = mc.getGlobalRoutingManager();
    Manager::Cable::Ptr cable = static_cast<Manager::Cable*> (manager->getSlot ("c", SlotType::Cable).get());
    ASSERT_NE (cable, nullptr);
    cable->sendValue (nullptr, 0.8);
    EXPECT_NEAR (probe->getObject().value.load(), 0.8, 1e-6);
}

TEST (GlobalRoutingNodes, OSCDrivesTheTargetsOfACableNode)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("n", { routingNode ("global_cable", "cable", "/gain", 0.0),
                                                 makeNodeTree ("test.probe", "probe") }));
    auto* probe = n.node<ProbeNode> ("probe");
    n.node ("cable")->addModulationConnection ({}, probe->getParameterFromName ("Value"));
    n.prepare (44100.0, 512);

    // A free port on the loopback address.
    int port = 0;
    {
        juce::DatagramSocket s (false);
        s.bindToPort (0, "127.0.0.1");
        port = s.getBoundPort();
    }

    auto* manager = mc.getGlobalRoutingManager();
    const auto settings = juce::JSON::parse ("{\"SourcePort\": " + juce::String (port) + "}");
    ASSERT_TRUE (manager->connectToOSC (new OSCConnectionData (settings)));

    juce::String output;
    ASSERT_EQ (quor::test::runProgram ({ "oscsend", "localhost", juce::String (port), "/quor_osc_receiver/gain", "f", "0.6" }, &output), 0) << output;
    EXPECT_TRUE (quor::test::pumpUntil ([&] { return std::abs (probe->getObject().value.load() - 0.6) < 1e-6; }, 5000))
        << probe->getObject().value.load();
}

//==============================================================================
TEST (EventDataWriterNode, NeedsAMidiPlaceAndAManager)
{
    quor::MainController mc;

    const struct { bool poly; bool withController; const char* container; uint32_t expected; } cases[] = {
        { false, true, nullptr, Error::NoMatchingParent },
        { false, true, "test.midichain", Error::OK },
        { true, true, nullptr, Error::OK },
        { true, true, "test.no_midi", Error::NoMatchingParent },
        { true, false, nullptr, Error::NoGlobalManager },
    };

    for (const auto& c : cases)
    {
        auto writer = makeNodeTree ("routingtest.event_data_writer", "writer");
        auto tree = c.container != nullptr ? makeNetworkTree ("n", { makeNodeTree (c.container, "box", { writer }) })
                                           : makeNetworkTree ("n", { writer });

        RoutingHolder holder (c.withController ? &mc : nullptr, c.poly);
        DspNetwork::Ptr network = new DspNetwork (holder, tree, c.poly);
        auto* node = network->getNodeWithId ("writer");
        ASSERT_NE (node, nullptr);

        uint32_t code = Error::OK;

        try
        {
            node->prepare ({ 44100.0, 256, 2, &network->getVoiceIndexHandler() });
        }
        catch (const Error& e)
        {
            code = e.code;
        }

        EXPECT_EQ (code, c.expected) << c.poly << " " << (c.container != nullptr ? c.container : "root");
    }
}

TEST (EventDataWriterNode, NotesWriteTheirVoicesValueIntoTheSlot)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("poly", { makeNodeTree ("routingtest.event_data_writer", "writer") }), true);
    auto* node = n.node<OpaqueTestNode<event_data_writer<256>>> ("writer");
    ASSERT_NE (node, nullptr);
    auto& voices = n.network->getVoiceIndexHandler();
    node->prepare ({ 44100.0, 256, 2, &voices });

    auto& storage = mc.getGlobalRoutingManager()->eventData;
    auto& writer = node->getObject();

    // The storage has 16 slots: the highest index is 15, so no index aliases slot 0.
    const struct { double value; int slot; } slots[] = { { 0.0, 0 }, { 3.7, 3 }, { 15.0, 15 }, { 16.0, 15 }, { 300.0, 15 },
                                                         { -3.0, 0 }, { std::nan (""), 0 }, { HUGE_VAL, 15 } };

    for (const auto& k : slots)
    {
        writer.setSlotIndex (k.value);
        EXPECT_EQ ((int) writer.slotIndex, k.slot) << k.value;
    }

    ParameterDataList parameters;
    writer.createParameters (parameters);
    EXPECT_EQ (parameters[0].max, 15.0f);

    writer.setSlotIndex (15);
    voices.setVoiceIndex (0);
    auto first = noteOn (5, 0);
    node->handleEvent (first);
    writer.setValue (0.25);
    EXPECT_EQ (storage.read (5, 15).value_or (-1.0), 0.25);
    EXPECT_FALSE (storage.read (5, 0).has_value()) << "slot 15 is not slot 0";

    voices.setVoiceIndex (1);
    auto second = noteOn (1029, 0);
    node->handleEvent (second);
    writer.setValue (0.75);
    EXPECT_EQ (storage.read (1029, 15).value_or (-1.0), 0.75);
    EXPECT_FALSE (storage.read (5, 15).has_value()); // ids 1024 apart share the entry: the later took it

    // Note-offs and controllers write nothing.
    const auto before = storage.entries;
    quor::QuorEvent off (quor::QuorEvent::Type::NoteOff, 60, 0, 1);
    off.setEventId (77);
    quor::QuorEvent cc (quor::QuorEvent::Type::Controller, 1, 64, 1);
    node->handleEvent (off);
    node->handleEvent (cc);

    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_TRUE (before[i].eventId == storage.entries[i].eventId && before[i].value == storage.entries[i].value) << i;

    voices.setVoiceIndex (-1);
}

TEST (EventDataWriterNode, AValueSetBeforePreparingIsWrittenByTheFirstNote)
{
    quor::MainController mc;
    RoutingNetwork n (mc, makeNetworkTree ("poly", { makeNodeTree ("routingtest.event_data_writer", "writer") }), true);
    auto* node = n.node<OpaqueTestNode<event_data_writer<256>>> ("writer");
    ASSERT_NE (node, nullptr);

    node->getParameterFromName ("Value")->setValueNow (0.5);
    node->prepare ({ 44100.0, 256, 2, &n.network->getVoiceIndexHandler() });

    auto note = noteOn (9, 0);
    node->handleEvent (note);
    EXPECT_EQ (mc.getGlobalRoutingManager()->eventData.read (9, 0).value_or (-1.0), 0.5);
}

//==============================================================================
TEST (SelectorNode, MovesAndClearsChannelsAsConfigured)
{
    struct Case
    {
        int numChannels, index, count;
        bool selectOutput, clearOthers;
        std::vector<float> expected; // channel c starts as 10 + c
    };

    const Case cases[] = {
        { 4, 2, 2, false, true, { 12, 13, 0, 0 } },
        { 4, 2, 2, true, true, { 0, 0, 10, 11 } },
        { 2, 3, 1, false, true, { 10, 0 } },
        { 2, 0, 1, true, true, { 10, 0 } },
        { 3, 1, 2, true, false, { 10, 10, 11 } }, // moves towards higher channels never read moved ones
        { 4, 1, 3, false, false, { 11, 12, 13, 13 } },
    };

    for (const auto& c : cases)
    {
        selector<1> s;
        s.prepare ({ 44100.0, 8, c.numChannels, nullptr });
        s.setChannelIndex (c.index);
        s.setNumChannels (c.count);
        s.setSelectOutput (c.selectOutput ? 1.0 : 0.0);
        s.setClearOtherChannels (c.clearOthers ? 1.0 : 0.0);

        std::vector<std::vector<float>> audio;
        std::vector<float*> channels;

        for (int ch = 0; ch < c.numChannels; ++ch)
            audio.push_back (std::vector<float> (8, 10.0f + (float) ch));

        for (auto& ch : audio)
            channels.push_back (ch.data());

        ProcessBlockData d;
        d.data = channels.data();
        d.numChannels = c.numChannels;
        d.numSamples = 8;
        s.process (d);

        for (int ch = 0; ch < c.numChannels; ++ch)
            EXPECT_EQ (audio[(size_t) ch][7], c.expected[(size_t) ch]) << "index " << c.index << " channel " << ch;

        if (c.numChannels == 2)
        {
            StereoFrame f { 10.0f, 11.0f };
            s.processFrame (f);
            EXPECT_EQ (f[0], c.expected[0]);
            EXPECT_EQ (f[1], c.expected[1]);
        }
    }
}

TEST (SelectorNode, TheChannelIndexIsPerVoice)
{
    VoiceIndexHandler voices (true);
    selector<256> s;
    s.prepare ({ 44100.0, 8, 2, &voices });

    voices.setVoiceIndex (2);
    s.setChannelIndex (1.4); // rounds to 1
    EXPECT_EQ (s.channelIndex.get(), 1);
    voices.setVoiceIndex (3);
    EXPECT_EQ (s.channelIndex.get(), 0);

    voices.setVoiceIndex (-1);
    {
        const VoiceIndexHandler::ScopedAllVoiceSetter all (&voices);
        s.setChannelIndex (40.0); // clamped to 16, every voice
    }

    for (int v : { 0, 2, 255 })
    {
        voices.setVoiceIndex (v);
        EXPECT_EQ (s.channelIndex.get(), 16);
    }

    voices.setVoiceIndex (-1);
}
