/*
 * Answers, for a factory path such as "core.peak", how that node type is hosted and which flags
 * its instances carry. A map built on first use gives the host kind, the editor's input and the
 * single-holder flag. get() looks the path up there first, then derives the remaining flags by
 * testing the path against short lists. Those lists matter only for paths that are in the map, so
 * a new node type needs a row in the map before its other flags have any effect.
 */
#include "node_network/factory/NodeCreationFlags.h"

#include <map>

namespace nodeflow
{

namespace
{
using Host = NodeCreationFlags::Host;
using Editor = NodeCreationFlags::EditorReceives;

// Compares the whole path, case included, against each entry in turn. An empty list gives false.
bool listed (const juce::String& path, std::initializer_list<const char*> paths)
{
    for (const auto* p : paths)
        if (path == p)
            return true;

    return false;
}

/** Host kind, editor and holder per path (the variant rows of the create functions). */
struct Variant
{
    Host host;
    Editor editor;
    bool singleHolder;
};

// The map is a function-local static, so the language guarantees that it is built once even if
// several threads call first. It is const afterwards, which lets any thread read it without a
// lock.
const std::map<juce::String, Variant>& getVariants()
{
    static const std::map<juce::String, Variant> variants = [] {
        std::map<juce::String, Variant> m;

        const auto add = [&m] (Host h, Editor e, bool holder, std::initializer_list<const char*> paths) {
            // Assigning through m[p] means a path listed twice silently keeps the values of its
            // last row, so each path should stand in one row only.
            for (const auto* p : paths)
                m[p] = { h, e, holder };
        };

        add (Host::signal, Editor::nothing, false,
             { "math.add", "math.fill1", "math.tanh", "math.fmod", "math.mul", "math.sub", "math.div", "math.clip", "math.clear",
               "math.sin", "math.pi", "math.sig2mod", "math.mod2sig", "math.rect", "math.mod_inv", "math.inv", "math.abs",
               "math.square", "math.sqrt", "math.pow", "math.intensity", "routing.selector", "routing.event_data_writer",
               "routing.public_mod", "routing.ms_encode", "routing.ms_decode", "fx.haas", "core.fm", "core.gain",
               "core.smoother", "core.phasor", "core.phasor_fm", "core.fix_delay", "core.faust", "core.mono2stereo",
               "jdsp.jchorus", "jdsp.jdelay", "jdsp.jdelay_thiran", "jdsp.jdelay_cubic", "jdsp.jpanner",
               "routing.matrix" });
        add (Host::signal, Editor::object, false,
             { "routing.send", "routing.receive", "math.map", "envelope.silent_killer", "envelope.voice_manager" });
        add (Host::signal, Editor::updaterOnly, false,
             { "fx.reverb", "fx.sampleandhold", "fx.bitcrush", "fx.phase_delay" });
        add (Host::signal, Editor::dataHolder, false,
             { "analyse.fft", "analyse.oscilloscope", "analyse.goniometer", "math.table", "math.pack", "core.oscillator",
               "core.file_player", "core.stretch_player", "core.recorder", "core.granulator", "jdsp.jlinkwitzriley",
               "filters.one_pole", "filters.svf", "filters.svf_eq", "filters.biquad", "filters.ladder", "filters.ring_mod",
               "filters.moog", "filters.allpass", "filters.linkwitzriley", "filters.convolution" });
        add (Host::modulation, Editor::dataHolder, false,
             { "dynamics.gate", "dynamics.comp", "dynamics.limiter", "dynamics.updown_comp", "dynamics.envelope_follower",
               "jdsp.jcompressor", "core.table", "core.extra_mod", "core.pitch_mod", "core.global_mod", "core.peak",
               "core.peak_unscaled", "core.ramp", "core.clock_ramp" });
        add (Host::modulation, Editor::object, false,
             { "control.smoothed_parameter", "control.smoothed_parameter_unscaled", "control.midi", "control.tempo_sync",
               "control.transport", "control.ppq", "envelope.simple_ar", "envelope.ahdsr", "routing.event_data_reader" });
        add (Host::modulation, Editor::nothing, false, { "control.timer" });
        // The true mirrors the control factory, where these cable nodes are registered with a
        // single output holder. If an entry there changes that argument, its path has to move to a
        // matching row here.
        add (Host::cable, Editor::object, true,
             { "control.bipolar", "control.blend", "control.intensity", "control.pma", "control.pma_unscaled",
               "control.minmax", "control.logic_op", "control.bang", "control.change", "control.delay_cable",
               "control.normaliser", "control.unscaler", "control.locked_mod", "control.locked_mod_unscaled",
               "control.random", "control.input_toggle", "control.converter", "control.clone_forward",
               "control.clone_cable", "control.resetter", "control.midi_cc", "control.voice_bang",
               "control.file_analyser" });
        // These three have both a data slot and a single output holder; the writers in the next
        // row have a slot but no such holder.
        add (Host::cable, Editor::dataHolder, true, { "control.cable_pack", "control.cable_table", "control.clone_pack" });
        add (Host::cable, Editor::dataHolder, false,
             { "control.pack_resizer", "control.pack2_writer", "control.pack3_writer", "control.pack4_writer",
               "control.pack5_writer", "control.pack6_writer", "control.pack7_writer", "control.pack8_writer" });
        add (Host::cable, Editor::object, false, { "control.sliderbank", "control.xfader", "control.xy" });
        // These types do not use the generic signal, modulation or cable hosts. math.neural and
        // analyse.specs, for instance, are registered with create functions of their own.
        add (Host::ownClass, Editor::nothing, false,
             { "math.neural", "analyse.specs", "routing.global_send", "routing.global_receive", "routing.global_cable" });
        return m;
    }();

    return variants;
}
} // namespace

std::optional<NodeCreationFlags> NodeCreationFlags::get (const juce::String& path)
{
    const auto& variants = getVariants();
    const auto it = variants.find (path);

    // An unknown path ends here, so the lists below cannot produce flags for a path that the map
    // does not hold.
    if (it == variants.end())
        return std::nullopt;

    NodeCreationFlags f;
    f.host = it->second.host;
    f.editor = it->second.editor;
    f.hasSingleHolder = it->second.singleHolder;

    // Stand-ins of the node types that cannot run per voice: polyphonic, never normalised.
    const bool polyIsStandIn = listed (path, { "fx.reverb", "jdsp.jchorus", "jdsp.jcompressor", "dynamics.gate", "dynamics.comp",
                                               "dynamics.limiter", "dynamics.updown_comp" });

    // The 256-voice envelope follower stores false; the single instances of fm and the
    // engine modulators store true.
    f.monoIsPoly = listed (path, { "core.fm", "core.extra_mod", "core.pitch_mod", "core.global_mod" });
    // True unless excluded, even for types registered as monophonic only: math.fill1 gets true
    // though it has no polyphonic item. Read it only for paths that have one. core.stretch_player
    // and analyse.specs are excluded because the same creator serves both of their lists.
    f.polyIsPoly = path != "dynamics.envelope_follower" && path != "core.stretch_player" && path != "analyse.specs";

    // One flag covers both instances, so the 1-voice and the 256-voice oscillator give the same
    // answer.
    f.processesEvents = listed (path, { "routing.event_data_writer", "analyse.oscilloscope", "core.fm", "core.oscillator",
                                        "core.phasor", "core.phasor_fm", "control.clone_cable", "control.midi",
                                        "envelope.simple_ar", "envelope.ahdsr" });

    // The _unscaled variants are left out on purpose of their output range: control.pma is listed
    // and control.pma_unscaled is not, and the same holds for locked_mod, smoothed_parameter and
    // peak.
    f.monoNormalised = listed (path, { "control.bipolar", "control.intensity", "control.pma", "control.logic_op",
                                       "control.pack_resizer", "control.pack2_writer", "control.pack3_writer",
                                       "control.pack4_writer", "control.pack5_writer", "control.pack6_writer",
                                       "control.pack7_writer", "control.pack8_writer", "control.sliderbank",
                                       "control.cable_pack", "control.cable_table", "control.normaliser", "control.locked_mod",
                                       "control.random", "control.clone_cable", "control.clone_pack", "control.xfader",
                                       "control.xy", "control.resetter", "control.smoothed_parameter", "control.midi",
                                       "control.timer", "control.midi_cc", "control.voice_bang", "core.table",
                                       "core.extra_mod", "core.global_mod", "core.peak", "core.ramp", "core.clock_ramp",
                                       "dynamics.gate", "dynamics.comp", "dynamics.limiter", "dynamics.envelope_follower",
                                       "jdsp.jcompressor" });
    f.polyNormalised = f.monoNormalised && ! polyIsStandIn;
    return f;
}

} // namespace nodeflow
