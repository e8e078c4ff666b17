/*
 * Fills the node lists of the filters, jdsp, envelope, core, fx, dynamics and analyse families,
 * one constructor per family. Each entry pairs an id with a function pointer, and a node is built
 * only when that function is called with a network and a tree. The small templates here choose the
 * hosted type: plain or wrapped with a data slot, signal or modulation, 1 or 256 voices. A
 * constructor then picks the registration that decides which of the two lists gets the id.
 */
#include "node_network/factory/LibraryFactory.h"

#include "node_network/data/DataWrapper.h"
#include "node_network/data/DynamicParameterList.h"
#include "node_network/instances/NodeCreation.h"
#include "node_network/nodes/core/EngineModulationNodes.h"
#include "node_network/nodes/core/StretchPlayer.h"
#include "nodeflow/nodes/core/CoreUtilityNodes.h"
#include "nodeflow/nodes/core/FilePlayer.h"
#include "nodeflow/nodes/core/Granulator.h"
#include "nodeflow/nodes/core/Recorder.h"
#include "nodeflow/nodes/core/FixDelay.h"
#include "nodeflow/nodes/core/GainNode.h"
#include "nodeflow/nodes/core/PeakNode.h"
#include "nodeflow/nodes/core/SmootherNode.h"
#include "nodeflow/nodes/core/TableNode.h"
#include "nodeflow/nodes/filters/FilterNodeBase.h"
#include "nodeflow/nodes/fx/FxNodes.h"
#include "nodeflow/nodes/jdsp/JdspDelay.h"
#include "nodeflow/nodes/jdsp/JdspNodes.h"
#include "node_network/nodes/analyse/SpecNode.h"
#include "node_network/nodes/core/ClockRamp.h"
#include "nodeflow/nodes/core/Fm.h"
#include "nodeflow/nodes/core/Oscillator.h"
#include "nodeflow/nodes/core/Phasor.h"
#include "nodeflow/nodes/core/Ramp.h"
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
// An empty value that carries T into a generic lambda. T itself is not constructed, so it needs no
// default constructor and costs nothing to pass, unlike a lambda that takes an object of the type.
template <typename T>
struct TypeTag { using type = T; };
} // namespace

void LibraryFactory::addMonoUnavailable (const juce::Identifier& id)
{
    // Only the monophonic list gets the id, just as with a working mono entry, so replacing the
    // creator later changes neither list's order nor its count.
    addMono (id, &instances::createUnavailable);
}

void LibraryFactory::addPairUnavailable (const juce::Identifier& id)
{
    // Both lists get the same creator, so the id holds its place in each of them until a real
    // voice pair is registered.
    addPair (id, &instances::createUnavailable, &instances::createUnavailable);
}

//==============================================================================
namespace
{
/** The create function of node object T hosted with one data slot of holder type H (the
    node's editor works on the holder). */
template <typename T, typename H, typename Editor = instances::NoEditor>
NodeBase* createWithData (DspNetwork* network, juce::ValueTree tree)
{
    // T and its slot become one hosted object, wrap::data<T, H>. The final true goes with this
    // wrapping; the plain signal nodes in this file leave that argument at its default.
    return instances::createSignalNode<wrap::data<T, H>, Editor, true> (network, tree);
}

template <typename T, typename H, typename Editor = instances::NoEditor>
NodeBase* createModWithData (DspNetwork* network, juce::ValueTree tree)
{
    // Does the same for nodes with a modulation output. T must therefore be a type that
    // createModNode accepts; a node that only processes signal belongs in createWithData.
    return instances::createModNode<wrap::data<T, H>, Editor, true> (network, tree);
}
} // namespace

template <template <int> class T>
void LibraryFactory::addVoicePair (const juce::Identifier& id)
{
    // T may take only an int, and no data slot is added; nodes with further template arguments or
    // with a slot spell out their pair instead. The template is defined in this source file, so
    // another source file cannot instantiate it from the header alone.
    addPair (id, &instances::createSignalNode<T<256>>, &instances::createSignalNode<T<1>>);
}

//==============================================================================
template <template <int> class F>
void filters::Factory::addFilter()
{
    // The id is read from the 1-voice type and used for both, so the two lists cannot disagree on
    // the name. Each variant has its own wrapped type: svf, for example, becomes wrap::data over
    // svf<256> and over svf<1>.
    addPair (F<1>::getStaticId(), &createWithData<F<256>, data::dynamic::filter>, &createWithData<F<1>, data::dynamic::filter>);
}

filters::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    addFilter<filters::one_pole>();
    addFilter<filters::svf>();
    addFilter<filters::svf_eq>();
    addFilter<filters::biquad>();
    addFilter<filters::ladder>();
    addFilter<filters::ring_mod>();
    addFilter<filters::moog>();
    addFilter<filters::allpass>();
    addFilter<filters::linkwitzriley>();

    // Registered as mono, so this id is missing from the polyphonic list, unlike the filters
    // above. Its slot holds an audio file instead of filter data.
    addMono ("convolution", &createWithData<convolution, data::dynamic::audiofile>);
}

jdsp::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // The polyphonic list still contains the id, but with the illegal_poly wrapper around the same
    // class, because jchorus has no voice count to vary.
    addPair ("jchorus", &instances::createSignalNode<wrap::illegal_poly<jdsp::jchorus>>, &instances::createSignalNode<jdsp::jchorus>);
    addMono ("jlinkwitzriley", &createWithData<jdsp::jlinkwitzriley, data::dynamic::filter>);
    addVoicePair<jdsp::jdelay> ("jdelay");
    addVoicePair<jdsp::jdelay_thiran> ("jdelay_thiran");
    addVoicePair<jdsp::jdelay_cubic> ("jdelay_cubic");
    addPair ("jcompressor", &createModWithData<wrap::illegal_poly<jdsp::jcompressor>, data::dynamic::displaybuffer>,
             &createModWithData<jdsp::jcompressor, data::dynamic::displaybuffer>);
    addVoicePair<jdsp::jpanner> ("jpanner");
}

envelope::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    using Outputs = parameter::dynamic_list;

    // simple_ar and ahdsr take the output list type as a second template argument and need a
    // display buffer, so addVoicePair does not fit them.
    addPair ("simple_ar", &createModWithData<simple_ar<256, Outputs>, data::dynamic::displaybuffer>, &createModWithData<simple_ar<1, Outputs>, data::dynamic::displaybuffer>);
    addPair ("ahdsr", &createModWithData<ahdsr<256, Outputs>, data::dynamic::displaybuffer>, &createModWithData<ahdsr<1, Outputs>, data::dynamic::displaybuffer>);
    addMono ("voice_manager", &instances::createSignalNode<voice_manager>);
    addPair ("silent_killer", &instances::createSignalNode<silent_killer<256>>, &instances::createSignalNode<silent_killer<1>>);
}

core::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    addMono ("fix_delay", &instances::createSignalNode<core::fix_delay>);
    addMono ("fm", &instances::createSignalNode<fm>);
    addMono ("table", &createModWithData<core::table, data::dynamic::table>);

    // The voice count and the data slot vary separately: both variants use an audiofile slot, and
    // only the player type changes from 256 voices to 1.
    addPair ("file_player", &createWithData<core::file_player<256>, data::dynamic::audiofile>,
             &createWithData<core::file_player<1>, data::dynamic::audiofile>);
    // One creator serves both lists, as stretch_player has no voice count. NodeCreationFlags
    // matches this by giving its polyphonic item polyIsPoly false.
    addShared ("stretch_player", &createWithData<core::stretch_player, data::dynamic::audiofile>);
    addMono ("recorder", &createWithData<core::recorder, data::dynamic::audiofile>);
    addVoicePair<core::gain> ("gain");
    addVoicePair<core::smoother> ("smoother");
    addMono ("faust", &instances::createSignalNode<core::faust>);

    addMono ("extra_mod", &createModWithData<core::extra_mod, data::dynamic::displaybuffer>);
    addMono ("pitch_mod", &createModWithData<core::pitch_mod, data::dynamic::displaybuffer>);
    addMono ("global_mod", &createModWithData<core::global_mod, data::dynamic::displaybuffer>);

    // The scaled and unscaled versions are separate types under separate ids. NodeCreationFlags
    // marks core.peak as normalised modulation and leaves core.peak_unscaled unmarked.
    addMono ("peak", &createModWithData<core::peak, data::dynamic::displaybuffer>);
    addMono ("peak_unscaled", &createModWithData<core::peak_unscaled, data::dynamic::displaybuffer>);
    addPair ("ramp", &instances::createModNode<ramp<256>>, &instances::createModNode<ramp<1>>);
    addPair ("clock_ramp", &instances::createModNode<clock_ramp<256>>, &instances::createModNode<clock_ramp<1>>);
    addMono ("mono2stereo", &instances::createSignalNode<core::mono2stereo>);

    addPair ("oscillator", &instances::createSignalNode<oscillator<256>>, &instances::createSignalNode<oscillator<1>>);
    addPair ("phasor", &instances::createSignalNode<phasor<256>>, &instances::createSignalNode<phasor<1>>);
    addPair ("phasor_fm", &instances::createSignalNode<phasor_fm<256>>, &instances::createSignalNode<phasor_fm<1>>);

    addMono ("granulator", &createWithData<core::granulator, data::dynamic::audiofile>);
}

fx::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // reverb is a mono-only pair (its polyphonic item is the illegal_poly stand-in).
    addPair ("reverb", &instances::createSignalNode<wrap::illegal_poly<fx::reverb>>, &instances::createSignalNode<fx::reverb>);
    addVoicePair<fx::sampleandhold> ("sampleandhold");
    addVoicePair<fx::bitcrush> ("bitcrush");
    addVoicePair<fx::haas> ("haas");
    addVoicePair<fx::phase_delay> ("phase_delay");
}

dynamics::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // gate, comp, limiter and updown_comp are mono-only: a polyphonic network gets the
    // stand-in that refuses to be prepared.
    const auto monoOnly = [this] (auto tag) {
        using T = typename decltype (tag)::type;
        // typename is needed because the type depends on the lambda's argument. T names itself
        // through getStaticId(), so a new mono-only processor needs just one more call below.
        addPair (T::getStaticId(), &createModWithData<wrap::illegal_poly<T>, data::dynamic::displaybuffer>, &createModWithData<T, data::dynamic::displaybuffer>);
    };

    monoOnly (TypeTag<gate> {});
    monoOnly (TypeTag<comp> {});
    monoOnly (TypeTag<limiter> {});
    monoOnly (TypeTag<updown_comp> {});
    // envelope_follower is templated on voices, so its polyphonic entry is a real 256-voice node
    // and it stays out of monoOnly.
    addPair ("envelope_follower", &createModWithData<envelope_follower<256>, data::dynamic::displaybuffer>, &createModWithData<envelope_follower<1>, data::dynamic::displaybuffer>);
}

analyse::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    addMono ("fft", &createWithData<fft, data::dynamic::displaybuffer>);
    addMono ("oscilloscope", &createWithData<oscilloscope, data::dynamic::displaybuffer>);
    addMono ("goniometer", &createWithData<goniometer, data::dynamic::displaybuffer>);

    // SpecNode brings its own create function, and the same one goes into both lists.
    addShared (SpecNode::getStaticId(), &SpecNode::createNode);
}

} // namespace nodeflow
