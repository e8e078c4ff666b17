#include "NodeEditorTable.h"

#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/LogicEditors.h"
#include "components/node_editors/MidiLogicEditor.h"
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
    };

    return table;
}

void registerNodeEditorTable()
{
    static std::once_flag once;

    std::call_once (once, [] {
        for (const auto& e : getNodeEditorTable())
            NodeEditorRegistry::registerExtraEditor (e.factoryPath, e.creator);
    });
}

} // namespace nodeflow
