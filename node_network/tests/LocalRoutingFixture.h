#pragma once

// A network of the routing family inside a controller, and small tree builders for its
// node types; shared by the local routing tests.

#include "NetworkTestFixture.h"

#include "core/main_controller/MainController.h"
#include "node_network/nodes/InterpretedNode.h"
#include "quor_test/ExternalProgram.h"

#include <vector>

namespace nodeflow::localrouting_test
{
using namespace nodeflow::testfamily;

/** A "Node" tree of the routing family with the given properties and parameter values. */
inline juce::ValueTree routingTree (const juce::String& kind, const juce::String& id,
                                    const juce::NamedValueSet& properties = {},
                                    const juce::NamedValueSet& parameters = {})
{
    auto node = makeNodeTree ("routing." + kind, id);

    if (! properties.isEmpty())
    {
        juce::ValueTree p (PropertyIds::Properties);

        for (const auto& nv : properties)
        {
            juce::ValueTree property (PropertyIds::Property);
            property.setProperty (PropertyIds::ID, nv.name.toString(), nullptr);
            property.setProperty (PropertyIds::Value, nv.value, nullptr);
            p.appendChild (property, nullptr);
        }

        node.appendChild (p, nullptr);
    }

    if (! parameters.isEmpty())
    {
        juce::ValueTree p (PropertyIds::Parameters);

        for (const auto& nv : parameters)
        {
            juce::ValueTree parameter (PropertyIds::Parameter);
            parameter.setProperty (PropertyIds::ID, nv.name.toString(), nullptr);
            parameter.setProperty (PropertyIds::MinValue, 0.0, nullptr);
            parameter.setProperty (PropertyIds::MaxValue, 1.0, nullptr);
            parameter.setProperty (PropertyIds::Value, nv.value, nullptr);
            p.appendChild (parameter, nullptr);
        }

        node.appendChild (p, nullptr);
    }

    return node;
}

inline juce::ValueTree cableTree (const juce::String& id, const juce::String& name, const juce::String& kind = "local_cable")
{
    return routingTree (kind, id, { { "LocalId", name } });
}

/** The object a routing host holds, as its type (the caller knows the type). */
template <typename T>
T& objectOf (NodeBase* n)
{
    return *static_cast<T*> (dynamic_cast<WrapperNode*> (n)->getObjectPtr());
}

/** A network in a controller; prepared and run with plain channel tables. */
struct RoutingFixture : public ::testing::Test
{
    DspNetwork* build (const juce::ValueTree& tree, bool polyphonic = false)
    {
        holder = std::make_unique<Holder> (&mc, polyphonic);
        network = new DspNetwork (*holder, tree, polyphonic);
        return network.get();
    }

    ~RoutingFixture() override
    {
        network = nullptr;
        holder.reset();
    }

    template <typename T = NodeBase>
    T* node (const juce::String& id) const { return dynamic_cast<T*> (network->getNodeWithId (id)); }

    void prepare (double sampleRate, int blockSize, int numChannels = 2)
    {
        network->setNumChannels (numChannels);
        network->prepareToPlay (sampleRate, (double) blockSize);
    }

    /** Runs the network over the channels in blocks of blockSize and returns them. */
    std::vector<std::vector<float>> run (std::vector<std::vector<float>> audio, int blockSize)
    {
        const int length = (int) audio[0].size();

        for (int start = 0; start < length; start += blockSize)
        {
            std::vector<float*> channels;

            for (auto& c : audio)
                channels.push_back (c.data() + start);

            network->process (channels.data(), (int) channels.size(), juce::jmin (blockSize, length - start));
        }

        return audio;
    }

    quor::MainController mc;
    CreationErrors errors;
    std::unique_ptr<Holder> holder;
    DspNetwork::Ptr network;
};

/** Runs a python3 script of fixtures/routing and returns its output lines. */
inline juce::StringArray runReference (const juce::String& script, const juce::StringArray& arguments)
{
    const auto file = juce::File (juce::SystemStats::getEnvironmentVariable ("QUOR_SOURCE_DIR", {}))
                          .getChildFile ("node_network/tests/fixtures/routing/" + script);
    juce::StringArray args { "/usr/bin/python3", file.getFullPathName() };
    args.addArray (arguments);
    juce::String output;
    EXPECT_EQ (quor::test::runProgram (args, &output), 0) << output;
    return juce::StringArray::fromLines (output.trim());
}

} // namespace nodeflow::localrouting_test
