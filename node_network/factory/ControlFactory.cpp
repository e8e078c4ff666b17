/*
 * Registers the creators of the control family, so a network can build one of these nodes from an
 * id and a value tree. The constructor does the registering and creates no node itself. Cable
 * nodes over a plain object and modulation nodes come from the instances creators, while cable
 * nodes with a data slot are assembled here by createDataCableNode. Nodes with a 256-voice and a
 * 1-voice form go into both lists under one id; the others are monophonic only.
 */
#include "node_network/factory/LibraryFactory.h"

#include "node_network/data/DataWrapper.h"
#include "node_network/instances/NodeCreation.h"
#include "node_network/nodes/control/CloneControlNodes.h"
#include "node_network/nodes/control/DataControlNodes.h"
#include "node_network/nodes/control/MidiNodes.h"
#include "node_network/nodes/control/SmoothedParameter.h"
#include "node_network/nodes/control/TimingNodes.h"
#include "node_network/nodes/control/ValueNodes.h"
#include "nodeflow/nodes/control/MultiParameter.h"

namespace nodeflow::control
{

namespace
{
template <int NV, typename LogicType>
using CombinedNode = multi_parameter<NV, parameter::dynamic_base_holder, LogicType>;

using Holder = parameter::dynamic_base_holder;

template <int NV, bool Scaled>
using SmoothedNode = smoothed_parameter_pimpl<NV, smoothers::dynamic<NV>, Scaled>;

/** The output holder of a node object T hosted with its data slot H. */
template <typename T, typename H>
parameter::dynamic_base_holder* getWrappedHolder (void* object)
{
    // The cast has no type check: object must point to a wrap::data<T, H> with the same T and H
    // that createDataCableNode hosts. The result points into that object, so it is valid only as
    // long as the object lives.
    return &static_cast<wrap::data<T, H>*> (object)->getWrappedObject().getParameter();
}

/** A cable node over T and its data slot H (the editor edits the slot); with a single
    output holder or with outputs of its own. */
template <typename T, typename H, bool WithHolder>
NodeBase* createDataCableNode (DspNetwork* network, juce::ValueTree tree)
{
    using W = wrap::data<T, H>;
    // The unique_ptr owns the node until release(), so an exception in one of the steps between
    // frees it. After that the caller owns the raw pointer.
    auto n = std::make_unique<InterpretedCableNode> (network, tree);

    // With WithHolder false this branch is not instantiated, so T needs no getParameter() that
    // yields a dynamic_base_holder. That lets pack_resizer, the pack writers and sliderbank use
    // this function too.
    if constexpr (WithHolder)
        n->setHolderLocator (&getWrappedHolder<T, H>);

    // The hosted object is the wrapper W, not T, so getWrappedHolder and the data holder offset
    // both count from the start of W. finishCreation() runs once the object and its offset are
    // set.
    n->getOpaqueNode().template create<W>();
    n->setObjectOffset (W::getDataHolderOffset());
    n->finishCreation();
    instances::NoEditor::attachTo (*n);
    return n.release();
}

template <int N>
constexpr LibraryFactory::Creator packWriter = &createDataCableNode<pack_writer<N>, data::dynamic::sliderpack, false>;
} // namespace

Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
    // The argument only carries a type: decltype (tag) picks the logic class, and the value itself
    // is not used.
    const auto combined = [this] (auto tag) {
        using LogicType = decltype (tag);
        // The 256-voice creator comes first, for the polyphonic list. Both creators have the same
        // pointer type, so swapping them would still compile.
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

    addMono ("pack_resizer", &createDataCableNode<pack_resizer, data::dynamic::sliderpack, false>);
    addMono (pack_writer<2>::getStaticId(), packWriter<2>);
    addMono (pack_writer<3>::getStaticId(), packWriter<3>);
    addMono (pack_writer<4>::getStaticId(), packWriter<4>);
    addMono (pack_writer<5>::getStaticId(), packWriter<5>);
    addMono (pack_writer<6>::getStaticId(), packWriter<6>);
    addMono (pack_writer<7>::getStaticId(), packWriter<7>);
    addMono (pack_writer<8>::getStaticId(), packWriter<8>);

    addMono ("sliderbank", &createDataCableNode<sliderbank, sliderbank_pack, false>);
    addMono ("cable_pack", &createDataCableNode<cable_pack, data::dynamic::sliderpack, true>);
    addMono ("cable_table", &createDataCableNode<cable_table, data::dynamic::table, true>);

    addMono ("normaliser", &instances::createCableNode<normaliser<Holder>, true>);
    addMono ("unscaler", &instances::createCableNode<unscaler<Holder>, true>);
    addMono ("locked_mod", &instances::createCableNode<locked_mod<Holder>, true>);
    addMono ("locked_mod_unscaled", &instances::createCableNode<locked_mod_unscaled<Holder>, true>);
    addMono ("random", &instances::createCableNode<random<Holder>, true>);
    addMono ("input_toggle", &instances::createCableNode<input_toggle<Holder>, true>);
    addMono ("converter", &instances::createCableNode<converter<Holder, conversion_logic::dynamic>, true>);

    addMono ("clone_forward", &instances::createCableNode<clone_forward, true>);
    addMono ("clone_cable", &instances::createCableNode<clone_cable, true>);
    addMono ("clone_pack", &createDataCableNode<clone_pack, data::dynamic::sliderpack, true>);

    // xfader and xy send through a dynamic_list instead of one dynamic_base_holder, hence false
    // here; NodeCreationFlags likewise gives them no single holder.
    addMono ("xfader", &instances::createCableNode<xfader<parameter::dynamic_list, faders::dynamic>, false>);
    addMono ("xy", &instances::createCableNode<xy<parameter::dynamic_list>, false>);
    addMono ("resetter", &instances::createCableNode<resetter<Holder>, true>);

    addPair ("smoothed_parameter", &instances::createModNode<SmoothedNode<256, true>>,
             &instances::createModNode<SmoothedNode<1, true>>);
    addPair ("smoothed_parameter_unscaled", &instances::createModNode<SmoothedNode<256, false>>,
             &instances::createModNode<SmoothedNode<1, false>>);
    addMono ("midi", &instances::createModNode<midi<midi_logic::dynamic>>);
    addPair ("timer", &instances::createModNode<timer<256>>, &instances::createModNode<timer<1>>);

    addMono ("midi_cc", &instances::createCableNode<midi_cc<Holder>, true>);
    addMono ("voice_bang", &instances::createCableNode<voice_bang<Holder>, true>);
    addMono ("file_analyser", &createDataCableNode<file_analyser, data::dynamic::audiofile, true>);

    addPair ("tempo_sync", &instances::createModNode<tempo_sync<256>>, &instances::createModNode<tempo_sync<1>>);
    addPair ("transport", &instances::createModNode<transport<256>>, &instances::createModNode<transport<1>>);
    addPair ("ppq", &instances::createModNode<ppq<256>>, &instances::createModNode<ppq<1>>);
}

} // namespace nodeflow::control
