#pragma once

#include "components/node_editors/ControlNodeEditors.h"
#include "node_network/nodes/control/SmoothedParameter.h"
#include "node_network/properties/NodeProperty.h"

namespace nodeflow::control
{

/** The editor of a bipolar control node: its transfer curve (the input bent around 0.5 by
    gamma, scaled by scale) dashed, the part between the centre and the current value solid,
    in a square above the modulation drag handle. 256 x 256.

    The paths are built in unit space (both span the unit square) and fitted, keeping their
    proportions, into the curve area less 10 on every side; they are rebuilt only when the
    polled copy of the node's state changed. Non-finite values draw the flat centre line.

    Thread contract: the message thread only; the node's state arrives as a whole copy
    (the node's display snapshot). */
class bipolar_editor : public control_curve_editor<pimpl::combined_parameter_base<multilogic::bipolar>>
{
public:
    using ObjectType = pimpl::combined_parameter_base<multilogic::bipolar>;

    bipolar_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** Both paths in unit space (y down) for a curve area of side `side` pixels: one point
        per pixel column (none for side 0), each path starting with the corners (0, 0) and
        (1, 1) as sub-path starts. */
    static void buildUnitPaths (const multilogic::bipolar& data, int side, juce::Path& full, juce::Path& active);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildPaths();

    multilogic::bipolar lastData;
};

/** The editor of a logic-operator control node: the two input states and the result as
    circles (filled when on), the operator's name between the inputs, and the drag handle.
    256 x 60.

    Thread contract: the message thread only. */
class logic_op_editor : public dragger_editor<pimpl::combined_parameter_base<multilogic::logic_op>>
{
public:
    using ObjectType = pimpl::combined_parameter_base<multilogic::logic_op>;

    logic_op_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** The three circles (left input, right input, result), laid out for the size. */
    juce::Rectangle<float> getCircle (int index) const;

    /** "AND", "OR" or "XOR"; empty for another operator. */
    static juce::String getOperatorText (int op);

    const multilogic::logic_op& getLastData() const noexcept { return lastData; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    multilogic::logic_op lastData;
};

} // namespace nodeflow::control

namespace nodeflow::smoothers
{

/** The editor of a smoothed-parameter node: its mode box (the node's "Mode"), a dot that
    lights while the smoothed value moves and the drag handle. 200 x 58.

    Each tick takes the smoother's changed flag (an atomic exchange, so a change the audio
    thread reports between the read and the clear is never lost) and repaints.

    Thread contract: the message thread only; the flag is the smoother's atomic. */
class dynamic_editor : public control::dragger_editor<dynamic_base>
{
public:
    static constexpr juce::uint32 activeColour = 0xff90ffb1;
    static constexpr juce::uint32 idleColour = 0xff808080;

    dynamic_editor (dynamic_base* object, quor::PooledUIUpdater* updater);

    /** The editor for a smoothed-parameter node object (its smoother); an editor with no
        object when the address holds none. */
    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    juce::Rectangle<float> getDotArea() const;
    juce::Colour getDotColour() const noexcept { return dotColour; }
    ComboBoxWithModeProperty& getModeBox() noexcept { return modeBox; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ComboBoxWithModeProperty modeBox { "Linear Ramp", "Mode" };
    juce::Colour dotColour;
};

} // namespace nodeflow::smoothers
