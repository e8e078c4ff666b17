// The containers' loops call children that only forward to a compiled object straight
// through the object's function table (ChildCall). These tests hold that those calls do
// what the children's own entries do: bypass switches made after preparation, CPU
// profiling, and children whose entries do more.

#include "NetworkTestFixture.h"

#include "node_network/nodes/InterpretedNode.h"

using namespace nodeflow;
using namespace nodeflow::testfamily;

namespace childcall_test
{
struct ContainerChildCalls : public NetworkFixture
{
    /** A library "math.mul" node with its operand. */
    static juce::ValueTree mulTree (const juce::String& id, double value)
    {
        auto node = makeNodeTree ("math.mul", id);
        juce::ValueTree parameters (PropertyIds::Parameters), p (PropertyIds::Parameter);
        p.setProperty (PropertyIds::ID, "Value", nullptr);
        p.setProperty (PropertyIds::MinValue, 0.0, nullptr);
        p.setProperty (PropertyIds::MaxValue, 1.0, nullptr);
        p.setProperty (PropertyIds::Value, value, nullptr);
        parameters.appendChild (p, nullptr);
        node.appendChild (parameters, nullptr);
        return node;
    }

    /** The container's output for the test signal, relative to the input (one factor per
        channel; the products of powers of two are exact). */
    std::vector<float> factors (int numChannels, int numSamples)
    {
        const auto out = runBlock (*node ("box"), numChannels, numSamples);
        std::vector<float> result;

        for (int c = 0; c < numChannels; ++c)
        {
            const float f = out[(size_t) c][0] / input (c, 0);

            for (int i = 0; i < numSamples; ++i)
                EXPECT_EQ (out[(size_t) c][(size_t) i], input (c, i) * f) << "channel " << c << " sample " << i;

            result.push_back (f);
        }

        return result;
    }
};
} // namespace childcall_test

using namespace childcall_test;

TEST_F (ContainerChildCalls, BypassSwitchedAfterPreparationHoldsOnEveryPath)
{
    struct Case { const char* container; int numChannels; std::vector<float> untouched; };

    // frame1_block leaves the second channel alone.
    const Case cases[] = {
        { "container.chain", 2, {} },           { "container.frame2_block", 2, {} }, { "container.frame1_block", 2, { 1.0f } },
        { "container.framex_block", 2, {} },    { "container.framex_block", 1, {} }, { "container.fix32_block", 2, {} },
        { "container.fix_blockx", 2, {} },      { "container.midichain", 2, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.container) + ", " + juce::String (c.numChannels) + " channels");
        build (makeNetworkTree ("net", { makeNodeTree (c.container, "box", { makeGainTree ("half", 0.5), makeGainTree ("quarter", 0.25),
                                                                               mulTree ("mul", 0.5) }) }));
        prepare (44100.0, 100, c.numChannels);
        ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

        auto expect = [&] (float processed) {
            auto f = factors (c.numChannels, 100);
            EXPECT_EQ (f[0], processed);

            if (c.numChannels > 1)
            {
                EXPECT_EQ (f[1], c.untouched.empty() ? processed : c.untouched[0]);
            }
        };

        expect (0.0625f);

        // A test host and a library host, switched off while the network is prepared.
        node ("quarter")->setBypassed (true);
        node ("mul")->setBypassed (true);
        expect (0.5f);

        node ("half")->setBypassed (true);
        expect (1.0f);

        node ("quarter")->setBypassed (false);
        node ("half")->setBypassed (false);
        node ("mul")->setBypassed (false);
        expect (0.0625f);
    }
}

TEST_F (ContainerChildCalls, ChunksAreMeasuredThroughTheChildsEntryWhileProfiling)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.fix32_block", "box", { makeGainTree ("g", 0.5), mulTree ("m", 0.5) }) }));
    prepare (44100.0, 128);

    runBlock (*node ("box"), 2, 128);
    EXPECT_EQ (node ("g")->getLastBlockSize(), 0) << "profiling off: nothing measured";
    EXPECT_EQ (node ("m")->getLastBlockSize(), 0);

    network->setCpuProfilingEnabled (true);
    runBlock (*node ("box"), 2, 128);
    EXPECT_EQ (node ("g")->getLastBlockSize(), 32);
    EXPECT_EQ (node ("m")->getLastBlockSize(), 32);
}

TEST_F (ContainerChildCalls, EveryChunkLoopMeasuresItsChildrenWhileProfilingIsOn)
{
    // The loops that cut a block into stretches read the network's profiling switch for the
    // block; each stretch reaches the children through their entries while it is on (so the
    // last stretch is what they measured) and straight through their objects while it is off.
    struct Case
    {
        const char* container;
        std::vector<int> eventTimes;
        int lastStretch;
    };

    const Case cases[] = {
        { "container.chain", {}, 128 },
        { "container.chain", { 20, 50 }, 128 },
        { "container.fix32_block", {}, 32 },
        { "container.midichain", {}, 128 },
        { "container.midichain", { 20, 50 }, 78 },
        { "container.midichain", { 0, 100, 127 }, 1 },
        { "container.midichain", { 90, 90 }, 38 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.container) + ", " + juce::String (c.eventTimes.size()) + " events");
        build (makeNetworkTree ("net", { makeNodeTree (c.container, "box", { makeGainTree ("g", 0.5), mulTree ("m", 0.5) }) }));
        prepare (44100.0, 128);
        ASSERT_EQ (network->getErrorRegistry().getNumErrors(), 0);

        std::vector<quor::QuorEvent> events;

        for (const auto t : c.eventTimes)
        {
            quor::QuorEvent e (quor::QuorEvent::Type::NoteOn, 60, 100, 1);
            e.setTimestamp (t);
            events.push_back (e);
        }

        auto run = [&] {
            auto copy = events;
            const auto out = runBlock (*node ("box"), 2, 128, copy.data(), (int) copy.size());

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    EXPECT_EQ (out[(size_t) ch][(size_t) i], input (ch, i) * 0.25f) << "channel " << ch << " sample " << i;
        };

        run();
        EXPECT_EQ (node ("g")->getLastBlockSize(), 0) << "profiling off: nothing measured";
        EXPECT_EQ (node ("m")->getLastBlockSize(), 0);

        network->setCpuProfilingEnabled (true);
        run();
        EXPECT_EQ (node ("g")->getLastBlockSize(), c.lastStretch);
        EXPECT_EQ (node ("m")->getLastBlockSize(), c.lastStretch);

        // Switched off again: the next block goes past the entries and measures nothing new.
        network->setCpuProfilingEnabled (false);
        events.clear();
        run();
        EXPECT_EQ (node ("g")->getLastBlockSize(), c.lastStretch);
        EXPECT_EQ (node ("m")->getLastBlockSize(), c.lastStretch);
    }
}

TEST_F (ContainerChildCalls, OnlyPlainForwardersAreCalledPastTheirEntries)
{
    build (makeNetworkTree ("net", { makeNodeTree ("container.frame2_block", "box",
                                                   { makeGainTree ("g", 0.5), makeNodeTree ("test.frame_probe", "probe"),
                                                     makeNodeTree ("container.chain", "inner", { mulTree ("m", 0.5) }) }) }));
    prepare (44100.0, 4);

    const std::atomic<bool>* flag = nullptr;
    auto* mul = node<InterpretedNode> ("m");
    ASSERT_NE (mul, nullptr);
    EXPECT_EQ (mul->getForwardedObject (flag), &mul->getOpaqueNode());
    ASSERT_NE (flag, nullptr);
    mul->setBypassed (true);
    EXPECT_TRUE (flag->load());
    mul->setBypassed (false);

    EXPECT_EQ (node ("probe")->getForwardedObject (flag), nullptr);
    EXPECT_EQ (node ("inner")->getForwardedObject (flag), nullptr);

    // The probe still sees every frame through its own entry, between the gain and the
    // chain: 2 (v / 2) + c, then halved again.
    const auto out = runBlock (*node ("box"), 2, 4);
    auto* probe = node<FrameProbeNode> ("probe");
    ASSERT_EQ (probe->frames.size(), 4u);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (probe->frames[(size_t) i], std::vector<float> ({ input (0, i) * 0.5f, input (1, i) * 0.5f }));

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_FLOAT_EQ (out[(size_t) ch][(size_t) i], FrameProbeNode::change (input (ch, i) * 0.5f, ch) * 0.5f);
    }
}
