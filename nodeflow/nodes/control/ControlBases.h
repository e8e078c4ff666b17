#pragma once

#include "nodeflow/core/InvertibleParameterRange.h"
#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/core/PlaybackSpecs.h"

namespace nodeflow
{
class NodeBase;
}

/** The small bases that tell the network what a control node is. Their constructors
    list the node type in the node property registry; they run where node objects are
    built (the message thread), never on the audio thread. */
namespace nodeflow::control::pimpl
{

/** A node whose mode is a template argument: lists the id under
    "HasModeTemplateArgument" and records the namespace of its modes. */
struct templated_mode
{
    templated_mode (const juce::Identifier& nodeId, const juce::String& modeNamespace)
    {
        static const juce::Identifier property ("HasModeTemplateArgument");
        auto r = NodePropertyRegistry::get();
        r->addNodeIdToProperty (nodeId.toString(), property);
        r->setModeNamespace (nodeId.toString(), modeNamespace);
    }

    virtual ~templated_mode() = default;
};

/** A node whose output is not normalised to 0..1: lists the id under
    "UseUnnormalisedModulation" and records which of its parameters take a source's raw
    value. */
struct no_mod_normalisation
{
    no_mod_normalisation (const juce::Identifier& nodeId, const juce::StringArray& unscaledParameters)
    {
        static const juce::Identifier property ("UseUnnormalisedModulation");
        auto r = NodePropertyRegistry::get();
        r->addNodeIdToProperty (nodeId.toString(), property);

        for (const auto& p : unscaledParameters)
            r->addUnscaledParameter (nodeId.toString(), p);
    }

    virtual ~no_mod_normalisation() = default;
};

/** Lists the node's "Value" as taking raw values when Unscaled is set; nothing otherwise.
    The base of node templates that exist in a scaled and an unscaled kind. */
template <bool Unscaled>
struct unscaled_value_registration : public no_mod_normalisation
{
    explicit unscaled_value_registration (const juce::Identifier& nodeId) : no_mod_normalisation (nodeId, { "Value" }) {}
};

template <>
struct unscaled_value_registration<false>
{
    explicit unscaled_value_registration (const juce::Identifier&) {}
};

/** A node without parameters. */
struct no_parameter
{
    virtual ~no_parameter() = default;
};

/** A node that processes no audio: its initialise and prepare do nothing. */
struct no_processing
{
    virtual ~no_processing() = default;
    virtual void initialise (NodeBase*) {}
    virtual void prepare (PlaybackSpecs) {}
};

/** Owns the single parameter output of a control node; lists the id under
    "IsControlNode". */
template <typename ParameterType>
struct parameter_node_base
{
    explicit parameter_node_base (const juce::Identifier& nodeId)
    {
        static const juce::Identifier property ("IsControlNode");
        NodePropertyRegistry::get()->addNodeIdToProperty (nodeId.toString(), property);
    }

    virtual ~parameter_node_base() = default;

    ParameterType& getParameter() noexcept { return p; }

    ParameterType p;
};

/** What an editor of a combined-parameter node reaches: a copy of the first voice's state
    (getUIData) and a display range. Editors keep weak references to it. */
template <typename StateType>
struct combined_parameter_base
{
    virtual ~combined_parameter_base() { masterReference.clear(); }

    virtual StateType getUIData() const = 0;

    InvertibleParameterRange currentRange { 0.0, 1.0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (combined_parameter_base)
};

} // namespace nodeflow::control::pimpl
