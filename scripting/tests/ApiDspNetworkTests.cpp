// Engine.createDspNetwork and Engine.getDspNetworkReference: a script builds a network of
// a compiled node, sets its parameters from JSON, prepares it and runs two buffers; a
// script that connects control nodes in a ring has the closing connection refused.

#include "ApiTestTree.h"

#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/InterpretedNode.h"
#include "scripting/api_objects/ScriptingApiEngine.h"
#include "tools/complex_data/VariantBuffer.h"

namespace quor::api_test
{
namespace
{

/** Multiplies every channel by "Gain" (0..2, default 1). */
struct ScaleObject
{
    void process (nodeflow::ProcessBlockData& d)
    {
        for (int c = 0; c < d.numChannels; ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.data[c][i] *= (float) gain;
    }

    void setGain (double g) { gain = g; }

    void createParameters (nodeflow::ParameterDataList& list)
    {
        nodeflow::ParameterDescription p ("Gain", nodeflow::InvertibleParameterRange (0.0, 2.0));
        p.defaultValue = 1.0f;
        p.callback.bind<&ScaleObject::setGain> (*this);
        list.add (p);
    }

    double gain = 1.0;
};

/** The compiled library of this test: "scale". */
struct ScaleLibrary : public nodeflow::dll::StaticLibraryHostFactory
{
    ScaleLibrary() { registerNodeType<ScaleObject> ("scale"); }
    static nodeflow::dll::FactoryBase* create() { return new ScaleLibrary(); }
};

/** The interface processor of the tree, holding networks as script processors do. */
class NetworkScriptProcessor : public TestInterfaceProcessor,
                               public nodeflow::NetworkHolder
{
public:
    using TestInterfaceProcessor::TestInterfaceProcessor;
    ~NetworkScriptProcessor() override { clearAllNetworks(); }

    MainController* getMainControllerForNetworks() const override { return getMainController(); }
    ScriptObjectOwner* getScriptObjectOwner() const override { return const_cast<NetworkScriptProcessor*> (this); }
};

struct DspNetworkFixture
{
    DspNetworkFixture()
    {
        FrontendHostFactory::setProjectFactoryCreator (&ScaleLibrary::create);
        nodeflow::registerCompiledNodeHostBuilder();

        tree.mc.setAudioProcessor (nullptr);
        script = new NetworkScriptProcessor (&tree.mc, "Holder");
        tree.root->getInternalChain (1)->getHandler()->add (script, nullptr);
        script->engine = &fixture.engine;
        objects = registerInterfaceApiObjects (fixture.engine, *script, tree.root.get());
    }

    ~DspNetworkFixture()
    {
        FrontendHostFactory::setProjectFactoryCreator (nullptr);
        FrontendHostFactory::setCompiledNodeHostBuilder (nullptr);
    }

    test::TreeFixture tree;
    script_test::ScriptFixture fixture;
    NetworkScriptProcessor* script = nullptr;
    InterfaceApiObjects objects;
};

TEST (ApiDspNetwork, AScriptBuildsParametrisesPreparesAndRunsANetworkOnTwoBuffers)
{
    DspNetworkFixture f;

    // The script's two buffers and a shorter one (as Buffer.create makes them).
    quor::VariantBuffer::Ptr left = new quor::VariantBuffer (256), right = new quor::VariantBuffer (256), shorter = new quor::VariantBuffer (128);
    f.fixture.engine.registerNativeObject ("left", juce::var (left.get()));
    f.fixture.engine.registerNativeObject ("right", juce::var (right.get()));
    f.fixture.engine.registerNativeObject ("shorter", juce::var (shorter.get()));

    ASSERT_EQ (f.fixture.run (R"(
        const var n = Engine.createDspNetwork("net");
        const var again = Engine.createDspNetwork("net");
        const var node = n.createAndAdd("project.scale", "s", "net");
        n.setParameterDataFromJSON({"s.Gain": 0.5});
        n.prepareToPlay(44100.0, 256);

        left[0] = 1.0; left[255] = 0.8;
        right[0] = -1.0;
        n.processBlock([left, right]);
    )"), "");

    EXPECT_EQ (f.fixture.eval ("n == again"), juce::var (true));
    EXPECT_EQ (f.script->getNetworkIds(), juce::StringArray ("net"));
    EXPECT_EQ ((*left)[0], 0.5f);
    EXPECT_EQ ((*left)[255], 0.4f);
    EXPECT_EQ ((*right)[0], -0.5f);
    EXPECT_EQ (f.fixture.eval ("n.get(\"s\") == node"), juce::var (true));

    // Buffers of different lengths are refused with a located error; nothing is processed.
    const auto error = f.fixture.run ("n.processBlock([left, shorter]);");
    EXPECT_TRUE (error.contains ("Buffer mismatch")) << error;
    EXPECT_EQ ((*left)[0], 0.5f);
}

TEST (ApiDspNetwork, AReferenceFindsAnExistingNetworkOfTheNamedProcessorOnly)
{
    DspNetworkFixture f;

    ASSERT_EQ (f.fixture.run (R"(
        const var n = Engine.createDspNetwork("shared");
        const var same = Engine.getDspNetworkReference("Holder", "shared");
        const var otherId = Engine.getDspNetworkReference("Holder", "missing");
        const var otherProcessor = Engine.getDspNetworkReference("Nobody", "shared");
    )"), "");

    EXPECT_EQ (f.fixture.eval ("n == same"), juce::var (true));
    EXPECT_TRUE (f.fixture.eval ("otherId").isVoid());
    EXPECT_TRUE (f.fixture.eval ("otherProcessor").isVoid());
    EXPECT_EQ (f.script->getNumNetworks(), 1); // a reference creates nothing
}

/** One connection of a ring a script makes: the source node drives the target's "Value". */
struct RingStep
{
    const char* source;
    const char* target;
};

struct ScriptRingCase
{
    const char* name;
    std::vector<std::pair<const char*, const char*>> nodes; // (factory path, id)
    std::vector<RingStep> connections;                        // in the order the script makes them; the last closes the ring
    const char* loop;                                         // the refused connection's error after "<source> - "
    int storedClosing = -1;                                   // from the stored tree (checked in node order): the refused connection, when not the last
    const char* storedLoop = nullptr;                         // and its loop
};

/** Whether the source node's connection to the target's "Value" is live (served). */
bool isLiveInScriptRing (nodeflow::DspNetwork& network, const RingStep& step)
{
    auto* source = dynamic_cast<nodeflow::ConnectionSourceManager*> (network.getNodeWithId (step.source));

    if (source == nullptr)
        return false;

    for (const auto& c : source->getLiveConnections())
        if (c[nodeflow::PropertyIds::NodeId].toString() == step.target && c[nodeflow::PropertyIds::ParameterId].toString() == "Value")
            return true;

    return false;
}

/** The error text of every node of the case that has one, as "id: text" lines. */
juce::StringArray scriptRingErrorsOf (nodeflow::DspNetwork& network, const ScriptRingCase& c)
{
    juce::StringArray errors;

    for (const auto& [path, id] : c.nodes)
        if (auto text = network.getErrorRegistry().getErrorMessage (network.getNodeWithId (id)); text.isNotEmpty())
            errors.add (juce::String (id) + ": " + text);

    return errors;
}

// A script makes control nodes (and cable nodes), prepares the network and connects them
// with `connectTo` in a ring. The connection that closes the ring is refused: the error is
// on its source's node and names the loop, the other connections stay live, the script goes
// on to its end without an error, and a value set on a ring member ends. The same network
// stored and restored (the connections then come from its saved tree) refuses the same
// connection with the same error on the same node when the script made the connections in
// the order of the nodes; else the stored connection checked last (of the last node) is
// the one refused.
TEST (ApiDspNetwork, AScriptThatConnectsNodesInARingHasTheClosingConnectionRefused)
{
    const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

    const ScriptRingCase cases[] = {
        { "a node connected to itself", { { "control.pma", "a" } }, { { "a", "a" } }, "a.Value|a.Value" },
        { "two control nodes", { { "control.pma", "a" }, { "control.pma", "b" } }, { { "a", "b" }, { "b", "a" } }, "b.Value|a.Value|b.Value" },
        { "three control nodes, closed by the first", { { "control.pma", "a" }, { "control.pma", "b" }, { "control.pma", "c" } },
          { { "b", "c" }, { "c", "a" }, { "a", "b" } }, "a.Value|b.Value|c.Value|a.Value", 1, "c.Value|a.Value|b.Value|c.Value" },
        { "three control nodes, closed by the last", { { "control.pma", "a" }, { "control.pma", "b" }, { "control.pma", "c" } },
          { { "a", "b" }, { "b", "c" }, { "c", "a" } }, "c.Value|a.Value|b.Value|c.Value" },
        { "a cable node connected to itself", { { "control.normaliser", "n" } }, { { "n", "n" } }, "n.Value|n.Value" },
        { "a control node and two cable nodes", { { "control.pma", "a" }, { "control.normaliser", "n" }, { "control.normaliser", "m" } },
          { { "a", "n" }, { "n", "m" }, { "m", "a" } }, "m.Value|a.Value|n.Value|m.Value" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DspNetworkFixture f;
        quor::VariantBuffer::Ptr left = new quor::VariantBuffer (256), right = new quor::VariantBuffer (256);
        f.fixture.engine.registerNativeObject ("left", juce::var (left.get()));
        f.fixture.engine.registerNativeObject ("right", juce::var (right.get()));

        juce::String script = "const var net = Engine.createDspNetwork(\"net\");\n";

        for (const auto& [path, id] : c.nodes)
            script << "const var " << id << " = net.createAndAdd(\"" << path << "\", \"" << id << "\", \"net\");\n";

        // The first block gives the network its channels, which prepares its nodes.
        script << "net.prepareToPlay(44100.0, 256);\nnet.processBlock([left, right]);\n";

        for (size_t i = 0; i < c.connections.size(); ++i)
            script << "const var c" << (int) i << " = " << c.connections[i].source << ".connectTo("
                   << c.connections[i].target << ".getParameter(\"Value\"), 0);\n";

        // A value set on every member of the ring ends; the script runs to its end.
        for (const auto& [path, id] : c.nodes)
            script << id << ".getParameter(\"Value\").setValueAsync(0.25);\n";

        script << "net.processBlock([left, right]);\nvar reachedTheEnd = true;\n";

        ASSERT_EQ (f.fixture.run (script), "");
        EXPECT_EQ (f.fixture.eval ("reachedTheEnd"), juce::var (true));

        const auto refusal = [&] (int closing, const char* loop)
        {
            const auto* source = c.connections[(size_t) closing].source;
            return juce::String (source) + ": " + source + " - Connection would create a cycle: " + juce::String (loop).replace ("|", arrow);
        };

        // What `connectTo` gives the script for the refused connection: a connection object
        // (the connection is kept in the tree, shown with its error).
        EXPECT_TRUE (f.fixture.eval ("c" + juce::String ((int) c.connections.size() - 1)).isObject());

        const auto check = [&] (nodeflow::DspNetwork& network, int closing, const char* loop, const char* when)
        {
            SCOPED_TRACE (when);
            EXPECT_EQ (scriptRingErrorsOf (network, c).joinIntoString ("\n"), refusal (closing, loop));

            for (int i = 0; i < (int) c.connections.size(); ++i)
                EXPECT_EQ (isLiveInScriptRing (network, c.connections[(size_t) i]), i != closing)
                    << c.connections[(size_t) i].source << " -> " << c.connections[(size_t) i].target << ": only the closing connection is left out";

            EXPECT_EQ (network.getErrorRegistry().getNumErrorsThatStopProcessing(), 0);
        };

        const auto last = (int) c.connections.size() - 1;
        auto* network = f.script->getActiveNetwork();
        ASSERT_NE (network, nullptr);
        check (*network, last, c.loop, "made by the script");

        // The same connections from the stored network.
        juce::ValueTree state ("Processor");
        f.script->saveNetworks (state);
        f.script->restoreNetworks (state);
        auto* restored = f.script->getActiveNetwork();
        ASSERT_NE (restored, nullptr);
        ASSERT_NE (restored, network);
        restored->setNumChannels (2);
        restored->prepareToPlay (44100.0, 256.0);
        check (*restored, c.storedClosing >= 0 ? c.storedClosing : last, c.storedLoop != nullptr ? c.storedLoop : c.loop, "restored from its stored tree");
    }
}

} // namespace
} // namespace quor::api_test
