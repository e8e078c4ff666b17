#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nodeflow
{

class NodeBase;

/** The drag source of one output of a node with several outputs (the crossfader's outputs,
    the xy pad's X and Y): dragging it onto a parameter knob connects that output there (the
    knob reads {"ID": node id, "ParameterId": output index as text, "SwitchTarget": true}).

    The node is the one of the nearest enclosing node box. It draws a rounded outline and
    its text, brighter while the mouse is over it.

    Thread contract: the message thread only. */
class OutputDragHandle : public juce::Component
{
public:
    OutputDragHandle (int outputIndex, const juce::String& text);

    /** The description of a drag from this output; void outside a node box. */
    juce::var createDragDescription() const;

    NodeBase* getNode() const;
    int getOutputIndex() const noexcept { return index; }
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    const int index;
    const juce::String text;
};

} // namespace nodeflow
