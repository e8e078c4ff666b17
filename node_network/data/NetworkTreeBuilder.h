#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

namespace nodeflow
{

class DspNetwork;

/** Builds a network's tree programmatically, node by node: every node is addressed by
    the index it got when it was added (index 0 is the network's root container). It
    writes the network tree format directly (nodes, parameters, properties, connections,
    editor flags), without undo, and asks the network for the node objects of the trees
    it builds (containers are left to the network, which makes their children's nodes).

    Operations that take a list of node indexes apply to each listed node and leave the
    list empty. An index outside the built nodes, an output list or a parameter that does
    not exist makes the operation do nothing and return false (or -1 for addNode).

    Thread contract: the thread that edits the network, like any tree edit.
*/
class NetworkTreeBuilder
{
public:
    explicit NetworkTreeBuilder (DspNetwork* network);

    /** Appends a "Node" of the factory path under the parent, with an id derived from the
        requested one that neither the network nor this builder has handed out; returns
        its index, or -1 for an unknown parent. */
    int addNode (int parentIndex, const juce::String& factoryPath, const juce::String& id);

    /** Makes the node object of a non-container node when the network has none. */
    bool ensureNodeCreated (int nodeIndex);

    bool setFolded (juce::Array<int>& nodeIndexes);
    bool setComment (juce::Array<int>& nodeIndexes, const juce::String& comment);
    bool setNodeColour (juce::Array<int>& nodeIndexes, juce::Colour colour);

    /** Parameter "name i" gets "Value" = value i (0 past the values); unknown names are
        skipped. */
    bool setParameterValues (juce::Array<int>& nodeIndexes, const juce::StringArray& parameterNames,
                             const juce::Array<double>& values);

    /** Sets (or appends) each named "Property" of "Properties". */
    bool setNodeProperties (juce::Array<int>& nodeIndexes, const juce::NamedValueSet& properties);

    /** "Connection" of the node = the ids of the listed nodes, joined with ";". */
    bool setConnectionTargets (int nodeIndex, const juce::Array<int>& targetIndexes);

    /** Connects an output of the source to a parameter of the target: outputListId
        "ModulationTargets" is the list itself; any other names a list whose child at
        outputIndex holds the "Connections". Parameter index -1 connects the bypass. */
    bool connect (int sourceIndex, const juce::Identifier& outputListId, int outputIndex, int targetIndex, int parameterIndex);

    /** A root parameter of the range ("ShowParameters" set on the root). */
    void addRootParameter (const juce::String& name, const InvertibleParameterRange& range);

    int getNumNodes() const noexcept { return nodes.size(); }
    juce::ValueTree getNodeTree (int nodeIndex) const { return nodes[nodeIndex]; }

private:
    bool isValidIndex (int nodeIndex) const noexcept { return juce::isPositiveAndBelow (nodeIndex, nodes.size()); }

    template <typename Function>
    bool forEachNode (juce::Array<int>& nodeIndexes, Function&& f);

    juce::WeakReference<DspNetwork> network;
    juce::StringArray usedIds;
    juce::Array<juce::ValueTree> nodes;
};

} // namespace nodeflow
