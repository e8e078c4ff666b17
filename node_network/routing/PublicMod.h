#pragma once

#include "core/main_controller/DllBoundaryTempoSyncer.h"
#include "nodeflow/core/NodePropertyRegistry.h"
#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/core/VoiceIndexHandler.h"

#include <atomic>
#include <cmath>

namespace nodeflow::routing
{

/** "public_mod": the modulation slot of a nested network (or compiled node). Its "Value"
    (0..1) becomes the nested network's modulation output, which the node hosting that
    network sends on. Constructing the object lists the node id under "IsPublicMod".

    The slot is the modulation record that the specs' tempo relay points at while the
    nested network prepares; the node takes it at its first prepare and keeps it (a slot
    already taken stays), so a later prepare from elsewhere cannot move it. The value held
    then is written at once; afterwards a value reaches the slot (and marks it changed)
    only when it differs from the slot's value, so repeating a value sends nothing.
    Values that are not finite are ignored.

    Thread contract: prepare on the preparing thread; "Value" from any thread, written to
    the record through its atomics.
*/
struct public_mod : public mothernode
{
    using Slot = sigex::Types::DllBoundaryTempoSyncer::ModulationOutput;

    public_mod() { NodePropertyRegistry::get()->addNodeIdToProperty ("public_mod", "IsPublicMod"); }

    static juce::String getDescription() { return "Creates a modulation signal slot in the compiled node / nested network"; }

    void prepare (PlaybackSpecs specs)
    {
        if (slot.load() != nullptr || specs.voiceIndex == nullptr)
            return;

        if (auto* relay = specs.voiceIndex->getTempoSyncer())
            slot.store (relay->getModulationOutput());

        if (auto* s = slot.load())
            send (*s);
    }

    void reset() {}
    void process (ProcessBlockData&) {}

    void setValue (double v)
    {
        if (! std::isfinite (v))
            return;

        value.store ((float) juce::jlimit (0.0, 1.0, v));

        if (auto* s = slot.load(); s != nullptr && s->value.load() != value.load())
            send (*s);
    }

    void createParameters (ParameterDataList& list)
    {
        ParameterDescription p ("Value", InvertibleParameterRange (0.0, 1.0));
        p.callback.bind<&public_mod::setValue> (*this);
        list.add (p);
    }

    std::atomic<Slot*> slot { nullptr };
    std::atomic<float> value { 0.0f };

private:
    void send (Slot& s) noexcept
    {
        s.value.store (value.load());
        s.changed.store (1);
    }
};

} // namespace nodeflow::routing
