#include "nodeflow/network/connections/ConnectionLoopCheck.h"

#include "nodeflow/network/connections/DynamicChain.h"
#include "nodeflow/network/containers/CloneNode.h"
#include "nodeflow/network/containers/MacroParameter.h"
#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NetworkIds.h"
#include "nodeflow/network/nodes/InterpretedNode.h"
#include "nodeflow/network/routing/GlobalRoutingNodes.h"

#include <map>
#include <vector>

namespace nodeflow
{

namespace
{
namespace ids = PropertyIds;

struct Edge
{
    const void* to = nullptr;
    juce::String label; // "node.Parameter" of the parameter the value reaches
};

using Graph = std::map<const void*, std::vector<Edge>>;

/** The graph and the same edges reversed (to measure what leads into a source). */
struct Graphs
{
    Graph forward, reverse;

    void add (const void* from, const void* to, const juce::String& label)
    {
        forward[from].push_back ({ to, label });
        reverse[to].push_back ({ from, label });
    }
};

const juce::String& arrow()
{
    static const juce::String a (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    return a;
}

juce::String labelOf (const juce::ValueTree& connection)
{
    return connection[ids::NodeId].toString() + "." + connection[ids::ParameterId].toString();
}

/** The origin a connection's value reaches; null for a bypass or an unresolved target. */
const void* targetOrigin (DspNetwork& network, const juce::ValueTree& connection)
{
    const auto parameterId = connection[ids::ParameterId].toString();

    if (parameterId == ids::Bypassed.toString())
        return nullptr;

    auto* node = network.getNodeWithId (connection[ids::NodeId].toString());

    if (node == nullptr)
        return nullptr;

    return ConnectionLoopCheck::getOrigin (node, node->getParameterFromName (parameterId));
}

/** The live connections of every source but the one being checked, and the clone nodes that
    follow each clone container's count. */
Graphs buildGraphs (DspNetwork& network, const ConnectionSourceManager& checked)
{
    Graphs graphs;

    for (auto* source : network.getConnectionSources())
    {
        if (source == &checked)
            continue;

        const auto* from = source->getValueOrigin();

        if (from == nullptr)
            continue;

        const auto connections = source->getConnectionsTree();

        for (const auto& c : source->getLiveConnections())
            if (c.getParent() == connections)
                if (auto* to = targetOrigin (network, c))
                    graphs.add (from, to, labelOf (c));
    }

    for (auto* node : network.getNodeList())
    {
        auto* cableNode = dynamic_cast<InterpretedCableNode*> (node);
        auto* holder = cableNode != nullptr ? dynamic_cast<parameter::clone_holder*> (cableNode->getParameterHolder()) : nullptr;
        auto* container = holder != nullptr ? holder->getCloneContainer() : nullptr;

        if (container != nullptr)
            if (auto* count = container->getNumClonesParameter())
                graphs.add (count, node, node->getId() + ".NumClones");
    }

    return graphs;
}

struct Walk
{
    bool reachesSource = false;
    std::vector<const Edge*> path; // from the start to the source
    int longestPath = 0;           // in edges, from the start
};

/** Depth first from start without recursion: whether it reaches the source (and by which
    edges), and the longest path of origins behind it. A loop that does not pass the source
    (there is none among checked connections) is not followed twice. */
Walk walkFrom (const Graph& graph, const void* start, const void* source)
{
    struct Frame
    {
        const void* origin;
        size_t nextEdge;
        int longest;
    };

    Walk walk;
    std::map<const void*, int> finished; // origin -> longest path behind it
    std::map<const void*, bool> onStack;
    std::vector<Frame> stack { { start, 0, 0 } };
    std::vector<const Edge*> edges; // the edges that led to the frames above the first
    onStack[start] = true;

    while (! stack.empty())
    {
        auto& top = stack.back();
        const auto it = graph.find (top.origin);
        const auto numEdges = it != graph.end() ? it->second.size() : 0;

        if (top.nextEdge < numEdges)
        {
            const auto& e = it->second[top.nextEdge++];

            if (e.to == source)
            {
                walk.reachesSource = true;
                walk.path = edges;
                walk.path.push_back (&e);
                return walk;
            }

            if (auto done = finished.find (e.to); done != finished.end())
            {
                top.longest = juce::jmax (top.longest, done->second + 1);
                continue;
            }

            if (onStack[e.to])
                continue;

            onStack[e.to] = true;
            edges.push_back (&e);
            stack.push_back ({ e.to, 0, 0 });
            continue;
        }

        const auto result = top.longest;
        finished[top.origin] = result;
        onStack[top.origin] = false;
        stack.pop_back();

        if (stack.empty())
        {
            walk.longestPath = result;
            break;
        }

        edges.pop_back();
        stack.back().longest = juce::jmax (stack.back().longest, result + 1);
    }

    return walk;
}
} // namespace

const void* ConnectionLoopCheck::getNodeOrigin (const NodeBase* node)
{
    if (dynamic_cast<const InterpretedCableNode*> (node) != nullptr || dynamic_cast<const routing::GlobalCableNode*> (node) != nullptr)
        return node;

    return nullptr;
}

const void* ConnectionLoopCheck::getOrigin (NodeBase* node, Parameter* parameter)
{
    if (node == nullptr || parameter == nullptr)
        return nullptr;

    if (auto* origin = getNodeOrigin (node))
        return origin;

    if (dynamic_cast<NodeContainer::MacroParameter*> (parameter) != nullptr)
        return static_cast<const Parameter*> (parameter);

    if (auto* clone = dynamic_cast<CloneNode*> (node); clone != nullptr && clone->getNumClonesParameter() == parameter)
        return static_cast<const Parameter*> (parameter);

    return nullptr;
}

ConnectionLoopCheck::Refusal ConnectionLoopCheck::check (DspNetwork& network, const ConnectionSourceManager& source,
                                                         const juce::ValueTree& connection)
{
    Refusal r;
    const auto* from = source.getValueOrigin();
    const auto* to = targetOrigin (network, connection);

    if (from == nullptr || to == nullptr)
        return r;

    const auto label = labelOf (connection);

    if (to == from)
    {
        r.refused = true;
        r.text = "Connection would create a cycle: " + label + arrow() + label;
        return r;
    }

    const auto graphs = buildGraphs (network, source); // the walk's path points into them
    const auto walk = walkFrom (graphs.forward, to, from);

    if (walk.reachesSource)
    {
        // From the parameter of the source that the loop comes back to, through the new
        // connection and every step of the loop.
        auto text = walk.path.back()->label + arrow() + label;

        for (const auto* e : walk.path)
            text << arrow() << e->label;

        r.refused = true;
        r.text = "Connection would create a cycle: " + text;
        return r;
    }

    // The longest way through the new connection: what leads into the source, the
    // connection, and what follows its target.
    const auto upstream = walkFrom (graphs.reverse, from, nullptr).longestPath;

    if (upstream + 1 + walk.longestPath > maxDepth)
    {
        r.refused = true;
        r.text = "Connection too deep: a value of `" + label + "` would pass more than " + juce::String (maxDepth) + " sources";
    }

    return r;
}

} // namespace nodeflow
