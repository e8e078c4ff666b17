#pragma once

#include "components/node_editors/ParameterListEditors.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/nodes/control/ValueNodes.h"

namespace nodeflow::control
{

using XYNode = xy<parameter::dynamic_list>;

/** The editor of an "xy" node: a square pad whose drag writes the node's "X" and "Y"
    parameters (one undo step per drag), a handle at the position the node last sent with a
    fading trail of the last 19 positions, and the drag handles of the X output (a row at the
    bottom) and the Y output (a column at the right), the output list's drag components of
    outputs 0 and 1 with the texts "X" and "Y". 200 x 210.

    Pad geometry: pw = width - min(width, 28) - 2 and ph = height - min(height, 38) - 2 (at
    least 0); the pad is (1, 1, pw, ph). A pad too small for the 24 px handle on an axis
    (pw - 24 or ph - 24 at or below 0) leaves that axis' parameter alone.

    Thread contract: the message thread only; the outputs' last values are read through
    their holders' display values. */
class xy_editor : public NodeflowExtraComponent<XYNode>
{
public:
    static constexpr int maxTrailLength = 19;
    static constexpr juce::uint32 defaultColour = 0xffaaaaaa;

    xy_editor (XYNode* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    juce::Rectangle<float> getPadArea() const noexcept;
    juce::Rectangle<float> getHandleArea() const noexcept;

    /** The parameter values of a pointer position: X and Y, each absent (NaN) when the pad
        is too small on that axis. */
    juce::Point<double> getValuesForPosition (juce::Point<float> p) const noexcept;

    const juce::Array<juce::Point<float>>& getTrail() const noexcept { return trail; }
    juce::Point<float> getPosition() const noexcept { return { x, y }; }
    using DragComponent = parameter::ui::dynamic_list_editor::DragComponent;

    DragComponent& getXHandle() noexcept { return xHandle; }
    DragComponent& getYHandle() noexcept { return yHandle; }

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    juce::Colour getNodeColour() const;

    juce::Array<juce::Point<float>> trail;
    float x = 0.0f, y = 0.0f;
    DragComponent xHandle, yHandle;
};

} // namespace nodeflow::control
