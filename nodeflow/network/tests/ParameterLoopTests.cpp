// Connections whose values would call each other without end (a control node that drives
// its own input, two that drive each other, a loop through a cable node, macro parameters of
// two containers, a clone node inside a clone that drives its own input) are refused one
// connection each, with an error that names the loop; the rest of the network runs. Each
// network file also holds a healthy control node that drives a gain, whose output is checked.

#include "ConnectionTestHelpers.h"
#include "HostileNetworkFiles.h"

#include "nodeflow/network/connections/ConnectionLoopCheck.h"
#include "nodeflow/network/nodes/ModulationSourceNode.h"

namespace nodeflow::testfamily
{
namespace
{

const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

/** The connections tree's child with the target, among the source's live connections. */
bool isLive (const ConnectionSourceManager& source, const juce::String& nodeId, const juce::String& parameterId)
{
    for (const auto& c : source.getLiveConnections())
        if (c[ids::NodeId].toString() == nodeId && c[ids::ParameterId].toString() == parameterId)
            return true;

    return false;
}

struct LoopCase
{
    const char* file;
    const char* errorNode;                  // the node that carries the error
    juce::StringArray loop;                 // the steps of the error text
    const char* sourceNode;                 // the source whose connection is refused
    const char* sourceParameter;            // its macro parameter, or empty for a node's output
    const char* refusedNode;                // the refused connection's target
    const char* refusedParameter;
};

ConnectionSourceManager* findSource (DspNetwork& network, const LoopCase& c)
{
    auto* node = network.getNodeWithId (c.sourceNode);

    if (node == nullptr)
        return nullptr;

    if (juce::String (c.sourceParameter).isNotEmpty())
        return dynamic_cast<ConnectionSourceManager*> (node->getParameterFromName (c.sourceParameter));

    return dynamic_cast<ConnectionSourceManager*> (node);
}

struct ParameterLoops : public NetworkFixture
{
};

TEST_F (ParameterLoops, EveryLoopOfAFileIsRefusedOnceAndTheRestRuns)
{
    const LoopCase cases[] = {
        { "loop_pma_self.xml", "pma1", { "pma1.Value", "pma1.Value" }, "pma1", "", "pma1", "Value" },
        { "loop_pma_pair.xml", "pma1", { "pma2.Value", "pma1.Value", "pma2.Value" }, "pma2", "", "pma1", "Value" },
        { "loop_through_cable.xml", "pma1", { "pma2.Value", "pma1.Value", "norm.Value", "pma2.Value" }, "pma2", "", "pma1", "Value" },
        { "loop_macros_across_containers.xml", "net", { "inner.B", "net.A", "inner.B" }, "inner", "B", "net", "A" },
        { "loop_clone_source_own_value.xml", "cc", { "cc.Value", "cc.Value" }, "cc", "", "cc", "Value" },
    };

    const auto input = makeNoise (2, 512, 7);
    juce::AudioBuffer<float> reference (input);
    reference.applyGain (0.25f); // the healthy pma sets the gain's "Value" to 0.25

    for (const auto& c : cases)
    {
        const auto tree = readNetworkFile (hostileNetworkFolder().getChildFile (c.file));
        ASSERT_TRUE (tree.isValid()) << c.file;

        juce::String error;
        bool refusedIsLive = true, healthyIsLive = false;
        juce::AudioBuffer<float> output;

        // A value that called itself would run this small stack out long before it ended.
        runWithStack (256 * 1024, [&]
        {
            build (tree.createCopy());
            prepare (44100.0, 512);

            if (auto* source = findSource (*network, c))
                refusedIsLive = isLive (*source, c.refusedNode, c.refusedParameter);

            if (auto* healthy = dynamic_cast<ConnectionSourceManager*> (node ("hp")))
                healthyIsLive = isLive (*healthy, "hm", "Value");

            error = network->getErrorRegistry().getErrorMessage (node (c.errorNode));
            output = processCopy (*network, input);
            network = nullptr;
        });

        EXPECT_EQ (error, juce::String (c.errorNode) + " - Connection would create a cycle: " + c.loop.joinIntoString (arrow)) << c.file;
        EXPECT_FALSE (refusedIsLive) << c.file << ": the loop's connection is left out";
        EXPECT_TRUE (healthyIsLive) << c.file;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_FLOAT_EQ (output.getSample (ch, i), reference.getSample (ch, i)) << c.file << " " << ch << " " << i;
    }
}

TEST_F (ParameterLoops, AConnectionAddedLaterThatClosesALoopIsTheOneRefused)
{
    const auto tree = readNetworkFile (hostileNetworkFolder().getChildFile ("loop_pma_pair.xml"));
    auto copy = tree.createCopy();

    // pma2 drives nothing at first; then a script adds pma2 -> pma1.Value.
    auto root = copy.getChild (0);
    auto pma2 = root.getChildWithName (ids::Nodes).getChildWithProperty (ids::ID, "pma2");
    pma2.getChildWithName (ids::ModulationTargets).removeAllChildren (nullptr);

    build (copy);
    prepare (44100.0, 512);
    auto* first = dynamic_cast<ModulationSourceNode*> (node ("pma1"));
    auto* second = dynamic_cast<ModulationSourceNode*> (node ("pma2"));
    ASSERT_TRUE (isLive (*first, "pma2", "Value"));

    second->addTarget (node ("pma1")->getParameterFromName ("Value"));
    EXPECT_FALSE (isLive (*second, "pma1", "Value")) << "the connection made second closes the loop";
    EXPECT_TRUE (isLive (*first, "pma2", "Value"));
    EXPECT_EQ (network->getErrorRegistry().getNumErrorsThatStopProcessing(), 0);

    // The kept side still drives: pma1's value reaches pma2's output holder, which drives nothing.
    node ("pma1")->getParameterFromName ("Value")->setValueNow (0.75);
    EXPECT_DOUBLE_EQ (node ("pma2")->getParameterFromName ("Value")->getValue(), 0.75);
}

TEST_F (ParameterLoops, ALongChainOfControlNodesIsCutWhereAValueWouldPassTooManySources)
{
    // p0 -> p1 -> ... -> p99: acyclic, but a value set on p0 would pass 100 sources; the
    // connection that makes the 65th step (p64 -> p65) is left out.
    juce::Array<juce::ValueTree> children;

    for (int i = 0; i < 100; ++i)
    {
        auto n = makeNodeTree ("control.pma", "p" + juce::String (i));

        if (i < 99)
        {
            juce::ValueTree targets (ids::ModulationTargets);
            targets.appendChild (makeConnectionTree ("p" + juce::String (i + 1), "Value"), nullptr);
            n.appendChild (targets, nullptr);
        }

        children.add (n);
    }

    juce::StringArray errors;

    runWithStack (256 * 1024, [&]
    {
        build (makeNetworkTree ("net", children));
        prepare (44100.0, 512);
        node ("p0")->getParameterFromName ("Value")->setValueNow (0.5);

        for (int i = 0; i < 100; ++i)
            if (auto text = network->getErrorRegistry().getErrorMessage (node ("p" + juce::String (i))); text.isNotEmpty())
                errors.add (text);

        network = nullptr;
    });

    ASSERT_EQ (errors.size(), 1) << errors.joinIntoString ("\n");
    EXPECT_TRUE (errors[0].contains ("Connection too deep: a value of `p65.Value` would pass more than 64 sources")) << errors[0].toStdString();
}

TEST_F (ParameterLoops, ConnectionLoopsLeaveTheNetworkRunning)
{
    Error refused { Error::ConnectionWarning, 0, Error::connectionCycleSubKind };
    EXPECT_FALSE (NetworkErrorRegistry::stopsProcessing (refused));
    EXPECT_TRUE (NetworkErrorRegistry::stopsProcessing ({ Error::ConnectionWarning, 0, 1 }));
    EXPECT_TRUE (NetworkErrorRegistry::stopsProcessing ({ Error::SampleRateMismatch, 0, 0 }));
}

} // namespace
} // namespace nodeflow::testfamily
