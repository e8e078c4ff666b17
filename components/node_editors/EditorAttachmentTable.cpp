/*
 * Records which nodes show an editor in their box and connects the data-slot nodes to the code
 * that builds one. Two static tables feed the rest: findEditorSize() searches the size rows, and
 * registerDataEditors() turns the data rows into creators for NodeEditorRegistry.
 * getPathsWithEditor() joins the paths of both tables with a hand-kept list, and
 * getPathsWithoutEditor() subtracts that union from what a network can create. The tables and the
 * joined list are built on first use and stay constant, so references and row pointers remain
 * valid.
 */
#include "components/node_editors/EditorAttachmentTable.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/editors/DataEditors.h"
#include "node_network/editors/NodeEditorRegistry.h"

namespace nodeflow::editors
{

const std::vector<EditorSize>& getEditorSizeTable()
{
    // The path is the key; the second column is descriptive text that no lookup here uses. Nodes
    // that share an editor repeat its size, as control.pma and control.pma_unscaled do.
    static const std::vector<EditorSize> rows {
        { "control.input_toggle", "control::input_toggle_editor", 300, 59 },
        { "control.transport", "control::TransportDisplay", 128, 32 },
        { "control.ppq", "control::TransportDisplay", 128, 32 },
        { "control.tempo_sync", "control::TempoDisplay", 200, 40 },
        { "control.resetter", "control::resetter_editor", 100, 30 },
        { "control.xy", "control::xy_editor", 200, 210 },
        { "math.neural", "math::NeuralComp", 128, 32 },
        { "dynamics.updown_comp", "dynamics::updown_editor", 358, 330 },
        { "fx.bitcrush", "fx::bitcrush_editor", 100, 60 },
        { "fx.sampleandhold", "fx::sampleandhold_editor", 100, 60 },
        { "fx.phase_delay", "fx::phase_delay_editor", 100, 60 },
        { "fx.reverb", "fx::reverb_editor", 100, 60 },
        { "math.map", "math::map_editor", 256, 100 },
        { "envelope.ahdsr", "envelope::dynamic::ahdsr_display", 200, 100 },
        { "envelope.simple_ar", "envelope::dynamic::env_display", 300, 84 },
        { "analyse.specs", "analyse::SpecNode::Comp (node area)", 256, 150 },
        { "control.file_analyser", "file_analysers::dynamic::editor", 500, 128 },
        { "control.blend", "control::blend_editor", 256, 50 },
        { "control.midi_cc", "control::midi_cc_editor", 256, 32 },
        { "control.bipolar", "control::bipolar_editor", 256, 256 },
        { "control.sliderbank", "control::sliderbank_editor", 256, 200 },
        { "control.converter", "conversion_logic::dynamic::editor", 128, 82 },
        { "control.pma", "control::pma_editor", 300, 120 },
        { "control.pma_unscaled", "control::pma_editor", 300, 120 },
        { "control.intensity", "control::intensity_editor", 256, 256 },
        { "control.minmax", "control::minmax_editor", 256, 128 },
        { "control.logic_op", "control::logic_op_editor", 256, 60 },
        { "control.smoothed_parameter", "smoothers::dynamic_editor", 200, 58 },
        { "control.smoothed_parameter_unscaled", "smoothers::dynamic_editor", 200, 58 },
        { "control.xfader", "faders::dynamic_editor", 256, 184 },
        { "control.midi", "midi_logic::dynamic_editor", 256, 58 },
    };

    return rows;
}

const EditorSize* findEditorSize (const juce::String& factoryPath)
{
    // A linear search for the exact, case-sensitive path including its factory prefix: fx.reverb
    // finds the 100 x 60 row, reverb alone finds nothing. The first match wins, so a second row
    // for the same path would be ignored.
    for (const auto& r : getEditorSizeTable())
        if (factoryPath == r.path)
            return &r;

    return nullptr;
}

const std::vector<DataEditorEntry>& getDataEditorTable()
{
    // The lambda completes the vector before it becomes const, so generated rows can follow the
    // literal ones within one thread-safe initialisation.
    static const std::vector<DataEditorEntry> rows = [] {
        using K = DataEditorKind;
        std::vector<DataEditorEntry> r {
            { "math.table", K::table, false },
            { "core.table", K::table, true },
            { "control.cable_table", K::table, true },
            { "math.pack", K::sliderPack, false },
            { "control.pack_resizer", K::sliderPack, true },
            { "control.cable_pack", K::sliderPack, true },
            { "control.clone_pack", K::sliderPack, true },
            { "core.file_player", K::audioFile, false },
            { "core.stretch_player", K::audioFile, false },
            { "core.recorder", K::audioFile, false },
            { "core.granulator", K::audioFile, false },
            { "filters.convolution", K::audioFile, false },
            { "dynamics.gate", K::displayBuffer, true },
            { "dynamics.comp", K::displayBuffer, true },
            { "dynamics.limiter", K::displayBuffer, true },
            { "dynamics.envelope_follower", K::displayBuffer, true },
            { "jdsp.jcompressor", K::displayBuffer, true },
            { "core.peak", K::displayBuffer, true },
            { "core.peak_unscaled", K::displayBuffer, true },
            { "core.extra_mod", K::displayBuffer, true },
            { "core.pitch_mod", K::displayBuffer, true },
            { "core.global_mod", K::displayBuffer, true },
            { "analyse.fft", K::displayBuffer, false },
            { "analyse.oscilloscope", K::displayBuffer, false },
            { "analyse.goniometer", K::displayBuffer, false },
        };

        // Adds control.pack2_writer to control.pack8_writer, seven rows that differ in the number
        // alone.
        for (int n = 2; n <= 8; ++n)
            r.push_back ({ "control.pack" + juce::String (n) + "_writer", K::sliderPack, false });

        // The String on the left is needed because two plain char pointers cannot be added. The
        // handle flag has no effect on filter rows: registerDataEditors() uses a single creator
        // for that kind.
        for (auto* f : { "one_pole", "svf", "svf_eq", "biquad", "ladder", "ring_mod", "moog", "allpass", "linkwitzriley" })
            r.push_back ({ juce::String ("filters.") + f, K::filter, false });

        r.push_back ({ "jdsp.jlinkwitzriley", K::filter, false });
        return r;
    }();

    return rows;
}

const juce::StringArray& getPathsWithEditor()
{
    static const juce::StringArray paths = [] {
        juce::StringArray p;

        // add() does not drop duplicates. A path present in both tables would appear twice, which
        // does not change the contains() test in getPathsWithoutEditor().
        for (const auto& e : getDataEditorTable())
            p.add (e.path);

        for (const auto& r : getEditorSizeTable())
            p.add (r.path);

        // The displays whose size their editor sets: the smoother node's, the display-buffer
        // editors of the ramps and the oscillator, the drag source of the event data reader
        // (the node library installs that one itself), and the connection editors of the
        // local cables and the clone cable, the local cables' name editors and the slot
        // editors of the global routing nodes.
        p.addArray ({ "routing.event_data_reader", "core.smoother", "core.ramp", "core.clock_ramp", "core.oscillator",
                      "routing.send", "routing.receive", "control.clone_cable",
                      "routing.local_cable", "routing.local_cable_unscaled",
                      "routing.global_send", "routing.global_receive", "routing.global_cable" });
        // A node whose editor is in neither table has to be named in the list above, or
        // getPathsWithoutEditor() reports it as having none.
        return p;
    }();

    return paths;
}

juce::StringArray getPathsWithoutEditor (const DspNetwork& network)
{
    juce::StringArray without;
    const auto& with = getPathsWithEditor();

    // Keeps the network's order and lists a path once, even if the network names it several times.
    for (const auto& path : network.getAllNodePaths())
        if (! with.contains (path))
            without.addIfNotAlreadyThere (path);

    return without;
}

namespace
{
// Chooses at run time between two types fixed at compile time. Both must offer a static
// createExtraComponent() that converts to the registry's creator type, whichever one is picked.
// For example, math.table gets table_editor and core.table gets table_editor_with_mod.
template <typename Plain, typename WithHandle>
NodeEditorRegistry::ExtraEditorCreator pick (bool withHandle)
{
    if (withHandle)
        return &WithHandle::createExtraComponent;

    return &Plain::createExtraComponent;
}
} // namespace

// Stores creators without building any editor component. It keeps no record of having run, so a
// second call would register each row again.
void registerDataEditors()
{
    using namespace data::ui::pimpl;

    for (const auto& e : getDataEditorTable())
    {
        NodeEditorRegistry::ExtraEditorCreator creator;

        // There is no default case, so a new DataEditorKind needs its own branch before a row may
        // use it; otherwise creator reaches the registry with nothing assigned.
        switch (e.kind)
        {
            case DataEditorKind::table: creator = pick<table_editor, table_editor_with_mod> (e.withHandle); break;
            case DataEditorKind::sliderPack: creator = pick<sliderpack_editor, sliderpack_editor_with_mod> (e.withHandle); break;
            case DataEditorKind::audioFile: creator = pick<audiofile_editor, audiofile_editor_with_mod> (e.withHandle); break;
            case DataEditorKind::filter: creator = &filter_editor::createExtraComponent; break;
            case DataEditorKind::displayBuffer: creator = pick<displaybuffer_editor, displaybuffer_editor_with_mod> (e.withHandle); break;
        }

        NodeEditorRegistry::registerExtraEditor (e.path, std::move (creator));
    }
}

} // namespace nodeflow::editors
