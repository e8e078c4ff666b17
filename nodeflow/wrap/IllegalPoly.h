#pragma once

#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/data/NodeDataBase.h"

namespace nodeflow
{

/** Base of node objects that exist once per voice (or stand in for such a node). Given
    the node id, construction lists it under "IsPolyphonic" in the node property
    registry (message thread: node objects are built there). */
struct polyphonic_base
{
    polyphonic_base() = default;

    explicit polyphonic_base (const juce::Identifier& nodeId)
    {
        static const juce::Identifier isPolyphonic ("IsPolyphonic");
        NodePropertyRegistry::get()->addNodeIdToProperty (nodeId.toString(), isPolyphonic);
    }
};

namespace wrap
{

/** The stand-in that a polyphonic network gets for a node type that cannot run
    per voice: the wrapped node exists, so its parameters and data slots can
    still be set, but preparing it raises "Can't use this node in a polyphonic
    network" and it processes nothing.

    Created through OpaqueNode::create; the opaque node then reports the wrapper
    as polyphonic, with the description "(not available in a poly network)" and
    no declared channel count.
*/
template <typename T>
struct illegal_poly : public nodeflow::data::base,
                      public polyphonic_base
{
    static constexpr bool isPolyphonic() { return true; }
    static juce::String getDescription() { return "(not available in a poly network)"; }

    illegal_poly() : polyphonic_base (juce::Identifier ("illegal_poly")) {}

    void prepare (PlaybackSpecs specs) { prototypes::illegalPolyPrepare (this, &specs); }

    void initialise (NodeBase* n)
    {
        if constexpr (prototypes::detect::initialise<T>::value)
            obj.initialise (n);
        else
            juce::ignoreUnused (n);
    }

    void setExternalData (const sigex::ExternalData& d, int index) override
    {
        nodeflow::data::base::setExternalData (d, index);

        if constexpr (prototypes::detect::externalData<T>::value)
            obj.setExternalData (d, index);
    }

    void createParameters (ParameterDataList& list)
    {
        if constexpr (prototypes::detect::parameters<T>::value)
            obj.createParameters (list);
        else
            juce::ignoreUnused (list);
    }

    T obj;
};

} // namespace wrap
} // namespace nodeflow
