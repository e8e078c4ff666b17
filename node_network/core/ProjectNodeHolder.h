#pragma once

#include "nodeflow/core/OpaqueNode.h"
#include "nodeflow/dll/FactoryBase.h"
#include "node_network/core/ScriptParameterHandler.h"

#include <memory>
#include <atomic>

namespace nodeflow
{

class DspNetwork;

/** The compiled node that a network runs in place of its graph
    (DspNetwork::ProjectNodeHolder).

    A network whose id names a compiled node of the project ("project." + the network id)
    loads that node here at construction and switches forwarding on: the network then
    prepares, processes, resets and sends events and modulation to the compiled node, and
    this holder stands in for the network's parameter handler, so parameter values go
    straight to the compiled node. The graph stays loaded; its errors do not block the
    compiled node. Root parameter i of the network is parameter i of the compiled node.

    Thread contract: init, setEnabled and prepare run on the thread that edits the network,
    inside the network's forwarding switch or preparation (under the holder's write lock
    once the network is live). The forwarding flag is an atomic read by the audio thread.
    Parameter values may be set from any thread that drives parameters: every parameter's
    last value is cached in an atomic (the cache is sized by init, before any value can
    arrive), and the node's parameter callbacks must be real-time safe.
*/
class ProjectNodeHolder : public quor::ScriptParameterHandler
{
public:
    explicit ProjectNodeHolder (DspNetwork& owner);
    ~ProjectNodeHolder() override;

    /** Loads the factory's entry whose id is the network's id (the last one when several). */
    void init (dll::FactoryBase& factory);

    /** Switches forwarding (see the class comment); no effect unless loaded. Switching on
        prepares the node when the network has specs, and copies the values of the
        parameters both have across: on, from the root to the node; off, back. */
    void setEnabled (bool shouldBeEnabled);

    /** Destroys the compiled node and forgets the factory that made it (which the network
        destroys right after). The network calls it before its families go. */
    void release();

    /** Prepares and resets the compiled node; may throw a node Error. */
    void prepare (PlaybackSpecs specs);

    bool isLoaded() const noexcept { return loaded; }
    bool isEnabled() const noexcept { return forwarding.load(); }

    OpaqueNode& getNode() noexcept { return node; }

    // ScriptParameterHandler: ids and indexes come from the network's own handler.
    juce::Identifier getParameterId (int index) const override;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
    int getNumParameters() const override { return node.numParameters; }
    void setParameter (int index, float newValue) override;
    float getParameter (int index) const override;

private:
    DspNetwork& network;
    std::unique_ptr<std::atomic<float>[]> cache; // one per parameter of the loaded node
    int numCached = 0;
    OpaqueNode node;
    dll::FactoryBase* loadedFrom = nullptr;
    bool loaded = false;
    std::atomic<bool> forwarding { false };

    JUCE_DECLARE_NON_COPYABLE (ProjectNodeHolder)
};

} // namespace nodeflow
