/*
 * Registers the ids of the filters, jdsp, envelope, core, fx, dynamics and analyse factories with
 * the functions that create their nodes. Each constructor hands creator pointers to addMono,
 * addPair or addShared, directly or through the two helpers that fill in createUnavailable. Nodes
 * with a data slot are first wrapped in wrap::data, which ties the slot to a dynamic holder, so
 * the creator is instantiated for the wrapper and not for the bare node.
 */
#include "nodeflow/network/factory/LibraryFactory.h"

#include "nodeflow/network/data/DataWrapper.h"
#include "nodeflow/network/data/DynamicParameterList.h"
#include "nodeflow/network/instances/NodeCreation.h"
#include "nodeflow/network/nodes/analyse/SpecNode.h"
#include "nodeflow/nodes/analyse/Analysers.h"
#include "nodeflow/nodes/dynamics/DynamicsWrapper.h"
#include "nodeflow/nodes/dynamics/EnvelopeFollower.h"
#include "nodeflow/nodes/dynamics/UpDownComp.h"
#include "nodeflow/nodes/envelope/Ahdsr.h"
#include "nodeflow/nodes/envelope/SimpleAr.h"
#include "nodeflow/nodes/envelope/VoiceManager.h"
#include "nodeflow/nodes/filters/ConvolutionNode.h"

namespace nodeflow
{

namespace
{
/** A node type with a display-buffer slot, hosted as a modulation or signal node whose
    editor edits the slot. */
template <typename T>
struct TypeTag { using type = T; };

// T must derive from nodeflow::data::base, or the static_assert in wrap::data stops the build. The
// holder serves slot 0 only.
template <typename T>
using WithDisplay = wrap::data<T, data::dynamic::displaybuffer>;

template <typename T>
NodeBase* createDisplayModNode (DspNetwork* n, juce::ValueTree t)
{
    // Since the wrapper is the hosted type, calls reach T through it, and its initialise binds T
    // before the holder.
    return instances::createModNode<WithDisplay<T>, instances::NoEditor, true> (n, t);
}

template <typename T>
NodeBase* createDisplaySignalNode (DspNetwork* n, juce::ValueTree t)
{
    return instances::createSignalNode<WithDisplay<T>, instances::NoEditor, true> (n, t);
}
} // namespace

void LibraryFactory::addMonoUnavailable (const juce::Identifier& id)
{
    addMono (id, &instances::createUnavailable);
}

void LibraryFactory::addPairUnavailable (const juce::Identifier& id)
{
    // The same creator fills both places, so the polyphonic and the monophonic form answer alike.
    addPair (id, &instances::createUnavailable, &instances::createUnavailable);
}

//==============================================================================
filters::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    for (const auto* id : { "one_pole", "svf", "svf_eq", "biquad", "ladder", "ring_mod", "moog", "allpass", "linkwitzriley" })
        addPairUnavailable (id);

    // Wrapped like the display nodes, but slot 0 holds an audio file. There is no separate
    // polyphonic creator.
    addMono ("convolution", &instances::createSignalNode<wrap::data<convolution, data::dynamic::audiofile>, instances::NoEditor, true>);
}

jdsp::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    addPairUnavailable ("jchorus"); // mono-only pair
    addMonoUnavailable ("jlinkwitzriley");

    for (const auto* id : { "jdelay", "jdelay_thiran", "jdelay_cubic", "jcompressor", "jpanner" })
        addPairUnavailable (id);
}

envelope::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    using Outputs = parameter::dynamic_list;

    // The envelopes take the type of their output list as a template argument. The form with 256
    // is the polyphonic one and comes first.
    addPair ("simple_ar", &createDisplayModNode<simple_ar<256, Outputs>>, &createDisplayModNode<simple_ar<1, Outputs>>);
    addPair ("ahdsr", &createDisplayModNode<ahdsr<256, Outputs>>, &createDisplayModNode<ahdsr<1, Outputs>>);
    // voice_manager and silent_killer are hosted directly, without the display wrapper, so they
    // need not derive from data::base.
    addMono ("voice_manager", &instances::createSignalNode<voice_manager>);
    addPair ("silent_killer", &instances::createSignalNode<silent_killer<256>>, &instances::createSignalNode<silent_killer<1>>);
}

core::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    for (const auto* id : { "fix_delay", "fm", "table" })
        addMonoUnavailable (id);

    addPairUnavailable ("file_player");
    addShared ("stretch_player", &instances::createUnavailable);
    addMonoUnavailable ("recorder");
    addPairUnavailable ("gain");
    addPairUnavailable ("smoother");

    for (const auto* id : { "faust", "extra_mod", "pitch_mod", "global_mod", "peak", "peak_unscaled" })
        addMonoUnavailable (id);

    addPairUnavailable ("ramp");
    addPairUnavailable ("clock_ramp");
    addMonoUnavailable ("mono2stereo");

    for (const auto* id : { "oscillator", "phasor", "phasor_fm" })
        addPairUnavailable (id);

    addMonoUnavailable ("granulator");
}

fx::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // reverb is a mono-only pair (its polyphonic item is the illegal_poly stand-in).
    for (const auto* id : { "reverb", "sampleandhold", "bitcrush", "haas", "phase_delay" })
        addPairUnavailable (id);
}

dynamics::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // gate, comp, limiter and updown_comp are mono-only: a polyphonic network gets the
    // stand-in that refuses to be prepared.
    const auto monoOnly = [this] (auto tag) {
        using T = typename decltype (tag)::type;
        addPair (T::getStaticId(), &createDisplayModNode<wrap::illegal_poly<T>>, &createDisplayModNode<T>);
    };

    // TypeTag passes the type without constructing a gate, which handing over a node object for
    // decltype would require.
    monoOnly (TypeTag<gate> {});
    monoOnly (TypeTag<comp> {});
    monoOnly (TypeTag<limiter> {});
    monoOnly (TypeTag<updown_comp> {});
    addPair ("envelope_follower", &createDisplayModNode<envelope_follower<256>>, &createDisplayModNode<envelope_follower<1>>);
}

analyse::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // These go through the signal creator, unlike the dynamics nodes, which use the same display
    // slot but are hosted as modulation nodes.
    addMono ("fft", &createDisplaySignalNode<fft>);
    addMono ("oscilloscope", &createDisplaySignalNode<oscilloscope>);
    addMono ("goniometer", &createDisplaySignalNode<goniometer>);

    // SpecNode brings its own id and creator, so none of the wrapping templates above take part.
    addShared (SpecNode::getStaticId(), &SpecNode::createNode);
}

} // namespace nodeflow
