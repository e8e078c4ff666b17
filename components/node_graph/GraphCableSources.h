#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

class NodeBase;
class Parameter;

/** What the graph canvas asks of the drag handle of one output of a control node with
    several outputs (a dynamic parameter list): the canvas finds these handles among its
    descendants (the handle is a juce::Component that also implements this) and draws a
    cable from the handle's pin to every knob the output drives, in the output's colour.

    The least the canvas needs; the list editor's drag handles implement it.

    Thread contract: the message thread only. */
class MultiOutputDragSource
{
public:
    virtual ~MultiOutputDragSource() = default;

    /** The node that owns the list; null once it is gone. */
    virtual NodeBase* getNode() const = 0;

    /** The output this handle stands for (0-based). */
    virtual int getOutputIndex() const = 0;

    /** The number of outputs of the node's list (0 when the list is gone). */
    virtual int getNumOutputs() const = 0;

    /** True when this output already drives the parameter. */
    virtual bool isConnectedTo (const Parameter* p) const = 0;

    /** The answer of isConnectedTo read from the node's tree: one of the "Connection"
        children of output `index`'s "SwitchTarget" (under "SwitchTargets") names the
        parameter's node and id. Handles that keep no state of their own can use it. */
    static bool isOutputConnectedTo (const NodeBase* node, int index, const Parameter* p);

    /** The number of "SwitchTarget" children of the node's "SwitchTargets" tree. */
    static int getNumOutputsInTree (const NodeBase* node);
};

/** What the graph canvas asks of the editor that a send or receive node ("routing.send",
    "routing.receive") shows in its box: nothing but being one. The canvas takes the node
    from the box around the editor and draws a cable from every send editor to the editor of
    each receive node listed in the send's "Connection" property, from pin to pin.

    The least the canvas needs; the send and receive editors implement it.

    Thread contract: the message thread only. */
class LocalCableEditorEnd
{
public:
    virtual ~LocalCableEditorEnd() = default;
};

} // namespace nodeflow
