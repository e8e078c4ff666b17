#include "NodeEditorTable.h"

#include "components/node_editors/CurveVisualisers.h"
#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/LogicEditors.h"
#include "components/node_editors/MidiLogicEditor.h"
#include "components/node_editors/SpecNodeComponent.h"
#include "components/node_editors/TimingDisplays.h"
#include "components/node_editors/ValueEditors.h"
#include "components/node_editors/XYPadEditor.h"

#include <mutex>

namespace nodeflow
{

const std::vector<NodeEditorTableEntry>& getNodeEditorTable()
{
    static const std::vector<NodeEditorTableEntry> table {
        { "control.bipolar", &control::bipolar_editor::createExtraComponent, 256, 256 },
        { "control.logic_op", &control::logic_op_editor::createExtraComponent, 256, 60 },
        { "control.smoothed_parameter", &smoothers::dynamic_editor::createExtraComponent, 200, 58 },
        { "control.smoothed_parameter_unscaled", &smoothers::dynamic_editor::createExtraComponent, 200, 58 },
        { "control.xfader", &faders::dynamic_editor::createExtraComponent, 256, 184 },
        { "control.midi", &midi_logic::dynamic_editor::createExtraComponent, 256, 58 },
        { "control.xy", &control::xy_editor::createExtraComponent, 200, 210 },
        { "control.converter", &conversion_logic::dynamic_editor::createExtraComponent, 128, 82 },
        { "control.blend", &control::blend_editor::createExtraComponent, 256, 50 },
        { "control.pma", &control::pma_editor<control::multilogic::pma>::createExtraComponent, 300, 120 },
        { "control.pma_unscaled", &control::pma_editor<control::multilogic::pma_unscaled>::createExtraComponent, 300, 120 },
        { "control.midi_cc", &control::midi_cc_editor::createExtraComponent, 256, 32 },
        { "control.input_toggle", &control::input_toggle_editor::createExtraComponent, 300, 59 },
        { "control.resetter", &control::resetter_editor::createExtraComponent, 100, 30 },
        { "fx.bitcrush", &fx::bitcrush_editor::createExtraComponent, 100, 60 },
        { "fx.sampleandhold", &fx::sampleandhold_editor::createExtraComponent, 100, 60 },
        { "fx.phase_delay", &fx::phase_delay_editor::createExtraComponent, 100, 60 },
        { "fx.reverb", &fx::reverb_editor::createExtraComponent, 100, 60 },
        { "math.map", &math::map_editor::createExtraComponent, 256, 100 },
        { "dynamics.updown_comp", &dynamics::updown_editor::createExtraComponent, 358, 330 },
        { "control.tempo_sync", &control::TempoDisplay::createExtraComponent, 200, 40 },
        { "control.transport", &control::TransportDisplay::createExtraComponent, 128, 32 },
        { "control.ppq", &control::TransportDisplay::createExtraComponent, 128, 32 },
    };

    return table;
}

void registerNodeEditorTable()
{
    static std::once_flag once;

    std::call_once (once, [] {
        for (const auto& e : getNodeEditorTable())
            NodeEditorRegistry::registerExtraEditor (e.factoryPath, e.creator);

        // The spec node is a node class of its own: its whole box is its display.
        NodeEditorRegistry::registerNodeComponent ("analyse.specs", &analyse::SpecNodeComponent::createComponent);
    });
}

} // namespace nodeflow
