#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <unordered_map>
#include <vector>

namespace nodeflow
{

/** The node trees of a network by their id, in the order of a depth-first walk of the tree.

    Connections find the node they target by its id. A walk of the whole network per connection
    makes building and preparing a network quadratic in its nodes (4,096 connected nodes took
    tens of seconds); this index is one walk, made again only after the node structure changed:
    a node or node list added, removed or moved, or a node's id changed. What the finder then
    asks of a candidate (a parameter of a given id, say) is checked on the live tree. */
class NodeTreeIndex : private juce::ValueTree::Listener
{
public:
    /** Watches @p networkTree (the network's own tree, whose node child is the root). */
    explicit NodeTreeIndex (const juce::ValueTree& networkTree);
    ~NodeTreeIndex() override;

    /** Every node tree under @p rootNodeTree (itself included) with the id, in the order of a
        depth-first walk in child order. */
    const std::vector<juce::ValueTree>& findNodeTrees (const juce::ValueTree& rootNodeTree, const juce::String& nodeId);

    /** The walks made so far (the tests check that lookups do not walk again). */
    int getNumRebuilds() const noexcept { return numRebuilds; }

private:
    void rebuild (const juce::ValueTree& rootNodeTree);
    void structureChanged (const juce::ValueTree& tree);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override { dirty = true; }

    juce::ValueTree watched, indexedRoot;
    std::unordered_map<juce::String, std::vector<juce::ValueTree>> byId;
    const std::vector<juce::ValueTree> none;
    bool dirty = true;
    int numRebuilds = 0;
};

} // namespace nodeflow
