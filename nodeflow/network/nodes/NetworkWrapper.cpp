/*
 * Runs a whole network behind one node by forwarding the node's calls to it. attach has to come
 * first: it keeps a weak reference to the network and describes one host parameter per child of
 * the root's parameter tree, each leading back here through its own slot. Before that, or once the
 * network is deleted, forwarded calls and parameter changes do nothing.
 */
#include "nodeflow/network/nodes/NetworkWrapper.h"

#include "nodeflow/network/core/DspNetwork.h"
#include "nodeflow/network/core/NetworkIds.h"

namespace nodeflow
{

void NetworkWrapper::attach (DspNetwork* n, OpaqueNode& hostNode)
{
    network = n;
    slots.clear();

    ParameterDataList descriptions;

    if (auto* root = n != nullptr ? n->getRootNode() : nullptr)
    {
        const auto parameterTree = root->getValueTree().getChildWithName (PropertyIds::Parameters);
        slots.reserve ((size_t) parameterTree.getNumChildren()); // the callbacks point into it

        for (int i = 0; i < parameterTree.getNumChildren(); ++i)
        {
            // The slot stores this wrapper's address, so the wrapper must stay at that address for
            // as long as the callbacks can run.
            slots.push_back ({ this, i });
            ParameterDescription d (parameterTree.getChild (i));
            d.callback.set (&slots.back(), &NetworkWrapper::setRootParameter);
            descriptions.add (d);
        }
    }

    hostNode.fillParameterList (descriptions);
}

void NetworkWrapper::setRootParameter (void* slot, double value)
{
    auto* s = static_cast<ParameterSlot*> (slot);

    if (auto* n = s->owner->network.get())
        n->getNetworkParameterHandler().setParameter (s->index, (float) value);
}

void NetworkWrapper::prepare (PlaybackSpecs specs)
{
    if (auto* n = network.get())
        n->prepare (specs);
}

void NetworkWrapper::reset()
{
    // The root directly: the network's own reset takes the holder's write lock, which the
    // processing thread that calls this already reads.
    if (auto* n = network.get())
        if (auto* root = n->getRootNode())
            root->reset();
}

void NetworkWrapper::process (ProcessBlockData& d)
{
    if (auto* n = network.get())
        n->process (d);
}

void NetworkWrapper::handleEvent (quor::QuorEvent& e)
{
    if (auto* n = network.get())
        n->handleEvent (e);
}

} // namespace nodeflow
