#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace nodeflow
{

class NodeBase;
class Parameter;

/** What the graph asks of a drag handle that stands for one output of a control node with
    several outputs (a dynamic parameter list): the node, which output it is, how many the
    node has and whether this output already drives a given parameter. The graph draws the
    cables of such handles and colours them by getOutputIndex() / getNumOutputs(); a drop on a
    knob reads the handle's description {"ID", "ParameterId", "SwitchTarget"}.

    Implemented by components (the list editor's drag handles); message thread only. */
class MultiOutputDragSource
{
public:
    virtual ~MultiOutputDragSource() = default;

    /** The node whose outputs the handle shows; null once it is gone. */
    virtual NodeBase* getNode() const = 0;

    virtual int getOutputIndex() const = 0;

    /** The number of outputs of the node's list (0 when the list is gone). */
    virtual int getNumOutputs() const = 0;

    /** True when this output has a connection to the parameter. */
    virtual bool isConnectedTo (const Parameter* p) const = 0;

    /** The "Connections" tree of this output, whose children name the parameters it drives:
        the graph looks those parameters up instead of asking isConnectedTo of every knob on
        the canvas. By default the one in the node's tree (getOutputConnectionsInTree). */
    virtual juce::ValueTree getConnectionsTree() const { return getOutputConnectionsInTree (getNode(), getOutputIndex()); }

    /** The answer of isConnectedTo read from the node's tree: one of the "Connection"
        children of output `index`'s "SwitchTarget" (under "SwitchTargets") names the
        parameter's node and id. Handles that keep no state of their own can use it. */
    static bool isOutputConnectedTo (const NodeBase* node, int index, const Parameter* p);

    /** The "Connections" child of output `index`'s "SwitchTarget" in the node's tree (an
        invalid tree when the node or the output is missing). */
    static juce::ValueTree getOutputConnectionsInTree (const NodeBase* node, int index);

    /** The number of "SwitchTarget" children of the node's "SwitchTargets" tree. */
    static int getNumOutputsInTree (const NodeBase* node);
};

} // namespace nodeflow
