// The connection editors of node networks, in the same run (median of paired rounds, thread
// CPU time): opening the connection panel of a container's macro parameter with 1,000
// outgoing connections against opening it with 10, and rebuilding the connection list of one
// crossfader output with 1,000 connections against one with 10. The work grows with the rows,
// so the target is the ratio of the counts: at most 100 (no worse than linear).
//
// Usage: bench_node_connection_editors [rounds, default 9]

#include "bench/BenchArguments.h"
#include "components/node_editors/MacroPropertyEditor.h"
#include "components/node_editors/ParameterListEditors.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/tests/TestNodeFamily.h"

#include "bench/PairedRatio.h"

#include <cstdio>

namespace
{
using namespace nodeflow;
using testfamily::makeNetworkTree;
using testfamily::makeNodeTree;
namespace ids = PropertyIds;

juce::ValueTree connectionTo (const juce::String& nodeId)
{
    juce::ValueTree c (ids::Connection);
    c.setProperty (ids::NodeId, nodeId, nullptr);
    c.setProperty (ids::ParameterId, "Gain", nullptr);
    return c;
}

/** "net" > "inner" (macro "Depth" driving the n gains) and a crossfader "c" whose third
    output drives them too (the trees only: the editors read them). */
juce::ValueTree network (int n)
{
    juce::Array<juce::ValueTree> gains;
    juce::ValueTree macroConnections (ids::Connections);

    for (int i = 0; i < n; ++i)
    {
        const auto id = "g" + juce::String (i);
        gains.add (makeNodeTree ("core.gain", id));
        macroConnections.appendChild (connectionTo (id), nullptr);
    }

    auto inner = makeNodeTree ("container.chain", "inner", gains);
    juce::ValueTree macro (ids::Parameter);
    macro.setProperty (ids::ID, "Depth", nullptr);
    macro.setProperty (ids::MinValue, 0.0, nullptr);
    macro.setProperty (ids::MaxValue, 1.0, nullptr);
    macro.appendChild (macroConnections, nullptr);
    inner.getOrCreateChildWithName (ids::Parameters, nullptr).appendChild (macro, nullptr);
    return makeNetworkTree ("net", { inner, makeNodeTree ("control.xfader", "c") });
}

struct Fixture
{
    explicit Fixture (int n)
    {
        net = new DspNetwork (holder, network (n), false);
        inner = net->getNodeWithId ("inner");
        macroTree = inner->getValueTree().getChildWithName (ids::Parameters).getChild (0);

        // The fader's outputs come from "NumParameters"; the third gets the same n rows.
        auto* fader = net->getNodeWithId ("c");
        fader->setNodePropertyValue ("NumParameters", 3);
        output = fader->getValueTree().getChildWithName (ids::SwitchTargets).getChild (2);
        auto list = output.getOrCreateChildWithName (ids::Connections, nullptr);
        for (const auto& c : macroTree.getChildWithName (ids::Connections))
            list.appendChild (c.createCopy(), nullptr);

        outputEditor = std::make_unique<parameter::ui::OutputEditor> (fader, output, 2, 3);
    }

    int openPanel() const
    {
        MacroPropertyEditor panel (inner, macroTree);
        return panel.connections.size();
    }

    testfamily::Holder holder;
    DspNetwork::Ptr net;
    NodeBase* inner = nullptr;
    juce::ValueTree macroTree, output;
    std::unique_ptr<parameter::ui::OutputEditor> outputEditor;
};
} // namespace

int main (int argc, char** argv)
{
    const quor::bench::BenchArguments arguments (argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    const int rounds = arguments.wholeNumber (1, 9, 1);

    Fixture few (10), many (1000);

    if (few.openPanel() != 10 || many.openPanel() != 1000 || few.outputEditor->rows.size() != 10 || many.outputEditor->rows.size() != 1000)
    {
        std::printf ("the editors do not show the rows to measure\n");
        return 1;
    }

    const auto openRatio = quor::bench::medianPairedRatio (rounds, [&] { few.openPanel(); }, [&] { many.openPanel(); });
    const auto rebuildRatio = quor::bench::medianPairedRatio (rounds, [&] { few.outputEditor->rebuild(); }, [&] { many.outputEditor->rebuild(); });

    std::printf ("%-56s 1000 / 10 rows %.2f (target <= 100) %s\n", "open the connection panel of a macro parameter", openRatio, openRatio <= 100.0 ? "ok" : "SLOWER");
    std::printf ("%-56s 1000 / 10 rows %.2f (target <= 100) %s\n", "rebuild the connection list of a fader output", rebuildRatio, rebuildRatio <= 100.0 ? "ok" : "SLOWER");
    return 0;
}
