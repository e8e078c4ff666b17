#pragma once

// Networks of many nodes for the graph's scaling checks (tests and bench). groupedNetwork:
// groups of a chain holding a control.pma and six gains; the pma drives the first gain and
// the chain's bypass, so that every group has a modulation cable and a bypass cable.
// faderGroupNetwork: the same with a crossfader in place of a gain, each of its two outputs
// driving a gain, so that every group has output cables too.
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

inline juce::ValueTree connectionTree (const juce::String& nodeId, const juce::String& parameterId)
{
    juce::ValueTree c (PropertyIds::Connection);
    c.setProperty (PropertyIds::NodeId, nodeId, nullptr);
    c.setProperty (PropertyIds::ParameterId, parameterId, nullptr);
    return c;
}

/** Group k: chain "c<k>" of "m<k>" (a pma driving g<k>_0.Gain and the chain's bypass),
    "xf<k>" (a crossfader whose outputs drive g<k>_1.Gain and g<k>_2.Gain) and five gains
    g<k>_0 ... g<k>_4. As many groups as fit into numNodes with the root. */
inline juce::ValueTree faderGroupNetwork (int numNodes)
{
    namespace ids = PropertyIds;
    juce::Array<juce::ValueTree> groups;

    for (int k = 0; (k + 1) * 8 + 1 <= numNodes; ++k)
    {
        const auto n = juce::String (k);
        auto pma = testfamily::makeNodeTree ("control.pma", "m" + n);
        juce::ValueTree targets (ids::ModulationTargets);
        targets.appendChild (connectionTree ("g" + n + "_0", "Gain"), nullptr);
        targets.appendChild (connectionTree ("c" + n, ids::Bypassed.toString()), nullptr);
        pma.appendChild (targets, nullptr);

        auto xf = testfamily::makeNodeTree ("control.xfader", "xf" + n);
        xf.setProperty ("NumParameters", 2, nullptr);
        juce::ValueTree outputs (ids::SwitchTargets);

        for (int o = 0; o < 2; ++o)
        {
            juce::ValueTree output (ids::SwitchTarget), connections (ids::Connections);
            connections.appendChild (connectionTree ("g" + n + "_" + juce::String (1 + o), "Gain"), nullptr);
            output.appendChild (connections, nullptr);
            outputs.appendChild (output, nullptr);
        }

        xf.appendChild (outputs, nullptr);
        juce::Array<juce::ValueTree> children { pma, xf };

        for (int g = 0; g < 5; ++g)
            children.add (testfamily::makeNodeTree ("core.gain", "g" + n + "_" + juce::String (g)));

        groups.add (testfamily::makeNodeTree ("container.chain", "c" + n, children));
    }

    return testfamily::makeNetworkTree ("net", groups);
}

} // namespace nodeflow::graphtest
