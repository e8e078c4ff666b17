// The main controller keeps the routing manager's slot, so the manager's creation on demand
// and the controller's walk over its run-time sources live beside the controller.

#include "core/main_controller/MainController.h"
#include "core/processors/ModulatorSynthChain.h"
#include "nodeflow/core/NeuralNetworkConnection.h"
#include "nodeflow/core/OpaqueNode.h"

namespace nodeflow::routing
{

GlobalRoutingManager::Ptr GlobalRoutingManager::getOrCreate (quor::MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    if (auto* existing = mc->getGlobalRoutingManager())
        return existing;

    Ptr m = new GlobalRoutingManager();
    // The slot is filled before the change message goes out, so a listener that asks for the
    // manager while handling it gets this one instead of creating a second.
    mc->setGlobalRoutingManager (m);
    mc->getProcessorChangeHandler().sendProcessorChangeMessage (mc->getMainSynthChain(),
                                                                quor::ProcessorChangeHandler::treeChanged);
    return m;
}

namespace
{
GlobalRoutingManager::DebugComponentFactory& debugComponentFactory() noexcept
{
    // A function-local static is initialised on first use, so a factory may be set even during
    // static initialisation elsewhere. The reference lets the setter and createDebugComponent
    // share one slot.
    static GlobalRoutingManager::DebugComponentFactory f = nullptr;
    return f;
}
} // namespace

void GlobalRoutingManager::setDebugComponentFactory (DebugComponentFactory f) noexcept
{
    debugComponentFactory() = f;
}

std::unique_ptr<juce::Component> GlobalRoutingManager::createDebugComponent (quor::MainController* mc)
{
    // Creating the manager first means the factory is called with a controller that already has
    // one. A null controller ends here.
    if (getOrCreate (mc) == nullptr)
        return {};

    const auto f = debugComponentFactory();
    return f != nullptr ? f (mc) : nullptr;
}

} // namespace nodeflow::routing

namespace quor
{

// One walk serves both directions: add is passed through unchanged, so disconnecting visits the
// same kinds of sources as connecting.
void MainController::connectToRuntimeTargets (nodeflow::OpaqueNode& node, bool add)
{
    for (auto* network : neuralNetworks.getNetworks())
        node.connectToRuntimeTarget (add, nodeflow::createNeuralNetworkConnection (*network));

    // The slot is tested directly rather than through getOrCreate, so connecting a node does not
    // bring a routing manager into being.
    if (globalRoutingManager == nullptr)
        return;

    for (auto* cable : globalRoutingManager->getCables())
        node.connectToRuntimeTarget (add, cable->createConnection());
}

} // namespace quor
