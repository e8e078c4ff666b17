// The ten combined-parameter control nodes: what each sends for a sequence of parameter
// inputs (monophonic at once, polyphonic per voice at its next process), their registry
// entries, non-finite inputs and the real-time rules of their callbacks.

#include "NetworkTestFixture.h"

#include "node_network/nodes/InterpretedNode.h"
#include "nodeflow/nodes/control/MultiParameter.h"
#include "quor_test/AllocationCounter.h"

#include <cmath>
#include <limits>

namespace nodeflow::testfamily
{
namespace
{

/** A target that keeps every value it is sent (room reserved: it allocates nothing). */
struct SentValues : public parameter::dynamic_base
{
    SentValues() { values.reserve (4096); }
    void call (double v) noexcept override
    {
        if (values.size() < values.capacity())
            values.push_back (v);
    }

    std::vector<double> values;
};

struct CombinedParameters : public NetworkFixture
{
    /** The node of the path in a prepared network, its output connected to `sent`. */
    InterpretedCableNode& create (const juce::String& id, bool poly = false)
    {
        build (makeNetworkTree ("net", { makeNodeTree ("control." + id, "n") }), poly);
        prepare (44100.0, 64);

        auto* n = node<InterpretedCableNode> ("n");
        EXPECT_NE (n, nullptr) << id;
        sent = new SentValues();
        n->getParameterHolder()->setParameter (nullptr, sent);
        sent->values.clear(); // the value a new connection starts from
        return *n;
    }

    /** Sends a value into the node's parameter input by name. */
    void set (InterpretedCableNode& n, const juce::String& name, double value)
    {
        for (const auto& p : n.getOpaqueNode().parameters)
            if (p.getName() == name)
                return p.callback.call (value);

        ADD_FAILURE() << "no parameter " << name;
    }

    void processBlock (InterpretedCableNode& n, int numSamples)
    {
        SilentStereoBlock block (numSamples, numSamples);
        n.process (block.data);
    }

    std::vector<double> takeSent()
    {
        auto v = sent->values;
        sent->values.clear();
        return v;
    }

    juce::ReferenceCountedObjectPtr<SentValues> sent;
};

using Values = std::vector<double>;

TEST_F (CombinedParameters, MonophonicNodesSendWhatTheirLogicComputes)
{
    struct Step { const char* parameter; double value; Values sends; };
    const struct { const char* id; std::vector<Step> steps; } table[] = {
        { "change", { { "Value", 0.3, { 0.3 } }, { "Value", 0.3, {} }, { "Value", 0.4, { 0.4 } } } },
        { "bang", { { "Value", 0.7, {} }, { "Bang", 1.0, { 0.7 } }, { "Bang", 0.0, {} } } },
        { "logic_op", { { "Left", 1.0, {} }, { "Right", 0.0, { 0.0 } }, { "Operator", 1.0, { 1.0 } }, { "Operator", 2.0, { 1.0 } },
                        { "Right", 1.0, { 0.0 } }, { "Left", 1.0, {} } } },
        { "minmax", { { "Minimum", 0.2, { 0.2 } }, { "Maximum", 0.8, { 0.2 } }, { "Step", 0.25, { 0.2 } }, { "Value", 0.5, { 0.45 } } } },
        { "bipolar", { { "Value", 0.75, { 0.5 } }, { "Scale", 1.0, { 0.75 } }, { "Gamma", 2.0, { 0.625 } } } },
        { "intensity", { { "Intensity", 0.5, { 0.5 } }, { "Value", 0.0, { 0.5 } }, { "Intensity", 1.5, { 0.0 } } } },
        { "pma", { { "Value", 1.0, { 1.0 } }, { "Add", 0.5, { 1.0 } }, { "Multiply", -1.0, { 0.0 } } } },
        { "pma_unscaled", { { "Value", 1.0, { 1.0 } }, { "Add", 0.5, { 1.5 } }, { "Multiply", -1.0, { -0.5 } } } },
        { "blend", { { "Value1", 0.2, { 0.2 } }, { "Value2", 1.0, { 0.2 } }, { "Alpha", 0.25, { 0.4 } } } },
    };

    for (const auto& row : table)
    {
        auto& n = create (row.id);
        int stepIndex = 0;

        for (const auto& step : row.steps)
        {
            SCOPED_TRACE (juce::String (row.id) + " step " + juce::String (stepIndex++) + " " + step.parameter);
            set (n, step.parameter, step.value);
            const auto got = takeSent();
            ASSERT_EQ (got.size(), step.sends.size());

            for (size_t i = 0; i < got.size(); ++i)
                EXPECT_NEAR (got[i], step.sends[i], 1e-12);

            // Processing sends nothing more: nothing is pending.
            processBlock (n, 16);
            EXPECT_TRUE (takeSent().empty());
        }
    }
}

TEST_F (CombinedParameters, LogicOpSendsTheTruthTableOnceBothInputsAreSet)
{
    const struct { double op; double left, right; double expected; } table[] = {
        { 0, 1, 1, 1 }, { 0, 1, 0, 0 }, { 0, 0, 0, 0 }, { 1, 1, 0, 1 }, { 1, 0, 0, 0 }, { 2, 1, 0, 1 }, { 2, 1, 1, 0 },
        // The operator is truncated and limited to 0..2: 1.9 is OR, 7 and +inf are XOR, -3 and NaN are AND.
        { 1.9, 0, 1, 1 }, { 7, 1, 1, 0 }, { std::numeric_limits<double>::infinity(), 1, 0, 1 }, { -3, 1, 1, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 1, 0, 0 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.op) + " " + juce::String (row.left) + " " + juce::String (row.right));
        auto& n = create ("logic_op");
        set (n, "Operator", row.op);
        takeSent(); // setting the operator marks the output (neither input set: 0)
        set (n, "Left", row.left);
        EXPECT_TRUE (takeSent().empty()); // the right input was never set
        set (n, "Right", row.right);
        // The right input's first setting always changes its state: the value is sent.
        const auto got = takeSent();
        ASSERT_EQ (got.size(), 1u);
        EXPECT_EQ (got[0], row.expected);
    }

    // Reset returns both inputs to "never set" and keeps the operator.
    auto& n = create ("logic_op");
    set (n, "Operator", 1.0);
    set (n, "Left", 1.0);
    set (n, "Right", 1.0);
    takeSent();
    n.reset();
    set (n, "Left", 0.0);
    EXPECT_TRUE (takeSent().empty());
    set (n, "Right", 1.0);
    EXPECT_EQ (takeSent(), Values ({ 1.0 }));
}

TEST_F (CombinedParameters, DelayCableSendsOnceItsDelayHasPassed)
{
    auto& n = create ("delay_cable");
    set (n, "DelayTimeSamples", 100.0);
    set (n, "Value", 0.6);
    EXPECT_TRUE (takeSent().empty());

    processBlock (n, 64);
    EXPECT_TRUE (takeSent().empty());
    processBlock (n, 64); // 128 samples >= 100: sent at the end of the second block
    EXPECT_EQ (takeSent(), Values ({ 0.6 }));
    processBlock (n, 64);
    EXPECT_TRUE (takeSent().empty());

    // Frames count one sample each; a new Value restarts the delay.
    set (n, "DelayTimeSamples", 3.0);
    set (n, "Value", 0.2);
    FrameView frame;
    float data[2] = {};
    frame.data = data;
    frame.numChannels = 2;
    n.processFrame (frame);
    n.processFrame (frame);
    set (n, "Value", 0.3);
    n.processFrame (frame);
    n.processFrame (frame);
    EXPECT_TRUE (takeSent().empty());
    n.processFrame (frame);
    EXPECT_EQ (takeSent(), Values ({ 0.3 }));

    // A delay of 0 sends at the next process call.
    set (n, "DelayTimeSamples", 0.0);
    set (n, "Value", 0.9);
    EXPECT_TRUE (takeSent().empty());
    processBlock (n, 1);
    EXPECT_EQ (takeSent(), Values ({ 0.9 }));
}

TEST_F (CombinedParameters, PolyphonicNodesSendEachVoicesValueOnceAtItsNextProcess)
{
    auto& n = create ("pma", true);
    EXPECT_TRUE (n.getOpaqueNode().isPolyphonic);
    auto& handler = network->getVoiceIndexHandler();

    // Outside voice rendering: every voice is marked, nothing is sent yet.
    set (n, "Value", 0.5);
    set (n, "Add", 0.75);
    EXPECT_TRUE (takeSent().empty());
    processBlock (n, 16); // no voice renders: still nothing
    EXPECT_TRUE (takeSent().empty());

    for (const int voice : { 0, 7, 255 })
    {
        handler.setVoiceIndex (voice);
        processBlock (n, 16);
        EXPECT_EQ (takeSent(), Values ({ 1.0 })) << voice; // 0.5 + 0.75 limited to 1
        processBlock (n, 16);
        EXPECT_TRUE (takeSent().empty()) << voice;
    }

    // A change during voice 3 is sent at once for voice 3 and for no other voice.
    handler.setVoiceIndex (3);
    set (n, "Add", 0.25);
    EXPECT_EQ (takeSent(), Values ({ 0.75 }));
    handler.setVoiceIndex (4);
    processBlock (n, 16);
    EXPECT_EQ (takeSent(), Values ({ 1.0 })); // voice 4 still sends its first value
    processBlock (n, 16);
    EXPECT_TRUE (takeSent().empty());
    handler.setVoiceIndex (-1);

    // The editor's copy is the first voice's state.
    auto* base = dynamic_cast<control::pimpl::combined_parameter_base<control::multilogic::pma>*> (
        static_cast<mothernode*> (n.getObjectPtr()));
    ASSERT_NE (base, nullptr);
    EXPECT_EQ (base->getUIData().add, 0.75);
}

TEST_F (CombinedParameters, TheNodesAreListedInTheRegistryWithTheirRawParameters)
{
    auto registry = NodePropertyRegistry::get();

    for (const auto* id : { "bipolar", "blend", "intensity", "pma", "pma_unscaled", "minmax", "logic_op", "change", "bang", "delay_cable" })
    {
        create (id);
        EXPECT_TRUE (registry->isNodeIdListed ("IsPolyphonic", id)) << id;
        EXPECT_TRUE (registry->isNodeIdListed ("IsControlNode", id)) << id;
        const bool unnormalised = juce::StringArray ({ "pma_unscaled", "minmax", "change", "bang", "delay_cable" }).contains (id);
        EXPECT_EQ (registry->isNodeIdListed ("UseUnnormalisedModulation", id), unnormalised) << id;
    }

    EXPECT_TRUE (registry->isUnscaledParameter ("pma_unscaled", "Value"));
    EXPECT_TRUE (registry->isUnscaledParameter ("pma_unscaled", "Add"));
    EXPECT_FALSE (registry->isUnscaledParameter ("pma_unscaled", "Multiply"));
    EXPECT_TRUE (registry->isUnscaledParameter ("delay_cable", "Value"));
    EXPECT_FALSE (registry->isUnscaledParameter ("minmax", "Value"));

    // Parameter lists: names in order, ranges and the centred skews.
    auto& minmax = create ("minmax");
    const auto& p = minmax.getOpaqueNode().parameters;
    ASSERT_EQ (p.size(), 6);
    EXPECT_EQ (p[3].getName(), "Skew");
    EXPECT_NEAR (p[3].skew, std::log (0.5) / std::log (0.9 / 9.9), 1e-4);
    EXPECT_EQ (p[5].getName(), "Polarity");
    EXPECT_EQ (p[5].valueNames, juce::StringArray ({ "Normal", "Inverted" }));
    EXPECT_EQ (create ("bipolar").getOpaqueNode().parameters[2].getName(), "Gamma");
    EXPECT_NEAR (create ("bipolar").getOpaqueNode().parameters[2].skew, std::log (0.5) / std::log (1.0 / 3.0), 1e-4);
    EXPECT_EQ (create ("delay_cable").getOpaqueNode().parameters[1].max, 44100.0f);
    EXPECT_EQ (create ("change").getKindDescription(), "Filters out repetitions of the same value");
}

TEST_F (CombinedParameters, NonFiniteInputsSendNothingNonFiniteAndNothingAllocates)
{
    const double values[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e308, -1e308, 0.5, 0.25 };

    for (const auto* id : { "bipolar", "blend", "intensity", "pma", "pma_unscaled", "minmax", "logic_op", "change", "bang", "delay_cable" })
    {
        for (const bool poly : { false, true })
        {
            SCOPED_TRACE (juce::String (id) + (poly ? " poly" : " mono"));
            auto& n = create (id, poly);
            network->getVoiceIndexHandler().setVoiceIndex (poly ? 2 : -1);
            SilentStereoBlock block (64, 64);
            FrameView frame { 2, block.buffer.getWritePointer (0) };

            const quor::test::ScopedAllocationCounter counter;

            for (const auto& p : n.getOpaqueNode().parameters)
            {
                for (const auto v : values)
                {
                    p.callback.call (v);
                    n.process (block.data);
                    n.processFrame (frame);
                }
            }

            block.data.numSamples = 0;
            n.process (block.data);
            n.reset();

            EXPECT_EQ (counter.getNumAllocations(), 0);
            network->getVoiceIndexHandler().setVoiceIndex (-1);

            for (const auto v : sent->values)
                EXPECT_TRUE (std::isfinite (v)) << v;
        }
    }
}

} // namespace
} // namespace nodeflow::testfamily
