/*
 * Runs objects held in opaque nodes as nodes of a network, and builds such hosts for the items of
 * a compiled factory. Block, frame and reset calls pass from the host to its object; the signal
 * and modulation hosts drop them while the bypass flag in obj is set. The modulation host then
 * asks the object for a new value and sends it to its parameter. Preparing first clears the host's
 * old errors and turns an Error thrown by the object into a registry entry. A compiled item
 * becomes either a nested network node or a host that is filled, finished and then linked to the
 * controller's runtime targets.
 */
#include "node_network/nodes/InterpretedNode.h"

#include "core/main_controller/MainController.h"

#include "nodeflow/dll/StaticLibraryHostFactory.h"
#include "nodeflow/factory/FrontendHostFactory.h"
#include "node_network/core/DspNetwork.h"
#include "node_network/core/EmbeddedNetworkText.h"
#include "node_network/core/NetworkHolder.h"
#include "node_network/core/NetworkIds.h"
#include "node_network/core/NodeProfiler.h"
#include "node_network/nodes/NestedNetworkAdapter.h"

#include <type_traits>

namespace nodeflow
{

namespace
{
/** Clears the node's errors (warnings stay), as every host's prepare starts. */
void clearHostErrors (NodeBase& n)
{
    // Without a root network there is no registry, so the call does nothing.
    if (auto* network = n.getRootNetwork())
        network->getErrorRegistry().removeError (&n, NetworkErrorRegistry::anyRemovableCode);
}

void registerHostError (NodeBase& n, const Error& e)
{
    if (auto* network = n.getRootNetwork())
        network->getErrorRegistry().addError (&n, e);
}

// Both casts reinterpret the frame's data without looking at its channel count, so the caller has
// to know that enough channels are there.
MonoFrame& asMonoFrame (FrameView& f) noexcept { return *reinterpret_cast<MonoFrame*> (f.data); }
StereoFrame& asStereoFrame (FrameView& f) noexcept { return *reinterpret_cast<StereoFrame*> (f.data); }

/** Passes a frame of one or two channels to the object; false (nothing done) for others. */
bool forwardFrame (OpaqueNode& o, FrameView& f) noexcept
{
    if (f.numChannels == 1)
        o.processMonoFrame (asMonoFrame (f));
    else if (f.numChannels == 2)
        o.processStereoFrame (asStereoFrame (f));
    else
        return false;

    return true;
}
} // namespace

//==============================================================================
InterpretedNode::InterpretedNode (DspNetwork* network, juce::ValueTree nodeTree)
    : WrapperNode (network, nodeTree), InterpretedNodeBase (static_cast<WrapperNode&> (*this))
{
}

InterpretedNode::~InterpretedNode() = default;

void InterpretedNode::process (ProcessBlockData& d) noexcept
{
    // Created ahead of the bypass test, so its scope spans a bypassed block as well.
    const NodeProfiler profiler (this, d.numSamples);

    if (! obj.isBypassed())
        getOpaqueNode().process (d);
}

void InterpretedNode::prepare (PlaybackSpecs specs)
{
    clearHostErrors (*this);

    try
    {
        getOpaqueNode().prepare (specs);
    }
    catch (const Error& e)
    {
        registerHostError (*this, e);
    }

    // Outside the try block: the base class is prepared even when the object has just refused the
    // specs.
    WrapperNode::prepare (specs);
}

void InterpretedNode::processFrame (FrameView& f) noexcept
{
    if (! obj.isBypassed())
        forwardFrame (getOpaqueNode(), f);
}

void InterpretedNode::reset() noexcept
{
    if (! obj.isBypassed())
        getOpaqueNode().reset();
}

void InterpretedNode::setBypassed (bool shouldBeBypassed)
{
    // When this check fails, neither the base class nor obj changes, so the two bypass states stay
    // in step.
    if (! checkParentNetwork())
        return;

    WrapperNode::setBypassed (shouldBeBypassed);
    obj.setBypassed (shouldBeBypassed);
}

void RuntimeTargetLink::link (NodeBase& node, OpaqueNode& opaque, bool add)
{
    auto* n = node.getRootNetwork();
    auto* mc = n != nullptr ? n->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    mc->connectToRuntimeTargets (opaque, add);
    // Remembered only after connecting, so that unlink can later undo the connection without the
    // node or its network.
    controller = add ? mc : nullptr;
}

void RuntimeTargetLink::unlink (OpaqueNode& opaque)
{
    // With no controller remembered there is nothing to disconnect. Clearing the pointer
    // afterwards makes a second unlink do nothing.
    if (auto* mc = controller.get())
        mc->connectToRuntimeTargets (opaque, false);

    controller = nullptr;
}

void InterpretedNode::linkRuntimeTargets (bool add)
{
    linkToControllerTargets (add);
}

//==============================================================================
InterpretedModNode::InterpretedModNode (DspNetwork* network, juce::ValueTree nodeTree)
    : ModulationSourceNode (network, nodeTree), InterpretedNodeBase (static_cast<WrapperNode&> (*this))
{
}

InterpretedModNode::~InterpretedModNode()
{
    // The chain goes before the holder inside the wrapped object does.
    obj.getObject().getParameter().setParameter (nullptr, nullptr);
}

// Forwards a value only when the object reports one; otherwise the parameter is not called and its
// target gets nothing new.
void InterpretedModNode::checkModulation() noexcept
{
    double value = 0.0;

    if (getOpaqueNode().handleModulation (value))
        obj.getObject().getParameter().call (value);
}

void InterpretedModNode::process (ProcessBlockData& d) noexcept
{
    const NodeProfiler profiler (this, d.numSamples);

    if (obj.isBypassed())
        return;

    getOpaqueNode().process (d);
    // Has to follow the object's process call, so that a value produced by this block goes out
    // with it.
    checkModulation();
}

void InterpretedModNode::prepare (PlaybackSpecs specs)
{
    clearHostErrors (*this);

    try
    {
        // The base class comes first here, and both calls share the try block: if it throws, the
        // object is not prepared for these specs.
        ModulationSourceNode::prepare (specs);
        getOpaqueNode().prepare (specs);
    }
    catch (const Error& e)
    {
        registerHostError (*this, e);
    }
}

void InterpretedModNode::processFrame (FrameView& f) noexcept
{
    // A frame of three channels, for example, is not processed, so forwardFrame gives false and
    // the modulation query is skipped too.
    if (! obj.isBypassed() && forwardFrame (getOpaqueNode(), f))
        checkModulation();
}

void InterpretedModNode::handleEvent (quor::QuorEvent& e) noexcept
{
    getOpaqueNode().handleEvent (e);
    checkModulation();
}

void InterpretedModNode::reset() noexcept
{
    if (obj.isBypassed())
        return;

    getOpaqueNode().reset();
    // Sends on a value that the reset itself may have produced, without waiting for the next
    // block.
    checkModulation();
}

void InterpretedModNode::setBypassed (bool shouldBeBypassed)
{
    if (! checkParentNetwork())
        return;

    ModulationSourceNode::setBypassed (shouldBeBypassed);
    obj.setBypassed (shouldBeBypassed);
}

//==============================================================================
InterpretedCableNode::InterpretedCableNode (DspNetwork* network, juce::ValueTree nodeTree)
    : ModulationSourceNode (network, nodeTree), InterpretedNodeBase (static_cast<WrapperNode&> (*this))
{
}

InterpretedCableNode::~InterpretedCableNode()
{
    // Detaches the outputs while the object that contains the holder still exists. Hosts without a
    // locator have no holder to detach.
    if (auto* h = getParameterHolder())
        h->setParameter (nullptr, nullptr);
}

void InterpretedCableNode::prepare (PlaybackSpecs specs)
{
    clearHostErrors (*this);

    try
    {
        // Opposite order to the modulation host: the object goes first, and if it throws, the base
        // class prepare is skipped.
        getOpaqueNode().prepare (specs);
        ModulationSourceNode::prepare (specs);
    }
    catch (const Error& e)
    {
        registerHostError (*this, e);
    }
}

void InterpretedCableNode::processFrame (FrameView& f) noexcept
{
    // The frame is handed over as mono whatever its channel count, so the object works on the
    // first channel's value.
    getOpaqueNode().processMonoFrame (asMonoFrame (f));
}

parameter::dynamic_base_holder* InterpretedCableNode::getParameterHolder()
{
    // The locator is optional: createCableNode sets none for objects with several outputs or none,
    // and the result is then null.
    return holderLocator != nullptr ? holderLocator (getObjectPtr()) : nullptr;
}

//==============================================================================
namespace
{
/** The network text of a static-library item; empty for compiled code and other factories. */
juce::String getNetworkText (dll::FactoryBase& factory, int index)
{
    if (auto* s = dynamic_cast<dll::StaticLibraryHostFactory*> (&factory))
        return s->getEntry (index).networkText;

    return {};
}

template <typename HostType>
NodeBase* buildCompiledHost (DspNetwork* network, juce::ValueTree nodeTree, dll::FactoryBase& factory, int index)
{
    auto* host = new HostType (network, nodeTree);

    // A failed fill leaves a node whose prepare raises the initialisation error.
    factory.initOpaqueNode (&host->getOpaqueNode(), index, network != nullptr && network->isPolyphonic());
    host->setCompiledFactory (&factory);
    // Needs the object that initOpaqueNode filled in above. The flag is true only for the
    // modulation host.
    host->finishCompiledCreation (std::is_same_v<HostType, InterpretedModNode>);

    // A compiled node can listen to global cables from the moment it exists.
    host->linkToControllerTargets (true);
    return host;
}
} // namespace

// Network text takes precedence over compiled code: an item of wrapper type 1 that has text
// becomes a nested network node with isModNode true, and the factory's initOpaqueNode is not
// called here. Without text, type 1 gives a modulation host and any other type a signal host. The
// result is null without a network or when the text can't be read.
NodeBase* buildCompiledNodeHost (DspNetwork* network, juce::ValueTree nodeTree, dll::FactoryBase& factory, int index)
{
    if (network == nullptr)
        return nullptr;

    const bool isModNode = factory.getWrapperType (index) == 1;
    const auto text = getNetworkText (factory, index);

    if (text.isNotEmpty())
    {
        juce::ValueTree networkTree;
        const auto r = EmbeddedNetworkText::read (text, networkTree);

        // A read that reports success but leaves an invalid tree is refused as well.
        if (r.failed() || ! networkTree.isValid())
        {
            DspNetwork::showCreationError ("Can't load the network of " + factory.getId (index) + ": " + r.getErrorMessage());
            return nullptr;
        }

        return createNestedNetworkNode (network, nodeTree, networkTree, isModNode);
    }

    return isModNode ? buildCompiledHost<InterpretedModNode> (network, nodeTree, factory, index)
                     : buildCompiledHost<InterpretedNode> (network, nodeTree, factory, index);
}

void registerCompiledNodeHostBuilder()
{
    quor::FrontendHostFactory::setCompiledNodeHostBuilder (&buildCompiledNodeHost);
}

} // namespace nodeflow
