// Engine.createDspNetwork and Engine.getDspNetworkReference: a script builds a network of
// a compiled node, sets its parameters from JSON, prepares it and runs two buffers.

#include "ApiTestTree.h"

#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/core/NetworkHolder.h"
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

} // namespace
} // namespace quor::api_test
