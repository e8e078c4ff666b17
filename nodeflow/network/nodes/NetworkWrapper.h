#pragma once

#include "nodeflow/core/OpaqueNode.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nodeflow
{

class DspNetwork;

/** The compiled object that runs a whole network as one node: the object an interpreted
    host wraps when a compiled-library item carries a network text instead of code.

    This stands in for the node layer's network wrapper until it lands: it forwards
    prepare, process, reset and events to the attached network and offers the network's
    root parameters as its own (parameter i sets root parameter i).

    Thread contract: attach runs on the editing thread before the host is prepared;
    process, reset and events run on the audio thread; parameter callbacks run on the
    thread that drives the parameter.
*/
struct NetworkWrapper
{
    /** Binds the network and rebuilds the node's parameter descriptions from the
        network's root "Parameters". */
    void attach (DspNetwork* network, OpaqueNode& hostNode);

    void prepare (PlaybackSpecs specs);
    void reset();
    void process (ProcessBlockData& data);
    void handleEvent (quor::QuorEvent& e);

    DspNetwork* getNetwork() const { return network.get(); }

private:
    struct ParameterSlot
    {
        NetworkWrapper* owner = nullptr;
        int index = 0;
    };

    static void setRootParameter (void* slot, double value);

    juce::WeakReference<DspNetwork> network;
    std::vector<ParameterSlot> slots;
};

} // namespace nodeflow
