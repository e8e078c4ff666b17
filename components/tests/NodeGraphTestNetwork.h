#pragma once

#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NetworkHolder.h"
#include "nodeflow/network/core/NetworkIds.h"

namespace nodeflow::graphtest
{
namespace ids = PropertyIds;

/** A holder without a processor for the networks of the node-box tests. */
struct Holder : public NetworkHolder
{
    ~Holder() override { clearAllNetworks(); }
    quor::MainController* getMainControllerForNetworks() const override { return nullptr; }
    bool isPolyphonic() const override { return false; }
};

inline juce::ValueTree nodeTree (const juce::String& path, const juce::String& id, const juce::Array<juce::ValueTree>& children = {})
{
    juce::ValueTree node (ids::Node);
    node.setProperty (ids::FactoryPath, path, nullptr);
    node.setProperty (ids::ID, id, nullptr);

    if (! children.isEmpty())
    {
        juce::ValueTree nodes (ids::Nodes);

        for (const auto& c : children)
            nodes.appendChild (c, nullptr);

        node.appendChild (nodes, nullptr);
    }

    return node;
}

/** "net": a chain holding a control.pma "pma" and two core.gain nodes "g1" and "g2". */
inline juce::ValueTree chainWithModulatorAndGains()
{
    juce::ValueTree network (ids::Network);
    network.setProperty (ids::ID, "net", nullptr);
    network.appendChild (nodeTree ("container.chain", "net", { nodeTree ("control.pma", "pma"), nodeTree ("core.gain", "g1"),
                                                               nodeTree ("core.gain", "g2") }),
                         nullptr);
    return network;
}

struct TestNetwork
{
    explicit TestNetwork (const juce::ValueTree& tree = chainWithModulatorAndGains())
    {
        network = new DspNetwork (holder, tree, false);
        network->setUndoEnabled (true);
    }

    NodeBase* node (const juce::String& id) const { return network->getNodeWithId (id); }

    Holder holder;
    DspNetwork::Ptr network;
};

} // namespace nodeflow::graphtest
