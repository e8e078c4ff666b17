#pragma once

#include "components/look_and_feel/NodeflowComboBoxLookAndFeel.h"
#include "nodeflow/core/OpaqueNode.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/ModulationSourceBaseComponent.h"
#include "node_network/properties/RangePresets.h"
#include "nodeflow/nodes/control/ControlBases.h"
#include "nodeflow/nodes/control/MultiLogic.h"

namespace nodeflow::control
{

/** What the curve editors of the control nodes share: the colour of the box around them,
    the mapping of a unit-space path into their curve area and the dark curve box. */
struct control_editor_painting
{
    static constexpr juce::uint32 boxColour = 0xff262626;
    static constexpr juce::uint32 boxOutline = 0xff060609;

    /** The "NodeColour" of the nearest enclosing node box; transparent black, with
        `insideBox` false, when the component is not inside one. */
    static juce::Colour findNodeColour (const juce::Component& c, bool& insideBox);

    /** Stretches the path's bounds into the area less 10 on every side (each axis on its
        own; nothing for an empty path). */
    static void mapIntoArea (juce::Path& p, juce::Rectangle<float> area);

    /** The dark box with its outline. */
    static void paintBox (juce::Graphics& g, juce::Rectangle<float> area);

    /** The full path dashed ({4, 4} px, 2 px thick) and the value path solid (4 px). */
    static void paintCurves (juce::Graphics& g, const juce::Path& full, const juce::Path& value, juce::Colour c, float px);

    /** The width of one physical pixel in the component's coordinates. */
    static float getPixelWidth (const juce::Component& c, juce::Graphics& g);

    /** The intensity editor's picture (the bipolar editor draws the same): the box, its
        faint cross and inner outline, the curves in the node colour (white at alpha 204
        when the node has none). */
    static void paintUnitCurveBox (const juce::Component& c, juce::Graphics& g, juce::Rectangle<float> area,
                                   const juce::Path& full, const juce::Path& value);
};

/** The logic base of the node object at the address, when the object has that logic (every
    node object of the library starts with its mothernode part); null otherwise. */
template <typename Base>
Base* findLogicBase (void* object)
{
    if (object == nullptr)
        return nullptr;

    return dynamic_cast<Base*> (static_cast<mothernode*> (object));
}

/** The part the node editors with a modulation drag handle share: the handle, added and
    made visible by the constructor.

    Thread contract: the message thread only. */
template <typename ObjectType>
class dragger_editor : public NodeflowExtraComponent<ObjectType>
{
public:
    dragger_editor (ObjectType* object, quor::PooledUIUpdater* updater)
        : NodeflowExtraComponent<ObjectType> (object, updater),
          dragger (updater)
    {
        this->addAndMakeVisible (dragger);
    }

    ModulationSourceBaseComponent& getDragger() noexcept { return dragger; }

protected:
    ModulationSourceBaseComponent dragger;
};

/** The part the curve editors share: the curve area and the full and value paths (non-zero
    winding), beside the drag handle.

    Thread contract: the message thread only. */
template <typename ObjectType>
class control_curve_editor : public dragger_editor<ObjectType>
{
public:
    control_curve_editor (ObjectType* object, quor::PooledUIUpdater* updater)
        : dragger_editor<ObjectType> (object, updater)
    {
        fullPath.setUsingNonZeroWinding (true);
        valuePath.setUsingNonZeroWinding (true);
    }

    juce::Rectangle<float> getCurveArea() const noexcept { return area; }
    const juce::Path& getFullPath() const noexcept { return fullPath; }
    const juce::Path& getValuePath() const noexcept { return valuePath; }

protected:
    juce::Rectangle<float> area;
    juce::Path fullPath, valuePath;
    using dragger_editor<ObjectType>::dragger;
};

/** The editor of an intensity control node: its transfer curve
    (output = 1 - intensity + intensity x input) dashed, the part up to the current input
    solid, in a square box above the modulation drag handle. 256 x 256.

    The picture comes from copies of the node's logic data polled on the pooled timer; the
    paths are rebuilt only when intensity or value changed. A tick after the node has gone
    does nothing.

    Thread contract: the message thread only (the copy is taken there). */
class intensity_editor : public control_curve_editor<pimpl::combined_parameter_base<multilogic::intensity>>
{
public:
    using ObjectType = pimpl::combined_parameter_base<multilogic::intensity>;

    intensity_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    /** The editor for the node object at the address, an intensity node's object (it
        starts with its mothernode part); a null address gives the editor with no node,
        which shows its starting picture. */
    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** Both paths in unit space (y down, y = 1 - output) for the intensity and the value. */
    static void buildUnitPaths (double intensity, double value, juce::Path& full, juce::Path& valuePath);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildPaths();

    multilogic::intensity lastData;
};

/** The editor of a min/max control node: the mapping curve of its output range with the
    range as text, a box of range presets and the drag handle. 256 x 128.

    Choosing a preset writes the range into the node's "Minimum" and "Maximum" parameter
    trees and their values, "Skew", "Step" and "Polarity" (inverted presets swap the ends
    and set Polarity to 1), through the network's undo manager.

    Thread contract: the message thread only. */
class minmax_editor : public control_curve_editor<pimpl::combined_parameter_base<multilogic::minmax>>
{
public:
    using ObjectType = pimpl::combined_parameter_base<multilogic::minmax>;

    minmax_editor (ObjectType* object, quor::PooledUIUpdater* updater);

    static juce::Component* createExtraComponent (void* object, quor::PooledUIUpdater* updater);

    /** Writes the preset's range into the parameters of the node of the enclosing box
        (nothing outside one; parameters the node lacks are skipped). */
    void applyPreset (const InvertibleParameterRange& range);

    /** Both paths for the data sampled every 3 pixels of a width (empty for width 0 or a
        range whose start is not below its end), in the range's own units (y = -output). */
    static void buildRangePaths (const multilogic::minmax& data, int width, juce::Path& full, juce::Path& valuePath);

    /** "[start - end]". */
    juce::String getRangeText() const;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ComboBox& getPresetBox() noexcept { return presetBox; }

private:
    void rebuildPaths();

    multilogic::minmax lastData;
    quor::NodeflowComboBoxLookAndFeel presetLaf; // before the box: it outlives the box using it
    juce::ComboBox presetBox;
    RangePresets presets;
};

/** Enters the control-node editors in the editor table under their factory paths. */
void registerControlNodeEditors();

} // namespace nodeflow::control
