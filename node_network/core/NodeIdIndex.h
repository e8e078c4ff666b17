#pragma once

#include "node_network/core/NodeBase.h"

#include <unordered_map>

namespace nodeflow
{

/** The first node of a holder's node list with each id, for the network's look-ups by id.

    Connections, control nodes and the node factory look their nodes up by id many times per
    build and per prepare; a scan of the node list per look-up made a network of a few thousand
    connected nodes quadratic. The index follows the list without a walk per look-up: nodes
    appended since the last look-up are added (an id keeps the first node that carries it);
    any other change of the list (a node removed, the list sorted or cleared, another holder
    asked) or of a node's id makes it walk the list once more at the next look-up.

    The index holds raw pointers, so it must hear of every removal: the holder keeps its list
    private and each of its members that removes, reorders or clears counts a new version
    (NodeBase::Holder::getNodeListVersion). A rename reaches it through invalidate(); a
    found node is also checked against its live id, which catches a rename it missed (one
    more walk), but a removal it missed would leave a pointer to a node that may be gone.

    Threads: the threads that edit the network or look nodes up (never the audio thread); a
    lock keeps the index whole between them. */
class NodeIdIndex
{
public:
    /** The first node of the holder's list whose id is the text, or null. */
    NodeBase* find (const NodeBase::Holder& holder, const juce::String& id);

    /** A node's id changed: the next look-up walks the list again. */
    void invalidate() noexcept;

private:
    void rebuild (const NodeBase::Holder& holder);
    void addFrom (const juce::ReferenceCountedArray<NodeBase>& list, int start);

    juce::CriticalSection lock;
    std::unordered_map<juce::String, NodeBase*> firstWithId;
    juce::WeakReference<NodeBase::Holder> indexedHolder;
    juce::uint32 indexedVersion = 0;
    int numIndexed = 0;
    bool valid = false;
};

} // namespace nodeflow
