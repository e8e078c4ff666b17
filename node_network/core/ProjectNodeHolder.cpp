#include "node_network/core/ProjectNodeHolder.h"

#include "node_network/core/DspNetwork.h"

namespace nodeflow
{

ProjectNodeHolder::ProjectNodeHolder (DspNetwork& owner) : network (owner)
{
}

ProjectNodeHolder::~ProjectNodeHolder()
{
    release();
}

void ProjectNodeHolder::release()
{
    forwarding.store (false);
    loaded = false;

    if (loadedFrom != nullptr)
        loadedFrom->deInitOpaqueNode (&node);

    loadedFrom = nullptr;
    node.destroyObject();
}

void ProjectNodeHolder::init (dll::FactoryBase& factory)
{
    const auto id = network.getNetworkId();

    for (int i = 0; i < factory.getNumNodes(); ++i)
    {
        if (factory.getId (i) == id)
        {
            loaded = factory.initOpaqueNode (&node, i, network.isPolyphonic());
            loadedFrom = &factory;
        }
    }

    // Every parameter is cached (the compiled node may have more than 16): a value read
    // back must be the one that was set, or switching forwarding off writes zeros.
    numCached = loaded ? node.numParameters : 0;
    cache.reset (numCached > 0 ? new std::atomic<float>[(size_t) numCached] : nullptr);

    for (int i = 0; i < numCached; ++i)
        cache[(size_t) i].store (node.parameters.getReference (i).defaultValue);
}

void ProjectNodeHolder::prepare (PlaybackSpecs specs)
{
    node.prepare (specs); // prepares, then resets
}

void ProjectNodeHolder::setEnabled (bool shouldBeEnabled)
{
    if (! loaded || shouldBeEnabled == forwarding.load())
        return;

    forwarding.store (shouldBeEnabled);

    const auto specs = network.getCurrentSpecs();

    if (shouldBeEnabled && specs.numChannels > 0 && specs.sampleRate > 0.0 && specs.blockSize > 0)
    {
        prepare (specs);
        node.reset();
    }

    // Only the parameters both sides have: a graph with fewer root parameters than the
    // compiled node must not overwrite the node's other values with zeros.
    auto& graphHandler = network.getNetworkParameterHandler();
    const auto numShared = juce::jmin (getNumParameters(), graphHandler.getNumParameters());

    for (int i = 0; i < numShared; ++i)
    {
        if (shouldBeEnabled)
            setParameter (i, graphHandler.getParameter (i));
        else
            graphHandler.setParameter (i, getParameter (i));
    }
}

juce::Identifier ProjectNodeHolder::getParameterId (int index) const
{
    return network.getNetworkParameterHandler().getParameterId (index);
}

int ProjectNodeHolder::getParameterIndexForIdentifier (const juce::Identifier& id) const
{
    return network.getNetworkParameterHandler().getParameterIndexForIdentifier (id);
}

void ProjectNodeHolder::setParameter (int index, float newValue)
{
    if (! juce::isPositiveAndBelow (index, node.numParameters))
        return;

    if (index < numCached)
        cache[(size_t) index].store (newValue);

    node.parameters.getReference (index).callback.call ((double) newValue);
}

float ProjectNodeHolder::getParameter (int index) const
{
    return juce::isPositiveAndBelow (index, numCached) ? cache[(size_t) index].load() : 0.0f;
}

} // namespace nodeflow
