#include "nodeflow/network/factory/LibraryFactory.h"

#include "nodeflow/network/instances/NodeCreation.h"
#include "nodeflow/network/nodes/analyse/SpecNode.h"
#include "nodeflow/network/nodes/core/ClockRamp.h"
#include "nodeflow/nodes/core/Fm.h"
#include "nodeflow/nodes/core/Oscillator.h"
#include "nodeflow/nodes/core/Phasor.h"
#include "nodeflow/nodes/core/Ramp.h"

namespace nodeflow
{

void LibraryFactory::addMonoUnavailable (const juce::Identifier& id)
{
    addMono (id, &instances::createUnavailable);
}

void LibraryFactory::addPairUnavailable (const juce::Identifier& id)
{
    addPair (id, &instances::createUnavailable, &instances::createUnavailable);
}

//==============================================================================
filters::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    for (const auto* id : { "one_pole", "svf", "svf_eq", "biquad", "ladder", "ring_mod", "moog", "allpass", "linkwitzriley" })
        addPairUnavailable (id);

    addMonoUnavailable ("convolution");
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
    addPairUnavailable ("simple_ar");
    addPairUnavailable ("ahdsr");
    addMonoUnavailable ("voice_manager");
    addPairUnavailable ("silent_killer");
}

core::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    addMonoUnavailable ("fix_delay");
    addMono ("fm", &instances::createSignalNode<fm>);
    addMonoUnavailable ("table");

    addPairUnavailable ("file_player");
    addShared ("stretch_player", &instances::createUnavailable);
    addMonoUnavailable ("recorder");
    addPairUnavailable ("gain");
    addPairUnavailable ("smoother");

    for (const auto* id : { "faust", "extra_mod", "pitch_mod", "global_mod", "peak", "peak_unscaled" })
        addMonoUnavailable (id);

    addPair ("ramp", &instances::createModNode<ramp<256>>, &instances::createModNode<ramp<1>>);
    addPair ("clock_ramp", &instances::createModNode<clock_ramp<256>>, &instances::createModNode<clock_ramp<1>>);
    addMonoUnavailable ("mono2stereo");

    addPair ("oscillator", &instances::createSignalNode<oscillator<256>>, &instances::createSignalNode<oscillator<1>>);
    addPair ("phasor", &instances::createSignalNode<phasor<256>>, &instances::createSignalNode<phasor<1>>);
    addPair ("phasor_fm", &instances::createSignalNode<phasor_fm<256>>, &instances::createSignalNode<phasor_fm<1>>);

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
    // gate, comp, limiter and updown_comp are mono-only pairs.
    for (const auto* id : { "gate", "comp", "limiter", "updown_comp", "envelope_follower" })
        addPairUnavailable (id);
}

analyse::Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    for (const auto* id : { "fft", "oscilloscope", "goniometer" })
        addMonoUnavailable (id);

    addShared (SpecNode::getStaticId(), &SpecNode::createNode);
}

} // namespace nodeflow
