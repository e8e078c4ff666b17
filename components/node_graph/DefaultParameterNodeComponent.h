#pragma once

#include "NodeComponent.h"
#include "ParameterSlider.h"

namespace nodeflow
{

/** The box of a node that shows its parameters as a grid of knobs (one ParameterSlider per
    parameter, in parameter order), with room for one extra component above the knobs. The
    knobs are rebuilt when the node's "Parameters" list changes.

    Thread contract: the message thread only. */
class DefaultParameterNodeComponent : public NodeComponent
{
public:
    static constexpr int knobWidth = 100;
    static constexpr int knobHeight = 76;

    explicit DefaultParameterNodeComponent (NodeBase* n);
    ~DefaultParameterNodeComponent() override;

    /** Replaces the component shown between the header and the knobs (null removes it);
        the same component again changes nothing. */
    void setExtraComponent (juce::Component* newExtraComponent);

    juce::Component* getExtraComponent() const noexcept { return extraComponent.get(); }

    /** The component a node shows above its knobs: its editor (the one its node type has,
        or the one the editor table gives its factory path); for a modulation source without
        one, the drag source of its output. Null for other nodes. */
    static std::unique_ptr<juce::Component> createExtraComponentFor (NodeBase& n);

    /** The room the extra component takes: its width and height + 10, 0 x 0 without one. */
    static juce::Point<int> getExtraComponentSize (NodeBase& n);

    /** Deletes the knobs and makes one per parameter. */
    void rebuildParameters();

    /** The knob cells for n knobs in a work area of the size (the header already taken):
        columns W / 100 (at least 1, at most n), rows (H + 10) / 76, with exactly two rows
        ceil(n / 2) columns; a second row of a grid with a remainder starts half a cell
        further right. Cells are 100 x 76 less a 10-pixel gap under each row. */
    static juce::Array<juce::Rectangle<int>> layoutKnobs (int numKnobs, juce::Rectangle<int> area);

    /** The size the node's box needs for its parameters in c columns (c = 0: no knob rows),
        the stored size ("NodeWidth"/"NodeHeight" as w and h) added, moved by (-10, -10)
        and grown by 20 on each axis. */
    static juce::Rectangle<int> getBoundsForParameterColumns (int numParameters, int columns,
                                                              juce::Point<int> storedSize, bool embedsNetwork);

    /** The node's box at the position: 7 parameters in 4 columns, 0 without knob rows,
        otherwise 5, 4, 3 or 2 columns for multiples of those, 1 for a single parameter and
        5 for the rest. */
    static juce::Rectangle<int> getBoundsWithParameters (int numParameters, juce::Point<int> position,
                                                         juce::Point<int> storedSize, bool embedsNetwork);

    const juce::OwnedArray<ParameterSlider>& getSliders() const noexcept { return sliders; }

    void resized() override;

private:
    bool slidersMatchParameters() const;

    std::unique_ptr<juce::Component> extraComponent;
    int extraHeight = 0;
    juce::OwnedArray<ParameterSlider> sliders;
    quor::valuetree::ChildListener parameterListener;
};

} // namespace nodeflow
