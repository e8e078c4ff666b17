/*
 * Runs a whole network as if it were a single node: the host's parameters, audio, events and
 * modulation queries are passed on to an embedded network. The builder first makes a host around
 * an empty adapter, then embeds the network, and attach publishes the parameters of its root as
 * those of the host. The adapter does not rely on the network being there, so the forwarding calls
 * look it up and test it each time.
 */
#include "node_network/nodes/NestedNetworkAdapter.h"

#include "node_network/core/DspNetwork.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/nodes/InterpretedNode.h"

namespace nodeflow
{

DspNetwork* NestedNetworkAdapter::getNetwork() const { return network.get(); }

// Without a network or a root node the list stays empty, and the host node is given no parameters.
void NestedNetworkAdapter::attach (DspNetwork* n, OpaqueNode& hostNode)
{
    network = n;
    forwarders.clear();

    ParameterDataList descriptions;

    if (auto* root = n != nullptr ? n->getRootNode() : nullptr)
    {
        const auto parameterTree = root->getValueTree().getChildWithName (PropertyIds::Parameters);
        forwarders.reserve ((size_t) parameterTree.getNumChildren()); // the callbacks point into it

        for (int i = 0; i < parameterTree.getNumChildren(); ++i)
        {
            forwarders.push_back ({ this, i });
            ParameterDescription d (parameterTree.getChild (i));
            // The position in the tree serves as both the host's index and the one the forwarder
            // passes on: the third child gets 2 in both, so the two must stay in step.
            d.index = i;
            d.callback.set (&forwarders.back(), &NestedNetworkParameter::call);
            descriptions.add (d);
        }
    }

    hostNode.fillParameterList (descriptions);
}

// Static, because the callback stores a plain function and an object pointer. The active handler
// is fetched on each call, so a change of handler takes effect with the next value.
void NestedNetworkAdapter::NestedNetworkParameter::call (void* self, double value)
{
    auto* p = static_cast<NestedNetworkParameter*> (self);

    if (auto* n = p->owner->network.get())
        n->getActiveParameterHandler().setParameter (p->index, (float) value);
}

void NestedNetworkAdapter::prepare (PlaybackSpecs specs)
{
    // The network points the modulation slot at its own record while it prepares and
    // prepares twice on a new channel count (DspNetwork::prepare).
    if (auto* n = network.get())
        n->prepare (specs);
}

void NestedNetworkAdapter::reset()
{
    // The root directly: the network's own reset takes the holder's write lock, which the
    // processing thread that calls this already reads.
    if (auto* n = network.get())
        if (auto* root = n->getRootNode())
            root->reset();
}

void NestedNetworkAdapter::process (ProcessBlockData& d)
{
    if (auto* n = network.get())
        n->process (d);
}

template <size_t N>
void NestedNetworkAdapter::processFrameBlock (std::array<float, N>& frame)
{
    // One pointer per channel, each to a single element of the frame. A stereo frame becomes two
    // channels of one sample, and what the network writes lands directly in the caller's frame.
    float* channels[N];

    for (size_t i = 0; i < N; ++i)
        channels[i] = frame.data() + i;

    ProcessBlockData d;
    d.data = channels;
    d.numChannels = (int) N;
    d.numSamples = 1;
    process (d);
}

void NestedNetworkAdapter::processFrame (MonoFrame& f) { processFrameBlock (f); }
void NestedNetworkAdapter::processFrame (StereoFrame& f) { processFrameBlock (f); }

void NestedNetworkAdapter::handleEvent (quor::QuorEvent& e)
{
    if (auto* n = network.get())
        n->handleEvent (e);
}

int NestedNetworkAdapter::handleModulation (double& value)
{
    auto* n = network.get();
    // The whole && expression is the condition, so the answer is 1 only when a network is there
    // and reports a value; a missing network gives 0 and leaves value untouched.
    return n != nullptr && n->handleModulation (value) ? 1 : 0;
}

void NestedNetworkAdapter::setExternalData (const sigex::ExternalData& d, int index)
{
    auto* n = network.get();

    // Data that cannot be forwarded, including any that arrives before attach, is kept together
    // with its index.
    if (n != nullptr && n->isForwardingToProjectNode())
        n->getProjectNodeHolder().getNode().setExternalData (d, index);
    else
        pendingData.add ({ d, index });
}

//==============================================================================
namespace
{
template <typename HostType>
NodeBase* buildNestedHost (DspNetwork* network, juce::ValueTree nodeTree, const juce::ValueTree& networkTree)
{
    auto* holder = network->getParentHolder();

    if (holder == nullptr)
        return nullptr;

    // Owned here until the final release, so the early return after a failed embedding also
    // destroys the host and the adapter in it.
    std::unique_ptr<HostType> host (new HostType (network, nodeTree));
    auto& opaque = host->getOpaqueNode();
    opaque.template create<NestedNetworkAdapter>();
    opaque.description = {};
    opaque.initialise (host.get());
    host->createHostParameters();
    host->setExtraComponentCreator ([] (void*, quor::PooledUIUpdater*) -> juce::Component* { return nullptr; });

    // With all counts at 0, setupDataHolder finds a total of 0 and makes no data holder for this
    // host.
    std::fill (std::begin (opaque.numDataObjects), std::end (opaque.numDataObjects), 0);
    host->setupDataHolder();

    auto* child = holder->addEmbeddedNetwork (network, networkTree, nullptr);

    if (child == nullptr)
        return nullptr;

    // The cast holds because the opaque node was filled with this very type above.
    auto* adapter = static_cast<NestedNetworkAdapter*> (opaque.getObjectPtr());
    adapter->attach (child, opaque);
    // Repeated because attach has just replaced the opaque node's descriptions, and the host's
    // parameters are made from those.
    host->createHostParameters();
    host->setEmbeddedNetwork (child);
    return host.release();
}
} // namespace

NodeBase* createNestedNetworkNode (DspNetwork* parent, juce::ValueTree nodeTree, const juce::ValueTree& networkTree,
                                   bool withModulationOutput)
{
    if (parent == nullptr)
        return nullptr;

    // Both hosts wrap the same adapter; only the modulation host has an output through which the
    // adapter's modulation value can leave.
    return withModulationOutput ? buildNestedHost<InterpretedModNode> (parent, nodeTree, networkTree)
                                : buildNestedHost<InterpretedNode> (parent, nodeTree, networkTree);
}

} // namespace nodeflow
