#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace nodeflow
{

/** What the create function of each library node type sets, per factory path: the host
    kind, what its editor receives, whether a cable node reports a single output holder,
    and the opaque node's flags for the 1-voice and the 256-voice (or stand-in) instance.

    One table for all families (filters, jdsp, envelope, core, control, math, fx, dynamics,
    analyse and the routing entries of the library); node types whose class is not built
    yet are listed already, so their create functions take the values when they land.
    Immutable; any thread.
*/
struct NodeCreationFlags
{
    enum class Host { signal, modulation, cable, ownClass };
    enum class EditorReceives { nothing, object, dataHolder, updaterOnly };

    Host host = Host::signal;
    EditorReceives editor = EditorReceives::nothing;
    bool hasSingleHolder = false;          // cable nodes: getParameterHolder is not null

    // The opaque node record of the hosted object (a cable node itself answers false to
    // NodeBase::isPolyphonic whatever its object says).
    bool monoIsPoly = false;               // isPoly of the 1-voice instance
    bool polyIsPoly = false;               // ... of the polyphonic item (256 voices or stand-in)
    bool processesEvents = false;          // isProcessingQuorEvent
    bool monoNormalised = false;           // isNormalisedModulation of the 1-voice instance
    bool polyNormalised = false;           // ... of the polyphonic item

    /** The flags of a factory path ("family.id"); none for a path outside the table. */
    static std::optional<NodeCreationFlags> get (const juce::String& factoryPath);
};

} // namespace nodeflow
