/*
 * Maps each node id to the trees that carry it, duplicates in depth-first order. Listener
 * callbacks do no indexing themselves but mark the map dirty; the next look-up walks the tree
 * again if it is dirty or a different root is asked for.
 */
#include "node_network/core/NodeTreeIndex.h"

#include "node_network/core/NetworkIds.h"

namespace nodeflow
{

NodeTreeIndex::NodeTreeIndex (const juce::ValueTree& networkTree)
    : watched (networkTree)
{
    watched.addListener (this);
}

NodeTreeIndex::~NodeTreeIndex()
{
    watched.removeListener (this);
}

// The result refers into the map or to the shared empty list, so a later look-up that rebuilds
// invalidates it.
const std::vector<juce::ValueTree>& NodeTreeIndex::findNodeTrees (const juce::ValueTree& rootNodeTree, const juce::String& nodeId)
{
    if (dirty || rootNodeTree != indexedRoot)
        rebuild (rootNodeTree);

    if (const auto found = byId.find (nodeId); found != byId.end())
        return found->second;

    return none;
}

void NodeTreeIndex::rebuild (const juce::ValueTree& rootNodeTree)
{
    byId.clear();
    indexedRoot = rootNodeTree;
    dirty = false;
    ++numRebuilds;

    // Iterative depth-first walk in child order (no recursion on hostile nesting).
    std::vector<juce::ValueTree> stack { rootNodeTree };

    while (! stack.empty())
    {
        const auto t = std::move (stack.back());
        stack.pop_back();

        if (! t.isValid())
            continue;

        if (t.hasType (PropertyIds::Node))
            byId[t[PropertyIds::ID].toString()].push_back (t);

        const auto children = t.getChildWithName (PropertyIds::Nodes);

        // Pushed last to first, so the first child is popped first: with children A and B, all of
        // A's subtree is visited before B.
        for (int i = children.getNumChildren(); --i >= 0;)
            stack.push_back (children.getChild (i));
    }
}

void NodeTreeIndex::structureChanged (const juce::ValueTree& tree)
{
    // Changes to other subtrees, such as parameters, cannot move a node and keep the map.
    if (tree.hasType (PropertyIds::Node) || tree.hasType (PropertyIds::Nodes))
        dirty = true;
}

void NodeTreeIndex::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == PropertyIds::ID && tree.hasType (PropertyIds::Node))
        dirty = true;
}

void NodeTreeIndex::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    structureChanged (child);
}

void NodeTreeIndex::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    structureChanged (child);
}

void NodeTreeIndex::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // Reordering matters because trees sharing an id are listed in tree order.
    structureChanged (parent);
}

} // namespace nodeflow
