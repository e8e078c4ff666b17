/*
 * Ties the factory paths of nodes to the functions that create their editors. getNodeEditorTable()
 * holds the pairs; registerNodeEditorTable() walks them once and enters them in
 * NodeEditorRegistry, then adds two nodes that register a node component instead of an extra
 * editor. An entry added to the table is picked up by the registration loop without further code
 * there.
 */
#include "NodeEditorTable.h"

#include "components/node_editors/CurveVisualisers.h"
#include "components/node_editors/EnvelopeDisplays.h"
#include "components/node_editors/FaderEditor.h"
#include "components/node_editors/FileAnalyserEditor.h"
#include "components/node_editors/LogicEditors.h"
#include "components/node_editors/MidiLogicEditor.h"
#include "components/node_editors/NeuralComp.h"
#include "components/node_editors/SpecNodeComponent.h"
#include "components/node_editors/TimingDisplays.h"
#include "components/node_editors/ValueEditors.h"
#include "components/node_editors/XYPadEditor.h"

#include <mutex>

namespace nodeflow
{

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid. Paths may share a creator: control.transport and control.ppq both use
// TransportDisplay, and both smoothed parameter nodes use smoothers::dynamic_editor. The two pma
// nodes share a template instead, with the node's logic type as its argument.
const std::vector<NodeEditorTableEntry>& getNodeEditorTable()
{
    static const std::vector<NodeEditorTableEntry> table {
        { "control.bipolar", &control::bipolar_editor::createExtraComponent },
        { "control.logic_op", &control::logic_op_editor::createExtraComponent },
        { "control.smoothed_parameter", &smoothers::dynamic_editor::createExtraComponent },
        { "control.smoothed_parameter_unscaled", &smoothers::dynamic_editor::createExtraComponent },
        { "control.xfader", &faders::dynamic_editor::createExtraComponent },
        { "control.midi", &midi_logic::dynamic_editor::createExtraComponent },
        { "control.xy", &control::xy_editor::createExtraComponent },
        { "control.converter", &conversion_logic::dynamic_editor::createExtraComponent },
        { "control.blend", &control::blend_editor::createExtraComponent },
        { "control.pma", &control::pma_editor<control::multilogic::pma>::createExtraComponent },
        { "control.pma_unscaled", &control::pma_editor<control::multilogic::pma_unscaled>::createExtraComponent },
        { "control.midi_cc", &control::midi_cc_editor::createExtraComponent },
        { "control.input_toggle", &control::input_toggle_editor::createExtraComponent },
        { "control.resetter", &control::resetter_editor::createExtraComponent },
        { "control.file_analyser", &file_analysers::dynamic_editor::createExtraComponent },
        { "fx.bitcrush", &fx::bitcrush_editor::createExtraComponent },
        { "fx.sampleandhold", &fx::sampleandhold_editor::createExtraComponent },
        { "fx.phase_delay", &fx::phase_delay_editor::createExtraComponent },
        { "fx.reverb", &fx::reverb_editor::createExtraComponent },
        { "math.map", &math::map_editor::createExtraComponent },
        { "dynamics.updown_comp", &dynamics::updown_editor::createExtraComponent },
        { "control.tempo_sync", &control::TempoDisplay::createExtraComponent },
        { "control.transport", &control::TransportDisplay::createExtraComponent },
        { "control.ppq", &control::TransportDisplay::createExtraComponent },
        { "envelope.ahdsr", &envelope::dynamic::ahdsr_display::createExtraComponent },
        { "envelope.simple_ar", &envelope::dynamic::env_display::createExtraComponent },
    };

    return table;
}

void registerNodeEditorTable()
{
    static std::once_flag once;

    // A later call returns without registering anything again, and a call from another thread
    // during the first one waits until the registration has finished. If an exception leaves the
    // lambda, the flag stays unset and the next call starts again from the first entry.
    std::call_once (once, [] {
        for (const auto& e : getNodeEditorTable())
            NodeEditorRegistry::registerExtraEditor (e.factoryPath, e.creator);

        // The spec node is a node class of its own: its whole box is its display.
        NodeEditorRegistry::registerNodeComponent ("analyse.specs", &analyse::SpecNodeComponent::createComponent);

        // So is the neural node: the default box with its model chooser.
        NodeEditorRegistry::registerNodeComponent ("math.neural", &math::NeuralComp::createNodeComponent);
    });
}

} // namespace nodeflow
