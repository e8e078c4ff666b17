/*
 * Runs a whole network as a single node inside another one and checks what crosses the border:
 * parameters, preparation, frames, modulation and external data. The fixture builds an outer
 * network, creates the nested node from a tree and prepares it by hand, since no parent does so.
 * Probes inside the inner network record what reaches them. The last test uses the adapter without
 * an inner network, where calls must leave the audio untouched.
 */
#include "ConnectionTestHelpers.h"
#include "LocalRoutingFixture.h"

#include "node_network/nodes/NestedNetworkAdapter.h"

using namespace nodeflow;
using namespace nodeflow::localrouting_test;

namespace nestednetwork_test
{
/** A nested network "inner" whose root has `numParameters` parameters P0...; the last
    drives the probe "p". Its other children follow the probe. */
juce::ValueTree makeNestedTree (int numParameters, const juce::Array<juce::ValueTree>& children = {})
{
    juce::Array<juce::ValueTree> nodes { makeProbeTree ("p") };
    nodes.addArray (children);
    auto network = makeNetworkTree ("inner", nodes);
    juce::ValueTree parameters (PropertyIds::Parameters);

    for (int i = 0; i < numParameters; ++i)
    {
        auto p = makeParameterTree ("P" + juce::String (i), { 0.0, 1.0 }, 0.0);

        // Only the last parameter is connected, so a value arriving at the probe proves that
        // forwarding reaches the end of the list.
        if (i == numParameters - 1)
        {
            juce::ValueTree connections (PropertyIds::Connections);
            connections.appendChild (makeConnectionTree ("p", "Value"), nullptr);
            p.appendChild (connections, nullptr);
        }

        parameters.appendChild (p, nullptr);
    }

    // The first child of the network tree is its root node, which is where the parameters belong.
    network.getChild (0).appendChild (parameters, nullptr);
    return network;
}

struct NestedNetworks : public RoutingFixture
{
    /** The outer network with one nested node "nested" of the tree. */
    NodeBase* buildWithNested (const juce::ValueTree& nestedTree, bool withModulation = false)
    {
        build (makeNetworkTree ("outer"));
        auto nodeTree = makeNodeTree ("project.inner", "nested");
        auto* n = createNestedNetworkNode (network.get(), nodeTree, nestedTree, withModulation);
        // Kept for the helpers, which reach the adapter and the inner network through it; they may
        // be called only after this.
        nested = n;
        return n;
    }

    /** Prepares the nested node as its parent network would. */
    void prepareNested (double rate, int blockSize, int numChannels)
    {
        // The nested node gets the voice handler of the outer network, so both work with the same
        // voice state.
        nested->prepare ({ rate, blockSize, numChannels, &network->getVoiceIndexHandler() });
    }

    NestedNetworkAdapter& adapter() { return objectOf<NestedNetworkAdapter> (nested.get()); }
    DspNetwork* inner() { return adapter().getNetwork(); }

    NodeBase::Ptr nested;
};
} // namespace nestednetwork_test

using namespace nestednetwork_test;

TEST_F (NestedNetworks, EveryRootParameterIsForwardedIncludingTheFourteenth)
{
    auto* n = buildWithNested (makeNestedTree (14));
    ASSERT_NE (n, nullptr);
    ASSERT_EQ (n->getNumParameters(), 14);
    EXPECT_EQ (n->getParameterFromIndex (13)->getId(), "P13");

    prepareNested (44100.0, 32, 2);
    n->getParameterFromIndex (13)->setValueNow (0.625);
    EXPECT_DOUBLE_EQ (probeValue (inner()->getNodeWithId ("p")), 0.625);
    EXPECT_EQ (n->getKindDescription(), "");
}

TEST_F (NestedNetworks, AChannelChangePreparesTwiceWithTheOldSizesFirst)
{
    auto* n = buildWithNested (makeNestedTree (1, { makeNodeTree ("test.frame_probe", "fp") }));
    ASSERT_NE (n, nullptr);
    prepareNested (44100.0, 64, 2);

    auto* probe = dynamic_cast<FrameProbeNode*> (inner()->getNodeWithId ("fp"));
    ASSERT_NE (probe, nullptr);
    // The first preparation has already been recorded, so the new entries are counted from here.
    const auto before = probe->specs.size();

    // Changes all three values at once. The probe must first see the new channel count with the
    // old 44100 and 64, and only then 48000 and 128.
    prepareNested (48000.0, 128, 1);
    ASSERT_EQ (probe->specs.size(), before + 2);
    EXPECT_EQ (probe->specs[before].numChannels, 1);
    EXPECT_EQ (probe->specs[before].sampleRate, 44100.0);
    EXPECT_EQ (probe->specs[before].blockSize, 64);
    EXPECT_EQ (probe->specs[before + 1].sampleRate, 48000.0);
    EXPECT_EQ (probe->specs[before + 1].blockSize, 128);

    // A frame runs through the nested network as a one-sample block.
    float frame[1] = { 0.5f };
    n->processMonoFrame (frame);
    ASSERT_FALSE (probe->blocks.empty());
    EXPECT_EQ (probe->blocks.back().first, 1);
    EXPECT_FLOAT_EQ (frame[0], FrameProbeNode::change (0.5f, 0));
}

TEST_F (NestedNetworks, APublicModulationSlotFeedsTheNestedOutput)
{
    auto* n = buildWithNested (makeNestedTree (1, { routingTree ("public_mod", "pm") }), true);
    ASSERT_NE (dynamic_cast<InterpretedModNode*> (n), nullptr);
    prepareNested (44100.0, 32, 2);

    double v = -1.0;
    EXPECT_EQ (adapter().handleModulation (v), 1); // the value stored at the first prepare
    // Reading a modulation value consumes it: the second call reports no change until a new value
    // is set.
    EXPECT_EQ (adapter().handleModulation (v), 0);

    inner()->getNodeWithId ("pm")->getParameterFromIndex (0)->setValueNow (0.25);
    ASSERT_EQ (adapter().handleModulation (v), 1);
    EXPECT_DOUBLE_EQ (v, 0.25);
    EXPECT_EQ (adapter().handleModulation (v), 0);
}

TEST (NestedNetworkAdapterAlone, WithoutItsNetworkEveryCallDoesNothingAndDataWaits)
{
    OpaqueNode host;
    NestedNetworkAdapter adapter;
    adapter.attach (nullptr, host);
    EXPECT_TRUE (host.parameters.isEmpty());

    float left[8] = { 1, 1, 1, 1, 1, 1, 1, 1 }, right[8] = { 2, 2, 2, 2, 2, 2, 2, 2 };
    float* channels[] = { left, right };
    ProcessBlockData d { channels, nullptr, 8, 0, 2 };

    adapter.prepare ({ 44100.0, 8, 2, nullptr });
    adapter.reset();
    adapter.process (d);
    StereoFrame frame { 0.5f, 0.25f };
    adapter.processFrame (frame);
    quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
    adapter.handleEvent (e);

    // A start value no call would produce, so it shows that the output argument is not written
    // when 0 is returned.
    double value = -1.0;
    EXPECT_EQ (adapter.handleModulation (value), 0);
    EXPECT_EQ (value, -1.0);
    EXPECT_EQ (left[7], 1.0f);
    EXPECT_EQ (frame[1], 0.25f);

    // With no network to receive it, the data is kept together with its index 3.
    adapter.setExternalData ({}, 3);
    ASSERT_EQ (adapter.getPendingData().size(), 1);
    EXPECT_EQ (adapter.getPendingData()[0].index, 3);
}
