#include "nodeflow/network/factory/LibraryFactory.h"

#include "nodeflow/network/instances/NodeCreation.h"
#include "nodeflow/nodes/control/MultiParameter.h"

namespace nodeflow::control
{

namespace
{
template <int NV, typename LogicType>
using CombinedNode = multi_parameter<NV, parameter::dynamic_base_holder, LogicType>;

/** "pack" + N + "_writer", composed at run time. */
juce::Identifier getPackWriterId (int numOutputs)
{
    return juce::Identifier ("pack" + juce::String (numOutputs) + "_writer");
}
} // namespace

Factory::Factory (DspNetwork* n) : LibraryFactory (n)
{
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

    for (int numOutputs = 2; numOutputs <= 8; ++numOutputs)
        addMonoUnavailable (getPackWriterId (numOutputs));

    for (const auto* id : { "sliderbank", "cable_pack", "cable_table", "normaliser", "unscaler", "locked_mod",
                            "locked_mod_unscaled", "random", "input_toggle", "converter", "clone_forward", "clone_cable",
                            "clone_pack", "xfader", "xy", "resetter" })
        addMonoUnavailable (id);

    addPairUnavailable ("smoothed_parameter");
    addPairUnavailable ("smoothed_parameter_unscaled");
    addMonoUnavailable ("midi");
    addPairUnavailable ("timer");

    for (const auto* id : { "midi_cc", "voice_bang", "file_analyser" })
        addMonoUnavailable (id);

    for (const auto* id : { "tempo_sync", "transport", "ppq" })
        addPairUnavailable (id);
}

} // namespace nodeflow::control
