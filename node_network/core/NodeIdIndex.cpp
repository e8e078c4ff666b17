/*
 * Answers id look-ups from a hash map that trails the holder's node list. Each look-up first
 * brings the map level with the list, by a full walk or by adding just the new tail, then checks
 * the hit against the node's live id.
 */
#include "node_network/core/NodeIdIndex.h"

namespace nodeflow
{

void NodeIdIndex::invalidate() noexcept
{
    const juce::ScopedLock sl (lock);
    valid = false;
}

void NodeIdIndex::addFrom (const juce::ReferenceCountedArray<NodeBase>& list, int start)
{
    for (int i = start; i < list.size(); ++i)
        if (auto* n = list.getObjectPointerUnchecked (i))
            firstWithId.emplace (n->getId(), n); // an id already there keeps its earlier node

    // Counts list positions, not map entries, so nodes with duplicate ids are not taken for new
    // ones at the next look-up.
    numIndexed = list.size();
}

void NodeIdIndex::rebuild (const NodeBase::Holder& holder)
{
    firstWithId.clear();
    indexedHolder = const_cast<NodeBase::Holder*> (&holder);
    indexedVersion = holder.getNodeListVersion();
    addFrom (holder.getNodeList(), 0);
    valid = true;
}

NodeBase* NodeIdIndex::find (const NodeBase::Holder& holder, const juce::String& id)
{
    const juce::ScopedLock sl (lock);
    const auto& list = holder.getNodeList();

    if (! valid || indexedHolder.get() != &holder || indexedVersion != holder.getNodeListVersion() || list.size() < numIndexed)
        rebuild (holder);
    else if (list.size() > numIndexed)
        addFrom (list, numIndexed);

    // Runs at most twice: a stale hit rebuilds the map, and the second pass returns a match or
    // null.
    for (bool walkedAgain = false;; walkedAgain = true)
    {
        const auto it = firstWithId.find (id);
        auto* n = it != firstWithId.end() ? it->second : nullptr;

        // A found node whose id is no longer the text: a change the index missed.
        if (n == nullptr || n->getId() == id || walkedAgain)
            return n != nullptr && n->getId() == id ? n : nullptr;

        rebuild (holder);
    }
}

} // namespace nodeflow
