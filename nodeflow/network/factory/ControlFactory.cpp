/*
 * Registers the control nodes by id, each with the function that creates it from a network and a
 * value tree. A node with separate polyphonic and monophonic forms goes in through addPair, while
 * the others give addMono a single creator. Ids without a node type of their own are registered
 * through addMonoUnavailable. All of this happens in the constructor, so adding a node means
 * adding a call there.
 */
#include "nodeflow/network/factory/LibraryFactory.h"

#include "nodeflow/network/instances/NodeCreation.h"
#include "nodeflow/network/nodes/control/MidiNodes.h"
#include "nodeflow/network/nodes/control/SmoothedParameter.h"
#include "nodeflow/network/nodes/control/TimingNodes.h"
#include "nodeflow/network/nodes/control/ValueNodes.h"
#include "nodeflow/nodes/control/MultiParameter.h"

namespace nodeflow::control
{

namespace
{
// The 256 and 1 given for NV below select the polyphonic and the monophonic form of the same
// logic.
template <int NV, typename LogicType>
using CombinedNode = multi_parameter<NV, parameter::dynamic_base_holder, LogicType>;

using Holder = parameter::dynamic_base_holder;

// The smoother gets the same NV as the node around it, so the two cannot be combined with
// different counts.
template <int NV, bool Scaled>
using SmoothedNode = smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, Scaled>;

/** "pack" + N + "_writer", composed at run time. */
juce::Identifier getPackWriterId (int numOutputs)
{
    return juce::Identifier ("pack" + juce::String (numOutputs) + "_writer");
}
} // namespace

Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // The argument only carries a type: decltype recovers the logic class, whose static getId
    // names the node. A new logic class must therefore have getId and be constructible from empty
    // braces.
    const auto combined = [this] (auto tag) {
        using LogicType = decltype (tag);
        addPair (LogicType::getId(),
                 &instances::createCableNode<CombinedNode<256, LogicType>, true>,
                 &instances::createCableNode<CombinedNode<1, LogicType>, true>);
    };

    combined (multilogic::bipolar {});
    combined (multilogic::blend {});
    combined (multilogic::intensity {});
    combined (multilogic::pma {});
    combined (multilogic::pma_unscaled {});
    combined (multilogic::minmax {});
    combined (multilogic::logic_op {});
    combined (multilogic::bang {});
    combined (multilogic::change {});
    combined (multilogic::delay_cable {});

    addMonoUnavailable ("pack_resizer");

    // Runs from pack2_writer to pack8_writer, both ends included, seven ids in all.
    for (int numOutputs = 2; numOutputs <= 8; ++numOutputs)
        addMonoUnavailable (getPackWriterId (numOutputs));

    for (const auto* id : { "sliderbank", "cable_pack", "cable_table" })
        addMonoUnavailable (id);

    addMono ("normaliser", &instances::createCableNode<normaliser<Holder>, true>);
    addMono ("unscaler", &instances::createCableNode<unscaler<Holder>, true>);
    addMono ("locked_mod", &instances::createCableNode<locked_mod<Holder>, true>);
    addMono ("locked_mod_unscaled", &instances::createCableNode<locked_mod_unscaled<Holder>, true>);
    addMono ("random", &instances::createCableNode<random<Holder>, true>);
    addMono ("input_toggle", &instances::createCableNode<input_toggle<Holder>, true>);
    addMono ("converter", &instances::createCableNode<converter<Holder, conversion_logic::dynamic>, true>);

    for (const auto* id : { "clone_forward", "clone_cable", "clone_pack" })
        addMonoUnavailable (id);

    // xfader and xy drive a list of outputs and pass false as the last template argument; the
    // nodes with a single Holder pass true.
    addMono ("xfader", &instances::createCableNode<xfader<parameter::dynamic_list, faders::dynamic>, false>);
    addMono ("xy", &instances::createCableNode<xy<parameter::dynamic_list>, false>);
    addMono ("resetter", &instances::createCableNode<resetter<Holder>, true>);

    // The polyphonic creator comes first. Swapping the two would still compile, as both have the
    // same signature.
    addPair ("smoothed_parameter", &instances::createModNode<SmoothedNode<256, true>>,
             &instances::createModNode<SmoothedNode<1, true>>);
    addPair ("smoothed_parameter_unscaled", &instances::createModNode<SmoothedNode<256, false>>,
             &instances::createModNode<SmoothedNode<1, false>>);
    addMono ("midi", &instances::createModNode<midi<midi_logic::dynamic>>);
    addPair ("timer", &instances::createModNode<timer<256>>, &instances::createModNode<timer<1>>);

    addMono ("midi_cc", &instances::createCableNode<midi_cc<Holder>, true>);
    addMono ("voice_bang", &instances::createCableNode<voice_bang<Holder>, true>);
    addMonoUnavailable ("file_analyser");

    addPair ("tempo_sync", &instances::createModNode<tempo_sync<256>>, &instances::createModNode<tempo_sync<1>>);
    addPair ("transport", &instances::createModNode<transport<256>>, &instances::createModNode<transport<1>>);
    addPair ("ppq", &instances::createModNode<ppq<256>>, &instances::createModNode<ppq<1>>);
}

} // namespace nodeflow::control
