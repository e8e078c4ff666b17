#pragma once

// Networks of many nodes for the graph's scaling checks (tests and bench): groups of a chain
// holding a control.pma and six gains; the pma drives the first gain and the chain's bypass,
// so that every group has a modulation cable and a bypass cable.
#include "node_network/tests/TestNodeFamily.h"

namespace nodeflow::graphtest
{

inline juce::ValueTree groupedNetwork (int numNodes)
{
    namespace ids = PropertyIds;
    juce::Array<juce::ValueTree> groups;

    for (int k = 0; (k + 1) * 8 <= numNodes; ++k)
    {
        const auto chainId = "c" + juce::String (k);
        auto pma = testfamily::makeNodeTree ("control.pma", "m" + juce::String (k));
        juce::ValueTree targets (ids::ModulationTargets);

        for (const auto& [nodeId, parameterId] : { std::pair<juce::String, juce::String> ("g" + juce::String (k) + "_0", "Gain"),
                                                   std::pair<juce::String, juce::String> (chainId, ids::Bypassed.toString()) })
        {
            juce::ValueTree connection (ids::Connection);
            connection.setProperty (ids::NodeId, nodeId, nullptr);
            connection.setProperty (ids::ParameterId, parameterId, nullptr);
            targets.appendChild (connection, nullptr);
        }

        pma.appendChild (targets, nullptr);
        juce::Array<juce::ValueTree> children { pma };

        for (int g = 0; g < 6; ++g)
            children.add (testfamily::makeNodeTree ("core.gain", "g" + juce::String (k) + "_" + juce::String (g)));

        groups.add (testfamily::makeNodeTree ("container.chain", chainId, children));
    }

    return testfamily::makeNetworkTree ("net", groups);
}

} // namespace nodeflow::graphtest
