#pragma once

#include "nodeflow/core/OpaqueNode.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace nodeflow
{

class DspNetwork;

/** The object that runs a whole network (a nested network) as one node of another: an
    interpreted host's opaque node holds it and every node operation is forwarded.

    - process: the nested network processes the block; a frame of one or two channels is
      processed as a block of one sample.
    - prepare: the nested network's prepare (a new channel count prepares it first with
      its previous rate and block size); meanwhile the specs' modulation slot points at
      the nested network's record, where a "public_mod" node inside it writes.
    - events: to the compiled node while the network forwards to one, else to its root.
    - modulation: the compiled node's answer while forwarding, else the nested network's
      record (once per new value).
    - complex data: to the compiled node while forwarding, else kept as pending items.
    - parameters: one per root parameter of the nested network, in tree order; parameter
      k sets parameter k of the network's active parameter handler (the compiled node's
      while forwarding), as a float. Every parameter is forwarded, however many there are.

    The adapter refers to the network weakly: the network holder owns nested networks.

    Thread contract: attach and the parameter list on the editing thread before the host is
    prepared; process, frames, reset, events and modulation on the audio thread; parameter
    callbacks on the thread that drives the parameter.
*/
class NestedNetworkAdapter
{
public:
    struct PendingData
    {
        sigex::ExternalData data;
        int index = 0;
    };

    /** Binds the network and rebuilds the host's parameter descriptions from its root
        "Parameters". */
    void attach (DspNetwork* network, OpaqueNode& hostNode);

    void prepare (PlaybackSpecs specs);
    void reset();
    void process (ProcessBlockData& data);
    void processFrame (MonoFrame& frame);
    void processFrame (StereoFrame& frame);
    void handleEvent (quor::QuorEvent& e);
    int handleModulation (double& value);
    void setExternalData (const sigex::ExternalData& data, int index);

    DspNetwork* getNetwork() const;
    const juce::Array<PendingData>& getPendingData() const noexcept { return pendingData; }

    /** Forwarder k of a root parameter: sets parameter k of the active handler. */
    struct NestedNetworkParameter
    {
        NestedNetworkAdapter* owner = nullptr;
        int index = 0;

        static void call (void* self, double value);
    };

private:
    template <size_t N>
    void processFrameBlock (std::array<float, N>& frame);

    juce::Array<PendingData> pendingData;
    juce::WeakReference<DspNetwork> network;
    std::vector<NestedNetworkParameter> forwarders;
};

class NodeBase;

/** A node of the parent network that runs the nested network tree (made by the parent's
    holder): an interpreted modulation node when withModulationOutput, else an interpreted
    node. Null when the parent has no holder or the nested network cannot be made. */
NodeBase* createNestedNetworkNode (DspNetwork* parent, juce::ValueTree nodeTree, const juce::ValueTree& networkTree,
                                   bool withModulationOutput);

} // namespace nodeflow
