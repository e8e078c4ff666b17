// The clipper inside node networks: as a node of a chain, and as the compiled counterpart
// of a network named after it, both rendering exactly what the master effect renders.

#include "core/main_controller/MainController.h"
#include "modules/ModuleTypes.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "EngineNetworkHolder.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/InterpretedNode.h"
#include "project/nodes/Factory.h"
#include "project/tests/ClipperDisplayChecks.h"
#include "quor_test/AudioFixtures.h"
#include "quor_test/SameSamples.h"
#include "quor_test/StereoBlocks.h"
#include "tools/complex_data/SimpleRingBuffer.h"
#include "tools/complex_data/VariantBuffer.h"

#include <gtest/gtest.h>

namespace clipper_network_tests
{
namespace ids = nodeflow::PropertyIds;
namespace fixtures = quor::test::fixtures;

// This string serves as the network ID in makeForwardingNetwork and as the master effect's
// "Network" property. The chained and scripted nodes spell it out after "project." in their
// factory paths, so a rename has to reach those literals too.
constexpr const char* clipperId = "orvo_clip_dsp";

using EngineHolder = project_test::EngineNetworkHolder;

/** The values the comparisons use (plain values of the clipper's parameters). */
juce::StringPairArray makeValues()
{
    // Kept as text because the tree builders and the script test turn each entry into a double.
    // makeParameterList leaves a parameter that is missing here at the node's default.
    juce::StringPairArray v;
    v.set ("Drive", "7.5");
    v.set ("Oversample", "3");
    v.set ("Character", "40");
    v.set ("Ceiling", "-1.5");
    v.set ("Mix", "55");
    v.set ("Knee", "30");
    v.set ("Bypass1", "1"); // beyond the first 16 parameters
    return v;
}

/** The clipper's parameter descriptions in node order. */
nodeflow::ParameterDataList getClipperParameters()
{
    project::Factory f;
    nodeflow::OpaqueNode n;
    f.initOpaqueNode (&n, 0, false);
    // Copied before destroyObject() ends the node's object. The callbacks in the copy were set up
    // for that object, so callers may read names, ranges and defaults but must not call them.
    auto list = n.parameters;
    n.destroyObject();
    return list;
}

// The names stay in node order, so indexOf() on the result gives the index that getParameter() and
// setParameter() take; "Bypass1" gives 20.
juce::StringArray getClipperParameterNames()
{
    juce::StringArray names;

    for (const auto& p : getClipperParameters())
        names.add (p.getName());

    return names;
}

/** A "Parameters" tree with the clipper's first numParameters parameters (its ranges), each
    with the given value or else the node's default. */
juce::ValueTree makeParameterList (const juce::StringPairArray& values, int numParameters)
{
    juce::ValueTree parameters (ids::Parameters);
    const auto all = getClipperParameters();

    // The limit lets a caller ask for a partial root: 2 gives "Input" and "Drive". A number above
    // the clipper's count stops at its last parameter.
    for (int i = 0; i < juce::jmin (numParameters, all.size()); ++i)
    {
        auto p = all.getReference (i).createValueTree();
        const auto name = all.getReference (i).getName();

        // Without this check a missing key would convert to 0 and replace the default, turning
        // "Mix" from 100 to 0 for example.
        if (values.containsKey (name))
            p.setProperty (ids::Value, values[name].getDoubleValue(), nullptr);

        parameters.appendChild (p, nullptr);
    }

    return parameters;
}

/** A network "clipnet" whose chain holds the clipper node "clip" with the values. */
juce::ValueTree makeClipperChainNetwork (const juce::StringPairArray& values)
{
    juce::ValueTree node (ids::Node);
    node.setProperty (ids::FactoryPath, "project.orvo_clip_dsp", nullptr);
    node.setProperty (ids::ID, "clip", nullptr);

    juce::ValueTree parameters (ids::Parameters);

    for (const auto& name : values.getAllKeys())
    {
        // An ID and a value are enough here, as the node adds the ranges itself and also the
        // parameters left out.
        juce::ValueTree p (ids::Parameter);
        p.setProperty (ids::ID, name, nullptr);
        p.setProperty (ids::Value, values[name].getDoubleValue(), nullptr);
        parameters.appendChild (p, nullptr);
    }

    // With no values the node gets no "Parameters" child, and the display test uses that to see
    // the node create its 23 parameter trees on its own.
    if (parameters.getNumChildren() > 0)
        node.appendChild (parameters, nullptr);

    juce::ValueTree nodes (ids::Nodes);
    nodes.appendChild (node, nullptr);

    juce::ValueTree root (ids::Node);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    // This is not the clipper's name, so the network does not forward to the compiled clipper and
    // has to render through its node.
    root.setProperty (ids::ID, "clipnet", nullptr);
    root.appendChild (nodes, nullptr);

    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "clipnet", nullptr);
    network.appendChild (root, nullptr);
    return network;
}

/** A network named after the clipper whose root chain has the clipper's 23 parameters. */
juce::ValueTree makeForwardingNetwork (const juce::StringPairArray& values, int numRootParameters = 23)
{
    juce::ValueTree root (ids::Node);
    root.setProperty (ids::FactoryPath, "container.chain", nullptr);
    root.setProperty (ids::ID, clipperId, nullptr);
    // The root gets parameters but no "Nodes" child. Nothing inside the chain can shape the audio,
    // so a matching render has to come from the compiled node.
    root.appendChild (makeParameterList (values, numRootParameters), nullptr);

    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, clipperId, nullptr);
    network.appendChild (root, nullptr);
    return network;
}

// The reference state. Here the parameter values are properties of the processor tree itself,
// beside the bypass flag and the network name, and not child trees as in a network.
juce::ValueTree makeMasterEffectTree (const juce::StringPairArray& values)
{
    juce::ValueTree v ("Processor");
    v.setProperty ("Type", quor::HardcodedMasterFX::typeId, nullptr);
    v.setProperty ("ID", "OrvoClipFX", nullptr);
    v.setProperty ("Bypassed", false, nullptr);
    v.setProperty ("Network", clipperId, nullptr);

    for (const auto& name : values.getAllKeys())
        v.setProperty (name, values[name].getDoubleValue(), nullptr);

    return v;
}

// Noise on the left and a sine on the right, so swapped or mixed channels would change the result.
// The sine peaks at 1.4, above full scale, and so exceeds the -1.5 dB ceiling even before the
// drive.
juce::AudioBuffer<float> makeInput (double rate, int numSamples)
{
    auto b = fixtures::noise (2, numSamples, 0.9f, 11);
    const auto s = fixtures::sine (1, numSamples, rate, 997.0, 1.4f);
    b.copyFrom (1, 0, s, 0, 0, numSamples);
    return b;
}

using quor::test::sameSamples;

struct ClipperNetworks : public ::testing::Test
{
    ClipperNetworks()
    {
        // Runs after mc and holder are constructed but before the test body, which is where
        // effects and networks are first created.
        project::Factory::registerWithFrontendHost();
        quor::registerModuleTypes();
    }

    // Gives the output the other renderers must match. The effect is new for each call, so no
    // state passes between cases, and its values are loaded before prepareToPlay so that it is
    // prepared with them.
    juce::AudioBuffer<float> renderMasterEffect (const juce::AudioBuffer<float>& input, double rate, int block)
    {
        quor::HardcodedMasterFX fx (&mc, "OrvoClipFX");
        fx.loadFromValueTree (makeMasterEffectTree (makeValues()));
        fx.prepareToPlay (rate, block);
        auto output = input;

        quor::test::forEachStereoBlock (output, block, [&fx] (juce::AudioBuffer<float>& view, int) { fx.processWholeBuffer (view); });

        return output;
    }

    // Renders in place on a copy, so the caller can still compare with its input. The same network
    // may be rendered again, as the bypass test does, because each call prepares it anew.
    juce::AudioBuffer<float> renderNetwork (nodeflow::DspNetwork& n, const juce::AudioBuffer<float>& input, double rate, int block)
    {
        n.setNumChannels (2);
        n.prepareToPlay (rate, block);
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_EQ (n.getErrorRegistry().getNumErrors(), 0) << n.getErrorRegistry().getErrorMessage();
        auto output = input;
        quor::test::forEachStereoBlock (output, block, [&n] (juce::AudioBuffer<float>& view, int)
        {
            float* channels[2] = { view.getWritePointer (0), view.getWritePointer (1) };
            n.process (channels, 2, view.getNumSamples());
        });
        return output;
    }

    quor::MainController mc;
    // Declared after mc because it is built from it, and therefore destroyed first.
    EngineHolder holder { mc };
};

struct RenderCase
{
    double rate;
    int block;
};

// A block of 333 does not divide the 8192 samples: 24 full blocks leave 200, so the render ends on
// a shorter one. A block of 1 makes the state carry over at every sample.
const RenderCase renderCases[] = { { 44100.0, 1 }, { 44100.0, 333 }, { 48000.0, 64 }, { 48000.0, 512 },
                                   { 96000.0, 333 }, { 96000.0, 1 }, { 44100.0, 512 }, { 96000.0, 64 } };

TEST_F (ClipperNetworks, AChainHoldingTheClipperRendersExactlyAsTheMasterEffect)
{
    for (const auto& c : renderCases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        // One-sample blocks need one process call per sample, so these cases use a shorter input.
        const auto input = makeInput (c.rate, c.block == 1 ? 2048 : 8192);
        const auto expected = renderMasterEffect (input, c.rate, c.block);

        nodeflow::DspNetwork::Ptr n = new nodeflow::DspNetwork (holder, makeClipperChainNetwork (makeValues()), false);
        ASSERT_NE (dynamic_cast<nodeflow::InterpretedNode*> (n->getNodeWithId ("clip")), nullptr);
        EXPECT_FALSE (n->isForwardingToProjectNode());

        const auto output = renderNetwork (*n, input, c.rate, c.block);
        // Matching the master effect would also succeed if both passed the audio through
        // untouched, and this check rules that out.
        EXPECT_FALSE (sameSamples (output, input));
        EXPECT_TRUE (sameSamples (output, expected));
    }
}

TEST_F (ClipperNetworks, ANetworkNamedAfterTheClipperForwardsItsRootValuesAndRendersExactly)
{
    for (const auto& c : renderCases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        const auto input = makeInput (c.rate, c.block == 1 ? 2048 : 8192);
        const auto expected = renderMasterEffect (input, c.rate, c.block);

        nodeflow::DspNetwork::Ptr n = new nodeflow::DspNetwork (holder, makeForwardingNetwork (makeValues()), false);
        ASSERT_TRUE (n->isForwardingToProjectNode());
        ASSERT_EQ (n->getRootNode()->getNumParameters(), 23);

        const auto output = renderNetwork (*n, input, c.rate, c.block);
        EXPECT_TRUE (sameSamples (output, expected));
    }
}

TEST_F (ClipperNetworks, SwitchingForwardingOffKeepsEveryCompiledValueAndOnCopiesOnlyTheRootsParameters)
{
    nodeflow::DspNetwork::Ptr n = new nodeflow::DspNetwork (holder, makeForwardingNetwork (makeValues()), false);
    auto& compiled = n->getProjectNodeHolder();
    const auto names = getClipperParameterNames();
    const auto bypass1 = names.indexOf ("Bypass1");
    // Guards the purpose of the test: at an index below 16, "Bypass1" would say nothing about the
    // parameters after the first 16.
    ASSERT_GE (bypass1, 16);

    EXPECT_EQ (compiled.getParameter (bypass1), 1.0f); // from the root, beyond the first 16
    // The root holds the default of 2 for this parameter, so the 1 read after switching off can
    // only have come from the compiled node.
    compiled.setParameter (names.indexOf ("CeilingGuard"), 1.0f);

    n->setProjectNodeForwarding (false);
    EXPECT_EQ (n->getNetworkParameterHandler().getParameter (bypass1), 1.0f);
    EXPECT_EQ (n->getNetworkParameterHandler().getParameter (names.indexOf ("CeilingGuard")), 1.0f);

    // A root with the first two parameters only: switching on copies those two; "Mix"
    // keeps the node's default (a dry clipper would follow from a 0).
    nodeflow::DspNetwork::Ptr partial = new nodeflow::DspNetwork (holder, makeForwardingNetwork (makeValues(), 2), false);
    auto& node = partial->getProjectNodeHolder();
    EXPECT_EQ (node.getParameter (names.indexOf ("Drive")), 7.5f);
    // makeValues() has 55 for "Mix", but the two-parameter root carries no "Mix", so the node must
    // still hold its own default of 100.
    EXPECT_EQ (node.getParameter (names.indexOf ("Mix")), getClipperParameters()[names.indexOf ("Mix")].defaultValue);
    EXPECT_GT (node.getParameter (names.indexOf ("Mix")), 0.0f);
}

TEST_F (ClipperNetworks, TheClipperNodeHasItsParametersAndDisplayBuffersAndPassesAudioWhenBypassed)
{
    nodeflow::DspNetwork::Ptr n = new nodeflow::DspNetwork (holder, makeClipperChainNetwork ({}), false);
    auto* clip = dynamic_cast<nodeflow::InterpretedNode*> (n->getNodeWithId ("clip"));
    ASSERT_NE (clip, nullptr);

    // One parameter tree per parameter, with the node's names, ranges and defaults.
    project::Factory f;
    // Made straight from the factory, so the trees are compared with the node's own description
    // and not with numbers repeated here.
    nodeflow::OpaqueNode reference;
    f.initOpaqueNode (&reference, 0, false);
    ASSERT_EQ (clip->getNumParameters(), 23);
    const auto trees = clip->getValueTree().getChildWithName (ids::Parameters);
    ASSERT_EQ (trees.getNumChildren(), 23);

    for (int i = 0; i < 23; ++i)
    {
        const auto& d = reference.parameters.getReference (i);
        const auto t = trees.getChild (i);
        SCOPED_TRACE (d.getName());
        EXPECT_EQ (t[ids::ID].toString(), d.getName());
        EXPECT_FLOAT_EQ ((float) t[ids::MinValue], (float) d.min);
        EXPECT_FLOAT_EQ ((float) t[ids::MaxValue], (float) d.max);
        EXPECT_FLOAT_EQ ((float) t[ids::Value], d.defaultValue);
    }

    // Destroyed only after the loop, which holds references into reference.parameters.
    reference.destroyObject();

    // Four display buffers, filling while audio runs.
    auto* data = clip->getOpaqueDataHolder();
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (data->getNumDataObjects ((int) sigex::ExternalData::DataType::DisplayBuffer), 4);
    // The slots run from 0 to 3, and an index past the last gives null.
    EXPECT_EQ (data->getDisplayBuffer (4), nullptr);

    auto input = makeInput (48000.0, 4096);
    // The returned audio is not needed; eight blocks of 512 samples just feed the displays.
    renderNetwork (*n, input, 48000.0, 512);

    quor::test::expectClipperDisplaysFilled (*data);

    // Bypassed: the output is the input.
    clip->setBypassed (true);
    // A match sample by sample also means that the bypassed node adds no delay, although the
    // running clipper has a latency.
    const auto output = renderNetwork (*n, input, 48000.0, 512);
    EXPECT_TRUE (sameSamples (output, input));
}

/** Calls a script method of the network as a script does. */
juce::var callScriptMethod (nodeflow::DspNetwork& n, const char* name, juce::Array<juce::var> args)
{
    int slot = -1, numArgs = -1;

    // An unknown name or a wrong number of arguments returns text, which is neither a node object
    // nor true, so the checks on createAndAdd and setParameterDataFromJSON fail on it.
    if (! n.findFunction (name, slot, numArgs) || numArgs != args.size())
        return juce::var ("no such method");

    return n.callFunction (slot, args.getRawDataPointer(), args.size());
}

TEST_F (ClipperNetworks, AScriptBuiltClipperNetworkRendersTwoBuffersExactlyAsTheMasterEffect)
{
    for (const auto& c : { RenderCase { 44100.0, 64 }, RenderCase { 96000.0, 333 }, RenderCase { 48000.0, 512 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, block " + juce::String (c.block));
        const auto input = makeInput (c.rate, 4096);
        const auto expected = renderMasterEffect (input, c.rate, c.block);

        // What a script does: holder.getOrCreate is Engine.createDspNetwork's work.
        auto* n = holder.getOrCreate ("scripted");
        ASSERT_NE (dynamic_cast<nodeflow::NodeBase*> (callScriptMethod (*n, "createAndAdd", { "project.orvo_clip_dsp", "clip", "scripted" }).getObject()), nullptr);

        auto* json = new juce::DynamicObject();
        const auto values = makeValues();

        // A key is the node's ID, a dot and the parameter's name, such as "clip.Drive" for 7.5, so
        // "clip" must match the ID given to createAndAdd.
        for (const auto& name : values.getAllKeys())
            json->setProperty ("clip." + name, values[name].getDoubleValue());

        EXPECT_EQ (callScriptMethod (*n, "setParameterDataFromJSON", { juce::var (json) }), juce::var (true));
        callScriptMethod (*n, "prepareToPlay", { c.rate, c.block });

        auto output = input;

        for (int pos = 0; pos < output.getNumSamples(); pos += c.block)
        {
            // The last block may be short: 4096 samples in blocks of 333 give 12 full blocks and
            // one of 100.
            const int count = juce::jmin (c.block, output.getNumSamples() - pos);
            // Both buffers are built on write pointers into output at pos, so the processed
            // samples land in the buffer that is compared below.
            juce::Array<juce::var> buffers { juce::var (new quor::VariantBuffer (output.getWritePointer (0, pos), count)),
                                             juce::var (new quor::VariantBuffer (output.getWritePointer (1, pos), count)) };
            callScriptMethod (*n, "processBlock", { juce::var (buffers) });
        }

        EXPECT_TRUE (sameSamples (output, expected));
        // The next round asks for "scripted" again and must start from an empty network, not from
        // one that already holds "clip".
        holder.clearAllNetworks();
    }
}

} // namespace clipper_network_tests
