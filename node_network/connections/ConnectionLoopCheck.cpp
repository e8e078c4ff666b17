#include "node_network/connections/ConnectionLoopCheck.h"

#include "node_network/connections/ConnectionSourceManager.h"
#include "node_network/connections/DynamicChain.h"
#include "node_network/containers/CloneNode.h"
#include "node_network/containers/MacroParameter.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/InterpretedNode.h"
#include "node_network/routing/GlobalRoutingNodes.h"

#include <unordered_map>
#include <vector>

namespace nodeflow
{

namespace
{
namespace ids = PropertyIds;

/** What a value reaches when it is set on a parameter, as a place of the walk:
    - ControlNode: a control node (cable node, or the output of a global cable node); the
      live connections of its sources (the node, its output slots) lead on;
    - Macro: a container's macro parameter; its own live connections lead on;
    - CableInput: the "Value" of a global cable node; the cable hands the value to its other
      nodes, whose outputs lead on;
    - CloneCount: a clone container's "NumClones"; the clone cable nodes that follow it. */
enum class Kind : uintptr_t
{
    ControlNode = 0,
    Macro = 1,
    CableInput = 2,
    CloneCount = 3
};

struct Place
{
    Kind kind = Kind::ControlNode;
    const void* object = nullptr; // the NodeBase, or the Parameter of a macro

    bool isValid() const noexcept { return object != nullptr; }

    // Nodes and parameters are aligned to more than four bytes: the kind fits in the low bits.
    uintptr_t key() const noexcept { return reinterpret_cast<uintptr_t> (object) | (uintptr_t) kind; }

    const NodeBase* node() const noexcept { return static_cast<const NodeBase*> (object); }
};

Place controlNodePlace (const NodeBase* n) { return { Kind::ControlNode, n }; }

const juce::String& arrow()
{
    static const juce::String a (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    return a;
}

juce::String labelOf (const juce::ValueTree& connection)
{
    return connection[ids::NodeId].toString() + "." + connection[ids::ParameterId].toString();
}

/** The place a value set on the node's parameter reaches at once (invalid when the value
    goes no further: a node that only uses it while it processes). */
Place placeOf (NodeBase* node, Parameter* parameter)
{
    if (node == nullptr || parameter == nullptr)
        return {};

    if (auto* cable = dynamic_cast<routing::GlobalCableNode*> (node))
        return { Kind::CableInput, static_cast<const NodeBase*> (cable) };

    if (dynamic_cast<InterpretedCableNode*> (node) != nullptr)
        return controlNodePlace (node);

    if (dynamic_cast<NodeContainer::MacroParameter*> (parameter) != nullptr)
        return { Kind::Macro, static_cast<const Parameter*> (parameter) };

    if (auto* clone = dynamic_cast<CloneNode*> (node); clone != nullptr && clone->getNumClonesParameter() == parameter)
        return { Kind::CloneCount, static_cast<const NodeBase*> (clone) };

    return {};
}

/** The place a connection's value reaches; invalid for a bypass or an unresolved target. */
Place placeOfConnection (NodeBase* target, const juce::ValueTree& connection)
{
    const auto parameterId = connection[ids::ParameterId].toString();

    if (target == nullptr || parameterId == ids::Bypassed.toString())
        return {};

    return placeOf (target, target->getParameterFromName (parameterId));
}

/** How the walk came to a place, to name the loop it found. */
struct Visit
{
    uintptr_t from = 0;                          // the key of the place before (0 at the start)
    const juce::ValueTree* connection = nullptr; // the live connection taken, or null for a hop
    const NodeBase* hopNode = nullptr;           // the node a cable, a clone count or a clone source reached
    juce::Identifier cableId;                    // the cable of a cable hop
    juce::Identifier parameterId;                // the parameter a clone source reached in another clone
};

/** The clone holder of a clone source node (whose output goes to the same parameter in every
    clone), else null. */
const parameter::clone_holder* cloneHolderOf (const NodeBase* node)
{
    auto* cableNode = dynamic_cast<const InterpretedCableNode*> (node);
    return cableNode != nullptr ? dynamic_cast<const parameter::clone_holder*> (const_cast<InterpretedCableNode*> (cableNode)->getParameterHolder())
                                : nullptr;
}

/** A clone source node whose connection is being checked: its clone container is the one of
    that connection's target, which its holder takes only once the connection is live. */
struct PendingCloneSource
{
    const NodeBase* node = nullptr;
    const CloneNode* container = nullptr;
};

/** A depth-first search from one place along the live connections of every source, the
    cable bus and the clone counts, with a mark on every place it has seen: each place and
    each live connection is taken at most once, so its cost grows with the part of the
    networks reachable from the start, never with the number of sources. It keeps its own
    stack, so any depth is walked without recursion.

    A cable hands a value to every node on it but the one it came from. The first entry into
    a cable stacks all its nodes but that one; an entry from another node adds the one left
    out; later entries add nothing. So a cable with many nodes costs its node count once. */
class Walk
{
public:
    Walk (const void* wantedOrigin, PendingCloneSource pendingSource) : wanted (wantedOrigin), pending (pendingSource) {}

    /** Whether a value that reaches the start comes back to the wanted origin. */
    bool reaches (Place start)
    {
        if (visit (start, {}))
            return true;

        while (! stack.empty())
        {
            const auto place = stack.back();
            stack.pop_back();

            if (expand (place))
                return true;
        }

        return false;
    }

    /** The steps from the start to the wanted origin ("node.Parameter" each). */
    juce::StringArray getPath() const
    {
        juce::StringArray steps;

        for (auto key = foundKey; key != 0;)
        {
            const auto& v = visits.at (key);

            if (v.from == 0)
                break;

            if (v.connection != nullptr)
                steps.insert (0, labelOf (*v.connection));
            else if (v.hopNode != nullptr && v.cableId.isValid())
                steps.insert (0, v.hopNode->getId() + " (cable \"" + v.cableId.toString() + "\")");
            else if (v.hopNode != nullptr && v.parameterId.isValid())
                steps.insert (0, v.hopNode->getId() + "." + v.parameterId.toString());
            else if (v.hopNode != nullptr)
                steps.insert (0, v.hopNode->getId() + " (NumClones)");

            key = v.from;
        }

        return steps;
    }

private:
    /** Marks and stacks the place; true when it is the wanted origin. */
    bool visit (Place p, const Visit& how)
    {
        if (! p.isValid() || ! visits.emplace (p.key(), how).second)
            return false;

        if ((p.kind == Kind::ControlNode || p.kind == Kind::Macro) && p.object == wanted)
        {
            foundKey = p.key();
            return true;
        }

        stack.push_back (p);
        return false;
    }

    bool expand (Place p)
    {
        switch (p.kind)
        {
            case Kind::ControlNode: return expandControlNode (p);
            case Kind::Macro:       return expandMacro (p);
            case Kind::CableInput:  return expandCable (p);
            case Kind::CloneCount:  return expandCloneCount (p);
        }

        return false;
    }

    /** Follows the source's live connections; a clone source's connection to a parameter in
        the first clone also reaches that parameter in every other clone of the container. */
    bool followSource (const ConnectionSourceManager& source, uintptr_t fromKey, const CloneNode* clonesOfTargets = nullptr)
    {
        const auto& connections = source.getLiveConnections();
        const auto& nodes = source.getLiveTargetNodes();

        for (int i = 0; i < connections.size(); ++i)
        {
            Visit how;
            how.from = fromKey;
            how.connection = &connections.getReference (i);
            auto* node = i < nodes.size() ? nodes.getReference (i).get() : nullptr;

            // The other clones are stacked first, so the walk goes on from the first clone's
            // target (the connection that was made) before them.
            if (clonesOfTargets != nullptr && node != nullptr && followOtherClones (*clonesOfTargets, *node, connections.getReference (i), fromKey))
                return true;

            if (visit (placeOfConnection (node, connections.getReference (i)), how))
                return true;
        }

        return false;
    }

    bool followOtherClones (const CloneNode& clone, NodeBase& firstCloneNode, const juce::ValueTree& connection, uintptr_t fromKey)
    {
        const auto parameterId = connection[ids::ParameterId].toString();
        auto* parameter = parameterId != ids::Bypassed.toString() ? firstCloneNode.getParameterFromName (parameterId) : nullptr;

        if (parameter == nullptr)
            return false;

        for (const auto& tree : clone.collectEquivalentTrees (parameter->getTreeWithValue(), true))
        {
            auto* other = CloneNode::findParameterForTree (const_cast<CloneNode*> (&clone), tree);
            auto* otherNode = other != nullptr ? other->getParentNode() : nullptr;

            if (otherNode == nullptr)
                continue;

            Visit how;
            how.from = fromKey;
            how.hopNode = otherNode;
            how.parameterId = other->getId();

            if (visit (placeOf (otherNode, other), how))
                return true;
        }

        return false;
    }

    bool expandMacro (Place p)
    {
        auto* source = dynamic_cast<const ConnectionSourceManager*> (static_cast<const Parameter*> (p.object));
        return source != nullptr && followSource (*source, p.key());
    }

    bool expandControlNode (Place p)
    {
        auto* node = const_cast<NodeBase*> (p.node());

        const auto* holder = cloneHolderOf (node);

        if (auto* source = dynamic_cast<const ConnectionSourceManager*> (node))
            if (followSource (*source, p.key(), holder != nullptr ? holder->getCloneContainer() : nullptr))
                return true;

        bool found = false;

        if (auto* network = node->getRootNetwork())
            network->forEachOutputSlot (node, [&] (ConnectionSourceManager& slot) { found = found || followSource (slot, p.key()); });

        return found;
    }

    bool expandCable (Place p)
    {
        auto* entry = dynamic_cast<const routing::GlobalCableNode*> (p.node());
        auto* cable = entry != nullptr ? entry->getCable() : nullptr;

        if (cable == nullptr)
            return false;

        auto hop = [&] (const routing::GlobalCableNode* member)
        {
            Visit how;
            how.from = p.key();
            how.hopNode = member;
            how.cableId = cable->id;
            return visit (controlNodePlace (member), how);
        };

        auto [state, isNew] = cables.try_emplace (cable, entry);

        if (! isNew)
        {
            // Entered before from another node: only the node left out then is new.
            auto* leftOut = std::exchange (state->second, nullptr);
            return leftOut != nullptr && leftOut != entry && hop (leftOut);
        }

        for (const auto& t : cable->getTargetList())
            if (auto* member = dynamic_cast<const routing::GlobalCableNode*> (t.get()); member != nullptr && member != entry)
                if (hop (member))
                    return true;

        return false;
    }

    bool expandCloneCount (Place p)
    {
        auto* clone = p.node();
        auto* network = const_cast<NodeBase*> (clone)->getRootNetwork();

        if (network == nullptr)
            return false;

        // The clone source being checked follows the count once its connection is live.
        if (pending.container == clone)
        {
            Visit how;
            how.from = p.key();
            how.hopNode = pending.node;

            if (visit (controlNodePlace (pending.node), how))
                return true;
        }

        for (auto* node : network->getNodeList())
        {
            auto* cableNode = dynamic_cast<InterpretedCableNode*> (node);
            auto* holder = cableNode != nullptr ? dynamic_cast<parameter::clone_holder*> (cableNode->getParameterHolder()) : nullptr;

            if (holder != nullptr && holder->getCloneContainer() == clone)
            {
                Visit how;
                how.from = p.key();
                how.hopNode = node;

                if (visit (controlNodePlace (node), how))
                    return true;
            }
        }

        return false;
    }

    const void* wanted;
    const PendingCloneSource pending;
    std::unordered_map<uintptr_t, Visit> visits;
    std::unordered_map<const routing::GlobalRoutingManager::Cable*, const routing::GlobalCableNode*> cables; // null: entered from two nodes
    std::vector<Place> stack;
    uintptr_t foundKey = 0;
};

} // namespace

const void* ConnectionLoopCheck::getNodeOrigin (const NodeBase* node)
{
    if (dynamic_cast<const InterpretedCableNode*> (node) != nullptr || dynamic_cast<const routing::GlobalCableNode*> (node) != nullptr)
        return node;

    return nullptr;
}

ConnectionLoopCheck::Refusal ConnectionLoopCheck::check (const ConnectionSourceManager& source, NodeBase* targetNode,
                                                         const juce::ValueTree& connection)
{
    Refusal r;
    const auto* from = source.getValueOrigin();
    const auto to = placeOfConnection (targetNode, connection);

    if (from == nullptr || ! to.isValid())
        return r;

    const auto label = labelOf (connection);

    if ((to.kind == Kind::ControlNode || to.kind == Kind::Macro) && to.object == from)
    {
        r.refused = true;
        r.text = "Connection would create a cycle: " + label + arrow() + label;
        return r;
    }

    // A clone source reaches the parameter in every clone, so checking its connection to the
    // first clone covers the others (the clones keep their connections equal).
    PendingCloneSource pending;

    if (auto* sourceNode = dynamic_cast<const NodeBase*> (&source); sourceNode != nullptr && cloneHolderOf (sourceNode) != nullptr)
        pending = { sourceNode, targetNode != nullptr ? targetNode->findParentCloneNode() : nullptr };

    Walk walk (from, pending);

    if (! walk.reaches (to))
        return r;

    // From the step that comes back to the source, through the new connection and every
    // step of the loop.
    const auto path = walk.getPath();
    auto text = path[path.size() - 1] + arrow() + label;

    for (const auto& step : path)
        text << arrow() << step;

    r.refused = true;
    r.text = "Connection would create a cycle: " + text;
    return r;
}

} // namespace nodeflow
